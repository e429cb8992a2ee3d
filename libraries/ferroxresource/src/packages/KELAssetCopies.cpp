#include "packages/KELAssetCopies.h"

#include <cstring>
#include <string>

#include "files/RootPath.h"
#include "log/FerroxLog.h"
#include "platform/FileSystem.h"
#include "tags/TagContainer.h"
#include "platform/PathScan.h"

namespace {

bool IsPlainName(const char* name) {
  return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
         platform::FindSeparator(name) == std::string_view::npos && !std::strchr(name, ':');
}

// A stored relative path: the named top folder, then at least one component, none of them
// "." or ".." or empty.
bool IsBelow(const char* top, const char* stored) {
  std::string path = stored ? stored : "";
  platform::ForwardSlashes(path);
  size_t start = 0;
  int count = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return false;
    if (count == 0 && !EqualsNoCase(part.c_str(), top)) return false;
    ++count;
    start = end + 1;
  }
  return count >= 2;
}

// A copy already gone counts as removed.
bool Prune(const char* folderName, const char* path) {
  Brov::File::Path target;
  if (!KELTargetPath("KELRemoveAssetCopy", folderName, path, target)) return false;
  if (!platform::PathExists(target)) return true;
  return KELPrune(folderName, path);
}

bool Refuse(const char* what, const char* stored) {
  FerroxLog("KELRemoveAssetCopy> not removing %s '%s': outside its folder", what, stored ? stored : "");
  return false;
}

}  // namespace

bool KELRemoveEditingCopy(const AssetIndexRec& record) {
  Brov::PString archive;
  Brov::File::Path path;
  if (!IsBelow("editing", record.editingPath.Text()) || !record.GetEditingPath(archive, path))
    return Refuse("editing copy", record.editingPath.Text());
  return Prune("", path);
}

bool KELRemoveLocalCopy(const AssetIndexRec& record) {
  Brov::PString archive;
  Brov::File::Path path;
  if (!IsBelow("local", record.localPath.Text()) || !record.GetLocalPath(archive, path))
    return Refuse("local copy", record.localPath.Text());
  return Prune("", path);
}

bool KELRemoveBuiltInCopy(const AssetIndexRec& record) {
  Brov::PString archive;
  Brov::File::Path path;
  if (!IsPlainName(record.originalArchive.Text()) || !record.originalPath.Text()[0] ||
      !record.GetOriginalPath(archive, path))
    return Refuse("built-in copy", record.originalPath.Text());
  return Prune(archive.Text(), path);
}
