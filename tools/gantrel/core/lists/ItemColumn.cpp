/*
 * Loads the title anew at each call and works the width out from the caller's system metrics.
 */
#include "ItemColumn.h"

#include <algorithm>

#include "app/StringTable.h"
#include "frame/Painter.h"

namespace gantrel {

std::string ItemColumn::Title() { return LoadString(256); }

int ItemColumn::Width(int listWidth, int frames, SystemMetrics& system) {
  return std::max(0, listWidth - frames * system.DialogFrame());
}

}  // namespace gantrel
