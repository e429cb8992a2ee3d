#pragma once
// Reserving ahead in the engine's array. Array grows to the next multiple of its step and moves
// every item each time, so a loop that appends one item per entry of a file, a reply or a
// selection would cost the square of the entries over twice the step. A loop that knows its
// count (one the data already read backs, never a bare count from outside) makes room once
// with ReserveMore; a loop that does not appends through AddDoubling, which at least doubles
// the capacity whenever it runs out. Neither changes the items or their order.
#include <cstdint>

#include "brov/base/Array.h"

namespace Brov {

// Room for n items after the array's items. When the capacity lacks, it becomes the larger of
// what is needed and twice what it was; when it suffices, nothing moves.
template <class T, uint32_t N>
void ReserveMore(Array<T, N>& array, uint32_t n) {
  const uint64_t needed = uint64_t(array.Count()) + n;
  if (needed <= array.Capacity()) return;
  const uint64_t doubled = uint64_t(array.Capacity()) * 2;
  const uint64_t wanted = needed > doubled ? needed : doubled;
  array.Reserve(static_cast<uint32_t>(wanted > UINT32_MAX ? UINT32_MAX : wanted));
}

// Appends one item, doubling the capacity when the array is full.
template <class T, uint32_t N>
void AddDoubling(Array<T, N>& array, const T& item) {
  if (array.Count() < array.Capacity()) {
    array.Add(item);
    return;
  }
  const T copy(item);  // the item may lie in the block that moves
  ReserveMore(array, 1);
  array.Add(copy);
}

}  // namespace Brov
