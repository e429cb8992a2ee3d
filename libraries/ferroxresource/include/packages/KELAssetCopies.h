#pragma once
// Removing an asset's copies from disk. The folders come from index records (and so from index
// and patch files): an editing copy is removed only below the root's "editing", a local copy
// only below "local", a built-in copy only inside its archive folder, named by one plain name.
// Anything else is left alone with a log line, and counts as a failed removal.
#include "index/AssetIndexRec.h"

bool KELRemoveEditingCopy(const AssetIndexRec& record);
bool KELRemoveLocalCopy(const AssetIndexRec& record);
bool KELRemoveBuiltInCopy(const AssetIndexRec& record);
