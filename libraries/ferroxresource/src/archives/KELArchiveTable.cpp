/*
 * Keeps the list of user archives, stores it with the index, and writes, reads and unpacks the
 * archive files themselves. An archive file is a head of four 32-bit words, then entries of KUID,
 * end offset and package, closed by a null KUID. Where both locks are needed, the database lock is
 * taken before the archive guard, and that order must be kept. Indexes removed from the list are
 * retired rather than deleted, so pointers handed out earlier stay valid as long as the table
 * does.
 */
#include "archives/KELArchiveTable.h"

#include <algorithm>
#include <string>

#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "database/KELAssetResults.h"
#include "database/KELDatabase.h"
#include "files/TBuffer.h"
#include "files/TFile.h"
#include "files/TStream.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"
#include "lifecycle/KELInstallAssets.h"
#include "log/FerroxLog.h"
#include "log/ResultsLog.h"
#include "packages/ContentPackage.h"
#include "platform/FileSystem.h"
#include "values/KUIDSetBuilder.h"

namespace {

bool ReadTableU32(TStream& stream, uint32_t& value) {
  value = 0;
  stream.ReadUInt(value);
  return !stream.HadShortRead();
}

// The 16 bytes that open an archive file, in stored order. The length is that of the whole file,
// head included.
struct ArchiveHead {
  uint32_t tag = 0;
  uint32_t version = 0;
  uint32_t length = 0;
  uint32_t archiveID = 0;
};

// The head from the start of the stream; false when the stream is shorter than a head.
bool ReadHead(TStream& stream, ArchiveHead& head) {
  stream.ClearShortRead();
  stream.Seek(0, 0);
  return ReadTableU32(stream, head.tag) && ReadTableU32(stream, head.version) && ReadTableU32(stream, head.length) &&
         ReadTableU32(stream, head.archiveID);
}

// Copies the bytes up to end (checked to lie within the stream) into buffer, in bounded steps.
bool CopyTo(TStream& stream, uint32_t end, TBuffer& buffer) {
  uint8_t block[65536];
  while (stream.Tell() < end) {
    // At most one block per step: 150000 bytes go as 65536, 65536 and 18928. Limiting the last
    // step to end keeps the next entry out of the buffer.
    const uint32_t want = std::min<uint32_t>(sizeof block, end - stream.Tell());
    if (stream.Read(block, want) != want) return false;
    buffer.Write(block, want);
  }
  // Rewound so that the package reader starts at the first byte.
  buffer.Seek(0, 0);
  return true;
}

}  // namespace

KELArchiveTable& KELGetArchiveTable() {
  // Never destroyed, so code running during static destruction can still use the table.
  static KELArchiveTable* table = new KELArchiveTable();
  return *table;
}

KELArchiveTable::~KELArchiveTable() {
  for (KELArchiveIndex* index : m_archives) delete index;
  for (KELArchiveIndex* index : m_retired) delete index;
}

// Returns a copy, so that the caller can walk it without holding the guard.
KELArchiveTable::ArchiveList KELArchiveTable::GetArchives() const {
  KELArchiveIndex::Hold hold(false);
  return m_archives;
}

KELArchiveIndex* KELArchiveTable::NewArchiveIndex() {
  KELDatabaseLock lock;
  auto* index = new KELArchiveIndex();
  KELArchiveIndex::Hold hold(true);
  m_archives.push_back(index);
  return index;
}

void KELArchiveTable::DeleteArchiveIndex(KELArchiveIndex* index) {
  KELDatabaseLock lock;
  {
    KELArchiveIndex::Hold hold(true);
    auto it = std::find(m_archives.begin(), m_archives.end(), index);
    if (it == m_archives.end()) return;
    m_archives.erase(it);
    // The records' archive state is marked unknown too, so it is worked out again from the
    // archives that remain.
    index->DropAssetsHeld(true);
    m_retired.push_back(index);
  }
  KELGetAssetIndex().Touch(1);
}

KELArchiveIndex* KELArchiveTable::FindArchive(uint32_t archiveID) const {
  KELDatabaseLock lock;
  KELArchiveIndex::Hold hold(false);
  for (KELArchiveIndex* index : m_archives)
    if (index->m_archiveID == archiveID) return index;
  return nullptr;
}

