#include "ActivityPanelLayout.h"

#include <algorithm>

namespace gantrel {

namespace {

int LeastOpenHeight(const PanelSlot& panel) { return std::max(panel.leastHeight, kMinimumOpenPanelHeight); }

// The height of each open panel (0 for a collapsed one) when the open panels share `room`:
// evenly, but none below its least; the last open panel's share holds the bars above it too,
// so its own least is counted with them.
std::vector<int> ShareRoom(int room, int bars, int lastOpen, const std::vector<PanelSlot>& panels) {
  const int count = static_cast<int>(panels.size());
  std::vector<int> least(panels.size(), 0);
  for (int i = 0; i < count; ++i)
    if (!panels[i].collapsed) least[i] = LeastOpenHeight(panels[i]) + (i == lastOpen ? bars : 0);
  // A panel whose least passes the even share takes its least; the rest share what remains,
  // which only lowers their share, so this ends after at most one pass per panel.
  std::vector<bool> atLeast(panels.size(), false);
  int share = 0;
  for (bool changed = true; changed;) {
    changed = false;
    int left = room;
    int sharing = 0;
    for (int i = 0; i < count; ++i) {
      if (panels[i].collapsed) continue;
      if (atLeast[i]) left -= least[i];
      else ++sharing;
    }
    if (sharing == 0) break;
    share = left / sharing;
    for (int i = 0; i < count; ++i)
      if (!panels[i].collapsed && !atLeast[i] && least[i] > share) atLeast[i] = changed = true;
  }
  std::vector<int> heights(panels.size(), 0);
  for (int i = 0; i < count; ++i)
    if (!panels[i].collapsed) heights[i] = atLeast[i] ? least[i] : share;
  return heights;
}

}  // namespace

int PanelColumnHeight(const PanelMetrics& metrics, const std::vector<PanelSlot>& panels) {
  int height = 0;
  int open = 0;
  for (const PanelSlot& panel : panels) {
    if (panel.collapsed) {
      height += metrics.captionHeight;
    } else {
      height += LeastOpenHeight(panel);
      ++open;
    }
  }
  return height + std::max(open - 1, 0) * 2 * metrics.edgeHeight;
}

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

  const int bars = (open - 1) * 2 * metrics.edgeHeight;
  const std::vector<int> heights = ShareRoom(stackTop - client.top, bars, lastOpen, panels);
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
      // its least height (a short column would otherwise turn it upside down).
      const int bottom = i == lastOpen ? std::max(stackTop, offset + LeastOpenHeight(panel)) : offset + heights[i];
      panel.rect = {client.left - 1, offset, client.right, bottom};
    }
    offset += heights[i];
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
