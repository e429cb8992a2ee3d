#include "brov/KernelExit.h"

#include <cstdlib>

namespace Brov {

void AtKernelExit(void (*handler)()) { std::atexit(handler); }

}  // namespace Brov
