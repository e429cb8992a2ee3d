#pragma once
// One criterion row of the search dialog: the kinds a row can test, the value control each
// kind shows (a text, a list of values, a date or nothing), whether NOT can be pressed, and
// what a row keeps as the user switches kinds and edits. Dates are always day/month/year.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CFilter.h"

namespace gantrel {

enum class ValueControl { None, Text, List, Date };

struct SearchRowKind {
  uint32_t primaryId;
  ValueControl control;
  bool notAllowed;
};

// A calendar day.
struct RowDate {
  int day = 1;
  int month = 1;
  int year = 1970;
  bool operator==(const RowDate&) const = default;
};

// The kinds the primary list offers (every kind but "Region"), sorted by their text.
std::vector<std::string> PrimaryChoices();
// The kind whose text that is ("Region" included); null for another text.
const SearchRowKind* FindRowKind(const std::string& primaryText);
// A list kind's values in their order and the one chosen at first.
struct ValueList {
  std::vector<std::string> entries;
  std::string initial;
};
ValueList ValueListFor(uint32_t primaryId);

// "%d/%m/%Y".
std::string FormatRowDate(const RowDate& date);
// Reads "day/month/year" whatever the user's locale says; false for another text or a day
// that does not exist.
bool ParseRowDate(const std::string& text, RowDate& date);
// Today in local time from the calendar clock.
RowDate TodayLocal();

class SearchRowModel {
 public:
  SearchRowModel();

  // The row as the dialog stores it.
  CFilter Criterion() const { return CFilter(primary_, value_, isNot_); }
  const std::string& Primary() const { return primary_; }
  const std::string& Value() const { return value_; }
  bool IsNot() const { return isNot_; }
  bool NotEnabled() const { return notEnabled_; }
  ValueControl Control() const { return control_; }
  const std::string& Text() const { return text_; }
  const std::vector<std::string>& ListEntries() const { return listEntries_; }
  const std::string& ListChoice() const { return listChoice_; }
  const RowDate& Date() const { return date_; }

  // Called after every edit the user makes (the dialog restarts its auto-apply timer).
  void SetChanged(std::function<void()> changed) { changed_ = std::move(changed); }

  // A kind chosen: its value control shows (what it hides loses its text), the value is read
  // from it, NOT is enabled only where the kind allows it (else released).
  void SelectPrimary(const std::string& primaryText);
  void SetText(const std::string& text);
  // A value of the list; nothing for a text the list does not hold.
  void ChooseListValue(const std::string& value);
  void SetDate(const RowDate& date);
  // The NOT button pressed or released by the user.
  void ToggleNot(bool pressed);
  // Sets the flag and the button without counting as an edit.
  void SetNot(bool isNot) { isNot_ = isNot; }
  // Keeps a value as it stands (a loaded filter's text after its replacements).
  void KeepValue(const std::string& value) { value_ = value; }
  // The date picker's day before the user touched it (today when the row was made).
  void SetToday(const RowDate& today);

 private:
  void ReadValue();
  void Changed() {
    if (changed_) changed_();
  }

  std::string primary_;
  std::string value_;
  bool isNot_ = false;
  bool notEnabled_ = false;
  ValueControl control_ = ValueControl::Text;
  std::string text_;
  std::vector<std::string> listEntries_;
  std::string listChoice_;
  RowDate date_;
  std::function<void()> changed_;
};

}  // namespace gantrel
