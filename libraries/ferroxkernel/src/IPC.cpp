#include "IPC.h"

#include <atomic>
#include <cstdint>

#include "brov/Assert.h"
#include "brov/FilePath.h"
#include "brov/SharedMemory.h"
#include "brov/SyncObject.h"
#include "brov/Thread.h"
#include "brov/Time.h"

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

struct IPCState {
  // The process this state belongs to: a forked child finds its parent's id here.
  int32_t processId = -1;
  Brov::Mutex* mutex = nullptr;
  Brov::SharedMemory* memory = nullptr;
  IPCSharedData* data = nullptr;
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
  delete s.memory;
  delete s.mutex;
  s = IPCState();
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
