#pragma once
// The asset cache container: derived data that the programs sharing the database keep per asset,
// stored in the index file. Levels: the KUID's user id ("%d"), the KUID text, then one entry
// ("%s#%d"). An asset's entries go whenever its files change. No lock of their own: callers hold
// the database lock.
#include <cstdint>

#include "tags/TagContainer.h"
#include "values/KUID.h"

// The entry; with create the missing levels are made. A null handle when a level is missing
// and create is clear.
TagContainer KELGetAssetCache(const KUID& kuid, const char* name, int32_t number, bool create);
bool KELHasAssetCache(const KUID& kuid, const char* name, int32_t number);
// Removes the asset's entries (and its user's level when left empty); marks the index changed.
void KELClearAssetCache(const KUID& kuid);
