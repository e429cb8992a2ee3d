#pragma once
// The program's command vocabulary as data: the numbered menus (the main menu 127, the asset
// context menu 155, the view-mode menu 129 and the lists' popups 280), the tool bar 127, the
// accelerator keys, who handles each command, and each command's status prompt and tool tip
// from the string table. The windowing layer builds its menus, bars and shortcuts from here.
#include <memory>
#include <string>
#include <vector>

#include "frame/Menu.h"

namespace gantrel {

// Menu and tool-bar resources.
inline constexpr int kMainMenu = 127;
inline constexpr int kAssetContextMenu = 155;
inline constexpr int kViewModeMenu = 129;
inline constexpr int kListPopupMenu = 280;
inline constexpr int kColumnMenu = 279;
inline constexpr int kMainToolBar = 127;

// Key codes of the accelerators (the window system's virtual keys; letters are upper case).
namespace vk {
constexpr int Tab = 0x09;
constexpr int Delete = 0x2E;
constexpr int F5 = 0x74;
constexpr int F7 = 0x76;
}  // namespace vk

struct Accelerator {
  int key = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  int id = 0;
  bool SameKey(const Accelerator& o) const {
    return key == o.key && ctrl == o.ctrl && shift == o.shift && alt == o.alt;
  }
};

// Who handles a command: the main asset view, the frame, the application object, the
// framework itself (Exit, the status-bar toggle), or the panel lists and dialogs whose popups
// hold it (the frame only keeps those enabled).
enum class CommandOwner { None, View, Frame, App, Framework, Popup };

// A fresh copy of a numbered menu; null for a number the program has no menu of.
std::unique_ptr<Menu> LoadProgramMenu(int resource);

// The tool bar's command ids in order, 0 for a separator; empty for an unknown number.
std::vector<int> ToolBarButtons(int resource);

// The accelerator table of the main frame.
const std::vector<Accelerator>& Accelerators();
// The command of a key, 0 when none.
int CommandForKey(int key, bool ctrl, bool shift, bool alt);
// The key of a command ("Ctrl+Shift+E", "Alt+F7", "Tab"); empty when it has none.
std::string AcceleratorText(int id);
std::string KeyText(const Accelerator& key);
// Puts each entry's key after its text and a tab ("&Delete\tDelete"), through the submenus,
// so that menus show the keys beside their entries. Entries that have a tab already are kept.
void AddAcceleratorTexts(Menu& menu);

CommandOwner OwnerOf(int id);

// The status prompt (before the line feed of the command's string) and the tool tip (after it).
std::string CommandPrompt(int id);
std::string CommandTooltip(int id);

// Every command id of a menu and its submenus, in menu order (popup items not included).
std::vector<int> MenuCommandIds(const Menu& menu);

}  // namespace gantrel
