// The index file "assets.tdx": the records in load order, the obsolete table, the dependency
// table and the later tables, framed by a header whose length word is patched last.
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "brov/base/BulkArena.h"
#include "brov/base/KeyedHash.h"
#include "brov/base/Exception.h"
#include "files/TFile.h"
#include "files/TStream.h"
#include "index/AssetIndex.h"
#include "log/FerroxEx.h"
#include "log/FerroxLog.h"
#include "search/KELDependencyTable.h"

namespace {

// The smallest record: two KUIDs, eleven text lengths, the flags and the numbers.
constexpr uint32_t kSmallestRecord = 8 + 9 * 4 + 8 + 17 + 4 + 4 + 1 + 8 + 8 + 2 * 4;
constexpr uint32_t kTrailingWords = 3;

void WriteFlags(TStream& stream, uint8_t flags, int bits) {
  for (int bit = 0; bit < bits; ++bit) stream.WriteByte((flags >> bit) & 1);
}

uint8_t ReadFlags(TStream& stream, int bits) {
  uint8_t stored[8] = {};
  stream.Read(stored, static_cast<uint32_t>(bits));
  uint8_t flags = 0;
  for (int bit = 0; bit < bits; ++bit)
    if (stored[bit]) flags |= static_cast<uint8_t>(1 << bit);
  return flags;
}

// The fields of a record between its path texts and its description: the map KUID, the
// flags, size, build, rating and the two times. A short read shows on the stream.
void ReadFixedFields(TStream& stream, AssetIndexRec& record) {
  record.mapKUID.Read(stream);
  record.flags0.Set(ReadFlags(stream, 8));
  record.flags1.Set(ReadFlags(stream, 8));
  record.flags2.Set(ReadFlags(stream, 1));
  stream.ReadInt(record.size);
  stream.ReadFloat(record.build);
  stream.ReadByte(record.rating);
  int64_t time = 0;
  stream.ReadInt64(time);
  record.firstSeen = static_cast<uint64_t>(time);
  stream.ReadInt64(time);
  record.lastModified = static_cast<uint64_t>(time);
}

bool ReadText(TStream& stream, uint32_t end, Brov::String& text) {
  // One buffer per thread keeps its size from text to text.
  thread_local std::string bytes;
  if (!KELReadIndexText(stream, end, bytes)) return false;
  text = Brov::String(bytes.data(), static_cast<int>(bytes.size()));
  return true;
}

// The texts of one record, read into one buffer before they become the record's strings.
class RecordTexts {
 public:
  void Clear() {
    m_bytes.clear();
    m_count = 0;
  }
  // Reads the next stored text.
  bool Read(TStream& stream, uint32_t end) {
    if (m_count == kMost || !KELReadIndexText(stream, end, m_one)) return false;
    m_offsets[m_count] = static_cast<uint32_t>(m_bytes.size());
    m_lengths[m_count] = static_cast<uint32_t>(m_one.size());
    m_bytes.append(m_one);
    m_bytes.push_back('\0');
    ++m_count;
    return true;
  }
  // The texts, once every one is read (the buffer no longer moves).
  const char* Text(int i) const { return m_bytes.data() + m_offsets[i]; }
  uint32_t Length(int i) const { return m_lengths[i]; }

 private:
  static constexpr int kMost = 11;
  std::string m_bytes, m_one;
  uint32_t m_offsets[kMost] = {};
  uint32_t m_lengths[kMost] = {};
  int m_count = 0;
};

// Short texts that many records hold alike (kind, region, era: a few dozen values among
// hundreds of thousands of records): one string each, which every record with that text holds,
// instead of a copy in every record's block. A string changed later gets a buffer of its own.
// The texts are the file's: the table is keyed, so that no file can choose texts that share one
// bucket.
class SharedTexts {
 public:
  // The string every record with this text holds; null for an empty or long text, or once as
  // many texts as kept are shared (the text is then the record's own).
  const Brov::String* Find(const char* text, uint32_t length) {
    if (length == 0 || length > kLongest) return nullptr;
    const std::string_view key(text, length);
    const auto found = m_strings.find(key);
    if (found != m_strings.end()) return &found->second;
    if (m_strings.size() >= kMost) return nullptr;
    return &m_strings.emplace(std::string(key), Brov::String(text, static_cast<int>(length))).first->second;
  }

