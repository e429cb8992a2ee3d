#include "brov/Alloc.h"

#include <cstdlib>

namespace Brov {

void* Alloc::New(size_t size) { return std::malloc(size ? size : 1); }

void Alloc::Delete(void* block) { std::free(block); }

}  // namespace Brov
