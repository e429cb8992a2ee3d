#pragma once
// Waitable objects: events, semaphores, thread-owned mutexes (unnamed, or named and shared
// between the processes of one user), thread ends, and waits over one or several of them.
//
// Results follow the conventions the engine was written against: a wait answers
// WaitObject0 + i, WaitAbandoned0 + i (a mutex whose owner ended without releasing it; the
// caller owns it now), WaitTimeout or WaitFailed. Time-outs are milliseconds; Infinite (also
// reached by passing -1) waits without limit.
#include <cstdint>

namespace platform {

struct WaitObject;
using Handle = WaitObject*;

constexpr uint32_t Infinite = 0xFFFFFFFFu;
constexpr uint32_t WaitObject0 = 0x00000000u;
constexpr uint32_t WaitAbandoned0 = 0x00000080u;
constexpr uint32_t WaitTimeout = 0x00000102u;
constexpr uint32_t WaitFailed = 0xFFFFFFFFu;
// At most this many objects in one wait.
constexpr uint32_t MaximumWaitObjects = 64;

// Each Create answers a handle with one reference, or null on failure; CloseHandle drops it.
Handle CreateEvent(bool manualReset, bool initiallySet);
bool SetEvent(Handle event);
bool ResetEvent(Handle event);

// Fails when maximum < 1 or initial is outside 0..maximum.
Handle CreateSemaphore(int32_t initial, int32_t maximum);
// Adds count units; fails (and adds nothing) when count < 1 or the maximum would be passed.
bool ReleaseSemaphore(Handle semaphore, int32_t count, int32_t* previous = nullptr);

// A mutex belongs to the thread that took it; that thread may take it again and must release
// it as often. When its owner ends holding it, the next taker gets it as abandoned.
Handle CreateMutex(bool initialOwner);
// A mutex shared by every process of this user that opens the same name. *existed tells
// whether it was already there; initial ownership is granted only when it was not. It lives
// while some process has it open: after every holder has ended, the next creator gets it
// new. A process that ends holding it hands it on as abandoned. The name maps to a file of
// IpcObjectPath (SharedMemory.h), so ZAL_IPC_NAMESPACE separates namespaces as it does for
// shared memory. Null when the name is empty or the per-user folder cannot be made private.
Handle CreateNamedMutex(const char* name, bool initialOwner, bool* existed);
// False when the calling thread does not own the mutex.
bool ReleaseMutex(Handle mutex);

void CloseHandle(Handle handle);

uint32_t WaitForSingle(Handle handle, uint32_t timeoutMs);
// With waitAll the objects are taken together or not at all; the answer is then
// WaitObject0, or WaitAbandoned0 + the first abandoned mutex. The same object twice in a
// wait-all fails.
uint32_t WaitForMultiple(uint32_t count, const Handle* handles, bool waitAll, uint32_t timeoutMs);

}  // namespace platform
