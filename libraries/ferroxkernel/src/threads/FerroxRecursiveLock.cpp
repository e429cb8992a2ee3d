/*
 * Wraps a mutex with a count of its holds. The count rises after the mutex is taken and falls
 * before it is released, so only the holder changes it.
 */
#include "threads/FerroxLock.h"

#include "brov/base/Assert.h"

FerroxRecursiveLock::FerroxRecursiveLock() : m_isLocked(0) {}

FerroxRecursiveLock::~FerroxRecursiveLock() { BROV_ASSERT(!m_isLocked.load(), "~FerroxRecursiveLock> still locked"); }

void FerroxRecursiveLock::Lock() {
  m_section.lock();
  ++m_isLocked;
}

bool FerroxRecursiveLock::TryLock() {
  if (!m_section.try_lock()) return false;
  ++m_isLocked;
  return true;
}

void FerroxRecursiveLock::Unlock() {
  BROV_ASSERT(m_isLocked.load(), "~FerroxRecursiveLock::Unlock> not locked");
  if (!m_isLocked.load()) return;
  --m_isLocked;
  m_section.unlock();
}

// True when some thread holds the lock, not necessarily the caller.
bool FerroxRecursiveLock::IsLocked() const { return m_isLocked.load() != 0; }
