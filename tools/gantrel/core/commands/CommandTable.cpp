/*
 * Describes the menus, tool bar and keys as constant tables and answers lookups over them.
 * LoadProgramMenu turns a flat line table into a Menu tree through Build; MenuCommandIds flattens
 * such a tree back to ids, from which OwnerOf learns what belongs to the frame. CommandForKey and
 * AcceleratorText read the same accelerator table in opposite directions, so a key's action and
 * the text beside its menu entry stay in step. Prompts and tool tips come from the string table
 * under the command's own id.
 */
#include "CommandTable.h"

#include "CommandIds.h"
#include "app/StringTable.h"

namespace gantrel {

namespace {

// One line of a menu's description: a command, a separator (id 0, no text), a submenu opening
// (id -1, text) and its end (id -2).
struct MenuLine {
  int id;
  // Null for separators and ends, where Build does not read it; a command or a submenu opening
  // needs a text.
  const char* text;
};
// Build tests for these three values before it treats a line as a command, so no command may have
// one of them as its id.
constexpr int kSep = 0;
constexpr int kOpen = -1;
constexpr int kClose = -2;

// Nesting follows from the order of the lines alone. A popup without its kClose would take the
// popups after it as its own submenus.
const MenuLine kMainMenuLines[] = {
    {kOpen, "&File"},
    {cmd::New, "&New"},
    {cmd::Clone, "C&lone"},
    {cmd::DisableEnable, "Di&sable\\Enable"},
    {cmd::Delete, "&Delete"},
    {kSep, nullptr},
    {cmd::Settings, "&Settings"},
    {kSep, nullptr},
    {cmd::ImportCDPs, "&Import CDPs"},
    {cmd::ImportContent, "I&mport Content"},
    {kSep, nullptr},
    {cmd::LaunchFerrox, "Launch &Ferrox"},
    {kSep, nullptr},
    {cmd::Exit, "E&xit"},
    {kClose, nullptr},
    {kOpen, "&Edit"},
    {cmd::SelectAll, "Select &All"},
    {cmd::SelectNone, "Select &None"},
    {cmd::InvertSelection, "&Invert Selection"},
    {kSep, nullptr},
    {cmd::CopyToClipboard, "C&opy items to Clipboard"},
    {kSep, nullptr},
    {cmd::OpenForEdit, "&Open for Edit"},
    {cmd::Revert, "&Revert"},
    {cmd::RevertToOriginal, "Re&vert to Original"},
    {kSep, nullptr},
    {cmd::EditInExplorer, "Edit in &Explorer"},
    {cmd::EditInContentCreator, "Edit in Wrenfold Plus"},
    {cmd::EditScript, "Edit &Script"},
    {kSep, nullptr},
    {cmd::Commit, "&Commit"},
    {kClose, nullptr},
    {kOpen, "&View"},
    {cmd::ToolBar, "&Tool bar"},
    {cmd::StatusBar, "&Status Bar"},
    {cmd::NetworkSpeed, "&Network Speed"},
    {cmd::ActivityPanel, "&Activity Panel"},
    {kSep, nullptr},
    {cmd::TextView, "&Text View"},
    {cmd::ThumbnailView, "T&humbnail View"},
    {kSep, nullptr},
    {cmd::RefreshAssetView, "&Refresh Asset View"},
    {kClose, nullptr},
    {kOpen, "&Help"},
    {cmd::ViewHelp, "View &Help"},
    {kSep, nullptr},
    {cmd::About, "&About Zalvory Plus..."},
    {kClose, nullptr},
};

// The asset context menu is the first popup of its menu.
const MenuLine kAssetContextLines[] = {
    {kOpen, "Asset"},
    {cmd::Download, "Do&wnload"},
    {cmd::Upload, "&Upload"},
    {cmd::AssetDetails, "Asset De&tails"},
    {cmd::Archive, "Arc&hive"},
    {kSep, nullptr},
    {cmd::CopyToClipboard, "C&opy items to Clipboard"},
    {cmd::SaveToCDP, "Save to CDP"},
    {kSep, nullptr},
    {kOpen, "View in..."},
    {cmd::ViewInPlotwright, "View in &Plotwright"},
    {cmd::ViewInDriver, "View in &Driver"},
    {cmd::ViewInStockmere, "View in &Stockmere"},
    {kClose, nullptr},
    {cmd::ViewDependencies, "View &Dependencies"},
    {cmd::ViewDependants, "View De&pendant Assets"},
    {cmd::ViewErrors, "View &Errors"},
    {kSep, nullptr},
    {cmd::ViewSelectAll, "Select &All"},
    {cmd::ViewSelectNone, "Select &None"},
    {cmd::ViewInvertSelection, "Invert &Selection"},
    {kSep, nullptr},
    {kOpen, "Edit"},
    {cmd::OpenForEdit, "&Open for Edit"},
    {cmd::Revert, "&Revert"},
    {cmd::RevertToOriginal, "Re&vert to Original"},
    {kSep, nullptr},
    {cmd::EditInExplorer, "Edit in &Explorer"},
    {cmd::EditInContentCreator, "Edit in Wrenfold Plus"},
    {cmd::EditScript, "Edit &Script"},
    {kSep, nullptr},
    {cmd::Commit, "&Commit"},
    {kClose, nullptr},
    {cmd::EditKeywords, "Edit &Keywords"},
    {kOpen, "Rating"},
    {cmd::Rating0, "0 Stars"},
    {cmd::Rating0 + 1, "1 Star"},
    {cmd::Rating0 + 2, "2 Stars"},
    {cmd::Rating0 + 3, "3 Stars"},
    {cmd::Rating0 + 4, "4 Stars"},
    {cmd::Rating5, "5 Stars"},
    {kClose, nullptr},
    {kSep, nullptr},
    {cmd::DisableEnable, "Disable\\Ena&ble"},
    {cmd::Clone, "&Clone"},
    {cmd::CreateNewVersion, "Create new &Version"},
    {cmd::Delete, "De&lete"},
    {kSep, nullptr},
    {cmd::ViewMeshDetails, "View Mesh Technical Details..."},
    {cmd::ViewConfigFile, "View Config File"},
    {kClose, nullptr},
};

const MenuLine kViewModeLines[] = {
    {kOpen, "View"},
    {cmd::TextView, "&Text View"},
    {cmd::ThumbnailView, "T&humbnail View"},
    {kClose, nullptr},
};

// The main list's header menu: one entry per column, Type and Name always checked.
const MenuLine kColumnLines[] = {
    {kOpen, "Columns"},
    {32805, "Type"},
    {32806, "Status"},
    {32807, "Name"},
    {32808, "Author ID"},
    {32809, "Asset KUID"},
    {32889, "Installation Time"},
    {32890, "Modification Time"},
    {32810, "Region"},
    {32811, "Era"},
    {32812, "Size"},
    {32848, "Rating"},
    {kClose, nullptr},
};

// The lists' popups: 0 the panel lists' row commands, 1 copy (the results window and the
// details panel), 2 install (the archive list), 3 the downloads total.
const MenuLine kListPopupLines[] = {
    {kOpen, "Items"},
    {cmd::PopupRemove, "&Remove"},
    {cmd::PopupViewInMainList, "&View in main list"},
    {cmd::PopupAddLocalDependencies, "Add all local dependencies"},
    {kClose, nullptr},
    {kOpen, "Copy"},
    {cmd::PopupCopy, "&Copy"},
    {kClose, nullptr},
    {kOpen, "Install"},
    {cmd::PopupInstall, "&Install"},
    {kClose, nullptr},
    {kOpen, "Downloads"},
    {cmd::PopupResetDownloadTotal, "&Reset Total Download amount"},
    {kClose, nullptr},
};

// The array's length is deduced, so the tables need no end marker. The returned menu is a nameless
// container whose items are the table's outermost popups: four for the list popups, numbered 0 to
// 3 by their order.
template <size_t N>
std::unique_ptr<Menu> Build(const MenuLine (&lines)[N]) {
  auto top = std::make_unique<Menu>();
  // The stack of menus being filled, innermost last. Only the innermost one grows, so a parent
  // gains no items while a pointer to its submenu is in use. One kClose too many would pop the
  // container itself and leave back() without an element.
  std::vector<Menu*> open{top.get()};
  for (const MenuLine& line : lines) {
    Menu& at = *open.back();
    if (line.id == kOpen) open.push_back(&at.AppendSubmenu(line.text));
    else if (line.id == kClose) open.pop_back();
    else if (line.id == kSep) at.AppendSeparator();
    else at.Append(line.id, line.text);
  }
  return top;
}

// Rows match on the exact set of modifiers, so Ctrl+E and Ctrl+Shift+E are separate commands. Both
// lookups take the first matching row: a repeated key would never reach its second command, and a
// command with two keys would show only the first.
const std::vector<Accelerator> kAccelerators = {
    {'N', true, false, false, cmd::New},
    {vk::Delete, false, false, false, cmd::Delete},
    {vk::F7, false, false, true, cmd::Settings},
    {'L', true, false, false, cmd::LaunchFerrox},
    {'A', true, false, false, cmd::SelectAll},
    {'D', true, false, false, cmd::SelectNone},
    {'I', true, false, false, cmd::InvertSelection},
    {'C', true, false, false, cmd::CopyToClipboard},
    {'E', true, false, false, cmd::OpenForEdit},
    {'R', true, false, false, cmd::Revert},
    {'O', true, false, false, cmd::RevertToOriginal},
    {'E', true, true, false, cmd::EditInExplorer},
    {'C', true, true, false, cmd::EditInContentCreator},
    {'S', true, true, false, cmd::EditScript},
    {'M', true, false, false, cmd::Commit},
    {vk::Tab, false, false, false, cmd::ActivityPanel},
    {vk::F5, false, false, false, cmd::RefreshAssetView},
    {'D', true, true, false, cmd::SaveToCDP},
};

}  // namespace

// Builds a new tree at each call, so a caller may alter its copy, as AddAcceleratorTexts does,
// without touching the tables or another caller's menu.
std::unique_ptr<Menu> LoadProgramMenu(int resource) {
  switch (resource) {
    case kMainMenu: return Build(kMainMenuLines);
    case kAssetContextMenu: return Build(kAssetContextLines);
    case kViewModeMenu: return Build(kViewModeLines);
    case kListPopupMenu: return Build(kListPopupLines);
    case kColumnMenu: return Build(kColumnLines);
    default: return nullptr;
  }
}

std::vector<int> ToolBarButtons(int resource) {
  // The tool bar and the main menu share the number 127 but are looked up separately, so the
  // function called decides which of them is meant.
  if (resource != kMainToolBar) return {};
  return {cmd::New,     cmd::Clone, cmd::OpenForEdit, cmd::DisableEnable, cmd::Delete, cmd::Refresh, 0,
          cmd::Settings, 0,         cmd::LaunchFerrox, 0,                  cmd::ViewHelp};
}

const std::vector<Accelerator>& Accelerators() { return kAccelerators; }

int CommandForKey(int key, bool ctrl, bool shift, bool alt) {
  // The id of 0 is only a filler, as SameKey ignores it. Letters must arrive in upper case: a
  // lower-case 't' is 0x74, the code of vk::F5, and without modifiers would refresh the view.
  const Accelerator probe{key, ctrl, shift, alt, 0};
  for (const Accelerator& a : kAccelerators)
    if (a.SameKey(probe)) return a.id;
  return 0;
}

// Modifiers appear in the fixed order Ctrl, Shift, Alt, whatever the key, so F7 with alt gives
// "Alt+F7".
std::string KeyText(const Accelerator& a) {
  std::string text;
  if (a.ctrl) text += "Ctrl+";
  if (a.shift) text += "Shift+";
  if (a.alt) text += "Alt+";
  switch (a.key) {
    case vk::Tab: return text + "Tab";
    case vk::Delete: return text + "Delete";
    case vk::F5: return text + "F5";
    case vk::F7: return text + "F7";
    // Right only for keys whose code is their own character, such as the letters. Any other key
    // added to the table needs a case above: without its own, F7 (0x76) would show as "v".
    default: return text + static_cast<char>(a.key);
  }
}

// Searches by exact id, so cmd::Refresh gets no text although cmd::RefreshAssetView, the menu's
// refresh, has F5.
std::string AcceleratorText(int id) {
  for (const Accelerator& a : kAccelerators)
    if (a.id == id) return KeyText(a);
  return {};
}

void AddAcceleratorTexts(Menu& menu) {
  for (MenuItem& item : menu.Items()) {
    // A submenu's own title gets no key; only the entries inside it do.
    if (item.submenu) {
      AddAcceleratorTexts(*item.submenu);
      continue;
    }
    // The tab check also makes a second pass over the same menu harmless: "&New" becomes
    // "&New\tCtrl+N" once and is then skipped.
    if (item.IsSeparator() || item.text.find('\t') != std::string::npos) continue;
    const std::string key = AcceleratorText(item.id);
    if (!key.empty()) item.text += "\t" + key;
  }
}

// The switch must come before the frame's list: that list is gathered from whole menus and so also
// holds ids such as SelectAll, About and Exit, which would otherwise be answered as the frame's.
CommandOwner OwnerOf(int id) {
  switch (id) {
    case cmd::ViewSelectAll:
    case cmd::ViewSelectNone:
    case cmd::ViewInvertSelection:
    // The column commands of the header menu. That menu is not among those scanned below, so a new
    // column needs its id here too, or its owner is None.
    case 32805: case 32806: case 32807: case 32808: case 32809: case 32810:
    case 32811: case 32812: case 32848: case 32889: case 32890:
      return CommandOwner::View;
    case cmd::SelectAll:
    case cmd::SelectNone:
    case cmd::InvertSelection:
    case cmd::About:
      return CommandOwner::App;
    case cmd::Exit:
    case cmd::StatusBar:
      return CommandOwner::Framework;
    case cmd::PopupRemove:
    case cmd::PopupCopy:
    case cmd::PopupInstall:
    case cmd::PopupViewInMainList:
    case cmd::PopupResetDownloadTotal:
    case cmd::PopupAddLocalDependencies:
      return CommandOwner::Popup;
    default:
      break;
  }
  // Every other command of the menus, the tool bar and the keys is the frame's, as are the
  // tool-bar refresh and the two reskin commands, which have no menu entry.
  static const std::vector<int> frame = [] {
    std::vector<int> ids = {cmd::Refresh, cmd::NewReskin, cmd::EditReskin};
    // Gathered once, on the first call that gets past the switch, and kept. A command added to one
    // of these menus becomes the frame's without further change; one added only to the tool bar or
    // the keys must join the list above. Ids found in two menus, such as Clone, repeat harmlessly,
    // since the search only asks whether an id is present.
    for (int resource : {kMainMenu, kAssetContextMenu, kViewModeMenu}) {
      const std::vector<int> inMenu = MenuCommandIds(*LoadProgramMenu(resource));
      ids.insert(ids.end(), inMenu.begin(), inMenu.end());
    }
    return ids;
  }();
  for (int known : frame)
    if (known == id) return CommandOwner::Frame;
  return CommandOwner::None;
}

std::string CommandPrompt(int id) {
  const std::string text = LoadString(static_cast<uint32_t>(id));
  // Without a line feed find gives npos, and substr then returns the whole string: "Open\nTip"
  // gives "Open", and plain "Open" gives "Open" as well.
  return text.substr(0, text.find('\n'));
}

std::string CommandTooltip(int id) {
  const std::string text = LoadString(static_cast<uint32_t>(id));
  const size_t at = text.find('\n');
  // The npos case needs its own answer, because npos + 1 wraps to 0 and would return the whole
  // prompt as the tool tip.
  return at == std::string::npos ? std::string() : text.substr(at + 1);
}

std::vector<int> MenuCommandIds(const Menu& menu) {
  std::vector<int> ids;
  for (const MenuItem& item : menu.Items()) {
    // A submenu contributes its contents at the place where it stands, not an id for its title.
    // Repeated ids are kept.
    if (item.submenu) {
      const std::vector<int> inner = MenuCommandIds(*item.submenu);
      ids.insert(ids.end(), inner.begin(), inner.end());
    } else if (!item.IsSeparator()) {
      ids.push_back(item.id);
    }
  }
  return ids;
}

}  // namespace gantrel
