#include "search/KELAssetDependencies.h"

#include "values/KUIDSetContainer.h"

void CollectAssetDependencies(const TagContainer& config, const KUID& asset, KUIDList& list) {
  if (!config.IsValid()) return;
  KUIDList referenced;
  ReadKUIDListFromContainer(config, referenced);
  ReadKUIDSetFromContainer(config.GetSubContainer("kuid-table"), referenced);
  KUIDList obsolete;
  ReadKUIDSetFromContainer(config.GetSubContainer("obsolete-table"), obsolete);
  for (auto it = referenced.Begin(); it != referenced.End(); ++it) {
    if (*it == asset || obsolete.Find(*it) != obsolete.End()) continue;
    if (list.Find(*it) == list.End()) list.Add(*it);
  }
}
