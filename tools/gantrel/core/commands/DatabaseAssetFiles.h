#pragma once
// The asset files' queries of the frame's commands answered by the process's asset database.
#include "FrameCommands.h"

namespace gantrel {

class DatabaseAssetFiles : public AssetFileQueries {
 public:
  TagContainer GetConfig(const KUID& kuid) override { return KELGetAssetConfig(kuid); }
  bool ValidateConfig(const KUID& kuid) override { return KELValidateAssetConfig(kuid); }
  void ResolveObsolete(KUIDList& list) override { KELResolveObsoleteKUIDs(list); }
  KELCheckResult CheckAsset(const KUID& kuid, MeshStatistics& statistics) override {
    return KELCheckAsset(kuid, statistics);
  }
};

}  // namespace gantrel