bool KELArchiveTable::IsArchived(const KUID& kuid) const {
  KELDatabaseLock lock;
  return HoldsAsset(kuid);
}

// Takes only the guard, for callers that do not need the database lock; IsArchived adds that lock.
bool KELArchiveTable::HoldsAsset(const KUID& kuid) const {
  KELArchiveIndex::Hold hold(false);
  for (const KELArchiveIndex* index : m_archives)
    if (index->HasAssetHeld(kuid)) return true;
  return false;
}

// Works out the record's archive flags afresh from the archives in the list. The flags are stored
// while the guard is still held, so no archive can change between the search and the answer.
bool KELArchiveTable::RefreshRecordState(AssetIndexRec& record) const {
  KELArchiveIndex::Hold hold(false);
  bool archived = false;
  for (const KELArchiveIndex* index : m_archives)
    if (index->HasAssetHeld(record.kuid)) {
      archived = true;
      break;
    }
  record.flags0.Put(AssetIndexRec::IN_USER_ARCHIVE, archived);
  record.flags0.Put(AssetIndexRec::ARCHIVE_STATE_KNOWN, true);
  return archived;
}

void KELArchiveTable::Clear() {
  KELDatabaseLock lock;
  KELArchiveIndex::Hold hold(true);
  RetireAllHeld();
}

// The caller must hold the guard for writing, as the list and every index in it change.
void KELArchiveTable::RetireAllHeld() {
  for (KELArchiveIndex* index : m_archives) {
    index->DropAssetsHeld(false);
    m_retired.push_back(index);
  }
  m_archives.clear();
}

// ---- the stored table

bool KELArchiveTable::Read(TStream& stream) {
  KELDatabaseLock lock;
  // The old list goes first, so a refused table leaves no archives rather than the earlier ones.
  Clear();
  uint32_t version = 0, count = 0;
  if (!ReadTableU32(stream, version) || version != kStoredVersion || !ReadTableU32(stream, count)) return false;
  // A stored index takes at least 29 bytes.
  if (count > KELBytesLeft(stream, stream.GetLength()) / 29) return false;
  // The indexes are read whole before the table shows any of them.
  ArchiveList read;
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    auto* index = new KELArchiveIndex();
    read.push_back(index);
    if (!index->Read(stream)) {
      FerroxLog("KELArchiveTable::Read> archive index %u refused", i);
      // These indexes were never in the table, so nobody else can hold them and they can be
      // deleted outright.
      for (KELArchiveIndex* refused : read) delete refused;
      return false;
    }
  }
  KELArchiveIndex::Hold hold(true);
  // The guard was free during the reading, so archives added since the first Clear are retired
  // here as well.
  RetireAllHeld();
  m_archives = std::move(read);
  return true;
}

void KELArchiveTable::Write(TStream& stream) {
  KELDatabaseLock lock;
  // One look at the list and at each index's validity, so that the count written matches the
  // indexes written.
  ArchiveList valid;
  {
    KELArchiveIndex::Hold hold(false);
    for (KELArchiveIndex* index : m_archives)
      if (index->m_valid) valid.push_back(index);
  }
  stream.WriteUInt(kStoredVersion);
  stream.WriteUInt(static_cast<uint32_t>(valid.size()));
  // The guard is no longer held here, because each index takes it for itself in Write.
  for (const KELArchiveIndex* index : valid) index->Write(stream);
}

// ---- archive files

bool KELArchiveTable::WriteArchive(KELArchiveIndex& index, TStream& stream, ResultsLog& log) {
  KELDatabaseLock lock;
  try {
    stream.WriteUInt(kArchiveTag);
    stream.WriteUInt(kArchiveVersion);
    // Leaves room for the length, which is known only after the entries are written. It is taken
    // from the stream position, so the archive must begin at position 0.
    const uint32_t lengthAt = stream.BeginBlock();
    stream.WriteUInt(index.GetArchiveID());
    const bool complete = index.WriteAssets(stream, log);
    // A stream that failed to take the entries whole is not an archive.
    const uint32_t length = stream.Tell();
    stream.WriteAt(lengthAt, length);
    // False also when some asset could not be packed, so WriteArchiveFile does not replace an
    // archive with one that lacks assets.
    return complete && length == stream.Tell();
  } catch (...) {
    FerroxLog("KELArchiveTable::WriteArchive> the archive could not be written");
    return false;
  }
}

