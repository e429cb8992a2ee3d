/*
 * Coordinates the loading, parking and memory accounting of resources across the registered
 * databases. Loaded resources arrive from the loader in completion_, and Update completes them in
 * batches, lets the bin evict what has expired and, when over the memory limit, asks the databases
 * to park idle resources. The bin holds parked resources until they are reused or evicted; the
 * totals follow registered, resident and parked ones under their own lock. Init has to run before
 * Get returns a system, and it creates the bin, the loader and the task.
 */
#include "brov/load/ResourceSystem.h"

#include <algorithm>

#include "brov/base/Options.h"
#include "brov/base/Profiler.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/load/ResourceLoader.h"
#include "brov/base/Time.h"
#include "brov/base/SyncLock.h"

namespace Brov {

namespace {
ResourceSystem* g_system = nullptr;
constexpr size_t kMaxReaders = 8;
}  // namespace

// ---- bins -----------------------------------------------------------------------------------

void ResourceBin::Init(const Options*) {}

bool ResourceBin::Reuse(Resource* resource) {
  if (ResourceSystem* system = ResourceSystem::Get()) system->SubParked(resource);
  resource->state_ = Resource::kAvailable;
  return true;
}

// Only takes the resource out of the parked totals; its state stays kInactive, so the caller has
// to drop it or set a new state.
void ResourceBin::Remove(Resource* resource) {
  if (ResourceSystem* system = ResourceSystem::Get()) system->SubParked(resource);
}

void ResourceBin::Add(Resource* resource) {
  resource->state_ = Resource::kInactive;
  if (ResourceSystem* system = ResourceSystem::Get()) system->AddParked(resource);
}

void ResourceBin::Process(float) {}

bool ResourceBinInstant::Reuse(Resource*) { return false; }

void ResourceBinInstant::Add(Resource*) {
  // Keeps nothing: the resource stays as it is and never enters the parked totals.
}

ResourceBinCache::ResourceBinCache() = default;

void ResourceBinCache::Init(const Options* options) {
  if (!options) return;
  options->GetFloat("ResourceBinProcessTime", processInterval_, 0.5f);
  options->GetFloat("ResourceBinOldest", age_, 10.0f);
  options->GetInt("ResourceBinMaxDeleted", maxDeleted_, 5);
  // At least 1, because Process divides by maxDeleted_.
  if (maxDeleted_ < 1) maxDeleted_ = 1;
}

bool ResourceBinCache::Reuse(Resource* resource) {
  SyncLock guard(&lock_);
  // An evicted resource has already left the parked totals, so reusing it would subtract it twice.
  if (resource->state_ == Resource::kDelete) return false;
  parked_.erase(std::remove(parked_.begin(), parked_.end(), resource), parked_.end());
  return ResourceBin::Reuse(resource);
}

void ResourceBinCache::Remove(Resource* resource) {
  SyncLock guard(&lock_);
  parked_.erase(std::remove(parked_.begin(), parked_.end(), resource), parked_.end());
  ResourceBin::Remove(resource);
}

void ResourceBinCache::Add(Resource* resource) {
  SyncLock guard(&lock_);
  ResourceBin::Add(resource);
  // While parked, priority_ holds the bin clock time at which the resource expires. With clock_ at
  // 100, age_ at 10 and a draw of 5000, that is 110 plus half of spread_; the random part keeps
  // resources parked together from all expiring together.
  resource->priority_ = clock_ + age_ + spread_ * static_cast<float>(rand_.NextInt(0, 9999)) / 10000.0f;
  parked_.push_back(resource);
}

unsigned int ResourceBinCache::GetCount() const {
  SyncLock guard(&lock_);
  return static_cast<unsigned>(parked_.size());
}

void ResourceBinCache::Evict(Resource* resource) {
  if (ResourceSystem* system = ResourceSystem::Get()) system->SubParked(resource);
  // kDelete makes a lookup pass over the resource while it still stands in its database's table,
  // until ReleaseEvicted removes it.
  resource->state_ = Resource::kDelete;
  while (!resource->redirections_.empty()) {
    RedirResource* redir = resource->redirections_.back();
    // Setting the count to 1 makes this DropRef the last one, whatever references the redirection
    // had. The loop ends because a dropped redirection leaves redirections_.
    redir->references_ = 1;
    redir->DropRef();
  }
}

// Called after the bin's lock is released. Lookups hold the database's lock while they call into
// the bin, so taking that lock here under the bin's would reverse the order and could deadlock.
void ResourceBinCache::ReleaseEvicted(std::vector<Resource*>& evicted) {
  for (Resource* r : evicted) {
    const ResourceDatabase* db = r->database_;
    if (!db) continue;
    SyncLock guard(&db->lock_);
    if (r->users_ == 0) {
      // Remove locks db->lock_ again, so that lock must allow re-entry by the same thread. The
      // resource leaves the table before DropRef, so no lookup can find it once it may be
      // destroyed.
      db->Remove(r);
      r->database_ = nullptr;
      r->DropRef();
    }
  }
}

void ResourceBinCache::Process(float dt) {
  clock_ += dt;
  if (clock_ - lastProcess_ <= processInterval_) return;
  lastProcess_ = clock_;
  std::vector<Resource*> evicted;
  {
    SyncLock guard(&lock_);
    if (parked_.empty()) return;
    // Latest expiry first, so the next to expire stand at the back, where pop_back is cheap.
    std::sort(parked_.begin(), parked_.end(), [](Resource* a, Resource* b) { return a->priority_ > b->priority_; });
    size_t k = static_cast<size_t>(static_cast<float>(parked_.size()) * fraction_);
    size_t n;
    float slack;
    // A larger bin evicts more per pass and somewhat early. With maxDeleted_ 5, a k of 3 allows 5
    // evictions up to 1 second ahead of expiry; a k of 20 allows 20, up to 4 seconds ahead.
    if (k <= static_cast<size_t>(maxDeleted_)) {
      n = static_cast<size_t>(maxDeleted_);
      slack = 1.0f;
    } else {
      n = k;
      slack = static_cast<float>(k) / static_cast<float>(maxDeleted_);
    }
    n = std::min(n, parked_.size());
    while (n > 0 && !parked_.empty() && parked_.back()->priority_ - slack <= clock_) {
      Resource* r = parked_.back();
      parked_.pop_back();
      Evict(r);
      evicted.push_back(r);
      --n;
    }
  }
  ReleaseEvicted(evicted);
}

void ResourceBinCache::Flush() {
  std::vector<Resource*> evicted;
  {
    SyncLock guard(&lock_);
    for (Resource* r : parked_) {
      Evict(r);
      evicted.push_back(r);
    }
    parked_.clear();
  }
  ReleaseEvicted(evicted);
}

// ---- the system -----------------------------------------------------------------------------

ResourceSystem::ResourceSystem() = default;

// The loader goes first, since its thread calls PostLoaded on this system. g_system is cleared
// last, so code run by the references dropped here can still reach the system through Get.
ResourceSystem::~ResourceSystem() {
  delete loader_;  // stops the thread; the queue gives its references back
  loader_ = nullptr;
  delete task_;
  task_ = nullptr;
  delete bin_;
  bin_ = nullptr;
  if (g_system == this) g_system = nullptr;
}

ResourceSystem* ResourceSystem::Get() { return g_system; }

const Options* ResourceSystem::GetOptions() { return g_system ? g_system->options_ : nullptr; }

void ResourceSystem::Init(const Options* options) {
  g_system = this;
  flags_ |= 1;
  totals_ = Totals();
  options_ = options;
  ResourceBin* bin;
  if (options) {
    bool caching = true;
    options->GetBool("ResourceCaching", caching, true);
    // Bit 1 of flags_ stands for loading in the background; without it no loader is created and
    // QueueLoad does nothing.
    if (!caching) flags_ &= ~1;
    int megabytes = 30;
    options->GetInt("ResourceMemory", megabytes, 30);
    if (megabytes <= 10) megabytes = 10;
    // Decimal megabytes, never under 10: a setting of 30 gives 30000000 bytes, a setting of 4
    // gives 10000000.
    memoryLimit_ = static_cast<uint32_t>(megabytes) * 1000000u;
    if (options->IsSet("ResourceInstantBin")) bin = new ResourceBinInstant;
    else bin = new ResourceBinCache;
  } else {
    bin = new ResourceBinCache;
  }
  delete bin_;
  bin_ = bin;
  bin_->Init(options);
  if ((flags_ & 1) && !loader_) {
    loader_ = new ResourceLoader(this);
    loader_->Start();
  }
  if (!task_) task_ = new ResourceSystemTask(this);
}

ResourceSystem::Totals ResourceSystem::GetTotals() const {
  SyncLock guard(&totalsLock_);
  return totals_;
}

void ResourceSystem::AddDatabase(ResourceDatabase* db) { databases_.push_back(db); }

void ResourceSystem::RemoveDatabase(ResourceDatabase* db) {
  for (ResourceDatabase* other : databases_)
    if (other != db) other->DropRedirectionsInto(db);
  databases_.erase(std::remove(databases_.begin(), databases_.end(), db), databases_.end());
}

void ResourceSystem::QueueLoad(Resource* resource) {
  // Without a loader thread a resource is read when it is locked.
  if ((flags_ & 1) && loader_) loader_->Enqueue(resource);
}

void ResourceSystem::GiveUp(Resource* resource) {
  if ((flags_ & 1) && loader_) loader_->GiveUp(resource);
}

bool ResourceSystem::CancelLoad(Resource* resource) { return loader_ && loader_->Cancel(resource); }

// True means the resource was still waiting for Update, which will now not complete it; that is
// left to the caller.
bool ResourceSystem::TakeCompleted(Resource* resource) {
  SyncLock guard(&completionLock_);
  auto it = std::find(completion_.begin(), completion_.end(), resource);
  if (it == completion_.end()) return false;
  completion_.erase(it);
  return true;
}

void ResourceSystem::PostLoaded(Resource* resource) {
  SyncLock guard(&completionLock_);
  // A resource that left kLoading during its read was claimed by someone else and is not queued
  // for completion.
  if (resource->state_ != Resource::kLoading) return;
  completion_.push_back(resource);
  resource->state_ = Resource::kLoaded;
}

// Admits at most kMaxReaders at a time and never one resource twice. Each call needs its EndLoad;
// a thread that begins the same resource again before that waits forever.
void ResourceSystem::BeginLoad(Resource* resource) {
  std::unique_lock<std::mutex> lock(gateMutex_);
  ++gateWaiters_;
  gateFree_.wait(lock, [&] {
    return reading_.size() < kMaxReaders && std::find(reading_.begin(), reading_.end(), resource) == reading_.end();
  });
  --gateWaiters_;
  reading_.push_back(resource);
}

size_t ResourceSystem::GetGateWaiters() const {
  std::lock_guard<std::mutex> lock(gateMutex_);
  return gateWaiters_;
}

void ResourceSystem::EndLoad(Resource* resource) {
  {
    std::lock_guard<std::mutex> lock(gateMutex_);
    auto it = std::find(reading_.begin(), reading_.end(), resource);
    if (it != reading_.end()) reading_.erase(it);
  }
  // Waiters wait for different resources, so waking just one might pick a thread that still cannot
  // go on while another could.
  gateFree_.notify_all();
}

// The loader counts the pauses under its own lock, so every pause and resume goes to it: two
// threads pausing at once both wait for the read in progress.
void ResourceSystem::Pause() {
  ++pauseDepth_;
  if (loader_) loader_->Pause();
}
void ResourceSystem::Resume() {
  int depth = pauseDepth_.load();
  // A failed exchange reloads depth, so the count never goes below 0. If two threads resume at
  // depth 1, one swaps in 0 and the other sees 0, leaves the loop and does not resume the loader.
  while (depth > 0 && !pauseDepth_.compare_exchange_weak(depth, depth - 1)) {
  }
  if (depth > 0 && loader_) loader_->Resume();
}

void ResourceSystem::AddRegistered(Resource* r) {
  SyncLock guard(&totalsLock_);
  ++totals_.registered;
  // A size of -1 means none is known: the resource is counted, but adds no bytes. The matching
  // subtraction asks for the size again, so it must not change in between.
  if (r->GetSize() != -1) totals_.registeredSize += r->GetSize();
}
void ResourceSystem::SubRegistered(Resource* r) {
  SyncLock guard(&totalsLock_);
  --totals_.registered;
  if (r->GetSize() != -1) totals_.registeredSize -= r->GetSize();
}
void ResourceSystem::AddResident(Resource* r) {
  SyncLock guard(&totalsLock_);
  ++totals_.resident;
  if (r->GetDataSize() != -1) totals_.residentSize += r->GetDataSize();
}
void ResourceSystem::SubResident(Resource* r) {
  SyncLock guard(&totalsLock_);
  --totals_.resident;
  if (r->GetDataSize() != -1) totals_.residentSize -= r->GetDataSize();
}
void ResourceSystem::AddParked(Resource* r) {
  SyncLock guard(&totalsLock_);
  ++totals_.parked;
  if (r->GetSize() != -1) totals_.parkedSize += r->GetSize();
  if (r->GetDataSize() != -1) totals_.parkedSize += r->GetDataSize();
}
void ResourceSystem::SubParked(Resource* r) {
  SyncLock guard(&totalsLock_);
  --totals_.parked;
  if (r->GetSize() != -1) totals_.parkedSize -= r->GetSize();
  if (r->GetDataSize() != -1) totals_.parkedSize -= r->GetDataSize();
}

void ResourceSystem::Update(float dt) {
  BROV_PROFILE_ZONE("ResourceSystem::Update", 0);
  if (loader_ && loader_->GetQueued() > 0) Time::Delay(5);
  // Complete a batch: a quarter of what waits, at least five.
  std::vector<Resource*> batch;
  {
    SyncLock guard(&completionLock_);
    // With 3 waiting all 3 are taken, with 12 it is 5, with 40 it is 10. The batch leaves the list
    // first, so that completionLock_ is not held while resources complete.
    size_t n = std::min(completion_.size(), std::max<size_t>(5, completion_.size() / 4));
    batch.assign(completion_.begin(), completion_.begin() + static_cast<long>(n));
    completion_.erase(completion_.begin(), completion_.begin() + static_cast<long>(n));
  }
  for (Resource* r : batch) {
    if (r->state_ == Resource::kReady || r->state_ == Resource::kInactive) continue;
    BeginLoad(r);
    // Checked again because BeginLoad may have waited while another thread completed this
    // resource.
    if (r->state_ == Resource::kLoaded) r->Complete();
    EndLoad(r);
  }
  if (bin_) bin_->Process(dt);
  clock_ += dt;
  if (clock_ > nextCheck_) {
    Totals t = GetTotals();
    if (t.registeredSize - t.parkedSize + t.residentSize > static_cast<int64_t>(memoryLimit_)) {
      int64_t excess = t.registeredSize + t.residentSize - static_cast<int64_t>(memoryLimit_);
      for (ResourceDatabase* db : databases_) {
        if (excess <= 0) break;
        // FreeMemory lowers excess by what it parks, so later databases are asked only for the
        // rest.
        db->FreeMemory(excess);
      }
    }
    nextCheck_ = clock_ + 0.1f;
  }
}

void ResourceSystem::DumpUnusedResourcesFromCache() {
  Pause();
  for (ResourceDatabase* db : databases_) {
    // ReleaseIdle takes no lock itself and relies on the caller holding the database's.
    SyncLock guard(&db->lock_);
    db->ReleaseIdle();
  }
  // Comes after the databases, since ReleaseIdle leaves parked resources to the bin, and outside
  // their locks, which Flush takes itself. An instant bin holds nothing to flush.
  if (auto* cache = dynamic_cast<ResourceBinCache*>(bin_)) cache->Flush();
  Resume();
}

}  // namespace Brov
