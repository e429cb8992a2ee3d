#include "database/KELDatabase.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "database/FerroxResourceDatabase.h"
#include "log/FerroxLog.h"
#include "threads/IPC.h"
#include "text/InterfaceTextDB.h"
#include "lifecycle/KUIDGenerator.h"
#include "packages/KELAssetFolderReader.h"
#include "service/KELDownloadService.h"
#include "files/RootPath.h"
#include "files/TFile.h"
#include "tags/TagContainer.h"
#include "values/VersionData.h"
#include "brov/base/Exception.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FileFind.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/Thread.h"
#include "platform/FileSystem.h"

namespace {

struct DatabaseState {
  std::atomic<bool> open{false};
  std::atomic<bool> loading{false};
  std::atomic<Brov::Thread*> loaderThread{nullptr};
  std::atomic<Brov::Thread*> writerThread{nullptr};
  KELDatabaseParams params;
  KELDatabaseService* services[KEL_SERVICE_SLOT_COUNT] = {};
  std::atomic<void (*)(int)> writerStepHook{nullptr};
};

DatabaseState& State() {
  static DatabaseState* state = new DatabaseState();  // threads may still read it at exit
  return *state;
}

// A path below the database root; empty when the root is unset.
Brov::File::Path RootFile(const char* relative) {
  Brov::File::Path path;
  // An unset root would make the path relative: the files would land in the working folder.
  KELJoinRoot(path, relative);
  return path;
}

void WriterStep(int step) {
  if (auto hook = State().writerStepHook.load()) hook(step);
}

uint32_t LoaderProcedure(void*) {
  KELDatabaseLock lock(true, false);  // the first acquisition loads the index
  return 0;
}

uint32_t WriterProcedure(void*) {
  KELThread_WriteDatabaseLocal();
  return 0;
}

void StopThread(std::atomic<Brov::Thread*>& slot) {
  if (Brov::Thread* thread = slot.exchange(nullptr)) {
    thread->Terminate();
    delete thread;
  }
}

bool IsFolder(const Brov::File::Find& find) {
  return find.IsDir() && std::strcmp(find.name, ".") != 0 && std::strcmp(find.name, "..") != 0;
}

// Writes the index into a file and makes it durable; false when anything failed.
bool WriteIndexFile(AssetIndex& index, const char* path) {
  try {
    TFile file(path, 257);
    if (!file.IsOpen()) return false;
    if (!index.WriteDatabase(file)) return false;
    const bool flushed = file.GetFile()->Flush();
    file.Close();
    return flushed;
  } catch (const Brov::Exception&) {
    FerroxLog("KELThread_WriteDatabaseLocal> unable to write '%s'", path);
    return false;
  }
}

// What the user set on a record, which the index alone keeps. Re-reading a configuration fills
// keywords from it too, so a recovered index would otherwise lose the user's keywords.
struct UserSettings {
  KUID kuid;
  Brov::String keywords;
  Brov::String description;
  Brov::String overrideName;
  uint8_t rating;
  uint8_t userFlags;
  uint64_t lastModified;
};

constexpr uint8_t kUserFlags0 = AssetIndexRec::USER_FLAG | AssetIndexRec::ENABLED;

std::vector<UserSettings> TakeUserSettings(AssetIndex& index) {
  std::vector<UserSettings> settings;
  settings.reserve(index.GetRecordCount());
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) {
    const AssetIndexRec& r = **it;
    settings.push_back({r.kuid, r.keywords, r.description, r.overrideName, r.rating,
                        static_cast<uint8_t>(r.flags0.Get() & kUserFlags0), r.lastModified});
  }
  return settings;
}

void RestoreUserSettings(AssetIndex& index, const std::vector<UserSettings>& settings) {
  for (const UserSettings& kept : settings) {
    AssetIndexRec* record = index.LookUp(kept.kuid);
    if (!record) continue;
    record->keywords = kept.keywords;
    record->description = kept.description;
    record->overrideName = kept.overrideName;
    record->rating = kept.rating;
    record->flags0.Set(static_cast<uint8_t>((record->flags0.Get() & ~kUserFlags0) | kept.userFlags));
    record->lastModified = kept.lastModified;
    record->UpdateSearchWords();
  }
}

