#pragma once
// The asset files' queries of the frame's commands answered by the process's asset database.
// Validating a configuration's kind and the mesh statistics come from the asset database's
// file look-ups; until those are installed (SetValidator, SetChecker) no configuration counts
// as known and the statistics stay 0.
#include <functional>

#include "FrameCommands.h"

namespace gantrel {

class DatabaseAssetFiles : public AssetFileQueries {
 public:
  using Validator = std::function<bool(const KUID&)>;
  using Checker = std::function<void(const KUID&, MeshStatistics&)>;

  TagContainer GetConfig(const KUID& kuid) override;
  bool ValidateConfig(const KUID& kuid) override { return validator_ && validator_(kuid); }
  void ResolveObsolete(KUIDList& list) override;
  void CheckAsset(const KUID& kuid, MeshStatistics& statistics) override {
    if (checker_) checker_(kuid, statistics);
  }

  void SetValidator(Validator validator) { validator_ = std::move(validator); }
  void SetChecker(Checker checker) { checker_ = std::move(checker); }

 private:
  Validator validator_;
  Checker checker_;
};

}  // namespace gantrel