// Writes the archive to a temporary file in the same place and moves it over the target only when
// complete, so a failure leaves the earlier archive as it was.
bool KELArchiveTable::WriteArchiveFile(KELArchiveIndex& index, const char* path, ResultsLog& log) {
  if (!path || !*path) return false;
  std::string temporary;
  const int fd = platform::CreateTempFileBeside(path, temporary);
  if (fd < 0) {
    FerroxLog("KELArchiveTable::WriteArchiveFile> no temporary file beside %s", path);
    return false;
  }
  // The rewritten archive keeps the permissions of the one it replaces.
  const bool moded = platform::TakeModeOf(fd, path);
  // Only the name is needed from here on; the file is opened again by that name below.
  platform::CloseFile(fd);
  if (!moded) {
    platform::DeleteFile(temporary.c_str());
    FerroxLog("KELArchiveTable::WriteArchiveFile> cannot set the mode of %s", temporary.c_str());
    return false;
  }
  bool complete = false;
  {
    auto* file = new Brov::File();
    TFile stream(file, true);
    if (!file->Open(temporary.c_str(), Brov::File::kModeWrite).Failed()) {
      // Bytes still buffered go out here: when they do not land whole the file throws, and
      // the archive on disk is kept.
      try {
        complete = WriteArchive(index, stream, log);
        // Flush stands first so that it runs even when the archive is already known to be
        // incomplete.
        complete = file->Flush() && complete;
        file->Close();
      } catch (const Brov::Exception& e) {
        FerroxLog("KELArchiveTable::WriteArchiveFile> cannot write '%s' (%s)", temporary.c_str(), e.GetReason());
        complete = false;
      }
    }
  }
  // The block above has ended, so the stream is gone before its file is moved.
  if (!complete || !platform::ReplaceFile(platform::ResolvePath(temporary.c_str()).c_str(),
                                          platform::ResolvePath(path).c_str())) {
    Brov::File::Unlink(temporary.c_str());
    return false;
  }
  return true;
}

// Checks the head alone: the archive must carry this index's id, and its stored length must match
// the stream, which catches a file cut short. The entries are not read.
bool KELArchiveTable::VerifyArchive(TStream& stream, const KELArchiveIndex& index) {
  KELDatabaseLock lock;
  ArchiveHead head;
  if (!ReadHead(stream, head)) return false;
  return head.tag == kArchiveTag && head.version == kArchiveVersion && head.archiveID == index.GetArchiveID() &&
         head.length == stream.GetLength();
}

KELArchiveIndex* KELArchiveTable::NewArchiveIndexFromArchive(TStream& stream) {
  // Held alone: the archive's assets the index does not know join it as new records.
  KELDatabaseLock lock(true);
  ArchiveHead head;
  if (!ReadHead(stream, head) || head.tag != kArchiveTag || head.version != kArchiveVersion) return nullptr;
  // An archive already in the table is returned as it stands, without reading the entries again.
  if (KELArchiveIndex* known = FindArchive(head.archiveID)) return known;
  auto* index = new KELArchiveIndex();
  index->m_archiveID = head.archiveID;
  // Run without the guard, which ReadAssets takes for itself. The index is not in the table yet,
  // so a refused one can simply be deleted.
  if (!index->ReadAssets(stream, head.length)) {
    delete index;
    return nullptr;
  }
  KELArchiveIndex::Hold hold(true);
  // Another holder may have added the same archive meanwhile: the one in the table stays.
  for (KELArchiveIndex* known : m_archives)
    if (known->m_archiveID == head.archiveID) {
      delete index;
      return known;
    }
  m_archives.push_back(index);
  return index;
}

