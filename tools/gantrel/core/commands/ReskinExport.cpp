/*
 * Copies named groups of an asset's files into a work folder, whether the asset lies in a plain
 * folder or inside an archive. AssetFiles works out which of the two it is and then sends each
 * copy either to the plain copy functions or to the archive versions here. Each export call opens
 * its own AssetFiles and lets go of it at the end, so no state passes between calls. The
 * destination folders must exist before a call.
 */
#include "ReskinExport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <initializer_list>
#include <vector>

#include "ReskinFiles.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FileFind.h"
#include "database/FerroxResourceDatabase.h"
#include "files/RootPath.h"
#include "platform/PathScan.h"

namespace gantrel {

namespace {

// One file read through an archive's bound name, copied in blocks; the destination is created
// or replaced, never written through a link.
bool CopyArchivedFile(const Brov::PString& bound, const std::string& path, const std::string& destination) {
  if (destination.size() > kMaxEnginePath) return false;
  try {
    Brov::File in;
    if (in.Open(bound, path.c_str(), Brov::File::kModeRead).Failed()) return false;
    const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) return false;
    std::vector<char> block(64 * 1024);
    bool ok = true;
    for (;;) {
      const uint32_t got = in.Read(block.data(), static_cast<uint32_t>(block.size()), 1);
      if (got == 0) break;
      // A short write counts as a failure here, whereas CopyPlainFile goes on with the remaining
      // bytes.
      if (::write(out, block.data(), got) != static_cast<ssize_t>(got)) {
        ok = false;
        break;
      }
    }
    ::close(out);
    return ok;
  } catch (...) {
    return false;
  }
}

// The archive's folder tree below destination, by the same rules as a plain folder copy: names
// of one component only, sub-folders not beginning with '.', a destination path over the
// engine's length or a failed copy ends the walk with false.
bool CopyArchivedFolder(const Brov::PString& bound, const std::string& folder, const std::string& destination) {
  // The names are collected first, so the search is closed before any file is copied or a
  // sub-folder is entered.
  std::vector<std::pair<std::string, bool>> entries;
  try {
    Brov::File::Find find;
    for (bool more = find.Open((folder + "/*").c_str(), bound); more; more = find.Next())
      entries.emplace_back(find.name, find.IsDir());
  } catch (...) {
    // A folder that cannot be listed counts as one with nothing to copy, as in CopyPlainFolder; a
    // template or skin need not have it.
    return true;
  }
  for (const auto& [name, isFolder] : entries) {
    if (!IsSingleComponent(name)) continue;
    const std::string target = destination + "/" + name;
    if (target.size() > kMaxEnginePath) return false;
    if (!isFolder) {
      if (!CopyArchivedFile(bound, folder + "/" + name, target)) return false;
    } else if (name[0] != '.') {
      struct stat st;
      // A folder that is already there is accepted and filled further. lstat does not follow
      // links, so a link standing in its place fails the walk.
      if (::mkdir(target.c_str(), 0755) != 0 && (::lstat(target.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
        return false;
      if (!CopyArchivedFolder(bound, folder + "/" + name, target)) return false;
    }
  }
  return true;
}

// Where an asset's files are: a plain folder, or a folder inside an archive bound for reading.
class AssetFiles {
 public:
  // An empty `folder_` is the one sign of an unusable asset: each early return leaves it empty,
  // and Usable() tests nothing else. Callers must check it before copying, or the names would be
  // joined to an empty folder.
  explicit AssetFiles(const AssetRef& handle) {
    Brov::PString archive;
    Brov::File::Path folder;
    if (!handle.IsValid() || !handle.GetAssetPath(archive, folder) || !folder.Text()) return;
    folder_ = folder.Text();
    platform::ForwardSlashes(folder_);
    while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
    if (archive.Length()) {
      database_ = NewResourceDatabase(archive, KELGetRootPath());
      // Without the archive's database the inner folder must not stay set, or CopyFile would take
      // it for a path on the plain file system.
      if (!database_) folder_.clear();
    }
  }
  ~AssetFiles() { ReleaseResourceDatabase(database_); }
  // The object owns `database_` and releases it in the destructor; a copy would release the same
  // pointer a second time.
  AssetFiles(const AssetFiles&) = delete;
  AssetFiles& operator=(const AssetFiles&) = delete;

  bool Usable() const { return !folder_.empty(); }
  bool CopyFile(const char* name, const std::string& destination) const {
    if (!database_) return CopyPlainFile(folder_ + "/" + name, destination);
    return CopyArchivedFile(database_->GetSubstName(), folder_ + "/" + name, destination);
  }
  bool CopyFolder(const char* name, const std::string& destination) const {
    if (!database_) return CopyPlainFolder(folder_ + "/" + name, destination);
    return CopyArchivedFolder(database_->GetSubstName(), folder_ + "/" + name, destination);
  }

 private:
  std::string folder_;
  FerroxResourceDatabase* database_ = nullptr;
};

void CopyGroup(const AssetRef& handle, const std::string& workFolder, std::initializer_list<const char*> names) {
  const AssetFiles files(handle);
  if (!files.Usable() || workFolder.empty()) return;
  // The result of each copy is dropped on purpose, so one absent bitmap does not keep the later
  // names from being copied.
  for (const char* name : names) files.CopyFile(name, workFolder + "/" + name);
}

}  // namespace

void ExportReskinMasks(const AssetRef& handle, const std::string& workFolder) {
  CopyGroup(handle, workFolder,
            {"consist_mask.bmp", "front_mask.bmp", "left_mask.bmp", "main_mask.bmp", "preview_mask.bmp",
             "rear_mask.bmp", "right_mask.bmp", "top_mask.bmp"});
}

void ExportReskinImages(const AssetRef& handle, const std::string& workFolder, const std::string& trainFolder) {
  CopyGroup(handle, workFolder,
            {"consist.bmp", "front.bmp", "left.bmp", "main.bmp", "preview.bmp", "rear.bmp", "right.bmp", "top.bmp",
             "front.txt", "left.txt", "rear.txt", "right.txt", "top.txt"});
  const AssetFiles files(handle);
  // The contents of "train" land directly in trainFolder, without a "train" level:
  // "train/body/a.bmp" becomes trainFolder + "/body/a.bmp".
  if (files.Usable() && !trainFolder.empty()) files.CopyFolder("train", trainFolder);
}

bool ExportReskinFile(const AssetRef& handle, const std::string& workFolder, const char* name) {
  const AssetFiles files(handle);
  return files.Usable() && !workFolder.empty() && files.CopyFile(name, workFolder + "/" + name);
}

void ExportReskinState(const AssetRef& handle, const std::string& workFolder) {
  CopyGroup(handle, workFolder, {"colormap.dat", "skin.dat", "config.txt"});
}

}  // namespace gantrel
