#include "TypeAheadText.h"

#include "FoldedText.h"

namespace gantrel {

TypeAheadText::Search TypeAheadText::Type(const std::string& key, KeyTime at, int intervalMs) {
  if (key.empty()) {
    Clear();
    return {};
  }
  // The pause since the last key by the clock both keys have; a clock gone back starts anew.
  bool fresh = !typed_;
  if (!fresh && at.hasEventTime && last_.hasEventTime)
    fresh = at.eventMs < last_.eventMs || at.eventMs - last_.eventMs > static_cast<uint64_t>(intervalMs);
  else if (!fresh)
    fresh = at.handledMs < last_.handledMs || at.handledMs - last_.handledMs > intervalMs;
  typed_ = true;
  last_ = at;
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