// Chooses archives that together hold the wanted assets, taking the one that holds most of the
// remainder each time. If A holds 1, 2, 3, B holds 3, 4 and C holds 4, 5, then wanting 1 to 5
// counts 3, 2, 2 and takes A; 4 and 5 remain, counts are 0, 1, 2, and C is taken. On return,
// wanted keeps only what no archive holds.
void KELArchiveTable::FilterArchivedAssets(KUIDList& wanted, ArchiveList& archives) {
  KELDatabaseLock lock;
  KELArchiveIndex::Hold hold(false);
  // The KUIDs the archive does not hold, kept in one pass.
  auto drop = [&wanted](const KELArchiveIndex* index) {
    KUIDList kept;
    for (auto it = wanted.Begin(); it != wanted.End(); ++it)
      if (!index->HasAssetHeld(*it)) kept.Add(*it);
    wanted = kept;
  };
  // Assets in archives the caller has already chosen need no further archive.
  for (const KELArchiveIndex* index : archives) drop(index);
  // The wanted KUIDs each archive holds, counted by this call alone.
  std::vector<uint32_t> counts(m_archives.size());
  for (;;) {
    // Counted again each round, since the archive just chosen has shortened the wanted list.
    std::fill(counts.begin(), counts.end(), 0u);
    for (auto it = wanted.Begin(); it != wanted.End(); ++it)
      for (size_t i = 0; i < m_archives.size(); ++i)
        if (m_archives[i]->HasAssetHeld(*it)) ++counts[i];
    KELArchiveIndex* best = nullptr;
    uint32_t bestCount = 0;
    for (size_t i = 0; i < m_archives.size(); ++i) {
      KELArchiveIndex* index = m_archives[i];
      // The strict comparison gives a tie to the earlier archive, and starting from 0 passes over
      // archives that hold nothing wanted, which is what ends the loop.
      if (counts[i] > bestCount && std::find(archives.begin(), archives.end(), index) == archives.end()) {
        best = index;
        bestCount = counts[i];
      }
    }
    if (!best) return;
    archives.push_back(best);
    drop(best);
  }
}

// Installs the wanted assets found in an archive file. Trouble with the file is reported in the
// log and ends the walk, but assets installed before that point stay installed.
void KELArchiveTable::ExtractArchive(KUIDList& wanted, TStream& stream, ResultsLog& log, bool& pruneFailed) {
  ArchiveHead head;
  if (!ReadHead(stream, head) || head.tag != kArchiveTag) {
    KELReportPathKey(&log, ResultsLog::kError, "$kel_archive_unreadable", "");
    return;
  }
  if (head.version != kArchiveVersion) {
    KELReportPathKey(&log, ResultsLog::kError, "$kel_archive_version", std::to_string(head.version).c_str());
    return;
  }
  const uint32_t streamLength = stream.GetLength();
  const uint32_t limit = std::min(head.length, streamLength);
  // Asked once per entry of the file: the wanted KUIDs are looked up in a table, and those
  // installed leave the list when the walk ends.
  KUIDSetBuilder waiting(wanted);
  for (;;) {
    KUID kuid;
    // A KUID takes 8 bytes. The sum is done in 64 bits so that a position near the top of the
    // 32-bit range cannot wrap and pass the test.
    bool good = static_cast<uint64_t>(stream.Tell()) + 8 <= limit;
    if (good) {
      kuid.Read(stream);
      good = !stream.HadShortRead();
    }
    if (good && kuid.IsNull()) return;
    uint32_t entryEnd = 0;
    // The end must lie past the current position, so each entry moves the walk forward. The first
    // entry starts at 16 and its package at 28; with a package of 100 bytes its end is 128.
    good = good && ReadTableU32(stream, entryEnd) && entryEnd > stream.Tell() && entryEnd <= limit;
    if (!good) {
      KELReportPathKey(&log, ResultsLog::kError, "$kel_archive_unreadable", "");
      return;
    }
    if (waiting.Contains(kuid)) {
      TBuffer bytes(new Brov::DynamicBuffer(), true);
      if (!CopyTo(stream, entryEnd, bytes)) {
        KELReportPathKey(&log, ResultsLog::kError, "$kel_archive_unreadable", "");
        return;
      }
      ContentPackage package;
      ReadPackageFromStream(package, bytes);
      const PackageAsset asset(package);
      // The package must carry the KUID its entry announced. One that does not, or that fails to
      // install, stays wanted, and the walk goes on to the next entry.
      if (package.IsValid() && asset.GetKUID() == kuid &&
          !KELInstallAssetPackage(asset, log, kKELInstallReplace | kKELInstallCommit, pruneFailed).IsNull())
        waiting.Remove(kuid);
    }
    // Moves past entries that were not wanted, whose packages have not been read.
    stream.Seek(entryEnd, 0);
    if (stream.Tell() != entryEnd) {
      KELReportPathKey(&log, ResultsLog::kError, "$kel_archive_unreadable", "");
      return;
    }
  }
}
