#pragma once
#include "ACSChunk.h"

class TagNodeArena;

// In-memory value node: a format code and its bytes. A node made by MakeCopy keeps its bytes in
// its own block, right behind the node (one allocation per value); SetRawData puts a shared
// byte block in their place. A value held by the overlay of a file read in (directly or through
// an in-memory block there) takes bytes that keep a file alive as a copy of its own, as the
// overlay's blocks take such children, so that no overlay keeps a file alive through it.
class TDBDataTag : public ACSChunk {
 public:
  TDBDataTag() : m_format(ACSFormatNull), m_ownLength(0) {}

  // A node of format holding a copy of length bytes (none when length is 0); cut from arena when
  // one is given and the node fits a slab.
  static ACSChunkRef MakeCopy(int format, const void* bytes, uint32_t length, TagNodeArena* arena = nullptr);

  const uint8_t* GetRawDataPtr() const override { return m_ownLength ? OwnBytes() : m_data.GetData(); }
  int GetRawDataLength() const override {
    return static_cast<int>(m_ownLength ? m_ownLength : m_data.GetLength());
  }
  int GetFormat() const override { return m_format; }
  void SetRawData(int format, const ACSRawData& data) override;
  // The chunk whose bytes this value shares and keeps alive; null when it has bytes of its own.
  const ACSChunk* GetKeptChunk() const { return m_ownLength ? nullptr : m_data.GetKeptChunk(); }

  // Marks the value as held by an overlay (TDBBinaryFile::ForOverlay): from then on SetRawData
  // copies bytes that keep a file alive. The value must hold none when marked.
  void EnterOverlay() { m_inOverlay = true; }
  bool IsInOverlay() const { return m_inOverlay; }

  using ReferenceCountMP::operator new;
  using ReferenceCountMP::operator delete;

 private:
  struct Tail {
    uint32_t length;
  };
  // The node's block with room for tail.length bytes behind it.
  static void* operator new(size_t size, Tail tail);
  static void operator delete(void* block, Tail tail);

  const uint8_t* OwnBytes() const { return reinterpret_cast<const uint8_t*>(this) + sizeof(TDBDataTag); }

  ACSRawData m_data;
  int m_format;
  uint32_t m_ownLength;  // bytes held behind the node; 0 when m_data holds them
  bool m_inOverlay = false;
};
