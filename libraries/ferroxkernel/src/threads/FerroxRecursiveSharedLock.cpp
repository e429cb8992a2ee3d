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

bool FerroxRecursiveSharedLock::Grant(bool exclusive, bool raising) {
  const uint32_t self = Brov::Thread::GetCurrentId();
  bool granted;
  if (m_lockCount == 0) {
    granted = exclusive || m_exclusiveWaitingCount == 0;
  } else if (m_lockingThreads.Find(self) == m_lockingThreads.End()) {
    granted = !exclusive && !m_isExclusive && m_exclusiveWaitingCount == 0;
  } else if (!exclusive || m_isExclusive) {
    // A holder may always take it again, whatever waits; the exclusive holder in either way.
    granted = true;
  } else {
    // This thread holds it shared only: a raise (see Lock) is granted once no other thread holds it.
    bool othersHold = false;
    for (auto it = m_lockingThreads.Begin(); it.item; ++it)
      if (*it.item != self) othersHold = true;
    granted = raising && !othersHold;
  }
  if (!granted) return false;
  ++m_lockCount;
  if (exclusive) m_isExclusive = true;
  m_lockingThreads.AddAnywhere(self);
  m_released.Reset();
  return true;
}

bool FerroxRecursiveSharedLock::RaisesSharedHold(bool exclusive) {
  if (!exclusive || m_isExclusive) return false;
  return m_lockingThreads.Find(Brov::Thread::GetCurrentId()) != m_lockingThreads.End();
}

bool FerroxRecursiveSharedLock::TryLock(bool exclusive) {
  Brov::SyncLock guard(&m_section);
  BROV_ASSERT(!RaisesSharedHold(exclusive),
              "FerroxRecursiveSharedLock::TryLock> upgrading from shared-lock to exclusive-lock is not permitted: "
              "would cause potential deadlock");
  return Grant(exclusive, false);
}

void FerroxRecursiveSharedLock::Lock(bool exclusive) {
  bool raising;
  {
    Brov::SyncLock guard(&m_section);
    // A holder of the shared lock that asks for it alone could only be granted it once every
    // other holder let it go, and two such wait for each other for ever: a fault of the caller,
    // checked once here. Past the check, the request waits for the other holders to go and
    // raises this thread's hold, keeping new readers out meanwhile.
    raising = RaisesSharedHold(exclusive);
    BROV_ASSERT(!raising,
                "FerroxRecursiveSharedLock::Lock> upgrading from shared-lock to exclusive-lock is not permitted: "
                "would cause potential deadlock");
    if (Grant(exclusive, raising)) return;
    if (exclusive) ++m_exclusiveWaitingCount;
  }
  // Failed tries pause for a growing time: nothing for the first 101, then 1, 2, ... ms, and
  // 100 ms from the 201st on.
  for (int i = -100;; ++i) {
    m_released.Lock();
    {
      Brov::SyncLock guard(&m_section);
      if (Grant(exclusive, raising)) break;
    }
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
