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

FerroxLock& KELArchiveIndex::Guard() {
  // Never destroyed: the process's table outlives every static that could still ask it.
  static FerroxLock* guard = new FerroxLock();
  return *guard;
}

void KELArchiveIndex::SetName(const Brov::String& name) {
  Hold hold(true);
  m_name = name;
}

Brov::String KELArchiveIndex::GetName() const {
  Hold hold(false);
  return m_name;
}

void KELArchiveIndex::SetArchiveFile(uint32_t driveKind, const char* path) {
  std::string kept = path ? path : "";
  if (kept.size() > kMaxPathLength) kept.resize(kMaxPathLength);
  {
    Hold hold(true);
    m_driveKind = driveKind;
    m_archivePath = std::move(kept);
  }
  KELGetAssetIndex().Touch(1);
}

void KELArchiveIndex::GetArchiveFile(uint32_t& driveKind, std::string& path) const {
  Hold hold(false);
  driveKind = m_driveKind;
  path = m_archivePath;
}

bool KELArchiveIndex::BeginEditing() {
  Hold hold(true);
  if (m_editing || m_damaged) return false;
  m_editing = true;
  return true;
}

void KELArchiveIndex::EndEditing() {
  {
    Hold hold(true);
    m_editing = false;
    m_valid = true;
  }
  KELGetAssetIndex().Touch(1);
}

bool KELArchiveIndex::IsEditing() const {
  Hold hold(false);
  return m_editing;
}

bool KELArchiveIndex::IsDamaged() const {
  Hold hold(false);
  return m_damaged;
}

bool KELArchiveIndex::IsValid() const {
  Hold hold(false);
  return m_valid;
}

uint32_t KELArchiveIndex::GetArchiveID() const {
  Hold hold(false);
  return m_archiveID;
}

uint32_t KELArchiveIndex::GetDriveKind() const {
  Hold hold(false);
  return m_driveKind;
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

// The record flags are changed under the guard, so that a reader working out a record's archive
// state (under the guard too) never stores an answer a change has already passed.
bool KELArchiveIndex::AddAsset(const KUID& kuid) {
  KELDatabaseLock lock;
  if (kuid.IsNull()) return false;
  const uint64_t size = AssetSize(kuid);
  Hold hold(true);
  if (HasAssetHeld(kuid)) return false;
  const uint64_t total = TotalSizeHeld();
  if (total + size > kMaxArchiveSize) return false;
  m_assets.Add(kuid);
  m_held.Insert(kuid);
  SetRecordArchived(kuid);
  m_totalSize = total + size;
  return true;
}

void KELArchiveIndex::RemoveAsset(const KUID& kuid) {
  KELDatabaseLock lock;
  Hold hold(true);
  if (!m_held.Erase(kuid)) return;
  m_assets.Remove(kuid);
  ForgetRecordState(kuid);
  m_totalKnown = false;
}

bool KELArchiveIndex::HasAsset(const KUID& kuid) const {
  Hold hold(false);
  return HasAssetHeld(kuid);
}

void KELArchiveIndex::GetAssets(KUIDList& list) const {
  Hold hold(false);
  KUIDSetBuilder set(list);
  set.Reserve(m_held.Count());
  for (auto it = m_assets.Begin(); it != m_assets.End(); ++it) set.Add(*it);
}

KUIDList KELArchiveIndex::GetAssetList() const {
  Hold hold(false);
  return m_assets;
}

void KELArchiveIndex::Clear() {
  KELDatabaseLock lock;
  Hold hold(true);
  DropAssetsHeld(true);
}

void KELArchiveIndex::DropAssetsHeld(bool forget) {
  if (forget)
    for (auto it = m_assets.Begin(); it != m_assets.End(); ++it) ForgetRecordState(*it);
  m_assets.Clear();
  m_held.Clear();
  m_totalSize = 0;
  m_totalKnown = true;
}

uint64_t KELArchiveIndex::GetTotalSize() {
  KELDatabaseLock lock;
  Hold hold(true);
  return TotalSizeHeld();
}

uint64_t KELArchiveIndex::TotalSizeHeld() {
  if (!m_totalKnown) {
    uint64_t total = 0;
    for (auto it = m_assets.Begin(); it != m_assets.End(); ++it) total += AssetSize(*it);
    m_totalSize = total;
    m_totalKnown = true;
  }
  return m_totalSize;
}

// ---- the stored form

bool KELArchiveIndex::Read(TStream& stream) {
  {
    Hold hold(true);
    m_damaged = true;
  }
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
  Hold hold(true);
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
  Hold hold(false);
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
  // Packing an asset reads the database at length: the guard is not held over it.
  const KUIDList assets = GetAssetList();
  for (auto it = assets.Begin(); it != assets.End(); ++it) {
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
  {
    Hold hold(true);
    m_damaged = true;
    m_valid = true;
    m_assets.Clear();
    m_held.Clear();
    m_totalSize = 0;
    m_totalKnown = false;
  }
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
  // The records of assets the index does not know yet join it: the caller holds the database's
  // lock alone, since readers holding it shared walk the records this changes.
  AssetIndex& index = KELGetAssetIndex();
  for (auto it = found.Begin(); it != found.End(); ++it)
    if (!index.FindAsset(*it)) index.CreateAsset(*it);
  Hold hold(true);
  m_held = std::move(held);
  for (auto it = found.Begin(); it != found.End(); ++it) {
    m_assets.Add(*it);
    SetRecordArchived(*it);
  }
  m_damaged = false;
  return true;
}
