/*
 * Lower-cases keywords both when added and when sought, so that a plain string comparison matches
 * them without case.
 */
#include "KeywordIndex.h"

#include "platform/CodePage.h"

namespace gantrel {

namespace {

std::string LowerKeyword(const std::string& text) {
  std::string lower = text;
  platform::LowerInPlace(lower.data(), lower.size());
  return lower;
}

}  // namespace

int KeywordIndex::Add(const std::string& keyword) {
  // A duplicate is appended too, which keeps indexes in step with the images; Find answers the
  // first.
  keywords_.push_back(LowerKeyword(keyword));
  return static_cast<int>(keywords_.size()) - 1;
}

int KeywordIndex::Find(const std::string& keyword) const {
  const std::string lower = LowerKeyword(keyword);
  for (size_t i = 0; i < keywords_.size(); ++i)
    if (keywords_[i] == lower) return static_cast<int>(i);
  return -1;
}

}  // namespace gantrel
