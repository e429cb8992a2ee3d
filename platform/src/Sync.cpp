#include "platform/Sync.h"

#include "platform/SharedMemory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "SyncInternal.h"

namespace platform {
namespace detail {

// The state below has external linkage and constant initialisation on purpose: this library
// is linked statically into the engine's shared libraries and into programs, and the dynamic
// linker then binds every copy of the code to one instance of each variable, so all copies
// share one set of objects, one lock and one record per thread.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
WaitObject* gAll = nullptr;  // every live object
// Serialises the creation of named mutexes in this process (held across the file work, so
// not gLock).
pthread_mutex_t gCreateLock = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t gSetupOnce = PTHREAD_ONCE_INIT;
pthread_key_t gRecordKey;
thread_local ThreadRecord* tSelf = nullptr;

namespace {

void ForkPrepare();
void ForkParent();
void ForkChild();

void DeleteRecord(void* p) { delete static_cast<ThreadRecord*>(p); }

void Setup() {
  pthread_key_create(&gRecordKey, DeleteRecord);
  pthread_atfork(ForkPrepare, ForkParent, ForkChild);
}

}  // namespace

ThreadRecord::ThreadRecord() {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(&cond, &attr);
  pthread_condattr_destroy(&attr);
}

// Runs when the thread ends (the key's destructor).
ThreadRecord::~ThreadRecord() {
  {
    LockGuard g;
    AbandonOwned(this);
  }
  pthread_cond_destroy(&cond);
  tSelf = nullptr;
}

ThreadRecord& Self() {
  if (!tSelf) {
    pthread_once(&gSetupOnce, Setup);
    static_assert(sizeof(ThreadRecord) > 0);
    tSelf = new ThreadRecord;  // a thread without its record cannot wait at all
    pthread_setspecific(gRecordKey, tSelf);
  }
  return *tSelf;
}

void Link(WaitObject* object, WaitLink* link, ThreadRecord* waiter) {
  link->waiter = waiter;
  link->prev = nullptr;
  link->next = object->waiters;
  if (object->waiters) object->waiters->prev = link;
  object->waiters = link;
}

void Unlink(WaitObject* object, WaitLink* link) {
  if (link->prev)
    link->prev->next = link->next;
  else
    object->waiters = link->next;
  if (link->next) link->next->prev = link->prev;
  link->prev = link->next = nullptr;
}

void Notify(WaitObject* object) {
  for (WaitLink* l = object->waiters; l; l = l->next) pthread_cond_signal(&l->waiter->cond);
}

WaitObject* NewObject(Kind kind) {
  pthread_once(&gSetupOnce, Setup);
  WaitObject* o = new (std::nothrow) WaitObject;
  if (!o) return nullptr;
  o->kind = kind;
  LockGuard g;
  o->allNext = gAll;
  if (gAll) gAll->allPrev = o;
  gAll = o;
  return o;
}

namespace {

// ---- ownership lists -------------------------------------------------------------------

void AddOwned(ThreadRecord* record, WaitObject* m) {
  m->owner = record;
  m->ownedPrev = nullptr;
  m->ownedNext = record->owned;
  if (record->owned) record->owned->ownedPrev = m;
  record->owned = m;
}

void RemoveOwned(WaitObject* m) {
  ThreadRecord* record = m->owner;
  if (!record) return;
  if (m->ownedPrev)
    m->ownedPrev->ownedNext = m->ownedNext;
  else
    record->owned = m->ownedNext;
  if (m->ownedNext) m->ownedNext->ownedPrev = m->ownedPrev;
  m->ownedPrev = m->ownedNext = nullptr;
  m->owner = nullptr;
  m->recursion = 0;
}

// ---- the file behind a named mutex ---------------------------------------------------------
// Byte 0: locked exclusively by the process that holds the mutex; its content is 1 while
// held, so a taker that finds 1 knows the last holder ended without releasing.
// Byte 1: locked shared by every process that has the mutex open; a creator that can lock it
// exclusively is alone and starts the mutex afresh.
// Byte 2: locked exclusively around that check, so two creators do not both see it new.
// The locks belong to the open file description, so the kernel drops them when a process
// ends, however it ends.

constexpr off_t kHeldByte = 0;
constexpr off_t kHandleByte = 1;
constexpr off_t kGuardByte = 2;

bool FileLock(int fd, off_t byte, short type, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

bool ReadHeld(int fd) {
  unsigned char b = 0;
  return pread(fd, &b, 1, kHeldByte) == 1 && b != 0;
}

void WriteHeld(int fd, bool held) {
  unsigned char b = held ? 1 : 0;
  if (pwrite(fd, &b, 1, kHeldByte) != 1) {
    // The flag only tells the next taker about an abandonment; the lock itself still works.
  }
}

// Takes the process-wide part of a named mutex; *abandoned when the last holder ended
// holding it.
bool TakeNamedFile(WaitObject* m, bool* abandoned) {
  if (!FileLock(m->fd, kHeldByte, F_WRLCK, false)) return false;
  *abandoned = ReadHeld(m->fd);
  WriteHeld(m->fd, true);
  return true;
}

// Gives the process-wide part back; leaving the flag set hands it on as abandoned.
void ReleaseNamedFile(WaitObject* m, bool abandon) {
  if (!abandon) WriteHeld(m->fd, false);
  FileLock(m->fd, kHeldByte, F_UNLCK, false);
}

void DestroyObject(WaitObject* o) {
  if (o->kind == Kind::Mutex || o->kind == Kind::NamedMutex) {
    if (o->owner) {
      RemoveOwned(o);
      if (o->kind == Kind::NamedMutex) ReleaseNamedFile(o, true);
    }
  }
  if (o->fd >= 0) {
    // The last process to close it removes the file, under the guard so that no creator is
    // between its open and its check (a creator that opened the file before it was removed
    // finds the path gone or changed and opens again).
    if (o->kind == Kind::NamedMutex && FileLock(o->fd, kGuardByte, F_WRLCK, false)) {
      struct stat mine, named;
      if (FileLock(o->fd, kHandleByte, F_WRLCK, false) && fstat(o->fd, &mine) == 0 && stat(o->path, &named) == 0 &&
          mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
        unlink(o->path);
      FileLock(o->fd, kGuardByte, F_UNLCK, false);
    }
    close(o->fd);
  }
  std::free(o->path);
  if (o->allPrev)
    o->allPrev->allNext = o->allNext;
  else
    gAll = o->allNext;
  if (o->allNext) o->allNext->allPrev = o->allPrev;
  delete o;
}

// ---- taking objects ------------------------------------------------------------------------

bool CanTake(const WaitObject* o, const ThreadRecord* me) {
  switch (o->kind) {
    case Kind::Event: return o->signalled;
    case Kind::Semaphore: return o->count > 0;
    case Kind::Mutex: return !o->owner || o->owner == me;
    case Kind::Thread: return o->state == ThreadState::Ended;
    case Kind::NamedMutex: return false;  // decided by TakeOne (needs the file)
  }
  return false;
}

struct Taken {
  bool abandoned = false;
  bool fresh = false;  // a mutex that was not already held by this thread
};

bool TakeOne(WaitObject* o, ThreadRecord* me, Taken* t) {
  *t = Taken{};
  switch (o->kind) {
    case Kind::Event:
      if (!o->signalled) return false;
      if (!o->manualReset) o->signalled = false;
      return true;
    case Kind::Semaphore:
      if (o->count <= 0) return false;
      --o->count;
      return true;
    case Kind::Thread:
      return CanTake(o, me);
    case Kind::Mutex:
    case Kind::NamedMutex:
      if (o->owner == me) {
        if (o->recursion >= 0x7FFFFFFFu) return false;
        ++o->recursion;
        return true;
      }
      if (o->owner) return false;
      if (o->kind == Kind::NamedMutex) {
        if (!TakeNamedFile(o, &t->abandoned)) return false;
      } else {
        t->abandoned = o->abandoned;
        o->abandoned = false;
      }
      AddOwned(me, o);
      o->recursion = 1;
      t->fresh = true;
      return true;
  }
  return false;
}

// Undoes TakeOne of a named mutex inside a wait-all that could not complete.
void UndoNamed(WaitObject* o, const Taken& t) {
  if (!t.fresh) {
    --o->recursion;
    return;
  }
  RemoveOwned(o);
  ReleaseNamedFile(o, t.abandoned);
}

// Answers true with *result set when the wait is satisfied.
bool TryWait(uint32_t n, const Handle* h, bool all, ThreadRecord* me, uint32_t* result) {
  Taken t;
  if (!all) {
    for (uint32_t i = 0; i < n; ++i) {
      if (TakeOne(h[i], me, &t)) {
        *result = (t.abandoned ? WaitAbandoned0 : WaitObject0) + i;
        return true;
      }
    }
    return false;
  }
  for (uint32_t i = 0; i < n; ++i)
    if (h[i]->kind != Kind::NamedMutex && !CanTake(h[i], me)) return false;
  Taken taken[MaximumWaitObjects];
  for (uint32_t i = 0; i < n; ++i) {
    if (h[i]->kind != Kind::NamedMutex) continue;
    if (!TakeOne(h[i], me, &taken[i])) {
      for (uint32_t j = 0; j < i; ++j)
        if (h[j]->kind == Kind::NamedMutex) UndoNamed(h[j], taken[j]);
      return false;
    }
  }
  for (uint32_t i = 0; i < n; ++i)
    if (h[i]->kind != Kind::NamedMutex) TakeOne(h[i], me, &taken[i]);
  *result = WaitObject0;
  for (uint32_t i = 0; i < n; ++i) {
    if (taken[i].abandoned) {
      *result = WaitAbandoned0 + i;
      break;
    }
  }
  return true;
}

timespec Now() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts;
}

timespec AddMs(timespec ts, uint64_t ms) {
  ts.tv_sec += static_cast<time_t>(ms / 1000);
  ts.tv_nsec += static_cast<long>((ms % 1000) * 1000000);
  if (ts.tv_nsec >= 1000000000L) {
    ts.tv_nsec -= 1000000000L;
    ++ts.tv_sec;
  }
  return ts;
}

bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// ---- fork ----------------------------------------------------------------------------------
// Only the forking thread lives on in a child: waiter registrations of the others are gone,
// and named mutexes are reopened so that the child is a process of its own towards the
// others (the locks would otherwise be shared with the parent through the description).

void ForkPrepare() {
  pthread_mutex_lock(&gCreateLock);
  pthread_mutex_lock(&gLock);
}

void ForkParent() {
  pthread_mutex_unlock(&gLock);
  pthread_mutex_unlock(&gCreateLock);
}

void ForkChild() {
  for (WaitObject* o = gAll; o; o = o->allNext) {
    o->waiters = nullptr;
    if (o->kind != Kind::NamedMutex) continue;
    if (o->owner) {
      // Ownership stays with the parent's thread: the child holds nothing.
      ThreadRecord* r = o->owner;
      if (o->ownedPrev)
        o->ownedPrev->ownedNext = o->ownedNext;
      else
        r->owned = o->ownedNext;
      if (o->ownedNext) o->ownedNext->ownedPrev = o->ownedPrev;
      o->ownedPrev = o->ownedNext = nullptr;
      o->owner = nullptr;
      o->recursion = 0;
    }
    close(o->fd);
    o->fd = open(o->path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (o->fd >= 0) {
      FileLock(o->fd, kGuardByte, F_WRLCK, true);
      FileLock(o->fd, kHandleByte, F_RDLCK, true);
      FileLock(o->fd, kGuardByte, F_UNLCK, false);
    }
  }
  pthread_mutex_t fresh = PTHREAD_MUTEX_INITIALIZER;
  gLock = fresh;
  gCreateLock = fresh;
}


WaitObject* FindNamed(const char* path) {
  for (WaitObject* o = gAll; o; o = o->allNext)
    if (o->kind == Kind::NamedMutex && o->path && std::strcmp(o->path, path) == 0) return o;
  return nullptr;
}

}  // namespace

void Unref(WaitObject* object) {
  if (--object->refs == 0) DestroyObject(object);
}

void AbandonOwned(ThreadRecord* record) {
  while (WaitObject* m = record->owned) {
    RemoveOwned(m);
    if (m->kind == Kind::NamedMutex)
      ReleaseNamedFile(m, true);
    else
      m->abandoned = true;
    Notify(m);
  }
}

}  // namespace detail

using namespace detail;

Handle CreateEvent(bool manualReset, bool initiallySet) {
  WaitObject* o = NewObject(Kind::Event);
  if (o) {
    o->manualReset = manualReset;
    o->signalled = initiallySet;
  }
  return o;
}

bool SetEvent(Handle event) {
  if (!event || event->kind != Kind::Event) return false;
  LockGuard g;
  event->signalled = true;
  Notify(event);
  return true;
}

bool ResetEvent(Handle event) {
  if (!event || event->kind != Kind::Event) return false;
  LockGuard g;
  event->signalled = false;
  return true;
}

Handle CreateSemaphore(int32_t initial, int32_t maximum) {
  if (maximum < 1 || initial < 0 || initial > maximum) return nullptr;
  WaitObject* o = NewObject(Kind::Semaphore);
  if (o) {
    o->count = initial;
    o->maximum = maximum;
  }
  return o;
}

bool ReleaseSemaphore(Handle semaphore, int32_t count, int32_t* previous) {
  if (!semaphore || semaphore->kind != Kind::Semaphore || count < 1) return false;
  LockGuard g;
  if (count > semaphore->maximum - semaphore->count) return false;
  if (previous) *previous = semaphore->count;
  semaphore->count += count;
  Notify(semaphore);
  return true;
}

Handle CreateMutex(bool initialOwner) {
  WaitObject* o = NewObject(Kind::Mutex);
  if (o && initialOwner) {
    ThreadRecord* me = &Self();
    LockGuard g;
    AddOwned(me, o);
    o->recursion = 1;
  }
  return o;
}

Handle CreateNamedMutex(const char* name, bool initialOwner, bool* existed) {
  if (existed) *existed = false;
  if (!name || !*name) return nullptr;
  char path[1024];
  if (!IpcObjectPath("mutex.", name, path, sizeof path)) return nullptr;
  ThreadRecord* me = &Self();

  pthread_mutex_lock(&gCreateLock);
  struct Unlock {
    ~Unlock() { pthread_mutex_unlock(&gCreateLock); }
  } unlockCreate;
  {
    LockGuard g;
    if (WaitObject* o = FindNamed(path)) {
      ++o->refs;
      if (existed) *existed = true;
      return o;
    }
  }

  int fd = -1;
  bool isNew = false;
  bool ok = false;
  for (int attempt = 0; attempt < 16 && !ok; ++attempt) {
    fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        !FileLock(fd, kGuardByte, F_WRLCK, true)) {
      close(fd);
      return nullptr;
    }
    // The file may have been removed by its last user between our open and our guard.
    struct stat now;
    if (stat(path, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
      close(fd);
      fd = -1;
      continue;
    }
    isNew = FileLock(fd, kHandleByte, F_WRLCK, false);
    if (isNew) WriteHeld(fd, false);  // whatever a crashed holder left is void
    ok = FileLock(fd, kHandleByte, F_RDLCK, true);
    FileLock(fd, kGuardByte, F_UNLCK, false);
  }
  if (fd < 0) return nullptr;
  char* ownPath = ok ? strdup(path) : nullptr;
  if (!ownPath) {
    close(fd);
    return nullptr;
  }
  WaitObject* o = NewObject(Kind::NamedMutex);
  if (!o) {
    std::free(ownPath);
    close(fd);
    return nullptr;
  }
  LockGuard g;
  o->fd = fd;
  o->path = ownPath;
  if (isNew && initialOwner) {
    bool abandoned;
    if (TakeNamedFile(o, &abandoned)) {
      AddOwned(me, o);
      o->recursion = 1;
    }
  }
  if (existed) *existed = !isNew;
  return o;
}

bool ReleaseMutex(Handle mutex) {
  if (!mutex || (mutex->kind != Kind::Mutex && mutex->kind != Kind::NamedMutex)) return false;
  ThreadRecord* me = &Self();
  LockGuard g;
  if (mutex->owner != me) return false;
  if (--mutex->recursion == 0) {
    RemoveOwned(mutex);
    if (mutex->kind == Kind::NamedMutex) ReleaseNamedFile(mutex, false);
    Notify(mutex);
  }
  return true;
}

void CloseHandle(Handle handle) {
  if (!handle) return;
  LockGuard g;
  Unref(handle);
}

uint32_t WaitForSingle(Handle handle, uint32_t timeoutMs) { return WaitForMultiple(1, &handle, false, timeoutMs); }

uint32_t WaitForMultiple(uint32_t count, const Handle* handles, bool waitAll, uint32_t timeoutMs) {
  if (count == 0 || count > MaximumWaitObjects || !handles) return WaitFailed;
  bool named = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!handles[i]) return WaitFailed;
    if (handles[i]->kind == Kind::NamedMutex) named = true;
    if (waitAll)
      for (uint32_t j = 0; j < i; ++j)
        if (handles[j] == handles[i]) return WaitFailed;
  }
  ThreadRecord* me = &Self();
  const bool infinite = timeoutMs == Infinite;
  const timespec deadline = AddMs(Now(), infinite ? 0 : timeoutMs);
  WaitLink links[MaximumWaitObjects];
  bool linked = false;
  // Another process releasing a named mutex cannot wake us: poll it, backing off to 16 ms.
  uint64_t pollMs = 1;
  uint32_t result = WaitTimeout;

  LockGuard g;
  for (uint32_t i = 0; i < count; ++i) ++handles[i]->refs;
  for (;;) {
    if (TryWait(count, handles, waitAll, me, &result)) break;
    timespec now = Now();
    if (!infinite && !Before(now, deadline)) {
      result = WaitTimeout;
      break;
    }
    if (!linked) {
      for (uint32_t i = 0; i < count; ++i) Link(handles[i], &links[i], me);
      linked = true;
    }
    if (named) {
      timespec until = AddMs(now, pollMs);
      if (!infinite && Before(deadline, until)) until = deadline;
      pthread_cond_timedwait(&me->cond, &gLock, &until);
      if (pollMs < 16) pollMs *= 2;
    } else if (infinite) {
      pthread_cond_wait(&me->cond, &gLock);
    } else {
      pthread_cond_timedwait(&me->cond, &gLock, &deadline);
    }
  }
  if (linked)
    for (uint32_t i = 0; i < count; ++i) Unlink(handles[i], &links[i]);
  for (uint32_t i = 0; i < count; ++i) Unref(handles[i]);
  return result;
}

}  // namespace platform
