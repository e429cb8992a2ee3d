#pragma once
// A node of a tag-container tree. The base class answers every operation as an empty node of
// format 0; the in-memory kinds (TDBContainerTag, TDBDataTag) and the views of a loaded binary
// file (TDBBinarySoup, TDBDataChunk) answer the operations that fit them.
#include <cstdint>

#include "ReferenceCountMP.h"
#include "brov/base/PString.h"

enum ACSFormat : int {
  ACSFormatNull = 0,
  ACSFormatSoup = 1,
  ACSFormatRaw = 2,
  ACSFormatFloat = 3,
  ACSFormatText = 4,
  ACSFormatChars = 5,
  ACSFormatInt = 6,
  ACSFormatKUID = 7,
  ACSFormatUser = 8,
};

// The name of a format in diagnostics ("null", "Soup", ... "user type").
const char* ACSFormatName(int format);

class ACSChunk;

// Holder of one counted chunk reference: copying adds a reference, destruction drops one.
class ACSChunkRef {
 public:
  ACSChunkRef() : m_chunk(nullptr) {}
  // Takes over a reference the caller already holds (a new object's first one).
  static ACSChunkRef Adopt(ACSChunk* chunk) {
    ACSChunkRef ref;
    ref.m_chunk = chunk;
    return ref;
  }
  // Adds a reference of its own.
  explicit ACSChunkRef(ACSChunk* chunk);
  ACSChunkRef(const ACSChunkRef& other);
  ACSChunkRef(ACSChunkRef&& other) noexcept : m_chunk(other.m_chunk) { other.m_chunk = nullptr; }
  ACSChunkRef& operator=(const ACSChunkRef& other);
  ACSChunkRef& operator=(ACSChunkRef&& other) noexcept;
  ~ACSChunkRef();

  ACSChunk* Get() const { return m_chunk; }
  ACSChunk* operator->() const { return m_chunk; }
  ACSChunk& operator*() const { return *m_chunk; }
  explicit operator bool() const { return m_chunk != nullptr; }
  void Reset();

 private:
  ACSChunk* m_chunk;
};

class ACSRawDataCore : public ReferenceCountMP {
 public:
  ACSRawDataCore(uint8_t* data, uint32_t length, bool owns, const ACSChunkRef& chunk)
      : m_data(data), m_length(length), m_ownsData(owns), m_chunk(chunk) {}
  ~ACSRawDataCore() override;

  uint8_t* m_data;
  uint32_t m_length;
  bool m_ownsData;
  ACSChunkRef m_chunk;
};

// Handle of a counted byte block: one tag value. Empty means no bytes, length 0.
class ACSRawData {
 public:
  ACSRawData() : m_core(nullptr) {}
  ACSRawData(const ACSRawData& other);
  ACSRawData(ACSRawData&& other) noexcept : m_core(other.m_core) { other.m_core = nullptr; }
  ACSRawData& operator=(const ACSRawData& other);
  ACSRawData& operator=(ACSRawData&& other) noexcept;
  ~ACSRawData();

  const uint8_t* GetData() const { return m_core ? m_core->m_data : nullptr; }
  uint32_t GetLength() const { return m_core ? m_core->m_length : 0; }
  bool IsEmpty() const { return m_core == nullptr; }
  // The same block (not merely equal bytes).
  bool SharesWith(const ACSRawData& other) const { return m_core == other.m_core; }
  // The chunk whose bytes these are, kept alive by them; null when the bytes are their own.
  const ACSChunk* GetKeptChunk() const { return m_core ? m_core->m_chunk.Get() : nullptr; }

  // A new owned copy of length bytes.
  static ACSRawData GetCopy(const void* bytes, uint32_t length);
  // Adopts a block from Brov::Alloc.
  static ACSRawData Attach(void* block, uint32_t length);
  // Views bytes without copying, keeping chunk (may be none) alive.
  static ACSRawData ReferenceChunk(const void* bytes, uint32_t length, const ACSChunkRef& chunk);
  static ACSRawData FromChunk(const ACSChunkRef& chunk);

 private:
  explicit ACSRawData(ACSRawDataCore* core) : m_core(core) {}
  ACSRawDataCore* m_core;
};

class ACSChunk : public ReferenceCountMP {
 public:
  ACSChunk() = default;
  ~ACSChunk() override;

  virtual ACSChunkRef GetSubTag(const Brov::PString& name);
  virtual ACSChunkRef GetSubTag(const Brov::PString& name) const;
  virtual int GetSubTagCount() const;
  virtual Brov::PString GetSubTagName(int index) const;
  virtual void SortSubTags();
  virtual void SwapSubTags(const ACSChunk* a, const ACSChunk* b);
  virtual void InsertSubTag(const Brov::PString& name, const ACSChunkRef& chunk);
  virtual void RemoveSubTag(const ACSChunk* chunk);
  virtual ACSChunkRef CreateChunk(int format, const ACSRawData& data);
  virtual const uint8_t* GetRawDataPtr() const;
  virtual int GetRawDataLength() const;
  virtual int GetFormat() const;
  virtual void SetRawData(int format, const ACSRawData& data);
  // After the other operations, so their order stays as it was. The child at a position (insertion order), or the null chunk. Writers and copies walk
  // children this way: fetching each by name would find the first of duplicate names twice.
  virtual ACSChunkRef GetSubTagAt(int index) const;

  // One more reference to the one shared null chunk, made on first request (thread-safe).
  static ACSChunkRef GetNull();
  static const ACSChunk* NullChunk();
  // Missing, the shared null chunk, or of format 0.
  static bool IsNull(const ACSChunk* chunk);

  // Sets chunk's bytes to other's converted to chunk's own format.
  static void AssignConverted(ACSChunk& chunk, const ACSChunk& other);
};

// Deep copy of source into destination: new in-memory nodes, leaf bytes shared.
void CopyChunk(const ACSChunkRef& destination, const ACSChunkRef& source);
