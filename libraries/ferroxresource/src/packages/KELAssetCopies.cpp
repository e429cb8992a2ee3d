/*
 * Deletes the folders that hold an asset's copies, after checks on the stored path and on whose
 * folder it is. The calls that take an AssetIndexRec test the path stored there, resolve it and
 * hand the result to Remove; a path that fails is logged and refused. Remove lets ReadOwner
 * classify the folder when the KELFolderCheck asks for it, reports a folder that is not the
 * asset's, and passes an allowed one to KELPrune. KELCheckAssetFolder makes the same
 * classification but deletes nothing.
 */
#include "packages/KELAssetCopies.h"

#include <cstring>
#include <string>

#include <vector>

#include "database/KELAssetResults.h"
#include "files/RootPath.h"
#include "index/AssetIndex.h"
#include "log/FerroxLog.h"
#include "log/ResultsLog.h"
#include "platform/FileSystem.h"
#include "tags/TagContainer.h"
#include "platform/PathScan.h"

namespace {

// An archive name has to be a single component: null, empty, "." and "..", and a name with a
// separator or a colon all fail.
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
  // The bound is <= so that a trailing slash yields one last empty part and is refused.
  // "editing/tank" counts two parts and passes, "editing" counts one and fails, and "editing/"
  // fails on the empty part after the slash.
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

// What an asset folder holds, by its configuration.
enum class Holds { kGone, kEmpty, kTheAsset, kAnotherAsset, kNoAsset };

struct FolderOwner {
  Holds holds;
  KUID named;  // the KUID its configuration names, when another asset's
};

// Reads whose the folder is: its configuration once, and its listing only when that does not
// name the asset.
FolderOwner ReadOwner(const char* archive, const char* folder, const KUID& kuid) {
  Brov::File::Path target;
  if (!KELTargetPath("KELRemoveAssetCopy", archive, folder, target) || !platform::PathExists(target))
    return {Holds::kGone, KUID()};
  TagContainer config;
  if (AssetIndex::ReadConfigFileFromPath(archive, folder, config)) {
    const KUID named = config.GetAsKUID("kuid", KUID());
    // The null test keeps a null asset KUID from matching a configuration that names none, since
    // both would compare equal.
    if (named == kuid && !kuid.IsNull()) return {Holds::kTheAsset, named};
    if (!named.IsNull()) return {Holds::kAnotherAsset, named};
  }
  std::vector<platform::DirEntry> entries;
  // Empty is claimed only for a real directory whose listing succeeded. A symbolic link, a plain
  // file or a failed listing falls through to kNoAsset, which an ordinary removal refuses.
  if (platform::IsDirectory(target) && !platform::IsSymbolicLink(target) &&
      platform::ListDirectory(target, entries) && entries.empty())
    return {Holds::kEmpty, KUID()};
  return {Holds::kNoAsset, KUID()};
}

// The folder as the user knows it: below the root when it is there, inside its archive else.
std::string Shown(const char* archive, const char* folder) {
  std::string text = folder ? folder : "";
  if (archive && *archive) return std::string(archive) + "/" + text;
  const char* root = KELRootPathIfOpen();
  const size_t length = root ? std::strlen(root) : 0;
  // The root is cut off only at a component boundary. With the root "/data/app",
  // "/data/app/editing/x" is shown as "editing/x", while "/data/apple/x" shares the prefix but has
  // no slash after it and stays whole.
  if (length && text.compare(0, length, root) == 0 && text.size() > length + 1 && text[length] == '/')
    text.erase(0, length + 1);
  return text;
}

void ReportRefusal(const char* archive, const char* folder, const KUID& kuid, const FolderOwner& owner,
                   ResultsLog* log, const char* what) {
  const std::string shown = Shown(archive, folder);
  const std::string asset = kuid.GetString().Text();
  const std::string holds = owner.holds == Holds::kAnotherAsset
                                ? std::string("holds ") + owner.named.GetString().Text() + ", not this asset"
                                : std::string("has no configuration that names this asset");
  FerroxLog("KELRemoveAssetCopy> %s: the folder '%s' %s; it was not %s", asset.c_str(), shown.c_str(), holds.c_str(),
            what);
  KELReportAssetFolder(log, ResultsLog::kError, "$kel_folder_not_asset", kuid, shown.c_str(), holds.c_str(), what,
                       "%s: the folder '%s' %s; it was not %s.");
}

// Removes the folder once its owner allows it; a copy already gone counts as removed.
bool Remove(const char* archive, const char* path, const KUID& kuid, ResultsLog* log, KELFolderCheck check) {
  Brov::File::Path target;
  if (!KELTargetPath("KELRemoveAssetCopy", archive, path, target)) return false;
  if (!platform::PathExists(target)) return true;
  // Other values of the check skip the reading of the configuration, so the caller then answers
  // for the folder being the asset's.
  if (check == KELFolderCheck::kRead || check == KELFolderCheck::kJustMade) {
    const FolderOwner owner = ReadOwner(archive, path, kuid);
    // The folder may have vanished since the test above; that still counts as removed.
    if (owner.holds == Holds::kGone) return true;
    // A folder just made may not have its configuration yet, so kJustMade also accepts kNoAsset. A
    // folder that names another asset is refused under either check.
    const bool allowed = owner.holds == Holds::kTheAsset || owner.holds == Holds::kEmpty ||
                         (check == KELFolderCheck::kJustMade && owner.holds == Holds::kNoAsset);
    if (!allowed) {
      ReportRefusal(archive, path, kuid, owner, log, "removed");
      return false;
    }
  }
  return KELPrune(archive, path);
}

bool Refuse(const char* what, const char* stored) {
  FerroxLog("KELRemoveAssetCopy> not removing %s '%s': outside its folder", what, stored ? stored : "");
  return false;
}

}  // namespace

