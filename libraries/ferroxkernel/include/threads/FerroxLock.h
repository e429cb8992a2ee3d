#pragma once
// The kernel library's locks.
//   FerroxLock: shared/exclusive; a waiting writer keeps new readers out.
//   FerroxRecursiveLock: a counted lock that its holding thread may take again.
//   FerroxRecursiveSharedLock: shared/exclusive, and each thread may take it again; an
//     exclusive hold stays exclusive until its thread has released every hold it took.
//   FerroxRecursiveLockGuard: releases a FerroxRecursiveLock when it leaves scope.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "brov/base/FastDynamicArray.h"
#include "brov/base/SyncObject.h"

class FerroxLock {
 public:
  FerroxLock();
  ~FerroxLock();
  FerroxLock(const FerroxLock&) = delete;
  FerroxLock& operator=(const FerroxLock&) = delete;

  // Takes the lock without waiting; false when it is not to be had now.
  bool TryLock(bool exclusive);
  // Waits until the lock is taken.
  void Lock(bool exclusive);
  // Releases one hold.
  void Unlock();

 private:
  int32_t m_lockCount;
  bool m_isExclusive;
  int32_t m_exclusiveWaitingCount;
  Brov::CriticalSection m_section;
  // Set at every release, reset at every take: waiters wake and compete through TryLock.
  Brov::WEvent m_released;
};

class FerroxRecursiveLock {
 public:
  FerroxRecursiveLock();
  ~FerroxRecursiveLock();
  FerroxRecursiveLock(const FerroxRecursiveLock&) = delete;
  FerroxRecursiveLock& operator=(const FerroxRecursiveLock&) = delete;

  void Lock();
  // Takes the lock only when no other thread holds it; never waits.
  bool TryLock();
  void Unlock();
  // Some thread holds the lock (not necessarily the caller).
  bool IsLocked() const;

 private:
  // The engine's critical section cannot be tried without waiting, so this lock keeps its
  // own re-entrant mutex.
  std::recursive_mutex m_section;
  std::atomic<int32_t> m_isLocked;
};

class FerroxRecursiveSharedLock {
 public:
  FerroxRecursiveSharedLock();
  ~FerroxRecursiveSharedLock();
  FerroxRecursiveSharedLock(const FerroxRecursiveSharedLock&) = delete;
  FerroxRecursiveSharedLock& operator=(const FerroxRecursiveSharedLock&) = delete;

  // Takes the lock without waiting. A thread holding it only shared cannot raise it to
  // exclusive: that request is a failed check, and fails.
  bool TryLock(bool exclusive);
  // Waits until the lock is taken (after a first failure, with a growing pause between tries).
  // A thread holding it only shared that asks for it exclusive is a failed check at once; the
  // request then waits until no other thread holds the lock and raises the thread's holds.
  void Lock(bool exclusive);
  // Releases one hold of the calling thread; true when that freed the lock.
  bool Unlock();

 private:
  // Under m_section: takes one hold for the calling thread when the rules allow it now;
  // `raising`: a thread that holds it shared only may raise it once it is the only holder.
  bool Grant(bool exclusive, bool raising);
  // Under m_section: whether the calling thread holds the lock shared only and asks for it alone.
  bool RaisesSharedHold(bool exclusive);

  int32_t m_lockCount;
  bool m_isExclusive;
  int32_t m_exclusiveWaitingCount;
  Brov::CriticalSection m_section;
  Brov::WEvent m_released;
  // One entry per current hold: the holding thread's id.
  Brov::FastDynamicArray<uint32_t, 4> m_lockingThreads;
};

class FerroxRecursiveLockGuard {
 public:
  // Takes the lock at once when lockNow is set.
  explicit FerroxRecursiveLockGuard(FerroxRecursiveLock* lock, bool lockNow = true);
  ~FerroxRecursiveLockGuard();
  FerroxRecursiveLockGuard(const FerroxRecursiveLockGuard&) = delete;
  FerroxRecursiveLockGuard& operator=(const FerroxRecursiveLockGuard&) = delete;

  // Takes the lock unless this guard holds it already.
  void Lock();
  // Releases the lock when this guard holds it.
  void Unlock();
  bool IsHeld() const { return m_held; }

 private:
  FerroxRecursiveLock* m_lock;
  bool m_held;
};
