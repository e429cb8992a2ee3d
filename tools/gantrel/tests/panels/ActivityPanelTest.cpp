// The activity panel column: laying out panels and splitter bars, splitter drags, the panels'
// saved states and sounds, the archiver and downloads summaries, and the star rating's rules.
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/StringTable.h"
#include "images/PendingThumbnailStep.h"
#include "lists/StarRating.h"
#include "panels/ActivityPanelLayout.h"
#include "panels/ActivityPanelState.h"
#include "panels/PanelSummaries.h"

#include <algorithm>
#include <cstring>

using gantrel::ActivityPanelState;
using gantrel::AppProfile;
using gantrel::PanelRect;
using gantrel::PanelSlot;
using gantrel_test::GantrelEnv;

namespace {

const gantrel::PanelMetrics kMetrics{20, 2};
const PanelRect kClient{0, 0, 295, 600};

std::vector<PanelSlot> Panels(const char* openMask) {
  std::vector<PanelSlot> panels(6);
  for (size_t i = 0; i < panels.size(); ++i) panels[i].collapsed = openMask[i] != 'o';
  return panels;
}

TEST(ActivityPanelLayout, PlacesPanelsAndBars) {
  struct Case {
    const char* name;
    const char* open;  // 'o' open, '-' collapsed, per panel top to bottom
    PanelRect client;
    std::vector<PanelRect> rects;
    std::vector<int> barsShown;  // indexes whose splitter bar shows
    bool frame;
  };
  const Case cases[] = {
      {"all collapsed", "------", kClient,
       {{-1, 480, 295, 500}, {-1, 500, 295, 520}, {-1, 520, 295, 540}, {-1, 540, 295, 560},
        {-1, 560, 295, 580}, {-1, 580, 295, 600}},
       {}, true},
      {"one open fills", "o-----", kClient,
       {{-1, 0, 295, 500}, {-1, 500, 295, 520}, {-1, 520, 295, 540}, {-1, 540, 295, 560},
        {-1, 560, 295, 580}, {-1, 580, 295, 600}},
       {}, false},
      {"three open share", "oo-o--", kClient,
       {{-1, 0, 295, 180}, {-1, 184, 295, 364}, {-1, 540, 295, 560}, {-1, 368, 295, 540},
        {-1, 560, 295, 580}, {-1, 580, 295, 600}},
       {1, 3}, false},
      {"short host keeps 24 pixels", "oo-o--", {0, 0, 295, 100},
       {{-1, 0, 295, 24}, {-1, 28, 295, 52}, {-1, 40, 295, 60}, {-1, 56, 295, 80},
        {-1, 60, 295, 80}, {-1, 80, 295, 100}},
       {1, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<PanelSlot> panels = Panels(c.open);
    const gantrel::PanelColumnLayout layout = gantrel::LayoutPanelColumn(c.client, kMetrics, panels);
    for (size_t i = 0; i < panels.size(); ++i) {
      EXPECT_EQ(panels[i].rect, c.rects[i]) << "panel " << i << ": " << panels[i].rect.top << ","
                                            << panels[i].rect.bottom;
      const bool shown = std::find(c.barsShown.begin(), c.barsShown.end(), static_cast<int>(i)) !=
                         c.barsShown.end();
      EXPECT_EQ(layout.splitters[i].shown, shown) << "bar " << i;
    }
    EXPECT_EQ(layout.drawFrame, c.frame);
  }

  // Bars sit on the upper open panel's bottom, three edges high, and name their neighbours.
  std::vector<PanelSlot> panels = Panels("oo-o--");
  const auto layout = gantrel::LayoutPanelColumn(kClient, kMetrics, panels);
  EXPECT_EQ(layout.splitters[3].upper, 1);
  EXPECT_EQ(layout.splitters[3].lower, 3);
  EXPECT_EQ(layout.splitters[3].rect, (PanelRect{0, 364, 295, 370}));
  // All collapsed: the frame spans the space above the caption bars.
  std::vector<PanelSlot> closed = Panels("------");
  EXPECT_EQ(gantrel::LayoutPanelColumn(kClient, kMetrics, closed).frame, (PanelRect{0, 0, 295, 480}));
}

// Open panels with least heights of their own (a list panel's buttons and a few rows), in the
// column at the program's default window size and at its least: the column is as tall as the
// pane, or as the open panels' least heights need (the host scrolls it then); every open panel
// gets at least its least height, the others share what is left evenly, and the collapsed
// caption bars stack at the column's foot.
TEST(ActivityPanelLayout, OpenPanelsKeepTheirLeastHeightsAndTheColumnGrowsToHoldThem) {
  const int least[6] = {150, 110, 84, 151, 150, 150};
  struct Case {
    const char* open;
    int pane;    // the pane's height
    int column;  // the column's least height: open leasts, 4 per bar, 20 per caption bar
    int share;   // the height of an open panel not held at its least (0: all are)
  };
  const Case cases[] = {
      {"o-----", 560, 150 + 5 * 20, 460},
      {"oo----", 560, 260 + 4 + 4 * 20, 240},
      {"o-o-o-", 560, 384 + 8 + 3 * 20, 500 / 3},
      // Even shares of 130 would cut two panels: they take their leasts, then the third does.
      {"oooo--", 560, 495 + 12 + 2 * 20, 520 - 150 - 110 - (151 + 12)},
      {"ooooo-", 560, 645 + 16 + 20, 0},
      {"oooooo", 560, 795 + 20, 0},
      {"-----o", 560, 150 + 5 * 20, 460},
      {"o-----", 200, 150 + 5 * 20, 0},
      {"oo----", 200, 260 + 4 + 4 * 20, 0},
      {"oooooo", 200, 795 + 20, 0},
      // Small leasts share evenly, the last open panel keeping the bars' room.
      {"o-o---", 700, 234 + 4 + 4 * 20, 310},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.open) + " in " + std::to_string(c.pane));
    std::vector<PanelSlot> panels = Panels(c.open);
    for (size_t i = 0; i < panels.size(); ++i) panels[i].leastHeight = least[i];
    ASSERT_EQ(gantrel::PanelColumnHeight(kMetrics, panels), c.column);
    const int height = std::max(c.pane, c.column);
    const gantrel::PanelColumnLayout layout = gantrel::LayoutPanelColumn({0, 0, 295, height}, kMetrics, panels);
    int bottom = height;
    for (int i = 5; i >= 0; --i)
      if (panels[i].collapsed) {
        EXPECT_EQ(panels[i].rect, (PanelRect{-1, bottom - 20, 295, bottom})) << i;
        bottom -= 20;
      }
    const int lastOpen = static_cast<int>(std::string(c.open).find_last_of('o'));
    int top = 0;
    int last = -1;
    for (int i = 0; i < 6; ++i) {
      if (panels[i].collapsed) continue;
      const PanelRect& r = panels[i].rect;
      EXPECT_EQ(r.top, last < 0 ? 0 : top + 4) << i;
      EXPECT_EQ(layout.splitters[i].shown, last >= 0) << i;
      EXPECT_GE(r.Height(), least[i]) << i;
      if (i != lastOpen && r.Height() != least[i]) {
        EXPECT_EQ(r.Height(), c.share) << i;
      }
      top = r.bottom;
      last = i;
    }
    EXPECT_EQ(top, bottom) << "the last open panel reaches the caption bars";
  }
}

TEST(ActivityPanelLayout, UserSizedPanelKeepsItsRectangle) {
  std::vector<PanelSlot> panels = Panels("oo----");
  panels[0].userSized = true;
  panels[0].rect = {-1, 0, 295, 100};
  panels[1].userSized = true;
  panels[1].rect = {-1, 104, 295, 300};
  gantrel::LayoutPanelColumn(kClient, kMetrics, panels);
  EXPECT_EQ(panels[0].rect, (PanelRect{-1, 0, 295, 100}));
  // The last open panel reaches down to the caption bars.
  EXPECT_EQ(panels[1].rect, (PanelRect{-1, 104, 295, 520}));
}

TEST(ActivityPanelLayout, SplitterDragsStopAtMinimumsAndCanCollapse) {
  const PanelRect upper{-1, 0, 295, 180};
  const PanelRect lower{-1, 184, 295, 364};
  // Limited by the upper dialog's minimum (50) and the lower's (60).
  EXPECT_EQ(gantrel::LimitSplitterTop(10, upper, 50, lower, 60, kMetrics), 50);
  EXPECT_EQ(gantrel::LimitSplitterTop(350, upper, 50, lower, 60, kMetrics), 364 - 4 - 60);
  EXPECT_EQ(gantrel::LimitSplitterTop(200, upper, 50, lower, 60, kMetrics), 200);

  std::vector<PanelSlot> panels = Panels("oo-o--");
  gantrel::LayoutPanelColumn(kClient, kMetrics, panels);
  gantrel::ReleaseSplitter(panels, 0, 1, 120, kMetrics);
  EXPECT_TRUE(panels[0].userSized && panels[1].userSized);
  EXPECT_EQ(panels[0].rect.bottom, 120);
  EXPECT_EQ(panels[1].rect.top, 124);
  gantrel::LayoutPanelColumn(kClient, kMetrics, panels);
  EXPECT_EQ(panels[0].rect, (PanelRect{-1, 0, 295, 120}));

  // Dragged to the upper panel's top: it collapses and every user size is cleared.
  panels[3].userSized = true;
  gantrel::ReleaseSplitter(panels, 0, 1, 0, kMetrics);
  EXPECT_TRUE(panels[0].collapsed);
  EXPECT_FALSE(panels[1].collapsed);
  for (const PanelSlot& p : panels) EXPECT_FALSE(p.userSized);
}

class ActivityPanelStates : public GantrelEnv {};

TEST_F(ActivityPanelStates, PanelFactsAndSavedStates) {
  struct Expected {
    int childId;
    const char* title;
    const char* stateName;
    bool action;
    bool collapsed;
  };
  const Expected expected[] = {
      {140, "Download Helper", "PanelDownloads", false, false},
      {139, "Search", "PanelSearch", true, false},
      {141, "Asset Details", "PanelAssetDetails", false, true},
      {142, "Uploads", "PanelUploads", false, true},
      {143, "Archiver", "PanelArchiver", true, true},
      {422, "Pick List", "PanelPickList", false, true},
  };
  const auto& panels = gantrel::PanelColumnOrder();
  for (size_t i = 0; i < panels.size(); ++i) {
    SCOPED_TRACE(expected[i].stateName);
    EXPECT_EQ(panels[i].childId, expected[i].childId);
    EXPECT_EQ(gantrel::LoadString(panels[i].titleId), expected[i].title);
    EXPECT_STREQ(panels[i].stateName, expected[i].stateName);
    EXPECT_EQ(panels[i].hasAction, expected[i].action);
    ActivityPanelState state(panels[i]);
    state.userSized = true;
    state.LoadState();  // nothing stored: the default
    EXPECT_EQ(state.collapsed, expected[i].collapsed);
    EXPECT_FALSE(state.userSized);
  }
  using gantrel::PanelKind;
  EXPECT_EQ(gantrel::PanelDialogCreationOrder(),
            (std::array<PanelKind, 6>{PanelKind::Search, PanelKind::Downloads, PanelKind::AssetDetails,
                                      PanelKind::Uploads, PanelKind::Archiver, PanelKind::PickList}));

  // Only exactly 1 collapses; another stored value opens even a panel closed by default.
  struct Stored {
    int value;
    bool collapsed;
  };
  for (const Stored s : {Stored{1, true}, Stored{0, false}, Stored{2, false}, Stored{-1, false}}) {
    ASSERT_TRUE(AppProfile::WriteInt("Settings\\Window\\PanelUploads", "Minimized", s.value));
    ActivityPanelState state("PanelUploads", true);
    state.LoadState();
    EXPECT_EQ(state.collapsed, s.collapsed) << s.value;
  }
  // Saving writes what loading reads back.
  ActivityPanelState search("PanelSearch", false);
  search.collapsed = true;
  search.SaveState();
  EXPECT_EQ(AppProfile::GetInt("Settings\\Window\\PanelSearch", "Minimized", -1), 1);
  ActivityPanelState nameless("", false);
  nameless.collapsed = true;
  nameless.SaveState();
  nameless.LoadState();
  EXPECT_TRUE(nameless.collapsed);
}

TEST(ActivityPanelSounds, ToggleAndExpand) {
  ActivityPanelState state("", true);
  state.userSized = true;
  EXPECT_STREQ(state.Expand(), "Open Panel");
  EXPECT_FALSE(state.collapsed);
  EXPECT_FALSE(state.userSized);
  EXPECT_EQ(state.Expand(), nullptr);  // already open: nothing to play
  EXPECT_STREQ(state.Toggle(), "Close Panel");
  EXPECT_TRUE(state.collapsed);
  EXPECT_STREQ(state.Toggle(), "Open Panel");
  EXPECT_FALSE(state.collapsed);
}

TEST(PanelSummaries, ArchiverAndDownloads) {
  using gantrel::PanelRow;
  const gantrel::ArchiverSummary empty = gantrel::SummariseArchiver({});
  EXPECT_EQ(empty.text, "Empty");
  EXPECT_FALSE(empty.buttonsEnabled);
  EXPECT_EQ(empty.titleIcon, 260);

  // Three rows of 1 GiB sum past 32 bits; a row of unknown size is left out.
  const int64_t gib = int64_t{1} << 30;
  std::vector<PanelRow> rows = {{gib, true, false}, {gib, false, false}, {gib, true, false}, {-1, true, false}};
  gantrel::ArchiverSummary archiver = gantrel::SummariseArchiver(rows);
  EXPECT_EQ(archiver.text, "3.00 GB");
  EXPECT_TRUE(archiver.buttonsEnabled);
  EXPECT_EQ(archiver.titleIcon, 258);
  rows[1].pendingLookup = true;
  EXPECT_FALSE(gantrel::SummariseArchiver(rows).buttonsEnabled);

  struct Case {
    bool pending, wereEnabled, running;
    bool enabled, scanComplete;
  };
  const Case cases[] = {
      {false, false, false, true, true},   // buttons come on: the scan is complete
      {false, true, false, true, false},   // already on
      {false, false, true, true, false},   // the dialog is running
      {true, false, false, false, false},  // still looking up
      {true, true, false, true, false},
  };
  for (const Case& c : cases) {
    rows[1].pendingLookup = c.pending;
    const gantrel::DownloadsSummary s = gantrel::SummariseDownloads(rows, c.wereEnabled, c.running);
    EXPECT_EQ(s.text, "2.00 GB of 3.00 GB");
    EXPECT_EQ(s.buttonsEnabled, c.enabled);
    EXPECT_EQ(s.playScanComplete, c.scanComplete);
  }
  const gantrel::DownloadsSummary none = gantrel::SummariseDownloads({}, true, false);
  EXPECT_TRUE(none.empty);
  EXPECT_EQ(none.text, "Empty");
  EXPECT_FALSE(none.buttonsEnabled);
}

TEST(StarRating, FromPositionAndSet) {
  struct Case {
    int x;
    int stars;
  };
  // A control 100 pixels wide.
  for (const Case c : {Case{-1, 0}, Case{0, 1}, Case{19, 1}, Case{20, 2}, Case{39, 2}, Case{40, 3},
                       Case{60, 4}, Case{79, 4}, Case{80, 5}, Case{100, 5}, Case{500, 5}})
    EXPECT_EQ(gantrel::RatingFromPosition(c.x, 100), c.stars) << c.x;
  EXPECT_EQ(gantrel::RatingFromPosition(0, 0), 1);

  struct Set {
    int current, value, shown;
  };
  for (const Set s : {Set{3, 7, 3}, Set{3, 255, 0}, Set{3, -1, 0}, Set{3, -2, 3}, Set{3, 5, 5}, Set{3, 0, 0}})
    EXPECT_EQ(gantrel::RatingAfterSet(s.current, s.value), s.shown) << s.value;
}

}  // namespace