 private:
  static constexpr uint32_t kLongest = 15;
  static constexpr size_t kMost = 1024;
  std::unordered_map<std::string, Brov::String, Brov::KeyedStdHash, std::equal_to<>> m_strings;
};

// ReadAssetIndexRec for records read in bulk: the texts go straight into one block carved from
// the arena, together with the search words, which are worked out here (an index inserting the
// record need not do it again).
bool ReadBulkAssetIndexRec(TStream& stream, AssetIndexRec& record, uint32_t end, RecordTexts& texts,
                           SharedTexts& shared, Brov::BulkArena& arena) {
  // The stored order: class, user name, region, era, keywords, editing path, original path,
  // archive, local path; later the description and the override name.
  enum { kClass, kUserName, kRegion, kEra, kKeywords, kEditing, kOriginal, kArchive, kLocal, kDescription, kOverride };
  record.kuid.Read(stream);
  texts.Clear();
  for (int i = kClass; i <= kLocal; ++i)
    if (!texts.Read(stream, end)) return false;
  ReadFixedFields(stream, record);
  if (!texts.Read(stream, end) || !texts.Read(stream, end) || stream.HadShortRead()) return false;
  record.originalArchive = texts.Length(kArchive) ? Brov::PString(texts.Text(kArchive)) : Brov::PString();
  Brov::String* const strings[] = {&record.categoryClass, &record.region,   &record.era,
                                   &record.editingPath,   &record.originalPath, &record.localPath,
                                   &record.description,   &record.keywords, &record.userName,
                                   &record.overrideName};
  const int from[] = {kClass, kRegion, kEra, kEditing, kOriginal, kLocal, kDescription, kKeywords, kUserName, kOverride};
  constexpr size_t kStrings = sizeof(strings) / sizeof(strings[0]);
  const char* values[kStrings];
  uint32_t lengths[kStrings];
  for (size_t i = 0; i < kStrings; ++i) {
    values[i] = texts.Text(from[i]);
    lengths[i] = texts.Length(from[i]);
  }
  // Kind, region and era (the first three) shared where they can be, the rest packed.
  const Brov::String* common[3] = {};
  for (size_t i = 0; i < 3; ++i)
    if ((common[i] = shared.Find(values[i], lengths[i]))) lengths[i] = 0;
  if (!Brov::String::SetPacked(strings, values, lengths, kStrings, &arena)) return false;
  for (size_t i = 0; i < 3; ++i)
    if (common[i]) *strings[i] = *common[i];
  return true;
}

}  // namespace

void WriteAssetIndexRec(TStream& stream, const AssetIndexRec& record) {
  record.kuid.Write(stream);
  KELWriteIndexText(stream, record.categoryClass.Text());
  KELWriteIndexText(stream, record.userName.Text());
  KELWriteIndexText(stream, record.region.Text());
  KELWriteIndexText(stream, record.era.Text());
  KELWriteIndexText(stream, record.keywords.Text());
  KELWriteIndexText(stream, record.editingPath.Text());
  KELWriteIndexText(stream, record.originalPath.Text());
  // The archive name is an interned text: none at all is stored as length 0.
  if (record.originalArchive.Length())
    KELWriteIndexText(stream, record.originalArchive.Text());
  else
    stream.WriteUInt(0);
  KELWriteIndexText(stream, record.localPath.Text());
  record.mapKUID.Write(stream);
  WriteFlags(stream, record.flags0.Get(), 8);
  WriteFlags(stream, record.flags1.Get(), 8);
  WriteFlags(stream, record.flags2.Get(), 1);
  stream.WriteInt(record.size);
  stream.WriteFloat(record.build);
  stream.WriteByte(record.rating);
  stream.WriteInt64(static_cast<int64_t>(record.firstSeen));
  stream.WriteInt64(static_cast<int64_t>(record.lastModified));
  KELWriteIndexText(stream, record.description.Text());
  KELWriteIndexText(stream, record.overrideName.Text());
}

bool ReadAssetIndexRec(TStream& stream, AssetIndexRec& record) { return ReadAssetIndexRec(stream, record, stream.GetLength()); }

