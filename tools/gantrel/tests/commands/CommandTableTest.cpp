// The command vocabulary as the menus, tool bar and keys carry it, and the routing of commands.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "CommandTestHost.h"
#include "app/CGantrelApp.h"
#include "commands/ApplicationCommands.h"
#include "commands/BatchLoop.h"
#include "commands/CommandIds.h"
#include "commands/CommandRouter.h"
#include "commands/CommandTable.h"
#include "commands/FrameCommands.h"

namespace {

using namespace gantrel;

// A menu as one line: items by text and id, "-" for a separator, a submenu in brackets.
std::string Render(const Menu& menu) {
  std::string out;
  // A submenu is rendered by recursion and its own id is left out, so a popup holding one command
  // reads "Copy[&Copy=32839]". Ampersands are kept, which makes a changed access key fail the
  // comparison as well as a changed text, id or order.
  for (const MenuItem& item : menu.Items()) {
    if (!out.empty()) out += " ";
    if (item.IsSeparator()) out += "-";
    else if (item.submenu) out += item.text + "[" + Render(*item.submenu) + "]";
    else out += item.text + "=" + std::to_string(item.id);
  }
  return out;
}

TEST(CommandTable, MenusHoldTheirEntriesInOrder) {
  // The text belongs to the menu entry and not to the id: 32782 reads "Di&sable\Enable" in one
  // menu and "Disable\Ena&ble" in another. Changing a label in one menu therefore needs no change
  // in the other.
  struct Case {
    int resource;
    std::string menu;
  } cases[] = {
      {kMainMenu,
       "&File[&New=32778 C&lone=32779 Di&sable\\Enable=32782 &Delete=32800 - &Settings=32783 - &Import CDPs=32826 "
       "I&mport Content=32835 - Launch &Ferrox=32841 - E&xit=57665] "
       "&Edit[Select &All=32816 Select &None=32817 &Invert Selection=32818 - C&opy items to Clipboard=32857 - "
       "&Open for Edit=32781 &Revert=32834 Re&vert to Original=32847 - Edit in &Explorer=32828 "
       "Edit in Wrenfold Plus=32830 Edit &Script=32829 - &Commit=32833] "
       "&View[&Tool bar=59392 &Status Bar=59393 &Network Speed=32802 &Activity Panel=32856 - &Text View=32798 "
       "T&humbnail View=32799 - &Refresh Asset View=32845] "
       "&Help[View &Help=32898 - &About Zalvory Plus...=57664]"},
      {kAssetContextMenu,
       "Asset[Do&wnload=32784 &Upload=32785 Asset De&tails=32787 Arc&hive=32788 - C&opy items to Clipboard=32857 "
       "Save to CDP=32892 - View in...[View in &Plotwright=32859 View in &Driver=32860 View in &Stockmere=32861] "
       "View &Dependencies=32837 View De&pendant Assets=32862 View &Errors=32838 - Select &All=32789 "
       "Select &None=32795 Invert &Selection=32790 - Edit[&Open for Edit=32781 &Revert=32834 "
       "Re&vert to Original=32847 - Edit in &Explorer=32828 Edit in Wrenfold Plus=32830 Edit &Script=32829 - "
       "&Commit=32833] Edit &Keywords=32878 Rating[0 Stars=32850 1 Star=32851 2 Stars=32852 3 Stars=32853 "
       "4 Stars=32854 5 Stars=32855] - Disable\\Ena&ble=32782 &Clone=32779 Create new &Version=32888 "
       "De&lete=32800 - View Mesh Technical Details...=32899 View Config File=32900]"},
      {kViewModeMenu, "View[&Text View=32798 T&humbnail View=32799]"},
      {kListPopupMenu,
       "Items[&Remove=32813 &View in main list=32891 Add all local dependencies=32897] Copy[&Copy=32839] "
       "Install[&Install=32842] Downloads[&Reset Total Download amount=32896]"},
      {kColumnMenu,
       "Columns[Type=32805 Status=32806 Name=32807 Author ID=32808 Asset KUID=32809 Installation Time=32889 "
       "Modification Time=32890 Region=32810 Era=32811 Size=32812 Rating=32848]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Render(*LoadProgramMenu(c.resource)), c.menu) << c.resource;
  // An unknown resource yields null, so a caller with an unchecked number must test the result
  // before using it.
  EXPECT_EQ(LoadProgramMenu(281), nullptr);
  // Each load is a menu of its own.
  EXPECT_NE(LoadProgramMenu(kMainMenu)->Number(), LoadProgramMenu(kMainMenu)->Number());
}

TEST(CommandTable, ToolBarAndKeys) {
  // A 0 stands between groups of buttons and is no command; code that walks the list has to skip
  // it, as EveryEntryReachesAHandler does.
  EXPECT_EQ(ToolBarButtons(kMainToolBar),
            (std::vector<int>{32778, 32779, 32781, 32782, 32800, 32774, 0, 32783, 0, 32841, 0, 32898}));
  // Unlike a menu, an unknown tool bar gives an empty list and not a null pointer.
  EXPECT_TRUE(ToolBarButtons(126).empty());

  const std::vector<Accelerator>& keys = Accelerators();
  // Compares each pair once, with j starting past i so that no key meets itself. Two entries with
  // the same key would leave it unclear which command a key press runs; the message names both.
  for (size_t i = 0; i < keys.size(); ++i)
    for (size_t j = i + 1; j < keys.size(); ++j)
      EXPECT_FALSE(keys[i].SameKey(keys[j])) << KeyText(keys[i]) << " runs " << keys[i].id << " and " << keys[j].id;

  // Looks from the command to its key text. The last entry, 32779, has no key and must give an
  // empty text, not an error.
  struct Case {
    int id;
    const char* key;
  } cases[] = {{32778, "Ctrl+N"}, {32800, "Delete"}, {32783, "Alt+F7"},      {32841, "Ctrl+L"},
               {32816, "Ctrl+A"}, {32817, "Ctrl+D"}, {32818, "Ctrl+I"},      {32857, "Ctrl+C"},
               {32781, "Ctrl+E"}, {32834, "Ctrl+R"}, {32847, "Ctrl+O"},      {32828, "Ctrl+Shift+E"},
               {32830, "Ctrl+Shift+C"}, {32829, "Ctrl+Shift+S"}, {32833, "Ctrl+M"}, {32856, "Tab"},
               {32845, "F5"},     {32892, "Ctrl+Shift+D"}, {32779, ""}};
  for (const Case& c : cases) EXPECT_EQ(AcceleratorText(c.id), c.key) << c.id;
  // The opposite direction, from key to command. The modifiers must match exactly: C gives one
  // command with Ctrl and Shift, another with Ctrl alone, and 0, meaning no command, without
  // either.
  EXPECT_EQ(CommandForKey('C', true, true, false), cmd::EditInContentCreator);
  EXPECT_EQ(CommandForKey('C', true, false, false), cmd::CopyToClipboard);
  EXPECT_EQ(CommandForKey('C', false, false, false), 0);
}

// One text per command holds both parts, the prompt before the line feed and the tip after it. The
// table includes a text with no tip (32897) and a command with neither part (32900); both must
// come back as empty strings.
TEST(CommandTable, PromptsAndToolTipsSplitAtTheLineFeed) {
  struct Case {
    int id;
    const char* prompt;
    const char* tip;
  } cases[] = {
      {32841, "Launch Ferrox.", "Launch Ferrox"},
      {32897, "Add all local dependencies that are not built-in", ""},
      {32789, "Select All items", "Select All"},
      {32816, "Select All items", "Select All"},
      {32830, "Open the selected assets for edit, and open the Velquin editor ready to edit the asset",
       "Edit in Velquin Editor"},
      {32782, "Disable\\Enable the selected assets. When disabled, assets will no longer appear in the game",
       "Disable\\Enable"},
      {59393, "Show or hide the status bar", "Toggle StatusBar"},
      {32900, "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandPrompt(c.id), c.prompt) << c.id;
    EXPECT_EQ(CommandTooltip(c.id), c.tip) << c.id;
  }
}

// The chain of a frame without assets: the main view's map holds its selection commands, the
// application object its own.
struct RouterTest : ::testing::Test {
  // The order of these members matters: frame is built from host and app from application, and
  // members are constructed in the order they are declared.
  gantrel_test::RecordingHost host;
  FrameCommands frame{host};
  CommandMap view;
  CGantrelApp application;
  ApplicationCommands app{application};
  CommandRouter router;
  // Filled only by the view's handlers and the about box, so a test can tell from it whether a
  // command went to one of them or to the frame.
  std::vector<std::string> ran;
  void SetUp() override {
    // The id is captured by value because the handler runs long after the loop variable is gone.
    for (int id : {cmd::ViewSelectAll, cmd::ViewSelectNone, cmd::ViewInvertSelection})
      view.Add(id, [this, id] { ran.push_back("view " + std::to_string(id)); });
    application.SetAboutBox([this] { ran.push_back("about"); });
    // The router is given the addresses of the fixture's own members, which live as long as the
    // router does.
    router.SetChain({&view, &frame, &app});
  }
};

TEST_F(RouterTest, EveryEntryReachesAHandler) {
  // A set, because many commands appear in several menus, on the tool bar and on a key; each id is
  // then checked once.
  std::set<int> ids;
  for (int resource : {kMainMenu, kAssetContextMenu, kViewModeMenu, kListPopupMenu})
    for (int id : MenuCommandIds(*LoadProgramMenu(resource))) ids.insert(id);
  for (int id : ToolBarButtons(kMainToolBar))
    if (id) ids.insert(id);
  for (const Accelerator& key : Accelerators()) ids.insert(key.id);
  // These two are added by hand to what the menus, the tool bar and the keys supply. The column
  // menu's ids are not collected here.
  ids.insert({cmd::NewReskin, cmd::EditReskin});
  for (int id : ids) {
    CommandTarget* target = router.HandlerOf(id);
    ASSERT_NE(target, nullptr) << id;
    const CommandOwner owner = OwnerOf(id);
    // The cast gives the branches a common pointer type, without which the conditional would not
    // compile. Any owner other than View or App is expected to be served by the frame.
    const CommandTarget* expected = owner == CommandOwner::View ? &view : owner == CommandOwner::App ? &app : static_cast<CommandTarget*>(&frame);
    EXPECT_EQ(target, expected) << id;
  }
  // The lists' popup entries stay enabled; nothing in the frame acts on them.
  for (int id : {32813, 32839, 32842, 32891, 32896, 32897}) {
    // A true result from Execute means that a handler took the command, not that anything
    // happened: the host has recorded no call afterwards.
    EXPECT_TRUE(router.StateOf(id).enabled) << id;
    EXPECT_TRUE(router.Execute(id));
  }
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(OwnerOf(32780), CommandOwner::None);
  // An id that no target in the chain handles is reported as disabled and refused, not treated as
  // an error.
  EXPECT_FALSE(router.StateOf(12345).enabled);
  EXPECT_FALSE(router.Execute(12345));
}

TEST_F(RouterTest, KeysActOnlyInTheMainAreaAndWhenEnabled) {
  // One installed asset is selected, so a key that does nothing in the next checks is held back by
  // the focus and not by an empty selection.
  host.list.rows.resize(2);
  host.list.rows[0].info.status = KELAssetInfo::STATUS_INSTALLED;
  host.list.Select({0});
  host.column = 0;
  // A panel's text box or list takes Delete and Tab itself.
  for (KeyFocus focus : {KeyFocus::PanelColumn, KeyFocus::OtherDialog}) {
    // A result of 0 says that the router did not take the key, which leaves it to the control that
    // has the focus. The unchanged column below confirms that no command ran.
    EXPECT_EQ(router.OnKey(vk::Tab, false, false, false, focus), 0);
    EXPECT_EQ(router.OnKey('A', true, false, false, focus), 0);
  }
  EXPECT_EQ(host.column, 0);
  // The same key in the main area returns the id of the command it ran, and the column goes from 0
  // to the panel's full width.
  EXPECT_EQ(router.OnKey(vk::Tab, false, false, false, KeyFocus::MainArea), cmd::ActivityPanel);
  EXPECT_EQ(host.column, FrameCommands::kActivityPanelWidth);
  EXPECT_EQ(router.OnKey('A', true, false, false, KeyFocus::MainArea), cmd::SelectAll);
  EXPECT_TRUE(router.Execute(cmd::About));
  // Only the about box has left an entry, so Ctrl+A above was not handled by the view's map, whose
  // handlers would have added a "view" line.
  EXPECT_EQ(ran, (std::vector<std::string>{"about"}));
  // Copy with nothing selected is disabled: the key does nothing.
  host.list.selected.clear();
  // A known text is put on the clipboard first, so that a copy of nothing would show as a lost or
  // changed text.
  host.clipboard.SetText("kept");
  EXPECT_EQ(router.OnKey('C', true, false, false, KeyFocus::MainArea), 0);
  EXPECT_EQ(host.clipboard.GetText(), "kept");
}

TEST_F(RouterTest, NoCommandRunsDuringABatch) {
  host.list.rows.resize(3);
  host.list.SelectAll();
  std::vector<bool> taken;
  // Called from inside the running batch, once for each of the three selected rows. It tries to
  // start another command there and notes whether the router took it; three times false is
  // expected.
  host.duringBatch = [&] { taken.push_back(router.Execute(cmd::RefreshAssetView)); };
  router.Execute(cmd::Rating0 + 3);
  EXPECT_EQ(taken, (std::vector<bool>{false, false, false}));
  // The mark of a running batch must be gone once the command returns, or the router would go on
  // refusing commands. The refresh refused three times above is now accepted.
  EXPECT_FALSE(BatchRunning());
  EXPECT_TRUE(router.Execute(cmd::RefreshAssetView));
}

// What a command reports changed is refreshed once, after the command returns: each asset once
// (the whole KUID, the version too), the null KUID never, and nothing at all for a command that
// changed nothing. Work outside the command table and changes that arrive later take the same
// refresh.
TEST(CommandRouterRefresh, WhatACommandChangedIsRefreshedOnceAfterItReturns) {
  // A target with the single command 1, which reports whatever the test put into report. The
  // pointer refreshes must be set before the command runs, since OnCommand reads through it.
  struct Reporting : CommandTarget {
    std::vector<KUID> report;
    const std::vector<std::vector<KUID>>* refreshes = nullptr;
    size_t refreshesWhileRunning = 0;
    bool Handles(int id) const override { return id == 1; }
    void OnUpdate(int, CommandUI&) override {}
    void OnCommand(int, ChangedAssets& changed) override {
      for (const KUID& kuid : report) changed.Add(kuid);
      // Taken after all the reports have been added, so a refresh started by one of them would
      // already be counted here.
      refreshesWhileRunning = refreshes->size();
    }
  };
  // The last two differ only in their third number, so a comparison that ignored it would wrongly
  // merge them.
  const KUID first(5, 1, 0), second(5, 2, 0), secondAgain(5, 2, 3);
  std::vector<std::vector<KUID>> refreshes;
  Reporting target;
  target.refreshes = &refreshes;
  CommandRouter router;
  router.SetChain({&target});
  router.SetRefresh([&](const std::vector<KUID>& kuids) { refreshes.push_back(kuids); });

  // Five reports must become three: the null KUID and the second mention of first drop out, and
  // the others keep the order in which they were first reported.
  target.report = {first, second, KUID(), first, secondAgain};
  ASSERT_TRUE(router.Execute(1));
  EXPECT_EQ(target.refreshesWhileRunning, 0u) << "nothing is refreshed while the command runs";
  ASSERT_EQ(refreshes.size(), 1u);
  EXPECT_EQ(refreshes[0], (std::vector<KUID>{first, second, secondAgain}));

  target.report.clear();
  ASSERT_TRUE(router.Execute(1));
  EXPECT_EQ(refreshes.size(), 1u) << "a command that changed nothing refreshes nothing";

  // Work passed to Run reports through the same kind of collector, so the doubled asset is
  // refreshed once.
  router.Run([&](ChangedAssets& changed) { changed.Add({second, second}); });
  router.ReportChanged({});
  router.ReportChanged({first});
  // The empty report has added no entry. The asset first appears again although the first command
  // had refreshed it already: duplicates are removed within one report, not across reports.
  EXPECT_EQ(refreshes, (std::vector<std::vector<KUID>>{{first, second, secondAgain}, {second}, {first}}));
}

}  // namespace
