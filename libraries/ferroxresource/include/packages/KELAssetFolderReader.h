#pragma once
// KELAssetFolderReader: reads the configuration of an asset from its folder ("config.chump",
// else "config.txt") and derives an index record's texts, flags and numbers from it. It is the
// asset index's configuration reader once the database is open; AssetIndex::ParseAsset uses the
// same steps directly.
#include <cstdint>

#include "brov/base/String.h"
#include "index/AssetIndex.h"
#include "tags/TagContainer.h"

class KELAssetFolderReader : public KELAssetConfigReader {
 public:
  TagContainer ReadAssetConfigFile(const AssetIndexRec& record) override;
  bool UpdateAssetIndexRec(AssetIndexRec& record, const TagContainer& config, bool readKUID) override;

  // The configuration of the record's asset: the local copy, else the built-in copy, else the
  // editing copy. False when the record has none or it does not read.
  static bool ReadConfig(const AssetIndexRec& record, TagContainer& config);
  // Everything but the KUID from a configuration: class, name, region, era, keywords, map,
  // size and build when unknown, reskin flag, permissions and search words.
  static void FillRecord(AssetIndexRec& record, const TagContainer& config);
};

// The process's reader.
KELAssetFolderReader& KELGetAssetFolderReader();

// The category class of an asset from its "kind", "type", "category-class" and track tags.
Brov::String DetermineCategoryClass(const TagContainer& config);
// A name as lists show it: blanks, control characters and underscores trimmed, one pair of
// quotation marks (plain or typographic) taken off, "Untitled" when nothing is left.
Brov::String KELCleanAssetName(const char* name);
// The total size of the files below a folder (through a substitution name when one is given),
// at most 0x7FFFFFFF.
int32_t KELGetFolderSize(const char* substName, const char* folder);
// Takes the configuration files out of a file list.
void KELRemoveConfigEntries(TagContainer& container);
