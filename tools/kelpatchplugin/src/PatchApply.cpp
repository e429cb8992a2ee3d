// Patch: applies the three patch files to an installation's index file.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "KUIDTables.h"
#include "PatchFiles.h"
#include "PatchOperations.h"
#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FilePath.h"
#include "files/TFile.h"
#include "files/RootPath.h"
#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"
#include "log/FerroxLog.h"
#include "packages/KELAssetCopies.h"
#include "platform/FileSystem.h"
#include "platform/PathScan.h"

namespace kelpatch {

namespace {

constexpr uint8_t kSet0 = AssetIndexRec::IN_USER_ARCHIVE | AssetIndexRec::IN_ORIGINAL_ARCHIVE;
constexpr uint8_t kClear0 = AssetIndexRec::ON_DOWNLOAD_SERVICE;
constexpr uint8_t kSet1 = AssetIndexRec::BUILT_IN;
// An added record forgets every dependency check; a changed one keeps whether they are known.
constexpr uint8_t kClearAdded1 = AssetIndexRec::HAS_MISSING_DEPENDENCIES | AssetIndexRec::MISSING_DEPENDENCIES_KNOWN |
                                 AssetIndexRec::FAULTY | AssetIndexRec::HAS_BROKEN_DEPENDENCIES |
                                 AssetIndexRec::BROKEN_DEPENDENCIES_KNOWN;
constexpr uint8_t kClearChanged1 =
    AssetIndexRec::HAS_MISSING_DEPENDENCIES | AssetIndexRec::FAULTY | AssetIndexRec::HAS_BROKEN_DEPENDENCIES;

void Rewrite(AssetIndexRec& record, uint8_t clear1) {
  record.flags0.Set(static_cast<uint8_t>((record.flags0.Get() | kSet0) & ~kClear0));
  record.flags1.Set(static_cast<uint8_t>((record.flags1.Get() | kSet1) & ~clear1));
}

bool OnDownloadService(const AssetIndexRec& record) { return record.flags0.Test(AssetIndexRec::ON_DOWNLOAD_SERVICE); }

bool HasCopyPath(const AssetIndexRec& record) {
  return record.editingPath.Text()[0] || record.originalPath.Text()[0] || record.localPath.Text()[0];
}

// The index as the patch steps change it: records taken out and records put in are noted
// here and applied to the index in one pass at the end (removing records one by one from a
// large index grows with the square of its size). Look-ups see the changes made so far.
class PendingIndex {
 public:
  explicit PendingIndex(AssetIndex& index) : m_index(index) {}
  ~PendingIndex() {
    for (AssetIndexRec* record : m_order)
      if (record) record->Release();
  }
  PendingIndex(const PendingIndex&) = delete;
  PendingIndex& operator=(const PendingIndex&) = delete;

  const AssetIndexRec* Find(const KUID& kuid) const {
    const auto inserted = m_inserted.find(kuid);
    if (inserted != m_inserted.end()) return m_order[inserted->second];
    if (m_removed.count(kuid)) return nullptr;
    return m_index.LookUp(kuid);
  }
  void Remove(const KUID& kuid) {
    const auto inserted = m_inserted.find(kuid);
    if (inserted != m_inserted.end()) {
      AssetIndexRec*& record = m_order[inserted->second];
      record->Release();
      record = nullptr;
      m_inserted.erase(inserted);
      return;
    }
    if (!m_removed.count(kuid) && m_index.LookUp(kuid)) {
      m_removed.insert(kuid);
      m_removedKUIDs.push_back(kuid);
    }
  }
  // Takes over the record's count.
  void Insert(AssetIndexRec*& record) {
    m_inserted[record->kuid] = m_order.size();
    m_order.push_back(record);
    record = nullptr;
  }
  // Applies the changes: the records taken out go, the ones put in are filed in the order
  // they came.
  void Apply() {
    for (AssetIndexRec* record : m_index.RemoveAssets(m_removedKUIDs)) record->Release();
    for (AssetIndexRec*& record : m_order) {
      if (record) m_index.InsertRecord(record);
      record = nullptr;
    }
    m_inserted.clear();
  }

