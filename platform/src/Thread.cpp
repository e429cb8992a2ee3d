#include "platform/Thread.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "SyncInternal.h"
#include "ThreadMaker.h"

namespace platform {

using namespace detail;

namespace detail {
thread_local uint32_t tExitCode = 0;
}  // namespace detail

namespace {

// Marks the thread ended when its entry leaves, by return or by ExitThread's unwinding.
struct Finisher {
  WaitObject* thread;
  ThreadRecord* self;
  bool returned = false;
  uint32_t code = 0;
  ~Finisher() {
    // Mutexes first, so that whoever sees the end also sees them handed on.
    AbandonOwned(self);
    bool destroy;
    {
      ObjectGuard g(thread);
      ReleaseFromInside(thread);  // to whoever waits for the end
      thread->state = ThreadState::Ended;
      thread->exitCode = returned ? code : tExitCode;
      Notify(thread);
      destroy = DropRef(thread);
    }
    if (destroy) DestroyObject(thread);
  }
};

// Sleeps, with the thread object's lock held on entry and on return, until it changes.
void AwaitChange(WaitObject* t, ThreadRecord* me) {
  const uint32_t seen = me->wakes.load(std::memory_order_relaxed);
  UnlockObject(t);
  Sleep(me, seen, nullptr);
  LockObject(t);
}

void* ThreadMain(void* p) {
  WaitObject* t = static_cast<WaitObject*>(p);
  ThreadRecord* me = &Self();
  WaitLink link;
  ThreadProcedure procedure;
  void* argument;
  {
    LockObject(t);
    t->threadId = static_cast<uint32_t>(gettid());
    Notify(t);  // the creator waits for the id
    if (t->state == ThreadState::Suspended) {
      Link(t, &link, me);
      while (t->state == ThreadState::Suspended) AwaitChange(t, me);
      Unlink(t, &link);
      AcquireFromInside(t);  // from the thread that resumed or cancelled it
    }
    if (t->state == ThreadState::Cancelled) {
      ReleaseFromInside(t);
      t->exitCode = 0;
      t->state = ThreadState::Ended;
      Notify(t);
      const bool destroy = DropRef(t);
      UnlockObject(t);
      if (destroy) DestroyObject(t);
      return nullptr;
    }
    procedure = t->procedure;
    argument = t->argument;
    UnlockObject(t);
  }
  Finisher finisher{t, me};
  finisher.code = procedure(argument);
  finisher.returned = true;
  return nullptr;
}

int NiceFor(int priority) {
  if (priority <= -15) return 19;
  if (priority >= 15) return -20;
  int nice = -priority * 5;
  return nice < -20 ? -20 : (nice > 19 ? 19 : nice);
}

}  // namespace

Handle CreateThread(ThreadProcedure procedure, void* argument, bool suspended, uint32_t* threadId) {
  if (!procedure) return nullptr;
  WaitObject* t = NewObject(Kind::Thread);
  if (!t) return nullptr;
  {
    ObjectGuard g(t);
    t->procedure = procedure;
    t->argument = argument;
    t->state = suspended ? ThreadState::Suspended : ThreadState::Running;
    t->refs.store(2, std::memory_order_relaxed);  // the caller's handle and the running thread
    t->threadId = 0;
  }

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  // At the process's priority, also when a lowered thread asks.
  int rc = ThreadMaker::Create(&attr, ThreadMain, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    DestroyObject(t);
    return nullptr;
  }
  ThreadRecord* me = &Self();
  ObjectGuard g(t);
  WaitLink link;
  Link(t, &link, me);
  while (t->threadId == 0) AwaitChange(t, me);
  Unlink(t, &link);
  if (threadId) *threadId = t->threadId;
  return t;
}

bool ResumeThread(Handle thread) {
  if (!thread || KindOf(thread) != Kind::Thread) return false;
  ObjectGuard g(thread);
  if (thread->startCancelled) return false;
  if (thread->state == ThreadState::Suspended) {
    ReleaseFromInside(thread);
    thread->state = ThreadState::Running;
    Notify(thread);
  }
  return true;
}

bool CancelThreadStart(Handle thread) {
  if (!thread || KindOf(thread) != Kind::Thread) return false;
  ObjectGuard g(thread);
  if (thread->state != ThreadState::Suspended) return false;
  ReleaseFromInside(thread);
  thread->state = ThreadState::Cancelled;
  thread->startCancelled = true;
  Notify(thread);
  return true;
}

bool SetThreadPriority(Handle thread, int priority) {
  if (!thread || KindOf(thread) != Kind::Thread) return false;
  // The threads a lowered thread starts are made by the maker, at the process's priority. Started
  // outside the thread object's lock, which a fork takes after the maker's.
  if (NiceFor(priority) > ThreadMaker::ProcessNice()) ThreadMaker::Prepare();
  ObjectGuard g(thread);
  if (thread->state == ThreadState::Ended || thread->state == ThreadState::Cancelled) return false;
  return setpriority(PRIO_PROCESS, static_cast<id_t>(thread->threadId), NiceFor(priority)) == 0;
}

bool GetExitCodeThread(Handle thread, uint32_t* code) {
  if (!thread || KindOf(thread) != Kind::Thread || !code) return false;
  ObjectGuard g(thread);
  if (thread->state != ThreadState::Ended) {
    *code = StillActive;
    return true;
  }
  // Seeing the end hands over what the thread did, as a wait for it does.
  AcquireFromInside(thread);
  *code = thread->exitCode;
  return true;
}

void ExitThread(uint32_t code) {
  tExitCode = code;
  pthread_exit(nullptr);
}

namespace {

// Bumped in the child of every fork, so that ids cached before it are asked for again.
std::atomic<uint32_t> gForkGeneration{0};

void AfterForkInChild() { gForkGeneration.fetch_add(1, std::memory_order_relaxed); }

pthread_once_t gForkHookOnce = PTHREAD_ONCE_INIT;
std::atomic<bool> gForkHooked{false};

void RegisterForkHook() {
  pthread_atfork(nullptr, nullptr, AfterForkInChild);
  gForkHooked.store(true, std::memory_order_relaxed);
}

// The generation of this moment; the first call registers the fork hook, out of the thread
// sanitizer's view: the first caller is not ordered before every later one.
uint32_t ForkGeneration() {
  if (!gForkHooked.load(std::memory_order_relaxed)) {
    HideBegin();
    pthread_once(&gForkHookOnce, RegisterForkHook);
    HideEnd();
  }
  return gForkGeneration.load(std::memory_order_relaxed);
}

}  // namespace

// The ids are asked of the kernel once a thread (and again after a fork): the database lock
// asks for them on every hold.
uint32_t CurrentThreadId() {
  thread_local uint32_t id = 0;
  thread_local uint32_t generation = 0;
  const uint32_t now = ForkGeneration();
  if (id == 0 || generation != now) {
    id = static_cast<uint32_t>(gettid());
    generation = now;
  }
  return id;
}

uint32_t CurrentProcessId() {
  thread_local uint32_t id = 0;
  thread_local uint32_t generation = 0;
  const uint32_t now = ForkGeneration();
  if (id == 0 || generation != now) {
    id = static_cast<uint32_t>(getpid());
    generation = now;
  }
  return id;
}

bool IsProcessAlive(uint32_t processId) {
  if (processId == 0 || processId > static_cast<uint32_t>(INT_MAX)) return false;
  pid_t pid = static_cast<pid_t>(processId);
  if (kill(pid, 0) != 0 && errno != EPERM) return false;
  // A zombie has ended; only its exit status is left for the parent to collect.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "r");
  if (!f) return false;
  char buffer[512];
  size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = 0;
  // The state follows the command name, which is in parentheses and may hold anything.
  const char* close = std::strrchr(buffer, ')');
  if (!close || close[1] != ' ') return false;
  char state = close[2];
  return state != 'Z' && state != 'X' && state != 0;
}

bool ExecutablePath(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return false;
  ssize_t n = readlink("/proc/self/exe", buffer, size);
  if (n <= 0 || static_cast<uint32_t>(n) >= size) {
    buffer[0] = 0;
    return false;
  }
  buffer[n] = 0;
  return true;
}

}  // namespace platform
