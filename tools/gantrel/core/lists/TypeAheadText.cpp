#include "TypeAheadText.h"

#include "FoldedText.h"

namespace gantrel {

TypeAheadText::Search TypeAheadText::Type(const std::string& key, int64_t nowMs, int intervalMs) {
  if (key.empty()) {
    Clear();
    return {};
  }
  const bool fresh = !typed_ || nowMs < lastMs_ || nowMs - lastMs_ > intervalMs;
  typed_ = true;
  lastMs_ = nowMs;
  if (fresh) {
    text_ = key;
    firstKey_ = key;
    sameKey_ = true;
    return {text_, true};
  }
  text_ += key;
  // Keys are compared whole (a letter outside ASCII is several bytes), without case.
  sameKey_ = sameKey_ && FoldedText::Fold(key) == FoldedText::Fold(firstKey_);
  if (sameKey_) return {firstKey_, true};
  return {text_, false};
}

void TypeAheadText::Clear() {
  text_.clear();
  firstKey_.clear();
  sameKey_ = false;
  typed_ = false;
}

}  // namespace gantrel
