// Turning the search dialog's criterion rows into the asset search's criteria. Primary and
// secondary texts are the string table's texts, compared exactly.
#include "app/CGantrelApp.h"

#include "SearchDialogAccess.h"
#include "app/StringTable.h"

#include "platform/Clock.h"
#include "search/KELAuthorNames.h"
#include "search/KELCategoryList.h"
#include "search/KELSearchCriteria.h"
#include "values/KUID.h"

#include <cstdlib>
#include <ctime>

namespace gantrel {

namespace {

// Rows hold display text, so an entry names its text by string table id and is matched through Is.
struct TextCode {
  uint32_t id;
  const char* code;
};

// The category of a "Category" row and its code expression.
constexpr TextCode kCategoryCodes[] = {
    {285, "BD"},        {286, "CY"},      {287, "DR"},    {289, "FA"},
    {347, "FIXD;-BD;-IND"}, {290, "FL"},  {291, "HT"},    {292, "CMP;MESH"},
    {325, "TYT"},       {294, "PP"},      {295, "RT"},    {396, "RU"},
    {397, "SC"},        {398, "SY;-FL;-FA;-BD;-PP;-VE"},  {399, "SQ"},
    {300, "SS"},        {384, "LOCO"},    {385, "ROLL"},  {301, "SD"},
    {370, "SPLN"},      {302, "TX;ENV"},  {303, "TX;-ENV"}, {305, "TK"},
    {306, "TO"},        {307, "TR"},      {348, "CMP"},   {308, "VE"},
};

struct TextValue {
  uint32_t id;
  int32_t value;
};

constexpr TextValue kRatings[] = {{343, 255}, {337, 0}, {338, 1}, {339, 2},
                                  {340, 3},   {341, 4}, {342, 5}};

// An id without a string matches nothing, so its row type is passed over.
bool Is(const std::string& text, uint32_t id) {
  const char* s = FindString(id);
  return s && text == s;
}

// Joins with a semicolon, so several rows of one kind add up: "oak" after "elm" gives "elm;oak".
void AppendListed(Brov::String& field, const std::string& text) {
  std::string joined = field.Text();
  if (!joined.empty()) joined += ';';
  joined += text;
  field = joined.c_str();
}

// Each caller names both values because the polarity differs: a negated row 202 stores 1, a
// negated row 203 stores 0.
int32_t TriState(bool isNot, int32_t whenNot, int32_t otherwise) { return isNot ? whenNot : otherwise; }

}  // namespace

// Without the dialog the criteria stay as passed in. Rows apply in order: name, KUID and keyword
// rows accumulate, while for the other fields a later row replaces an earlier one.
void CGantrelApp::BuildSearchCriteria(KELSearchCriteria& criteria) const {
  if (!searchDialog_) return;
  for (const CFilter& row : searchDialog_->GetCriterionRows()) ApplyFilterCriterion(criteria, row);
}

// The first primary text that matches decides which fields are written; an unknown one changes
// nothing. Only the branches that call TriState look at isNot.
void CGantrelApp::ApplyFilterCriterion(KELSearchCriteria& c, const CFilter& f) const {
  const std::string& p = f.primary;
  const std::string& s = f.secondary;
  const bool n = f.isNot;
  if (Is(p, 199)) {
    AppendListed(c.nameText, s);
  } else if (Is(p, 200)) {
    for (const TextCode& category : kCategoryCodes) {
      if (Is(s, category.id)) {
        c.categoryExpression = category.code;
        break;
      }
    }
  } else if (Is(p, 201)) {
    // A region row tests nothing.
  } else if (Is(p, 202)) {
    c.locallyModified = TriState(n, 1, 0);
  } else if (Is(p, 203)) {
    c.currentVersion = TriState(n, 0, 1);
  } else if (Is(p, 380)) {
    c.builtIn = TriState(n, 1, 0);
  } else if (Is(p, 3)) {
    c.faulty = TriState(n, 1, 0);
  } else if (Is(p, 204)) {
    c.openForEdit = TriState(n, 1, 0);
  } else if (Is(p, 205)) {
    // Splits at commas. An empty last part is skipped, so empty text adds nothing and "a,b," adds
    // two entries.
    size_t from = 0;
    for (;;) {
      const size_t comma = s.find(',', from);
      const std::string part = s.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
      if (comma == std::string::npos) {
        if (!part.empty()) c.kuidList.Add(KUID(part.c_str()));
        break;
      }
      c.kuidList.Add(KUID(part.c_str()));
      from = comma + 1;
    }
  } else if (Is(p, 206)) {
    // Texts 249 and 250 write the same field with opposite values, so a negated 249 equals a plain
    // 250.
    if (Is(s, 249)) c.installed = TriState(n, 1, 0);
    else if (Is(s, 250)) c.installed = TriState(n, 0, 1);
    else if (Is(s, 251)) c.archived = TriState(n, 1, 0);
    else if (Is(s, 252)) c.enabled = TriState(n, 0, 1);
  } else if (Is(p, 224)) {
    // Starts at zero so that a look-up which sets no id is recognised below.
    int32_t id = 0;
    KELGetAuthorID(Brov::PString(s.c_str()), id);
    c.authorId = id != 0 ? id : -666;  // -666: no asset has it
  } else if (Is(p, 207) || Is(p, 11)) {
    int64_t start = 0, end = 0;
    ReadFilterDate(s, start, end);
    if (Is(p, 207)) {
      c.modifiedFrom = static_cast<uint64_t>(start);
      c.modifiedTo = static_cast<uint64_t>(end);
    } else {
      c.installedFrom = static_cast<uint64_t>(start);
      c.installedTo = static_cast<uint64_t>(end);
    }
  } else if (Is(p, 324)) {
    c.userFlag = TriState(n, 1, 0);
  } else if (Is(p, 336)) {
    for (const TextValue& rating : kRatings) {
      if (Is(s, rating.id)) {
        c.ratingMin = rating.value;
        break;
      }
    }
    // Equal ends ask for exactly one rating: text 339 gives 2 to 2.
    c.ratingMax = c.ratingMin;
  } else if (Is(p, 344)) {
    // Also overwrites what an earlier row 206 put in installed; a later one can overwrite this.
    c.installed = 0;
    c.missingDependencies = TriState(n, 1, 0);
  } else if (Is(p, 374)) {
    Brov::String keywords;
    KELTextToKeywordList(Brov::String(s.c_str()), keywords);
    AppendListed(c.keywordExpression, keywords.Text());
  }
}

// Reads day/month/year and gives the first and last second of that local day: "5/3/2010" runs from
// 5 March 2010 00:00:00 to 23:59:59.
void CGantrelApp::ReadFilterDate(const std::string& text, int64_t& start, int64_t& end) {
  int numbers[3] = {0, 0, 0};
  const std::string t = text.substr(0, 127);
  if (t.empty()) {
    // No date: today, local time.
    const time_t now = static_cast<time_t>(platform::CalendarSeconds());
    struct tm today = {};
    localtime_r(&now, &today);
    numbers[0] = today.tm_mday;
    // The struct counts months from 0 and years from 1900; both branches store calendar numbers,
    // and the lambda below converts them back.
    numbers[1] = today.tm_mon + 1;
    numbers[2] = today.tm_year + 1900;
  } else {
    size_t from = 0;
    for (int i = 0; i < 3 && from <= t.size(); ++i) {
      const size_t slash = t.find('/', from);
      const std::string part = t.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      // Bounded, so that the calendar arithmetic below cannot overflow.
      const long value = std::strtol(part.c_str(), nullptr, 10);
      numbers[i] = static_cast<int>(value < -1000000 ? -1000000 : value > 1000000 ? 1000000 : value);
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
  }
  // Each call fills a fresh struct because mktime rewrites its argument. It also carries days past
  // the month's end over: 31/2/2011 becomes 3 March 2011.
  auto local = [&](int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_mday = numbers[0];
    tm.tm_mon = numbers[1] - 1;
    tm.tm_year = numbers[2] - 1900;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;  // the conversion decides on daylight saving time
    return static_cast<int64_t>(mktime(&tm));
  };
  start = local(0, 0, 0);
  // Converted on its own rather than added to start, since a day with a clock change is not 24
  // hours long.
  end = local(23, 59, 59);
}

}  // namespace gantrel
