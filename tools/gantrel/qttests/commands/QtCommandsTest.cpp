// The frame's menus, tool bar and keys built from the command table, offscreen.
#include <gtest/gtest.h>

// The engine's headers come before Qt's, whose keyword macros they would trip over.
#include "CommandTestHost.h"
#include "app/StringTable.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QToolBar>
#include <cstdlib>
#include <filesystem>

#include "QtTestSupport.h"
#include "QtTestSupport.h"
#include "commands/CommandActions.h"

namespace {

using namespace gantrel;
using gantrel::qt::CommandActions;

// A menu's entries as "text" lines, "-" for separators, "!" before a disabled entry.
std::vector<std::string> Entries(QMenu* menu) {
  std::vector<std::string> out;
  for (QAction* a : menu->actions()) {
    if (a->isSeparator()) out.push_back("-");
    else out.push_back(std::string(a->isEnabled() ? "" : "!") + a->text().toStdString());
  }
  return out;
}

QAction* Find(QMenu* menu, int id) {
  for (QAction* a : menu->actions()) {
    if (a->menu())
      if (QAction* inner = Find(a->menu(), id)) return inner;
    if (!a->isSeparator() && a->data().toInt() == id) return a;
  }
  return nullptr;
}

// A frame: the activity-panel column with a text box, the main list, menus, tool bar and keys.
struct QtCommandsTest : ::testing::Test {
  std::filesystem::path registry = std::filesystem::temp_directory_path() / ("gantrel-qtcmd-" + std::to_string(getpid()));
  gantrel_test::RecordingHost host;
  FrameCommands frame{host};
  CommandMap app;
  CommandRouter router;
  CommandActions actions{router};
  QMainWindow window;
  QWidget* panel = nullptr;
  QLineEdit* panelText = nullptr;
  QListWidget* list = nullptr;

  void SetUp() override {
    std::filesystem::create_directories(registry);
    ::setenv("ZAL_REGISTRY_DIR", registry.c_str(), 1);
    app.Add(cmd::SelectAll, [] {});
    router.SetChain({&frame, &app});
    host.list.rows.resize(3);
    const char* names[] = {"Alpha", "Built In", "Service"};
    const uint8_t status[] = {KELAssetInfo::STATUS_INSTALLED, KELAssetInfo::STATUS_INSTALLED | KELAssetInfo::STATUS_BUILT_IN,
                              KELAssetInfo::STATUS_ON_DOWNLOAD_SERVICE};
    for (size_t i = 0; i < 3; ++i) {
      host.list.rows[i].kuid = KUID(i == 2 ? 99 : 1234, static_cast<int32_t>(i + 1), 0);
      host.list.rows[i].info.name = names[i];
      host.list.rows[i].info.status = status[i];
    }
    auto* central = new QWidget(&window);
    auto* layout = new QHBoxLayout(central);
    panel = new QWidget(central);
    panelText = new QLineEdit(panel);
    panel->setFixedWidth(150);
    list = new QListWidget(central);
    for (const char* name : names) list->addItem(name);
    layout->addWidget(panel);
    layout->addWidget(list);
    window.setCentralWidget(central);
    actions.BuildMenuBar(window.menuBar());
    window.addToolBar(actions.BuildToolBar(&window));
    actions.InstallKeys(&window, [this](QWidget* w) {
      return panel->isAncestorOf(w) ? KeyFocus::PanelColumn : KeyFocus::MainArea;
    });
    window.resize(720, 760);
    window.show();
    QApplication::processEvents();
  }
  void TearDown() override {
    qApp->removeEventFilter(&actions);
    std::filesystem::remove_all(registry);
    ::unsetenv("ZAL_REGISTRY_DIR");
  }
  QMenu* TopMenu(int i) { return window.menuBar()->actions().at(i)->menu(); }
  void Open(QMenu* menu) {
    Q_EMIT menu->aboutToShow();
  }
  void Key(QWidget* w, int key) {
    // Keys count only from the focus widget, which exists once the window is active.
    w->window()->activateWindow();
    ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return w->window()->isActiveWindow(); }));
    w->setFocus();
    ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return QApplication::focusWidget() == w; }));
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
  }
};