// The name of the folder right below `folder` ("local" or "editing") that the stored path names,
// as the walk of that folder names its folders; null when the walk does not reach the path.
const char* WalkedName(const Brov::String& stored, const char* folder) {
  const char* path = stored.Text();
  const size_t length = std::strlen(folder);
  if (std::strncmp(path, folder, length) != 0 || path[length] != '/' || !path[length + 1]) return nullptr;
  if (std::strchr(path + length + 1, '/') || std::strchr(path + length + 1, '\\') || std::strlen(path) > 259)
    return nullptr;
  return path + length + 1;
}

// The folders found by the walk of one of "local" and "editing", listed once before it, and the
// KUID each one's configuration named when the walk read it.
struct WalkedFolder {
  const char* folder;
  std::vector<std::string> names;
  std::unordered_map<std::string, size_t> found;  // name -> its place in names
  std::vector<KUID> held;

  explicit WalkedFolder(const char* name) : folder(name), names(AssetIndex::ListAssetFolders(name, "")) {
    found.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) found.emplace(names[i], i);
  }
  // Whether the copy at the stored path is still there: looked up in the walk's list when the
  // walk reaches the path, asked of the file system otherwise.
  bool Holds(const Brov::String& stored, bool (AssetIndexRec::*where)(Brov::PString&, Brov::File::Path&) const,
             const AssetIndexRec& record) const {
    if (const char* name = WalkedName(stored, folder)) return found.count(name) != 0;
    Brov::PString archive;
    Brov::File::Path path;
    return (record.*where)(archive, path) && KELExists("", path);
  }
  void Walk(AssetIndex& index, int kind) { index.ParseAssetFolders(folder, "", kind, names, &held); }
  // Whether the walk found the stored path holding another asset than the record's, or none;
  // false for a path the walk does not reach.
  bool HeldByAnother(const Brov::String& stored, const KUID& kuid) const {
    const char* name = WalkedName(stored, folder);
    if (!name) return false;
    const auto it = found.find(name);
    return it != found.end() && it->second < held.size() && !(held[it->second] == kuid);
  }
};

// Whether a copy the walk does not reach holds the record's asset, read for that alone: its
// record has a second copy, and nothing else reads it.
bool HoldsOwnAsset(const AssetIndexRec& record, const Brov::String& stored,
                   bool (AssetIndexRec::*where)(Brov::PString&, Brov::File::Path&) const) {
  Brov::PString archive;
  Brov::File::Path path;
  TagContainer config;
  if (!(record.*where)(archive, path) || !AssetIndex::ReadConfigFileFromPath(nullptr, path, config)) return false;
  const KUID named = config.GetAsKUID("kuid", KUID());
  if (named == record.kuid) return true;
  FerroxLog("KELRecoverDatabase> %s no longer claims '%s': it holds %s", record.kuid.GetString().Text(), stored.Text(),
            named.IsNull() ? "no asset" : named.GetString().Text());
  return false;
}

// Recovery's own reading of the saved records: a copy in "local" or "editing" that is gone is
// dropped (as UpdateAssetInfo drops it), and the records whose copies the walk of those folders
// reaches are left to it, which reads each configuration once; the others (built-in copies) are
// read again here. Reading those records here as well would read each of their configurations
// once more than the walk does, and make the walk read them again through UpdateAssetInfo.
// Whether a copy the walk reaches is still there is answered by the walk's own list of folders:
// asking the file system for each saved record as well would look every asset up twice.
// A saved path is never taken on its word for whose the folder is: the records read here keep
// only the copies whose configurations name them (UpdateAssetInfoFromOwnCopies, and for a second
// copy beyond the walk its own reading); the walk's copies are checked once it has read them.
void UpdateRecordsBeyondTheWalk(AssetIndex& index, const WalkedFolder& local, const WalkedFolder& editing) {
  std::vector<AssetIndexRec*> others;
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) {
    AssetIndexRec* record = *it;
    if (!record->IsInstalled()) continue;
    if (record->localPath.Text()[0] && !local.Holds(record->localPath, &AssetIndexRec::GetLocalPath, *record))
      record->ClearLocalPath();
    if (record->editingPath.Text()[0] && !editing.Holds(record->editingPath, &AssetIndexRec::GetEditingPath, *record))
      record->ClearEditingPath();
    const bool hasLocal = record->localPath.Text()[0], hasEditing = record->editingPath.Text()[0];
    const bool walked = (hasLocal || hasEditing) && (!hasLocal || WalkedName(record->localPath, "local")) &&
                        (!hasEditing || WalkedName(record->editingPath, "editing"));
    if (walked) continue;
    // With two copies the record is not read again (see UpdateAssetInfo): a copy the walk does not
    // reach is read here for whose it is.
    const bool two = hasEditing && (hasLocal || record->originalPath.Text()[0]);
    if (two && hasLocal && !WalkedName(record->localPath, "local") &&
        !HoldsOwnAsset(*record, record->localPath, &AssetIndexRec::GetLocalPath))
      record->ClearLocalPath();
    if (two && !WalkedName(record->editingPath, "editing") &&
        !HoldsOwnAsset(*record, record->editingPath, &AssetIndexRec::GetEditingPath))
      record->ClearEditingPath();
    others.push_back(record);
  }
  for (AssetIndexRec* record : others) index.UpdateAssetInfoFromOwnCopies(record);
}