namespace {

TEST(PendingThumbnails, KeepsNewestAndStopsAtFirstArrival) {
  struct Case {
    const char* name;
    int entries;
    std::vector<std::pair<int, int>> answers;  // content id -> loader answer; others -1
    std::vector<int> remaining;                // content ids left, oldest first
    int arrived;                               // content id that arrived, 0 for none
  };
  auto range = [](int from, int to) {
    std::vector<int> ids;
    for (int i = from; i <= to; ++i) ids.push_back(i);
    return ids;
  };
  std::vector<int> without29 = range(6, 30);
  without29.erase(std::find(without29.begin(), without29.end(), 29));
  std::vector<int> without28to30 = range(6, 27);
  const Case cases[] = {
      {"thirty keep the newest 25, all pending", 30, {}, range(6, 30), 0},
      {"newest arrives", 30, {{30, 1}}, range(6, 29), 30},
      {"pending newest skipped, next arrives", 30, {{29, 1}, {28, 1}}, without29, 29},
      {"none drops and goes on", 30, {{30, 0}, {29, 0}, {28, 1}}, without28to30, 28},
      {"an old dropped entry is not tried", 30, {{3, 1}}, range(6, 30), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<KUID> pending;
    for (int i = 1; i <= c.entries; ++i) pending.emplace_back(7, i, 0);
    std::vector<int> arrivals;
    const bool came = gantrel::ProcessPendingThumbnails(
        pending,
        [&](const KUID& k) {
          for (const auto& [id, answer] : c.answers)
            if (k.contentid == id) return answer;
          return -1;
        },
        [&](const KUID& k) { arrivals.push_back(k.contentid); });
    std::vector<int> left;
    for (const KUID& k : pending) left.push_back(k.contentid);
    EXPECT_EQ(left, c.remaining);
    EXPECT_EQ(came, c.arrived != 0);
    EXPECT_EQ(arrivals, c.arrived ? std::vector<int>{c.arrived} : std::vector<int>{});
  }
}

}  // namespace
