/*
 * Keeps the loaded spec objects and builds them on demand from the asset index. A request resolves
 * the KUID to an index record, looks for an existing object, and otherwise reads the configuration
 * of the asset's copy, lets the factory for its kind create the object and initialises it. New
 * objects enter a live list and a hash by KUID; those that cannot be realised move to a failed
 * list, where lookups no longer see them. The KEL functions take the database lock first and the
 * manager's own lock inside it. The service at the end ties the manager's lifetime to the open
 * database.
 */
#include "database/AssetObjectManager.h"

#include <algorithm>

#include "brov/base/files/FilePath.h"
#include "search/KELCategoryList.h"
#include "values/KUIDKey.h"

SpecsManager* gSpecsManager = nullptr;

namespace {

// Takes out each occurrence of the pointer and does nothing when it is absent, so callers need not
// know which list holds the object. The object itself is not released.
void Erase(std::vector<QuibbetSpec*>& list, QuibbetSpec* object) {
  list.erase(std::remove(list.begin(), list.end(), object), list.end());
}

}  // namespace

SpecsManager::SpecsManager() : m_hash(kBuckets) { gSpecsManager = this; }

SpecsManager::~SpecsManager() {
  // Each destructor takes itself out of the lists, so work on copies.
  std::vector<QuibbetSpec*> live, failed;
  std::vector<QBSpecFactory*> factories;
  {
    // The lock is recursive because methods call one another while holding it: FindRealisedSpec
    // goes through FindSpec and InitSpec, and each locks again.
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    live.swap(m_live);
    failed.swap(m_failed);
    factories.swap(m_factories);
    for (auto& bucket : m_hash) bucket.clear();
  }
  for (QuibbetSpec* object : live) object->Release();
  for (QuibbetSpec* object : failed) object->Release();
  // Registered factories belong to the manager. One that was unregistered before is no longer in
  // the list and is not deleted here.
  for (QBSpecFactory* factory : factories) delete factory;
  // Cleared last, so objects being released above can still reach the manager through the global.
  // The comparison leaves a manager created later in place.
  if (gSpecsManager == this) gSpecsManager = nullptr;
}

// The bucket follows from the KUID alone, so an object's KUID must not change while it is listed:
// RemoveSpec would search the wrong bucket and leave a stale pointer behind.
uint32_t SpecsManager::Bucket(const KUID& kuid) { return static_cast<uint32_t>(KUIDKeyedHash(kuid) % kBuckets); }

KUID SpecsManager::TemporaryKUID() { return KUID(-1, -2, 127); }

// The null KUID and the shared temporary one do not identify a single object, so the searches
// refuse both.
bool SpecsManager::IsLookedUp(const KUID& kuid) { return !kuid.IsNull() && !(kuid == TemporaryKUID()); }

void SpecsManager::RegisterFactory(QBSpecFactory* factory) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (factory && std::find(m_factories.begin(), m_factories.end(), factory) == m_factories.end())
    m_factories.push_back(factory);
}

void SpecsManager::UnregisterFactory(QBSpecFactory* factory) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_factories.erase(std::remove(m_factories.begin(), m_factories.end(), factory), m_factories.end());
}

// The first factory whose kind matches, ignoring case, decides: if its Create returns null, later
// factories are not tried. The result is listed but not yet initialised; InitSpec is a separate
// step.
QuibbetSpec* SpecsManager::CreateSpec(const Brov::PString& coreArchive, const Brov::PString& parentPath,
                                      const Brov::PString& folderName, uint8_t flags, const TagContainer& config) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  const Brov::PString kind = config.GetString("kind");
  if (!kind.Text()) return nullptr;
  for (QBSpecFactory* factory : m_factories) {
    if (!factory->GetKind().EqualsIgnoreCase(kind)) continue;
    QuibbetSpec* object = factory->Create(coreArchive, parentPath, folderName, flags, config);
    if (object) Add(object);
    return object;
  }
  return nullptr;
}

