#pragma once
// Taking a key out of a table of linear probing (the KUID tables): the slot is freed and the
// slots after it, up to the next free one, move back into the gap when their home lies at or
// before it, so that no run a later look-up walks is cut. A table a power of two long (mask:
// its length less one) whose default slot is free.
#include <cstdint>

template <class Slots, class IsFree, class HomeOf>
void CloseProbeGap(Slots& slots, uint32_t gap, uint32_t mask, IsFree isFree, HomeOf homeOf) {
  slots[gap] = {};
  for (uint32_t j = (gap + 1) & mask; !isFree(slots[j]); j = (j + 1) & mask) {
    const uint32_t home = homeOf(slots[j]);
    const bool reachable = gap <= j ? (home <= gap || home > j) : (home <= gap && home > j);
    if (!reachable) continue;
    slots[gap] = slots[j];
    slots[j] = {};
    gap = j;
  }
}
