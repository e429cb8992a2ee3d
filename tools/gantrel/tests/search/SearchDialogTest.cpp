// The search dialog's decisions: row kinds and their value controls, the auto-apply timer on
// a fake clock, applying and the "Current Search" filter, saving, resetting and loading
// filters, the search for KUIDs, the row layout, the selection kept over a search and the
// save dialog's rules.
#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "frame/TimerService.h"
#include "panels/HomePanelAccess.h"
#include "platform/Clock.h"
#include "search/FilterSaveRules.h"
#include "search/HomeViewAccess.h"
#include "lists/AssetListControl.h"
#include "search/KELSearchCriteria.h"
#include "search/SearchDialogAccess.h"
#include "search/SearchDialogModel.h"

namespace {

using namespace gantrel;
using gantrel_test::GantrelEnv;

// Every call of the view, the panel host and the dialog's window, in order.
struct CallLog {
  // The three fakes share one log, so a test can check the order of calls across view, panel and
  // window, which separate lists could not show.
  std::vector<std::string> calls;
  void Add(const std::string& call) { calls.push_back(call); }
};

struct FakeHomeView : HomeViewAccess {
  CallLog& log;
  // False makes the view refuse a search. The attempt is logged either way, so "request" entries
  // count attempts, not searches that were accepted.
  bool accept = true;
  explicit FakeHomeView(CallLog& l) : log(l) {}
  void UpdateSelectedItems() override {}
  const ColumnListAccess* GetAssetList() const override { return nullptr; }
  void OnSelectAll() override {}
  void OnInvertSelection() override {}
  void EnableSelectionNotify(bool enable) override { log.Add(enable ? "notify on" : "notify off"); }
  void ClearSelection() override {}
  bool RequestSearch() override {
    log.Add("request");
    return accept;
  }
  void SetListBusy(bool busy) override {
    log.Add(busy ? "busy" : "idle");
    // Kept so that IsListBusy answers with what the dialog last set. Nothing in the fake clears it
    // by itself: after an apply the list stays busy until the dialog says otherwise.
    listBusy = busy;
  }
  bool IsListBusy() const override { return listBusy; }
  bool listBusy = false;
  void EmptyList() override { log.Add("empty"); }
  void RebuildFilterTabs(bool apply) override { log.Add(apply ? "tabs+apply" : "tabs"); }
  void FocusList() override { log.Add("focus list"); }
};

struct FakePanel : HomePanelAccess {
  CallLog& log;
  explicit FakePanel(CallLog& l) : log(l) {}
  void PrepareToClose() override {}
  void PauseDependencyExpanders() override {}
  void ResumeDependencyExpanders() override {}
  void ShowSelectionDetails() override { log.Add("details"); }
  void SetSearchPanelIcon(int icon) override { log.Add("icon " + std::to_string(icon)); }
};

// Plays the user as well as the window: answer is the reply to each yes/no question, and saveName
// is the name typed in the save dialog, where an empty one means cancelled.
struct FakeDialogWindow : SearchDialogWindow {
  CallLog& log;
  bool answer = true;
  std::string saveName;
  std::vector<std::string> asked;
  int layouts = 0;
  explicit FakeDialogWindow(CallLog& l) : log(l) {}
  // Counted rather than logged, so row changes do not disturb the tests that compare the exact
  // call order.
  void RowsChanged() override { ++layouts; }
  void ShowResumeLink(bool show) override { log.Add(show ? "link shown" : "link hidden"); }
  void StartAnimation() override { log.Add("animation 404"); }
  bool AskYesNo(const std::string& text) override {
    asked.push_back(text);
    return answer;
  }
  bool RunSaveDialog(std::string& name) override {
    name = saveName;
    return !saveName.empty();
  }
  void SetStatusText(const std::string& text) override { log.Add("status " + text); }
  void PlaySound(const char* name) override { log.Add(std::string("sound ") + name); }
};

// Member order matters. The log must exist before the fakes that hold a reference to it, and the
// dialog comes last because it is built from app, window and timers; it is also the first to be
// destroyed. The 77 given to it is the first number under which the tests look up its timer.
class SearchDialogTest : public GantrelEnv {
 protected:
  platform::ManualClock clock;
  CallLog log;
  FakeHomeView view{log};
  FakePanel panel{log};
  FakeDialogWindow window{log};
  CGantrelApp app;
  TimerService timers;
  SearchDialogModel dialog{app, window, timers, 77};

