#pragma once
// The binary form of a tag container ("ACS$" files: ".chump", ".cdp", ".cdp2"). A loaded file
// keeps its payload in memory and answers lookups through views into it; children inserted or
// removed through a view go into an overlay owned by the file. The overlay never holds a view
// of a file read in, its own or another's, nor a value sharing bytes with one: that would keep
// the file alive from inside it (or, through another file's overlay, in a ring), and it would
// never be freed. What a set block holds of a file is copied out as it enters the overlay, and
// again whenever it takes such a view while it is there; a value set there copies the bytes of a
// file it is given later the same way.
#include <atomic>
#include <cstdint>
#include <vector>

#include "ACSChunk.h"

class TStream;
class TDBBinaryFile;

class ACSFile : public ReferenceCountMP {
 public:
  virtual void Read(TStream& stream) = 0;
  virtual ACSChunkRef GetRoot() = 0;
};

struct ChunkInfo {
  const char* name = nullptr;  // the stored name's bytes (nameLength of them, up to a zero)
  uint32_t nameLength = 0;
  const uint8_t* data = nullptr;
  int index = 0;
  uint8_t type = 255;
  uint32_t length = 0;
};

class TDBBinaryFile : public ACSFile {
 public:
  static constexpr uint32_t kMagic = 0x24534341;  // "ACS$"
  static constexpr int kMaxDepth = 128;
  static constexpr int kBuckets = 97;
  // A record's size field, its name length and its type byte.
  static constexpr int32_t kSmallestRecord = 6;

  struct Exception {
    const uint8_t* child = nullptr;
    const uint8_t* parent = nullptr;
    ACSChunkRef chunk;
    Brov::PString name;
    bool IsFree() const { return !child && !parent && !chunk && name.Length() == 0; }
  };

  TDBBinaryFile();
  ~TDBBinaryFile() override;

  // Loads a file; success shows as a loaded payload. A payload of 0 bytes is an empty
  // container; one too short to hold a record is refused, and so are bytes left over after
  // the last record of any container.
  void Read(TStream& stream) override;
  ACSChunkRef GetRoot() override;
  bool IsLoaded() const { return m_payload != nullptr; }
  int GetVersion() const { return m_version; }
  bool HasExceptions() const { return m_hasExceptions; }
  const uint8_t* GetPayload() const { return m_payload; }

  // Writes a whole file. False when a name was too long and its tag was left out.
  static bool WriteContainer(const ACSChunkRef& root, TStream& stream);
  static bool Validate(const uint8_t* bytes, uint32_t length, int depth = 0);
  // Record layout helpers shared with the views: the record at p within remaining bytes.
  // False when it does not fit (the bounds of Validate).
  static bool ReadRecord(const uint8_t* p, uint32_t remaining, ChunkInfo& info, uint32_t& recordSize);

  // Whether chunk itself keeps a file read in alive: a view of one, or a value sharing bytes,
  // through any number of values, with one. An in-memory block's children are not looked at.
  static bool HoldsAFile(const ACSChunk& chunk);
  // A copy of source made of in-memory blocks and values with bytes of their own, so that
  // nothing in it keeps a file alive (a block that allows mixed-case names still does).
  static ACSChunkRef CopyOut(const ACSChunk& source);
  // What an overlay (or an in-memory block in one) holds when chunk is set in it: an in-memory
  // block itself, from then on marked as in an overlay, with what it holds of any file copied
  // out in place; a view or a value that keeps a file alive as a copy (CopyOut); anything else
  // as it is. A value held (itself or as the copy) is marked as in an overlay too.
  static ACSChunkRef ForOverlay(const ACSChunkRef& chunk);

  // The overlay.
  void AddException(const uint8_t* child, const uint8_t* parent, const ACSChunkRef& chunk, const Brov::PString& name);
  size_t RemoveException(size_t position);
  bool IsRemovedFrom(const uint8_t* child, const uint8_t* parent) const;
  bool HasRemovals() const { return m_removedCount != 0; }
  // Counts the changes of which records are removed: a view that notes where its records stand
  // among those still there knows its note is out of date when this has moved on.
  uint64_t RemovalChanges() const { return m_removalChanges; }
  std::vector<Exception>& Exceptions() { return m_exceptions; }

 private:
  static uint32_t Bucket(const uint8_t* child, const uint8_t* parent);
  void Unload();

  int32_t m_version = 0;
  int32_t m_size = 0;
  uint8_t* m_payload = nullptr;
  std::vector<Exception> m_exceptions;
  std::vector<std::vector<size_t>> m_removed;  // per bucket: positions in m_exceptions
  uint32_t m_removedCount = 0;
  uint64_t m_removalChanges = 0;
  bool m_hasExceptions = false;
};

