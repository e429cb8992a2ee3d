/*
 * Maps menu command ids to calls on the view and its list, keeping no state of its own beyond the
 * two references and the tab callbacks. One table ties toggle ids to columns, and claiming,
 * checking and running a toggle all look it up there, so a new row serves all three. The tab menu
 * has its own entry point because its commands need the clicked tab's text.
 */
#include "HomeViewCommands.h"

#include "CommandIds.h"
#include "CommandTable.h"
#include "lists/AssetListControl.h"
#include "lists/ColumnLayout.h"
#include "search/MainAssetView.h"

namespace gantrel {

namespace {

// Kept out of kToggles, so running either id finds no column and changes nothing.
constexpr int kShowType = 32805;
constexpr int kShowName = 32807;

struct Toggle {
  int command;
  int column;
};
constexpr Toggle kToggles[] = {
    {32806, kColumnStatus},       {32808, kColumnAuthor}, {32809, kColumnKUID},
    {32810, kColumnRegion},       {32811, kColumnEra},    {32812, kColumnSize},
    {32848, kColumnRating},       {32889, kColumnInstallTime}, {32890, kColumnModifyTime},
};

}  // namespace

int ColumnOfToggle(int commandId) {
  for (const Toggle& t : kToggles)
    if (t.command == commandId) return t.column;
  return -1;
}

// Rows with nothing selected falls through to the empty choice, whose menu is 0; with 2 selected
// it gives kAssetContextMenu.
ViewMenuChoice ChooseViewMenu(ViewMenuPlace place, int selectedRows) {
  switch (place) {
    case ViewMenuPlace::Header: return {kColumnMenu, 0, 0};
    case ViewMenuPlace::FilterTab: return {kListPopupMenu, 0, cmd::PopupViewInMainList};
    case ViewMenuPlace::Rows:
      if (selectedRows > 0) return {kAssetContextMenu, 0, 0};
      break;
    case ViewMenuPlace::Nothing: break;
  }
  return {};
}

HomeViewCommands::HomeViewCommands(MainAssetView& view, AssetListControl& list, Tabs tabs)
    : view_(view), list_(list), tabs_(std::move(tabs)) {}

bool HomeViewCommands::Handles(int id) const {
  return id == cmd::ViewSelectAll || id == cmd::ViewSelectNone || id == cmd::ViewInvertSelection ||
         id == kShowType || id == kShowName || id == cmd::PopupAddLocalDependencies || ColumnOfToggle(id) >= 0;
}

void HomeViewCommands::OnUpdate(int id, CommandUI& ui) {
  if (id == kShowType || id == kShowName) {
    ui.SetCheck(1);
    ui.Enable(false);
    return;
  }
  // The selection commands get -1 here, so their entries' state is left untouched.
  const int column = ColumnOfToggle(id);
  if (column >= 0) ui.SetCheck(list_.GetColumnIndex(column) >= 0 ? 1 : 0);
}

void HomeViewCommands::OnCommand(int id, ChangedAssets&) { OnCommand(id); }

void HomeViewCommands::OnCommand(int id) {
  switch (id) {
    case cmd::ViewSelectAll: view_.SelectAll(); return;
    case cmd::ViewSelectNone: view_.SelectNone(); return;
    case cmd::ViewInvertSelection: view_.InvertSelection(); return;
    case cmd::PopupAddLocalDependencies: view_.ShowDependencies(); return;
    default: break;
  }
  const int column = ColumnOfToggle(id);
  if (column >= 0) list_.ToggleColumn(column);
}

void HomeViewCommands::OnTabMenuCommand(int id, const std::string& tabText) {
  if (id == cmd::PopupRemove) {
    // The filter goes before the rebuild, which would otherwise run while it still exists; an
    // unset callback is skipped.
    if (tabs_.deleteFilter) tabs_.deleteFilter(tabText);
    if (tabs_.rebuild) tabs_.rebuild(true);
  } else if (id == cmd::PopupAddLocalDependencies) {
    view_.ShowDependencies();
  }
}

}  // namespace gantrel