  void SetUp() override {
    GantrelEnv::SetUp();
    Set("TZ", "UTC0");
    // The C library takes up a changed TZ when tzset runs. With UTC0 local days equal UTC days,
    // which the fixed timestamps in the tests need.
    tzset();
    clock.SetCalendarSeconds(1213524000);  // 15 June 2008
    // The clock is set for the whole platform layer, so TearDown has to take it away again before
    // this fixture's member is destroyed.
    platform::SetClock(&clock);
    app.SetHomeView(&view);
    app.SetHomePanel(&panel);
    // Nothing is stored in the test's registry, so this gives the twelve built-in filters at
    // indexes 0 to 11. The first filter a test adds is therefore number 12, and the tests count on
    // that.
    app.LoadFilters();
    dialog.Layout();
  }
  void TearDown() override {
    app.SetHomeView(nullptr);
    app.SetHomePanel(nullptr);
    platform::SetClock(nullptr);
    GantrelEnv::TearDown();
    // Runs after the base's TearDown so that the C library reads the TZ in place by then, not the
    // one set for this test.
    tzset();
  }
  // Moves the fake time and then runs the due timers on this thread, so their effects are there
  // when the call returns. 3000 ms become 3,000,000,000 ns.
  void Advance(uint64_t ms) {
    clock.SetMonotonicNanoseconds(clock.MonotonicNanoseconds() + ms * 1000000);
    timers.RunDue();
  }
  // Refused requests are counted too, because the fake view logs before it answers.
  int Requests() const { return static_cast<int>(std::count(log.calls.begin(), log.calls.end(), "request")); }
  std::vector<std::string> FilterNames() {
    std::vector<std::string> names;
    for (const auto& f : app.GetFilters()) names.push_back(f ? f->name : "<gap>");
    return names;
  }
  std::string CurrentName() {
    const int current = app.GetCurrentFilter();
    // An index of -1 means that no filter is current. Any other index must point at a slot that is
    // not null.
    return current < 0 ? "<none>" : app.GetFilters()[static_cast<size_t>(current)]->name;
  }
};

TEST(SearchRowKinds, PrimaryListValueControlsAndNot) {
  const std::vector<std::string> choices = PrimaryChoices();
  EXPECT_EQ(choices.size(), 16u);
  // Sorted by plain string comparison, that is by byte value and not by the rules of a language.
  EXPECT_TRUE(std::is_sorted(choices.begin(), choices.end()));
  // Region is left out of the choices offered, yet a row still accepts it when it is selected by
  // name, as the value list test shows.
  EXPECT_EQ(std::count(choices.begin(), choices.end(), "Region"), 0);

  struct Case {
    uint32_t kind;
    ValueControl control;
    // To be read as "NOT is allowed": true where the NOT button can be pressed, since it is
    // compared with NotEnabled().
    bool notAllowed;
  };
  const Case cases[] = {
      {199, ValueControl::Text, false}, {200, ValueControl::List, false}, {202, ValueControl::None, true},
      {203, ValueControl::None, true},  {380, ValueControl::None, true},  {3, ValueControl::None, true},
      {204, ValueControl::None, true},  {205, ValueControl::Text, false}, {206, ValueControl::List, true},
      {207, ValueControl::Date, false}, {11, ValueControl::Date, false},  {224, ValueControl::Text, false},
      {324, ValueControl::None, true},  {336, ValueControl::List, false}, {344, ValueControl::None, true},
      {374, ValueControl::Text, false}, {201, ValueControl::List, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(LoadString(c.kind));
    SearchRowModel row;
    row.SelectPrimary("Location");  // NOT can be pressed there
    // Pressed before each switch, so every case starts from a set NOT and shows whether the new
    // kind keeps it.
    row.ToggleNot(true);
    row.SelectPrimary(LoadString(c.kind));
    EXPECT_EQ(row.Control(), c.control);
    EXPECT_EQ(row.NotEnabled(), c.notAllowed);
    // The same flag serves twice: a kind that allows NOT keeps the pressed state, any other drops
    // it. So 206 ends with NOT set and 199 without.
    EXPECT_EQ(row.IsNot(), c.notAllowed) << "kept only where it can be pressed";
  }
}

TEST(SearchRowKinds, ValueListsAndWhatASwitchKeeps) {
  SearchRowModel row;
  EXPECT_EQ(row.Primary(), "Name");
  row.SetText("Big Boy");
  EXPECT_EQ(row.Value(), "Big Boy");
  // Name and Keywords share the text control, so the typed text passes from one to the other.
  row.SelectPrimary("Keywords");
  EXPECT_EQ(row.Value(), "Big Boy") << "the text control stays";
  row.SelectPrimary("Location");
  EXPECT_EQ(row.ListEntries(), (std::vector<std::string>{"Local", "Haulmark", "Archive", "Disabled"}));
  EXPECT_EQ(row.Value(), "Local");
  EXPECT_TRUE(row.Text().empty()) << "the hidden text control lost its text";
  row.ChooseListValue("Archive");
  // A value that is not in the list is ignored and the earlier choice stays.
  row.ChooseListValue("Mars");
  EXPECT_EQ(row.Value(), "Archive");
  row.SelectPrimary("Rating");
  EXPECT_EQ(row.ListEntries().front(), "Not rated yet");
  EXPECT_EQ(row.ListEntries().size(), 7u);
  EXPECT_EQ(row.ListEntries().back(), "5 Stars");
  row.SelectPrimary("Category");
  EXPECT_EQ(row.ListEntries().size(), 26u);
  EXPECT_EQ(row.Value(), "Routes");
  // The preselected value need not be the first entry: Region's list begins with "Australasia",
  // but "Australia" is chosen.
  row.SelectPrimary("Region");
  EXPECT_EQ(row.ListEntries().size(), 18u);
  EXPECT_EQ(row.ListEntries().front(), "Australasia");
  EXPECT_EQ(row.ListEntries().back(), "United States");
  EXPECT_EQ(row.Value(), "Australia");
  row.SelectPrimary("Name");
  row.SetText("kept?");
  // The exception to the rule that text survives a switch: a name typed before is of no use as a
  // KUID, so the value is cleared.
  row.SelectPrimary("Asset KUID");
  EXPECT_EQ(row.Value(), "") << "a KUID search starts empty";
  row.SelectPrimary("Date Modified");
  // The order is day, month, year, and the text is padded with zeros: {5, 11, 2007} is 5 November
  // and reads "05/11/2007".
  row.SetDate({5, 11, 2007});
  EXPECT_EQ(row.Value(), "05/11/2007");
  // A kind without a value control gives an empty value; the date set before does not show
  // through.
  row.SelectPrimary("Faulty");
  EXPECT_EQ(row.Value(), "");
}

TEST(SearchRowKinds, DatesReadDayFirstWhateverTheLocale) {
  const char* saved = std::setlocale(LC_ALL, nullptr);
  // A later setlocale call may overwrite the string returned by the query, so the name is copied
  // before the locale is changed.
  const std::string restore = saved ? saved : "C";
  // If this locale is not installed the call fails and leaves the current one; the parsing is then
  // still checked, only without the month-first setting.
  std::setlocale(LC_ALL, "en_US.UTF-8");  // month first, where installed
  RowDate date;
  ASSERT_TRUE(ParseRowDate("05/11/2007", date));
  // Read month first, the same text would be 11 May.
  EXPECT_EQ(date, (RowDate{5, 11, 2007}));
  // One reason to refuse per entry: no text, a day the month lacks, a month above 12, the wrong
  // separator, a trailing character and a day of zero. "1/13/2007" would be a valid date if read
  // month first.
  for (const char* bad : {"", "31/02/2007", "1/13/2007", "5-11-2007", "05/11/2007x", "0/1/2000"})
    EXPECT_FALSE(ParseRowDate(bad, date)) << bad;
  // The locale belongs to the whole process, so the one found at the start is put back for the
  // tests that follow.
  std::setlocale(LC_ALL, restore.c_str());
}

TEST_F(SearchDialogTest, EditsApplyOnceThreeSecondsAfterTheLast) {
  dialog.Row(0).SetText("loco");
  Advance(2000);
  // The wait starts again at 2000 ms, so the request is due at 5000 and not at 3000. The two steps
  // below stop at 4999 and then reach 5000.
  dialog.AddRow();  // "+" restarts the wait
  Advance(2999);
  EXPECT_EQ(Requests(), 0);
  Advance(1);
  EXPECT_EQ(Requests(), 1);
  Advance(10000);
  EXPECT_EQ(Requests(), 1) << "fires once";
  // Removing a row is an edit like any other and starts a new wait.
  dialog.RemoveRow(1);  // "-"
  Advance(3000);
  EXPECT_EQ(Requests(), 2);

  // Set while the dialog already exists, so the test also needs the setting to be read during use
  // and not just once at construction.
  AppProfile::WriteInt("Settings\\Misc", "DontAutoApplyFilters", 1);
  dialog.Row(0).SetText("wagon");
  dialog.AddRow();
  Advance(60000);
  EXPECT_EQ(Requests(), 2) << "only Apply applies";
  // An explicit apply asks for the search at once, whatever the setting says.
  dialog.OnApply();
  EXPECT_EQ(Requests(), 3);
}

TEST_F(SearchDialogTest, ApplyRunsItsStepsInOrderAndKeepsOneCurrentSearchAtTheEnd) {
  // The set-up may already have logged calls; only those of the apply are to be compared.
  log.calls.clear();
  dialog.OnApply();
  // The whole sequence is compared, so a swapped, added or lost step fails. The list is marked
  // busy and its notifications are off before it is emptied, and the request comes last. No
  // "notify on" follows here: it comes later, when RestoreSelection runs for the new rows.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"animation 404", "status Please wait, applying filter...", "busy",
                                                 "notify off", "sound Filter Apply", "icon 261", "empty", "details",
                                                 "request"}));
  dialog.Row(0).SetText("x");
  dialog.OnApply();
  const auto names = FilterNames();
  // The second apply replaces the filter made by the first one. Without that, each apply would add
  // another "Current Search" tab.
  EXPECT_EQ(std::count(names.begin(), names.end(), "Current Search"), 1);
  EXPECT_EQ(names.back(), "Current Search");
  EXPECT_EQ(CurrentName(), "Current Search");
  EXPECT_EQ(app.GetFilters().back()->criteria[0]->secondary, "x");

  // A stored "current search" in other letters is the same filter.
  app.GetFilters().back()->name = "CURRENT search";
  dialog.OnApply();
  // Twelve built-ins and one current search: the name was matched without regard to case, so no
  // fourteenth filter appeared.
  EXPECT_EQ(FilterNames().size(), 13u);

  // A refused request is tried again when the timer fires.
  view.accept = false;
  dialog.OnApply();
  // The refusal sets the same timer that an edit does, so the search is not lost and needs no
  // further action by the user.
  EXPECT_TRUE(timers.IsSet(77, 1128));
  view.accept = true;
  // Read after the refused attempt, which was logged as well, so the difference of one is the
  // retry alone.
  const int before = Requests();
  Advance(3000);
  EXPECT_EQ(Requests(), before + 1);
}