// A container view of a loaded binary file. The view finds its records by one walk, made on
// its first look-up, that notes where each record starts (and, in a wide block, which
// record comes first for each name); the payload never changes, so that note stays right.
// Once records of the file are removed, the view also notes where each of its records stands
// among those still there, in one pass made again only after the file's removals change, so
// that asking for every child in turn by position costs what the block holds.
class TDBBinarySoup : public ACSChunk {
 public:
  TDBBinarySoup(TDBBinaryFile* file, const uint8_t* data, uint32_t length);
  ~TDBBinarySoup() override;

  ACSChunkRef GetSubTag(const Brov::PString& name) override;
  ACSChunkRef GetSubTag(const Brov::PString& name) const override;
  ACSChunkRef GetSubTagAt(int index) const override;
  int GetSubTagCount() const override;
  Brov::PString GetSubTagName(int index) const override;
  void SortSubTags() override {}
  void InsertSubTag(const Brov::PString& name, const ACSChunkRef& chunk) override;
  void RemoveSubTag(const ACSChunk* chunk) override;
  ACSChunkRef CreateChunk(int format, const ACSRawData& data) override;
  const uint8_t* GetRawDataPtr() const override { return nullptr; }
  int GetFormat() const override { return ACSFormatSoup; }
  void SetRawData(int, const ACSRawData&) override {}

  bool IsModified() const { return m_file->HasExceptions(); }
  const uint8_t* GetDataAddress() const { return m_data; }
  TDBBinaryFile* GetFile() const { return m_file; }

  bool GetInfoFromChunkAddress(const uint8_t* address, ChunkInfo& info) const;
  bool GetInfoFromChunkName(const char* name, ChunkInfo& info) const;
  bool GetInfoFromChunkIndex(int index, ChunkInfo& info) const;
  // The most slots a look-up of one of the block's names passes in the block's name table
  // before it reaches that name's slot (0 for a block too narrow for a table): how well the
  // table spreads the names, for tests and diagnostics. Makes the table when it is missing.
  size_t LongestNameProbe() const;

 private:
  struct Index;
  enum class Match { Address, Name, Index };
  bool Walk(Match match, const uint8_t* address, const char* name, int index, ChunkInfo& info) const;
  ACSChunkRef MakeView(const ChunkInfo& info) const;
  // The record index, made on first use; null when a record is damaged (the walk answers).
  const Index* GetIndex() const;
  bool RecordInfo(uint32_t record, ChunkInfo& info) const;
  // knownHash: the string table's hash of the name when the caller has it, or null.
  bool FindName(const char* name, size_t nameLength, const uint32_t* knownHash, ChunkInfo& info) const;
  // The records not removed before the given one (the block's count past the last).
  int VisibleBefore(uint32_t record) const;
  // With removals: the record at a position among those not removed, or kNone past them (their
  // count in visible then). Both notes are made again first when the file's removals changed.
  uint32_t VisibleRecord(int position, int& visible) const;
  void NoteVisible(const Index& index) const;
  // The name of a record found by position (info holds it); record equals its index when
  // nothing was removed, the only case in which names are interned ahead.
  Brov::PString RecordName(uint32_t record, const ChunkInfo& info) const;

  TDBBinaryFile* m_file;  // one counted reference
  const uint8_t* m_data;
  uint32_t m_length;
  mutable std::atomic<Index*> m_index{nullptr};  // made once, even when threads race
  // The record last found by position: a guess for the next look-up by name, checked before use.
  mutable std::atomic<uint32_t> m_recent{0xFFFFFFFFu};
};

// A value view of a loaded binary file.
class TDBDataChunk : public ACSChunk {
 public:
  // address: the record's data address that identifies the view (data when not given).
  TDBDataChunk(TDBBinaryFile* file, int format, const uint8_t* data, uint32_t length,
               const uint8_t* address = nullptr);
  // A value held apart from the payload (a converted text) that stands for the record at
  // address, so the overlay can hide that record when the value is replaced or removed.
  TDBDataChunk(TDBBinaryFile* file, int format, const ACSRawData& value, const uint8_t* address);
  ~TDBDataChunk() override;

  const uint8_t* GetRawDataPtr() const override { return m_data.GetData(); }
  int GetRawDataLength() const override { return static_cast<int>(m_data.GetLength()); }
  int GetFormat() const override { return m_format; }
  void SetRawData(int, const ACSRawData&) override {}
  const uint8_t* GetDataAddress() const { return m_dataAddress; }
  TDBBinaryFile* GetFile() const { return m_file; }

 private:
  TDBBinaryFile* m_file;  // one counted reference
  ACSRawData m_data;
  int m_format;
  const uint8_t* m_dataAddress;
};
