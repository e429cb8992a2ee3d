#pragma once
// The keyword of an asset's kind as the views use it: the summary's short class text
// ("Building", "Train", "Misc") in lower case. It picks the kind's display text
// (CGantrelApp::GetKindText) and names the category pictures and icons ("building.bmp").
// The summary's category-class list ("BD;RRD") is a search expression, not a keyword.
#include <string>

#include "search/KELAssetInfo.h"

namespace gantrel {

// Empty for a summary without a class text.
std::string CategoryKeyword(const KELAssetInfo& info);

}  // namespace gantrel
