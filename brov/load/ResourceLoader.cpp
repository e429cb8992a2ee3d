/*
 * Reads queued resources one at a time on a background thread. Enqueue puts a resource on the heap
 * with a reference of its own; Run picks the one with the highest key, reads it without holding
 * mutex_ and passes it to the system through PostLoaded, to be completed later in Update. Cancel
 * and GiveUp take a resource back out of the queue, while GiveUp and Pause can also wait for a
 * read in progress, which current_ marks. The task at the end drives Update with the elapsed time.
 */
#include "brov/load/ResourceLoader.h"

#include <algorithm>
#include <cstdio>

#include "brov/base/Thread.h"
#include "brov/base/Time.h"
#include "brov/load/Resource.h"
#include "brov/load/ResourceSystem.h"

namespace Brov {

namespace {
bool KeyLess(const Resource* a, const Resource* b) { return a->GetQueueKey() < b->GetQueueKey(); }
}  // namespace

ResourceLoader::ResourceLoader(ResourceSystem* system) : system_(system) {}

ResourceLoader::~ResourceLoader() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  if (thread_) {
    thread_->Terminate();
    delete thread_;
  }
  std::vector<Resource*> queued;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queued.swap(heap_);
  }
  // The queue is emptied under mutex_, but its references are dropped after the unlock, so a
  // resource destroyed by DropRef runs no code under the loader's lock.
  for (Resource* r : queued) {
    if (r->state_ == Resource::kCached) r->state_ = Resource::kReady;
    r->DropRef();
  }
}

void ResourceLoader::Start() {
  if (!thread_) thread_ = new Thread(&ResourceLoader::ThreadProc, this, true);
}

uint32_t ResourceLoader::ThreadProc(void* self) {
  static_cast<ResourceLoader*>(self)->Run();
  return 0;
}

void ResourceLoader::Run() {
  for (;;) {
    Resource* r = nullptr;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // Bounded waits, so that a stop request is seen.
      changed_.wait_for(lock, std::chrono::milliseconds(1000),
                        [&] { return stop_ || (!heap_.empty() && pauseDepth_ == 0); });
      if (stop_) return;
      if (heap_.empty() || pauseDepth_ != 0) continue;
      // Long-waiting and high-priority resources first.
      float now = static_cast<float>(Time::GetSeconds());
      // Keys depend on the current time, so all are recomputed and the heap rebuilt before each
      // pick. At 15 seconds, a resource created at 10 with priority 0 gets 5; one created at 12
      // with priority 4 gets 7 and goes first.
      for (Resource* q : heap_) q->queueKey_ = now - q->creationTime_ + q->priority_;
      std::make_heap(heap_.begin(), heap_.end(), KeyLess);
      std::pop_heap(heap_.begin(), heap_.end(), KeyLess);
      r = heap_.back();
      heap_.pop_back();
      current_ = r;
      r->state_ = Resource::kLoading;
    }
    // The read runs without mutex_, so others can queue or cancel meanwhile. The resource has left
    // heap_, and only current_ tells them it is busy.
    bool ok = r->Read() == Resource::RES_OK;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!ok) r->state_ = Resource::kInvalid;
      else system_->PostLoaded(r);
    }
    r->DropRef();  // the queue's reference, before anyone waiting goes on
    {
      std::lock_guard<std::mutex> lock(mutex_);
      current_ = nullptr;
    }
    changed_.notify_all();
  }
}

void ResourceLoader::Enqueue(Resource* resource) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A full queue refuses the resource without a word to the caller and leaves its state alone,
    // so a later request can try again.
    if (heap_.size() >= kMaxQueued || resource->state_ == Resource::kCached) return;
    resource->AddRef();
    resource->state_ = Resource::kCached;
    heap_.push_back(resource);
    std::push_heap(heap_.begin(), heap_.end(), KeyLess);
  }
  changed_.notify_all();
}

bool ResourceLoader::CancelLocked(Resource* resource) {
  auto it = std::find(heap_.begin(), heap_.end(), resource);
  if (it == heap_.end()) return false;
  heap_.erase(it);
  std::make_heap(heap_.begin(), heap_.end(), KeyLess);
  return true;
}

bool ResourceLoader::Cancel(Resource* resource) {
  bool found;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    found = CancelLocked(resource);
    if (found && resource->state_ == Resource::kCached) resource->state_ = Resource::kReady;
  }
  // The queue's reference; never the last while the caller still names the resource.
  if (found) resource->DropRef();
  return found;
}

// On return the loader neither queues nor reads the resource. A queued one leaves as kLocking; one
// being read is waited for until Run clears current_.
void ResourceLoader::GiveUp(Resource* resource) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (resource->state_ == Resource::kCached && CancelLocked(resource)) {
    resource->state_ = Resource::kLocking;
    lock.unlock();
    resource->DropRef();
    return;
  }
  if (current_ == resource) {
    std::printf("blocking on resource thread: %s\n", resource->GetName().Text());
    if (thread_) thread_->SetPriority(2);
    changed_.wait(lock, [&] { return current_ != resource; });
    if (thread_) thread_->SetPriority(0);
  }
}

void ResourceLoader::Pause() {
  std::unique_lock<std::mutex> lock(mutex_);
  // Raising the depth before waiting keeps Run from starting another read after the current one.
  // The loader thread must not call this: it would wait for itself.
  ++pauseDepth_;
  changed_.wait(lock, [&] { return current_ == nullptr; });
}

void ResourceLoader::Resume() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pauseDepth_ > 0) --pauseDepth_;
  }
  changed_.notify_all();
}

bool ResourceLoader::IsPaused() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pauseDepth_ != 0;
}

size_t ResourceLoader::GetQueued() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return heap_.size();
}

ResourceSystemTask::ResourceSystemTask(ResourceSystem* system)
    : Task(PString("ResourceSystem"), 5, true), system_(system), last_(Time::GetSeconds()) {}

int ResourceSystemTask::Run(void*) {
  double now = Time::GetSeconds();
  system_->Update(static_cast<float>(now - last_));
  last_ = now;
  return 0;
}

}  // namespace Brov
