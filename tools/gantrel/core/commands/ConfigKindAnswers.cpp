#include "ConfigKindAnswers.h"

#include "search/KELAssetInfo.h"

namespace gantrel {

namespace {

bool SameState(const ConfigKindAnswers::AssetState& a, const ConfigKindAnswers::AssetState& b) {
  return a.status == b.status && a.editStatus == b.editStatus && a.lastModified == b.lastModified;
}

}  // namespace

bool ConfigKindAnswers::Known(const KUID& kuid, const AssetState& state, const void* library,
                              const std::function<bool(const KUID&)>& ask) {
  // Another library knows other kinds: nothing kept holds under it.
  if (library != library_) {
    answers_.clear();
    library_ = library;
  }
  if ((state.editStatus & KELAssetInfo::EDIT_OPEN) != 0) return ask(kuid);
  const auto found = answers_.find(kuid);
  if (found != answers_.end() && SameState(found->second.state, state)) return found->second.known;
  const bool known = ask(kuid);
  answers_[kuid] = {state, known};
  return known;
}

}  // namespace gantrel
