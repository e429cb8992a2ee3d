#pragma once
// The query side of the asset dependencies, over the process's asset index: what an asset needs,
// what needs it, whether it lacks something or depends on a faulty asset (both cached in the
// record), the newest replacement of a KUID and the closure of a set of KUIDs. Every call holds
// the database lock shared and never fails: a KUID the index lacks gives empty lists and fixed
// answers.
#include "values/KUID.h"
#include "values/KUIDSet.h"

// Appends the asset's dependencies (after one step of replacement each), each once; true always.
bool KELGetAssetDependencies(KUID kuid, KUIDList& list);
// Appends the assets that depend on it, or on any version of it, each once; true always.
bool KELGetAssetDependants(KUID kuid, KUIDList& list);
// An asset the index lacks answers treatAbsentAsMissing, as does (when set) one not installed;
// else the record's cached check.
bool KELHasMissingDependencies(KUID kuid, bool treatAbsentAsMissing);
// False for an asset the index lacks; true for a faulty one or one depending on a faulty one.
bool KELHasBrokenDependency(KUID kuid);
// The replacement one step away, else the KUID itself.
KUID KELGetNewestKUID(KUID kuid);
// The last usable replacement along the chain, else the KUID itself.
KUID KELResolveNewestKUID(KUID kuid);
// Adds the KUID and, breadth first, everything it needs to all (entries already there are not
// walked again), and to lacking each one the index lacks or holds only as an old version. Lists
// carried over several calls collect the closure of a set.
void KELGetDependencyClosure(KUID kuid, KUIDList& all, KUIDList& lacking);
