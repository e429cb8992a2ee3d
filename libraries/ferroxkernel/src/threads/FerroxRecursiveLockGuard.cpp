/*
 * Ties a lock to a scope, holding it at most once however often Lock is called; the destructor
 * releases only what the guard took.
 */
#include "threads/FerroxLock.h"

FerroxRecursiveLockGuard::FerroxRecursiveLockGuard(FerroxRecursiveLock* lock, bool lockNow)
    : m_lock(lock), m_held(false) {
  if (lockNow) Lock();
}

FerroxRecursiveLockGuard::~FerroxRecursiveLockGuard() { Unlock(); }

void FerroxRecursiveLockGuard::Lock() {
  if (m_held || !m_lock) return;
  m_lock->Lock();
  m_held = true;
}

void FerroxRecursiveLockGuard::Unlock() {
  if (!m_held) return;
  m_held = false;
  m_lock->Unlock();
}
