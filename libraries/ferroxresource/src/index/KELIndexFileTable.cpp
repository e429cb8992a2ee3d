/*
 * Reads, checks and writes the side tables that are stored with the asset index. The asset cache
 * is decoded into a container; the profile, archive and download client tables are walked once by
 * their Parse to prove their form and find their end, then kept as raw bytes that are written back
 * unchanged. Counts and lengths taken from the stream are checked against the bytes left before
 * they are relied on. The tables come in two sets: one shared by the process, and private ones
 * that own their tables.
 */
#include "index/KELIndexFileTable.h"

#include <cstring>

#include "archives/KELArchiveTable.h"
#include "files/TStream.h"
#include "log/FerroxLog.h"
#include "search/KELDependencyTable.h"
#include "tags/TDBBinaryFile.h"

namespace {

constexpr uint32_t kLongestStoredText = 65535;  // bytes with the closing zero
constexpr uint32_t kArchiveIndexVersion = 1;
constexpr uint32_t kArchiveIndexEndTag = 0x41494E65;  // "eNIA"
constexpr uint32_t kDownloadClientFormat = 1;

bool ReadU32(TStream& stream, uint32_t& value) {
  value = 0;
  stream.ReadUInt(value);
  return !stream.HadShortRead();
}

// The head of a versioned table: version 0 and a count of entries of at least entrySize bytes
// each, which the bytes left must be able to hold.
bool ReadTableHead(TStream& stream, uint32_t end, uint32_t entrySize, uint32_t& count);

// Both empty tables of that form.
void WriteEmptyTable(TStream& stream) {
  stream.WriteUInt(0);
  stream.WriteUInt(0);
}

}  // namespace

KELIndexFileTable::~KELIndexFileTable() = default;

uint32_t KELBytesLeft(TStream& stream, uint32_t end) {
  const uint32_t at = stream.Tell();
  // A position at or past the end gives 0 instead of wrapping to a huge unsigned number.
  return at < end ? end - at : 0;
}

// Stores the length with its closing zero, then the bytes: "abc" takes 4 + 4 bytes. An empty or
// null text is stored as length 1 and a single zero.
void KELWriteIndexText(TStream& stream, const char* text) {
  const size_t length = text ? std::strlen(text) : 0;
  // The longest text kept has 65534 characters. A longer one is stored as length 0, which reads
  // back as empty, so the reader never meets a length it would have to skip.
  if (length + 1 > kLongestStoredText) {
    stream.WriteUInt(0);
    return;
  }
  const uint32_t n = static_cast<uint32_t>(length + 1);
  stream.WriteUInt(n);
  if (length) stream.Write(text, static_cast<uint32_t>(length));
  stream.WriteByte(0);
}

bool KELReadIndexText(TStream& stream, uint32_t end, std::string& text) {
  text.clear();
  uint32_t n = 0;
  if (!ReadU32(stream, n)) return false;
  if (n == 0) return true;
  if (n > kLongestStoredText) {
    // Too long to be one of ours: skipped, and read as empty.
    if (n > KELBytesLeft(stream, end)) return false;
    stream.Seek(n, 1);
    return true;
  }
  // The length is at most 65535 here, so a false one cannot cause a large allocation.
  text.resize(n);
  if (stream.Read(text.data(), n) != n) return false;
  // Cuts the text at its first zero byte, which drops the closing zero. The string's own
  // terminator bounds the search if the stored one is missing.
  text.resize(std::strlen(text.c_str()));
  return true;
}

// ---- asset cache container