TEST_F(SearchDialogTest, SavingReplacesTheNamedFilterAtTheEndAndKeepsItCurrent) {
  // Puts "Current Search" at index 12 first, so that the save has to place its filter in front of
  // it.
  dialog.OnApply();  // a "Current Search" before the saved filter
  dialog.Row(0).SelectPrimary("Location");
  dialog.Row(0).ChooseListValue("Archive");
  window.saveName = "my archive";
  dialog.OnSave();
  // The same name in other letters: it replaces the first save instead of adding a filter, and the
  // stored name takes the new spelling.
  window.saveName = "MY ARCHIVE";
  dialog.Row(0).ChooseListValue("Disabled");
  dialog.OnSave();
  auto names = FilterNames();
  // Twelve built-ins, the saved filter at 12 and "Current Search" at 13, which stays last.
  ASSERT_EQ(names.size(), 14u);
  EXPECT_EQ(names[12], "MY ARCHIVE");
  EXPECT_EQ(names[13], "Current Search");
  EXPECT_EQ(CurrentName(), "MY ARCHIVE") << "the saved filter stays current while Current Search moves";
  // The tabs are rebuilt without applying ("tabs", not "tabs+apply"), since saving does not change
  // what is being searched for.
  EXPECT_EQ(log.calls.end()[-2], "tabs");
  EXPECT_EQ(log.calls.back(), "link hidden");
  // The fake save dialog returns false for an empty name, and the filters must then stay as they
  // are.
  window.saveName.clear();  // cancelled
  dialog.OnSave();
  EXPECT_EQ(FilterNames().size(), 14u);
}

