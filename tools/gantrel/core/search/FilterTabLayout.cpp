/*
 * Computes rectangles from sizes alone and keeps no state: tabs are first wrapped into rows, and
 * the row count and row height then feed the split of the view.
 */
#include "FilterTabLayout.h"

#include <algorithm>

namespace gantrel {

// The default metrics give 16 + 5 + 10 = 31.
int FilterTabHeight(const FilterTabMetrics& m) { return m.smallIcon + m.smallIcon / 3 + m.spacingY; }

std::vector<Rect> LayoutFilterTabs(const std::vector<int>& textWidths, int width, const FilterTabMetrics& m,
                                   int* rows) {
  std::vector<Rect> rects;
  rects.reserve(textWidths.size());
  const int height = FilterTabHeight(m);
  int row = 0, x = 0;
  for (int text : textWidths) {
    const int w = (text > 0 ? text : 0) + 2 * m.spacingX;
    // The x > 0 test keeps an overwide first tab from leaving an empty row above it.
    if (x > 0 && x + w > width) {
      ++row;
      x = 0;
    }
    rects.push_back({x, row * height, x + w, (row + 1) * height});
    x += w;
  }
  if (rows) *rows = rects.empty() ? 0 : row + 1;
  return rects;
}

MainViewRects LayoutMainView(int width, int height, int captionHeight, int tabRows, int tabRowHeight,
                             int largeIcon, int leastListHeight) {
  constexpr int kInside = 5;
  MainViewRects r;
  r.caption = {0, 0, width, captionHeight};
  int shownRows = tabRows;
  if (leastListHeight > 0 && tabRows > 1 && tabRowHeight > 0) {
    const int room = height - kInside - captionHeight - leastListHeight;
    // With 175 pixels of room and 31-pixel rows, five rows show; negative room still gives one.
    shownRows = std::clamp(room / tabRowHeight, 1, tabRows);
  }
  const int tabsHeight = tabRows > 0 ? shownRows * tabRowHeight : largeIcon / 4;
  r.tabs = {0, captionHeight, width, captionHeight + tabsHeight};
  r.list = {kInside, r.tabs.bottom, width - kInside, height - kInside};
  // A tiny view gets an empty list rectangle, not an inverted one.
  if (r.list.right < r.list.left) r.list.right = r.list.left;
  if (r.list.bottom < r.list.top) r.list.bottom = r.list.top;
  return r;
}

}  // namespace gantrel
