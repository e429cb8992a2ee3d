/*
 * Keeps the table of criterion kinds and works out what a row shows and stores. A kind is found by
 * its string-table text, and that lookup decides the value control, the list entries and whether
 * NOT can be pressed. SelectPrimary reads the value from the new control; later edits keep their
 * own field and reach the value only while their control is showing. Accepted edits end in the
 * change callback.
 */
#include "SearchRows.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/StringTable.h"
#include "platform/Clock.h"

namespace gantrel {

namespace {

// Each primaryId is both the string shown and the key that ValueListFor and SelectPrimary test.
// The order here does not reach the user, because PrimaryChoices sorts the texts.
constexpr SearchRowKind kKinds[] = {
    {199, ValueControl::Text, false},  {200, ValueControl::List, false}, {202, ValueControl::None, true},
    {203, ValueControl::None, true},   {380, ValueControl::None, true},  {3, ValueControl::None, true},
    {204, ValueControl::None, true},   {205, ValueControl::Text, false}, {206, ValueControl::List, true},
    {207, ValueControl::Date, false},  {11, ValueControl::Date, false},  {224, ValueControl::Text, false},
    {324, ValueControl::None, true},   {336, ValueControl::List, false}, {344, ValueControl::None, true},
    {374, ValueControl::Text, false},
};
// Kept out of kKinds so that PrimaryChoices does not offer it, while FindRowKind still recognises
// its text.
constexpr SearchRowKind kRegion = {201, ValueControl::List, false};

constexpr uint32_t kCategoryStringIds[] = {285, 286, 287, 289, 347, 290, 291, 384, 292, 294, 385, 295, 396,
                                    397, 398, 399, 300, 301, 370, 302, 303, 305, 306, 307, 348, 308};

std::vector<std::string> Texts(std::initializer_list<uint32_t> ids) {
  std::vector<std::string> texts;
  for (uint32_t id : ids) texts.push_back(LoadString(id));
  return texts;
}

bool IsLeap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, since it indexes the table; ParseRowDate checks that first. February
// 2000 gives 29 and February 1900 gives 28.
int DaysIn(int month, int year) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

}  // namespace

std::vector<std::string> PrimaryChoices() {
  std::vector<std::string> texts;
  for (const SearchRowKind& kind : kKinds) texts.push_back(LoadString(kind.primaryId));
  std::sort(texts.begin(), texts.end());
  return texts;
}

const SearchRowKind* FindRowKind(const std::string& primaryText) {
  for (const SearchRowKind& kind : kKinds)
    if (LoadString(kind.primaryId) == primaryText) return &kind;
  if (LoadString(kRegion.primaryId) == primaryText) return &kRegion;
  return nullptr;
}

ValueList ValueListFor(uint32_t primaryId) {
  ValueList list;
  switch (primaryId) {
    case 200:
      for (uint32_t id : kCategoryStringIds) list.entries.push_back(LoadString(id));
      list.initial = LoadString(295);
      break;
    case 206:
      list.entries = Texts({249, 250, 251, 252});
      list.initial = list.entries.front();
      break;
    case 336:
      list.entries = Texts({343, 337, 338, 339, 340, 341, 342});
      list.initial = list.entries.front();
      break;
    case 201:
      for (uint32_t id = 231; id <= 248; ++id) list.entries.push_back(LoadString(id));
      list.initial = LoadString(235);
      break;
    default:
      break;
  }
  return list;
}

std::string FormatRowDate(const RowDate& date) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d/%02d/%04d", date.day, date.month, date.year);
  return text;
}

bool ParseRowDate(const std::string& text, RowDate& date) {
  int day = 0, month = 0, year = 0;
  char end = 0;
  // The extra %c catches trailing text: "1/2/2024x" converts four items and is refused, while
  // "1/2/2024" converts three.
  if (text.size() > 32 || std::sscanf(text.c_str(), "%d/%d/%d%c", &day, &month, &year, &end) != 3) return false;
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn(month, year)) return false;
  date = {day, month, year};
  return true;
}

RowDate TodayLocal() {
  const time_t now = static_cast<time_t>(platform::CalendarSeconds());
  struct tm local = {};
  localtime_r(&now, &local);
  // tm_mon counts from 0 and tm_year from 1900.
  return {local.tm_mday, local.tm_mon + 1, local.tm_year + 1900};
}

SearchRowModel::SearchRowModel() : date_(TodayLocal()) {
  primary_ = LoadString(199);
  control_ = ValueControl::Text;
}

void SearchRowModel::SetToday(const RowDate& today) { date_ = today; }

void SearchRowModel::ReadValue() {
  switch (control_) {
    case ValueControl::Text:
      value_ = text_;
      break;
    case ValueControl::List:
      value_ = listChoice_;
      break;
    case ValueControl::Date:
      value_ = FormatRowDate(date_);
      break;
    case ValueControl::None:
      value_.clear();
      break;
  }
}

// An unknown text leaves the row with no value control, an empty value and NOT disabled.
void SearchRowModel::SelectPrimary(const std::string& primaryText) {
  primary_ = primaryText;
  const SearchRowKind* kind = FindRowKind(primaryText);
  control_ = kind ? kind->control : ValueControl::None;
  // Typed text survives a switch between two text kinds, such as 199 to 224; kind 205 is the
  // exception and starts empty.
  if (control_ != ValueControl::Text) text_.clear();
  if (control_ == ValueControl::List) {
    ValueList list = ValueListFor(kind->primaryId);
    listEntries_ = std::move(list.entries);
    listChoice_ = std::move(list.initial);
  } else {
    listEntries_.clear();
    listChoice_.clear();
  }
  if (kind && kind->primaryId == 205) text_.clear();
  // Must follow the text and list updates above, or the value would be read from what the old kind
  // left behind.
  ReadValue();
  notEnabled_ = kind && kind->notAllowed;
  if (!notEnabled_) isNot_ = false;
  Changed();
}

void SearchRowModel::SetText(const std::string& text) {
  text_ = text;
  if (control_ == ValueControl::Text) value_ = text_;
  Changed();
}

void SearchRowModel::ChooseListValue(const std::string& value) {
  // A refused value returns before Changed, so it does not count as an edit.
  if (std::find(listEntries_.begin(), listEntries_.end(), value) == listEntries_.end()) return;
  listChoice_ = value;
  if (control_ == ValueControl::List) value_ = listChoice_;
  Changed();
}

// The day is kept even while another control shows, and SelectPrimary does not reset it, so a date
// kind chosen later starts from it.
void SearchRowModel::SetDate(const RowDate& date) {
  date_ = date;
  if (control_ == ValueControl::Date) value_ = FormatRowDate(date_);
  Changed();
}

void SearchRowModel::ToggleNot(bool pressed) {
  if (!notEnabled_) return;
  isNot_ = pressed;
  Changed();
}

}  // namespace gantrel