TEST_F(SearchDialogTest, ResetAsksThenLeavesOneEmptyRow) {
  // A second row, so that a refused reset can be told from one that went through.
  dialog.AddRow();
  window.answer = false;
  dialog.OnReset();
  EXPECT_EQ(dialog.RowCount(), 2u);
  window.answer = true;
  dialog.OnReset();
  // Two copies of the question: it was asked both times, and the first answer left the rows alone.
  EXPECT_EQ(window.asked, (std::vector<std::string>(2, LoadString(227))));
  ASSERT_EQ(dialog.RowCount(), 1u);
  EXPECT_EQ(dialog.Row(0).Primary(), "Name");
  EXPECT_EQ(dialog.Row(0).Value(), "");
  // A reset counts as an edit and is applied after the usual wait, not at once.
  EXPECT_TRUE(timers.IsSet(77, 1128));
  EXPECT_EQ(log.calls.back(), "link hidden");
  // The last row cannot be removed, so the dialog has at least one criterion row to edit.
  EXPECT_FALSE(dialog.MinusEnabled());
}

TEST_F(SearchDialogTest, LoadingAFilterFillsTheRowsAndAppliesThem) {
  // The user id is static and outlives this test's app, hence the reset to -1 at the end. Without
  // it later tests would see user 4321.
  CGantrelApp::SetUserId(4321);
  auto& filters = app.GetFilters();
  auto mixed = std::make_unique<CSearchFilter>("mixed");
  // The stored text is a placeholder. Loading puts the current user's id in its place, so the row
  // holds "#4321".
  mixed->criteria.push_back(std::make_unique<CFilter>("Author ID", "#{mykuid}", false));
  mixed->criteria.push_back(std::make_unique<CFilter>("Location", "Archive", true));
  mixed->criteria.push_back(std::make_unique<CFilter>("Date Installed", "05/11/2007", false));
  mixed->criteria.push_back(std::make_unique<CFilter>("Date Modified", "", false));
  mixed->criteria.push_back(std::make_unique<CFilter>("Name", "tank", true));  // NOT cannot hold here
  // Becomes filter 12, behind the twelve built-ins.
  filters.push_back(std::move(mixed));

  log.calls.clear();
  // An index below or beyond the filters is ignored without a single call to view, panel or
  // window.
  dialog.LoadFilter(-1);
  EXPECT_TRUE(log.calls.empty());
  dialog.LoadFilter(99);
  EXPECT_TRUE(log.calls.empty());

  dialog.LoadFilter(12);
  ASSERT_EQ(dialog.RowCount(), 5u);
  const std::vector<CFilter> rows = dialog.Criteria();
  EXPECT_EQ(rows[0].secondary, "#4321");
  EXPECT_EQ(rows[1].primary, "Location");
  EXPECT_EQ(rows[1].secondary, "Archive");
  EXPECT_TRUE(rows[1].isNot);
  EXPECT_EQ(dialog.Row(2).Date(), (RowDate{5, 11, 2007}));
  // The date comes from the fixture's fake clock. The row holds it as a real value, so the applied
  // search uses that day and not an empty text.
  EXPECT_EQ(rows[3].secondary, "15/06/2008") << "an empty date is today, stored";
  EXPECT_FALSE(rows[4].isNot);
  EXPECT_EQ(log.calls.front(), "notify off");
  // Loading applies at once and only once, without the wait that edits have.
  EXPECT_EQ(Requests(), 1);
  EXPECT_EQ(log.calls.back(), "tabs") << "tabs refilled without applying";
  // The filter loaded stays the current one, although the apply inside the load also writes
  // "Current Search" at the end of the list.
  EXPECT_EQ(CurrentName(), "mixed");
  EXPECT_EQ(FilterNames().back(), "Current Search");
  // The current search stores what the rows hold, so the user's id is in it and not the
  // placeholder.
  EXPECT_EQ(app.GetFilters().back()->criteria[0]->secondary, "#4321");
  EXPECT_FALSE(timers.IsSet(77, 1128)) << "loading is no edit";

  // Loaded again (as a tab does) while it is behind the stored current search.
  dialog.LoadFilter(12);
  // The second load replaces the "Current Search" behind index 12. Removing and adding it again
  // must not shift the current filter away from "mixed".
  EXPECT_EQ(CurrentName(), "mixed");
  CGantrelApp::SetUserId(-1);
}

