#pragma once
// Shared state of the waitable objects and the threads. Each object has a lock of its own that
// guards its state, so that threads working on different objects never wait on each other, and
// the thread sanitizer sees an order only between threads that use the same object. A wait
// over several objects holds their locks together (taken in address order) while it checks
// and registers, and sleeps on a word of its thread's record that every object it registered
// with bumps when it changes. The record also lists the mutexes its thread owns (handed on as
// abandoned when the thread ends); only that thread touches the list. The registry of every
// live object (for named mutexes and the fork handlers) has a lock of its own, hidden from the
// sanitizer: it orders the platform's bookkeeping, not the program's data.
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <cstdint>

#include "platform/HiddenLock.h"
#include "platform/Sync.h"
#include "platform/Thread.h"

namespace platform::detail {

enum class Kind : uint8_t { Event, Semaphore, Mutex, NamedMutex, Thread };
enum class ThreadState : uint8_t { Suspended, Running, Cancelled, Ended };

struct ThreadRecord {
  ~ThreadRecord();
  // Bumped by every object this thread waits on when it changes; the thread sleeps on it.
  std::atomic<uint32_t> wakes{0};
  WaitObject* owned = nullptr;  // mutexes this thread owns, linked through ownedNext
};

// A registration of a waiting thread on one object.
struct WaitLink {
  ThreadRecord* waiter = nullptr;
  WaitLink* prev = nullptr;
  WaitLink* next = nullptr;
};

// Exit code given to ExitThread by the calling thread.
extern thread_local uint32_t tExitCode;

// The calling thread's record.
ThreadRecord& Self();

// A new object with one reference, in the registry; a named mutex comes with its file.
WaitObject* NewObject(Kind kind, int fd = -1, char* path = nullptr);
// Frees an object whose last reference is gone; runs with no object's lock held.
void DestroyObject(WaitObject* object);

// Each object's lock: the order between the threads that use it.
void LockObject(WaitObject* object);
void UnlockObject(WaitObject* object);

// All below run with the object's lock held.
void Link(WaitObject* object, WaitLink* link, ThreadRecord* waiter);
void Unlink(WaitObject* object, WaitLink* link);
// Wakes every thread registered with the object.
void Notify(WaitObject* object);
// Drops one reference; true when it was the last and the caller is to destroy the object once
// it has let go of its lock. A mutex another thread owns is left to that thread to free.
bool DropRef(WaitObject* object);

// Sleeps until the record is bumped past seen (read under the locks of the objects it waits
// on, before letting go of them) or the monotonic deadline passes (null: no deadline).
void Sleep(ThreadRecord* me, uint32_t seen, const timespec* deadline);

// Hands every mutex the thread still owns on as abandoned; runs on that thread, with no lock.
void AbandonOwned(ThreadRecord* record);

// Holds one object's lock for a scope.
class ObjectGuard {
 public:
  explicit ObjectGuard(WaitObject* object) : object_(object) { LockObject(object_); }
  ~ObjectGuard() { UnlockObject(object_); }
  ObjectGuard(const ObjectGuard&) = delete;
  ObjectGuard& operator=(const ObjectGuard&) = delete;

 private:
  WaitObject* object_;
};

}  // namespace platform::detail

namespace platform {

struct WaitObject {
  pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
  detail::Kind kind;
  // Changed atomically so that the registry's look-up of a named mutex can take a reference
  // without the object's lock; everything else below is guarded by the lock.
  std::atomic<int> refs{1};
  detail::WaitLink* waiters = nullptr;
  WaitObject* allPrev = nullptr;  // the registry, under its own lock
  WaitObject* allNext = nullptr;

  // Event
  bool manualReset = false;
  bool signalled = false;

  // Semaphore
  int32_t count = 0;
  int32_t maximum = 0;

  // Mutex and NamedMutex
  detail::ThreadRecord* owner = nullptr;
  uint32_t recursion = 0;
  bool abandoned = false;  // unnamed only; a named mutex keeps this in its file
  // Its last handle was closed while another thread owned it: that thread frees it.
  bool orphaned = false;
  WaitObject* ownedPrev = nullptr;  // the owner's list, touched only by the owner
  WaitObject* ownedNext = nullptr;

  // NamedMutex
  int fd = -1;
  char* path = nullptr;

  // Thread
  detail::ThreadState state = detail::ThreadState::Running;
  bool startCancelled = false;  // ended by CancelThreadStart, the procedure never ran
  uint32_t exitCode = StillActive;
  uint32_t threadId = 0;
  ThreadProcedure procedure = nullptr;
  void* argument = nullptr;
};

}  // namespace platform
