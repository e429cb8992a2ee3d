#include "archives/KELArchiveIndex.h"

#include <mutex>
#include <vector>

#include "brov/base/Rand.h"
#include "database/KELDatabase.h"
#include "files/TBuffer.h"
#include "files/TStream.h"
#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"
#include "packages/ContentPackage.h"
#include "packages/KELAssetPackaging.h"
#include "tags/TDBBinaryFile.h"
#include "values/KUIDSetBuilder.h"

namespace {

// Archive ids come from an engine generator of the archives' own, seeded once from the clocks.
uint32_t NewArchiveID() {
  static std::mutex lock;
  static Brov::Rand* generator = nullptr;
  std::lock_guard<std::mutex> guard(lock);
  if (!generator) {
    generator = new Brov::Rand;
    generator->Randomise();
  }
  return static_cast<uint32_t>(generator->NextInt(0, 0x7FFFFFFF));
}

bool ReadU32(TStream& stream, uint32_t& value) {
  value = 0;
  stream.ReadUInt(value);
  return !stream.HadShortRead();
}

bool ReadKUID(TStream& stream, KUID& kuid) {
  kuid.Read(stream);
  return !stream.HadShortRead();
}

// The largest position an archive file may reach: offsets and its length are 32-bit words, and
// 0xFFFFFFFF is never passed.
constexpr uint64_t kLastArchivePosition = 0xFFFFFFFEull;

}  // namespace

KELArchiveIndex::KELArchiveIndex() : m_archiveID(NewArchiveID()) {}

void KELArchiveIndex::SetArchiveFile(uint32_t driveKind, const char* path) {
  m_driveKind = driveKind;
  m_archivePath = path ? path : "";
  if (m_archivePath.size() > kMaxPathLength) m_archivePath.resize(kMaxPathLength);
  KELGetAssetIndex().Touch(1);
}

void KELArchiveIndex::GetArchiveFile(uint32_t& driveKind, std::string& path) const {
  driveKind = m_driveKind;
  path = m_archivePath;
}

bool KELArchiveIndex::BeginEditing() {
  if (m_editing || m_damaged) return false;
  m_editing = true;
  return true;
}

void KELArchiveIndex::EndEditing() {
  m_editing = false;
  m_valid = true;
  KELGetAssetIndex().Touch(1);
}

uint64_t KELArchiveIndex::AssetSize(const KUID& kuid) {
  const AssetIndexRec* record = KELGetAssetIndex().LookUp(kuid);
  return record && record->size >= 0 ? static_cast<uint64_t>(record->size) : kUnknownAssetSize;
}

void KELArchiveIndex::SetRecordArchived(const KUID& kuid) {
  if (AssetIndexRec* record = KELGetAssetIndex().LookUp(kuid)) {
    record->flags0.Put(AssetIndexRec::IN_USER_ARCHIVE, true);
    record->flags0.Put(AssetIndexRec::ARCHIVE_STATE_KNOWN, true);
  }
}

void KELArchiveIndex::ForgetRecordState(const KUID& kuid) {
  if (AssetIndexRec* record = KELGetAssetIndex().LookUp(kuid))
    record->flags0.Put(AssetIndexRec::ARCHIVE_STATE_KNOWN, false);
}

bool KELArchiveIndex::AddAsset(const KUID& kuid) {
  KELDatabaseLock lock;
  if (kuid.IsNull() || HasAsset(kuid)) return false;
  const uint64_t size = AssetSize(kuid);
  const uint64_t total = GetTotalSize();
  if (total + size > kMaxArchiveSize) return false;
  m_assets.Add(kuid);
  m_held.Insert(kuid);
  SetRecordArchived(kuid);
  m_totalSize = total + size;
  return true;
}

void KELArchiveIndex::RemoveAsset(const KUID& kuid) {
  KELDatabaseLock lock;
  if (!m_held.Erase(kuid)) return;
  m_assets.Remove(kuid);
  ForgetRecordState(kuid);
  m_totalKnown = false;
}

bool KELArchiveIndex::HasAsset(const KUID& kuid) const { return m_held.Contains(kuid); }

void KELArchiveIndex::GetAssets(KUIDList& list) const {
  KUIDSetBuilder set(list);
  set.Reserve(m_held.Count());
  for (auto it = m_assets.Begin(); it != m_assets.End(); ++it) set.Add(*it);
}

void KELArchiveIndex::Clear() {
  KELDatabaseLock lock;
  for (auto it = m_assets.Begin(); it != m_assets.End(); ++it) ForgetRecordState(*it);
  m_assets.Clear();
  m_held.Clear();
  m_totalSize = 0;
  m_totalKnown = true;
}

uint64_t KELArchiveIndex::GetTotalSize() {
  if (!m_totalKnown) {
    KELDatabaseLock lock;
    uint64_t total = 0;
    for (auto it = m_assets.Begin(); it != m_assets.End(); ++it) total += AssetSize(*it);
    m_totalSize = total;
    m_totalKnown = true;
  }
  return m_totalSize;
}

