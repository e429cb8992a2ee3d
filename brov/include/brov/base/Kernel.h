#pragma once
// Start and stop of the engine kernel.
//
// Static start (every engine library runs it; only the first call builds anything): records
// the main thread and creates the string table with 997 buckets, whose destruction goes on
// the kernel's exit list. The kernel module start (in the hub library) then interns the
// engine's global names and makes the task manager and the log task; its stop, at exit,
// deletes the log task and then the task manager.
#include "brov/base/PString.h"

namespace Brov {

void KernelStartup();

// The engine's global names, interned by the kernel module start.
constexpr int kGlobalNameCount = 18;
extern const char* const kGlobalNameTexts[kGlobalNameCount];
// Null before the module start and after its stop.
const PString* GetGlobalName(int index);

class LogTask;
LogTask* GetLogTask();

}  // namespace Brov
