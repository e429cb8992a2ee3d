/*
 * Decides when an answer kept per asset can stand in for a fresh read. Known, Held and AskAhead
 * first drop everything if the library pointer has changed, then accept an entry only if all three
 * state fields are equal. Known reads and stores what is missing, and AskAhead drives it over the
 * expected list. Nothing here locks, so calls from several threads must not overlap.
 */
#include "ConfigKindAnswers.h"

#include "search/KELAssetInfo.h"

namespace gantrel {

namespace {

bool SameState(const ConfigKindAnswers::AssetState& a, const ConfigKindAnswers::AssetState& b) {
  return a.status == b.status && a.editStatus == b.editStatus && a.lastModified == b.lastModified;
}

bool OpenForEdit(const ConfigKindAnswers::AssetState& state) {
  return (state.editStatus & KELAssetInfo::EDIT_OPEN) != 0;
}

}  // namespace

void ConfigKindAnswers::UseLibrary(const void* library) {
  // Another library knows other kinds: nothing kept holds under it.
  if (library == library_) return;
  answers_.clear();
  library_ = library;
}

const ConfigKindAnswers::Answer* ConfigKindAnswers::Holding(const KUID& kuid, const AssetState& state) const {
  const auto found = answers_.find(kuid);
  // An entry for another state is passed over, not erased; the next answer stored for the asset
  // overwrites it.
  return found != answers_.end() && SameState(found->second.state, state) ? &found->second : nullptr;
}

bool ConfigKindAnswers::Known(const KUID& kuid, const AssetState& state, const void* library, const Ask& ask) {
  UseLibrary(library);
  // This answer is not stored, and one that Keep stored earlier stays for Held.
  if (OpenForEdit(state)) return ask(kuid);
  if (const Answer* kept = Holding(kuid, state)) return kept->known;
  const bool known = ask(kuid);
  answers_[kuid] = {state, known};
  return known;
}

std::optional<bool> ConfigKindAnswers::Held(const KUID& kuid, const AssetState& state, const void* library) {
  UseLibrary(library);
  if (const Answer* kept = Holding(kuid, state)) return kept->known;
  return std::nullopt;
}

bool ConfigKindAnswers::Keep(const KUID& kuid, const AssetState& state, const void* library, bool known) {
  // The library is not switched here: a late answer read under the previous one must not wipe
  // those found since.
  if (library != library_) return false;
  const Answer* kept = Holding(kuid, state);
  if (kept && kept->known == known) return false;
  answers_[kuid] = {state, known};
  return true;
}

void ConfigKindAnswers::Expect(std::vector<std::pair<KUID, AssetState>> assets) {
  expected_ = std::move(assets);
  nextExpected_ = 0;
}

bool ConfigKindAnswers::AskAhead(std::chrono::steady_clock::duration budget, const void* library, const Ask& ask) {
  UseLibrary(library);
  const auto end = std::chrono::steady_clock::now() + budget;
  bool asked = false;
  while (nextExpected_ < expected_.size()) {
    const auto& [kuid, state] = expected_[nextExpected_];
    // An asset open for edit is asked when the rule asks; one with a holding answer needs none.
    if (!OpenForEdit(state)) {
      if (!Holding(kuid, state)) {
        // The budget counts only after a first question, so even a zero budget settles one asset
        // per call. The position is left on this asset, and the next call resumes with it.
        if (asked && std::chrono::steady_clock::now() >= end) return true;
        asked = true;
      }
      if (!Known(kuid, state, library, ask)) break;
    }
    ++nextExpected_;
  }
  // Done, or an asset whose answer is no: the rule asks none after it.
  expected_.clear();
  nextExpected_ = 0;
  return false;
}

}  // namespace gantrel
