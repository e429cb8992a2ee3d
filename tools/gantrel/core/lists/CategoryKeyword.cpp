/*
 * Copies the class text with ASCII capitals lowered, so "Train" becomes "train"; null gives empty
 * text.
 */
#include "CategoryKeyword.h"

namespace gantrel {

std::string CategoryKeyword(const KELAssetInfo& info) {
  std::string keyword = info.classText ? info.classText : "";
  for (char& c : keyword)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return keyword;
}

}  // namespace gantrel