bool KELRemoveEditingCopy(const AssetIndexRec& record, ResultsLog* log, KELFolderCheck check) {
  Brov::PString archive;
  Brov::File::Path path;
  // The text is tested before it is resolved, so "editing/../local/x" is refused at its ".."
  // component and never reaches Remove.
  if (!IsBelow("editing", record.editingPath.Text()) || !record.GetEditingPath(archive, path))
    return Refuse("editing copy", record.editingPath.Text());
  return Remove("", path, record.kuid, log, check);
}

bool KELRemoveLocalCopy(const AssetIndexRec& record, ResultsLog* log) {
  Brov::PString archive;
  Brov::File::Path path;
  if (!IsBelow("local", record.localPath.Text()) || !record.GetLocalPath(archive, path))
    return Refuse("local copy", record.localPath.Text());
  return Remove("", path, record.kuid, log, KELFolderCheck::kRead);
}

bool KELRemoveBuiltInCopy(const AssetIndexRec& record, ResultsLog* log) {
  Brov::PString archive;
  Brov::File::Path path;
  // The built-in copy lies in an archive, so there is no top folder to test: the archive must be a
  // plain name and the path must not be empty.
  if (!IsPlainName(record.originalArchive.Text()) || !record.originalPath.Text()[0] ||
      !record.GetOriginalPath(archive, path))
    return Refuse("built-in copy", record.originalPath.Text());
  return Remove(archive.Text(), path, record.kuid, log, KELFolderCheck::kRead);
}

bool KELCheckAssetFolder(const char* archive, const char* folder, const KUID& kuid, ResultsLog* log,
                         const char* what) {
  const FolderOwner owner = ReadOwner(archive, folder, kuid);
  // An empty or absent folder passes too, as it holds nothing of another asset. Any other folder
  // is reported, with `what` completing the message.
  if (owner.holds == Holds::kTheAsset || owner.holds == Holds::kEmpty || owner.holds == Holds::kGone) return true;
  ReportRefusal(archive, folder, kuid, owner, log, what);
  return false;
}

bool KELRemoveAssetFolder(const char* archive, const char* folder, const KUID& kuid, ResultsLog* log) {
  return Remove(archive, folder, kuid, log, KELFolderCheck::kRead);
}
