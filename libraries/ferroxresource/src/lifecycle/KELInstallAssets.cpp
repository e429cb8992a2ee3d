#include "lifecycle/KELInstallAssets.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "database/KELAssetResults.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KELImportBoundary.h"
#include "log/ResultsLog.h"
#include "packages/ContentPackage.h"
#include "packages/KELAssetCopies.h"
#include "packages/KELAssetFolderReader.h"
#include "packages/PackageFolder.h"
#include "platform/FileSystem.h"
#include "search/KELAssetAttributes.h"
#include "tags/TagContainer.h"
#include "platform/PathScan.h"

KUID KELInstallAssetPackage(PackageAsset asset, ResultsLog& log, uint32_t flags, bool& pruneFailed) {
  const KUID kuid = asset.GetKUID();
  // An asset without a KUID would have one invented for it by the generator.
  if (kuid.IsNull()) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_failed_install", kuid);
    return KUID();
  }
  TagContainer files = asset.GetFiles();
  KELAssetInfo info;
  const bool known = KELGetAssetInfo(kuid, info);
  if (known && (info.status & KELAssetInfo::STATUS_INSTALLED)) {
    const char* skip = nullptr;
    if (!(flags & kKELInstallReplace))
      skip = "$kel_already_installed";
    else if (info.editStatus & KELAssetInfo::EDIT_OPEN)
      skip = "$kel_skipping_open_for_edit";
    else if (info.status & KELAssetInfo::STATUS_BUILT_IN)
      skip = "$kel_skipping_built_in";
    else if (info.status & KELAssetInfo::STATUS_IN_ORIGINAL_ARCHIVE)
      skip = "$kel_skipping_hmk_item";
    if (skip) {
      KELReportAssetKey(&log, ResultsLog::kWarning, skip, kuid);
      return KUID();
    }
    flags &= ~kKELInstallCommit;  // a replacement is never committed here
  }
  AssetRef handle = known ? KELOpenAsset(kuid, true, nullptr) : KELCreateNewAsset(kuid, false);
  Brov::PString archive;
  Brov::File::Path folder;
  if (!handle.GetRecord() || !handle.GetAssetPath(archive, folder)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_write_error", kuid);
    if (handle.GetRecord()) KELDiscardNewEdit(handle);
    return KUID();
  }
  if (flags & kKELInstallReplace) {
    if (!KELRemoveAssetFolder("", folder, kuid, &log)) {
      // The edit opened above goes again: the asset stays as it was, not left open for edit.
      KELReportAssetKey(&log, ResultsLog::kError, "$kel_overwrite_error", kuid);
      pruneFailed = true;
      KELDiscardNewEdit(handle);
      return KUID();
    }
    KELMd("", folder);
  }
  const Brov::PString error = ExtractPackageFiles(files, folder, asset.GetCompression());
  if (error.Length()) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_failed_install", kuid);
    KELDiscardNewEdit(handle);
    return KUID();
  }
  bool changed = false;
  const TagContainer config = asset.MakeConfig(changed);
  const bool commit = (flags & kKELInstallCommit) != 0;
  Brov::File::Path configPath = folder;
  configPath.AddPath(commit ? "config.chump" : "config.txt");
  if (!config.Write(nullptr, configPath)) {
    KELReportAssetKey(&log, ResultsLog::kError, "$kel_write_error", kuid);
    KELDiscardNewEdit(handle);
    return KUID();
  }
  if (commit) {
    const uint32_t commitFlags = (flags & kKELInstallAsBuiltIn) ? 6 : 0;
    if (!KELCommitAssetEdits(handle, commitFlags, log, pruneFailed)) return KUID();
  } else {
    KELDatabaseLock lock(true, false);
    if (AssetIndexRec* record = handle.GetRecord()) (void)KELGetAssetIndex().UpdateAssetInfo(record);
  }
  KELReportAssetKey(&log, ResultsLog::kInformation, "$kel_installed", kuid);
  return kuid;
}

