#pragma once
// The main asset view's own commands, first in the command chain: the three selection commands,
// showing and hiding the optional columns (checked while shown; Type and Name always checked
// and never hidden), and listing the local dependencies. Also the view's context menus: which
// one a click opens, and what the filter-tab menu's entries do.
#include "CommandRouter.h"

#include <functional>
#include <string>

namespace gantrel {

class AssetListControl;
class MainAssetView;

// The column each toggle command shows or hides; -1 for another command.
int ColumnOfToggle(int commandId);

// Where a context-menu click lands and the menu it opens.
enum class ViewMenuPlace { Header, FilterTab, Rows, Nothing };
struct ViewMenuChoice {
  int menu = 0;       // 279, 280 or 155; 0 for none
  int popup = 0;      // the popup of that menu
  int leaveOut = 0;   // an entry left out of it (0 for none)
};
// Header: the column menu; a tab: the lists' first popup without "View in main list"; rows
// only when some are selected: the asset context menu.
ViewMenuChoice ChooseViewMenu(ViewMenuPlace place, int selectedRows);

class HomeViewCommands : public CommandTarget {
 public:
  struct Tabs {
    // Deletes the saved filter of that name (without case).
    std::function<void(const std::string& name)> deleteFilter;
    std::function<void(bool apply)> rebuild;
  };
  HomeViewCommands(MainAssetView& view, AssetListControl& list, Tabs tabs);

  bool Handles(int id) const override;
  void OnUpdate(int id, CommandUI& ui) override;
  // The view's commands change no asset: run from the router or straight from the view's own
  // popups, they report nothing.
  void OnCommand(int id, ChangedAssets& changed) override;
  void OnCommand(int id);

  // An entry of the filter-tab menu, chosen over the tab with that text.
  void OnTabMenuCommand(int id, const std::string& tabText);

 private:
  MainAssetView& view_;
  AssetListControl& list_;
  Tabs tabs_;
};

}  // namespace gantrel
