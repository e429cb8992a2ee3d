#pragma once
// The asset details panel's questions and writes, answered by the process's asset database.
// Texts go to and from the database as UTF-8, unchanged.
#include <functional>

#include "AssetDetails.h"

namespace gantrel {

class KELAssetDetailsDatabase : public AssetDetailsDatabase {
 public:
  // The description an asset shows (its stored one, else its configuration's); none set
  // gives the empty text.
  using DescriptionQuery = std::function<std::string(const KUID&)>;
  void SetDescriptionQuery(DescriptionQuery query) { description_ = std::move(query); }

  bool ReadSummary(const KUID& kuid, KELAssetInfo& info) override;
  std::string AuthorName(int32_t authorId) override;
  std::string Description(const KUID& kuid) override;
  int LocalRating(const KUID& kuid) override;
  License ReadLicense(const KUID& kuid, std::string& text) override;
  bool HasMissingDependencies(const KUID& kuid) override;
  bool IsBroken(const KUID& kuid) override;
  bool HasBrokenDependency(const KUID& kuid) override;
  void SetDisplayName(const KUID& kuid, const std::string& name) override;
  void SetDescription(const KUID& kuid, const std::string& text) override;
  void SetLocalRating(const KUID& kuid, uint8_t rating) override;

  // "config.txt", else "config.chump", in the folder (below the substitution `archive` when
  // not empty); false when neither exists.
  static bool FindConfigFile(const char* archive, const std::string& folder, std::string& path);
  // The "license" text of a configuration file; false when it does not read.
  static bool ReadLicenseFile(const char* archive, const std::string& path, std::string& text);

 private:
  DescriptionQuery description_;
};

}  // namespace gantrel
