/*
 * Creates, finds and retires the specs that stand for assets. CreateSpec picks a factory by the
 * config's kind and files the new spec, not yet initialised, in a live list and a hash by KUID;
 * InitSpec later realises it or moves it to the failed list. KELGetSpecFromAsset joins this to the
 * asset index, loading a spec from the asset's files when none is live. The lists are guarded by
 * one recursive mutex, since these methods call each other while holding it.
 */
#include "SpecsManager.h"

#include <algorithm>

#include "KELCategoryList.h"
#include "KUIDKey.h"
#include "brov/FilePath.h"

SpecsManager* gSpecsManager = nullptr;

namespace {

void Erase(std::vector<QuibbetSpec*>& list, QuibbetSpec* spec) {
  list.erase(std::remove(list.begin(), list.end(), spec), list.end());
}

}  // namespace

SpecsManager::SpecsManager() : m_hash(kBuckets) { gSpecsManager = this; }

SpecsManager::~SpecsManager() {
  // Each destructor takes itself out of the lists, so work on copies.
  std::vector<QuibbetSpec*> live, failed;
  std::vector<QBSpecFactory*> factories;
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    live.swap(m_live);
    failed.swap(m_failed);
    factories.swap(m_factories);
    // The buckets are emptied but not removed, so RemoveSpec can still index them if a destructor
    // calls it.
    for (auto& bucket : m_hash) bucket.clear();
  }
  for (QuibbetSpec* spec : live) spec->Release();
  for (QuibbetSpec* spec : failed) spec->Release();
  for (QBSpecFactory* factory : factories) delete factory;
  // Cleared after the deletions, because factory destructors reach the manager through this
  // pointer. The test leaves another manager's pointer alone.
  if (gSpecsManager == this) gSpecsManager = nullptr;
}

uint32_t SpecsManager::Bucket(const KUID& kuid) { return KUIDHash(kuid) % kBuckets; }

KUID SpecsManager::TemporaryKUID() { return KUID(-1, -2, 127); }

// The null and temporary KUIDs never find a spec, although Add files specs under them like any
// other.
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

QuibbetSpec* SpecsManager::CreateSpec(const Brov::PString& coreArchive, const Brov::PString& parentPath,
                                      const Brov::PString& folderName, uint8_t flags, const TagContainer& config) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  const Brov::PString kind = config.GetString("kind");
  if (!kind.Text()) return nullptr;
  for (QBSpecFactory* factory : m_factories) {
    // The first registered factory of the kind decides: if its Create gives null, no later factory
    // is tried.
    if (!factory->GetKind().EqualsIgnoreCase(kind)) continue;
    QuibbetSpec* spec = factory->Create(coreArchive, parentPath, folderName, flags, config);
    if (spec) Add(spec);
    return spec;
  }
  return nullptr;
}

void SpecsManager::Add(QuibbetSpec* spec) {
  if (!spec) return;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  m_live.push_back(spec);
  m_hash[Bucket(spec->kuid)].push_back(spec);
}

QuibbetSpec* SpecsManager::FindSpec(const KUID& kuid, const Filter& filter) {
  if (!IsLookedUp(kuid)) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (QuibbetSpec* spec : m_hash[Bucket(kuid)])
    if (spec->kuid == kuid && (!filter || filter(*spec))) return spec;
  return nullptr;
}

// Walks the live list in the order specs were added, where FindSpec uses the hash. It also refuses
// any KUID whose userid is -2.
QuibbetSpec* SpecsManager::FindByKUID(const KUID& kuid, const Filter& filter) {
  if (!IsLookedUp(kuid) || kuid.userid == -2) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (QuibbetSpec* spec : m_live)
    if (spec->kuid == kuid && (!filter || filter(*spec))) return spec;
  return nullptr;
}

void SpecsManager::InitSpec(QuibbetSpec* spec) {
  if (!spec) return;
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (spec->initRequested) return;
  // Set before Init runs: the mutex is recursive, so a call for the same spec from within Init
  // gets through the lock and must stop at the test above.
  spec->initRequested = true;
  spec->Init();
  // A temporary spec is never marked realised here, whatever CanRealise would say.
  if (spec->IsTemporary()) {
    spec->flags &= ~QuibbetSpec::REALISED;
  } else if (spec->CanRealise()) {
    spec->flags |= QuibbetSpec::REALISED;
  } else {
    spec->flags &= ~QuibbetSpec::REALISED;
  }
  if (spec->IsRealised()) {
    spec->Realise();
    return;
  }
  // A spec that is not realised leaves both lookup structures, so it is no longer found, but stays
  // in m_failed until it is removed or the manager is destroyed.
  Erase(m_hash[Bucket(spec->kuid)], spec);
  Erase(m_live, spec);
  if (std::find(m_failed.begin(), m_failed.end(), spec) == m_failed.end()) m_failed.push_back(spec);
}