void SpecsManager::Add(QuibbetSpec* object) {
  if (!object) return;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_live.push_back(object);
  m_hash[Bucket(object->kuid)].push_back(object);
}

// Searches one bucket; an empty filter accepts any match. The filter runs under the lock, and the
// returned pointer carries no added reference.
QuibbetSpec* SpecsManager::FindSpec(const KUID& kuid, const Filter& filter) {
  if (!IsLookedUp(kuid)) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (QuibbetSpec* object : m_hash[Bucket(kuid)])
    if (object->kuid == kuid && (!filter || filter(*object))) return object;
  return nullptr;
}

// Walks the live list in the order of adding instead of the hash, and also refuses KUIDs with user
// id -2.
QuibbetSpec* SpecsManager::FindByKUID(const KUID& kuid, const Filter& filter) {
  if (!IsLookedUp(kuid) || kuid.userid == -2) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (QuibbetSpec* object : m_live)
    if (object->kuid == kuid && (!filter || filter(*object))) return object;
  return nullptr;
}

void SpecsManager::InitSpec(QuibbetSpec* object) {
  if (!object) return;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  // Set before Init runs, so a nested request for the same object returns here instead of starting
  // Init again.
  if (object->initRequested) return;
  object->initRequested = true;
  object->Init();
  // A temporary object never counts as realised, whatever CanRealise would say.
  if (object->IsTemporary()) {
    object->flags &= ~QuibbetSpec::REALISED;
  } else if (object->CanRealise()) {
    object->flags |= QuibbetSpec::REALISED;
  } else {
    object->flags &= ~QuibbetSpec::REALISED;
  }
  if (object->IsRealised()) {
    object->Realise();
    return;
  }
  // The failed list still keeps the pointer, so the manager's destructor can release the object
  // although no lookup finds it any more.
  Erase(m_hash[Bucket(object->kuid)], object);
  Erase(m_live, object);
  if (std::find(m_failed.begin(), m_failed.end(), object) == m_failed.end()) m_failed.push_back(object);
}

QuibbetSpec* SpecsManager::FindRealisedSpec(const KUID& kuid, const Filter& filter) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  QuibbetSpec* object = FindSpec(kuid, filter);
  if (!object) return nullptr;
  // InitSpec may move the object to the failed list, but does not release it, so the pointer is
  // still good for the test below.
  if (!object->initialised) InitSpec(object);
  return object->IsRealised() && !object->IsTemporary() ? object : nullptr;
}

void SpecsManager::DeleteSpec(const KUID& kuid) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (QuibbetSpec* object = FindRealisedSpec(kuid)) {
    // Unlisted before the release, so that the lists never hold a pointer to a destroyed object.
    RemoveSpec(object);
    object->Release();
  }
}

void SpecsManager::RemoveSpec(QuibbetSpec* object) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  Erase(m_failed, object);
  Erase(m_live, object);
  Erase(m_hash[Bucket(object->kuid)], object);
}

size_t SpecsManager::GetLiveCount() const {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_live.size();
}

size_t SpecsManager::GetFailedCount() const {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_failed.size();
}

// The longest bucket is the most objects FindSpec may have to compare for one KUID.
size_t SpecsManager::LargestBucket() const {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  size_t largest = 0;
  for (const auto& bucket : m_hash) largest = std::max(largest, bucket.size());
  return largest;
}

namespace {

QuibbetSpec* SpecFromCopy(const Brov::PString& archive, const Brov::File::Path& path) {
  TagContainer config;
  if (!AssetIndex::ReadConfigFileFromPath(archive.Text() ? archive.Text() : "", path, config)) return nullptr;
  Brov::File::Path parent(path);
  // The trailing separator goes first so that the last name can be taken: "local/abc/" gives the
  // folder name "abc", and DelName then leaves the folder that contains it.
  parent.DelSlash();
  const Brov::PString folderName(Brov::File::Path::GetFileName(parent));
  parent.DelName(true);
  QuibbetSpec* object = gSpecsManager->CreateSpec(archive, Brov::PString(parent.Text()), folderName, 0, config);
  if (object) gSpecsManager->InitSpec(object);
  // An object that was created but not realised yields null; InitSpec has already put it on the
  // failed list.
  return object && object->IsRealised() ? object : nullptr;
}

bool HasCopy(const AssetIndexRec& record) {
  return record.IsInstalled();
}

}  // namespace

