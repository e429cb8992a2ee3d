#pragma once
// Where the filter tabs of the main view lie: they flow left to right into as many rows as the
// width needs, each tab as wide as its text plus the spacing on both sides.
#include "frame/Geometry.h"

#include <vector>

namespace gantrel {

struct FilterTabMetrics {
  int spacingX = 20;   // around each tab's text, on either side
  int spacingY = 10;   // above and below it
  int smallIcon = 16;  // the system's small-icon size
};

// The height of one row of tabs: a small-icon height plus a third of it, with the spacing.
int FilterTabHeight(const FilterTabMetrics& m);

// The tabs' rectangles for text widths in a control `width` wide, row by row from the top; a
// tab wider than the control has a row of its own. *rows gets the number of rows (0 for none).
std::vector<Rect> LayoutFilterTabs(const std::vector<int>& textWidths, int width, const FilterTabMetrics& m,
                                   int* rows);

// The main view's parts: the caption band at the top, the tabs the full width below it, and the
// list 5 pixels inside the view below the last row of tabs. Without tabs a quarter of a
// large-icon height is kept for them. When all rows of tabs would leave the list lower than
// `leastListHeight`, the tabs keep only as many whole rows (at least one) as leave it that
// much; the tab control scrolls through the rest.
struct MainViewRects {
  Rect caption;
  Rect tabs;
  Rect list;
};
MainViewRects LayoutMainView(int width, int height, int captionHeight, int tabRows, int tabRowHeight,
                             int largeIcon, int leastListHeight = 0);

}  // namespace gantrel
