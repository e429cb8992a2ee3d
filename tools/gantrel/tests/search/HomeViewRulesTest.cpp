// The main asset view's rules taken from the settings.
#include "app/StringTable.h"
#include "search/HomeViewRules.h"

#include <gtest/gtest.h>

namespace {

TEST(HomeViewRules, SettingsGiveIconSizeViewCaptionAndUpdate) {
  struct Icon {
    int setting, size;
  };
  // Only 1 gives the small icons; every other value tried, even a negative one, falls back to 32.
  for (const Icon c : {Icon{1, 16}, Icon{0, 32}, Icon{2, 32}, Icon{-1, 32}})
    EXPECT_EQ(gantrel::IconSizeFromSetting(c.setting), c.size) << c.setting;
  EXPECT_TRUE(gantrel::StartsInThumbnailView(1));
  EXPECT_FALSE(gantrel::StartsInThumbnailView(0));
  // The setting is compared with 1, not taken as true when it is nonzero.
  EXPECT_FALSE(gantrel::StartsInThumbnailView(2));
  // Here true stands for the text view, the opposite sense to StartsInThumbnailView.
  EXPECT_EQ(gantrel::LoadString(gantrel::ViewCaptionStringId(true)), "Assets (Text View)");
  EXPECT_EQ(gantrel::LoadString(gantrel::ViewCaptionStringId(false)), "Assets (Thumbnail View)");

  // Either flag alone skips the start-up update.
  struct Update {
    bool noUpdate, dontAuto, skip;
  };
  // All four combinations are covered, and a failure prints the two flags side by side, such as
  // 10.
  for (const Update u : {Update{false, false, false}, Update{true, false, true}, Update{false, true, true},
                         Update{true, true, true}})
    EXPECT_EQ(gantrel::SkipStartupUpdate(u.noUpdate, u.dontAuto), u.skip) << u.noUpdate << u.dontAuto;
}

}  // namespace
