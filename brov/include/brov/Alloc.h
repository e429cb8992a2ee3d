#pragma once
// The engine's allocator: every engine object, container and string allocates here.
#include <cstddef>

namespace Brov {

class Alloc {
 public:
  // Returns null when the memory cannot be had; never throws.
  static void* New(size_t size);
  static void Delete(void* block);
};

}  // namespace Brov
