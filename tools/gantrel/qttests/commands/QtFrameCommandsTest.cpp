// The command table wired into the program's frame window, offscreen: a menu entry, a tool-bar
// button and a key each reach their handler through the router; a key of a disabled command
// does nothing; the update pass sets the entries' enable and check states.
// The engine's headers come before Qt's, whose keyword macros they would trip over.
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "CommandTestHost.h"
#include "commands/CWndMainCommands.h"

#include "commands/BatchLoop.h"
#include "frame/CCoolMenu.h"
#include "frame/CCtrlCoolMenuBar.h"
#include "frame/CCtrlCoolToolBar.h"
#include "app/CGantrelApp.h"
#include "frame/CWndMain.h"
#include "frame/MainWindowFactory.h"
#include "app/AppProfile.h"
#include "commands/CommandActions.h"
#include "GantrelTestEnv.h"
#include "panels/HomePanelAccess.h"
#include "search/HomeViewAccess.h"
#include "QtTestSupport.h"
#include "search/SearchDialogAccess.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using namespace gantrel;
using namespace gantrel::qt;
using gantrel_qt_test::Click;
using gantrel_qt_test::PumpUntil;

// The views as the application object knows them, recording what the commands ask.
struct FakeViews : HomeViewAccess, HomePanelAccess, SearchDialogAccess {
  std::vector<std::string> log;
  gantrel_test::FakeAssetList list;
  // HomeViewAccess
  void UpdateSelectedItems() override {}
  const ColumnListAccess* GetAssetList() const override { return nullptr; }
  void OnSelectAll() override { log.push_back("SelectAll"); }
  void OnInvertSelection() override {}
  void EnableSelectionNotify(bool) override {}
  void ClearSelection() override {}
  CommandAssetList* GetCommandList() override { return &list; }
  // HomePanelAccess
  void PrepareToClose() override {}
  void PauseDependencyExpanders() override {}
  void ResumeDependencyExpanders() override {}
  void ShowSelectionDetails() override { log.push_back("details told"); }
  void OpenSelectionDetails() override { log.push_back("details opened"); }
  void AddSelectionToDownloads() override { log.push_back("downloads"); }
  void AddSelectionToUploads() override { log.push_back("uploads"); }
  void AddSelectionToArchiver() override { log.push_back("archiver"); }
  // SearchDialogAccess
  std::vector<CFilter> GetCriterionRows() const override { return {}; }
  void ApplySearch() override { log.push_back("ApplySearch"); }
};

// The frame's other neighbours: nothing happens on their side.
struct Neighbours : FrameViews, FrameEngine, FrameApplication {
  void ConnectToDatabase() override {}
  void CreatePanels() override {}
  void StopAssetThread() override {}
  void CollectSearchResults() override {}
  void ProcessPendingThumbnails() override {}
  void RefreshAssetDetailsPanel() override {}
  void RebuildFilterTabs(bool) override {}
  int SelectedCount() override { return 0; }
  int RowCount() override { return 0; }
  int IndexAssetCount() override { return 0; }
  bool RunSettingsDialog(int) override { return false; }
  bool IsDatabaseLoading() override { return false; }
  void DatabaseIdle() override {}
  void NetworkIdle() override {}
  void SampleRunningTime() override {}
  bool IsUpdateSearchRunning() override { return false; }
  bool IsAssetListDownloadRunning() override { return false; }
  void CloseDatabase() override {}
  void ReleaseFolderDatabases() override {}
  void PrepareToClose() override {}
  void StopPanelWorkers() override {}
  void AutoLogIn() override {}
  void ReleasePanelWorkers() override {}
  void UpdateCaptionHeight() override {}
  void DeleteBannerCache() override {}
  std::string SharedCommandLine() override { return {}; }
  void ProcessCommandLineRequest(const std::string&) override {}
};