// ---- the stored form

bool KELArchiveIndex::Read(TStream& stream) {
  m_damaged = true;
  const uint32_t end = stream.GetLength();
  uint32_t version = 0, driveKind = 0, archiveID = 0, count = 0, endTag = 0;
  uint8_t flag = 0;
  std::string path, name;
  if (!ReadU32(stream, version) || version != kStoredVersion) return false;
  stream.ReadByte(flag);
  if (stream.HadShortRead() || !ReadU32(stream, driveKind) || !KELReadIndexText(stream, end, path) ||
      path.size() > kMaxPathLength || !KELReadIndexText(stream, end, name) || !ReadU32(stream, archiveID) ||
      !ReadU32(stream, count) || count > KELBytesLeft(stream, end) / 8)
    return false;
  // The count is backed by the bytes left (checked above), so the table is sized for it at once.
  std::vector<KUID> assets;
  assets.reserve(count);
  KUIDHashTable held;
  held.Reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    KUID kuid;
    if (!ReadKUID(stream, kuid)) return false;
    if (held.Insert(kuid)) assets.push_back(kuid);
  }
  if (!ReadU32(stream, endTag) || endTag != kEndTag) return false;
  m_editing = false;
  m_damaged = flag != 0;
  m_valid = true;
  m_driveKind = driveKind;
  m_archivePath = path;
  m_name = Brov::String(name.c_str());
  m_archiveID = archiveID;
  m_assets.Clear();
  for (const KUID& kuid : assets) m_assets.Add(kuid);
  m_held = std::move(held);
  m_totalSize = 0;
  m_totalKnown = false;
  return true;
}

void KELArchiveIndex::Write(TStream& stream) const {
  stream.WriteUInt(kStoredVersion);
  stream.WriteByte(m_editing || m_damaged ? 1 : 0);
  stream.WriteUInt(m_driveKind);
  KELWriteIndexText(stream, m_archivePath.c_str());
  KELWriteIndexText(stream, m_name.Text());
  stream.WriteUInt(m_archiveID);
  stream.WriteUInt(m_assets.Count());
  for (auto it = m_assets.Begin(); it != m_assets.End(); ++it) it->Write(stream);
  stream.WriteUInt(kEndTag);
}

// ---- the entries of an archive file

bool KELArchiveIndex::WriteAssets(TStream& stream, ResultsLog& log) {
  bool complete = true;
  for (auto it = m_assets.Begin(); it != m_assets.End(); ++it) {
    const PackageAsset asset = KELCreateAssetPackage(*it, log);
    if (!asset.HasKUID()) {
      complete = false;
      continue;
    }
    // The package is laid out in memory first, so that its end offset is known to fit.
    TBuffer package(new Brov::DynamicBuffer(), true);
    if (!TDBBinaryFile::WriteContainer(asset.GetContainer().GetChunk(), package)) return false;
    const uint64_t entryEnd = static_cast<uint64_t>(stream.Tell()) + 12 + package.GetBuffer()->GetLength();
    if (entryEnd + 8 > kLastArchivePosition) return false;
    it->Write(stream);
    stream.WriteUInt(static_cast<uint32_t>(entryEnd));
    stream.Write(package.GetBuffer()->GetData(), package.GetBuffer()->GetLength());
    if (stream.Tell() != entryEnd) return false;
  }
  KUID().Write(stream);
  return complete;
}

bool KELArchiveIndex::ReadAssets(TStream& stream, uint32_t fileLength) {
  m_damaged = true;
  m_valid = true;
  m_assets.Clear();
  m_held.Clear();
  m_totalSize = 0;
  m_totalKnown = false;
  const uint32_t streamLength = stream.GetLength();
  const uint32_t limit = fileLength < streamLength ? fileLength : streamLength;
  // Every entry is checked before a record is touched: a refused file changes nothing.
  KUIDList found;
  KUIDHashTable held;
  for (;;) {
    KUID kuid;
    if (static_cast<uint64_t>(stream.Tell()) + 8 > limit || !ReadKUID(stream, kuid)) return false;
    if (kuid.IsNull()) break;
    uint32_t entryEnd = 0;
    if (!ReadU32(stream, entryEnd)) return false;
    if (entryEnd <= stream.Tell() || entryEnd > limit) return false;
    if (held.Insert(kuid)) found.Add(kuid);
    stream.Seek(entryEnd, 0);
    if (stream.Tell() != entryEnd) return false;
  }
  if (stream.Tell() != fileLength) return false;
  AssetIndex& index = KELGetAssetIndex();
  m_held = std::move(held);
  for (auto it = found.Begin(); it != found.End(); ++it) {
    m_assets.Add(*it);
    AssetIndexRec* record = index.FindAsset(*it);
    if (!record) record = index.CreateAsset(*it);
    if (record) SetRecordArchived(*it);
  }
  m_damaged = false;
  return true;
}
