#include "threads/FerroxLock.h"

#include <algorithm>

#include "brov/base/Assert.h"
#include "brov/base/SyncLock.h"
#include "brov/base/Thread.h"
#include "brov/base/Time.h"

FerroxRecursiveSharedLock::FerroxRecursiveSharedLock()
    : m_lockCount(0), m_isExclusive(false), m_exclusiveWaitingCount(0), m_released(true, true) {}

FerroxRecursiveSharedLock::~FerroxRecursiveSharedLock() {
  m_lockingThreads.Clear();
  BROV_ASSERT(!m_lockCount, "~FerroxRecursiveSharedLock> still locked");
  BROV_ASSERT(!m_exclusiveWaitingCount, "~FerroxRecursiveSharedLock> exclusive locks are still waiting");
}

bool FerroxRecursiveSharedLock::TryLock(bool exclusive) {
  const uint32_t self = Brov::Thread::GetCurrentId();
  Brov::SyncLock guard(&m_section);
  bool granted;
  if (m_lockCount == 0) {
    granted = exclusive || m_exclusiveWaitingCount == 0;
  } else if (m_lockingThreads.Find(self) == m_lockingThreads.End()) {
    granted = !exclusive && !m_isExclusive && m_exclusiveWaitingCount == 0;
  } else if (!exclusive) {
    // A holder may always take it again, whatever waits.
    granted = true;
  } else {
    bool othersHold = false;
    for (auto it = m_lockingThreads.Begin(); it.item; ++it)
      if (*it.item != self) othersHold = true;
    granted = !othersHold && m_isExclusive;
    BROV_ASSERT(othersHold || m_isExclusive,
                "FerroxRecursiveSharedLock::TryLock> upgrading from shared-lock to exclusive-lock is not permitted: "
                "would cause potential deadlock");
  }
  if (!granted) return false;
  ++m_lockCount;
  if (exclusive) m_isExclusive = true;
  m_lockingThreads.AddAnywhere(self);
  m_released.Reset();
  return true;
}

void FerroxRecursiveSharedLock::Lock(bool exclusive) {
  if (TryLock(exclusive)) return;
  if (exclusive) {
    Brov::SyncLock guard(&m_section);
    ++m_exclusiveWaitingCount;
  }
  // Failed tries pause for a growing time: nothing for the first 101, then 1, 2, ... ms, and
  // 100 ms from the 201st on.
  for (int i = -100;; ++i) {
    m_released.Lock();
    if (TryLock(exclusive)) break;
    Brov::Time::Delay(static_cast<uint32_t>(std::clamp(i, 0, 100)));
  }
  if (exclusive) {
    Brov::SyncLock guard(&m_section);
    --m_exclusiveWaitingCount;
  }
}

bool FerroxRecursiveSharedLock::Unlock() {
  const uint32_t self = Brov::Thread::GetCurrentId();
  Brov::SyncLock guard(&m_section);
  BROV_ASSERT(m_lockCount, "FerroxRecursiveSharedLock::Unlock> not locked!");
  if (!m_lockCount) return false;
  --m_lockCount;
  auto it = m_lockingThreads.Find(self);
  if (it.item) m_lockingThreads.RemoveUnordered(it);
  bool freed = false;
  if (m_lockCount == 0) {
    m_isExclusive = false;
    freed = true;
  }
  m_released.Set();
  return freed;
}
