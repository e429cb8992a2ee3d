#pragma once
// Shared state of the waitable objects and the threads: one process-wide lock guards every
// object; each thread has a record with its own condition variable, on which it sleeps while
// it waits, and the list of mutexes it owns (handed on as abandoned when it ends).
#include <pthread.h>

#include <cstdint>

#include "platform/Sync.h"
#include "platform/Thread.h"

namespace platform::detail {

enum class Kind : uint8_t { Event, Semaphore, Mutex, NamedMutex, Thread };
enum class ThreadState : uint8_t { Suspended, Running, Cancelled, Ended };

struct ThreadRecord {
  ThreadRecord();
  ~ThreadRecord();
  pthread_cond_t cond;
  WaitObject* owned = nullptr;  // mutexes this thread owns, linked through ownedNext
};

// A registration of a waiting thread on one object.
struct WaitLink {
  ThreadRecord* waiter = nullptr;
  WaitLink* prev = nullptr;
  WaitLink* next = nullptr;
};

extern pthread_mutex_t gLock;
// Exit code given to ExitThread by the calling thread.
extern thread_local uint32_t tExitCode;

// The calling thread's record.
ThreadRecord& Self();

// All below run with gLock held.
void Link(WaitObject* object, WaitLink* link, ThreadRecord* waiter);
void Unlink(WaitObject* object, WaitLink* link);
void Notify(WaitObject* object);
void Unref(WaitObject* object);
// Hands every mutex the thread still owns on as abandoned.
void AbandonOwned(ThreadRecord* record);
WaitObject* NewObject(Kind kind);

struct LockGuard {
  LockGuard() { pthread_mutex_lock(&gLock); }
  ~LockGuard() { pthread_mutex_unlock(&gLock); }
  LockGuard(const LockGuard&) = delete;
  LockGuard& operator=(const LockGuard&) = delete;
};

}  // namespace platform::detail

namespace platform {

struct WaitObject {
  detail::Kind kind;
  int refs = 1;
  detail::WaitLink* waiters = nullptr;
  WaitObject* allPrev = nullptr;  // every live object, for the fork handlers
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
  WaitObject* ownedPrev = nullptr;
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
