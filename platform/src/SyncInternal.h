#pragma once
// Shared state of the waitable objects and the threads. Each object has a lock of its own that
// guards its state, so that threads working on different objects never wait on each other. A
// wait over several objects holds their locks together (taken in address order) while it checks
// and registers, and sleeps on a word of its thread's record that every object it registered
// with bumps when it changes. The record also lists the mutexes its thread owns (handed on as
// abandoned when the thread ends); only that thread touches the list. The registry of every
// live object (for named mutexes and the fork handlers) has a lock of its own.
//
// What the thread sanitizer sees: the objects' locks are words of their own (a futex), taken
// out of its view together with everything done under them, so that a lock two threads both
// took orders nothing between them, and so that a wait over 64 objects or a fork that holds
// every object's lock holds none that the sanitizer counts (it keeps a bounded number of held
// locks a thread). The orders the program does give are told by hand (HiddenLock.h) on the
// object's address: a set, a release or an owner's end marks a release, a successful take an
// acquire, and the creation of a named mutex is released to the threads that later open it by
// its name. Nothing else orders two threads.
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

// Each object's lock, with the stretch out of the sanitizer's view that it opens and closes.
void LockObject(WaitObject* object);
void UnlockObject(WaitObject* object);
// The bare lock word, for callers that have opened that stretch themselves (a wait over several
// objects opens one for all of them, a fork one for every object).
void LockWord(WaitObject* object);
bool TryLockWord(WaitObject* object);
void UnlockWord(WaitObject* object);

// A hand-over through the object, told to the sanitizer from inside one hidden stretch (one
// object's lock, or one wait's): the stretch is left for the mark, which it would swallow.
inline void ReleaseFromInside(void* address) {
  HideEnd();
  MarkRelease(address);
  HideBegin();
}

inline void AcquireFromInside(void* address) {
  HideEnd();
  MarkAcquire(address);
  HideBegin();
}

// The object's kind, read out of the sanitizer's view like the rest of its state (whoever frees
// the object is not ordered after every thread that looked at it).
Kind KindOf(const WaitObject* object);

// All below run with the object's lock held.
void Link(WaitObject* object, WaitLink* link, ThreadRecord* waiter);
void Unlink(WaitObject* object, WaitLink* link);
// Wakes every thread registered with the object.
void Notify(WaitObject* object);
// Drops one reference; true when it was the last and the caller is to destroy the object once
// it has let go of its lock. A mutex that a thread owns (the caller too) is left to its owner to
// free at its last release or its end (a named one gives up its name and file at once). For a
// named mutex the caller holds the creation lock (taken before the object's) and destroys the
// object before letting go of it, so that no creation meets a dying named mutex and no fork
// falls inside the destroy.
bool DropRef(WaitObject* object);
// The registry's lock (every live object), taken out of the sanitizer's view; no object's lock is
// taken inside it.
extern pthread_mutex_t gRegistryLock;
// The creation lock of named mutexes (the first lock of every path that creates one or drops
// the last reference to one), taken out of the sanitizer's view.
void LockCreation();
void UnlockCreation();
// Closes one handle: drops its reference and destroys the object when it was the last.
void CloseReference(WaitObject* object);
// The number of live objects in the process.
unsigned LiveObjects();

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
  // The object's lock: 0 free, 1 held, 2 held with sleepers on the futex.
  std::atomic<uint32_t> lock{0};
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
  // Its last reference went while a thread owned it: the owner frees it when it lets go or
  // ends (a named one has given up its name and file already).
  bool orphaned = false;
  WaitObject* ownedPrev = nullptr;  // the owner's list, touched only by the owner
  WaitObject* ownedNext = nullptr;

  // NamedMutex; the path is read and changed under the creation lock only.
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
