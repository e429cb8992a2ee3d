#pragma once
// The asset details panel's questions and writes, answered by the process's asset database.
// Texts go to and from the database as UTF-8, unchanged.
#include "AssetDetails.h"

namespace gantrel {

class KELAssetDetailsDatabase : public AssetDetailsDatabase {
 public:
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

  // The "license" text of a configuration file; false when it does not read.
  static bool ReadLicenseFile(const char* archive, const std::string& path, std::string& text);
};

}  // namespace gantrel