bool KELAssetCacheTable::Read(TStream& stream) {
  // Emptied first, so a refused table leaves no entries of an earlier read.
  m_container.Clear();
  const uint32_t end = stream.GetLength();
  const uint32_t start = stream.Tell();
  uint8_t header[16];
  if (stream.Read(header, 16) != 16) return false;
  // The last four header bytes give the size of the payload that follows the 16 header bytes.
  const int32_t size = static_cast<int32_t>(TStream::GetU32(header + 12));
  if (TStream::GetU32(header) != TDBBinaryFile::kMagic || size < 0 ||
      static_cast<uint32_t>(size) > KELBytesLeft(stream, end)) {
    FerroxLog("KELAssetCacheTable::Read> asset cache container refused");
    return false;
  }
  // Back to the header, because TDBBinaryFile reads it itself.
  stream.Seek(start, 0);
  TDBBinaryFile* file = new TDBBinaryFile();
  file->Read(stream);
  if (file->IsLoaded()) m_container.SetChunk(file->GetRoot());
  file->Release();
  // The reader stops anywhere after the header when it refuses the payload.
  stream.Seek(static_cast<int64_t>(start) + 16 + size, 0);
  // True even if the payload was refused: the container is then empty, but the stream stands at
  // the table's end and the next table can be read.
  return true;
}

void KELAssetCacheTable::Write(TStream& stream) { TDBBinaryFile::WriteContainer(m_container.GetChunk(), stream); }

// ---- stored forms kept as bytes

bool KELStoredBytesTable::Read(TStream& stream) {
  Clear();
  const uint32_t end = stream.GetLength();
  const uint32_t start = stream.Tell();
  // First pass: Parse only has to walk to the end of the table, which gives the length for the
  // second pass that fetches the bytes.
  if (!Parse(stream, end) || stream.HadShortRead()) {
    ClearParsed();
    return false;
  }
  const uint32_t stop = stream.Tell();
  m_bytes.resize(stop - start);
  stream.Seek(start, 0);
  if (stream.Read(m_bytes.data(), stop - start) != stop - start) {
    Clear();
    return false;
  }
  m_read = true;
  return true;
}

// A table that was never read, or whose read failed, is written in its empty form, so the output
// can always be parsed again.
void KELStoredBytesTable::Write(TStream& stream) {
  if (m_read)
    stream.Write(m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
  else
    WriteEmpty(stream);
}

void KELStoredBytesTable::Clear() {
  m_bytes.clear();
  m_read = false;
  ClearParsed();
}

namespace {
bool ReadTableHead(TStream& stream, uint32_t end, uint32_t entrySize, uint32_t& count) {
  uint32_t version = 0;
  if (!ReadU32(stream, version) || version != 0 || !ReadU32(stream, count)) return false;
  // Dividing avoids the overflow that count * entrySize could have. With 100 bytes left and
  // entries of 12 bytes, at most 8 are accepted.
  return count <= KELBytesLeft(stream, end) / entrySize;
}
}  // namespace

bool KELProfileTableSlot::Parse(TStream& stream, uint32_t end) {
  // An entry: a text (four bytes at least) and two numbers.
  uint32_t count = 0;
  if (!ReadTableHead(stream, end, 12, count)) return false;
  std::string name;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t profileID = 0, userID = 0;
    if (!KELReadIndexText(stream, end, name) || !ReadU32(stream, profileID) || !ReadU32(stream, userID)) return false;
    if (profileID == 0xFFFFFFFFu || (name.empty() && userID == 0xFFFFFFFFu)) return false;
  }
  return true;
}

void KELProfileTableSlot::WriteEmpty(TStream& stream) { WriteEmptyTable(stream); }

bool KELArchiveTableSlot::Parse(TStream& stream, uint32_t end) {
  // An archive index takes at least 29 bytes.
  uint32_t count = 0;
  // The 29 bytes are index version 4, flag 1, drive kind 4, two empty texts 8, archive id 4, KUID
  // count 4 and end tag 4.
  if (!ReadTableHead(stream, end, 29, count)) return false;
  std::string text;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t indexVersion = 0, driveKind = 0, archiveID = 0, kuids = 0, endTag = 0;
    uint8_t flag = 0;
    if (!ReadU32(stream, indexVersion) || indexVersion != kArchiveIndexVersion) return false;
    stream.ReadByte(flag);
    if (!ReadU32(stream, driveKind) || !KELReadIndexText(stream, end, text) || !KELReadIndexText(stream, end, text) ||
        !ReadU32(stream, archiveID) || !ReadU32(stream, kuids))
      return false;
    // A KUID takes 8 bytes in the stream, so the count is tested before the loop starts.
    if (kuids > KELBytesLeft(stream, end) / 8) return false;
    for (uint32_t k = 0; k < kuids; ++k) {
      KUID kuid;
      kuid.Read(stream);
      if (stream.HadShortRead()) return false;
      // Collected while parsing, so a refusal further on leaves KUIDs behind; Read calls
      // ClearParsed for that case.
      if (!kuid.IsNull()) m_archived.insert(kuid);
    }
    if (!ReadU32(stream, endTag) || endTag != kArchiveIndexEndTag) return false;
  }
  return true;
}