TEST_F(QtCommandsTest, MenusFromTheTable) {
  const QList<QAction*> tops = window.menuBar()->actions();
  ASSERT_EQ(tops.size(), 4);
  EXPECT_EQ(tops[0]->text(), "&File");
  EXPECT_EQ(tops[1]->text(), "&Edit");
  EXPECT_EQ(tops[2]->text(), "&View");
  EXPECT_EQ(tops[3]->text(), "&Help");

  host.list.Select({0});
  Open(TopMenu(0));
  EXPECT_EQ(Entries(TopMenu(0)),
            (std::vector<std::string>{"&New\tCtrl+N", "C&lone", "Di&sable\\Enable", "&Delete\tDelete", "-",
                                      "&Settings\tAlt+F7", "-", "&Import CDPs", "I&mport Content", "-",
                                      "Launch &Ferrox\tCtrl+L", "-", "E&xit"}));
  host.list.Select({1});
  Open(TopMenu(0));
  EXPECT_EQ(Entries(TopMenu(0))[3], "!&Delete\tDelete");
  Open(TopMenu(3));
  // Nothing handles About in this chain: it is off.
  EXPECT_EQ(Entries(TopMenu(3)), (std::vector<std::string>{"View &Help", "-", "!&About Zalvory Plus..."}));

  host.column = 0;
  Open(TopMenu(2));
  QAction* activity = Find(TopMenu(2), cmd::ActivityPanel);
  EXPECT_FALSE(activity->isChecked());
  EXPECT_EQ(activity->statusTip(), "");
  activity->trigger();
  EXPECT_EQ(host.column, FrameCommands::kActivityPanelWidth);
  Open(TopMenu(2));
  EXPECT_TRUE(activity->isChecked());
  EXPECT_EQ(Find(TopMenu(2), cmd::ToolBar)->statusTip(), "Show or hide the toolbar");

  // The tool bar: the table's buttons, updated on the frame's tick.
  QToolBar* bar = window.findChild<QToolBar*>("127");
  ASSERT_NE(bar, nullptr);
  std::vector<int> ids;
  for (QAction* a : bar->actions()) ids.push_back(a->isSeparator() ? 0 : a->data().toInt());
  EXPECT_EQ(ids, ToolBarButtons(kMainToolBar));
  host.list.selected.clear();
  actions.UpdateToolBar();
  EXPECT_FALSE(bar->actions()[1]->isEnabled());
  EXPECT_EQ(bar->actions()[1]->toolTip(), "Clone");
  EXPECT_EQ(bar->actions()[1]->icon().pixmap(32, 32).size(), QSize(32, 32));
}

TEST_F(QtCommandsTest, ContextMenuFollowsTheSelection) {
  QMenu* context = actions.ContextMenu(&window);
  host.list.Select({1});
  Open(context);
  EXPECT_EQ(Entries(context),
            (std::vector<std::string>{"Do&wnload", "&Upload", "Asset De&tails", "Arc&hive", "-",
                                      "C&opy items to Clipboard\tCtrl+C", "Save to CDP\tCtrl+Shift+D", "-",
                                      "View in...", "!View &Dependencies", "!View De&pendant Assets",
                                      "!View &Errors", "-", "!Select &All", "!Select &None", "!Invert &Selection",
                                      "-", "Edit", "Edit &Keywords", "Rating", "-", "Disable\\Ena&ble", "&Clone",
                                      "Create new &Version", "!De&lete\tDelete", "-",
                                      "View Mesh Technical Details...", "View Config File"}));
  // Above: one built-in asset of the signed-in user; the database knows of no dependencies or
  // faults, and the view's selection commands have no handler in this chain. Now another
  // author's asset known only to the download service.
  host.list.Select({2});
  Open(context);
  EXPECT_FALSE(Find(context, cmd::Upload)->isEnabled());
  EXPECT_FALSE(Find(context, cmd::ViewMeshDetails)->isEnabled());

  // Shown over the frame: the acceptance picture.
  host.list.Select({0});
  list->setCurrentRow(0);
  context->popup(window.mapToGlobal(QPoint(260, 120)));
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return context->isVisible(); }));
  QPixmap shot = window.grab();
  {
    QPainter p(&shot);
    p.drawPixmap(window.mapFromGlobal(context->pos()), context->grab());
  }
  context->hide();
  EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("gantrel-commands.png")));
}

