#pragma once
// A table of whole KUIDs (the version compared too) held in two flat arrays: each KUID put in
// gets a number, 0 for the first, counted up, and a look-up gives that number back. For the
// tables a long list builds in one pass (a selection of tens of thousands put back over the rows
// of a search): no block a key, and a look-up reads one or two neighbouring slots. The hash is
// keyed, as KUIDs come from saved lists and server replies.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "values/KUID.h"

namespace gantrel {

class WholeKUIDTable {
 public:
  // Room for `expected` KUIDs without growing.
  explicit WholeKUIDTable(size_t expected = 0);

  // The KUID's number: the one it was given before, or the next one.
  int Add(const KUID& kuid);
  // The KUID's number; -1 when it was never put in.
  int Find(const KUID& kuid) const;
  size_t Size() const { return keys_.size(); }
  // The KUIDs in the order they were put in: Keys()[n] is the KUID numbered n.
  const std::vector<KUID>& Keys() const { return keys_; }

 private:
  size_t SlotOf(const KUID& kuid) const;
  void Grow();

  std::vector<KUID> keys_;
  // Each slot holds a key's number, or -1; a power of two long, never more than half full.
  std::vector<int32_t> slots_;
};

}  // namespace gantrel
