#pragma once
// The hash of the plug-in's own KUID tables (the records of an index by KUID, the KUIDs a patch
// file lists or a patch step takes out). KUIDs come from files made elsewhere: hashed by their
// raw bits, as the standard library hashes a 64-bit number, keys chosen to share a bucket would
// make every look-up walk all of them. The index's mixing hash spreads every bit of all three
// members over the result.
#include <cstddef>
#include <unordered_map>
#include <unordered_set>

#include "values/KUID.h"
#include "values/KUIDKey.h"

namespace kelpatch {

struct KUIDMixHash {
  size_t operator()(const KUID& kuid) const { return static_cast<size_t>(KUIDMix(kuid)); }
};

template <class Value>
using KUIDMap = std::unordered_map<KUID, Value, KUIDMixHash>;
using KUIDSet = std::unordered_set<KUID, KUIDMixHash>;

}  // namespace kelpatch