// After the walk: a saved path to a folder the walk found holding another asset (or none) is not
// the record's. The record no longer claims it, and is read again from what it still has, as a
// first start would read it; the folder is the asset's that it names, which the walk gave it.
void DropPathsHeldByOthers(AssetIndex& index, const WalkedFolder& local, const WalkedFolder& editing) {
  std::vector<AssetIndexRec*> changed;
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) {
    AssetIndexRec* record = *it;
    bool dropped = false;
    for (auto [stored, walk] : {std::pair{&record->localPath, &local}, std::pair{&record->editingPath, &editing}}) {
      if (!stored->Text()[0] || !walk->HeldByAnother(*stored, record->kuid)) continue;
      const KUID held = walk->held[walk->found.at(WalkedName(*stored, walk->folder))];
      FerroxLog("KELRecoverDatabase> %s no longer claims '%s': it holds %s", record->kuid.GetString().Text(),
                stored->Text(), held.IsNull() ? "no asset" : held.GetString().Text());
      *stored = Brov::String();
      dropped = true;
    }
    if (dropped) changed.push_back(record);
  }
  for (AssetIndexRec* record : changed) index.UpdateAssetInfoFromOwnCopies(record);
}

}  // namespace

KELDatabaseService::~KELDatabaseService() = default;

KELDatabaseParams::KELDatabaseParams()
    : rootPath{}, progressHook(nullptr), changeHook(nullptr), rebuildWhenMissing(true), runDownloadClient(true) {}

void KELDatabaseParams::SetRootPath(const char* path) {
  std::snprintf(rootPath, sizeof rootPath, "%s", path ? path : "");
}

void KELSetDatabaseService(KELServiceSlot slot, KELDatabaseService* service) {
  if (slot >= 0 && slot < KEL_SERVICE_SLOT_COUNT) State().services[slot] = service;
}

AssetIndex& KELGetAssetIndex() {
  static AssetIndex* index = new AssetIndex();  // lives to the end of the process
  return *index;
}

bool KELIsDatabaseOpen() { return State().open.load(); }
bool KELIsDatabaseLoading() { return State().loading.load(); }
const KELDatabaseParams& KELGetDatabaseParams() { return State().params; }
void KELSetWriterStepHook(void (*hook)(int step)) { State().writerStepHook = hook; }

// ---- the lock

void KELDatabaseLock::Acquire(bool exclusive, bool tryOnly) {
  m_held = false;
  m_exclusive = false;
  if (!State().open.load()) return;
  m_exclusive = exclusive;
  FerroxRecursiveSharedLock& lock = KELGetAssetIndex().GetLock();
  if (tryOnly) {
    m_held = lock.TryLock(exclusive);
    if (!m_held) return;
  } else {
    lock.Lock(exclusive);
    m_held = true;
  }
  if (ClosedWhileWaiting()) return;
  if (IPCIsDatabaseLocked()) return;
  // Only an exclusive holder takes the cross-process lock, and may read the index again.
  if (!m_exclusive) {
    lock.Unlock();
    lock.Lock(true);
    m_exclusive = true;
    if (ClosedWhileWaiting()) return;
  }
  IPCLockDatabase();
  if (IPCHasDatabaseChanged()) KELReloadDatabase();
}

