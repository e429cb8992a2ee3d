#pragma once
// The KUIDs an asset's configuration refers to: every KUID anywhere in it (values, and texts that
// are whole KUIDs) and the entries of its "kuid-table", less the asset itself and what its
// "obsolete-table" names.
#include "tags/TagContainer.h"
#include "values/KUID.h"
#include "values/KUIDSet.h"
#include "values/KUIDSetBuilder.h"

// Appends each dependency of the asset that the list does not hold yet.
void CollectAssetDependencies(const TagContainer& config, const KUID& asset, KUIDList& list);
// The same into a set that is being built, for a caller that collects many assets' dependencies.
void CollectAssetDependencies(const TagContainer& config, const KUID& asset, KUIDSetBuilder& list);
