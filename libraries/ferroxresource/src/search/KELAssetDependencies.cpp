/*
 * Gathers the KUIDs that an asset's configuration refers to, in its own lists and its
 * "kuid-table".
 */
#include "search/KELAssetDependencies.h"

#include "values/KUIDSetContainer.h"

void CollectAssetDependencies(const TagContainer& config, const KUID& asset, KUIDSetBuilder& list) {
  if (!config.IsValid()) return;
  KUIDList referenced;
  {
    KUIDSetBuilder set(referenced);
    ReadKUIDListFromContainer(config, set);
    ReadKUIDSetFromContainer(config.GetSubContainer("kuid-table"), set);
  }
  KUIDList obsolete;
  KUIDSetBuilder obsoleteSet(obsolete);
  ReadKUIDSetFromContainer(config.GetSubContainer("obsolete-table"), obsoleteSet);
  for (auto it = referenced.Begin(); it != referenced.End(); ++it) {
    // Neither the asset itself nor what it makes obsolete is a dependency: for asset A, references
    // A, B and C with B obsolete add only C.
    if (*it == asset || obsoleteSet.Contains(*it)) continue;
    list.Add(*it);
  }
}

void CollectAssetDependencies(const TagContainer& config, const KUID& asset, KUIDList& list) {
  KUIDSetBuilder set(list);
  CollectAssetDependencies(config, asset, set);
}