bool KELDatabaseLock::ClosedWhileWaiting() {
  // The close empties the index under the exclusive lock: a caller that waited for the lock
  // across it finds the database closed, and holds nothing, as before an open.
  if (State().open.load()) return false;
  KELGetAssetIndex().GetLock().Unlock();
  m_held = false;
  m_exclusive = false;
  return true;
}

void KELDatabaseLock::Release() {
  if (!m_held) return;
  AssetIndex& index = KELGetAssetIndex();
  const uint32_t flags = m_exclusive ? index.TakePendingChangeFlags() : 0;
  // Read while held: a close resets the settings in its own hold.
  void (*const hook)(uint32_t) = flags ? State().params.changeHook : nullptr;
  const bool free = index.GetLock().Unlock();
  m_held = false;
  if (!flags) return;
  if (!free) {
    index.RestorePendingChangeFlags(flags);
    return;
  }
  if (hook) hook(flags);
}

// ---- open and close

void KELCleanEditingFolder() {
  const Brov::File::Path editing = RootFile("editing");
  if (editing.IsEmpty()) return;
  Brov::File::Path pattern(editing);
  pattern.AddPath("*");
  std::vector<std::string> empty;
  try {
    Brov::File::Find find;
    for (bool found = find.Open(pattern); found; found = find.Next()) {
      if (!IsFolder(find)) continue;
      Brov::File::Path inner(editing);
      inner.AddPath(find.name);
      inner.AddPath("*");
      Brov::File::Find content;
      bool any = false;
      for (bool more = content.Open(inner); more && !any; more = content.Next())
        any = std::strcmp(content.name, ".") != 0 && std::strcmp(content.name, "..") != 0;
      if (!any) empty.emplace_back(find.name);
    }
  } catch (const Brov::Exception&) {
    FerroxLog("KELCleanEditingFolder> cannot search '%s'", editing.operator const char*());
  }
  for (const std::string& name : empty) {
    Brov::File::Path folder(editing);
    folder.AddPath(name.c_str());
    Brov::File::Rd(folder);
  }
}

void KELOpenDatabase(const KELDatabaseParams& params) {
  DatabaseState& s = State();
  if (s.open.load()) return;
  KELInstallDownloadServiceClient();
  KELSetRootPath(params.rootPath);
  // Names left bound into an installation opened before go; this one's stay for a fast reopen.
  UpdateResourceCacheForRoot(params.rootPath);
  IPCInit();
  KELCleanEditingFolder();
  AssetIndex& index = KELGetAssetIndex();
  index.SetConfigReader(&KELGetAssetFolderReader());
  KELInstallKUIDGenerator();
  s.params = params;
  s.open = true;
  if (KELDatabaseService* objects = s.services[KEL_SERVICE_SPECS_MANAGER]) objects->Open();
  s.loaderThread = new Brov::Thread(LoaderProcedure, nullptr, true);
}

void KELCloseDatabase() {
  DatabaseState& s = State();
  if (!s.open.load()) return;
  KELStopThreads();
  AssetIndex& index = KELGetAssetIndex();
  if (index.IsChanged()) KELThread_WriteDatabaseLocal();
  if (KELDatabaseService* haulmark = s.services[KEL_SERVICE_HAULMARK]) haulmark->Close();
  {
    // Readers in flight hold the lock shared: the asset objects, the index and the root go once
    // the last of them has let it go, all in this one hold. A reader that waits for the lock
    // meanwhile finds the database closed when it gets it (KELDatabaseLock holds nothing then),
    // and so does one that comes later; either reads an empty index and no root, so that it
    // finds no asset and builds no path.
    FerroxRecursiveSharedLock& lock = index.GetLock();
    lock.Lock(true);
    if (KELDatabaseService* objects = s.services[KEL_SERVICE_SPECS_MANAGER]) objects->Close();
    index.Clear();
    index.SetUnchanged();
    index.TakePendingChangeFlags();
    // The asset folders the reader reads lie below the root that closes now: an index used
    // without a database (made in memory) reads no configuration through them.
    index.SetConfigReader(nullptr);
    s.loading = false;
    s.params = KELDatabaseParams();
    KELSetRootPath("");
    // Last: a reader that finds the database closed without waiting for the lock sees all of the
    // above done.
    s.open = false;
    lock.Unlock();
  }
  if (KELDatabaseService* client = s.services[KEL_SERVICE_DOWNLOAD_CLIENT]) client->Close();
  IPCShutdown();
}

