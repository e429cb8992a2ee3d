#pragma once
// Handlers the engine kernel runs at process exit, in reverse order of registration. Tables
// that must outlive the engine's own static objects (the string table) are torn down here.

namespace Brov {

void AtKernelExit(void (*handler)());

}  // namespace Brov