class GantrelQtFrameCommands : public gantrel_test::GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    app_ = std::make_unique<CGantrelApp>();
    app_->SetHomeView(&views_);
    app_->SetHomePanel(&views_);
    app_->SetSearchDialog(&views_);
    wnd_ = std::make_unique<CWndMain>(CWndMain::Services{n_, n_, n_, DefaultResources(), {}});
    ASSERT_TRUE(wnd_->Create());
    wnd_->AttachCommands(*app_);
    wnd_->resize(900, 600);
    wnd_->show();
    gHomeView->setFocusPolicy(Qt::StrongFocus);
    QApplication::processEvents();
  }
  void TearDown() override {
    wnd_.reset();
    app_.reset();
    GantrelEnv::TearDown();
  }

  // The entries of a menu-bar popup as the user sees it open ("!" disabled, "*" checked),
  // opened by its access key; `choose` (not 0) is then chosen with Enter.
  std::vector<std::string> OpenMenu(char key, int choose = 0) {
    std::vector<std::string> entries;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, wnd_.get(), [&] {
      QMenu* popup = wnd_->MenuBar()->OpenPopupMenu();
      if (!popup || !popup->isVisible()) return;
      poll.stop();
      QAction* chosen = nullptr;
      for (QAction* a : popup->actions()) {
        if (a->isSeparator()) continue;
        entries.push_back(std::string(a->isEnabled() ? "" : "!") + (a->isChecked() ? "*" : "") +
                          a->text().toStdString());
        if (choose != 0 && a->property("gantrelCommand").toInt() == choose) chosen = a;
      }
      if (!chosen) {
        popup->close();
        return;
      }
      popup->setActiveAction(chosen);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(popup, &enter);
    });
    poll.start(5);
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier);
    QApplication::sendEvent(wnd_.get(), &alt);
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A + (key - 'a'), Qt::AltModifier, QString(QChar(key)));
    QApplication::sendEvent(wnd_.get(), &letter);
    EXPECT_TRUE(PumpUntil([&] { return !entries.empty() && !wnd_->MenuBar()->OpenPopupMenu(); })) << key;
    return entries;
  }
  // A key typed in the main view, the widget with the focus.
  void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // The frame takes keys only from the widget with the focus, which a window has only once
    // the platform has activated it (later under load).
    wnd_->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return wnd_->isActiveWindow(); }));
    gHomeView->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == gHomeView; }));
    QKeyEvent press(QEvent::KeyPress, key, mods);
    QApplication::sendEvent(gHomeView, &press);
  }
  CCoolBarItem* ToolItem(int id) {
    CoolBar& bar = wnd_->ToolBar()->Model();
    for (int i = 0; i < bar.GetItemCount(); ++i)
      if (bar.GetItem(i)->Id() == id) return bar.GetItem(i);
    return nullptr;
  }
  bool Has(const std::string& entry) {
    return std::find(views_.log.begin(), views_.log.end(), entry) != views_.log.end();
  }

  Neighbours n_;
  FakeViews views_;
  std::unique_ptr<CGantrelApp> app_;
  std::unique_ptr<CWndMain> wnd_;
};

