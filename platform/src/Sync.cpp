#include "platform/Sync.h"

#include "platform/SharedMemory.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/syscall.h>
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
// share one registry, one set of locks and one record per thread.
pthread_mutex_t gRegistryLock = PTHREAD_MUTEX_INITIALIZER;
WaitObject* gAll = nullptr;  // every live object, under gRegistryLock
// Serialises the creation of named mutexes in this process and the drop of their last
// references (held across the file work, so not the registry's lock). Hidden from the sanitizer
// like the registry's.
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

// The registry's lock, with the registry's own reads and writes, out of the sanitizer's view.
// No object's lock is taken inside it.
struct RegistryGuard {
  RegistryGuard() {
    HideBegin();
    pthread_mutex_lock(&gRegistryLock);
  }
  ~RegistryGuard() {
    pthread_mutex_unlock(&gRegistryLock);
    HideEnd();
  }
  RegistryGuard(const RegistryGuard&) = delete;
  RegistryGuard& operator=(const RegistryGuard&) = delete;
};

// The platform's one-time set-up, out of the sanitizer's view: the first thread to run it would
// otherwise be ordered before every thread that comes by later.
void SetupOnce() {
  HideBegin();
  pthread_once(&gSetupOnce, Setup);
  HideEnd();
}

}  // namespace

// The creation lock, taken and released out of the sanitizer's view (the paths it guards are
// read and written out of that view too).
void LockCreation() {
  HideBegin();
  pthread_mutex_lock(&gCreateLock);
  HideEnd();
}

void UnlockCreation() {
  HideBegin();
  pthread_mutex_unlock(&gCreateLock);
  HideEnd();
}

// Runs when the thread ends (the key's destructor).
ThreadRecord::~ThreadRecord() {
  AbandonOwned(this);
  tSelf = nullptr;
}

ThreadRecord& Self() {
  if (!tSelf) {
    SetupOnce();
    tSelf = new ThreadRecord;  // a thread without its record cannot wait at all
    pthread_setspecific(gRecordKey, tSelf);
  }
  return *tSelf;
}

// A plain futex lock: 0 free, 1 held, 2 held with sleepers (a release then wakes one).
void LockWord(WaitObject* object) {
  uint32_t c = 0;
  if (object->lock.compare_exchange_strong(c, 1, std::memory_order_acquire)) return;
  if (c != 2) c = object->lock.exchange(2, std::memory_order_acquire);
  while (c != 0) {
    syscall(SYS_futex, &object->lock, FUTEX_WAIT_PRIVATE, 2u, nullptr, nullptr, 0);
    c = object->lock.exchange(2, std::memory_order_acquire);
  }
}

bool TryLockWord(WaitObject* object) {
  uint32_t c = 0;
  return object->lock.compare_exchange_strong(c, 1, std::memory_order_acquire);
}