TEST_F(SearchDialogTest, SearchByKUIDShowsTheLinkAndTheLinkLoadsTheCurrentFilterAgain) {
  // Starts with two rows, so the check for one row afterwards shows that the search replaces the
  // rows and does not add to them.
  dialog.AddRow();
  log.calls.clear();
  dialog.SearchByKUID("<kuid:1:2>,<kuid:3:4>");
  ASSERT_EQ(dialog.RowCount(), 1u);
  EXPECT_EQ(dialog.Criteria()[0].primary, "Asset KUID");
  // Several KUIDs stay together in the value of one criterion, joined by commas.
  EXPECT_EQ(dialog.Criteria()[0].secondary, "<kuid:1:2>,<kuid:3:4>");
  EXPECT_TRUE(dialog.ResumeLinkShown());
  EXPECT_EQ(Requests(), 1);
  // The last filter is "Current Search", so the KUID search is what is current now.
  EXPECT_EQ(app.GetCurrentFilter(), static_cast<int>(app.GetFilters().size()) - 1);
  // Following the link hides it and asks for a search at once, the second request in this test.
  dialog.OnResumeLink();
  EXPECT_FALSE(dialog.ResumeLinkShown());
  EXPECT_EQ(Requests(), 2);
}

TEST_F(SearchDialogTest, TheDialogsRowsGiveTheWholeDayOfADate) {
  // Small adapter through which the app reads the rows of the dialog model, so the path from a row
  // to the search criteria is tested without a real window.
  struct Dialog : SearchDialogAccess {
    SearchDialogModel& model;
    explicit Dialog(SearchDialogModel& m) : model(m) {}
    std::vector<CFilter> GetCriterionRows() const override { return model.Criteria(); }
  } access(dialog);
  app.SetSearchDialog(&access);
  dialog.Row(0).SelectPrimary("Date Modified");
  dialog.Row(0).SetDate({5, 11, 2007});
  KELSearchCriteria criteria;
  app.BuildSearchCriteria(criteria);
  // 1194220800 is 5 November 2007, 00:00:00 UTC, and 86399 seconds later is 23:59:59 of the same
  // day. Both hold only because SetUp put the time zone to UTC.
  EXPECT_EQ(criteria.modifiedFrom, 1194220800u);
  EXPECT_EQ(criteria.modifiedTo, 1194220800u + 86399);
  // The adapter lives on this function's stack, so the app has to let go of it before the test
  // returns.
  app.SetSearchDialog(nullptr);
}

