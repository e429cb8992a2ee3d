#include "ActivityPanelLayout.h"

#include <algorithm>

namespace gantrel {

PanelColumnLayout LayoutPanelColumn(const PanelRect& client, const PanelMetrics& metrics,
                                    std::vector<PanelSlot>& panels) {
  const int h = metrics.captionHeight;
  const int count = static_cast<int>(panels.size());
  PanelColumnLayout result;
  result.splitters.resize(panels.size());

  int collapsed = 0;
  int firstOpen = -1;
  int lastOpen = -1;
  for (int i = 0; i < count; ++i) {
    if (panels[i].collapsed) {
      ++collapsed;
    } else {
      if (firstOpen < 0) firstOpen = i;
      lastOpen = i;
    }
  }
  const int open = count - collapsed;

  // Collapsed panels stack their caption bars at the bottom, the last panel lowest.
  int y = client.bottom;
  for (int i = count - 1; i >= 0; --i) {
    if (!panels[i].collapsed) continue;
    panels[i].rect = {client.left - 1, y - h, client.right, y};
    y -= h;
  }
  const int stackTop = client.bottom - collapsed * h;

  if (open == 0) {
    result.drawFrame = true;
    result.frame = {client.left, client.top, client.right, stackTop};
    return result;
  }

  const int shared = std::max((stackTop - client.top) / open, kMinimumOpenPanelHeight);
  int offset = client.top;
  int above = -1;
  for (int i = 0; i < count; ++i) {
    PanelSlot& panel = panels[i];
    SplitterSlot& bar = result.splitters[i];
    if (panel.collapsed) continue;
    if (i != firstOpen) {
      const int barTop = panels[above].rect.bottom;
      bar = {true, above, i, {client.left, barTop, client.right, barTop + 3 * metrics.edgeHeight}};
      offset += 2 * metrics.edgeHeight;
    }
    if (panel.userSized) {
      if (i == lastOpen) panel.rect.bottom = stackTop;
    } else {
      // The last open panel takes what remains above the caption bars, yet never less than
      // the least height (a short column would otherwise turn it upside down).
      const int bottom = i == lastOpen ? std::max(stackTop, offset + kMinimumOpenPanelHeight) : offset + shared;
      panel.rect = {client.left - 1, offset, client.right, bottom};
    }
    offset += shared;
    above = i;
  }
  return result;
}

int LimitSplitterTop(int wantedTop, const PanelRect& upper, int upperMinimum, const PanelRect& lower,
                     int lowerMinimum, const PanelMetrics& metrics) {
  int top = std::min(wantedTop, lower.bottom - 2 * metrics.edgeHeight - lowerMinimum);
  top = std::max(top, upper.top + upperMinimum);
  return top;
}

void ClearUserSizes(std::vector<PanelSlot>& panels) {
  for (PanelSlot& panel : panels) panel.userSized = false;
}

void ReleaseSplitter(std::vector<PanelSlot>& panels, int upper, int lower, int barTop,
                     const PanelMetrics& metrics) {
  const int count = static_cast<int>(panels.size());
  if (upper < 0 || upper >= count || lower < 0 || lower >= count) return;
  PanelSlot& up = panels[upper];
  PanelSlot& down = panels[lower];
  up.userSized = true;
  down.userSized = true;

  if (barTop - up.rect.top > 0) {
    up.rect.bottom = barTop;
  } else {
    up.collapsed = true;
    ClearUserSizes(panels);
  }
  const int lowerTop = barTop + 2 * metrics.edgeHeight;
  const int lowerBottom = down.rect.bottom - 2 * metrics.edgeHeight;
  if (lowerBottom - lowerTop > 0) {
    down.rect.top = lowerTop;
    down.rect.bottom = lowerBottom;
  } else {
    down.collapsed = true;
    ClearUserSizes(panels);
  }
}

}  // namespace gantrel
