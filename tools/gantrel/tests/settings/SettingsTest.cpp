// The program's profile, its string table, the first-run defaults of old systems and the
// saved column layout of the main list.
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "lists/ColumnLayout.h"
#include "lists/ColumnListAccess.h"
#include "panels/HomePanelAccess.h"
#include "search/HomeViewAccess.h"

#include "platform/OSVersion.h"

#include <map>

using gantrel::AppProfile;
using gantrel::CGantrelApp;
using gantrel::ColumnLayout;
using gantrel_test::GantrelEnv;

namespace {

class GantrelSettings : public GantrelEnv {};

TEST_F(GantrelSettings, StringTableGivesTheProgramsTexts) {
  EXPECT_EQ(gantrel::LoadString(258), "Unable to register Ferrox URL registry key");
  EXPECT_EQ(gantrel::LoadString(283), "Vozevud Idororeviv Package");
  EXPECT_EQ(gantrel::LoadString(57344), "Korv Zalvory Plus");
  // For an id without text LoadString gives an empty string, while FindString gives null, so
  // callers of the latter have to check.
  EXPECT_EQ(gantrel::LoadString(2), "");
  EXPECT_EQ(gantrel::FindString(99999), nullptr);
  EXPECT_EQ(CGantrelApp().LoadText(317), "Results");
}

TEST_F(GantrelSettings, ProfileKeepsNumbersAndTextsWithDefaults) {
  EXPECT_EQ(AppProfile::ProfileKey(), "Software\\Velquin\\Korv Zalvory Plus");
  EXPECT_EQ(AppProfile::GetInt("Settings\\Misc", "DisableSounds", 7), 7);
  EXPECT_EQ(AppProfile::GetString("Settings\\Columns", "Order", "none"), "none");

  // A negative number has to survive the round trip, and the lookup below in lower case must find
  // the same value: section and value names ignore case.
  ASSERT_TRUE(AppProfile::WriteInt("Settings\\Misc", "DisableSounds", -3));
  ASSERT_TRUE(AppProfile::WriteString("Settings\\Columns", "Order", "1,0"));
  EXPECT_EQ(AppProfile::GetInt("settings\\misc", "disablesounds", 7), -3);
  EXPECT_EQ(AppProfile::GetString("Settings\\Columns", "Order", "none"), "1,0");
  // A value of the other type reads as missing.
  EXPECT_EQ(AppProfile::GetInt("Settings\\Columns", "Order", 5), 5);
  EXPECT_EQ(AppProfile::GetString("Settings\\Misc", "DisableSounds", "x"), "x");
  // Reads past AppProfile straight from the registry, to pin down that a section becomes a subkey
  // of the profile key under the current user.
  EXPECT_EQ(Default(platform::RegCurrentUser(), "Software\\Velquin\\Korv Zalvory Plus\\Settings\\Columns",
                    "Order"),
            "1,0");

  // Deleting the profile takes everything below it and leaves the company key.
  ASSERT_TRUE(AppProfile::WriteInt(nullptr, "Top", 1));
  // A null section on writing and an empty one on reading both mean the profile key itself.
  EXPECT_EQ(AppProfile::GetInt("", "Top", 0), 1);
  ASSERT_TRUE(AppProfile::DeleteProfile());
  EXPECT_EQ(AppProfile::GetInt("Settings\\Misc", "DisableSounds", 7), 7);
  EXPECT_EQ(AppProfile::GetInt("", "Top", 0), 0);
  platform::RegKey company = nullptr;
  ASSERT_EQ(platform::RegOpenKey(platform::RegCurrentUser(), "Software\\Velquin",
                                 platform::RegAccess::Read, &company),
            platform::RegResult::Success);
  platform::RegCloseKey(company);
  // Deleting a profile that is already gone still counts as success.
  EXPECT_TRUE(AppProfile::DeleteProfile());
}

// The probe is handed over as a plain function address and can carry no state of its own, so the
// version it reports lives in these globals. Each test sets them before calling ApplyOSDefaults.
platform::OSVersionInfo gVersion;
bool gVersionReadable = true;
// Returns false without touching info when the version is meant to be unreadable.
bool FakeVersion(platform::OSVersionInfo* info) {
  if (!gVersionReadable) return false;
  *info = gVersion;
  return true;
}

// Each row names a system and whether the two values should be written. Windows 4.0 and 4.10 get
// them, but 4.90 does not, and neither does NT 4.0 despite the same version number, so both
// platform and minor version matter.
TEST_F(GantrelSettings, OldSystemDefaultsAreWrittenOnlyOn95And98WhereMissing) {
  struct Case {
    uint32_t platformId, major, minor;
    bool readable;
    bool writes;
  };
  const Case cases[] = {
      {platform::kPlatformWin32Windows, 4, 0, true, true},    // 95
      {platform::kPlatformWin32Windows, 4, 10, true, true},   // 98
      {platform::kPlatformWin32Windows, 4, 90, true, false},  // Me
      {platform::kPlatformWin32NT, 5, 1, true, false},
      {platform::kPlatformWin32NT, 4, 0, true, false},
      {platform::kPlatformWin32Windows, 4, 0, false, false},  // unreadable
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.platformId << " " << c.major << "." << c.minor);
    // Starts each row from an empty profile. Otherwise the values written for 95 and 98 would
    // still be there for Me and NT, and their checks for -1 would fail.
    ASSERT_TRUE(AppProfile::DeleteProfile());
    gVersion = {c.platformId, c.major, c.minor, 0};
    gVersionReadable = c.readable;
    CGantrelApp app;
    app.SetOSVersionProbe(&FakeVersion);
    app.ApplyOSDefaults();
    // -1 is the fallback passed to GetInt below, so it stands for a value that was not written.
    const int expected = c.writes ? 1 : -1;
    EXPECT_EQ(AppProfile::GetInt("Settings", "DisableAlphaBlend", -1), expected);
    EXPECT_EQ(AppProfile::GetInt("Settings", "DisableThumbnailRendering", -1), expected);
  }

