#pragma once
// The tables that travel in the index file after the dependency table, each behind a slot that
// its owner fills: the author profiles, the asset cache container, the user archives and the
// download-service client's state, in file order. Until an owner takes its slot, a stand-in
// reads the stored form with the owner's rules, keeps the bytes and writes them back unchanged,
// so that nothing stored is lost; one never read writes the owner's empty form.
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "tags/TagContainer.h"
#include "values/KUIDKey.h"
#include "values/KUIDSet.h"

class TStream;
class KELDependencyTable;

class KELIndexFileTable {
 public:
  virtual ~KELIndexFileTable();
  // Reads the stored form at the stream's position; false when it is refused or runs short.
  virtual bool Read(TStream& stream) = 0;
  virtual void Write(TStream& stream) = 0;
  virtual void Clear() = 0;
};

enum KELIndexFileSlot : int {
  KEL_SLOT_PROFILES = 0,
  KEL_SLOT_ASSET_CACHE = 1,
  KEL_SLOT_ARCHIVES = 2,
  KEL_SLOT_DOWNLOAD_CLIENT = 3,
  KEL_INDEX_FILE_SLOTS = 4,
};

// The asset cache container: a tag container in the binary form ("ACS$" header, version, a
// reserved word and the payload size).
class KELAssetCacheTable : public KELIndexFileTable {
 public:
  bool Read(TStream& stream) override;
  void Write(TStream& stream) override;
  void Clear() override { m_container.Clear(); }
  TagContainer& GetContainer() { return m_container; }

 private:
  TagContainer m_container;
};

// A stored form kept as bytes.
class KELStoredBytesTable : public KELIndexFileTable {
 public:
  bool Read(TStream& stream) override;
  void Write(TStream& stream) override;
  void Clear() override;
  bool HasStoredForm() const { return m_read; }

 protected:
  // Walks one stored form from the stream's position with the owner's rules.
  virtual bool Parse(TStream& stream, uint32_t end) = 0;
  virtual void WriteEmpty(TStream& stream) = 0;
  virtual void ClearParsed() {}

 private:
  std::vector<uint8_t> m_bytes;
  bool m_read = false;
};

// The author profiles: version 0, count, entries of a name and two numbers.
class KELProfileTableSlot : public KELStoredBytesTable {
 protected:
  bool Parse(TStream& stream, uint32_t end) override;
  void WriteEmpty(TStream& stream) override;
};

// The user archives: version 0, count, archive indices (version 1, a flag, the drive kind, the
// file path, the name, the archive id, the KUIDs and an end tag).
class KELArchiveTableSlot : public KELStoredBytesTable {
 public:
  // Whether any archive holds the KUID.
  bool IsArchived(const KUID& kuid) const;

 protected:
  bool Parse(TStream& stream, uint32_t end) override;
  void WriteEmpty(TStream& stream) override;
  void ClearParsed() override { m_archived.clear(); }

 private:
  // Every archived KUID, asked once for each record: a set, keyed since the file may hold
  // hundreds of thousands of chosen KUIDs.
  std::unordered_set<KUID, KUIDKeyedStdHash> m_archived;
};

// The download-service client: format 1, the last received file, the last update time and the
// queued asset-list addresses. Another format is refused (the index read goes on without it).
class KELDownloadClientSlot : public KELStoredBytesTable {
 protected:
  bool Parse(TStream& stream, uint32_t end) override;
  void WriteEmpty(TStream& stream) override;
};

// The tables an asset index reads and writes with its records.
struct KELIndexTables {
  KELDependencyTable* dependencies = nullptr;
  KELIndexFileTable* slots[KEL_INDEX_FILE_SLOTS] = {};
};

// The process's tables: gKELDependencyTable and the slots, stand-ins until owners register.
KELIndexTables& KELGetProcessIndexTables();
void KELSetIndexFileTable(KELIndexFileSlot slot, KELIndexFileTable* table);

// A set of tables of its own, for an index made privately (comparing two index files).
class KELPrivateIndexTables {
 public:
  KELPrivateIndexTables();
  ~KELPrivateIndexTables();
  KELPrivateIndexTables(const KELPrivateIndexTables&) = delete;
  KELPrivateIndexTables& operator=(const KELPrivateIndexTables&) = delete;
  KELIndexTables& Get() { return m_tables; }

 private:
  KELIndexTables m_tables;
};

// Index-file texts: a 32-bit length counting the bytes and their closing zero. An empty text is
// one zero byte; a text of more than 65534 bytes is stored as length 0.
void KELWriteIndexText(TStream& stream, const char* text);
// Reads one text (up to its first zero byte); a length of 65536 or more is skipped and reads as
// empty. False when the text runs past end, the stream's length.
bool KELReadIndexText(TStream& stream, uint32_t end, std::string& text);
// Bytes left before end.
uint32_t KELBytesLeft(TStream& stream, uint32_t end);