TEST(SearchPanelLayout, ButtonsRightAlignedBelowTheRows) {
  const SearchPanelLayout layout = LayOutSearchPanel(300, 3, 30, 60, 24, 16, 150, 24, 16);
  ASSERT_EQ(layout.rows.size(), 3u);
  // Rows are stacked from the top over the full width: with a height of 30 the third one runs from
  // 60 to 90.
  EXPECT_EQ(layout.rows[2], (Rect{0, 60, 300, 90}));
  // A margin of 4 is kept at the right edge, 300 - 4 = 296, and the link below keeps the same
  // margin on the left.
  EXPECT_EQ(layout.apply.right, 296);
  EXPECT_EQ(layout.apply.top, 90 + 16);
  EXPECT_LT(layout.save.right, layout.apply.left);
  EXPECT_LT(layout.reset.right, layout.save.left);
  EXPECT_EQ(layout.save.top, layout.apply.top);
  EXPECT_GE(layout.animation.top, layout.apply.bottom);
  EXPECT_EQ(layout.link.left, 4);
  // The rows take 90, the link 24 and four gaps of 16 the rest, 178 in all.
  EXPECT_EQ(layout.contentHeight, 90 + 24 + 4 * 16);
}

// The resume link never lies over a button or the animation, stays inside the width and the
// content height, whatever the width (the panel column's least to a wide one), the rows and the
// height of its wrapped text.
TEST(SearchPanelLayout, ResumeLinkHasItsOwnPlace) {
  for (int width : {120, 213, 230, 278, 293, 440, 800})
    for (size_t rows : {1u, 3u})
      for (int linkHeight : {24, 40}) {
        SCOPED_TRACE(std::to_string(width) + " wide, " + std::to_string(rows) + " rows, link " +
                     std::to_string(linkHeight) + " tall");
        const SearchPanelLayout layout = LayOutSearchPanel(width, rows, 30, 64, 24, 16, 230, linkHeight, 16);
        for (const Rect& other : {layout.apply, layout.save, layout.reset, layout.animation}) {
          // Two rectangles are apart when one ends before or exactly where the other begins, in
          // either direction. Right and bottom edges count as outside, so touching is allowed.
          const bool apart = layout.link.right <= other.left || other.right <= layout.link.left ||
                             layout.link.bottom <= other.top || other.bottom <= layout.link.top;
          EXPECT_TRUE(apart) << other.left << "," << other.top;
        }
        EXPECT_GE(layout.link.left, 0);
        EXPECT_LE(layout.link.right, width);
        // The link gets its 230 when there is room for it and a margin of 4 on both sides; at a
        // width of 120 it shrinks to 112, at 293 it keeps 230.
        EXPECT_EQ(layout.link.right - layout.link.left, std::min(230, width - 8));
        EXPECT_GE(layout.link.top, layout.apply.bottom);
        EXPECT_EQ(layout.link.bottom - layout.link.top, linkHeight);
        EXPECT_LE(layout.link.bottom, layout.contentHeight);
      }
}

