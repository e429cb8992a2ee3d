#pragma once
// The plug-in's own tables of KUIDs (the records of an index by KUID, the KUIDs a patch file lists
// or a patch step takes out or puts in). Their KUIDs come from files made elsewhere, and whoever
// makes such a file can choose KUIDs against any fixed hash (the index's own mix is published
// with it) so that they share a bucket and every look-up walks all of them. These tables hash a
// KUID with the process's keyed hash, which differs from run to run: nothing they order may be
// written, and the steps keep their order in lists of their own.
#include <unordered_map>
#include <unordered_set>

#include "values/KUID.h"
#include "values/KUIDKey.h"

namespace kelpatch {

template <class Value>
using KUIDMap = std::unordered_map<KUID, Value, KUIDKeyedStdHash>;
using KUIDSet = std::unordered_set<KUID, KUIDKeyedStdHash>;

}  // namespace kelpatch