 private:
  AssetIndex& m_index;
  KUIDMap<size_t> m_inserted;  // position in m_order
  std::vector<AssetIndexRec*> m_order;
  KUIDSet m_removed;
  std::vector<KUID> m_removedKUIDs;
};

// The part of a stored local path below the "local" folder; empty when the path is not of the
// form local/<folder>... or would leave it.
std::string BelowLocalFolder(const char* localPath) {
  std::string path(localPath);
  platform::ForwardSlashes(path);
  const size_t slash = path.find('/');
  if (slash == std::string::npos || strncasecmp(path.c_str(), "local", slash) != 0 || slash != 5) return {};
  std::string rest = path.substr(slash + 1);
  Brov::File::Path joined;
  if (!Brov::File::Path::JoinUnder(joined, "root", rest.c_str())) return {};
  // Something must name a folder inside: "local/" or "local/./" name the folder itself.
  bool named = false;
  size_t start = 0;
  while (start <= rest.size()) {
    size_t end = rest.find('/', start);
    if (end == std::string::npos) end = rest.size();
    const std::string part = rest.substr(start, end - start);
    if (!part.empty() && part != ".") named = true;
    start = end + 1;
  }
  return named ? rest : std::string();
}

enum class Folders { Real, Missing, NotReal };

// The local copy of a record the patch replaced, and whose it must be to go.
struct PrunedCopy {
  std::string localPath;
  KUID kuid;
};

// Whether the folders that lead from the local folder to the copy (every part of below but the
// last) are real folders inside it: a symbolic link or a file among them would take the prune
// somewhere else. Missing when one is not there (nothing to prune).
Folders FoldersOnTheWay(const std::string& localFolder, const std::string& below) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= below.size()) {
    size_t end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    std::string part = below.substr(start, end - start);
    if (!part.empty() && part != ".") parts.push_back(std::move(part));
    start = end + 1;
  }
  std::string folder = localFolder;
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    folder += "/" + parts[i];
    struct stat st;
    if (::lstat(platform::ResolvePath(folder.c_str()).c_str(), &st) != 0)
      return errno == ENOENT || errno == ENOTDIR ? Folders::Missing : Folders::NotReal;
    if (!S_ISDIR(st.st_mode)) return Folders::NotReal;
  }
  return Folders::Real;
}

// Removes the local copies of replaced records, each strictly below root's "local" folder and
// reached through real folders only; a symbolic link is removed as a link. A copy goes only when
// its configuration names the replaced record's KUID (or it is empty): a folder another asset
// took since the index was written stays, with a log line.
void PruneLocalCopies(const std::string& root, const std::vector<PrunedCopy>& localCopies) {
  if (localCopies.empty()) return;
  std::string absolute = root;
  if (absolute.empty() || absolute[0] != '/') {
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) return;
    absolute = std::string(cwd) + "/" + root;
  }
  const std::string localFolder = absolute + "/local";
  if (localFolder.size() >= sizeof gKELRootPath) return;
  char saved[sizeof gKELRootPath];
  std::memcpy(saved, gKELRootPath, sizeof saved);
  KELSetRootPath(localFolder.c_str());
  for (const PrunedCopy& copy : localCopies) {
    const std::string& localPath = copy.localPath;
    const std::string below = BelowLocalFolder(localPath.c_str());
    const Folders folders = below.empty() ? Folders::NotReal : FoldersOnTheWay(localFolder, below);
    if (folders == Folders::NotReal)
      FerroxLog("Patch> local copy outside '%s/local', not pruned: '%s'", root.c_str(), localPath.c_str());
    else if (folders == Folders::Real &&
             KELCheckAssetFolder("", (localFolder + "/" + below).c_str(), copy.kuid, nullptr, "pruned"))
      KELPrune(".", below.c_str());
  }
  std::memcpy(gKELRootPath, saved, sizeof saved);
}

