#pragma once
// A list's selection kept by the assets it names, to be put back over other rows of the same
// assets (a search run again hands the list new rows): the chosen versions (whole KUIDs), and the
// Shift anchor and the current row, each by its asset and by the shown row it stood at, and the
// chosen versions a Shift range adds to (those chosen before the range, `base`).
#include <vector>

#include "values/KUID.h"

namespace gantrel {

struct RememberedSelection {
  std::vector<KUID> chosen;
  std::vector<KUID> base;
  KUID anchor = NULLKUID;
  int anchorRow = -1;
  KUID current = NULLKUID;
  int currentRow = -1;
};

}  // namespace gantrel
