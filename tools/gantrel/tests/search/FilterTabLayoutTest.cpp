// The main view's parts: the rows of filter tabs give way to the list when the view is low.
#include <gtest/gtest.h>

#include "search/FilterTabLayout.h"

namespace {

using namespace gantrel;

TEST(FilterTabLayout, TheTabsKeepOnlyTheRowsThatLeaveTheListItsLeastHeight) {
  // A view 300 wide with a 20-pixel caption, rows of tabs 30 high and a list that wants 100.
  const struct {
    int height, rows, shownRows;
  } cases[] = {
      {600, 3, 3},   // room for every row
      {200, 3, 2},   // 200 - 5 - 20 - 100 = 75: two whole rows
      {150, 9, 1},   // no room at all: one row still shows
      {150, 1, 1},   // a single row is never given up
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.height);
    const MainViewRects r = LayoutMainView(300, c.height, 20, c.rows, 30, 32, 100);
    EXPECT_EQ(r.tabs.top, 20);
    EXPECT_EQ(r.tabs.Height(), c.shownRows * 30);
    EXPECT_EQ(r.list.top, r.tabs.bottom);
    EXPECT_EQ(r.list.bottom, c.height - 5);
  }
  // Without a least height every row shows, as before.
  EXPECT_EQ(LayoutMainView(300, 150, 20, 9, 30, 32).tabs.Height(), 270);
}

}  // namespace