// The main list as the dialog sees it: a list control of the rows given (the rows of a search,
// replaced when it runs again), with what the dialog scrolls to.
struct FakeList : MainListSelection {
  // A real list control, not a fake, so remembering and restoring go through the actual selection
  // code; only the scrolling is recorded.
  AssetListControl list;
  std::vector<int> shown;
  void SetRows(const std::vector<KUID>& kuids) {
    list.RemoveAll();
    for (const KUID& kuid : kuids) {
      auto* item = new CContentLabelItem();
      item->kuid = kuid;
      list.AddItem(item, nullptr, false);
    }
    list.TakeViewState();  // the window shows them
  }
  std::vector<bool> Selected() const {
    std::vector<bool> selected;
    for (int row = 0; row < list.GetVisibleCount(); ++row) selected.push_back(list.IsRowSelected(row));
    return selected;
  }
  RememberedSelection Remember() const override { return list.RememberSelection(); }
  Restored Restore(const RememberedSelection& remembered) override {
    list.RestoreSelection(remembered);
    Restored restored;
    const std::vector<int> rows = list.GetSelectedRows();
    // With nothing selected the fields keep the defaults of Restored. The -1 here is only a
    // filler, as the next line sets the current row in either case.
    if (!rows.empty()) restored = {rows.front(), rows.back(), -1};
    restored.current = list.GetCurrentRow();
    return restored;
  }
  void EnsureVisible(int row) override { shown.push_back(row); }
};

TEST_F(SearchDialogTest, SelectionComesBackByVersionAndElseByUserAndContentId) {
  FakeList list;
  list.SetRows({KUID(1, 1, 0), KUID(1, 2, 0), KUID(1, 3, 0), KUID(1, 4, 0)});
  // The clicks leave rows 1 and 3 selected with the focus on 3: the first Ctrl-click adds row 1,
  // the second takes row 3 out and the third puts it back, which makes it the row touched last.
  list.list.Click(3);
  list.list.CtrlClick(1);
  list.list.CtrlClick(3);
  list.list.CtrlClick(3);
  dialog.RememberSelection(list);
  EXPECT_EQ(dialog.FocusedKUID(), KUID(1, 4, 0));

  // The new result holds other versions in another order: another version of each asset takes
  // its place.
  list.SetRows({KUID(1, 4, 2), KUID(1, 9, 0), KUID(1, 2, 1)});
  dialog.SetLoading(true);
  log.calls.clear();
  dialog.RestoreSelection(list);
  // Asset 4 is found at row 0 and asset 2 at row 2, both in other versions. The asset between them
  // was not selected before and stays out.
  EXPECT_EQ(list.Selected(), (std::vector<bool>{true, false, true}));
  EXPECT_EQ(list.list.GetCurrentRow(), 0);
  EXPECT_EQ(list.shown, std::vector<int>{0});
  // Notifications are off while the selection is put back and on again afterwards; the details are
  // then shown once for the final selection.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"notify off", "notify on", "focus list", "details"}));

  // Two versions of an asset listed, one chosen: only that one comes back, wherever it stands,
  // and the focus with it.
  list.SetRows({KUID(1, 4, 1), KUID(1, 4, 2), KUID(1, 5, 0)});
  list.list.Click(1);
  dialog.RememberSelection(list);
  list.SetRows({KUID(1, 5, 0), KUID(1, 4, 2), KUID(1, 4, 1)});
  dialog.RestoreSelection(list);
  // The exact version wins. Matching by user and content id alone would also have selected row 2,
  // which holds another version of the same asset.
  EXPECT_EQ(list.Selected(), (std::vector<bool>{false, true, false}));
  EXPECT_EQ(list.list.GetCurrentRow(), 1);
  // The anchor moves along with the focus, so a following Shift-click extends from the restored
  // row.
  EXPECT_EQ(list.list.GetAnchorRow(), 1);

  // Without a current row: the last, then the first selected row is scrolled to.
  list.SetRows({KUID(1, 4, 2), KUID(1, 9, 0), KUID(1, 2, 1)});
  // Selects rows 1 and 2 without making either of them current, which is the case under test.
  list.list.SelectRows(1, 2, true);
  dialog.RememberSelection(list);
  list.shown.clear();
  dialog.SetLoading(false);
  dialog.RestoreSelection(list);
  // The order matters: the first selected row is asked for last, so it has the final say about the
  // scroll position.
  EXPECT_EQ(list.shown, (std::vector<int>{2, 1}));
}