  // A value the user set to 0 stays 0; the missing one is still filled in.
  ASSERT_TRUE(AppProfile::DeleteProfile());
  ASSERT_TRUE(AppProfile::WriteInt("Settings", "DisableAlphaBlend", 0));
  gVersion = {platform::kPlatformWin32Windows, 4, 10, 0};
  gVersionReadable = true;
  CGantrelApp app;
  app.SetOSVersionProbe(&FakeVersion);
  app.ApplyOSDefaults();
  // The version is 4.10, where both values would be written, so the 0 proves that an existing
  // value is not overwritten and the 1 that each value is checked by itself.
  EXPECT_EQ(AppProfile::GetInt("Settings", "DisableAlphaBlend", -1), 0);
  EXPECT_EQ(AppProfile::GetInt("Settings", "DisableThumbnailRendering", -1), 1);
}

// Uses the platform's own version query in place of the fake. The system must report the NT
// family, and so applying the defaults writes nothing.
TEST_F(GantrelSettings, ThisSystemReportsTheNtFamily) {
  platform::OSVersionInfo info;
  ASSERT_TRUE(platform::GetOSVersion(&info));
  EXPECT_EQ(info.platformId, platform::kPlatformWin32NT);
  EXPECT_GE(info.major, 2u);
  CGantrelApp app;  // the real probe
  app.ApplyOSDefaults();
  EXPECT_EQ(AppProfile::GetInt("Settings", "DisableAlphaBlend", -1), -1);
}

// A main list as the frame sees it at close, recording nothing but answering from tables.
class FakeList : public gantrel::ColumnListAccess {
 public:
  std::map<int, bool> visible;
  std::map<int, int> widths;
  bool sortEnabled = false;
  int sortColumn = 5;
  bool ascending = false;
  std::vector<int> order;

  // An id missing from the table counts as hidden.
  bool IsColumnVisible(int id) const override { return visible.count(id) && visible.at(id); }
  // An id missing from the table answers -1, which tells the saving code that the list has no
  // width for that column.
  int GetColumnWidth(int id) const override { return widths.count(id) ? widths.at(id) : -1; }
  bool IsSortEnabled() const override { return sortEnabled; }
  int GetSortColumn() const override { return sortColumn; }
  bool IsSortAscending() const override { return ascending; }
  std::vector<int> GetColumnOrder() const override { return order; }
};

// Hands out whatever list the test sets, including null for a view without one. The pointer is not
// owned, so the list must outlive its use here.
class FakeView : public gantrel::HomeViewAccess {
 public:
  const gantrel::ColumnListAccess* list = nullptr;
  void UpdateSelectedItems() override {}
  const gantrel::ColumnListAccess* GetAssetList() const override { return list; }
  void OnSelectAll() override {}
  void OnInvertSelection() override {}
  void EnableSelectionNotify(bool) override {}
  void ClearSelection() override {}
};