QuibbetSpec* SpecsManager::FindRealisedSpec(const KUID& kuid, const Filter& filter) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  QuibbetSpec* spec = FindSpec(kuid, filter);
  if (!spec) return nullptr;
  // Initialisation is put off until a spec is first asked for here. It may fail and move the spec
  // to the failed list, hence the second test below.
  if (!spec->initialised) InitSpec(spec);
  return spec->IsRealised() && !spec->IsTemporary() ? spec : nullptr;
}

void SpecsManager::DeleteSpec(const KUID& kuid) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  if (QuibbetSpec* spec = FindRealisedSpec(kuid)) {
    // Taken out of the lists before the release, so that no lookup can return a spec that is going
    // away.
    RemoveSpec(spec);
    spec->Release();
  }
}

void SpecsManager::RemoveSpec(QuibbetSpec* spec) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  Erase(m_failed, spec);
  Erase(m_live, spec);
  Erase(m_hash[Bucket(spec->kuid)], spec);
}

size_t SpecsManager::GetLiveCount() const {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_live.size();
}

size_t SpecsManager::GetFailedCount() const {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return m_failed.size();
}

namespace {

// Loads the config at the path, then creates and initialises its spec; null if any step fails. The
// caller must have checked gSpecsManager.
QuibbetSpec* SpecFromCopy(const Brov::PString& archive, const Brov::File::Path& path) {
  TagContainer config;
  if (!AssetIndex::ReadConfigFileFromPath(archive.Text() ? archive.Text() : "", path, config)) return nullptr;
  Brov::File::Path parent(path);
  // The trailing slash goes first so that the last folder counts as the name: for x/y/z/ the
  // folder name is z, and the parent is what comes before it.
  parent.DelSlash();
  const Brov::PString folderName(Brov::File::Path::GetFileName(parent));
  parent.DelName(true);
  QuibbetSpec* spec = gSpecsManager->CreateSpec(archive, Brov::PString(parent.Text()), folderName, 0, config);
  if (spec) gSpecsManager->InitSpec(spec);
  return spec && spec->IsRealised() ? spec : nullptr;
}

bool HasCopy(const AssetIndexRec& record) {
  return record.IsInstalled();
}

}  // namespace

QuibbetSpec* KELGetSpecFromAsset(const KUID& kuid, bool create) {
  KELDatabaseLock lock;
  if (kuid.IsNull() || !gSpecsManager) return nullptr;
  // KUIDs with a negative userid are not looked up in the index: only a spec already filed with
  // the manager can answer.
  if (kuid.userid < 0) return gSpecsManager->FindRealisedSpec(kuid);
  AssetIndex& index = KELGetAssetIndex();
  const KUID resolved = index.ResolveReplacement(kuid);
  AssetIndexRec* record = index.FindAsset(resolved);
  if (!record) return nullptr;
  if (QuibbetSpec* spec = gSpecsManager->FindRealisedSpec(record->kuid)) return spec;
  if (!create) return nullptr;
  Brov::PString archive;
  Brov::File::Path path;
  // The original copy is used only when there is no local path; a local copy that fails to load
  // gives null.
  if (record->GetLocalPath(archive, path)) return SpecFromCopy(archive, path);
  if (record->GetOriginalPath(archive, path)) return SpecFromCopy(archive, path);
  return nullptr;
}

void KELAppendSpecs(const char* categoryExpression, const SpecsManager::Filter& filter, AssetIndex::RecordList& list,
                    int /*flag*/) {
  KELDatabaseLock lock;
  if (!gSpecsManager) return;
  AssetIndex& index = KELGetAssetIndex();
  std::vector<AssetIndexRec*> matches;
  for (auto it = index.GetRecords().Begin(); it != index.GetRecords().End(); ++it) {
    AssetIndexRec* record = *it;
    if (!record || !HasCopy(*record) || !record->flags0.Test(AssetIndexRec::ENABLED)) continue;
    if (!KELCategoryListMatches(record->categoryClass.Text(), categoryExpression)) continue;
    matches.push_back(record);
  }
  // Specs are made only after the walk has ended, so that loading them cannot disturb the
  // iteration over the records.
  for (AssetIndexRec* record : matches) {
    QuibbetSpec* spec = KELGetSpecFromAsset(record->kuid, true);
    if (spec && (!filter || filter(*spec))) list.Add(record);
  }
}

// Unlike KELAppendSpecs, this takes disabled records too and makes no spec, so a listed asset may
// have none that can be realised.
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
  // The constructor publishes the manager as gSpecsManager and its destructor withdraws it, so
  // this pointer only records ownership. Repeated opens keep the first manager.
  if (!gOwnedManager) gOwnedManager = new SpecsManager();
}

void KELSpecsManagerService::Close() {
  delete gOwnedManager;
  gOwnedManager = nullptr;
}

void KELInstallSpecsManagerService() { KELSetDatabaseService(KEL_SERVICE_SPECS_MANAGER, &gSpecsService); }
