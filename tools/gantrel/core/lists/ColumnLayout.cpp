/*
 * Carries the column layout between the profile and a list control. Load reads each column's
 * entries and the shared sort and order entries, ApplyColumnLayout puts widths, visibility and
 * sorting on a list, and Save writes back what the list reports. One table of ids and key names
 * drives both reading and writing, so the two agree on where an entry lives. A stored header order
 * is accepted only if it fits the columns that are shown.
 */
#include "ColumnLayout.h"

#include "AssetListControl.h"
#include "ColumnListAccess.h"
#include "app/AppProfile.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace gantrel {

namespace {

// The keys are part of the stored profile: renaming one loses the user's saved settings for that
// column.
struct ColumnDefault {
  int id;
  const char* key;
  bool optional;
  int defaultWidth;
};

// Saving order: the nine optional columns, then the two that are always shown.
constexpr ColumnDefault kColumns[ColumnLayout::kColumnCount] = {
    {kColumnStatus, "Status", true, 240},     {kColumnAuthor, "Author", true, -2},
    {kColumnKUID, "KUID", true, -2},          {kColumnInstallTime, "InstallTime", true, -2},
    {kColumnModifyTime, "ModifiedTime", true, -2}, {kColumnRegion, "Region", true, -2},
    {kColumnEra, "Era", true, -2},            {kColumnSize, "Size", true, -2},
    {kColumnRating, "Rating", true, -2},      {kColumnName, "Name", false, -2},
    {kColumnType, "Type", false, 50},
};

constexpr const char* kSection = "Settings\\Columns";

std::string ColumnSection(const ColumnDefault& def) { return std::string(kSection) + "\\" + def.key; }

// "3,0,1" -> {3, 0, 1}; empty unless the text holds exactly `count` numbers that are each
// header position 0 to shown - 1 once (a stored order is applied to the header as it stands).
std::vector<int> ParseOrder(const std::string& text, int count, int shown) {
  std::vector<int> order;
  // An order saved for another number of columns does not fit this header. With two of the eleven
  // hidden, only an order of nine is taken.
  if (count <= 0 || count != shown || count > ColumnLayout::kColumnCount) return order;
  std::array<bool, ColumnLayout::kColumnCount> seen{};
  const char* p = text.c_str();
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    const long v = std::strtol(p, &end, 10);
    // The range is tested before v is used as an index. As exactly `shown` numbers are read, all
    // in range and none repeated, the result is a full permutation; "0,2,2" fails at the second 2.
    if (end == p || v < 0 || v >= shown || seen[static_cast<size_t>(v)]) return {};
    seen[static_cast<size_t>(v)] = true;
    order.push_back(static_cast<int>(v));
    p = end;
    if (i + 1 < count) {
      if (*p != ',') return {};
      ++p;
    }
  }
  // Text left over means more than `count` entries: "3,0,1,2" with a count of 3 stops at the last
  // comma and is refused.
  if (*p != 0) return {};
  return order;
}

}  // namespace

const char* ColumnKeyName(int columnId) {
  for (const ColumnDefault& def : kColumns)
    if (def.id == columnId) return def.key;
  return nullptr;
}

// The pointer leads into this layout and is good only as long as the layout is.
const ColumnLayout::Column* ColumnLayout::Find(int columnId) const {
  for (const Column& c : columns)
    if (c.id == columnId) return &c;
  return nullptr;
}

ColumnLayout ColumnLayout::Load() {
  ColumnLayout layout;
  for (int i = 0; i < kColumnCount; ++i) {
    const ColumnDefault& def = kColumns[i];
    const std::string section = ColumnSection(def);
    Column& column = layout.columns[i];
    column.id = def.id;
    // Name and Type are shown whatever the profile says; an optional column is hidden by a stored
    // value other than 1.
    column.visible = !def.optional || AppProfile::GetInt(section.c_str(), "Visible", 1) == 1;
    if (!column.visible) {
      column.width = 0;
      continue;
    }
    const int width = AppProfile::GetInt(section.c_str(), "Width", def.defaultWidth);
    // A stored width of 0 counts as none, so a shown column cannot come back with no width.
    column.width = width == 0 ? def.defaultWidth : width;
  }
  // Counted once all columns are known, as ParseOrder checks the stored order against it.
  int shown = 0;
  for (const Column& column : layout.columns) shown += column.visible ? 1 : 0;
  layout.sortEnabled = AppProfile::GetInt(kSection, "Enabled", 1) != 0;
  layout.sortColumn = AppProfile::GetInt(kSection, "SortColumn", 3);
  layout.ascending = AppProfile::GetInt(kSection, "Ascending", 1) != 0;
  layout.order = ParseOrder(AppProfile::GetString(kSection, "Order", std::string()),
                            AppProfile::GetInt(kSection, "OrderCount", 0), shown);
  return layout;
}

void ApplyColumnLayout(const ColumnLayout& layout, AssetListControl& list) {
  for (const ColumnLayout::Column& column : layout.columns) {
    // Columns are addressed by id, so removing one does not disturb the look-up of the next.
    if (!column.visible) list.DeleteColumn(column.id);
    else list.SetColumnWidth(column.id, column.width);
  }
  // The layout counts sorted positions from 1 and the list from 0: a stored 3 becomes position 2.
  // It is set last, when the hidden columns have left the header.
  list.SetSortState(layout.sortEnabled, layout.sortColumn - 1, layout.ascending);
}

void ColumnLayout::Save(const ColumnListAccess& list) {
  for (const ColumnDefault& def : kColumns) {
    const std::string section = ColumnSection(def);
    if (def.optional)
      AppProfile::WriteInt(section.c_str(), "Visible", list.IsColumnVisible(def.id) ? 1 : 0);
    const int width = list.GetColumnWidth(def.id);
    // -1 means the list has no width for the column; the one saved earlier then stays, ready for
    // when the column is shown again.
    if (width != -1) AppProfile::WriteInt(section.c_str(), "Width", width);
  }
  AppProfile::WriteInt(kSection, "Enabled", list.IsSortEnabled() ? 1 : 0);
  AppProfile::WriteInt(kSection, "SortColumn", list.GetSortColumn());
  AppProfile::WriteInt(kSection, "Ascending", list.IsSortAscending() ? 1 : 0);
  const std::vector<int> order = list.GetColumnOrder();
  std::string text;
  for (size_t i = 0; i < order.size(); ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%d", order[i]);
    if (i) text += ",";
    text += number;
  }
  AppProfile::WriteString(kSection, "Order", text);
  // Written from the same vector as the text, because Load refuses an order whose count and text
  // disagree.
  AppProfile::WriteInt(kSection, "OrderCount", static_cast<int>(order.size()));
}

}  // namespace gantrel