// The file that path names: a symbolic link there is followed, so that the index it points at
// is the one replaced and the link stays. Empty when a link leads nowhere.
std::string FileNamedBy(const std::string& path) {
  const std::string resolved = platform::ResolvePath(path.c_str());
  struct stat st;
  if (::lstat(resolved.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* real = ::realpath(resolved.c_str(), nullptr);
  if (!real) return {};
  std::string target(real);
  std::free(real);
  return target;
}

// Writes the index into a new file beside the file path names, as it is made, and puts it in
// place of that file in one step.
bool ReplaceIndexFile(AssetIndex& index, const std::string& path) {
  const std::string target = FileNamedBy(path);
  if (target.empty()) {
    FerroxLog("Patch> '%s' is a link to no file", path.c_str());
    return false;
  }
  std::string tempName;
  const int fd = platform::CreateTempFileBeside(target.c_str(), tempName);
  if (fd < 0) {
    FerroxLog("Patch> unable to create a file beside '%s'", target.c_str());
    return false;
  }
  bool ok = platform::TakeModeOf(fd, target.c_str());
  platform::CloseFile(fd);
  // The index goes into the temporary file as it is made, through the engine file's buffer; a
  // write that does not land whole throws, and the file is made durable before it takes the
  // old one's place.
  try {
    TFile file(tempName.c_str(), 257);
    ok = ok && file.IsOpen() && index.WriteDatabase(file) && file.GetFile()->Flush();
    file.Close();
  } catch (const Brov::Exception&) {
    ok = false;
  }
  ok = ok && platform::ReplaceFile(tempName.c_str(), target.c_str());
  if (!ok) {
    platform::DeleteFile(tempName.c_str());
    FerroxLog("Patch> unable to write '%s'", target.c_str());
    return false;
  }
  Brov::File::Path folder(target.c_str());
  folder.DelFileName();
  platform::SyncDirectory(folder.IsEmpty() ? "." : folder.Text());
  return true;
}

// Reads the three patch files, checks them whole, and applies them to the index in the fixed
// order: deletions, additions, changes. The local folders of replaced records go into pruned.
// False (the index unchanged) when a file is missing or bad.
bool ApplyPatchFiles(AssetIndex& index, const std::string& addPath, const std::string& delPath,
                     const std::string& changePath, std::vector<PrunedCopy>& pruned) {
  // Every patch file is read and checked before the index changes.
  RecordList additions, changes;
  std::vector<KUID> deletions;
  const ReadResult read[3] = {ReadRecordFile(addPath, additions), ReadKUIDFile(delPath, deletions),
                              ReadRecordFile(changePath, changes)};
  const std::string* paths[3] = {&addPath, &delPath, &changePath};
  for (int i = 0; i < 3; ++i) {
    if (read[i] == ReadResult::Missing) FerroxLog("Patch> unable to open '%s'", paths[i]->c_str());
    if (read[i] != ReadResult::Read) return false;
  }

  PendingIndex pending(index);
  for (const KUID& kuid : deletions) pending.Remove(kuid);

  for (AssetIndexRec*& record : additions.Items()) {
    Rewrite(*record, kClearAdded1);
    if (const AssetIndexRec* held = pending.Find(record->kuid)) {
      // The record this patch puts in is there already (the same patch applied before, as a
      // patch tool does when it retries): it stays, and so does everything in its folders.
      if (RecordBytes(*held) == RecordBytes(*record)) continue;
      if (!OnDownloadService(*held)) {
        if (!HasCopyPath(*held)) continue;  // kept; the new record goes with the list
        if (held->localPath.Text()[0]) pruned.push_back({held->localPath.Text(), held->kuid});
      }
      pending.Remove(record->kuid);
    }
    pending.Insert(record);
  }
  for (AssetIndexRec*& record : changes.Items()) {
    if (const AssetIndexRec* held = pending.Find(record->kuid)) {
      if (!OnDownloadService(*held)) continue;
      pending.Remove(record->kuid);
    }
    Rewrite(*record, kClearChanged1);
    pending.Insert(record);
  }
  pending.Apply();
  return true;
}

}  // namespace

bool Patch(const char* name, const char* root, const char* patchDir) {
  if (!name || !root || !patchDir) return false;
  const std::string indexPath = std::string(root) + "/" + name;
  const std::string addPath = PatchFilePath(patchDir, name, ".KELAdd");
  const std::string delPath = PatchFilePath(patchDir, name, ".KELDel");
  const std::string changePath = PatchFilePath(patchDir, name, ".KELPatch");
  for (const std::string* path : {&indexPath, &addPath, &delPath, &changePath}) {
    if (path->size() > kLongestPath) {
      FerroxLog("Patch> path too long: '%s'", path->c_str());
      return false;
    }
  }
  try {
    KELPrivateIndexTables tables;
    AssetIndex index(tables.Get());
    if (!index.ReadDatabase(indexPath.c_str())) {
      FerroxLog("Patch> unable to read '%s'", indexPath.c_str());
      return false;
    }
    // The patch files' records and the steps' tables are gone before the index is written.
    std::vector<PrunedCopy> pruned;
    if (!ApplyPatchFiles(index, addPath, delPath, changePath, pruned)) return false;
    if (!ReplaceIndexFile(index, indexPath)) return false;
    PruneLocalCopies(root, pruned);
    return true;
  } catch (const Brov::Exception&) {
    FerroxLog("Patch> unable to patch '%s'", indexPath.c_str());
    return false;
  }
}

}  // namespace kelpatch