TEST_F(GantrelQtFrameCommands, MenuToolBarAndKeysReachTheirHandlers) {
  // Edit > Select All: the menu bar posts the command to the frame, the router hands it to the
  // application object, which selects in the main view.
  OpenMenu('e', cmd::SelectAll);
  EXPECT_TRUE(PumpUntil([&] { return Has("SelectAll"); }));

  // The tool bar's Refresh button: the frame's command, applying the search again.
  wnd_->RunCommandUpdate();
  CoolBar& bar = wnd_->ToolBar()->Model();
  int refresh = -1;
  for (int i = 0; i < bar.GetItemCount(); ++i)
    if (bar.GetItem(i)->Id() == cmd::Refresh) refresh = i;
  ASSERT_GE(refresh, 0);
  const Rect r = bar.GetItemRect(refresh);
  Click(wnd_->ToolBar(), QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  EXPECT_TRUE(PumpUntil([&] { return Has("ApplySearch"); }));

  // F5 in the main view: Refresh Asset View; Tab: the activity panel goes and comes back at
  // its width.
  views_.log.clear();
  Key(Qt::Key_F5);
  EXPECT_EQ(views_.log, (std::vector<std::string>{"ApplySearch"}));
  ASSERT_GT(wnd_->PanelColumnWidth(), 0);
  Key(Qt::Key_Tab);
  EXPECT_EQ(wnd_->PanelColumnWidth(), 0);
  Key(Qt::Key_Tab);
  EXPECT_EQ(wnd_->PanelColumnWidth(), FrameCommands::kActivityPanelWidth);
}

TEST_F(GantrelQtFrameCommands, AKeyOfADisabledCommandDoesNothing) {
  QApplication::clipboard()->setText("before");
  // Nothing selected: Copy is off, Ctrl+C leaves the clipboard alone.
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "before");

  // One row selected: the same key copies it, its name as stored.
  AssetListItem item;
  item.kuid = KUID("<kuid:1:2>");
  item.info.name = "Caf\xC3\xA9";
  views_.list.rows.push_back(std::move(item));
  views_.list.Select({0});
  Key(Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), "Caf\xC3\xA9,<kuid:1:2>\r\n");
}

TEST_F(GantrelQtFrameCommands, TheUpdatePassSetsEnableAndCheckStates) {
  // Tool bar: with no row the edit commands are off, Refresh and Settings on.
  wnd_->RunCommandUpdate();
  ASSERT_TRUE(ToolItem(cmd::Delete) && ToolItem(cmd::Refresh) && ToolItem(cmd::Settings));
  EXPECT_FALSE(ToolItem(cmd::Delete)->IsEnabled());
  EXPECT_FALSE(ToolItem(cmd::OpenForEdit)->IsEnabled());
  EXPECT_TRUE(ToolItem(cmd::Refresh)->IsEnabled());
  EXPECT_TRUE(ToolItem(cmd::Settings)->IsEnabled());

  // The View menu, as it opens: the bars and the panel column checked as they are, and the
  // entries' keys beside them.
  const std::vector<std::string> shown = {"*&Tool bar", "*&Status Bar", "*&Network Speed", "*&Activity Panel\tTab",
                                          "*&Text View", "T&humbnail View", "&Refresh Asset View\tF5"};
  std::vector<std::string> view = OpenMenu('v');
  EXPECT_EQ(view, shown);
  Key(Qt::Key_Tab);
  view = OpenMenu('v');
  EXPECT_EQ(view[3], "&Activity Panel\tTab");

  // Edit with nothing selected: what needs a row is off, the selection commands (the
  // application's) and the three Edit in stay on.
  EXPECT_EQ(OpenMenu('e'),
            (std::vector<std::string>{"Select &All\tCtrl+A", "Select &None\tCtrl+D", "&Invert Selection\tCtrl+I",
                                      "!C&opy items to Clipboard\tCtrl+C", "!&Open for Edit\tCtrl+E",
                                      "!&Revert\tCtrl+R", "!Re&vert to Original\tCtrl+O",
                                      "Edit in &Explorer\tCtrl+Shift+E", "Edit in Wrenfold Plus\tCtrl+Shift+C",
                                      "Edit &Script\tCtrl+Shift+S", "!&Commit\tCtrl+M"}));
  EXPECT_EQ(OpenMenu('f'), (std::vector<std::string>{"&New\tCtrl+N", "!C&lone", "!Di&sable\\Enable", "!&Delete\tDelete",
                                                      "&Settings\tAlt+F7", "&Import CDPs", "I&mport Content",
                                                      "Launch &Ferrox\tCtrl+L", "E&xit"}));
}

