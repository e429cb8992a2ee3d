#pragma once
// Pieces of the fault report that the handler and the hardware exception share. Everything
// here may run inside a signal handler: no allocation, no locks of its own.

#include <cstddef>
#include <cstdint>

#include "brov/base/Exception.h"

namespace Brov::FaultReport {

// Process-wide set-up (the program's path); called once before the first fault can happen.
void Init();

// Records the calling thread's stack range; the stack walk and the stack-overflow test only
// trust addresses inside it. Called in normal context before the thread can fault.
void RecordThreadStack();

// True when address lies in the guard region just below the calling thread's stack.
bool InStackGuard(const void* address);

// Module that holds an address: its file name, the number (from 1) of its loadable segment
// that holds the address and the offset within that segment. False when no module holds it.
struct ModuleLocation {
  const char* name;
  unsigned segment;
  uintptr_t offset;
};
bool FindModule(uintptr_t address, ModuleLocation& out);

// Writes the fault report (register head, then the stack walk unless the fault is a stack
// overflow) into out, zero-terminated.
void Build(char* out, size_t size, const FaultRecord& fault);

// At most this many stack lines.
constexpr int kMaxStackLines = 51;

}  // namespace Brov::FaultReport
