#pragma once
// Memory for the many small nodes one reader makes in one go (the tags of a text file). Nodes
// are cut from slabs in the order they are made, so a tree of a million nodes costs a few dozen
// large allocations instead of a million small ones, and a walk over the tree runs through
// memory in file order. Each node is still counted and released on its own, on any thread: a
// slab is given back when the arena has moved past it (or is gone) and its last node is
// released. The cost is that one kept node keeps its slab's memory.
//
// Slabs start small (sized from what the reader expects to make) and double up to 2 MiB; the
// large ones come from LargeBlock (huge pages where the system allows them). Large slabs given
// back are kept, a few MiB in all, for the next reader (file after file reuses one memory).
#include <cstddef>
#include <cstdint>

class ReferenceCountMP;

class TagNodeArena {
 public:
  // expected: about how many bytes of nodes the arena will be asked for (sizes the first slab).
  explicit TagNodeArena(size_t expected = 0);
  TagNodeArena(const TagNodeArena&) = delete;
  TagNodeArena& operator=(const TagNodeArena&) = delete;
  ~TagNodeArena();

  // Room for one node of size bytes, 16-aligned, or null when the node is too large for a slab
  // or memory is short (the caller then makes the node on the heap).
  void* Take(size_t size);
  // Marks the object just built in the room Take answered last as living in the arena: its last
  // Release destroys it and gives the room back to its slab.
  void Own(ReferenceCountMP& object);

  // Largest node a slab takes; larger ones belong on the heap.
  static constexpr size_t kLargestNode = 64 * 1024;
  static constexpr size_t kLargestSlab = size_t{2} << 20;

  // Diagnostics: slabs of all arenas not yet given back.
  static size_t SlabsInUse();

  // For ReferenceCountMP: the object (already destroyed) at offset units of 16 bytes into its
  // slab is gone.
  static void Drop(void* object, uint32_t offset);

 private:
  struct Slab;
  void LetGo();

  Slab* m_slab = nullptr;
  char* m_next = nullptr;     // the free room of the current slab
  char* m_end = nullptr;
  uint32_t m_made = 0;        // nodes owned in the current slab
  size_t m_nextSlab;          // size of the next slab
};