TEST_F(QtCommandsTest, KeysOutsideThePanelColumnOnly) {
  host.list.Select({0});
  host.column = 200;
  // In the panel's text box Delete and Tab stay the box's.
  Key(panelText, Qt::Key_Delete);
  Key(panelText, Qt::Key_Tab);
  EXPECT_EQ(host.column, 200);
  EXPECT_TRUE(host.calls.empty());
  EXPECT_EQ(host.list.selected.size(), 1u);
  // In the main list Delete runs the frame's Delete (which asks first) and Tab the panel toggle.
  host.answerYes = false;
  Key(list, Qt::Key_Delete);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"ask " + LoadString(272)}));
  Key(list, Qt::Key_Tab);
  EXPECT_EQ(host.column, 0);
}

TEST_F(QtCommandsTest, ListPopupsComeFromTheTable) {
  // Picks the first entry of the popup once it shows, and remembers what it held.
  std::vector<std::string> shown;
  auto pickFirst = [&] {
    QTimer::singleShot(0, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup) return;
      shown = Entries(popup);
      popup->setActiveAction(popup->actions().first());
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(popup, &enter);
    });
  };
  pickFirst();
  EXPECT_EQ(qt::TrackProgramPopup(kListPopupMenu, 1, QPoint(10, 10), &window), cmd::PopupCopy);
  EXPECT_EQ(shown, (std::vector<std::string>{"&Copy"}));
  pickFirst();
  EXPECT_EQ(qt::TrackProgramPopup(kListPopupMenu, 0, QPoint(10, 10), &window,
                                  [](int id) { return id != cmd::PopupRemove; }),
            cmd::PopupViewInMainList);
  EXPECT_EQ(shown, (std::vector<std::string>{"&View in main list", "Add all local dependencies"}));
  EXPECT_EQ(qt::TrackProgramPopup(kListPopupMenu, 9, QPoint(10, 10), &window), 0);
}

// A state that changes while a menu is shown (an answer read off the window thread arrived)
// reaches its entries there: the frame's menus carry the command as a property, the others as
// the action's data. Other entries, and menus not shown, wait for their next opening.
TEST_F(QtCommandsTest, ShownMenusFollowStatesThatChangeWhileTheyAreOpen) {
  bool on = false;
  CommandMap rules;
  rules.Add(cmd::EditInContentCreator, [] {}, [&](CommandUI& ui) { ui.Enable(on); });
  rules.Add(cmd::Delete, [] {}, [&](CommandUI& ui) { ui.Enable(on); });
  CommandRouter own;
  own.SetChain({&rules});
  const auto entry = [](QMenu& menu, int id, bool asProperty) {
    QAction* action = menu.addAction("entry");
    if (asProperty) action->setProperty("gantrelCommand", id);
    else action->setData(id);
    action->setEnabled(false);
    return action;
  };
  for (const bool asProperty : {false, true}) {
    SCOPED_TRACE(asProperty ? "the frame's menu" : "a context menu");
    on = false;
    QMenu shown(&window), hidden(&window);
    QAction* changed = entry(shown, cmd::EditInContentCreator, asProperty);
    QAction* other = entry(shown, cmd::Delete, asProperty);
    QAction* notShown = entry(hidden, cmd::EditInContentCreator, asProperty);
    shown.popup(window.mapToGlobal(QPoint(200, 100)));
    ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return shown.isVisible(); }));
    on = true;
    gantrel::qt::UpdateShownMenus(own, {cmd::EditInContentCreator});
    EXPECT_TRUE(changed->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    EXPECT_FALSE(notShown->isEnabled());
    on = false;
    gantrel::qt::UpdateShownMenus(own, {cmd::EditInContentCreator});
    EXPECT_FALSE(changed->isEnabled());
    shown.hide();
  }
}

}  // namespace