int32_t KELInstallPackageFile(const char* path, ResultsLog& log, uint32_t flags, bool& pruneFailed,
                              std::vector<KUID>* installed) {
  KELDatabaseLock lock(true, false);
  ContentPackage package;
  if (ReadPackageFile(package, path).Length()) {
    KELReportPathKey(&log, ResultsLog::kError, "$kel_unreadable_cdp", path);
    return 0;
  }
  int32_t count = 0;
  for (int i = 0; i < package.GetAssetCount(); ++i) {
    const KUID kuid = KELInstallAssetPackage(package.GetAssetAt(i), log, flags, pruneFailed);
    if (kuid.IsNull()) continue;
    ++count;
    if (installed) installed->push_back(kuid);
  }
  return count;
}

namespace {

// Whether the folder is one the database keeps for the asset of the configuration (its local,
// editing or built-in copy), however the folder was reached: imported, the asset would be
// replaced by itself and left open for edit.
bool IsInstalledCopy(const TagContainer& config, const char* folder) {
  const KUID kuid = config.GetAsKUID("kuid", KUID());
  platform::FolderIdentity chosen;
  if (kuid.IsNull() || !platform::GetFolderIdentity(folder, chosen)) return false;
  KELDatabaseLock lock;
  const AssetIndexRec* record = KELGetAssetIndex().FindAsset(kuid);
  if (!record) return false;
  for (auto where : {&AssetIndexRec::GetLocalPath, &AssetIndexRec::GetEditingPath, &AssetIndexRec::GetOriginalPath}) {
    Brov::PString archive;
    Brov::File::Path path;
    if (!(record->*where)(archive, path)) continue;
    // A copy in a storage below the root is a folder only when the storage is one.
    Brov::File::Path full;
    if (archive.Length()) {
      if (!KELJoinRoot(full, (std::string(archive.Text()) + "/" + path.Text()).c_str())) continue;
    } else {
      full = path;
    }
    platform::FolderIdentity kept;
    if (platform::GetFolderIdentity(full, kept) && kept == chosen) return true;
  }
  return false;
}

// The imported asset's KUID; the null KUID when nothing was imported.
KUID ImportAssetFolder(const char* folder, ResultsLog& log, bool& pruneFailed) {
  PackageAsset asset;
  asset.SetCompression(Brov::PString(""));
  TagContainer config;
  if (!AssetIndex::ReadConfigFileFromPath("", folder, config)) {
    KELReportPathKey(&log, ResultsLog::kWarning, "$kel_unable_read_config_at", folder);
    return KUID();
  }
  if (IsInstalledCopy(config, folder)) {
    KELReportPathKey(&log, ResultsLog::kWarning, "$kel_import_installed_copy", folder,
                     "The folder %s is the installed copy of its asset: it was not imported.");
    return KUID();
  }
  TagContainer files;
  files.Create(false);
  if (!AddFolderToPackage(files, Brov::PString(), folder, Brov::PString(""), log, 0)) {
    KELReportPathKey(&log, ResultsLog::kWarning, "$kel_skipping_asset_at", folder);
    return KUID();
  }
  KELRemoveConfigEntries(files);
  if (config.GetFloat("ferrox-build", 0.0f) < 2.5f && config.GetString("asset-filename").Length() == 0) {
    std::string name = folder;
    while (platform::EndsWithSeparator(name)) name.pop_back();
    const size_t slash = platform::FindLastSeparator(name);
    if (slash != std::string::npos) name = name.substr(slash + 1);
    config.SetString("asset-filename", Brov::PString(name.c_str()));
  }
  asset.SetConfig(config);
  asset.SetFiles(files);
  return KELInstallAssetPackage(asset, log, kKELInstallReplace, pruneFailed);
}

}  // namespace

