#pragma once
// What the rule of the content-creator tool's command asks of each selected asset (whether its
// configuration is of a kind the validation library knows), kept per asset so that opening a
// menu reads no file. An answer is kept with the asset's state it was found in (its status
// words and the time the database last changed the asset, as the list's row read them) and
// with the validation library asked; it holds while both are as they were. Assets open for edit
// are asked each time: when they have no other copy, the configuration read is the editing
// copy's, which other programs change without the database knowing.
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "values/KUID.h"
#include "values/KUIDKey.h"

namespace gantrel {

class ConfigKindAnswers {
 public:
  struct AssetState {
    uint8_t status = 0;
    uint8_t editStatus = 0;
    uint64_t lastModified = 0;
  };

  // The answer for the asset in that state under `library`; `ask` reads it from the asset's
  // files when no kept answer holds.
  bool Known(const KUID& kuid, const AssetState& state, const void* library,
             const std::function<bool(const KUID&)>& ask);
  size_t Kept() const { return answers_.size(); }

 private:
  struct Answer {
    AssetState state;
    bool known = false;
  };
  std::unordered_map<KUID, Answer, KUIDKeyedStdHash> answers_;
  const void* library_ = nullptr;
};

}  // namespace gantrel
