// The resizable dialogs' anchoring rules, size limits and scroll arithmetic.
#include "frame/AnchorLayout.h"
#include "frame/DialogScroll.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace gantrel;

// Controls that report where they were last placed (or where a test put them).
class Controls : public ControlPlacement {
 public:
  // Reading an id that was never placed inserts a default rectangle, so tests set a control's
  // place before OnSize.
  std::map<int, Rect> at;
  Rect ControlRect(int id) override { return at[id]; }
  // OnSize only returns the moves; writing them back here lets the next OnSize read the controls
  // where they now stand.
  void Apply(const std::vector<ControlMove>& moves) {
    for (const ControlMove& m : moves) at[m.controlId] = m.rect;
  }
};

struct ModeCase {
  int horizontal, vertical;
  Rect start;
  int width, height;  // the dialog's new size (it starts 400 × 300)
  Rect expected;
};

TEST(GantrelAnchorLayout, ModesPlaceControlsAsTheDialogResizes) {
  // Each start rectangle belongs to a 400 × 300 dialog. In the last case the dialog shrinks by 20
  // and 10: stretching takes the right edge from 50 to 30 with the left fixed, and moving takes
  // top and bottom from 10 and 30 to 0 and 20.
  const ModeCase cases[] = {
      // centre: half the change, truncated toward zero, either way
      {anchor::Centre, anchor::Keep, {10, 10, 50, 30}, 403, 300, {11, 10, 51, 30}},
      {anchor::Centre, anchor::Keep, {10, 10, 50, 30}, 397, 300, {9, 10, 49, 30}},
      // proportional: left 100 of 400 → 150 of 600, width kept
      {anchor::Proportional, anchor::Keep, {100, 10, 180, 30}, 600, 300, {150, 10, 230, 30}},
      {anchor::Keep, anchor::Proportional, {10, 100, 50, 120}, 400, 450, {10, 150, 50, 170}},
      {anchor::Stretch, anchor::Stretch, {10, 10, 50, 30}, 450, 320, {10, 10, 100, 50}},
      {anchor::Move, anchor::Move, {10, 10, 50, 30}, 450, 320, {60, 30, 100, 50}},
      {anchor::Stretch, anchor::Move, {10, 10, 50, 30}, 380, 290, {10, 0, 30, 20}},
  };
  // A fresh layout for each case keeps one case's size and rules from carrying into the next.
  for (const ModeCase& c : cases) {
    AnchorLayout layout;
    Controls controls;
    layout.Initialise({0, 0, 400, 300});
    controls.at[1] = c.start;
    layout.AnchorControl(1, c.horizontal, c.vertical, c.start);
    controls.Apply(layout.OnSize({0, 0, c.width, c.height}, controls));
    EXPECT_EQ(controls.at[1], c.expected) << "modes " << c.horizontal << "/" << c.vertical;
  }
}

TEST(GantrelAnchorLayout, KeepModeRereadsTheControlAndUnchangedRulesIssueNoMove) {
  AnchorLayout layout;
  Controls controls;
  layout.Initialise({0, 0, 200, 100});
  controls.at[1] = {5, 5, 25, 15};
  controls.at[2] = {5, 50, 25, 60};
  layout.AnchorControl(1, anchor::Keep, anchor::Keep, controls.at[1]);
  layout.AnchorControl(2, anchor::Move, anchor::Keep, controls.at[2]);
  // The dialog itself moved the first control meanwhile: the rule takes its new place.
  controls.at[1] = {7, 9, 30, 20};
  // The size is unchanged, yet control 1 is reported because its place differs from its rule's;
  // control 2 has no change to follow.
  std::vector<ControlMove> moves = layout.OnSize({0, 0, 200, 100}, controls);
  EXPECT_EQ(moves, (std::vector<ControlMove>{{1, {7, 9, 30, 20}}}));
  EXPECT_EQ(layout.Rules()[0].rect, (Rect{7, 9, 30, 20}));
  // Nothing changed since: nothing moves.
  EXPECT_TRUE(layout.OnSize({0, 0, 200, 100}, controls).empty());
  // Ten pixels wider: control 2 shifts from 5 to 15, and control 1, kept in place, is not
  // reported.
  moves = layout.OnSize({0, 0, 210, 100}, controls);
  EXPECT_EQ(moves, (std::vector<ControlMove>{{2, {15, 50, 35, 60}}}));
}

TEST(GantrelAnchorLayout, TheGripStaysInTheCorner) {
  AnchorLayout layout;
  Controls controls;
  layout.Initialise({0, 0, 300, 200});
  Rect grip{290, 190, 300, 200};
  controls.at[AnchorLayout::kSizeGripId] = grip;
  layout.AddRule({AnchorLayout::kSizeGripId, anchor::Move, anchor::Move, grip});
  // The sizes follow one another on the same layout, growing, returning and growing again, so an
  // error left by one step would show in the next.
  for (auto [w, h] : {std::pair{420, 260}, std::pair{300, 200}, std::pair{777, 201}}) {
    controls.Apply(layout.OnSize({0, 0, w, h}, controls));
    EXPECT_EQ(controls.at[AnchorLayout::kSizeGripId], (Rect{w - 10, h - 10, w, h}));
  }
}

