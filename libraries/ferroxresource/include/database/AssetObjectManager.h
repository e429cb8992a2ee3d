#pragma once
// The asset database's loaded asset objects: the live asset objects in order of creation (hashed by KUID in
// 4093 buckets), the asset objects that failed to realise, and the registered factories. The
// KUIDs come from configurations anyone may publish: the bucket is picked by the keyed hash, so
// that no set of assets can choose KUIDs that share one bucket. One manager
// exists while the database is open (gSpecsManager); the asset manager registers no factory,
// so there it stays empty and callers fall back to reading the asset's files.
#include <functional>
#include <mutex>
#include <vector>

#include "KELDatabase.h"
#include "QBAssetObjectFactory.h"
#include "QuibbetAssetObject.h"
#include "index/AssetIndex.h"
#include "values/KUID.h"

class SpecsManager {
 public:
  static constexpr uint32_t kBuckets = 4093;
  using Filter = std::function<bool(QuibbetSpec&)>;

  // Creation sets gSpecsManager; destruction deletes every asset object and factory and clears it.
  SpecsManager();
  ~SpecsManager();
  SpecsManager(const SpecsManager&) = delete;
  SpecsManager& operator=(const SpecsManager&) = delete;

  void RegisterFactory(QBSpecFactory* factory);
  void UnregisterFactory(QBSpecFactory* factory);

  // A new asset object from the factory of the configuration's kind; neither initialised nor realised.
  QuibbetSpec* CreateSpec(const Brov::PString& coreArchive, const Brov::PString& parentPath,
                          const Brov::PString& folderName, uint8_t flags, const TagContainer& config);
  void Add(QuibbetSpec* object);
  QuibbetSpec* FindSpec(const KUID& kuid, const Filter& filter = nullptr);
  QuibbetSpec* FindByKUID(const KUID& kuid, const Filter& filter = nullptr);
  void InitSpec(QuibbetSpec* object);
  QuibbetSpec* FindRealisedSpec(const KUID& kuid, const Filter& filter = nullptr);
  void DeleteSpec(const KUID& kuid);
  void RemoveSpec(QuibbetSpec* object);

  size_t GetLiveCount() const;
  size_t GetFailedCount() const;
  // The most live asset objects in one bucket: how far any look-up may have to go.
  size_t LargestBucket() const;

  // The temporary KUID {-1, -2, 127} and the null KUID are never looked up.
  static bool IsLookedUp(const KUID& kuid);
  static KUID TemporaryKUID();

 private:
  static uint32_t Bucket(const KUID& kuid);

  mutable std::recursive_mutex m_lock;
  std::vector<QuibbetSpec*> m_live;
  std::vector<QuibbetSpec*> m_failed;
  std::vector<QBSpecFactory*> m_factories;
  std::vector<std::vector<QuibbetSpec*>> m_hash;
};

extern SpecsManager* gSpecsManager;

// The realised asset object of an asset, made from its local (else built-in) copy when the manager has
// none yet; null without a factory for it. Takes the database lock.
QuibbetSpec* KELGetSpecFromAsset(const KUID& kuid, bool create);
// Appends the enabled installed records matching the category expression whose asset object the
// filter accepts.
void KELAppendSpecs(const char* categoryExpression, const SpecsManager::Filter& filter, AssetIndex::RecordList& list,
                    int flag);
// Appends the installed records matching the category expression; no asset object is made.
void KELAppendSpecsX(const char* categoryExpression, AssetIndex::RecordList& list);

// The database service that makes the manager when the database opens and destroys it when
// it closes; KELInstallSpecsManagerService puts it into its slot.
class KELSpecsManagerService : public KELDatabaseService {
 public:
  void Open() override;
  void Close() override;
};
void KELInstallSpecsManagerService();
