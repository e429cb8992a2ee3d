#include "threads/IPC.h"

#include <atomic>
#include <cstdint>

#include "brov/base/Assert.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/SharedMemory.h"
#include "brov/base/SyncObject.h"
#include "brov/base/Thread.h"
#include "brov/base/Time.h"

namespace {

// The shared block: four 32-bit integers at offsets 0, 4, 8 and 12.
struct IPCSharedData {
  std::atomic<int32_t> m_IPCMasterProcess;
  std::atomic<int32_t> m_IPCDatabaseOwner;
  std::atomic<int32_t> m_IPCDatabaseOwnerRequest;
  std::atomic<int32_t> m_IPCDatabaseChangeCount;
};
static_assert(sizeof(IPCSharedData) == 16, "the shared block is four 32-bit integers");
static_assert(std::atomic<int32_t>::is_always_lock_free, "shared between processes");

// A second block, beside the first (whose layout other programs share): the processes that wait
// for the lock, one id a slot (0 free), so that the request of a waiter that died can be taken
// back. A waiter that finds no free slot, or a program that knows nothing of this block, is
// counted all the same; only its request cannot be taken back. Guarded by the named mutex.
constexpr int kWaiterSlots = 64;
struct IPCWaiters {
  std::atomic<int32_t> process[kWaiterSlots];
};

struct IPCState {
  // The process this state belongs to: a forked child finds its parent's id here.
  int32_t processId = -1;
  Brov::Mutex* mutex = nullptr;
  Brov::SharedMemory* memory = nullptr;
  IPCSharedData* data = nullptr;
  Brov::SharedMemory* waiterMemory = nullptr;
  IPCWaiters* waiters = nullptr;
  bool master = false;
  int32_t lastSeenChange = -1;
};

IPCState gState;

int32_t CurrentProcess() { return static_cast<int32_t>(Brov::Thread::GetProcessId()); }

// The state of this process. What a forked child inherited belongs to its parent: the child
// forgets it (without closing anything the parent still uses) and starts uninitialised.
IPCState& State() {
  if (gState.mutex && gState.processId != CurrentProcess()) gState = IPCState();
  return gState;
}

bool IsAlive(int32_t processId) {
  return processId > 0 && Brov::Thread::IsProcessAlive(static_cast<uint32_t>(processId));
}

void LockMutex(IPCState& s) {
  // A mutex whose owner died holding it is had all the same: the block holds only whole
  // 32-bit values, and dead holders and masters are cleared by IPCIdle.
  if (s.mutex) s.mutex->Lock();
}

void UnlockMutex(IPCState& s) {
  if (s.mutex) s.mutex->Unlock();
}

void Discard(IPCState& s) {
  delete s.waiterMemory;
  delete s.memory;
  delete s.mutex;
  s = IPCState();
}

// Under the named mutex: notes this process as a waiter, when a slot is free.
void AddWaiter(IPCState& s) {
  if (!s.waiters) return;
  for (std::atomic<int32_t>& slot : s.waiters->process) {
    if (slot.load() != 0) continue;
    slot = s.processId;
    return;
  }
}

// Under the named mutex: this process waits no more.
void RemoveWaiter(IPCState& s) {
  if (!s.waiters) return;
  for (std::atomic<int32_t>& slot : s.waiters->process) {
    if (slot.load() != s.processId) continue;
    slot = 0;
    return;
  }
}

// Takes back the requests of waiters that died: otherwise the holder would see a request for
// ever, and hand the lock over at every idle step.
void DropDeadWaiters(IPCState& s) {
  if (!s.waiters || s.data->m_IPCDatabaseOwnerRequest.load() == 0) return;
  bool any = false;
  for (const std::atomic<int32_t>& slot : s.waiters->process) {
    const int32_t process = slot.load();
    if (process != 0 && !IsAlive(process)) any = true;
  }
  if (!any) return;
  LockMutex(s);
  for (std::atomic<int32_t>& slot : s.waiters->process) {
    const int32_t process = slot.load();
    if (process == 0 || IsAlive(process)) continue;
    slot = 0;
    if (s.data->m_IPCDatabaseOwnerRequest > 0) --s.data->m_IPCDatabaseOwnerRequest;
  }
  UnlockMutex(s);
}

}  // namespace

