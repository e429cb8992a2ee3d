#pragma once
// The download service's answer to "which asset provides each dependency I lack": one entry per
// providing asset that the user still needs, with where to download it.
#include <cstdint>

#include "brov/base/FastDynamicArray.h"
#include "brov/base/PString.h"
#include "tags/TagContainer.h"
#include "text/URI.h"
#include "values/KUID.h"

struct AssetVersionReply {
  // The dependency the entry is about ("requires"; the word itself is reserved in C++20).
  KUID requiresKUID;
  // The providing asset, after one step of replacement.
  KUID latestVersion;
  URI latestVersionPath;
  int32_t latestVersionSize = 0;
  URI bannerUri;
  Brov::PString assetName;
  Brov::PString result;
};

using AssetVersionReplyList = Brov::FastDynamicArray<AssetVersionReply, 13>;

// Appends an entry for each providing asset that is absent, not installed or itself lacking
// something, once per providing asset; stores each entry's download size as the asset's size where
// the index holds it uncounted. A reply holding "none" adds nothing.
void KELParseAssetVersionReply(TagContainer reply, AssetVersionReplyList& entries);