// A search run again puts back the choice the list holds when the search starts, whether or not
// the selection's listener heard of it; a search applied while one is in flight (the list
// emptied and busy) keeps what the first one read.
TEST_F(SearchDialogTest, ASearchPutsBackTheChoiceTheListHoldsWhenItStarts) {
  FakeList list;
  // Gives the dialog the list, so that OnApply can read the selection from it without being told.
  dialog.SetMainList(&list);
  list.SetRows({KUID(1, 1, 0), KUID(1, 2, 0), KUID(1, 3, 0)});
  list.list.Click(0);
  dialog.RememberSelection(list);
  // From here the remembered selection, row 0 alone, is out of date; the apply has to read the
  // list again to find all three.
  list.list.SelectAll();  // told to nobody
  dialog.OnApply();
  const std::vector<KUID> all{KUID(1, 1, 0), KUID(1, 2, 0), KUID(1, 3, 0)};
  EXPECT_EQ(dialog.RememberedKUIDs(), all);
  // Selecting everything leaves the focus where the click had put it.
  EXPECT_EQ(dialog.FocusedKUID(), KUID(1, 1, 0));
  list.SetRows({});
  // The fake view is still busy from the first apply and the list is now empty. Reading the
  // selection again here would replace the remembered one with nothing.
  dialog.OnApply();
  EXPECT_EQ(dialog.RememberedKUIDs(), all);
  // The list is local to this test, so the dialog must drop its pointer before the list is
  // destroyed.
  dialog.SetMainList(nullptr);
}

TEST(FilterSave, NameRulesAndOverwriteQuestion) {
  EXPECT_FALSE(FilterSaveRules::SaveEnabled(""));
  EXPECT_TRUE(FilterSaveRules::SaveEnabled("a"));
  const std::vector<std::string> existing = {"All", "Mine"};
  int beeps = 0;
  std::vector<std::pair<std::string, std::string>> asked;
  // Captured by reference, so changing it between the calls below changes what the question
  // returns.
  bool answer = false;
  auto ask = [&](const std::string& text, const std::string& caption) {
    asked.push_back({text, caption});
    return answer;
  };
  auto beep = [&] { ++beeps; };
  // A name not yet in use closes the dialog with neither a beep nor a question.
  EXPECT_EQ(FilterSaveRules::Save("Fresh", existing, beep, ask), FilterSaveRules::Outcome::Close);
  EXPECT_EQ(beeps, 0);
  // "mINE" matches the existing "Mine" without regard to case. The answer is no, so the user goes
  // back to the name field.
  EXPECT_EQ(FilterSaveRules::Save("mINE", existing, beep, ask), FilterSaveRules::Outcome::BackToEdit);
  answer = true;
  EXPECT_EQ(FilterSaveRules::Save("mine", existing, beep, ask), FilterSaveRules::Outcome::Close);
  // One beep for each of the two clashes, whatever the answer was.
  EXPECT_EQ(beeps, 2);
  ASSERT_EQ(asked.size(), 2u);
  // The question shows the name as typed, not as stored, and holds a fixed line break.
  EXPECT_EQ(asked[0].first, "Are you sure you want to overwrite the\nexisting mINE filter?");
  EXPECT_EQ(asked[0].second, "Overwrite Filter?");
}

}  // namespace
