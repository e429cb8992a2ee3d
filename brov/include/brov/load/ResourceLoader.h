#pragma once
// The resource system's loader thread and its queue: a heap of at most 5000 resources ordered
// so that long-waiting and high-priority requests come first.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "brov/hub/Task.h"

namespace Brov {

class Resource;
class ResourceSystem;
class Thread;

class ResourceLoader {
 public:
  static constexpr size_t kMaxQueued = 5000;

  explicit ResourceLoader(ResourceSystem* system);
  // Stops the thread and gives back the queue's references.
  ~ResourceLoader();
  ResourceLoader(const ResourceLoader&) = delete;
  ResourceLoader& operator=(const ResourceLoader&) = delete;

  void Start();
  // Queues a resource (one reference held by the queue, state 2); a full queue leaves it.
  void Enqueue(Resource* resource);
  // Takes a queued resource out (its queue reference dropped); whether it was queued.
  bool Cancel(Resource* resource);
  // For a caller that reads the resource itself: a queued one leaves the queue (state 5); for
  // the one being read now the caller waits until the thread is done with it.
  void GiveUp(Resource* resource);
  // While paused the thread starts no resource; Pause waits for the one being read.
  void Pause();
  void Resume();
  // Whether a pause holds: the thread starts no resource until it is resumed.
  bool IsPaused() const;
  size_t GetQueued() const;

 private:
  static uint32_t ThreadProc(void* self);
  void Run();
  bool CancelLocked(Resource* resource);

  ResourceSystem* system_;
  Thread* thread_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Resource*> heap_;
  Resource* current_ = nullptr;
  int pauseDepth_ = 0;
  bool stop_ = false;
};

// The periodic task that drives the resource system.
class ResourceSystemTask : public Task {
 public:
  explicit ResourceSystemTask(ResourceSystem* system);
  int Run(void* argument) override;

 private:
  ResourceSystem* system_;
  double last_;
};

}  // namespace Brov
