// Diff: the builtIn records that one installation's index file has and another's lacks, adds
// or changes, written as the three patch files.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "KUIDTables.h"
#include "PatchFiles.h"
#include "PatchOperations.h"
#include "brov/base/Exception.h"
#include "files/TFile.h"
#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"
#include "log/FerroxLog.h"
#include "platform/FileSystem.h"

namespace kelpatch {

namespace {

bool IsBuiltIn(const AssetIndexRec& record) { return record.flags1.Test(AssetIndexRec::BUILT_IN); }

// Creates (or empties) a patch file for writing.
bool Create(TFile& file, const std::string& path) {
  file.Open(path.c_str(), 257);
  if (file.IsOpen()) return true;
  FerroxLog("Diff> unable to create '%s'", path.c_str());
  return false;
}

// Everything written reaches the file: the stream's writes, then the file's flush. A write
// that stops short (a full disk, a size limit) leaves the file shorter than what was written.
bool Finish(TFile& file, const std::string& path) {
  const uint32_t written = file.Tell();
  bool ok = file.GetFile()->Flush();
  file.Close();
  struct stat st;
  ok = ok && ::stat(platform::ResolvePath(path.c_str()).c_str(), &st) == 0 &&
       (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) == written);
  if (!ok) FerroxLog("Diff> unable to write '%s'", path.c_str());
  return ok;
}

// Every record of an index by KUID (the first of a KUID held twice). The index's own table has a
// fixed bucket count, so looking each record of one large index up in another would grow with
// the square of its size. The map only answers look-ups: the patch files list records in their
// index's own order.
using RecordMap = KUIDMap<const AssetIndexRec*>;
RecordMap MapOf(AssetIndex& index) {
  RecordMap map;
  map.reserve(index.GetRecordCount());
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) map.emplace((*it)->kuid, *it);
  return map;
}

const AssetIndexRec* Find(const RecordMap& map, const KUID& kuid) {
  const auto found = map.find(kuid);
  return found == map.end() ? nullptr : found->second;
}

// What the three patch files will hold.
struct Difference {
  std::vector<const AssetIndexRec*> additions, changes;
  std::vector<KUID> deletions;
};

// Works the difference out, so that a pair that cannot make a patch file Patch accepts leaves
// the patch files untouched. A KUID that an index holds twice is listed once (Patch refuses a
// file that lists one twice). A record to be written whose stored path would leave its root
// fails the call: Patch would refuse the whole file for it, and leaving the record out would
// make an update that is not whole. Every such record is named in the log.
bool Compute(AssetIndex& oldIndex, AssetIndex& newIndex, const std::string& oldPath, const std::string& newPath,
             Difference& difference) {
  const RecordMap oldRecords = MapOf(oldIndex), newRecords = MapOf(newIndex);
  KUIDSet listed;
  listed.reserve(oldRecords.size() + newRecords.size());
  auto once = [&listed](const AssetIndexRec& record, const std::string& path) {
    if (listed.insert(record.kuid).second) return true;
    FerroxLog("Diff> '%s' holds %s twice; it is listed once", path.c_str(), record.kuid.GetString().Text());
    return false;
  };
  for (auto it = oldIndex.GetRecords().Begin(); it != oldIndex.GetRecords().End(); ++it) {
    const AssetIndexRec& record = **it;
    if (!IsBuiltIn(record) || !once(record, oldPath)) continue;
    const AssetIndexRec* current = Find(newRecords, record.kuid);
    if (!current)
      difference.deletions.push_back(record.kuid);
    else if (RecordBytes(record) != RecordBytes(*current))
      difference.changes.push_back(current);
  }
  for (auto it = newIndex.GetRecords().Begin(); it != newIndex.GetRecords().End(); ++it) {
    const AssetIndexRec& record = **it;
    if (IsBuiltIn(record) && !Find(oldRecords, record.kuid) && once(record, newPath))
      difference.additions.push_back(&record);
  }
  bool sound = true;
  for (const auto* list : {&difference.additions, &difference.changes}) {
    for (const AssetIndexRec* record : *list) {
      if (const char* path = PathLeavingRoot(*record)) {
        FerroxLog("Diff> record %s of '%s' has a stored path that leaves its root: '%s'",
                  record->kuid.GetString().Text(), newPath.c_str(), path);
        sound = false;
      }
    }
  }
  return sound;
}

bool WriteFiles(const Difference& difference, const std::string& addPath, const std::string& delPath,
                const std::string& changePath) {
  TFile additions, deletions, changes;
  if (!Create(additions, addPath) || !Create(deletions, delPath) || !Create(changes, changePath)) return false;
  for (const KUID& kuid : difference.deletions) kuid.Write(deletions);
  for (const AssetIndexRec* record : difference.changes) WriteAssetIndexRec(changes, *record);
  for (const AssetIndexRec* record : difference.additions) WriteAssetIndexRec(additions, *record);
  const bool added = Finish(additions, addPath);
  const bool changed = Finish(changes, changePath);
  const bool deleted = Finish(deletions, delPath);
  return added && changed && deleted;
}

}  // namespace

bool Diff(const char* name, const char* oldRoot, const char* newRoot, const char* patchDir) {
  if (!name || !oldRoot || !newRoot || !patchDir) return false;
  const std::string oldPath = std::string(oldRoot) + name;
  const std::string newPath = std::string(newRoot) + name;
  const std::string addPath = PatchFilePath(patchDir, name, ".KELAdd");
  const std::string delPath = PatchFilePath(patchDir, name, ".KELDel");
  const std::string changePath = PatchFilePath(patchDir, name, ".KELPatch");
  for (const std::string* path : {&oldPath, &newPath, &addPath, &delPath, &changePath}) {
    if (path->size() > kLongestPath) {
      FerroxLog("Diff> path too long: '%s'", path->c_str());
      return false;
    }
  }
  try {
    KELPrivateIndexTables oldTables, newTables;
    AssetIndex oldIndex(oldTables.Get());
    AssetIndex newIndex(newTables.Get());
    if (!oldIndex.ReadDatabase(oldPath.c_str())) {
      FerroxLog("Diff> unable to read '%s'", oldPath.c_str());
      return false;
    }
    if (!newIndex.ReadDatabase(newPath.c_str())) {
      FerroxLog("Diff> unable to read '%s'", newPath.c_str());
      return false;
    }
    // No folder is made: the patch folder's "data" must be there already.
    const std::string dataFolder = std::string(patchDir) + "data";
    if (!platform::IsDirectory(dataFolder.c_str())) {
      FerroxLog("Diff> no folder '%s/'", dataFolder.c_str());
      return false;
    }
    Difference difference;
    if (!Compute(oldIndex, newIndex, oldPath, newPath, difference)) return false;
    return WriteFiles(difference, addPath, delPath, changePath);
  } catch (const Brov::Exception&) {
    FerroxLog("Diff> unable to write the patch files in '%sdata/'", patchDir);
    return false;
  }
}

}  // namespace kelpatch