QuibbetSpec* KELGetSpecFromAsset(const KUID& kuid, bool create) {
  KELDatabaseLock lock;
  if (kuid.IsNull() || !gSpecsManager) return nullptr;
  // KUIDs with a negative user id are looked up among the loaded objects alone, never in the
  // index, so nothing is created for them.
  if (kuid.userid < 0) return gSpecsManager->FindRealisedSpec(kuid);
  AssetIndex& index = KELGetAssetIndex();
  const KUID resolved = index.ResolveReplacement(kuid);
  AssetIndexRec* record = index.FindAsset(resolved);
  if (!record) return nullptr;
  if (QuibbetSpec* object = gSpecsManager->FindRealisedSpec(record->kuid)) return object;
  if (!create) return nullptr;
  Brov::PString archive;
  Brov::File::Path path;
  // The local copy goes before the original. Once a local path is found it decides the result,
  // even if its configuration cannot be read.
  if (record->GetLocalPath(archive, path)) return SpecFromCopy(archive, path);
  if (record->GetOriginalPath(archive, path)) return SpecFromCopy(archive, path);
  return nullptr;
}

void KELAppendSpecs(const char* categoryExpression, const SpecsManager::Filter& filter, AssetIndex::RecordList& list,
                    int /*flag*/) {
  KELDatabaseLock lock;
  if (!gSpecsManager) return;
  AssetIndex& index = KELGetAssetIndex();
  // Matches are collected first, so no object is created or initialised while the iterator is
  // still walking the index.
  std::vector<AssetIndexRec*> matches;
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) {
    AssetIndexRec* record = *it;
    if (!record || !HasCopy(*record) || !record->flags0.Test(AssetIndexRec::ENABLED)) continue;
    if (!KELCategoryListMatches(record->categoryClass.Text(), categoryExpression)) continue;
    matches.push_back(record);
  }
  for (AssetIndexRec* record : matches) {
    QuibbetSpec* object = KELGetSpecFromAsset(record->kuid, true);
    // The list receives the matching record itself, while the filter sees the object found for it,
    // which may be that of its replacement.
    if (object && (!filter || filter(*object))) list.Add(record);
  }
}

// Works from the index alone: disabled assets are included, no object is loaded, and no manager is
// needed.
void KELAppendSpecsX(const char* categoryExpression, AssetIndex::RecordList& list) {
  KELDatabaseLock lock;
  AssetIndex& index = KELGetAssetIndex();
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) {
    AssetIndexRec* record = *it;
    if (!record || !HasCopy(*record)) continue;
    if (KELCategoryListMatches(record->categoryClass.Text(), categoryExpression)) list.Add(record);
  }
}

namespace {
SpecsManager* gOwnedManager = nullptr;
KELSpecsManagerService gSpecsService;
}  // namespace

void KELSpecsManagerService::Open() {
  // The constructor publishes the manager in gSpecsManager; a repeated Open keeps the existing
  // one.
  if (!gOwnedManager) gOwnedManager = new SpecsManager();
}

void KELSpecsManagerService::Close() {
  // KELCloseDatabase calls this under the exclusive index lock, after readers have let go. The
  // destructor resets gSpecsManager.
  delete gOwnedManager;
  gOwnedManager = nullptr;
}

// Has to run before KELOpenDatabase, which opens the manager only if the slot is filled.
void KELInstallSpecsManagerService() { KELSetDatabaseService(KEL_SERVICE_SPECS_MANAGER, &gSpecsService); }