bool ReadAssetIndexRec(TStream& stream, AssetIndexRec& record, uint32_t end) {
  record.kuid.Read(stream);
  Brov::String archive;
  if (!ReadText(stream, end, record.categoryClass) || !ReadText(stream, end, record.userName) ||
      !ReadText(stream, end, record.region) || !ReadText(stream, end, record.era) ||
      !ReadText(stream, end, record.keywords) || !ReadText(stream, end, record.editingPath) ||
      !ReadText(stream, end, record.originalPath) || !ReadText(stream, end, archive) ||
      !ReadText(stream, end, record.localPath))
    return false;
  record.originalArchive = archive.Text()[0] ? Brov::PString(archive.Text()) : Brov::PString();
  ReadFixedFields(stream, record);
  if (!ReadText(stream, end, record.description) || !ReadText(stream, end, record.overrideName)) return false;
  return !stream.HadShortRead();
}

bool AssetIndex::WriteDatabase(TStream& stream) {
  if (m_kuidSource) m_kuidSource->UpdateUserID();
  stream.WriteUInt(kFileMagic);
  stream.WriteUInt(kFileVersion);
  const uint32_t block = stream.BeginBlock();
  stream.WriteUInt(m_records.Count());
  for (auto it = m_records.Begin(); it != m_records.End(); ++it) WriteAssetIndexRec(stream, **it);
  m_obsoleteTable.Write(stream);
  m_tables->dependencies->Write(stream);
  for (KELIndexFileTable* slot : m_tables->slots) slot->Write(stream);
  for (uint32_t i = 0; i < kTrailingWords; ++i) stream.WriteUInt(0);
  stream.WriteAt(block, stream.Tell());
  return true;
}

bool AssetIndex::WriteDatabase(const char* path) {
  try {
    TFile file(path, 257);
    if (!file.IsOpen()) return false;
    WriteDatabase(file);
    file.Close();
    return true;
  } catch (const Brov::Exception&) {
    FerroxLog("AssetIndex::WriteDatabase> unable to write '%s'", path ? path : "");
    return false;
  }
}

bool AssetIndex::ReadDatabase(TStream& stream) {
  Clear();
  stream.ClearShortRead();
  if (ReadAll(stream) && !stream.HadShortRead()) {
    SortIndex();
    return true;
  }
  Clear();
  return false;
}

bool AssetIndex::ReadDatabase(const char* path) {
  try {
    TFile file(path, 16);
    if (!file.IsOpen()) return false;
    return ReadDatabase(file);
  } catch (const Brov::Exception&) {
    FerroxLog("AssetIndex::ReadDatabase> unable to read '%s'", path ? path : "");
    Clear();
    return false;
  }
}

bool AssetIndex::ReadAll(TStream& stream) {
  const uint32_t end = stream.GetLength();
  uint32_t magic = 0, version = 0, fileSize = 0, recordCount = 0;
  stream.ReadUInt(magic);
  stream.ReadUInt(version);
  stream.ReadUInt(fileSize);
  if (stream.HadShortRead() || magic != kFileMagic || fileSize != end || version != kFileVersion) return false;
  stream.ReadUInt(recordCount);
  if (stream.HadShortRead() || recordCount > KELBytesLeft(stream, end) / kSmallestRecord) return false;
  // The count is backed by the file's bytes: the hash takes its size for them at once.
  ReserveRecords(recordCount);
  // Records and their texts are carved from large blocks: one small allocation each would fault
  // the memory in a page at a time.
  Brov::BulkArena arena;
  RecordTexts texts;
  SharedTexts shared;
  for (uint32_t i = 0; i < recordCount; ++i) {
    AssetIndexRec* record = AssetIndexRec::NewIn(arena);
    if (!record) record = new AssetIndexRec();
    if (!ReadBulkAssetIndexRec(stream, *record, end, texts, shared, arena)) {
      record->Release();
      return false;
    }
    AppendRecord(record);  // its search words are worked out
  }
  if (!m_obsoleteTable.Read(stream)) return false;
  if (!m_tables->dependencies->Read(stream)) return false;
  if (!m_tables->slots[KEL_SLOT_PROFILES]->Read(stream)) return false;
  if (!m_tables->slots[KEL_SLOT_ASSET_CACHE]->Read(stream)) return false;
  if (!m_tables->slots[KEL_SLOT_ARCHIVES]->Read(stream)) return false;
  // The download client's state may be refused; the index stands without it.
  m_tables->slots[KEL_SLOT_DOWNLOAD_CLIENT]->Read(stream);
  for (uint32_t i = 0; i < kTrailingWords; ++i) {
    uint32_t ignored;
    stream.ReadUInt(ignored);
  }
  return !stream.HadShortRead();
}