// ---- threads

void KELStopThreads() {
  DatabaseState& s = State();
  StopThread(s.loaderThread);
  StopThread(s.writerThread);
}

void KELStartWriteThread() {
  DatabaseState& s = State();
  if (!s.open.load()) return;
  KELStopThreads();
  if (KELGetAssetIndex().IsChanged()) s.writerThread = new Brov::Thread(WriterProcedure, nullptr, true);
}

bool KELIsThreadRunning() {
  DatabaseState& s = State();
  if (!s.open.load()) return false;
  Brov::Thread* loader = s.loaderThread.load();
  Brov::Thread* writer = s.writerThread.load();
  return (loader && loader->IsAlive()) || (writer && writer->IsAlive());
}

// ---- loading

void KELReloadDatabase() {
  KELDatabaseLock lock(true, false);
  KELGetAssetIndex().Clear();
  KELThread_OpenDatabaseLocal();
}

bool KELRecoverDatabase() {
  AssetIndex& index = KELGetAssetIndex();
  const Brov::File::Path cacheCopy = RootFile("cache/assets.tdx");
  const Brov::File::Path backup = RootFile("cache/assets.bku");
  if (cacheCopy.IsEmpty()) return false;
  if (index.ReadDatabase(cacheCopy)) {
    Brov::File::Unlink(backup);
    Brov::File::Rename(cacheCopy, backup);
  } else if (!index.ReadDatabase(backup)) {
    return false;
  }
  index.SetUnchanged();
  // The copy is the index as last saved: what the configurations own is read again, what the
  // user set stays as saved.
  const std::vector<UserSettings> settings = TakeUserSettings(index);
  WalkedFolder local("local"), editing("editing");
  UpdateRecordsBeyondTheWalk(index, local, editing);
  local.Walk(index, 1);
  editing.Walk(index, 2);
  DropPathsHeldByOthers(index, local, editing);
  RestoreUserSettings(index, settings);
  index.SortIndex();
  index.Touch(1);
  KELThread_WriteDatabaseLocal();
  return true;
}

void KELThread_OpenDatabaseLocal() {
  DatabaseState& s = State();
  KELDatabaseLock lock(true, false);
  s.loading = true;
  AssetIndex& index = KELGetAssetIndex();
  index.SetUnchanged();
  const Brov::File::Path current = RootFile("assets.tdx");
  if (!current.IsEmpty() && index.ReadDatabase(current)) {
    s.loading = false;
    return;
  }
  // A file that is there but does not read is kept for inspection, out of the way of the
  // backups that recovery is about to make.
  if (!current.IsEmpty() && platform::PathExists(current) && !platform::IsDirectory(current)) {
    Brov::File::Md(RootFile("cache"));
    if (!platform::ReplaceFile(current, RootFile("cache/assets.bad")))
      FerroxLog("KELThread_OpenDatabaseLocal> cannot move the unreadable index file aside");
  }
  if (!s.params.rebuildWhenMissing) {
    index.Clear();
    s.loading = false;
    return;
  }
  if (YWGetProductFlag() || !KELRecoverDatabase()) KELRebuildDatabase();
  s.loading = false;
}

void KELParseWorldFolder() {
  const Brov::File::Path world = RootFile("world");
  if (world.IsEmpty()) return;
  Brov::File::Path pattern(world);
  pattern.AddPath("*");
  std::vector<std::string> names;
  try {
    Brov::File::Find find;
    for (bool found = find.Open(pattern); found; found = find.Next()) {
      if (!std::strcmp(find.name, ".") || !std::strcmp(find.name, "..")) continue;
      std::string name = find.name;
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const bool archive = !find.IsDir() && name.size() >= 4 && name.compare(name.size() - 3, 3, ".ja") == 0;
      if (archive) {
        name.erase(name.size() - 3);
      } else if (!find.IsDir() || YWGetProductFlag()) {
        continue;
      }
      names.push_back("world/" + name);
    }
  } catch (const Brov::Exception&) {
    FerroxLog("KELParseWorldFolder> cannot search '%s'", world.operator const char*());
  }
  AssetIndex& index = KELGetAssetIndex();
  for (const std::string& name : names) {
    if (name.size() > 259) {
      FerroxLog("KELParseWorldFolder> name too long, skipped: %s", name.c_str());
      continue;
    }
    index.ParseAssetArchive(name.c_str());
    if (auto hook = State().params.progressHook) hook();
  }
}