void UnlockWord(WaitObject* object) {
  if (object->lock.exchange(0, std::memory_order_release) == 2)
    syscall(SYS_futex, &object->lock, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

void LockObject(WaitObject* object) {
  HideBegin();
  LockWord(object);
}

void UnlockObject(WaitObject* object) {
  UnlockWord(object);
  HideEnd();
}

Kind KindOf(const WaitObject* object) {
  HideBegin();
  const Kind kind = object->kind;
  HideEnd();
  return kind;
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

// The word is bumped and woken without an order for the sanitizer (relaxed, and the futex is
// a plain system call): the woken thread takes its order from the objects' locks it takes again.
void Notify(WaitObject* object) {
  for (WaitLink* l = object->waiters; l; l = l->next) {
    l->waiter->wakes.fetch_add(1, std::memory_order_relaxed);
    syscall(SYS_futex, &l->waiter->wakes, FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
  }
}

void Sleep(ThreadRecord* me, uint32_t seen, const timespec* deadline) {
  // The deadline is absolute on the monotonic clock, which the bitset form measures against.
  syscall(SYS_futex, &me->wakes, FUTEX_WAIT_BITSET_PRIVATE, seen, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
}

// The object is made out of the sanitizer's view like all its state: whoever frees it later is
// not ordered after its maker.
WaitObject* NewObject(Kind kind, int fd, char* path) {
  SetupOnce();
  HideBegin();
  WaitObject* o = new (std::nothrow) WaitObject;
  HideEnd();
  if (!o) return nullptr;
  RegistryGuard g;
  o->kind = kind;
  o->fd = fd;
  o->path = path;
  o->allNext = gAll;
  if (gAll) gAll->allPrev = o;
  gAll = o;
  return o;
}

unsigned LiveObjects() {
  RegistryGuard g;
  unsigned n = 0;
  for (WaitObject* o = gAll; o; o = o->allNext) ++n;
  return n;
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

// Gives the process-wide part back; leaving the flag set hands it on as abandoned. Nothing is
// written once the file is closed (an orphaned mutex its owner lets go).
void ReleaseNamedFile(WaitObject* m, bool abandon) {
  if (m->fd < 0) return;
  if (!abandon) WriteHeld(m->fd, false);
  FileLock(m->fd, kHeldByte, F_UNLCK, false);
}

// Closes the file behind a named mutex and gives up its name (under the creation lock). The
// last process to close it removes the file, under the guard so that no creator is between its
// open and its check (a creator that opened the file before it was removed finds the path gone
// or changed and opens again). Every closer waits for the guard and lets go of its handle byte
// before the guard: of two processes closing at once, the second then finds itself the last.
void CloseNamedFile(WaitObject* o) {
  if (o->fd >= 0) {
    if (o->kind == Kind::NamedMutex && o->path && FileLock(o->fd, kGuardByte, F_WRLCK, true)) {
      struct stat mine, named;
      if (FileLock(o->fd, kHandleByte, F_WRLCK, false) && fstat(o->fd, &mine) == 0 && stat(o->path, &named) == 0 &&
          mine.st_ino == named.st_ino && mine.st_dev == named.st_dev)
        unlink(o->path);
      FileLock(o->fd, kHandleByte, F_UNLCK, false);
      FileLock(o->fd, kGuardByte, F_UNLCK, false);
    }
    close(o->fd);
    o->fd = -1;
  }
  std::free(o->path);
  o->path = nullptr;
}

}  // namespace

void DestroyObject(WaitObject* o) {
  HideBegin();
  CloseNamedFile(o);
  HideEnd();
  {
    RegistryGuard g;
    if (o->allPrev)
      o->allPrev->allNext = o->allNext;
    else
      gAll = o->allNext;
    if (o->allNext) o->allNext->allPrev = o->allPrev;
    delete o;
  }
}

namespace {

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
        AcquireFromInside(h[i]);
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
  for (uint32_t i = 0; i < n; ++i) AcquireFromInside(h[i]);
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
// Only the forking thread lives on in a child: the fork waits until no other thread is inside
// an object, so that each is whole in the child, and until no named mutex is being made or
// destroyed (the creation lock). Waiter registrations of the others are gone, and named mutexes
// are reopened so that the child is a process of its own towards the others (the locks would
// otherwise be shared with the parent through the description). The forking thread takes every
// lock out of the sanitizer's view: it is not handed anything through them, and the objects'
// lock words are none that the sanitizer counts, however many objects live.

// Takes every object's lock. Waits take theirs in address order and the registry's order is
// another, so the locks are only tried: on a busy one, all taken so far are let go and the
// round starts again once that one is free.
void LockAllObjects() {
  for (;;) {
    WaitObject* busy = nullptr;
    for (WaitObject* o = gAll; o; o = o->allNext) {
      if (TryLockWord(o)) continue;
      busy = o;
      for (WaitObject* p = gAll; p != o; p = p->allNext) UnlockWord(p);
      break;
    }
    if (!busy) return;
    // The busy object stays in the registry while its lock is held: a thread frees an object
    // only after letting go of it, and then needs the registry's lock, which this thread holds.
    LockWord(busy);
    UnlockWord(busy);
  }
}

void UnlockAllObjects() {
  for (WaitObject* o = gAll; o; o = o->allNext) UnlockWord(o);
}

void ForkPrepare() {
  HideBegin();
  pthread_mutex_lock(&gCreateLock);
  pthread_mutex_lock(&gRegistryLock);
  LockAllObjects();
}

void ForkParent() {
  UnlockAllObjects();
  pthread_mutex_unlock(&gRegistryLock);
  pthread_mutex_unlock(&gCreateLock);
  HideEnd();
}

void ForkChild() {
  for (WaitObject* o = gAll; o; o = o->allNext) {
    o->waiters = nullptr;
    if (o->kind != Kind::NamedMutex) continue;
    if (o->fd < 0) continue;  // orphaned, its file closed: only the parent's owner frees it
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
    o->fd = o->path ? open(o->path, O_RDWR | O_CLOEXEC | O_NOFOLLOW) : -1;
    if (o->fd >= 0) {
      FileLock(o->fd, kGuardByte, F_WRLCK, true);
      FileLock(o->fd, kHandleByte, F_RDLCK, true);
      FileLock(o->fd, kGuardByte, F_UNLCK, false);
    }
  }
  UnlockAllObjects();
  pthread_mutex_unlock(&gRegistryLock);
  pthread_mutex_unlock(&gCreateLock);
  HideEnd();
}

// A live named mutex of this path with a reference taken for the caller, or null; runs under
// the creation lock, under which every named mutex's last reference is dropped and its path
// given up, so that each one found is whole. An orphaned one has given up its path already.
// The caller is handed what the mutex's maker did before making it.
WaitObject* FindNamed(const char* path) {
  WaitObject* found = nullptr;
  {
    RegistryGuard g;
    for (WaitObject* o = gAll; o && !found; o = o->allNext) {
      if (o->kind != Kind::NamedMutex || !o->path || std::strcmp(o->path, path) != 0) continue;
      o->refs.fetch_add(1, std::memory_order_relaxed);
      found = o;
    }
  }
  if (found) MarkAcquire(&found->kind);
  return found;
}

}  // namespace

bool DropRef(WaitObject* object) {
  if (object->refs.fetch_sub(1, std::memory_order_relaxed) != 1) return false;
  if (object->owner) {
    // Closed while held, by the owner or another thread, or let go by a wait that has just
    // taken it: the owner's hold is the reference that keeps it, and the owner frees it at its
    // last release or its end. A named mutex is handed on to the other processes as abandoned
    // at once, and nobody can open it again: the name is free for the next creator, who makes
    // it new.
    object->orphaned = true;
    if (object->kind == Kind::NamedMutex) {
      ReleaseNamedFile(object, true);
      CloseNamedFile(object);
    }
    return false;
  }
  return true;
}

void CloseReference(WaitObject* object) {
  const bool named = KindOf(object) == Kind::NamedMutex;
  if (named) LockCreation();
  bool destroy;
  {
    ObjectGuard g(object);
    destroy = DropRef(object);
  }
  if (destroy) DestroyObject(object);
  if (named) UnlockCreation();
}

void AbandonOwned(ThreadRecord* record) {
  while (WaitObject* m = record->owned) {
    bool destroy;
    {
      ObjectGuard g(m);
      destroy = m->orphaned;
      RemoveOwned(m);
      if (!destroy) {
        ReleaseFromInside(m);
        if (m->kind == Kind::NamedMutex)
          ReleaseNamedFile(m, true);
        else
          m->abandoned = true;
        Notify(m);
      }
    }
    // An orphaned mutex: its last handle is gone (and a named one's file), so nobody can take it.
    if (destroy) DestroyObject(m);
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
  if (!event || KindOf(event) != Kind::Event) return false;
  ObjectGuard g(event);
  ReleaseFromInside(event);
  event->signalled = true;
  Notify(event);
  return true;
}

bool ResetEvent(Handle event) {
  if (!event || KindOf(event) != Kind::Event) return false;
  ObjectGuard g(event);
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
  if (!semaphore || KindOf(semaphore) != Kind::Semaphore || count < 1) return false;
  ObjectGuard g(semaphore);
  if (count > semaphore->maximum - semaphore->count) return false;
  ReleaseFromInside(semaphore);
  if (previous) *previous = semaphore->count;
  semaphore->count += count;
  Notify(semaphore);
  return true;
}

Handle CreateMutex(bool initialOwner) {
  WaitObject* o = NewObject(Kind::Mutex);
  if (o && initialOwner) {
    ThreadRecord* me = &Self();
    ObjectGuard g(o);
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

  LockCreation();
  struct Unlock {
    ~Unlock() { UnlockCreation(); }
  } unlockCreate;
  if (WaitObject* o = FindNamed(path)) {
    if (existed) *existed = true;
    return o;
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
  HideBegin();  // the path is the object's, freed by whoever destroys it
  char* ownPath = ok ? strdup(path) : nullptr;
  HideEnd();
  if (!ownPath) {
    close(fd);
    return nullptr;
  }
  WaitObject* o = NewObject(Kind::NamedMutex, fd, ownPath);
  if (!o) {
    std::free(ownPath);
    close(fd);
    return nullptr;
  }
  if (isNew && initialOwner) {
    ObjectGuard g(o);
    bool abandoned;
    if (TakeNamedFile(o, &abandoned)) {
      AddOwned(me, o);
      o->recursion = 1;
    }
  }
  // Whole now: what this thread did so far is handed to the threads that open it by name
  // (FindNamed, under the creation lock this thread still holds).
  MarkRelease(&o->kind);
  if (existed) *existed = !isNew;
  return o;
}

bool ReleaseMutex(Handle mutex) {
  if (!mutex) return false;
  const Kind kind = KindOf(mutex);
  if (kind != Kind::Mutex && kind != Kind::NamedMutex) return false;
  ThreadRecord* me = &Self();
  bool destroy = false;
  {
    ObjectGuard g(mutex);
    if (mutex->owner != me) return false;
    if (--mutex->recursion == 0) {
      RemoveOwned(mutex);
      if (mutex->orphaned) {
        // Its last handle is gone (a named one's file with it): nobody can take it again.
        destroy = true;
      } else {
        ReleaseFromInside(mutex);
        if (kind == Kind::NamedMutex) ReleaseNamedFile(mutex, false);
        Notify(mutex);
      }
    }
  }
  if (destroy) DestroyObject(mutex);
  return true;
}

void CloseHandle(Handle handle) {
  if (handle) CloseReference(handle);
}

uint32_t WaitForSingle(Handle handle, uint32_t timeoutMs) { return WaitForMultiple(1, &handle, false, timeoutMs); }

namespace {

// The distinct objects of a wait in address order: the order every wait takes their locks in.
uint32_t LockOrder(uint32_t count, const Handle* handles, WaitObject** order) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < count; ++i) {
    WaitObject* h = handles[i];
    uint32_t at = n;
    while (at > 0 && order[at - 1] > h) --at;
    if (at > 0 && order[at - 1] == h) continue;
    for (uint32_t j = n; j > at; --j) order[j] = order[j - 1];
    order[at] = h;
    ++n;
  }
  return n;
}

// One stretch out of the sanitizer's view for all the wait's objects.
void LockAll(uint32_t n, WaitObject* const* order) {
  HideBegin();
  for (uint32_t i = 0; i < n; ++i) LockWord(order[i]);
}

void UnlockAll(uint32_t n, WaitObject* const* order) {
  for (uint32_t i = n; i > 0; --i) UnlockWord(order[i - 1]);
  HideEnd();
}

}  // namespace

uint32_t WaitForMultiple(uint32_t count, const Handle* handles, bool waitAll, uint32_t timeoutMs) {
  if (count == 0 || count > MaximumWaitObjects || !handles) return WaitFailed;
  bool named = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!handles[i]) return WaitFailed;
    if (KindOf(handles[i]) == Kind::NamedMutex) named = true;
    if (waitAll)
      for (uint32_t j = 0; j < i; ++j)
        if (handles[j] == handles[i]) return WaitFailed;
  }
  ThreadRecord* me = &Self();
  const bool infinite = timeoutMs == Infinite;
  const timespec deadline = AddMs(Now(), infinite ? 0 : timeoutMs);
  WaitObject* order[MaximumWaitObjects];
  const uint32_t distinct = LockOrder(count, handles, order);
  WaitLink links[MaximumWaitObjects];
  bool linked = false;
  // Another process releasing a named mutex cannot wake us: poll it, backing off to 16 ms.
  uint64_t pollMs = 1;
  uint32_t result = WaitTimeout;

  LockAll(distinct, order);
  for (uint32_t i = 0; i < count; ++i) handles[i]->refs.fetch_add(1, std::memory_order_relaxed);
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
    const uint32_t seen = me->wakes.load(std::memory_order_relaxed);
    UnlockAll(distinct, order);
    if (named) {
      timespec until = AddMs(now, pollMs);
      if (!infinite && Before(deadline, until)) until = deadline;
      Sleep(me, seen, &until);
      if (pollMs < 16) pollMs *= 2;
    } else {
      Sleep(me, seen, infinite ? nullptr : &deadline);
    }
    LockAll(distinct, order);
  }
  if (linked)
    for (uint32_t i = 0; i < count; ++i) Unlink(handles[i], &links[i]);
  // The wait's references: a named mutex's are dropped under the creation lock, which comes
  // before the objects' locks. The kinds are read while the wait still holds every object: once
  // a reference is gone, an object closed meanwhile may be freed.
  WaitObject* dying[MaximumWaitObjects];
  uint32_t dead = 0;
  WaitObject* namedLeft[MaximumWaitObjects];
  uint32_t namedCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (handles[i]->kind == Kind::NamedMutex)
      namedLeft[namedCount++] = handles[i];
    else if (DropRef(handles[i]))
      dying[dead++] = handles[i];
  }
  UnlockAll(distinct, order);
  for (uint32_t i = 0; i < dead; ++i) DestroyObject(dying[i]);
  for (uint32_t i = 0; i < namedCount; ++i) CloseReference(namedLeft[i]);
  return result;
}

}  // namespace platform