void IPCInit() {
  IPCState& s = State();
  if (s.mutex) return;
  Brov::File::Path blockName(kIPCMutexName);
  blockName.AddPath("-ipc");
  s.processId = CurrentProcess();
  s.mutex = new Brov::Mutex(true, kIPCMutexName);
  if (!s.mutex->GetHandle()) {
    Discard(s);
    return;
  }
  const bool first = !s.mutex->Existed();
  // The first process starts a fresh block: a block left by processes that are all gone is
  // discarded by the platform when it is attached again.
  s.memory = new Brov::SharedMemory(blockName, sizeof(IPCSharedData));
  const bool attached = s.memory->ProcessAttach();
  if (attached) s.data = static_cast<IPCSharedData*>(s.memory->Data());
  if (attached) {
    Brov::File::Path waitersName(kIPCMutexName);
    waitersName.AddPath("-ipc-waiters");
    s.waiterMemory = new Brov::SharedMemory(waitersName, sizeof(IPCWaiters));
    if (s.waiterMemory->ProcessAttach())
      s.waiters = static_cast<IPCWaiters*>(s.waiterMemory->Data());
  }
  if (first) {
    if (attached) {
      s.master = true;
      s.data->m_IPCMasterProcess = s.processId;
      s.data->m_IPCDatabaseOwner = -1;
      s.data->m_IPCDatabaseOwnerRequest = 0;
      s.data->m_IPCDatabaseChangeCount = 0;
    }
    s.mutex->Unlock();
  }
  if (!attached) Discard(s);
}

void IPCShutdown() {
  IPCState& s = State();
  if (!s.mutex) return;
  IPCUnlockDatabase();
  if (s.master) {
    LockMutex(s);
    if (s.data->m_IPCMasterProcess == s.processId) s.data->m_IPCMasterProcess = -1;
    UnlockMutex(s);
  }
  if (s.waiters) s.waiterMemory->ProcessDetach();
  s.memory->ProcessDetach();
  Discard(s);
}

void IPCLockDatabase() {
  IPCState& s = State();
  if (!s.data) return;
  IPCSharedData* d = s.data;
  if (d->m_IPCDatabaseOwner == s.processId) return;
  LockMutex(s);
  if (d->m_IPCDatabaseOwner == -1) {
    d->m_IPCDatabaseOwner = s.processId;
    UnlockMutex(s);
    return;
  }
  ++d->m_IPCDatabaseOwnerRequest;
  AddWaiter(s);
  UnlockMutex(s);
  for (;;) {
    while (d->m_IPCDatabaseOwner != -1) {
      BROV_ASSERT(d->m_IPCDatabaseOwnerRequest.load(), "IPCLockDatabase> somebody cleared our database request");
      Brov::Time::Delay(100);
      IPCIdle();
    }
    LockMutex(s);
    if (d->m_IPCDatabaseOwner == -1) break;
    UnlockMutex(s);
  }
  d->m_IPCDatabaseOwner = s.processId;
  if (d->m_IPCDatabaseOwnerRequest > 0) --d->m_IPCDatabaseOwnerRequest;
  RemoveWaiter(s);
  UnlockMutex(s);
}

void IPCUnlockDatabase() {
  IPCState& s = State();
  if (s.data && s.data->m_IPCDatabaseOwner == s.processId) s.data->m_IPCDatabaseOwner = -1;
}

bool IPCIsDatabaseLocked() {
  IPCState& s = State();
  return s.data && s.data->m_IPCDatabaseOwner == s.processId;
}

bool IPCIsDatabaseRequested() {
  IPCState& s = State();
  return IPCIsDatabaseLocked() && s.data->m_IPCDatabaseOwnerRequest != 0;
}

int IPCSetDatabaseChanged() {
  BROV_ASSERT(IPCIsDatabaseLocked(), "IPCSetDatabaseChanged> database not locked!");
  IPCState& s = State();
  if (!s.data) return 0;
  s.lastSeenChange = ++s.data->m_IPCDatabaseChangeCount;
  return s.lastSeenChange;
}

bool IPCHasDatabaseChanged() {
  BROV_ASSERT(IPCIsDatabaseLocked(), "IPCHasDatabaseChanged> database not locked!");
  IPCState& s = State();
  if (!s.data) return false;
  const int32_t count = s.data->m_IPCDatabaseChangeCount;
  if (count == s.lastSeenChange) return false;
  s.lastSeenChange = count;
  return true;
}

void IPCIdle() {
  IPCState& s = State();
  if (!s.data) return;
  IPCSharedData* d = s.data;
  DropDeadWaiters(s);
  if (s.master) {
    const int32_t owner = d->m_IPCDatabaseOwner;
    if (owner != -1 && owner != s.processId && !IsAlive(owner)) {
      LockMutex(s);
      if (d->m_IPCDatabaseOwner == owner) d->m_IPCDatabaseOwner = -1;
      UnlockMutex(s);
    }
  } else {
    const int32_t master = d->m_IPCMasterProcess;
    if (master == -1 || !IsAlive(master)) IPCTakeOwnership();
  }
}

void IPCTakeOwnership() {
  IPCState& s = State();
  if (!s.data) return;
  LockMutex(s);
  const int32_t master = s.data->m_IPCMasterProcess;
  if (master == -1 || !IsAlive(master)) {
    s.data->m_IPCMasterProcess = s.processId;
    s.master = true;
  }
  UnlockMutex(s);
}

void IPCLockMutex() { LockMutex(State()); }

void IPCUnlockMutex() { UnlockMutex(State()); }
