/*
 * Numbers distinct KUIDs by open addressing: keys_ holds them in number order, and slots_ maps a
 * hash to a position there. Add and Find share the probe in SlotOf, which ends because Add keeps
 * at least half the slots empty.
 */
#include "WholeKUIDTable.h"

#include "brov/base/KeyedHash.h"

namespace gantrel {

namespace {

size_t Hash(const KUID& kuid) {
  return static_cast<size_t>(Brov::KeyedHash::Numbers(static_cast<uint32_t>(kuid.userid),
                                                      static_cast<uint32_t>(kuid.contentid),
                                                      static_cast<uint32_t>(kuid.version)));
}

}  // namespace

WholeKUIDTable::WholeKUIDTable(size_t expected) {
  // Twice the expected count respects the half-full limit: 20 expected KUIDs give 64 slots.
  size_t slots = 16;
  while (slots < expected * 2) slots *= 2;
  slots_.assign(slots, -1);
  keys_.reserve(expected);
}

size_t WholeKUIDTable::SlotOf(const KUID& kuid) const {
  // Linear probing from the hash's slot: the key's slot, or the empty one where it would go.
  const size_t mask = slots_.size() - 1;
  for (size_t slot = Hash(kuid) & mask;; slot = (slot + 1) & mask) {
    const int32_t number = slots_[slot];
    if (number < 0 || keys_[static_cast<size_t>(number)] == kuid) return slot;
  }
}

int WholeKUIDTable::Add(const KUID& kuid) {
  // Must come before SlotOf, since growing moves the slots; with 16 slots the ninth key doubles
  // them.
  if ((keys_.size() + 1) * 2 > slots_.size()) Grow();
  const size_t slot = SlotOf(kuid);
  if (slots_[slot] >= 0) return slots_[slot];
  slots_[slot] = static_cast<int32_t>(keys_.size());
  keys_.push_back(kuid);
  return slots_[slot];
}

int WholeKUIDTable::Find(const KUID& kuid) const { return slots_[SlotOf(kuid)]; }

void WholeKUIDTable::Grow() {
  slots_.assign(slots_.size() * 2, -1);
  const size_t mask = slots_.size() - 1;
  for (size_t number = 0; number < keys_.size(); ++number) {
    // The keys are already distinct, so the first empty slot serves without comparing.
    size_t slot = Hash(keys_[number]) & mask;
    while (slots_[slot] >= 0) slot = (slot + 1) & mask;
    slots_[slot] = static_cast<int32_t>(number);
  }
}

}  // namespace gantrel
