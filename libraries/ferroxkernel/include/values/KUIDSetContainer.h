#pragma once
// KUID lists stored in tag containers: subtags "0", "1", ... holding KUIDs.
#include "KUIDSet.h"
#include "tags/TagContainer.h"

TagContainer WriteKUIDSetToContainer(const KUIDList& list);
void ReadKUIDSetFromContainer(const TagContainer& container, KUIDList& list);
// Reads texts (strictly parsed), KUIDs and nested containers, in index order.
void ReadKUIDListFromContainer(const TagContainer& container, KUIDList& list);