bool KELImportAssetFolder(const char* folder, ResultsLog& log, bool& pruneFailed) {
  return !ImportAssetFolder(folder, log, pruneFailed).IsNull();
}

namespace {

// The walk over the folders of an import. Symbolic links to folders are followed, as a user who
// gathers asset folders kept elsewhere under one folder by links expects; each real folder (by
// device and inode) is entered once, so a link back up the tree ends the walk there. The
// boundary keeps the walk out of the installation and the system's folders; each folder passed
// over, and each that cannot be listed, is named once in the results, as the user would otherwise
// not learn that its content was not imported.
class ImportWalk {
 public:
  ImportWalk(ResultsLog& log, bool& pruneFailed, const std::atomic<bool>* stopFlag, std::vector<KUID>* imported,
             const std::function<void(const std::string&)>& entered, const KELImportBoundary& boundary)
      : log_(log),
        pruneFailed_(pruneFailed),
        stopFlag_(stopFlag),
        imported_(imported),
        entered_(entered),
        boundary_(boundary) {}

  int32_t Walk(const std::string& folder, bool throughLink) {
    if (Stopped()) return 0;
    platform::FolderIdentity id;
    if (platform::GetFolderIdentity(folder.c_str(), id) && !visited_.insert(id).second) return 0;
    const KELImportBoundary::Verdict verdict = boundary_.Check(folder, throughLink);
    if (verdict != KELImportBoundary::kEnter) {
      KELReportPathKey(&log_, ResultsLog::kWarning, KELImportBoundary::MessageKey(verdict), folder.c_str(),
                       KELImportBoundary::MessageText(verdict));
      return 0;
    }
    if (entered_) entered_(folder);
    if (platform::PathExists((folder + "/config.txt").c_str()) ||
        platform::PathExists((folder + "/config.chump").c_str())) {
      const KUID kuid = ImportAssetFolder(folder.c_str(), log_, pruneFailed_);
      if (imported_ && !kuid.IsNull()) imported_->push_back(kuid);
      return 1;
    }
    std::vector<platform::DirEntry> entries;
    if (!platform::ListDirectory(folder.c_str(), entries)) {
      KELReportPathKey(&log_, ResultsLog::kWarning, "$kel_import_folder_unreadable", folder.c_str(),
                       "The folder %s could not be read: its content was not imported.");
      return 0;
    }
    int32_t count = 0;
    for (const platform::DirEntry& entry : entries) {
      // Read before every entry at every depth: a stop acts within one folder's look-up.
      if (Stopped()) break;
      const std::string path = folder + "/" + entry.name;
      // The listing does not follow links: an entry without the folder bit may be a link to one.
      platform::FolderIdentity linked;
      if (entry.info.attrib & platform::kAttribDirectory)
        count += Walk(path, false);
      else if (platform::GetFolderIdentity(path.c_str(), linked))
        count += Walk(path, true);
    }
    return count;
  }

 private:
  bool Stopped() const { return stopFlag_ && stopFlag_->load(std::memory_order_relaxed); }

  ResultsLog& log_;
  bool& pruneFailed_;
  const std::atomic<bool>* stopFlag_;
  std::vector<KUID>* imported_;
  const std::function<void(const std::string&)>& entered_;
  const KELImportBoundary& boundary_;
  std::set<platform::FolderIdentity> visited_;
};

}  // namespace

int32_t KELImportFolderTree(const char* folder, ResultsLog& log, bool& pruneFailed, const std::atomic<bool>* stopFlag,
                            std::vector<KUID>* imported, const std::function<void(const std::string&)>& entered) {
  if (!folder || !*folder) return 0;
  std::string root;
  {
    // The root is read in a hold: a close resets it in one.
    KELDatabaseLock lock;
    root = KELRootPathIfOpen();
  }
  const KELImportBoundary boundary(root);
  return ImportWalk(log, pruneFailed, stopFlag, imported, entered, boundary).Walk(folder, false);
}