// The panel commands reach the panel host's operations that fill a panel and open it.
TEST_F(GantrelQtFrameCommands, PanelCommandsOpenThePanelTheyFill) {
  const struct {
    int id;
    const char* call;
  } cases[] = {{cmd::AssetDetails, "details opened"},
               {cmd::Download, "downloads"},
               {cmd::Upload, "uploads"},
               {cmd::Archive, "archiver"}};
  for (const auto& c : cases) {
    views_.log.clear();
    wnd_->Commands()->Router().Execute(c.id);
    EXPECT_EQ(views_.log, (std::vector<std::string>{c.call})) << c.id;
  }
}

// A checked entry without an image of its own shows the check mark, an image of the menus'
// list that no command shows.
TEST_F(GantrelQtFrameCommands, CheckedEntriesShowTheCheckMark) {
  const CoolBarResources& images = wnd_->MenuBar()->Model().Resources();
  const int check = CCoolMenu::Instance().Model().CheckImage();
  ASSERT_GE(check, 0);
  EXPECT_LT(check, images.ImageCount());
  for (int id : ToolBarButtons(kMainToolBar))
    if (id != 0) {
      EXPECT_NE(images.ImageForCommand(id), check) << id;
    }
}

// A batch's wait dialog takes the focus while it is up and gives it back to the main view when
// it goes: the keys work again without a click.
TEST_F(GantrelQtFrameCommands, TheKeysWorkAgainAfterABatch) {
  wnd_->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return wnd_->isActiveWindow(); }));
  gHomeView->setFocus();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == gHomeView; }));
  bool cancel = false;
  {
    std::unique_ptr<BatchProgress> wait = wnd_->Commands()->OpenWaitDialog(345, cancel);
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() != gHomeView; }));
  }
  EXPECT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == gHomeView; }));
  views_.log.clear();
  QWidget* focus = QApplication::focusWidget();
  ASSERT_NE(focus, nullptr);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
  QApplication::sendEvent(focus, &press);
  EXPECT_EQ(views_.log, (std::vector<std::string>{"ApplySearch"}));
}

TEST_F(GantrelQtFrameCommands, ViewHelpFromTheMenuReachesTheOpener) {
  // Help > View Help: the frame's tool command reaches the launching commands, which hand the
  // data folder's help file to the opener (the stand-in, recording what it received).
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("gantrel-help-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "Help_ZAL.chm") << "help";
  const fs::path record = dir / "record.txt";
  AppProfile::WriteString("Settings\\Launch", "Opener",
                          std::string(GANTREL_PROGRAM_STANDIN) + " --record=" + record.string());
  app_->SetDataFolder(dir.string() + "/");
  OpenMenu('h', cmd::ViewHelp);
  ASSERT_TRUE(PumpUntil([&] { return fs::exists(record) && fs::file_size(record) > 0; }));
  std::ifstream in(record);
  std::string first;
  std::getline(in, first);
  EXPECT_EQ(first, "arg=" + (dir / "Help_ZAL.chm").string());
  fs::remove_all(dir);
}

// The idle window reads a new selection once, ahead of any menu, to ask what the menus' rules
// will ask of its assets' files; while the list stays as it was it reads it no more.
TEST_F(GantrelQtFrameCommands, TheIdleWindowReadsEachNewSelectionOnceAheadOfTheMenus) {
  const auto pumpFor = [](qint64 ms) { PumpUntil([] { return false; }, ms); };
  views_.list.Load({KUID(1234, 1, 0), KUID(1234, 2, 0)});
  views_.list.SelectAll();
  views_.list.stamp = 5;
  const int before = views_.list.selectionReads;
  EXPECT_TRUE(PumpUntil([&] { return views_.list.selectionReads > before; }, 10000));
  pumpFor(700);
  EXPECT_EQ(views_.list.selectionReads - before, 1);
  views_.list.stamp = 6;
  EXPECT_TRUE(PumpUntil([&] { return views_.list.selectionReads > before + 1; }, 10000));
  pumpFor(700);
  EXPECT_EQ(views_.list.selectionReads - before, 2);
}

}  // namespace
