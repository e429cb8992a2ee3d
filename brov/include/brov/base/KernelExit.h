#pragma once
// Handlers the engine kernel runs at process exit, in reverse order of registration. Tables
// that must outlive the engine's own static objects (the string table) are torn down here.
// The list holds at most 1024 handlers; registering another ends the process, since a
// dropped handler would leave its table behind unnoticed.

namespace Brov {

void AtKernelExit(void (*handler)());

}  // namespace Brov
