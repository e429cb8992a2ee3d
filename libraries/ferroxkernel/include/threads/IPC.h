#pragma once
// The lock that the programs of the simulator share over the asset database on disk: one
// process at a time holds it. A named mutex guards a small shared block that records the
// master process (which clears locks left by processes that died), the holder, the number of
// processes waiting and a change counter that tells the others the database was written. A
// second block lists the waiting processes, so that the request of one that died is taken back.
//
// Free functions over process-wide state; not thread-safe within a process (the asset
// database calls them under its own lock). Named objects are per user; ZAL_IPC_NAMESPACE, when
// set, keeps a separate set of them (tests). A forked child starts uninitialised.

// The name of the named mutex; the shared block's is this, a '/' and "-ipc".
inline constexpr const char* kIPCMutexName = "09731AC6-B611-4e2a-B181-578073F64F24";

// Creates or opens the named objects; the first process to create them becomes the master.
void IPCInit();
// Gives up the lock and the master role and closes everything.
void IPCShutdown();
// Waits (without limit, checking for dead holders every 100 ms) until this process holds the
// database lock. The lock is not counted: taking it again returns at once.
void IPCLockDatabase();
// Releases the lock when this process holds it.
void IPCUnlockDatabase();
bool IPCIsDatabaseLocked();
// This process holds the lock and others wait for it.
bool IPCIsDatabaseRequested();
// Counts a write of the database (by the holder) and answers the new count.
int IPCSetDatabaseChanged();
// True, once, when the database was written since this process last looked (and on the first
// call).
bool IPCHasDatabaseChanged();
// Takes back the requests of waiting processes that died. As master: frees the lock of a
// holder that died. Otherwise: takes over from a dead master.
void IPCIdle();
// Becomes master when there is none or it died.
void IPCTakeOwnership();
// Waits for and releases the named mutex; nothing before IPCInit.
void IPCLockMutex();
void IPCUnlockMutex();