void KELRebuildDatabase() {
  AssetIndex& index = KELGetAssetIndex();
  KELParseWorldFolder();
  index.ParseAssetArchive("trains");
  if (!YWGetProductFlag()) {
    index.ParseAssetDirectory("local", "", 1);
    index.ParseAssetDirectory("editing", "", 2);
  }
  index.SortIndex();
  index.Touch(1);
}

// ---- writing

void KELThread_WriteDatabaseLocal() {
  KELDatabaseLock lock(false, false);
  AssetIndex& index = KELGetAssetIndex();
  const Brov::File::Path root(KELGetRootPath());
  const Brov::File::Path current = RootFile("assets.tdx");
  const Brov::File::Path cacheFolder = RootFile("cache");
  const Brov::File::Path cacheCopy = RootFile("cache/assets.tdx");
  if (current.IsEmpty() || cacheCopy.IsEmpty()) return;
  WriterStep(1);
  bool written = false;
  bool renamed = false;
  {
    std::lock_guard<std::mutex> fileSteps(index.GetFileStepLock());
    index.SetUnchanged();
    Brov::File::Md(cacheFolder);
    Brov::File::Unlink(cacheCopy);
    written = WriteIndexFile(index, cacheCopy);
    if (!written) {
      // A copy cut short goes: recovery reads this file before the backup.
      Brov::File::Unlink(cacheCopy);
    } else {
      renamed = platform::ReplaceFile(cacheCopy, current);
      if (!renamed) {
        std::printf("KELThread_WriteDatabaseLocal> Rename(\"%s\", \"%s\") failed\n", cacheCopy.operator const char*(),
                    current.operator const char*());
        std::fflush(stdout);
      } else {
        platform::SyncDirectory(root);
        platform::SyncDirectory(cacheFolder);
      }
    }
  }
  WriterStep(5);
  if (!written || !renamed) {
    index.Touch(1);
    return;
  }
  IPCSetDatabaseChanged();
  if (index.IsChanged()) {
    std::printf("KELInternalWriteDatabase> asset cache marked changed during write operation\n");
    std::fflush(stdout);
  }
}

// ---- the idle step

void KELIdle() {
  DatabaseState& s = State();
  if (!s.open.load()) return;
  IPCIdle();
  if (!IPCIsDatabaseLocked()) return;
  AssetIndex& index = KELGetAssetIndex();
  const bool requested = IPCIsDatabaseRequested();
  if (requested && !index.IsChanged() && !s.writerThread.load()) {
    KELDatabaseLock lock(true, true);
    if (lock.IsHeld()) {
      IPCUnlockDatabase();
      return;
    }
  }
  if (Brov::Thread* writer = s.writerThread.load()) {
    if (writer->IsAlive()) return;
    KELStopThreads();
  }
  if (index.IsChanged() && (index.GetActivityTime() + 10.0f < gRunningTime || requested)) KELStartWriteThread();
  for (KELServiceSlot slot : {KEL_SERVICE_PROFILE_REQUESTS, KEL_SERVICE_DOWNLOAD_CLIENT, KEL_SERVICE_THUMBNAIL_REQUESTS,
                              KEL_SERVICE_DESCRIPTION_REQUESTS}) {
    if (slot == KEL_SERVICE_DOWNLOAD_CLIENT && !s.params.runDownloadClient) continue;
    if (KELDatabaseService* service = s.services[slot]) service->Idle();
  }
}

// ---- other calls

void KELUnlockDatabase() {
  KELDatabaseLock lock(true, false);
  IPCUnlockDatabase();
}

void KELUpdateDatabaseIndex() {
  KELDatabaseLock lock(true, false);
  AssetIndex& index = KELGetAssetIndex();
  index.UpdateAllAssetInfo();
  index.SortIndex();
  index.Touch(1);
}

Brov::PString KELGetInterfaceText(const char* tag) {
  try {
    if (!InterfaceTextDB::Get()) InterfaceTextDB::Init();
  } catch (const Brov::Exception&) {
    return Brov::PString();
  }
  const InterfaceTextDB* db = InterfaceTextDB::Get();
  return db ? db->GetString(Brov::PString(tag), true) : Brov::PString();
}
