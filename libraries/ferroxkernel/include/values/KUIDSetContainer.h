#pragma once
// KUID lists stored in tag containers: subtags "0", "1", ... holding KUIDs.
#include "KUIDSet.h"
#include "KUIDSetBuilder.h"
#include "tags/TagContainer.h"

TagContainer WriteKUIDSetToContainer(const KUIDList& list);
// Adds each subtag's KUID to the set (AddKUIDToSet, in index order).
void ReadKUIDSetFromContainer(const TagContainer& container, KUIDList& list);
void ReadKUIDSetFromContainer(const TagContainer& container, KUIDSetBuilder& set);
// Reads texts (strictly parsed), KUIDs and nested containers, in index order.
void ReadKUIDListFromContainer(const TagContainer& container, KUIDList& list);
void ReadKUIDListFromContainer(const TagContainer& container, KUIDSetBuilder& set);