// Notes each PrepareToClose in the vector behind calls. The test must set that pointer first,
// because it is used without a null check.
class FakePanel : public gantrel::HomePanelAccess {
 public:
  std::vector<std::string>* calls = nullptr;
  void PrepareToClose() override { calls->push_back("panels"); }
  void PauseDependencyExpanders() override {}
  void ResumeDependencyExpanders() override {}
  void ShowSelectionDetails() override {}
};

// An empty profile gives a complete layout: all columns visible, sorting on by column 3 ascending,
// and fixed widths. An empty order means that no usable order was stored.
TEST_F(GantrelSettings, ColumnLayoutDefaultsWhenNothingIsStored) {
  const ColumnLayout layout = ColumnLayout::Load();
  EXPECT_EQ(layout.Find(gantrel::kColumnStatus)->width, 240);
  EXPECT_EQ(layout.Find(gantrel::kColumnType)->width, 50);
  EXPECT_EQ(layout.Find(gantrel::kColumnName)->width, -2);
  EXPECT_EQ(layout.Find(gantrel::kColumnRating)->width, -2);
  for (const auto& c : layout.columns) EXPECT_TRUE(c.visible) << c.id;
  EXPECT_TRUE(layout.sortEnabled);
  EXPECT_EQ(layout.sortColumn, 3);
  EXPECT_TRUE(layout.ascending);
  EXPECT_TRUE(layout.order.empty());
}

TEST_F(GantrelSettings, PrepareToCloseSavesTheLayoutThatLoadingGivesBack) {
  // Stored widths that a list without a width for the column must leave alone.
  ASSERT_TRUE(AppProfile::WriteInt("Settings\\Columns\\KUID", "Width", 77));
  ASSERT_TRUE(AppProfile::WriteInt("Settings\\Columns\\Type", "Width", 61));

  FakeList list;
  for (int id : {1, 4, 5, 6, 7, 8, 9, 10, 12}) list.visible[id] = true;
  list.visible[9] = false;  // Era hidden
  list.visible[5] = true;
  // Id 9, the hidden Era, has no width here either. As nothing was stored for it before, no Width
  // value may appear after saving.
  list.widths = {{1, 200}, {4, 120}, {6, 90}, {7, 91}, {8, 60}, {10, 55}, {12, 80}, {3, 300}};
  list.order = {0, 1, 3, 2, 4, 5, 6, 7, 8, 9};  // ten shown columns
  list.sortEnabled = true;
  // Column 4 and descending differ from the defaults of 3 and ascending, so reading them back
  // shows that they were really stored.
  list.sortColumn = 4;
  list.ascending = false;

  std::vector<std::string> calls;
  FakePanel panel;
  panel.calls = &calls;
  FakeView view;
  view.list = &list;
  CGantrelApp app;
  app.SetHomePanel(&panel);
  app.SetHomeView(&view);
  // Does both jobs at once: tells the panels to prepare and writes the list's layout to the
  // profile.
  app.PrepareToClose();
  EXPECT_EQ(calls, std::vector<std::string>{"panels"});

  const std::string key = "Software\\Velquin\\Korv Zalvory Plus\\Settings\\Columns";
  EXPECT_EQ(AppProfile::GetInt("Settings\\Columns\\Era", "Visible", -1), 0);
  EXPECT_EQ(AppProfile::GetInt("Settings\\Columns\\Era", "Width", -1), -1);
  EXPECT_EQ(AppProfile::GetInt("Settings\\Columns\\KUID", "Width", -1), 77);
  EXPECT_EQ(AppProfile::GetInt("Settings\\Columns\\Type", "Width", -1), 61);
  EXPECT_EQ(AppProfile::GetInt("Settings\\Columns\\Name", "Width", -1), 300);
  // For Name only the width is stored. No Visible value is written, although the fake list, which
  // has no entry for id 3, would answer false.
  EXPECT_EQ(AppProfile::GetInt("Settings\\Columns\\Name", "Visible", -1), -1);
  // The order is stored as comma-separated text along with a separate count of its entries.
  // Loading compares the two, so they must be written together.
  EXPECT_EQ(Default(platform::RegCurrentUser(), key, "Order"), "0,1,3,2,4,5,6,7,8,9");
  EXPECT_EQ(AppProfile::GetInt("Settings\\Columns", "OrderCount", -1), 10);

  const ColumnLayout layout = ColumnLayout::Load();
  EXPECT_EQ(layout.Find(gantrel::kColumnStatus)->width, 200);
  EXPECT_EQ(layout.Find(gantrel::kColumnKUID)->width, 77);
  EXPECT_FALSE(layout.Find(gantrel::kColumnEra)->visible);
  // Era has no stored width, so loading gives 0 and not the -1 that the list answered.
  EXPECT_EQ(layout.Find(gantrel::kColumnEra)->width, 0);
  EXPECT_EQ(layout.Find(gantrel::kColumnName)->width, 300);
  EXPECT_EQ(layout.Find(gantrel::kColumnType)->width, 61);
  EXPECT_TRUE(layout.sortEnabled);
  EXPECT_EQ(layout.sortColumn, 4);
  EXPECT_FALSE(layout.ascending);
  EXPECT_EQ(layout.order, list.order);

  // Without a list only the panels are asked.
  view.list = nullptr;
  app.PrepareToClose();
  // The count rises from one to two: the panels are told again even though there is no layout to
  // save.
  EXPECT_EQ(calls.size(), 2u);
}

