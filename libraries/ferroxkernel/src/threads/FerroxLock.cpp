/*
 * Lets in either one exclusive holder or several shared ones. The count and flags change under
 * m_section, while m_released is what waiters sleep on: a grant resets it and Unlock sets it.
 */
#include "threads/FerroxLock.h"

#include "brov/base/Assert.h"
#include "brov/base/SyncLock.h"

FerroxLock::FerroxLock()
    : m_lockCount(0), m_isExclusive(false), m_exclusiveWaitingCount(0), m_released(true, true) {}

FerroxLock::~FerroxLock() {
  BROV_ASSERT(!m_lockCount, "~FerroxLock> still locked");
  BROV_ASSERT(!m_exclusiveWaitingCount, "~FerroxLock> exclusive locks are still waiting");
}

bool FerroxLock::TryLock(bool exclusive) {
  Brov::SyncLock guard(&m_section);
  // Shared requests are refused while an exclusive one waits, so a stream of readers cannot hold
  // it off for ever.
  const bool free = exclusive ? m_lockCount == 0 : !m_isExclusive && m_exclusiveWaitingCount == 0;
  if (!free) return false;
  ++m_lockCount;
  m_isExclusive = exclusive;
  m_released.Reset();
  return true;
}

void FerroxLock::Lock(bool exclusive) {
  if (TryLock(exclusive)) return;
  if (exclusive) {
    Brov::SyncLock guard(&m_section);
    ++m_exclusiveWaitingCount;
  }
  // Waking up grants nothing: another thread may get in first, so TryLock decides again.
  do {
    m_released.Lock();
  } while (!TryLock(exclusive));
  if (exclusive) {
    Brov::SyncLock guard(&m_section);
    --m_exclusiveWaitingCount;
  }
}

void FerroxLock::Unlock() {
  Brov::SyncLock guard(&m_section);
  BROV_ASSERT(m_lockCount, "FerroxLock::Unlock> not locked!");
  if (!m_lockCount) return;
  --m_lockCount;
  m_isExclusive = false;
  m_released.Set();
}
