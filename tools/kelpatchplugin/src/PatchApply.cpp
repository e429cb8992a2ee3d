// Patch: applies the three patch files to an installation's index file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "PatchFiles.h"
#include "PatchOperations.h"
#include "brov/base/DynamicBuffer.h"
#include "brov/base/Exception.h"
#include "brov/base/FilePath.h"
#include "files/RootPath.h"
#include "files/TBuffer.h"
#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"
#include "log/FerroxLog.h"
#include "platform/FileSystem.h"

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

uint64_t KUIDBits(const KUID& kuid) {
  uint32_t words[2];
  kuid.Get64(words);
  return (static_cast<uint64_t>(words[0]) << 32) | words[1];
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
    const uint64_t key = KUIDBits(kuid);
    const auto inserted = m_inserted.find(key);
    if (inserted != m_inserted.end()) return m_order[inserted->second];
    if (m_removed.count(key)) return nullptr;
    return m_index.LookUp(kuid);
  }
  void Remove(const KUID& kuid) {
    const uint64_t key = KUIDBits(kuid);
    const auto inserted = m_inserted.find(key);
    if (inserted != m_inserted.end()) {
      AssetIndexRec*& record = m_order[inserted->second];
      record->Release();
      record = nullptr;
      m_inserted.erase(inserted);
      return;
    }
    if (!m_removed.count(key) && m_index.LookUp(kuid)) {
      m_removed.insert(key);
      m_removedKUIDs.push_back(kuid);
    }
  }
  // Takes over the record's count.
  void Insert(AssetIndexRec*& record) {
    m_inserted[KUIDBits(record->kuid)] = m_order.size();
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
  std::unordered_map<uint64_t, size_t> m_inserted;  // position in m_order
  std::vector<AssetIndexRec*> m_order;
  std::unordered_set<uint64_t> m_removed;
  std::vector<KUID> m_removedKUIDs;
};

// The part of a stored local path below the "local" folder; empty when the path is not of the
// form local/<folder>... or would leave it.
std::string BelowLocalFolder(const char* localPath) {
  std::string path(localPath);
  for (char& c : path)
    if (c == '\\') c = '/';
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

// Removes the local copies of replaced records, each strictly below root's "local" folder;
// a symbolic link is removed as a link.
void PruneLocalCopies(const std::string& root, const std::vector<std::string>& localPaths) {
  if (localPaths.empty()) return;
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
  for (const std::string& localPath : localPaths) {
    const std::string below = BelowLocalFolder(localPath.c_str());
    if (below.empty())
      FerroxLog("Patch> local copy outside '%s/local', not pruned: '%s'", root.c_str(), localPath.c_str());
    else
      KELPrune(".", below.c_str());
  }
  std::memcpy(gKELRootPath, saved, sizeof saved);
}

// Writes the index into a new file beside path and puts it in place of path in one step.
bool ReplaceIndexFile(AssetIndex& index, const std::string& path) {
  Brov::DynamicBuffer buffer;
  {
    TBuffer stream(&buffer, false);
    if (!index.WriteDatabase(stream)) return false;
  }
  std::string tempName;
  const int fd = platform::CreateTempFileBeside(path.c_str(), tempName);
  if (fd < 0) {
    FerroxLog("Patch> unable to create a file beside '%s'", path.c_str());
    return false;
  }
  const std::string tempPath = platform::ResolvePath(tempName.c_str());
  struct stat st;
  bool ok = true;
  if (::stat(platform::ResolvePath(path.c_str()).c_str(), &st) == 0) ok = ::fchmod(fd, st.st_mode & 07777) == 0;
  const uint8_t* data = buffer.GetData();
  size_t left = buffer.GetSize();
  while (ok && left > 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && platform::ReplaceFile(tempName.c_str(), path.c_str());
  if (!ok) {
    ::unlink(tempPath.c_str());
    FerroxLog("Patch> unable to write '%s'", path.c_str());
    return false;
  }
  Brov::File::Path folder(path.c_str());
  folder.DelFileName();
  platform::SyncDirectory(folder.IsEmpty() ? "." : folder.Text());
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

    std::vector<std::string> pruned;
    for (AssetIndexRec*& record : additions.Items()) {
      if (const AssetIndexRec* held = pending.Find(record->kuid)) {
        if (!OnDownloadService(*held)) {
          if (!HasCopyPath(*held)) continue;  // kept; the new record goes with the list
          if (held->localPath.Text()[0]) pruned.emplace_back(held->localPath.Text());
        }
        pending.Remove(record->kuid);
      }
      Rewrite(*record, kClearAdded1);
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

    if (!ReplaceIndexFile(index, indexPath)) return false;
    PruneLocalCopies(root, pruned);
    return true;
  } catch (const Brov::Exception&) {
    FerroxLog("Patch> unable to patch '%s'", indexPath.c_str());
    return false;
  }
}

}  // namespace kelpatch