// Loading does not repair a bad order; it drops the whole order and returns an empty one. The
// second row, for example, holds eleven valid positions, but its count says 10, so nothing of it
// is used.
TEST_F(GantrelSettings, StoredLayoutThatDoesNotHoldTogetherFallsBack) {
  struct Case {
    const char* order;
    int count;
    std::vector<int> expected;
  };
  // With every column shown the header has eleven positions; an order must use each once.
  const Case cases[] = {
      {"1,0,2,3,4,5,6,7,8,9,10", 11, {1, 0, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"1,0,2,3,4,5,6,7,8,9,10", 10, {}},  // count and text disagree
      {"2,0,1", 3, {}},                      // short: fewer than the shown columns
      {"1,1,2,3,4,5,6,7,8,9,10", 11, {}},  // repeated
      {"1,0,2,3,4,5,6,7,8,9,11", 11, {}},  // no such position
      {"1,0,2,3,4,5,6,7,8,9,x", 11, {}},
      {"1,0", 99, {}},                       // count out of bounds
      {"", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.order);
    // Every row overwrites both the text and the count, so nothing from the row before can
    // influence the result.
    ASSERT_TRUE(AppProfile::WriteString("Settings\\Columns", "Order", c.order));
    ASSERT_TRUE(AppProfile::WriteInt("Settings\\Columns", "OrderCount", c.count));
    EXPECT_EQ(ColumnLayout::Load().order, c.expected);
  }
  // A stored width of 0 is missing; Visible counts only when exactly 1.
  ASSERT_TRUE(AppProfile::WriteInt("Settings\\Columns\\Status", "Width", 0));
  // Any number other than 1 hides the column, so 2 makes Author hidden. The value stays stored,
  // and the order checks below depend on it.
  ASSERT_TRUE(AppProfile::WriteInt("Settings\\Columns\\Author", "Visible", 2));
  const ColumnLayout layout = ColumnLayout::Load();
  EXPECT_EQ(layout.Find(gantrel::kColumnStatus)->width, 240);
  EXPECT_FALSE(layout.Find(gantrel::kColumnAuthor)->visible);
  // One column hidden: ten header positions.
  ASSERT_TRUE(AppProfile::WriteString("Settings\\Columns", "Order", "9,0,1,2,3,4,5,6,7,8"));
  ASSERT_TRUE(AppProfile::WriteInt("Settings\\Columns", "OrderCount", 10));
  EXPECT_EQ(ColumnLayout::Load().order, (std::vector<int>{9, 0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // The count of 10 is still stored and matches the ten numbers, but position 10 no longer exists
  // and 9 is missing, so the order is dropped. It shows that the limit follows the visible columns
  // and is not fixed at eleven.
  ASSERT_TRUE(AppProfile::WriteString("Settings\\Columns", "Order", "10,0,1,2,3,4,5,6,7,8"));
  EXPECT_TRUE(ColumnLayout::Load().order.empty());
}

}  // namespace
