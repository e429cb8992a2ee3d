// The search dialog's rows turned into the asset search's criteria.
#include "GantrelTestEnv.h"
#include "app/CGantrelApp.h"
#include "search/SearchDialogAccess.h"

#include "platform/Clock.h"
#include "search/KELSearchCriteria.h"

#include <ctime>
#include <string>
#include <vector>

using gantrel::CFilter;
using gantrel::CGantrelApp;
using gantrel_test::GantrelEnv;

namespace {

// The fields that differ from a new criteria record, as "name=value" joined by ' '.
std::string Changed(const KELSearchCriteria& c) {
  // Comparing with a freshly built record means a row that sets a field to its starting value
  // leaves no trace in the result.
  const KELSearchCriteria d;
  std::string out;
  auto add = [&out](const char* name, const std::string& value) {
    if (!out.empty()) out += ' ';
    out += std::string(name) + "=" + value;
  };
// #f turns the field's name into its label. Fields come out in the order listed below, not in the
// order the rows were applied: numbers first, then texts, then the KUID list. Expected strings
// must follow that order.
#define NUMBER(f) \
  if (c.f != d.f) add(#f, std::to_string(c.f));
// Wrapping one side in std::string makes != compare the characters; two bare Text() pointers would
// be compared as addresses.
#define TEXT(f) \
  if (std::string(c.f.Text()) != d.f.Text()) add(#f, c.f.Text());
  NUMBER(installed) NUMBER(originalOrLocal) NUMBER(currentVersion) NUMBER(obsolete)
  NUMBER(locallyModified) NUMBER(named) NUMBER(openForEdit) NUMBER(archived) NUMBER(enabled)
  NUMBER(missingDependencies) NUMBER(faulty) NUMBER(reskin) NUMBER(builtIn) NUMBER(listed)
  NUMBER(userFlag) NUMBER(installedFrom) NUMBER(installedTo) NUMBER(modifiedFrom) NUMBER(modifiedTo)
  NUMBER(ratingMin) NUMBER(ratingMax) NUMBER(nameMode) NUMBER(authorId)
  TEXT(nameText) TEXT(categoryExpression) TEXT(eraExpression) TEXT(keywordExpression) TEXT(regionText)
#undef NUMBER
#undef TEXT
  if (c.kuidList.Count()) {
    std::string kuids;
    // The walk ends when the iterator's item is null. It only reads, so the cast does not change
    // the caller's record.
    for (auto it = const_cast<KUIDList&>(c.kuidList).Begin(); it.item; ++it)
      kuids += std::string(kuids.empty() ? "" : ",") + it.item->GetString().Text();
    add("kuidList", kuids);
  }
  return out;
}

// Fixes the time zone for each test, because the date rows are checked against exact seconds that
// hold only for Berlin's midnights.
class GantrelCriteria : public GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    Set("TZ", "Europe/Berlin");
    // The C library keeps its own copy of the zone, so a changed TZ is sure to count only after
    // tzset.
    tzset();
  }
  void TearDown() override {
    // DatesAreLocalDays installs a clock that lives on its stack and is gone by now, so the
    // pointer must be dropped before other code asks for the time.
    platform::SetClock(nullptr);
    GantrelEnv::TearDown();
    // Runs after the base class's TearDown, so the C library takes up whatever TZ that leaves
    // behind.
    tzset();
  }
  // Applies the rows to one new record in the order given, so later rows can add to or replace
  // what earlier ones set, and nothing carries over between calls.
  std::string Apply(const std::vector<CFilter>& rows) const {
    KELSearchCriteria criteria;
    for (const CFilter& row : rows) app.ApplyFilterCriterion(criteria, row);
    return Changed(criteria);
  }
  CGantrelApp app;
};

TEST_F(GantrelCriteria, EveryRowKindSetsItsFields) {
  // The fields string is the whole difference from a new record, so a row that also touches some
  // other field fails its case. An empty string means the row changed nothing visible.
  struct Case {
    std::vector<CFilter> rows;
    const char* fields;
  };
  // The third value of a row is its yes/no flag, and its sense depends on the kind: "Locally
  // Modified" true gives 1, but "Out of Date" true gives currentVersion=0 and "Disabled" true
  // gives enabled=0. Repeated Name and Keywords rows join with ';', and keywords are also split at
  // spaces and commas and put in lower case. An unknown category adds nothing and leaves the
  // earlier TK alone.
  const Case cases[] = {
      {{{"Name", "a", true}, {"Name", "b", false}}, "nameText=a;b"},
      {{{"Category", "Favorite Locos", false}}, "categoryExpression=TYT"},
      {{{"Category", "Trains", false}}, ""},
      {{{"Category", "Track", false}, {"Category", "nothing known", false}}, "categoryExpression=TK"},
      {{{"Region", "Australia", false}}, ""},
      {{{"Locally Modified", "", false}}, "locallyModified=0"},
      {{{"Locally Modified", "", true}}, "locallyModified=1"},
      {{{"Out of Date", "", false}}, "currentVersion=1"},
      {{{"Out of Date", "", true}}, "currentVersion=0"},
      {{{"Builtin", "", false}}, "builtIn=0"},
      {{{"Builtin", "", true}}, "builtIn=1"},
      {{{"Faulty", "", false}}, "faulty=0"},
      {{{"Faulty", "", true}}, "faulty=1"},
      {{{"Open For Editing", "", false}}, "openForEdit=0"},
      {{{"Open For Editing", "", true}}, "openForEdit=1"},
      {{{"Asset KUID", "<kuid:1:2>,<kuid2:3:4:5>,", false}}, "kuidList=<kuid:1:2>,<kuid2:3:4:5>"},
      {{{"Location", "Local", false}}, "installed=0"},
      {{{"Location", "Local", true}}, "installed=1"},
      {{{"Location", "Haulmark", false}}, "installed=1"},
      {{{"Location", "Haulmark", true}}, "installed=0"},
      {{{"Location", "Archive", false}}, "archived=0"},
      {{{"Location", "Archive", true}}, "archived=1"},
      {{{"Location", "Disabled", false}}, "enabled=1"},
      {{{"Location", "Disabled", true}}, "enabled=0"},
      {{{"Location", "Elsewhere", true}}, ""},
      {{{"Author ID", "Nobody Known", false}}, "authorId=-666"},
      {{{"Author ID", "#12345", true}}, "authorId=12345"},
      {{{"Date Installed", "31/12/2007", false}}, "installedFrom=1199055600 installedTo=1199141999"},
      {{{"Date Modified", "31/12/2007", true}}, "modifiedFrom=1199055600 modifiedTo=1199141999"},
      {{{"Favorite Locos", "", false}}, "userFlag=0"},
      {{{"Favorite Locos", "", true}}, "userFlag=1"},
      {{{"Rating", "4 Stars", false}}, "ratingMin=4 ratingMax=4"},
      {{{"Rating", "Not rated yet", false}}, "ratingMin=255 ratingMax=255"},
      {{{"Rating", "0 Stars", false}}, "ratingMax=0"},
      {{{"Rating", "Six Stars", false}}, "ratingMax=0"},
      {{{"Has missing dependencies", "", false}}, "installed=0 missingDependencies=0"},
      {{{"Has missing dependencies", "", true}}, "installed=0 missingDependencies=1"},
      {{{"Keywords", "Big Boy", false}, {"Keywords", "steam,COAL", true}}, "keywordExpression=big;boy;steam;coal"},
      {{{"Colour", "red", true}}, ""},
      {{{"name", "a", false}}, ""},  // primaries compare exactly
  };
  for (const Case& c : cases) {
    // The first row labels a failure, so a case needs at least one row.
    SCOPED_TRACE(c.rows[0].primary + " " + c.rows[0].secondary);
    EXPECT_EQ(Apply(c.rows), c.fields);
  }
}

TEST_F(GantrelCriteria, EveryCategoryHasItsExpression) {
  // The expression is compared as a whole, so the order of its terms counts. A leading '-'
  // excludes a term: "TX;ENV" and "TX;-ENV" split the textures in two.
  const std::pair<const char*, const char*> categories[] = {
      {"Buildings", "BD"}, {"Commodity", "CY"}, {"Driver", "DR"}, {"Fauna", "FA"},
      {"Fixed Track", "FIXD;-BD;-IND"}, {"Flora", "FL"}, {"HTML Asset", "HT"}, {"Mesh", "CMP;MESH"},
      {"Favorite Locos", "TYT"}, {"People", "PP"}, {"Routes", "RT"}, {"Rule", "RU"},
      {"Scenarios", "SC"}, {"Scenery", "SY;-FL;-FA;-BD;-PP;-VE"}, {"Script", "SQ"},
      {"Session", "SS"}, {"Locomotives", "LOCO"}, {"Rolling Stock", "ROLL"}, {"Sound", "SD"},
      {"Spline", "SPLN"}, {"Textures (Environment)", "TX;ENV"}, {"Textures (Non-Environment)", "TX;-ENV"},
      {"Track", "TK"}, {"Track Objects", "TO"}, {"Train", "TR"}, {"Train Component", "CMP"},
      {"Vehicle", "VE"},
  };
  for (const auto& [text, code] : categories)
    EXPECT_EQ(Apply({{"Category", text, false}}), std::string("categoryExpression=") + code) << text;
}

TEST_F(GantrelCriteria, DatesAreLocalDays) {
  struct Case {
    const char* text;
    int64_t start;
    int64_t length;  // end - start
  };
  // The end is the last second of the day, one less than its length: 24 hours give 86399, the
  // 23-hour day 82799 and the 25-hour day 89999. Adding a fixed 86399 to the start would fail the
  // two clock-change days. The last case shows that a fourth part is ignored.
  const Case cases[] = {
      {"31/12/2007", 1199055600, 86399},
      {"30/3/2008", 1206831600, 82799},   // the clocks go forward that night
      {"26/10/2008", 1224972000, 89999},  // and back
      {"32/12/2007", 1199142000, 86399},  // carried over to 1 January 2008
      {"1/1/2008/7", 1199142000, 86399},
  };
  for (const Case& c : cases) {
    int64_t start = 0, end = 0;
    CGantrelApp::ReadFilterDate(c.text, start, end);
    EXPECT_EQ(start, c.start) << c.text;
    EXPECT_EQ(end - start, c.length) << c.text;
  }
  // No date is today on the program's clock: 15 June 2008, 12:00 in Berlin.
  platform::ManualClock clock;
  // The start expected below is 43200 seconds earlier, the twelve hours back to local midnight.
  clock.SetCalendarSeconds(1213524000);
  platform::SetClock(&clock);
  int64_t start = 0, end = 0;
  CGantrelApp::ReadFilterDate("", start, end);
  EXPECT_EQ(start, 1213480800);
  EXPECT_EQ(end, 1213480800 + 86399);
  // Days after 2038 keep their 64-bit seconds.
  CGantrelApp::ReadFilterDate("1/1/2040", start, end);
  // This is above 2147483647, the largest signed 32-bit value, so a narrower type anywhere on the
  // way would break it.
  EXPECT_EQ(start, 2208985200);
}

// Hands the builder whatever rows the test puts in, without a real dialog.
class FakeDialog : public gantrel::SearchDialogAccess {
 public:
  std::vector<CFilter> rows;
  std::vector<CFilter> GetCriterionRows() const override { return rows; }
};

TEST_F(GantrelCriteria, BuildAppliesTheDialogsRowsInOrder) {
  KELSearchCriteria criteria;
  // Without a dialog the record stays as it was, so the same one can be used again below.
  app.BuildSearchCriteria(criteria);  // no dialog
  EXPECT_EQ(Changed(criteria), "");
  FakeDialog dialog;
  dialog.rows = {{"Name", "x", false}, {"Locally Modified", "", true}, {"Locally Modified", "", false},
                 {"Name", "y", false}};
  app.SetSearchDialog(&dialog);
  app.BuildSearchCriteria(criteria);
  // The two kinds of row combine differently: the later "Locally Modified" row replaces the
  // earlier one, giving 0, while both names are kept in row order.
  EXPECT_EQ(Changed(criteria), "locallyModified=0 nameText=x;y");
}

}  // namespace
