#pragma once
// A lock held for bookkeeping that orders none of the program's data (a registry of objects, a
// table of allocation sites), kept from the thread sanitizer's view: the sanitizer takes every
// lock two threads both hold for an order between them, so a lock that every thread of the
// process passes through would hide every race beside it. While the guard lives, the thread's
// own reads and writes are not checked either, and the lock's taking and release give no order;
// what the guarded data hands out must be ordered by other means (atomics, the program's own
// hand-overs). Outside the sanitizer it is a plain scoped lock.
#if defined(__SANITIZE_THREAD__)
extern "C" {
void AnnotateIgnoreSyncBegin(const char* file, int line);
void AnnotateIgnoreSyncEnd(const char* file, int line);
void __tsan_ignore_thread_begin();
void __tsan_ignore_thread_end();
void __tsan_acquire(void* addr);
void __tsan_release(void* addr);
}
#endif

namespace platform {

// Starts and ends a stretch the thread sanitizer neither checks nor takes an order from.
inline void HideBegin() {
#if defined(__SANITIZE_THREAD__)
  AnnotateIgnoreSyncBegin(__FILE__, __LINE__);
  __tsan_ignore_thread_begin();
#endif
}

inline void HideEnd() {
#if defined(__SANITIZE_THREAD__)
  __tsan_ignore_thread_end();
  AnnotateIgnoreSyncEnd(__FILE__, __LINE__);
#endif
}

// An order the guarded data does give, told to the sanitizer by hand: what the releasing thread
// did before MarkRelease(address) happens before what the thread that then calls
// MarkAcquire(address) does after it.
inline void MarkRelease(void* address) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(address);
#else
  (void)address;
#endif
}

inline void MarkAcquire(void* address) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(address);
#else
  (void)address;
#endif
}

template <typename Lock>
class HiddenLockGuard {
 public:
  explicit HiddenLockGuard(Lock& lock) : lock_(lock) {
    HideBegin();
    lock_.lock();
  }
  ~HiddenLockGuard() {
    lock_.unlock();
    HideEnd();
  }
  HiddenLockGuard(const HiddenLockGuard&) = delete;
  HiddenLockGuard& operator=(const HiddenLockGuard&) = delete;

 private:
  Lock& lock_;
};

}  // namespace platform
