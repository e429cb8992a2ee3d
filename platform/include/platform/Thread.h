#pragma once
// Threads whose end can be waited on (the handle is signalled once the thread has ended),
// created running or suspended, and the ids and liveness of threads and processes.
#include <cstdint>

#include "platform/Sync.h"

namespace platform {

constexpr uint32_t StillActive = 259;

using ThreadProcedure = uint32_t (*)(void* argument);

// Starts procedure(argument) on a new thread, or holds it before the procedure until
// ResumeThread when suspended. *threadId (optional) receives its id. Null on failure.
Handle CreateThread(ThreadProcedure procedure, void* argument, bool suspended, uint32_t* threadId = nullptr);
// Lets a suspended thread run; false for a thread whose start was cancelled.
bool ResumeThread(Handle thread);
// Ends a thread that was created suspended and never resumed without running its
// procedure (exit code 0). False when the thread has already started.
bool CancelThreadStart(Handle thread);
// Priorities from -15 (idle) to 15 (time critical), 0 normal; mapped onto the thread's nice
// value. Raising above normal needs privileges and answers false without them.
bool SetThreadPriority(Handle thread, int priority);
// StillActive until the thread has ended.
bool GetExitCodeThread(Handle thread, uint32_t* code);
// Ends the calling thread with that exit code; the stack unwinds as for an exception.
[[noreturn]] void ExitThread(uint32_t code);

uint32_t CurrentThreadId();
uint32_t CurrentProcessId();
// True while the process exists and has not ended (a zombie has ended).
bool IsProcessAlive(uint32_t processId);
// The full path of the running executable; false when it does not fit (buffer then empty).
bool ExecutablePath(char* buffer, uint32_t size);

}  // namespace platform
