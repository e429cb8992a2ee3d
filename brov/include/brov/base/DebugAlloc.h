#pragma once
// Allocation with a source site. In the checking build every block that an engine header
// allocates names the header and the line of the allocating statement, so that each block can be
// attributed and a container can be shown to give back all it took. The release build allocates
// from the engine allocator with the size alone.
#include <cstddef>

#include "brov/base/Alloc.h"

namespace Brov {

class DebugAlloc {
 public:
  // The process's debug allocator.
  static DebugAlloc& Get();

  // A block of size bytes attributed to path and line (null path and line 0 when unknown).
  // Null when the memory cannot be had.
  void* New(size_t size, const char* path, int line);
  // Gives back a block from New; null is ignored.
  void Delete(void* block);

  // Blocks still held that were allocated at one site.
  size_t LiveBlocks(const char* path, int line) const;
  // Blocks still held that were allocated from a source whose path ends with the given file name
  // (for example "FastDynamicArray.h").
  size_t LiveBlocksIn(const char* fileName) const;

 private:
  DebugAlloc() = default;
};

}  // namespace Brov

#ifdef BROV_CHECKING
#define BROV_NEW(size) ::Brov::DebugAlloc::Get().New((size), __FILE__, __LINE__)
#define BROV_DELETE(block) ::Brov::DebugAlloc::Get().Delete(block)
#else
#define BROV_NEW(size) ::Brov::Alloc::New(size)
#define BROV_DELETE(block) ::Brov::Alloc::Delete(block)
#endif