void KELArchiveTableSlot::WriteEmpty(TStream& stream) { WriteEmptyTable(stream); }

bool KELArchiveTableSlot::IsArchived(const KUID& kuid) const { return m_archived.count(kuid) != 0; }

bool KELDownloadClientSlot::Parse(TStream& stream, uint32_t end) {
  uint32_t format = 0, queued = 0;
  if (!ReadU32(stream, format) || format != kDownloadClientFormat) return false;
  std::string text;
  uint8_t time[8];
  if (!KELReadIndexText(stream, end, text) || stream.Read(time, 8) != 8 || !ReadU32(stream, queued)) return false;
  // A queued text takes at least the 4 bytes of its length.
  if (queued > KELBytesLeft(stream, end) / 4) return false;
  for (uint32_t i = 0; i < queued; ++i)
    if (!KELReadIndexText(stream, end, text)) return false;
  return true;
}

// Must follow the layout Parse expects: format 4 bytes, empty text 5, time 8 and queue count 4, 21
// bytes in all.
void KELDownloadClientSlot::WriteEmpty(TStream& stream) {
  stream.WriteUInt(kDownloadClientFormat);
  KELWriteIndexText(stream, "");
  stream.WriteInt64(0);
  stream.WriteUInt(0);
}

// ---- table sets

namespace {

// Owns three of its tables as members; the dependency and archive tables are objects that live
// elsewhere and are only pointed to.
struct ProcessTables {
  KELProfileTableSlot profiles;
  KELAssetCacheTable assetCache;
  KELDownloadClientSlot downloadClient;
  KELIndexTables tables;
  ProcessTables() {
    tables.dependencies = &gKELDependencyTable;
    tables.slots[KEL_SLOT_PROFILES] = &profiles;
    tables.slots[KEL_SLOT_ASSET_CACHE] = &assetCache;
    tables.slots[KEL_SLOT_ARCHIVES] = &KELGetArchiveTable();
    tables.slots[KEL_SLOT_DOWNLOAD_CLIENT] = &downloadClient;
  }
};

ProcessTables& Process() {
  // Built on first use, so other static objects may ask for the tables during their own
  // construction.
  static ProcessTables process;
  return process;
}

}  // namespace

KELIndexTables& KELGetProcessIndexTables() { return Process().tables; }

// The table is not taken over: it must stay alive as long as the slot points to it. A slot out of
// range or a null table is ignored, so a slot is never emptied this way.
void KELSetIndexFileTable(KELIndexFileSlot slot, KELIndexFileTable* table) {
  if (slot < 0 || slot >= KEL_INDEX_FILE_SLOTS || !table) return;
  Process().tables.slots[slot] = table;
}

// A set apart from the process's own, so an index can be read into it without disturbing the live
// tables.
KELPrivateIndexTables::KELPrivateIndexTables() {
  m_tables.dependencies = new KELDependencyTable();
  m_tables.slots[KEL_SLOT_PROFILES] = new KELProfileTableSlot();
  m_tables.slots[KEL_SLOT_ASSET_CACHE] = new KELAssetCacheTable();
  m_tables.slots[KEL_SLOT_ARCHIVES] = new KELArchiveTableSlot();
  m_tables.slots[KEL_SLOT_DOWNLOAD_CLIENT] = new KELDownloadClientSlot();
}

// Deletes whatever the slots hold at this time, so a table put into one must come from new.
KELPrivateIndexTables::~KELPrivateIndexTables() {
  delete m_tables.dependencies;
  for (KELIndexFileTable* slot : m_tables.slots) delete slot;
}
