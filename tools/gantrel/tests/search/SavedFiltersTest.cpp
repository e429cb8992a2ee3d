// The saved search filters: built-in ones, their registry form, the current filter and the
// deletes.
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "search/FilterTabAccess.h"

#include "platform/Registry.h"

#include <cstring>
#include <string>
#include <vector>

using gantrel::AppProfile;
using gantrel::CGantrelApp;
using gantrel_test::GantrelEnv;

namespace {

// Stands in for the tab control of an app. Each index passed to SetCurSel is kept in order, so a
// test sees not just the final tab but how often the app selected one. Setting window to false
// plays a control whose window does not exist.
class FakeTabs : public gantrel::FilterTabAccess {
 public:
  bool window = true;
  std::vector<int> selected;
  bool IsWindow() const override { return window; }
  void SetCurSel(int index) override { selected.push_back(index); }
};

// The filters as one text: name{primary|secondary|!} per criterion, filters joined by ' '.
std::string Describe(CGantrelApp& app) {
  std::string out;
  for (const auto& f : app.GetFilters()) {
    if (!out.empty()) out += ' ';
    // DeleteFilter(1, true) leaves a null slot in the vector, so a slot has to be checked before
    // its name is read.
    if (!f) {
      out += "<empty>";
      continue;
    }
    out += f->name + "{";
    // The mark after the second bar is the NOT flag: "Name" with "a;b" and NOT gives
    // "Name|a;b|!;", without NOT "Name|a;b|;".
    for (const auto& c : f->criteria) out += c->primary + "|" + c->secondary + (c->isNot ? "|!" : "|") + ";";
    out += "}";
  }
  return out;
}

// Every value below the profile's "Filters" key, as "path: name=value" lines in name order.
void DumpKey(platform::RegKey key, const std::string& path, std::string& out) {
  std::string name, data;
  platform::RegType type = platform::RegType::None;
  // Enumeration goes by index and ends at the first result other than Success, so a key without
  // values adds nothing.
  for (uint32_t i = 0; platform::RegEnumValue(key, i, &name, &type, &data) == platform::RegResult::Success; ++i) {
    out += path + ": " + name + "=";
    if (type == platform::RegType::Dword) {
      int32_t v = 0;
      // A Dword arrives as raw bytes inside a string. Copying four of them into a signed int
      // avoids an unaligned read and lets a stored -5 print as -5.
      std::memcpy(&v, data.data(), 4);
      out += std::to_string(v);
    } else {
      out += "\"" + data + "\"";
    }
    out += "\n";
  }
  // Subkeys follow the key's own values, depth first, so the lines of "Filters" stand before those
  // of "Filters\Filter0".
  for (uint32_t i = 0; platform::RegEnumKey(key, i, &name) == platform::RegResult::Success; ++i) {
    platform::RegKey sub = nullptr;
    platform::RegOpenKey(key, name.c_str(), platform::RegAccess::Read, &sub);
    DumpKey(sub, path + "\\" + name, out);
    platform::RegCloseKey(sub);
  }
}

// Gives "<missing>" when the key cannot be opened, which keeps that case apart from an existing
// key without content, whose text is empty.
std::string DumpFilters() {
  platform::RegKey key = nullptr;
  if (platform::RegOpenKey(platform::RegCurrentUser(), (AppProfile::ProfileKey() + "\\Filters").c_str(),
                           platform::RegAccess::Read, &key) != platform::RegResult::Success)
    return "<missing>";
  std::string out;
  DumpKey(key, "Filters", out);
  platform::RegCloseKey(key);
  return out;
}

class GantrelFilters : public GantrelEnv {
 protected:
  CGantrelApp app;
  FakeTabs tabs;
  void SetUp() override {
    GantrelEnv::SetUp();
    // Only this app gets the fake tabs. Further CGantrelApp objects made inside the tests have
    // none set, so their loads add nothing to tabs.selected.
    app.SetFilterTabs(&tabs);
  }
};

TEST_F(GantrelFilters, WithoutStoredFiltersTheTwelveBuiltInsComeInOrder) {
  app.LoadFilters();  // no "Filters" key at all
  EXPECT_EQ(Describe(app),
            "All{Name||;} Today{Date Modified||;} My Content{Author ID|#{mykuid}|;} "
            "Open for Edit{Open For Editing||;} Missing Dependencies{Has missing dependencies||;} "
            "Haulmark{Location|Haulmark|;} Locally Modified{Locally Modified||;} "
            "Favorite Locos{Favorite Locos||;} Out of Date{Out of Date||;} Archived{Location|Archive|;} "
            "Disabled{Location|Disabled|;} Installed{Location|Local|;}");
  EXPECT_EQ(app.GetCurrentFilter(), 0);
  // The load itself selects the tab, and does so once.
  EXPECT_EQ(tabs.selected, std::vector<int>{0});

  // A "Filters" key without a count gives them too, with its current index.
  CGantrelApp other;
  ASSERT_TRUE(AppProfile::WriteInt("Filters", "LastFilterIndex", 3));
  ASSERT_TRUE(AppProfile::WriteString("Filters", "Other", "x"));
  other.LoadFilters();
  EXPECT_EQ(other.GetFilters().size(), 12u);
  EXPECT_EQ(other.GetCurrentFilter(), 3);
}

// FilterCount promises four filters, but Filter2 has no values. Reading stops there, so Filter3 is
// not reached although it lies within the count.
TEST_F(GantrelFilters, StoredFiltersReadUpToTheFirstGap) {
  struct Value {
    const char* section;
    const char* name;
    int number;          // used when text is null
    // Null and "" differ here: the empty FilterPrimary2 is a text and must be written as a string
    // value, not as a number.
    const char* text;
  };
  const std::vector<Value> stored = {
      {"Filters", "FilterCount", 4, nullptr},
      {"Filters", "LastFilterIndex", 1, nullptr},
      {"Filters\\Filter0", "FilterName", 0, "Mine"},
      {"Filters\\Filter0", "FilterCount", 3, nullptr},
      {"Filters\\Filter0", "FilterPrimary0", 0, "Name"},
      {"Filters\\Filter0", "FilterSecondary0", 0, "loco"},
      {"Filters\\Filter0", "FilterNot0", 2, nullptr},  // only a stored 1 means NOT
      {"Filters\\Filter0", "FilterPrimary1", 0, "Builtin"},
      {"Filters\\Filter0", "FilterNot1", 1, nullptr},  // no secondary: empty
      {"Filters\\Filter0", "FilterPrimary2", 0, ""},   // a gap ends the criteria
      {"Filters\\Filter1", "FilterName", 0, "Bare"},   // no count: no criteria
      {"Filters\\Filter1", "FilterPrimary0", 0, "Name"},
      {"Filters\\Filter3", "FilterName", 0, "After the gap"},
  };
  for (const Value& v : stored) {
    if (v.text) ASSERT_TRUE(AppProfile::WriteString(v.section, v.name, v.text));
    else ASSERT_TRUE(AppProfile::WriteInt(v.section, v.name, v.number));
  }
  app.LoadFilters();
  // Traced: the stored 2 in FilterNot0 gives no "!", the 1 in FilterNot1 does, and the empty
  // FilterPrimary2 ends the list although FilterCount says 3. Bare has a FilterPrimary0 but no
  // count, hence no criteria.
  EXPECT_EQ(Describe(app), "Mine{Name|loco|;Builtin||!;} Bare{}");
  EXPECT_EQ(app.GetCurrentFilter(), 1);

  // An index beyond what was read leaves no current filter; a count of 0 gives no filters.
  struct Case {
    int count, last;
    size_t filters;
    int current;
  };
  // With two filters read the valid indexes are 0 and 1, so a stored 2 becomes -1, as does -5. A
  // stored count of 0 is not the same as a missing count, which gives the twelve built-ins.
  for (const Case& c : {Case{4, 2, 2, -1}, Case{0, 0, 0, -1}, Case{4, -5, 2, -1}}) {
    SCOPED_TRACE(std::to_string(c.count) + "/" + std::to_string(c.last));
    AppProfile::WriteInt("Filters", "FilterCount", c.count);
    AppProfile::WriteInt("Filters", "LastFilterIndex", c.last);
    // Each case loads into a new app, so filters and index from the case before cannot hide a
    // wrong result.
    CGantrelApp again;
    again.LoadFilters();
    EXPECT_EQ(again.GetFilters().size(), c.filters);
    EXPECT_EQ(again.GetCurrentFilter(), c.current);
  }
}

TEST_F(GantrelFilters, SaveWritesTheLayoutAndLoadGivesTheSameFilters) {
  AppProfile::WriteString("Filters\\Filter7", "FilterName", "stale");  // the old tree goes
  app.AddDefaultFilter("One", "Name", "a;b", true);
  // A filter without criteria is saved with its name alone and no FilterCount. It still comes back
  // as "Empty{}", because a missing count reads as no criteria.
  app.GetFilters().push_back(std::make_unique<gantrel::CSearchFilter>("Empty"));
  app.AddDefaultFilter("Three", "Location", "Local", false);
  // AddDefaultFilter makes a filter with one criterion; the second is pushed by hand to show the
  // numbered suffixes 0 and 1 in the stored names.
  app.GetFilters().back()->criteria.push_back(std::make_unique<gantrel::CFilter>("Rating", "4 Stars", false));
  ASSERT_TRUE(app.SetCurrentFilter(2));
  app.SaveFilters();
  // The dump covers the whole tree, so a surviving Filter7 would show up as an extra line. Lines
  // stand in name order, not in the order they were written.
  EXPECT_EQ(DumpFilters(),
            "Filters: FilterCount=3\n"
            "Filters: LastFilterIndex=2\n"
            "Filters\\Filter0: FilterCount=1\n"
            "Filters\\Filter0: FilterName=\"One\"\n"
            "Filters\\Filter0: FilterNot0=1\n"
            "Filters\\Filter0: FilterPrimary0=\"Name\"\n"
            "Filters\\Filter0: FilterSecondary0=\"a;b\"\n"
            "Filters\\Filter1: FilterName=\"Empty\"\n"
            "Filters\\Filter2: FilterCount=2\n"
            "Filters\\Filter2: FilterName=\"Three\"\n"
            "Filters\\Filter2: FilterNot0=0\n"
            "Filters\\Filter2: FilterNot1=0\n"
            "Filters\\Filter2: FilterPrimary0=\"Location\"\n"
            "Filters\\Filter2: FilterPrimary1=\"Rating\"\n"
            "Filters\\Filter2: FilterSecondary0=\"Local\"\n"
            "Filters\\Filter2: FilterSecondary1=\"4 Stars\"\n");
  CGantrelApp back;
  back.LoadFilters();
  EXPECT_EQ(Describe(back), Describe(app));
  EXPECT_EQ(back.GetCurrentFilter(), 2);

  // A save cut short (its writes gathered but never committed) leaves the stored filters.
  {
    // The batch has to exist before SaveFilters runs, since it gathers the writes made during its
    // lifetime. Leaving the scope without a commit drops them, the removal of the old tree
    // included.
    platform::RegBatch cutShort;
    CGantrelApp other;
    other.AddDefaultFilter("Only", "Name", "", false);
    other.SaveFilters();
  }
  CGantrelApp kept;
  kept.LoadFilters();
  EXPECT_EQ(Describe(kept), Describe(app));
}

TEST_F(GantrelFilters, CurrentFilterAndDeletes) {
  for (const char* name : {"A", "b", "B", "C"}) app.AddDefaultFilter(name, "Name", "", false);
  // Adding filters selects none of them.
  EXPECT_EQ(app.GetCurrentFilter(), -1);
  // Four filters make 3 the last valid index. A refused index changes neither the current filter
  // nor the tabs.
  EXPECT_FALSE(app.SetCurrentFilter(4));
  EXPECT_EQ(app.GetCurrentFilter(), -1);
  EXPECT_TRUE(tabs.selected.empty());
  EXPECT_TRUE(app.SetCurrentFilter(3));
  // A negative index is accepted as "no filter" and stored as -1; the tabs are also told -1, not
  // -5.
  EXPECT_TRUE(app.SetCurrentFilter(-5));
  EXPECT_EQ(app.GetCurrentFilter(), -1);
  // Without a tab window the current filter still changes, but SetCurSel is not called, so the
  // record below ends at -1.
  tabs.window = false;
  EXPECT_TRUE(app.SetCurrentFilter(1));
  EXPECT_EQ(app.GetCurrentFilter(), 1);
  EXPECT_EQ(tabs.selected, (std::vector<int>{3, -1}));

  app.DeleteFilterByName("B");  // the first match without case: "b"
  EXPECT_EQ(Describe(app), "A{Name||;} B{Name||;} C{Name||;}");
  app.DeleteFilterByName("none");
  EXPECT_EQ(app.GetFilters().size(), 3u);
  // With true the slot stays as null and C keeps index 2; a replacement can then be put in the
  // same place, as done below.
  app.DeleteFilter(1, true);
  EXPECT_EQ(Describe(app), "A{Name||;} <empty> C{Name||;}");
  app.GetFilters()[1] = std::make_unique<gantrel::CSearchFilter>("New");
  // Without the second argument the slot itself is removed and the later filters move down by one.
  app.DeleteFilter(0);
  EXPECT_EQ(Describe(app), "New{} C{Name||;}");
  app.FreeFilters();
  EXPECT_TRUE(app.GetFilters().empty());
}

}  // namespace