TEST(GantrelAnchorLayout, KeepMinimumHeightLaysOutForTheInitialHeight) {
  AnchorLayout layout;
  Controls controls;
  layout.Initialise({0, 0, 300, 200});
  layout.SetKeepMinimumHeight(true);
  layout.AnchorControl(1, anchor::Keep, anchor::Move, {0, 180, 50, 195});
  controls.at[1] = {0, 180, 50, 195};
  EXPECT_TRUE(layout.OnSize({0, 0, 300, 120}, controls).empty());
  // The layout records the height it used, 200, not the real 120. The next resize to 230 therefore
  // counts as 30 more, which takes the control's top from 180 to 210; measured from 120 it would
  // land too low.
  EXPECT_EQ(layout.CurrentRect(), (Rect{0, 0, 300, 200}));
  controls.Apply(layout.OnSize({0, 0, 300, 230}, controls));
  EXPECT_EQ(controls.at[1], (Rect{0, 210, 50, 225}));
}

TEST(GantrelAnchorLayout, MinimumSizeIsTheInitialSizeFromInitialisationOn) {
  AnchorLayout layout;
  SizeLimits before = layout.GetSizeLimits();
  EXPECT_EQ(before.minWidth, 0);
  // −1 stands for no maximum, as the width still reports after initialisation.
  EXPECT_EQ(before.maxWidth, -1);
  layout.SetResizable(true, false);
  // The limits come from the rectangle's size, not its corners: 330 − 10 = 320 and 250 − 10 = 240.
  layout.Initialise({10, 10, 330, 250});
  SizeLimits after = layout.GetSizeLimits();
  EXPECT_EQ(after.minWidth, 320);
  EXPECT_EQ(after.minHeight, 240);
  EXPECT_EQ(after.maxWidth, -1);
  EXPECT_EQ(after.maxHeight, 240);  // not resizable that way
}

TEST(GantrelDialogScroll, StepsClampAndMoveTheContentByWhatTheyMoved) {
  DialogScroll scroll;
  scroll.Initialise(300);  // content 320
  EXPECT_EQ(scroll.ContentHeight(), 320);
  EXPECT_EQ(scroll.UpdateScrollBar(250), 0);
  // The range is the content that doesn't fit: 320 − 250 = 70.
  EXPECT_EQ(scroll.Info().maximum, 70);
  EXPECT_EQ(scroll.Info().page, 25);
  EXPECT_TRUE(scroll.Info().enabled);
  struct Step {
    // moved is the content's shift, opposite in sign to the position's change: one line down puts
    // the position at 1 and moves the content by −1.
    int code, track, moved, position;
  } steps[] = {
      {sb::LineDown, 0, -1, 1},   {sb::LineUp, 0, 1, 0},       {sb::LineUp, 0, 0, 0},
      {sb::PageDown, 0, -25, 25}, {sb::ThumbTrack, 60, -35, 60}, {sb::PageDown, 0, -10, 70},
      {sb::Top, 0, 70, 0},        {sb::Bottom, 0, -70, 70},     {sb::PageUp, 0, 25, 45},
      {99, 0, 0, 45},
  };
  // Each step starts where the one before ended. From 60 a page of 25 would reach 85, but the
  // position stops at 70, so the content moves by only −10. The unknown code 99 changes nothing.
  for (const Step& s : steps) {
    EXPECT_EQ(scroll.OnVScroll(s.code, s.track), s.moved) << "code " << s.code;
    EXPECT_EQ(scroll.Info().position, s.position) << "code " << s.code;
  }
  EXPECT_EQ(scroll.ScrolledOffset(), 45);
}

TEST(GantrelDialogScroll, UpdatePutsContentAndBarAtTheTop) {
  DialogScroll scroll;
  scroll.Initialise(300);
  // A view of 200 leaves 120 to scroll, so the page and the line below run in full: 25 + 1 = 26,
  // the amount the next update hands back to bring the content to the top.
  scroll.UpdateScrollBar(200);
  scroll.OnVScroll(sb::PageDown);
  scroll.OnVScroll(sb::LineDown);
  // The first update after the user scrolled: content and bar agree at the top.
  EXPECT_EQ(scroll.UpdateScrollBar(200), 26);
  EXPECT_EQ(scroll.Info().position, 0);
  EXPECT_EQ(scroll.ScrolledOffset(), 0);
  // Nothing to scroll: the bar stays, disabled.
  scroll.UpdateScrollBar(400);
  // A view of 400 exceeds the content's 320; the maximum becomes 0 rather than negative, and a
  // page down has nowhere to go.
  EXPECT_FALSE(scroll.Info().enabled);
  EXPECT_EQ(scroll.Info().maximum, 0);
  EXPECT_EQ(scroll.OnVScroll(sb::PageDown), 0);
}

}  // namespace
