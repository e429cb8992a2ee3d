/*
 * Keeps chunks of equal-sized items in a circular doubly linked list and moves positions through
 * it by item count. The head marks both where a walk starts and where it stops, and a position
 * without an item is the end, which neither move leaves.
 */
#include "brov/base/ChunkRing.h"

namespace Brov::Ring {

namespace {
inline void* Slot(Link* chunk, uint64_t index, const Layout& layout) {
  return reinterpret_cast<char*>(chunk) + layout.offset + index * layout.size;
}
inline uint64_t SlotIndex(const Pos& pos, const Layout& layout) {
  return static_cast<uint64_t>(static_cast<char*>(pos.item) - (reinterpret_cast<char*>(pos.chunk) + layout.offset)) /
         layout.size;
}
inline void MakeEnd(Pos& pos) { pos = Pos{nullptr, nullptr, nullptr}; }
}  // namespace

uint32_t Count(const Link* head) {
  if (!head) return 0;
  uint32_t total = 0;
  const Link* chunk = head;
  do {
    total += chunk->count;
    chunk = chunk->next;
  } while (chunk != head);
  return total;
}

// Linking before the head appends to the ring, since the head itself stays put.
void LinkBefore(Link* at, Link* chunk) {
  chunk->next = at;
  chunk->prev = at->prev;
  at->prev->next = chunk;
  at->prev = chunk;
}

Link* Unlink(Link*& head, Link* chunk) {
  if (chunk->next == chunk) {
    head = nullptr;
    return nullptr;
  }
  Link* next = chunk->next;
  chunk->prev->next = next;
  next->prev = chunk->prev;
  if (chunk == head) {
    head = next;
    return next;
  }
  // Null tells the caller that the removed chunk was the last in order.
  return next == head ? nullptr : next;
}

Link* FirstWithRoom(Link* head, uint32_t capacity) {
  Link* chunk = head;
  do {
    if (chunk->count < capacity) return chunk;
    chunk = chunk->next;
  } while (chunk != head);
  return nullptr;
}

void Forward(Pos& pos, uint64_t n, const Layout& layout) {
  if (!pos.item) return;
  uint64_t k = n + SlotIndex(pos, layout);
  // From index 1 in a chunk of 3, moving 3 gives k = 4, which is slot 1 of the next chunk.
  while (k >= pos.chunk->count) {
    k -= pos.chunk->count;
    pos.chunk = pos.chunk->next;
    if (pos.chunk == pos.head) return MakeEnd(pos);
  }
  pos.item = Slot(pos.chunk, k, layout);
}

void Backward(Pos& pos, uint64_t n, const Layout& layout) {
  if (!pos.item) return;
  // k counts back from the chunk's end. From index 1 of 2, moving 2 gives k = 3; less 2 leaves 1,
  // the last slot of the previous chunk.
  uint64_t k = n + (pos.chunk->count - SlotIndex(pos, layout));
  while (k > pos.chunk->count) {
    if (pos.chunk == pos.head) return MakeEnd(pos);
    k -= pos.chunk->count;
    pos.chunk = pos.chunk->prev;
  }
  pos.item = Slot(pos.chunk, pos.chunk->count - k, layout);
}

}  // namespace Brov::Ring
