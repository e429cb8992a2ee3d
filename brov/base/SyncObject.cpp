/*
 * Waits on and releases synchronisation objects through one Lock and Unlock interface. The base
 * class waits on handle_ and closes it; mutexes, semaphores and events create that handle in their
 * constructors and supply their own release. A critical section instead keeps a recursive pthread
 * mutex in section_. The constructors report no failure: Lock on an object that got no handle or
 * section returns false.
 */
#include "brov/base/SyncObject.h"

#include <pthread.h>

#include <new>

#include "brov/base/Alloc.h"

namespace Brov {

SyncObject::~SyncObject() {
  if (handle_) platform::CloseHandle(handle_);
}

platform::Handle SyncObject::GetHandle() { return handle_; }

bool SyncObject::Lock(uint32_t timeout) {
  if (!handle_) return false;
  uint32_t r = platform::WaitForSingle(handle_, timeout);
  if (r == platform::WaitObject0 || r == platform::WaitAbandoned0) {
    // Recorded only for a wait that succeeded: an abandoned wait still gives ownership, and the
    // flag tells that the previous owner ended without releasing.
    abandoned_.store(r == platform::WaitAbandoned0, std::memory_order_relaxed);
    return true;
  }
  return false;
}

bool SyncObject::Unlock(int) { return false; }

bool SyncObject::Unlock() { return false; }

// ---- CriticalSection -------------------------------------------------------------------------

CriticalSection::CriticalSection(const char*) {
  void* block = Alloc::New(sizeof(pthread_mutex_t));
  if (!block) return;
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Recursive, so the thread that holds the section may lock it again, with one Unlock for each
  // Lock.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_t* m = new (block) pthread_mutex_t;
  if (pthread_mutex_init(m, &attr) == 0)
    section_ = m;
  else
    Alloc::Delete(block);
  pthread_mutexattr_destroy(&attr);
}

CriticalSection::~CriticalSection() {
  if (!section_) return;
  void* section = section_;
  // A static section may still be called by later static destructors: they find none.
  section_ = nullptr;
  pthread_mutex_destroy(static_cast<pthread_mutex_t*>(section));
  Alloc::Delete(section);
}

// The timeout is ignored: the call blocks until the mutex is free.
bool CriticalSection::Lock(uint32_t) {
  return section_ && pthread_mutex_lock(static_cast<pthread_mutex_t*>(section_)) == 0;
}

bool CriticalSection::Unlock(int) { return false; }

bool CriticalSection::Unlock() {
  if (section_) pthread_mutex_unlock(static_cast<pthread_mutex_t*>(section_));
  return true;
}

// ---- Mutex -------------------------------------------------------------------------------

Mutex::Mutex(bool owner, const char* name) {
  if (name)
    handle_ = platform::CreateNamedMutex(name, owner, &existed_);
  else
    handle_ = platform::CreateMutex(owner);
}

bool Mutex::Unlock(int) { return handle_ && platform::ReleaseMutex(handle_); }

bool Mutex::Unlock() { return handle_ && platform::ReleaseMutex(handle_); }

// ---- Semaphore -------------------------------------------------------------------------------

Semaphore::Semaphore(int initial, int maximum, const char*) { handle_ = platform::CreateSemaphore(initial, maximum); }

bool Semaphore::Unlock(int count) { return handle_ && platform::ReleaseSemaphore(handle_, count); }

bool Semaphore::Unlock() { return handle_ && platform::ReleaseSemaphore(handle_, 1); }

// ---- WEvent ----------------------------------------------------------------------------------

WEvent::WEvent(bool manualReset, bool initiallySet, const char*) {
  handle_ = platform::CreateEvent(manualReset, initiallySet);
}

// Taking an event leaves nothing to give back, so this succeeds without touching the handle.
bool WEvent::Unlock() { return true; }

bool WEvent::Set() { return handle_ && platform::SetEvent(handle_); }

bool WEvent::Reset() { return handle_ && platform::ResetEvent(handle_); }

}  // namespace Brov
