#pragma once
// The loading service behind resources and databases: reads resources (on its loader
// thread), completes them in batches from its periodic update, keeps byte totals, parks idle
// resources in a bin that evicts them after they expire, and frees memory past a limit.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "brov/base/Rand.h"
#include "brov/base/SyncObject.h"
#include "brov/load/Resource.h"

namespace Brov {

class Options;
class ResourceDatabase;
class ResourceLoader;
class ResourceSystemTask;

// Where idle resources wait. The base keeps nothing itself.
class ResourceBin {
 public:
  virtual ~ResourceBin() = default;
  virtual void Init(const Options* options);
  // Takes a parked resource back (state 6); false when it cannot.
  virtual bool Reuse(Resource* resource);
  virtual void Remove(Resource* resource);
  virtual void Add(Resource* resource);
  virtual void Process(float dt);
};

// Keeps idle resources until they expire, evicting a bounded number per pass.
class ResourceBinCache : public ResourceBin {
 public:
  ResourceBinCache();
  void Init(const Options* options) override;
  bool Reuse(Resource* resource) override;
  void Remove(Resource* resource) override;
  void Add(Resource* resource) override;
  void Process(float dt) override;
  // Evicts every parked resource.
  void Flush();
  unsigned int GetCount() const;

 private:
  void Evict(Resource* resource);
  void ReleaseEvicted(std::vector<Resource*>& evicted);

  mutable CriticalSection lock_;
  std::vector<Resource*> parked_;
  float clock_ = 0;
  float lastProcess_ = 0;
  float processInterval_ = 0.5f;
  float age_ = 10.0f;
  float spread_ = 2.0f;
  float fraction_ = 0.1f;
  int maxDeleted_ = 5;
  Rand rand_;
};

// Keeps nothing: idle resources stay as they are.
class ResourceBinInstant : public ResourceBin {
 public:
  bool Reuse(Resource* resource) override;
  void Add(Resource* resource) override;
};

class ResourceSystem {
 public:
  ResourceSystem();
  ~ResourceSystem();
  ResourceSystem(const ResourceSystem&) = delete;
  ResourceSystem& operator=(const ResourceSystem&) = delete;

  // Publishes this system and reads its options: "ResourceCaching", "ResourceMemory" (MB,
  // at least 10), "ResourceInstantBin", and the bin's own.
  void Init(const Options* options);
  static ResourceSystem* Get();
  static const Options* GetOptions();

  // The periodic work: completes a batch, runs the bin, checks memory.
  void Update(float dt);
  // Releases every idle resource of every database.
  void DumpUnusedResourcesFromCache();

  float GetClock() const { return clock_; }
  bool IsBackgroundLoading() const { return (flags_ & 1) != 0; }
  uint32_t GetMemoryLimit() const { return memoryLimit_; }
  ResourceBin* GetBin() const { return bin_; }
  const std::vector<ResourceDatabase*>& GetDatabases() const { return databases_; }

  struct Totals {
    int64_t registered = 0, registeredSize = 0;
    int64_t resident = 0, residentSize = 0;
    int64_t parked = 0, parkedSize = 0;
  };
  Totals GetTotals() const;

  // For resources and databases.
  void AddDatabase(ResourceDatabase* db);
  void RemoveDatabase(ResourceDatabase* db);
  void QueueLoad(Resource* resource);
  void GiveUp(Resource* resource);
  bool CancelLoad(Resource* resource);
  ResourceLoader* GetLoader() const { return loader_; }
  bool TakeCompleted(Resource* resource);
  void PostLoaded(Resource* resource);
  void BeginLoad(Resource* resource);
  void EndLoad(Resource* resource);
  // Callers of BeginLoad waiting at the gate now.
  size_t GetGateWaiters() const;
  // Nest; any thread may pause (a database is deleted on whichever thread owns it).
  void Pause();
  void Resume();
  void AddRegistered(Resource* r);
  void SubRegistered(Resource* r);
  void AddResident(Resource* r);
  void SubResident(Resource* r);
  void AddParked(Resource* r);
  void SubParked(Resource* r);

 private:
  std::vector<ResourceDatabase*> databases_;
  const Options* options_ = nullptr;
  ResourceBin* bin_ = nullptr;
  uint8_t flags_ = 0;
  std::vector<Resource*> completion_;
  mutable CriticalSection completionLock_;
  // The load gate: one reader per resource, at most eight at a time.
  mutable std::mutex gateMutex_;
  std::condition_variable gateFree_;
  std::vector<Resource*> reading_;
  size_t gateWaiters_ = 0;
  float clock_ = 0;
  float nextCheck_ = 0;
  mutable CriticalSection totalsLock_;
  Totals totals_;
  uint32_t memoryLimit_ = 30000000;
  std::atomic<int> pauseDepth_{0};
  ResourceLoader* loader_ = nullptr;
  ResourceSystemTask* task_ = nullptr;
};

}  // namespace Brov
