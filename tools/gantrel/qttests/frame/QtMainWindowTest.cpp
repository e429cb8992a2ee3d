// The main frame's window, offscreen: its bars, status panes and splitter as made, the first
// layout and hidden start, the keyboard menu, closing, notifications from other threads, the
// hand-over from a later start, and a picture of the whole window.
#include "app/AppProfile.h"
#include "frame/CCtrlCoolMenuBar.h"
#include "frame/CCtrlCoolNetworkSpeed.h"
#include "frame/CCtrlCoolToolBar.h"
#include "frame/CCtrlCoolUserNotify.h"
#include "frame/CDlgCriticalMessage.h"
#include "panels/CDlgListCtrlErrWarn.h"
#include "app/CGantrelApp.h"
#include "frame/CSplitterWndLimited.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/CListCtrlAssetsPanel.h"
#include "panels/CWndActivityPickList.h"
#include "panels/CWndActivityUploads.h"
#include "search/CDlgSearch.h"
#include "search/CDlgSearchFilterInstance.h"
#include "search/CWndActivitySearch.h"
#include "panels/HostedPanelDialog.h"
#include "panels/PanelDialogFactories.h"
#include "panels/PanelToolDialogs.h"
#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"
#include "frame/CWndMain.h"
#include "app/FirstListSnapshot.h"
#include "frame/MainWindowFactory.h"
#include "frame/CriticalMessageThread.h"
#include "GantrelTestEnv.h"
#include "frame/QtAdapters.h"
#include "QtTestSupport.h"
#include "app/SingleInstance.h"
#include "app/StringTable.h"
#include "frame/UserNotifyBand.h"
#include "frame/UserNotifyMessage.h"
#include "app/TerminationSignals.h"
#include "commands/BatchLoop.h"
#include "commands/CommandRouter.h"
#include "frame/CDlgPleaseWait.h"
#include "frame/QtWindowing.h"
#include "frame/WindowSystemClose.h"

#include "platform/Clock.h"
#include "platform/Process.h"

#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QSplitter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace {

using namespace gantrel;
using namespace gantrel::qt;
using gantrel_qt_test::Click;
using gantrel_qt_test::Mouse;
using gantrel_qt_test::PumpUntil;

// A strip of `count` square images of `size` on the mask colour, each a coloured block.
QImage Strip(int count, int size) {
  QImage strip(count * size, size, QImage::Format_RGB32);
  strip.fill(QColor(0, 255, 0));
  QPainter p(&strip);
  for (int i = 0; i < count; ++i)
    p.fillRect(i * size + size / 4, size / 4, size / 2, size / 2, QColor(40 + 60 * i, 60, 200 - 40 * i));
  return strip;
}

FrameResources TestResources() {
  FrameResources r;
  r.mainMenu = [] {
    auto menu = std::make_unique<Menu>();
    Menu& file = menu->AppendSubmenu("&File");
    file.Append(100, "&Open...");
    file.AppendSeparator();
    file.Append(57665, "E&xit");
    menu->AppendSubmenu("&Edit").Append(101, "&Delete");
    menu->AppendSubmenu("&View").Append(102, "&Refresh");
    menu->AppendSubmenu("&Help").Append(103, "&About");
    return menu;
  };
  r.menuImageIds = {100, 101, 102};
  r.menuImages = Strip(3, 16);
  r.toolBarIds = {100, 0, 101, 102};
  r.toolBarImages = Strip(3, 32);
  return r;
}

struct LoggingNeighbours : FrameViews, FrameEngine, FrameApplication {
  std::vector<std::string> log;
  void ConnectToDatabase() override { log.push_back("ConnectToDatabase"); }
  void CreatePanels() override { log.push_back("CreatePanels"); }
  void StopAssetThread() override { log.push_back("StopAssetThread"); }
  void CollectSearchResults() override {}
  void ProcessPendingThumbnails() override {}
  void RefreshAssetDetailsPanel() override {}
  void RebuildFilterTabs(bool) override { ++rebuilds; }
  int SelectedCount() override { return 3; }
  int RowCount() override { return 10; }
  int IndexAssetCount() override { return 10000; }
  bool SearchWorkerIdle() override { return searchIdle; }
  bool RunSettingsDialog(int page) override {
    log.push_back("Settings " + std::to_string(page));
    return true;
  }
  bool IsDatabaseLoading() override { return false; }
  void DatabaseIdle() override {}
  void NetworkIdle() override {}
  void SampleRunningTime() override {}
  bool IsUpdateSearchRunning() override { return false; }
  bool IsAssetListDownloadRunning() override { return false; }
  void CloseDatabase() override {}
  void ReleaseFolderDatabases() override {}
  void PrepareToClose() override { log.push_back("PrepareToClose"); }
  void StopPanelWorkers() override {}
  void AutoLogIn() override { log.push_back("AutoLogIn"); }
  void ReleasePanelWorkers() override { log.push_back("ReleasePanelWorkers"); }
  void UpdateCaptionHeight() override {}
  void DeleteBannerCache() override {}
  std::string SharedCommandLine() override { return GetSharedCommandLine(); }
  void ProcessCommandLineRequest(const std::string& c) override {
    if (app) app->ProcessCommandLineRequest(c);
  }
  CGantrelApp* app = nullptr;
  int rebuilds = 0;
  bool searchIdle = true;
};

// The program's own frame, made through its factory with the panels' tool dialogs installed. It
// gives the panel dialog makers and the frame factory back when it goes, after its frame.
class ProgramFrame {
 public:
  ProgramFrame() {
    InstallPanelToolDialogs(app_);
    frame_ = GetMainFrameFactory()(app_);
  }
  ~ProgramFrame() {
    if (CWndMain* wnd = Window()) wnd->hide();
    frame_.reset();
    PanelDialogs() = saved_;
    SetMainFrameFactory(nullptr);
  }
  CWndMain* Window() const { return dynamic_cast<CWndMain*>(frame_.get()); }
  // Lays the frame out as a first start does, which makes the panels, at 1024x720 and shows it:
  // the panel column's host once the frame is shown, or null.
  CCtrlHomePanel* ShowWithPanels() {
    CWndMain* wnd = Window();
    if (!wnd) return nullptr;
    wnd->RestoreLayout(1024, 768);
    wnd->resize(1024, 720);
    wnd->show();
    if (!PumpUntil([&] { return wnd->isVisible(); })) return nullptr;
    return dynamic_cast<CCtrlHomePanel*>(gHomePanel);
  }

 private:
  const bool registered_ = (gantrel::qt::RegisterMainWindowFactory(), true);
  CGantrelApp app_;
  const PanelDialogFactories saved_ = PanelDialogs();
  std::unique_ptr<MainFrame> frame_;
};

class GantrelQtMainWindow : public gantrel_test::GantrelEnv {
 protected:
  std::unique_ptr<CWndMain> Make(FrameResources resources = TestResources()) {
    return std::make_unique<CWndMain>(CWndMain::Services{n_, n_, n_, std::move(resources), {}});
  }
  void SetUp() override {
    GantrelEnv::SetUp();
    savedDialogs_ = PanelDialogs();
  }
  void TearDown() override {
    // The tests that show the program's messages install their windows: those go with the test,
    // so that a frame of a later test shows none of its own.
    CriticalMessageThread::HideAll();
    CriticalMessageThread::SetFactory({});
    // A frame made through the program's factory installs the panels' dialog makers, the asset
    // details' bound to the test's application: they go with the test.
    PanelDialogs() = savedDialogs_;
    GantrelEnv::TearDown();
  }
  LoggingNeighbours n_;
  PanelDialogFactories savedDialogs_;
};

TEST_F(GantrelQtMainWindow, CreationMakesTheBarsPanesAndClient) {
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  EXPECT_EQ(wnd->objectName(), "ZALMainWnd");
  EXPECT_FALSE(wnd->windowIcon().isNull());
  EXPECT_EQ(wnd->findChild<QMenuBar*>(), nullptr);  // the menu shows only in the menu bar
  EXPECT_EQ(wnd->minimumSize(), QSize(396, 355));

  // Status bar: the stretching status line and the selection summary.
  EXPECT_EQ(ControlId(wnd->statusBar()), 0xE801);
  EXPECT_EQ(ControlId(wnd->StatusPane(0)), 269);
  EXPECT_EQ(ControlId(wnd->StatusPane(1)), 111);
  EXPECT_EQ(wnd->StatusPane(0)->text(), "Ready");

  CCtrlCoolMenuBar* menu = wnd->MenuBar();
  EXPECT_EQ(ControlId(menu), 59408);
  ASSERT_EQ(menu->GetItemCount(), 4);
  EXPECT_EQ(menu->GetItem(0)->Text(), " File ");
  EXPECT_FALSE(menu->Model().HasGripper());
  EXPECT_EQ(menu->Model().Resources().ImageWidth(), 16);
  EXPECT_EQ(menu->Model().Resources().ImageForCommand(102), 2);

  CCtrlCoolToolBar* tools = wnd->ToolBar();
  EXPECT_EQ(ControlId(tools), 59392);
  EXPECT_TRUE(tools->Model().HasGripper());
  EXPECT_EQ(tools->Model().Height(), 43);
  EXPECT_FALSE(tools->Model().IsFullWidth());
  EXPECT_EQ(tools->Model().Resources().ImageWidth(), 32);
  ASSERT_EQ(tools->GetItemCount(), 4);
  EXPECT_EQ(tools->GetItem(2)->Width(), 39);
  EXPECT_EQ(tools->GetItem(2)->Height(), 37);
  EXPECT_EQ(tools->GetItem(2)->ImageIndex(), 1);

  CCtrlCoolUserNotify* notify = wnd->NotifyBar();
  EXPECT_EQ(ControlId(notify), 59411);
  EXPECT_FALSE(notify->Model().HasGripper());
  EXPECT_EQ(&notify->Model().Font(), &notify->Model().Resources().BoldFont());
  EXPECT_EQ(ControlId(wnd->SpeedBar()), 59410);
  EXPECT_TRUE(wnd->SpeedBar()->Model().HasGripper());

  struct DockCase {
    int id;
    const char* caption;
    Qt::ToolBarAreas areas;
    Qt::ToolBarArea at;
  } docks[] = {
      {59408, "Menubar", Qt::TopToolBarArea | Qt::BottomToolBarArea, Qt::TopToolBarArea},
      {59392, "Toolbar", Qt::TopToolBarArea | Qt::BottomToolBarArea, Qt::TopToolBarArea},
      {59411, "User Notify", Qt::BottomToolBarArea, Qt::BottomToolBarArea},
      {59410, "Network Speed", Qt::TopToolBarArea | Qt::BottomToolBarArea, Qt::TopToolBarArea},
  };
  for (const DockCase& d : docks) {
    QToolBar* dock = wnd->Dock(d.id);
    ASSERT_NE(dock, nullptr) << d.id;
    EXPECT_EQ(dock->windowTitle(), d.caption);
    EXPECT_EQ(dock->allowedAreas(), d.areas) << d.id;
    EXPECT_EQ(wnd->toolBarArea(dock), d.at) << d.id;
  }
  // The speed graph sits in the tool bar's row, right after it; the menu bar has its own row.
  wnd->resize(900, 600);
  wnd->show();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  QToolBar* toolDock = wnd->Dock(59392);
  QToolBar* speedDock = wnd->Dock(59410);
  EXPECT_EQ(speedDock->y(), toolDock->y());
  EXPECT_GE(speedDock->x(), toolDock->x() + toolDock->width());
  EXPECT_LT(wnd->Dock(59408)->y(), toolDock->y());
  EXPECT_FALSE(wnd->Dock(59411)->isVisible());  // no notification yet

  // Client: panel host and main view side by side, the panels 295 wide.
  QSplitter* splitter = wnd->Splitter();
  ASSERT_EQ(splitter->count(), 2);
  EXPECT_EQ(gHomePanel, splitter->widget(0));
  EXPECT_EQ(gHomeView, splitter->widget(1));
  EXPECT_EQ(wnd->PanelColumnWidth(), 295);
  auto* limited = dynamic_cast<CSplitterWndLimited*>(splitter);
  ASSERT_NE(limited, nullptr);
  EXPECT_EQ(limited->GetLeftLimit(), 298);
  // A new size rebuilds the filter tabs (without applying a filter).
  const int rebuilds = n_.rebuilds;
  wnd->resize(700, 500);
  EXPECT_TRUE(PumpUntil([&] { return n_.rebuilds > rebuilds; }));
  wnd->hide();
}

TEST_F(GantrelQtMainWindow, HiddenPanelColumnAndAFailingBar) {
  AppProfile::WriteInt("Settings\\Window", "ActivityPanelVisible", 0);
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->resize(800, 500);
  EXPECT_EQ(wnd->PanelColumnWidth(), 0);

  FrameResources broken = TestResources();
  broken.toolBarImages = QImage();
  auto failing = Make(std::move(broken));
  EXPECT_EQ((failing->PreCreateWindow(), failing->OnCreate()), -1);
}

TEST_F(GantrelQtMainWindow, HiddenStartAltKeysAndTheCloseStages) {
  platform::ManualClock clock;
  platform::SetClock(&clock);
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->RestoreLayout(1024, 768);
  EXPECT_EQ(wnd->geometry(), QRect(102, 76, 819, 614));
  EXPECT_FALSE(wnd->isVisible());
  EXPECT_EQ(n_.log, (std::vector<std::string>{"ConnectToDatabase", "CreatePanels"}));
  wnd->Frame().ShowAtFirstResult();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  EXPECT_EQ(wnd->size(), QSize(819, 614));

  // Alt pressed and released alone opens File; Alt+E opens Edit.
  struct KeyCase {
    std::vector<std::pair<QEvent::Type, int>> keys;
    const char* first;
  } cases[] = {
      {{{QEvent::KeyPress, Qt::Key_Alt}, {QEvent::KeyRelease, Qt::Key_Alt}}, "&Open..."},
      {{{QEvent::KeyPress, Qt::Key_Alt}, {QEvent::KeyPress, Qt::Key_E}}, "&Delete"},
  };
  for (const KeyCase& c : cases) {
    // The popup runs its own loop: read its first entry and close it from inside that loop.
    QString first;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, wnd.get(), [&] {
      QMenu* popup = wnd->MenuBar()->OpenPopupMenu();
      if (!popup || !popup->isVisible()) return;
      poll.stop();
      first = popup->actions()[0]->text();
      popup->close();
    });
    poll.start(5);
    for (const auto& [type, code] : c.keys) {
      Qt::KeyboardModifiers mods = code == Qt::Key_Alt && type == QEvent::KeyRelease ? Qt::NoModifier : Qt::AltModifier;
      QKeyEvent e(type, code, mods, code == Qt::Key_E ? "e" : "");
      QApplication::sendEvent(wnd.get(), &e);
    }
    EXPECT_TRUE(PumpUntil([&] { return !first.isEmpty() && !wnd->MenuBar()->OpenPopupMenu(); })) << c.first;
    EXPECT_TRUE(first.contains(QString(c.first).remove('&'))) << c.first << " " << first.toStdString();
  }

  // The close box: the message, the frame hidden, and 500 ms later the frame goes.
  InstallQtCriticalMessages();
  bool exited = false;
  wnd->SetExitHandler([&] { exited = true; });
  n_.log.clear();
  wnd->close();
  EXPECT_FALSE(wnd->isVisible());
  EXPECT_TRUE(CriticalMessageThread::IsShown(kMessageShuttingDown));
  EXPECT_EQ(n_.log, (std::vector<std::string>{"StopAssetThread", "PrepareToClose"}));
  EXPECT_EQ(AppProfile::GetString("Settings\\Window", "WindowPos", ""), "0,1,-1,-1,-1,-1,102,76,921,690");
  clock.SetMonotonicNanoseconds(500000000);
  QtWindowing::Instance().Timers().RunDue();
  EXPECT_TRUE(PumpUntil([&] { return exited; }));
  EXPECT_FALSE(AppProfile::GetBinary("Toolbars\\State", "").empty());
  platform::SetClock(nullptr);
}

// The program's event loop ends once the frame has gone, although the close's own busy message
// is still shown then: the busy messages refuse every close, so an end that first asks every
// window to close would be refused and leave the program running with no window.
TEST_F(GantrelQtMainWindow, TheEventLoopEndsWhenTheFrameHasClosedUnderABusyMessage) {
  InstallQtCriticalMessages();
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->resize(800, 500);
  wnd->show();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  // The close box, once the loop runs; the frame goes when the close timer has run out.
  QTimer::singleShot(0, wnd.get(), [&] { wnd->close(); });
  // Only bounds a loop that would not end: the frame's end of the loop answers 0.
  bool limitReached = false;
  QTimer limit;
  limit.setSingleShot(true);
  QObject::connect(&limit, &QTimer::timeout, [&] {
    limitReached = true;
    QCoreApplication::exit(1);
  });
  limit.start(30000);
  EXPECT_EQ(QApplication::exec(), 0);
  limit.stop();
  EXPECT_FALSE(limitReached);
  EXPECT_TRUE(wnd->Frame().IsInFinalStage());
  EXPECT_FALSE(wnd->isVisible());
  EXPECT_TRUE(CriticalMessageThread::IsShown(kMessageShuttingDown));
}

// A frame that closes while no event loop runs (its events handled by hand) has no loop to end:
// a loop run later still runs until it is ended.
TEST_F(GantrelQtMainWindow, AFrameClosedWithoutARunningLoopLeavesLaterLoopsRunning) {
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->resize(800, 500);
  wnd->show();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  wnd->close();
  // The frame's last step writes the bars' state, then ends the loop.
  ASSERT_TRUE(PumpUntil([&] { return !AppProfile::GetBinary("Toolbars\\State", "").empty(); }));
  QEventLoop later;
  QTimer::singleShot(0, &later, [&] { later.exit(3); });
  EXPECT_EQ(later.exec(), 3);
}

// The close box while a command's wait box is up. Qt drops a window system's close for a window
// below a modal box, so the frame reads the request itself: the command stops at its Cancel,
// keeping the rows it did, nothing of the close runs under it, and the close comes once it has
// ended. With no box up the request is left to Qt, which delivers it as the window's close.
TEST_F(GantrelQtMainWindow, TheCloseBoxUnderACommandsWaitBoxStopsItAndClosesAfter) {
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->resize(800, 500);
  wnd->show();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  ASSERT_NE(wnd->CloseRequests(), nullptr);
  constexpr uint32_t kProtocols = 301, kDeleteWindow = 302;
  wnd->CloseRequests()->SetAtoms(kProtocols, kDeleteWindow);
  // The close box as the X server sends it to the program.
  auto closeBox = [&] {
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = static_cast<xcb_window_t>(wnd->internalWinId());
    request.type = kProtocols;
    request.data.data32[0] = kDeleteWindow;
    qintptr result = 0;
    return QAbstractEventDispatcher::instance()->filterNativeEvent("xcb_generic_event_t", &request, &result);
  };
  EXPECT_FALSE(closeBox()) << "no box up: Qt's to deliver";
  EXPECT_FALSE(wnd->Frame().IsClosing());

  bool exited = false;
  wnd->SetExitHandler([&] { exited = true; });
  n_.log.clear();
  std::vector<size_t> done;
  bool takenUnderTheBox = false;
  std::vector<std::string> logWhenTheCommandEnded;
  CommandRouter router;
  router.Run([&](ChangedAssets&) {
    bool cancel = false;
    CDlgPleaseWait wait(wnd.get());
    wait.SetCancelFlag(&cancel);
    wait.show();
    RunBatch(10, cancel, wait, [&](size_t i) {
      done.push_back(i);
      if (i == 2)
        QTimer::singleShot(0, &wait, [&] { takenUnderTheBox = QApplication::activeModalWidget() == &wait && closeBox(); });
    });
    logWhenTheCommandEnded = n_.log;
  });
  EXPECT_TRUE(takenUnderTheBox);
  EXPECT_EQ(done, (std::vector<size_t>{0, 1, 2})) << "stopped at its Cancel, the rows done kept";
  EXPECT_TRUE(logWhenTheCommandEnded.empty()) << "nothing of the close ran under the command";
  EXPECT_TRUE(wnd->Frame().IsClosing());
  EXPECT_EQ(n_.log, (std::vector<std::string>{"StopAssetThread", "PrepareToClose"}));
  EXPECT_TRUE(PumpUntil([&] { return exited; }, 5000));
}

// The session's end (SIGTERM at logging out) while a command's question or chooser is open: it is
// answered as Cancel, so the command does nothing the user did not confirm, and the program ends
// within 5 s, the close's stages run once the command has ended.
TEST_F(GantrelQtMainWindow, TheSessionsEndAnswersACommandsQuestionOrChooserAndTheProgramEnds) {
  const struct {
    const char* name;
    std::function<bool(CWndMain&)> ask;
  } cases[] = {
      {"question",
       [](CWndMain&) {
         return ShowQtMessageBox("Delete the 2,000 assets chosen?", "", platform::mb::YesNo | platform::mb::IconQuestion) ==
                platform::mb::IdYes;
       }},
      {"chooser",
       [](CWndMain& frame) {
         FileDialogRequest request;
         request.title = "Import Content";
         std::string chosen;
         return QtFileDialogs(&frame).PickFolder(request, chosen);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto wnd = Make();
    ASSERT_TRUE(wnd->Create());
    wnd->resize(800, 500);
    wnd->show();
    ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
    bool exited = false;
    wnd->SetExitHandler([&] { exited = true; });
    TerminationSignals termination([&] {
      wnd->OnClose();
      return true;
    });
    n_.log.clear();
    bool asked = false;
    bool confirmed = true;
    std::vector<std::string> logWhenTheCommandEnded;
    gantrel_qt_test::WhenModalUp([&] {
      asked = true;
      ::raise(SIGTERM);
    });
    CommandRouter router;
    router.Run([&](ChangedAssets&) {
      confirmed = c.ask(*wnd);
      logWhenTheCommandEnded = n_.log;
    });
    EXPECT_TRUE(asked);
    EXPECT_FALSE(confirmed);
    EXPECT_TRUE(logWhenTheCommandEnded.empty()) << "nothing of the close ran under the command";
    EXPECT_TRUE(PumpUntil([&] { return exited; }, 5000));
    EXPECT_EQ(n_.log, (std::vector<std::string>{"StopAssetThread", "PrepareToClose"}));
  }
}

TEST_F(GantrelQtMainWindow, NotificationsFromAnyThreadAndTheirClicks) {
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->resize(800, 500);
  wnd->show();
  Dispatcher& d = QtWindowing::Instance().GetDispatcher();
  std::thread worker([&] {
    SendUserNotify(d, wnd->WindowId(), NewNotifyText(LoadString(IDS_NOTIFY_CONNECTION_FAILED)), WM_INTERNET_SETTINGS);
  });
  worker.join();
  ASSERT_TRUE(PumpUntil([&] { return wnd->Dock(59411)->isVisible(); }));
  EXPECT_EQ(wnd->NotifyBar()->Band().Text(), LoadString(IDS_NOTIFY_CONNECTION_FAILED));
  EXPECT_EQ(LiveNotifyTexts(), 0);  // the frame freed the sender's text
  // A click opens the settings on the internet page; OK applies them again; cleared.
  QWidget* bar = wnd->NotifyBar();
  Click(bar, QPoint(bar->width() / 2, bar->height() / 2));
  ASSERT_TRUE(PumpUntil([&] { return !n_.log.empty(); }));
  EXPECT_EQ(n_.log, (std::vector<std::string>{"Settings 2", "AutoLogIn", "ReleasePanelWorkers"}));
  EXPECT_EQ(wnd->NotifyBar()->Band().Text(), "");

  // Without a click message a click clears; the colours start from the defaults.
  wnd->SetUserNotifyColours("Download finished", 0, {0, 0, 200}, {0, 0, 100}, {255, 255, 0});
  EXPECT_EQ(wnd->NotifyBar()->Band().Top(), (Colour{0, 0, 200}));
  wnd->SetUserNotify("Download finished", 0);
  EXPECT_EQ(wnd->NotifyBar()->Band().Top(), (Colour{255, 0, 0}));
  wnd->SetUserNotifyColours("Download finished", 0, {}, {}, {});
  EXPECT_EQ(wnd->NotifyBar()->Band().Bottom(), (Colour{162, 0, 0}));
  EXPECT_EQ(wnd->NotifyBar()->Band().TextColour(), (Colour{255, 255, 255}));
  Click(bar, QPoint(bar->width() / 2, bar->height() / 2));
  EXPECT_EQ(wnd->NotifyBar()->Band().Text(), "");
  EXPECT_FALSE(wnd->Dock(59411)->isVisible());
}

// After a restart, with the bars' stored state, the notification spans the window's bottom row
// and is tall enough for every line of its text, at the default size and at the least.
TEST_F(GantrelQtMainWindow, TheNotificationShowsItsWholeTextAfterARestart) {
  std::string state;
  {
    auto first = Make();
    ASSERT_TRUE(first->Create());
    first->resize(640, 640);
    first->show();
    ASSERT_TRUE(PumpUntil([&] { return first->isVisible(); }));
    state = first->SaveBarState();
    first->hide();
  }
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->LoadBarState(state);
  wnd->resize(640, 640);
  wnd->show();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  wnd->SetUserNotify(LoadString(IDS_NOTIFY_CONNECTION_FAILED), WM_INTERNET_SETTINGS);
  CCtrlCoolUserNotify* bar = wnd->NotifyBar();
  ASSERT_TRUE(PumpUntil([&] { return wnd->Dock(59411)->isVisible(); }));
  for (const QSize size : {QSize(640, 640), QSize(396, 355)}) {
    SCOPED_TRACE(size.width());
    wnd->resize(size);
    const auto whole = [&] {
      const Rect room = UserNotifyBand::TextRect(Rect{0, 0, bar->width(), bar->height()}, false);
      const size_t lines = bar->Band().Lines(bar->Model().Metrics(), bar->Model().Font(), room.Width()).size();
      return bar->width() >= wnd->width() - 16 &&
             bar->height() >= bar->Band().Height(bar->width(), bar->Model().Metrics(), bar->Model().Font(), false) &&
             bar->height() >= static_cast<int>(lines) * bar->Model().Metrics().TextHeight(bar->Model().Font());
    };
    EXPECT_TRUE(PumpUntil(whole, 5000))
        << "bar " << bar->width() << "x" << bar->height() << " in a window " << wnd->width() << ", text needs "
        << bar->Band().Height(bar->width(), bar->Model().Metrics(), bar->Model().Font(), false);
  }
  wnd->hide();
}

// With the program's own tool bar, every button lies inside the window and its bar or is held
// by the bar's chevron, which lies inside them, at the default size and at the least; the
// speed graph is whole at the default size (on a row of its own) and beside the tool bar in a
// wide window.
TEST_F(GantrelQtMainWindow, EveryToolBarButtonIsInReachAtTheLeastSize) {
  auto wnd = Make(DefaultResources());
  ASSERT_TRUE(wnd->Create());
  wnd->resize(640, 640);
  wnd->show();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  CCtrlCoolToolBar* tools = wnd->ToolBar();
  CCtrlCoolNetworkSpeed* speed = wnd->SpeedBar();
  const auto inside = [&](QWidget* bar, const QRect& r) {
    return bar->isVisible() && bar->rect().contains(r) &&
           wnd->rect().contains(QRect(bar->mapTo(wnd.get(), r.topLeft()), r.size()));
  };
  std::string missing;
  const auto allInReach = [&](bool wholeGraph) {
    missing.clear();
    const Rect client{0, 0, tools->width(), tools->height()};
    tools->Model().SetClientRect(client);
    const std::vector<int> held = tools->Model().OverflowItems(client);
    if (!held.empty() && !inside(tools, ToQRect(tools->Model().ChevronRect(client)))) missing += " chevron";
    for (int i = 0; i < tools->Model().GetItemCount(); ++i) {
      if (tools->Model().GetItem(i)->IsSeparator()) continue;
      const bool isHeld = std::find(held.begin(), held.end(), i) != held.end();
      if (!isHeld && !inside(tools, ToQRect(tools->Model().GetItemRect(i)))) missing += " button " + std::to_string(i);
    }
    if (wholeGraph && !inside(speed, QRect(QPoint(0, 0), speed->sizeHint()))) missing += " speed graph";
    return missing.empty();
  };
  struct Case {
    QSize size;
    bool wholeGraph;
  } cases[] = {{{640, 640}, true}, {{396, 355}, false}, {{1200, 640}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size.width());
    wnd->resize(c.size);
    EXPECT_TRUE(PumpUntil([&] { return allInReach(c.wholeGraph); }, 5000))
        << "out of reach:" << missing << "; tool bar " << tools->width() << "x" << tools->height() << ", speed bar "
        << speed->width();
    // The tool bar never takes more than its row.
    EXPECT_EQ(tools->height(), 43);
  }
  // Wide enough for both: the graph beside the tool bar, and no chevron.
  EXPECT_EQ(speed->mapTo(wnd.get(), QPoint(0, 0)).y(), tools->mapTo(wnd.get(), QPoint(0, 0)).y());
  EXPECT_TRUE(tools->Model().ChevronRect({0, 0, tools->width(), tools->height()}).IsEmpty());
  wnd->hide();
}

std::vector<std::string>* gQtMessages = nullptr;

// Showing and raising the frame on a display without window stacking (the off-screen one of
// `./dev run` without a display) writes no warning a user would take for a failure.
TEST_F(GantrelQtMainWindow, RaisingTheFrameWarnsOfNothing) {
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  std::vector<std::string> messages;
  gQtMessages = &messages;
  const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
    if (gQtMessages) gQtMessages->push_back(text.toStdString());
  });
  wnd->ShowAndActivate();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  wnd->RestoreAndRaise();
  wnd->MoveFrame(Rect::FromSize(10, 10, 700, 600));
  QApplication::processEvents();
  qInstallMessageHandler(previous);
  gQtMessages = nullptr;
  for (const std::string& m : messages) EXPECT_EQ(m.find("raise()"), std::string::npos) << m;
  wnd->hide();
}

TEST_F(GantrelQtMainWindow, LaterStartHandsItsPackageOver) {
  ASSERT_TRUE(CheckSingleInstance(""));
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  CGantrelApp app;
  app.SetFrame(wnd.get());
  n_.app = &app;
  std::vector<std::string> opened;
  wnd->SetOpenFileHandler([&](const std::string& path) {
    opened.push_back(path);
    wnd->Results().AddMessageLine("Installed " + path, KUID());
    return true;
  });
  ASSERT_TRUE(SetSharedMainWindow(wnd.get()));

  // A later start of the program with a package: it hands the path over and ends.
  const int pid = platform::StartChildProcess(ZAL_PROGRAM, {ZAL_PROGRAM, "/home/user/Downloads/pack.cdp"});
  ASSERT_GT(pid, 0);
  // A second program has to start first: on a loaded machine that is more than a few seconds.
  EXPECT_TRUE(PumpUntil([&] { return !opened.empty(); }, 60000));
  EXPECT_TRUE(PumpUntil([&] { return ::kill(pid, 0) != 0; }, 60000));
  if (::kill(pid, 0) == 0) platform::EndChildProcess(pid);
  SetSharedMainWindow(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"/home/user/Downloads/pack.cdp"}));
  EXPECT_TRUE(wnd->Results().isVisible());
  EXPECT_EQ(wnd->Results().windowTitle(), "Results");
  wnd->Results().hide();
}

TEST_F(GantrelQtMainWindow, PictureOfTheWholeWindow) {
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->RestoreLayout(1024, 768);
  wnd->Frame().ShowAtFirstResult();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  wnd->SetUserNotify(LoadString(IDS_NOTIFY_CONNECTION_FAILED), WM_INTERNET_SETTINGS);
  for (int i = 0; i < 60; ++i) {
    wnd->SpeedBar()->AddSample(100.0 + 80.0 * ((i * 5) % 9));
    wnd->SpeedBar()->Shift();
  }
  wnd->SetStatusText("Searching the asset database...");
  wnd->RunCommandUpdate();
  EXPECT_EQ(wnd->StatusPane(1)->text(), "3 items selected. 10 of 10000 items displayed.");
  EXPECT_EQ(wnd->StatusPane(1)->width(),
            QFontMetrics(wnd->font()).horizontalAdvance(wnd->StatusPane(1)->text()));
  QApplication::processEvents();

  QImage shot = wnd->grab().toImage();
  EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("main-window.png")));
  EXPECT_EQ(shot.size(), QSize(819, 614));
  // The notification band's top row is red.
  QToolBar* notifyDock = wnd->Dock(59411);
  const QPoint band = wnd->NotifyBar()->mapTo(wnd.get(), QPoint(wnd->NotifyBar()->width() / 2, 0));
  ASSERT_TRUE(notifyDock->isVisible());
  EXPECT_EQ(shot.pixelColor(band), QColor(255, 0, 0));
  // Both status panes hold drawn text: some pixel differs from the pane's first.
  for (int pane : {0, 1}) {
    QLabel* label = wnd->StatusPane(pane);
    const QRect r(label->mapTo(wnd.get(), QPoint(0, 0)), label->size());
    const QColor background = shot.pixelColor(r.topLeft());
    int drawn = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x <= r.right() && x < shot.width(); ++x) drawn += shot.pixelColor(x, y) != background;
    EXPECT_GT(drawn, 20) << pane;
  }
  wnd->hide();
}

}  // namespace

namespace {

// The frame as the program makes it: resting the pointer on a tool-bar button shows the
// button's tool tip and, in the status bar, its command's prompt, disabled buttons (nothing is
// selected) as well; off the buttons the tip goes and the status bar shows its status line again.
TEST_F(GantrelQtMainWindow, ToolBarButtonsShowTheirTipAndPromptOnHover) {
  gantrel::qt::RegisterMainWindowFactory();
  CGantrelApp app;
  std::unique_ptr<MainFrame> frame = GetMainFrameFactory()(app);
  ASSERT_NE(frame, nullptr);
  auto* wnd = dynamic_cast<CWndMain*>(frame.get());
  ASSERT_NE(wnd, nullptr);
  wnd->resize(1200, 640);
  wnd->show();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  CCtrlCoolToolBar* tools = wnd->ToolBar();
  QStatusBar* status = wnd->statusBar();
  const std::vector<Rect> rects = tools->Model().LayoutItems({0, 0, tools->width(), tools->height()});
  const auto centre = [&](int id) {
    for (int i = 0; i < tools->GetItemCount(); ++i)
      if (tools->GetItem(i)->Id() == id) {
        const Rect& r = rects[static_cast<size_t>(i)];
        return QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      }
    return QPoint(-1, -1);
  };
  const auto hover = [&](QPoint at) {
    Mouse(tools, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    QHelpEvent help(QEvent::ToolTip, at, tools->mapToGlobal(at));
    QApplication::sendEvent(tools, &help);
  };
  struct Case {
    int id;
    const char* tip;
    const char* prompt;
  } cases[] = {
      {32778, "New", "Create new content"},
      {32779, "Clone", "Clone the selected item, making an exact copy."},
      {32781, "Open for Edit", "Open the selected assets for edit. This will allow you to edit the asset locally"},
      {32782, "Disable\\Enable",
       "Disable\\Enable the selected assets. When disabled, assets will no longer appear in the game"},
      {32800, "Delete", "Delete selected content"},
      {32774, "Refresh", "Refresh Asset List"},
      {32783, "Settings", "Edit Settings"},
      {32841, "Launch Ferrox", "Launch Ferrox."},
      {32898, "View Help", "View Help"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    const QPoint at = centre(c.id);
    ASSERT_NE(at, QPoint(-1, -1));
    hover(at);
    EXPECT_EQ(status->currentMessage().toStdString(), c.prompt);
    EXPECT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text().toStdString(), c.tip);
  }
  // The separator after Refresh: no tip, and the status line is back.
  const Rect& gap = rects[6];
  ASSERT_TRUE(tools->GetItem(6)->IsSeparator());
  hover(QPoint((gap.left + gap.right) / 2, (gap.top + gap.bottom) / 2));
  EXPECT_TRUE(PumpUntil([] { return !QToolTip::isVisible(); }, 5000));
  EXPECT_EQ(status->currentMessage(), "");
  EXPECT_TRUE(wnd->StatusPane(0)->isVisible());
  EXPECT_EQ(wnd->StatusPane(0)->text(), "Ready");
  // Back on a button, then out of the bar.
  hover(centre(32778));
  EXPECT_EQ(status->currentMessage(), "Create new content");
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(tools, &leave);
  EXPECT_EQ(status->currentMessage(), "");
  QToolTip::hideText();

  // At the least size the chevron holds the last buttons: its menu's entries give their prompts
  // too, and the status line is back once the menu closes.
  wnd->resize(396, 355);
  ASSERT_TRUE(
      PumpUntil([&] { return !tools->Model().ChevronRect({0, 0, tools->width(), tools->height()}).IsEmpty(); }, 5000));
  const Rect chevron = tools->Model().ChevronRect({0, 0, tools->width(), tools->height()});
  std::string heldPrompt = "(menu not seen)";
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu || menu->actions().isEmpty()) return;
    QAction* last = menu->actions().back();
    menu->setActiveAction(last);
    heldPrompt = last->text().toStdString() + ": " + status->currentMessage().toStdString();
    menu->close();
  });
  Mouse(tools, QEvent::MouseButtonPress, QPoint((chevron.left + chevron.right) / 2, (chevron.top + chevron.bottom) / 2),
        Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(heldPrompt, "View Help: View Help");
  EXPECT_EQ(status->currentMessage(), "");
  wnd->hide();
  frame.reset();
  SetMainFrameFactory(nullptr);
}

// The frame as the program makes it: while an entry of a menu-bar menu is highlighted (by the
// keys or the pointer, disabled entries as well) the status bar shows its command's prompt, and
// its own status line for a command without one; once the menu closes the status line is back.
TEST_F(GantrelQtMainWindow, MenuEntriesShowTheirPromptWhileHighlighted) {
  gantrel::qt::RegisterMainWindowFactory();
  CGantrelApp app;
  std::unique_ptr<MainFrame> frame = GetMainFrameFactory()(app);
  ASSERT_NE(frame, nullptr);
  auto* wnd = dynamic_cast<CWndMain*>(frame.get());
  ASSERT_NE(wnd, nullptr);
  wnd->resize(1200, 640);
  wnd->show();
  ASSERT_TRUE(PumpUntil([&] { return wnd->isVisible(); }));
  QStatusBar* status = wnd->statusBar();
  struct Entry {
    int id;
    const char* prompt;  // empty: the status line
  };
  struct Case {
    char mnemonic;
    std::vector<Entry> entries;
  } cases[] = {
      {'F',
       {{32778, "Create new content"},
        {32779, "Clone the selected item, making an exact copy."},
        {32826, "Import local CDP's"},
        {57665, "Quit the application; prompts to save documents"}}},
      {'E',
       {{32816, "Select All items"},
        {32857, ""},
        {32830, "Open the selected assets for edit, and open the Velquin editor ready to edit the asset"},
        {32833, "Commits the changes made to an asset that was previously opened for edit. The changes will now appear "
                "in the game."}}},
      {'V',
       {{59393, "Show or hide the status bar"},
        {32856, ""},
        {32799, "Switch to Thumbnail view of the assets"},
        {32845, ""},
        {32802, "Show or hide the network speed"}}},
      {'H', {{32898, "View Help"}, {57664, "Display program information, version number and copyright"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mnemonic);
    // The popup runs its own loop: highlight its entries and read the status bar from inside it.
    std::vector<std::string> seen;
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, wnd, [&] {
      QMenu* popup = wnd->MenuBar()->OpenPopupMenu();
      if (!popup || !popup->isVisible()) return;
      poll.stop();
      for (const Entry& e : c.entries) {
        QAction* entry = nullptr;
        for (QAction* action : popup->actions())
          if (action->property("gantrelCommand").toInt() == e.id) entry = action;
        if (!entry) {
          seen.push_back("(no entry " + std::to_string(e.id) + ")");
          continue;
        }
        popup->setActiveAction(entry);
        seen.push_back(status->currentMessage().toStdString());
      }
      popup->close();
      done = true;
    });
    poll.start(5);
    ASSERT_TRUE(wnd->MenuBar()->OpenByMnemonic(c.mnemonic));
    ASSERT_TRUE(PumpUntil([&] { return done && !wnd->MenuBar()->OpenPopupMenu(); }));
    std::vector<std::string> expected;
    for (const Entry& e : c.entries) expected.push_back(e.prompt);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(status->currentMessage(), "");
    EXPECT_TRUE(wnd->StatusPane(0)->isVisible());
    EXPECT_EQ(wnd->StatusPane(0)->text(), "Ready");
  }

  // The pointer: moving onto an entry highlights it as the keys do.
  std::string pointed = "(menu not seen)";
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, wnd, [&] {
    QMenu* popup = wnd->MenuBar()->OpenPopupMenu();
    if (!popup || !popup->isVisible()) return;
    poll.stop();
    QAction* first = popup->actions().front();
    Mouse(popup, QEvent::MouseMove, popup->actionGeometry(first).center(), Qt::NoButton, Qt::NoButton);
    pointed = std::to_string(first->property("gantrelCommand").toInt()) + ": " + status->currentMessage().toStdString();
    popup->close();
  });
  poll.start(5);
  ASSERT_TRUE(wnd->MenuBar()->OpenByMnemonic('H'));
  ASSERT_TRUE(PumpUntil([&] { return pointed != "(menu not seen)" && !wnd->MenuBar()->OpenPopupMenu(); }));
  EXPECT_EQ(pointed, "32898: View Help");
  EXPECT_EQ(status->currentMessage(), "");
  wnd->hide();
  frame.reset();
  SetMainFrameFactory(nullptr);
}

// The program's frame with its own menus and panels, every panel open. No control of the panels
// takes a menu's Alt letter or another control's. Typed as the window system delivers keys (a
// control's shortcut before the key press): with the pick list holding a row, Alt+V opens View
// and presses nothing; the pick list's own letter presses its button, and Alt's release after
// it opens no menu.
TEST_F(GantrelQtMainWindow, PanelsLeaveTheMenusTheirAltLetters) {
  ProgramFrame program;
  CWndMain* wnd = program.Window();
  ASSERT_NE(wnd, nullptr);
  wnd->RestoreLayout(1024, 768);
  wnd->show();
  wnd->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == wnd; }));
  auto* host = dynamic_cast<CCtrlHomePanel*>(gHomePanel);
  ASSERT_NE(host, nullptr);
  for (const CCtrlHomePanel::PanelRecord& record : host->Panels())
    if (record.panel->IsCollapsed()) record.panel->Toggle();
  QApplication::processEvents();

  auto letterOf = [](const QString& text) -> QChar {
    for (qsizetype at = text.indexOf('&'); at >= 0 && at + 1 < text.size(); at = text.indexOf('&', at + 2))
      if (text[at + 1] != '&') return text[at + 1].toLower();
    return QChar();
  };
  std::set<QChar> menuLetters;
  const Menu* menu = wnd->MenuBar()->MenuModel().GetMenu();
  ASSERT_NE(menu, nullptr);
  for (const auto& item : menu->Items()) menuLetters.insert(letterOf(QString::fromStdString(item.text)));
  EXPECT_EQ(menuLetters, (std::set<QChar>{'f', 'e', 'v', 'h'}));
  std::map<QChar, std::string> taken;
  for (QAbstractButton* button : host->findChildren<QAbstractButton*>()) {
    const QChar letter = letterOf(button->text());
    if (letter.isNull()) continue;
    const std::string text = button->text().toStdString();
    EXPECT_EQ(menuLetters.count(letter), 0u) << text << " takes a menu's letter";
    const auto [at, added] = taken.emplace(letter, text);
    EXPECT_TRUE(added) << text << " and " << at->second << " share a letter";
  }
  EXPECT_GE(taken.size(), 8u) << "the pick list's, archiver's, uploads' and downloads' buttons";

  // With every panel open the column has no room for the pick list's buttons; the keys are
  // typed with the pick list the one panel open, its button in sight.
  CWndActivityPickList* pick = host->PickList();
  for (const CCtrlHomePanel::PanelRecord& record : host->Panels())
    if (record.panel != pick && !record.panel->IsCollapsed()) record.panel->Toggle();
  QApplication::processEvents();
  auto* row = new CContentLabelItem();
  row->SetFromKUID(KUID(400, 1, 0));
  pick->Dialog()->PanelList()->AddItem(row, nullptr, true);
  QtWindowing::Instance().GetDispatcher().Send(pick->WindowId(), {WM_PANEL_UPDATE_LIST, 0, -1});
  auto* view = dynamic_cast<QPushButton*>(FindControl(pick->Dialog()->Window(), 1076));
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->isVisible() && view->isEnabled());
  ASSERT_FALSE(view->visibleRegion().isEmpty()) << "the button lies outside its panel";
  // A shortcut presses its button at once (and lets it go, clicked, a moment later).
  int pressed = 0;
  QObject::connect(view, &QPushButton::pressed, [&] { ++pressed; });

  const struct {
    Qt::Key letter;
    const char* menuFirst;  // the first entry of the menu that opens; none when empty
    int pressed;
    bool columnShown;
  } cases[] = {{Qt::Key_M, "", 1, true}, {Qt::Key_V, "Tool bar", 0, true},
               // The column pushed to no width: its buttons take no letter, the menus keep theirs.
               {Qt::Key_M, "", 0, false}, {Qt::Key_V, "Tool bar", 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.menuFirst) + (c.columnShown ? "" : ", column hidden"));
    if (!c.columnShown && wnd->PanelColumnWidth() > 0) {
      wnd->Splitter()->setSizes({0, wnd->Splitter()->width()});
      QApplication::processEvents();
      ASSERT_EQ(wnd->PanelColumnWidth(), 0);
    }
    // A popup runs its own loop: read its first entry and close it from inside that loop.
    QString first;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, wnd, [&] {
      QMenu* popup = wnd->MenuBar()->OpenPopupMenu();
      if (!popup || !popup->isVisible()) return;
      poll.stop();
      first = popup->actions()[0]->text();
      popup->close();
    });
    poll.start(5);
    pressed = 0;
    QTest::keyClick(wnd->windowHandle(), c.letter, Qt::AltModifier);
    if (*c.menuFirst) {
      EXPECT_TRUE(PumpUntil([&] { return !first.isEmpty() && !wnd->MenuBar()->OpenPopupMenu(); }));
      EXPECT_TRUE(first.contains(c.menuFirst)) << first.toStdString();
    } else {
      // What the keys posted runs here; a menu opening would run its loop inside.
      QtWindowing::Instance().GetDispatcher().RunPending();
      QApplication::processEvents();
      EXPECT_TRUE(first.isEmpty()) << first.toStdString() << " opened";
    }
    // On a loaded machine the shortcut's press may come a few events later.
    if (c.pressed)
      PumpUntil([&] {
        QtWindowing::Instance().GetDispatcher().RunPending();
        return pressed >= c.pressed;
      });
    EXPECT_EQ(pressed, c.pressed);
    EXPECT_TRUE(PumpUntil([&]() -> bool { return !view->isDown(); }));
  }
}

// The frame as the program makes it, at its default size and at its least, with all six panels
// open: the column scrolls, each open panel keeps its least height (a list panel's list shows
// its headings and a few rows), every button of every panel and every control of the search
// rows shows whole and uncovered once the column is scrolled to it, and resizing opens or
// closes no panel. The search rows fit their panel as well with the search panel alone open
// (the column without its bar), a row added there included. The emptied Uploads and Pick List
// start with their buttons off.
TEST_F(GantrelQtMainWindow, EveryPanelButtonIsInReachWithAllSixPanelsOpen) {
  ProgramFrame program;
  CWndMain* wnd = program.Window();
  ASSERT_NE(wnd, nullptr);
  CCtrlHomePanel* host = program.ShowWithPanels();
  ASSERT_NE(host, nullptr);
  ASSERT_TRUE(host->IsCreated());
  // Empty at the start: the Uploads and Pick List buttons are off, as after Clear.
  for (CWndActivity* panel : {static_cast<CWndActivity*>(host->Uploads()), static_cast<CWndActivity*>(host->PickList())}) {
    ASSERT_EQ(panel->Dialog()->PanelList()->GetCount(), 0);
    for (QPushButton* button : panel->Dialog()->Window()->findChildren<QPushButton*>())
      EXPECT_FALSE(button->isEnabled()) << panel->GetTitle() << ": " << button->text().toStdString();
  }
  auto* search = dynamic_cast<CDlgSearch*>(host->Search()->Dialog()->Window());
  ASSERT_NE(search, nullptr);
  auto openOnly = [&](bool searchAlone) {
    for (const CCtrlHomePanel::PanelRecord& record : host->Panels())
      if (record.panel->IsCollapsed() != (searchAlone && record.panel != host->Search())) record.panel->Toggle();
    QApplication::processEvents();
  };

  QWidget* viewport = host->ScrollArea()->viewport();
  // Scrolled to, the control lies whole in the pane, its panel and its dialog, and nothing
  // lies over it: at each of its corners the window finds the control.
  auto expectWhole = [&](QWidget* control) {
    const std::string name = control->objectName().toStdString();
    host->BringIntoView(control);
    QApplication::processEvents();
    const QRect at(control->mapTo(viewport, QPoint(0, 0)), control->size());
    EXPECT_TRUE(viewport->rect().contains(at))
        << " " << name << " " << at.x() << "+" << at.width() << ", " << at.y() << "+" << at.height() << " in "
        << viewport->width() << " by " << viewport->height();
    EXPECT_TRUE(control->isVisible()) << name;
    EXPECT_EQ(control->visibleRegion().boundingRect(), control->rect()) << name << " is cut by its dialog or its panel";
    const QRect inside = control->rect();
    for (const QPoint corner : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()}) {
      QWidget* found = viewport->childAt(control->mapTo(viewport, corner));
      EXPECT_TRUE(found == control || control->isAncestorOf(found))
          << name << " is covered at (" << corner.x() << ", " << corner.y() << ") by "
          << (found ? found->metaObject()->className() : "nothing");
    }
  };
  // Each search row's kind list, value field (a list, a text or a date), NOT, "+" and "-",
  // the search dialog scrolled to the row.
  auto expectRowsWhole = [&] {
    ASSERT_FALSE(search->RowWindows().empty());
    for (CDlgSearchFilterInstance* row : search->RowWindows()) {
      search->OnVScroll(sb::Top);
      if (row->geometry().bottom() >= search->height()) search->OnVScroll(sb::Bottom);
      ASSERT_TRUE(QRect(QPoint(0, 0), search->size()).contains(row->geometry())) << "the dialog scrolls to the row";
      int values = 0;
      for (int id : {1017, 1009, 1070}) values += FindControl(row, id)->isVisibleTo(row) ? 1 : 0;
      EXPECT_EQ(values, 1) << "one value field shows";
      for (int id : {1001, 1017, 1009, 1070, 1077, 1018, 1019})
        if (QWidget* control = FindControl(row, id); control->isVisibleTo(row)) expectWhole(control);
    }
    search->OnVScroll(sb::Top);
  };

  // The search panel alone: the column needs no bar. A second row comes at this width.
  openOnly(true);
  ASSERT_FALSE(host->ScrollArea()->verticalScrollBar()->isVisible()) << "one panel fits";
  auto* plus = dynamic_cast<QPushButton*>(FindControl(search->RowWindows().front(), 1018));
  ASSERT_NE(plus, nullptr);
  plus->click();
  QApplication::processEvents();
  ASSERT_EQ(search->RowWindows().size(), 2u);
  {
    SCOPED_TRACE("the search panel alone");
    expectRowsWhole();
  }

  for (const QSize size : {QSize(1024, 720), QSize(396, 355)}) {
    const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
    SCOPED_TRACE(name);
    wnd->resize(size);
    openOnly(true);
    ASSERT_EQ(wnd->size(), size);
    ASSERT_GT(host->width(), 0) << "the column shows";
    {
      SCOPED_TRACE("the search panel alone");
      // At the least size the five captions and the panel still make the column scroll.
      expectRowsWhole();
      EXPECT_TRUE(wnd->grab().save(gantrel_qt_test::PicturePath("gantrel-search-panel-alone-" + name + ".png")));
    }
    openOnly(false);
    EXPECT_TRUE(host->ScrollArea()->verticalScrollBar()->isVisible()) << "six panels do not fit";
    host->ScrollArea()->verticalScrollBar()->setValue(0);
    QApplication::processEvents();
    EXPECT_TRUE(wnd->grab().save(gantrel_qt_test::PicturePath("gantrel-six-panels-" + name + "-top.png")));
    int shown = 0;
    for (const CCtrlHomePanel::PanelRecord& record : host->Panels()) {
      CWndActivity* panel = record.panel;
      SCOPED_TRACE(record.title);
      EXPECT_FALSE(panel->IsCollapsed()) << "a resize keeps the panel open";
      EXPECT_GE(panel->height(), panel->LeastHeight());
      QWidget* dialog = panel->Dialog()->Window();
      EXPECT_EQ(dialog->height(), panel->height() - panel->CaptionHeight() - 1);
      EXPECT_GE(dialog->height(), panel->Dialog()->MinimumHeight());
      if (auto* list = dynamic_cast<CListCtrlAssetsPanel*>(panel->Dialog()->PanelList())) {
        EXPECT_GE(list->height(), list->HeightForRows(kLeastListRows)) << "the list shows a few rows";
      }
      // The caption, scrolled to, lies whole in the pane. A panel spans one pixel left of
      // the column: its caption is asked of the rows only.
      host->BringIntoView(panel);
      QApplication::processEvents();
      QRect caption(panel->mapTo(viewport, QPoint(0, 0)), QSize(panel->width(), panel->CaptionHeight()));
      caption.setLeft(0);
      EXPECT_TRUE(viewport->rect().contains(caption)) << caption.y() << "+" << caption.height() << " in "
                                                      << viewport->height();
      // Then the dialog's own buttons.
      for (QPushButton* button : dialog->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly))
        if (button->isVisibleTo(dialog)) {
          expectWhole(button);
          ++shown;
        }
    }
    EXPECT_GE(shown, 11) << "two buttons in each list panel, three or more in the search panel";
    expectRowsWhole();
    host->ScrollArea()->verticalScrollBar()->setValue(host->ScrollArea()->verticalScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_TRUE(wnd->grab().save(gantrel_qt_test::PicturePath("gantrel-six-panels-" + name + "-end.png")));
  }
}

// The other panels open and the column scrolled to its end: the Pick List, the last panel,
// opened by its caption's button, by a double-click on its caption or by the program, comes
// into view with its list and buttons, at the default size and at the least.
TEST_F(GantrelQtMainWindow, AnOpenedPanelComesIntoViewWithItsButtons) {
  ProgramFrame program;
  CWndMain* wnd = program.Window();
  ASSERT_NE(wnd, nullptr);
  CCtrlHomePanel* host = program.ShowWithPanels();
  ASSERT_NE(host, nullptr);
  CWndActivity* pickList = host->PickList();
  QWidget* viewport = host->ScrollArea()->viewport();
  QScrollBar* bar = host->ScrollArea()->verticalScrollBar();
  const struct {
    const char* how;
    std::function<void()> open;
  } ways[] = {
      {"the caption's button", [&] { Click(pickList, pickList->OpenCloseButtonRect().center()); }},
      {"a double-click on the caption",
       [&] {
         QTest::mouseDClick(pickList, Qt::LeftButton, Qt::NoModifier,
                            QPoint(6, pickList->CaptionHeight() / 2));
       }},
      {"the program", [&] { pickList->Expand(); }},
  };
  for (const QSize size : {QSize(1024, 720), QSize(396, 355)}) {
    wnd->resize(size);
    for (const auto& way : ways) {
      const std::string name = std::to_string(size.width()) + "x" + std::to_string(size.height());
      SCOPED_TRACE(name + ", by " + way.how);
      for (const CCtrlHomePanel::PanelRecord& record : host->Panels())
        if (record.panel->IsCollapsed() != (record.panel == pickList)) record.panel->Toggle();
      QApplication::processEvents();
      ASSERT_TRUE(bar->isVisible()) << "the open panels do not fit";
      bar->setValue(bar->maximum());
      QApplication::processEvents();
      way.open();
      QApplication::processEvents();
      ASSERT_FALSE(pickList->IsCollapsed());
      const QList<QPushButton*> buttons =
          pickList->Dialog()->Window()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
      ASSERT_FALSE(buttons.isEmpty());
      for (QPushButton* button : buttons) {
        const QRect at(button->mapTo(viewport, QPoint(0, 0)), button->size());
        EXPECT_TRUE(viewport->rect().contains(at))
            << button->text().toStdString() << " at " << at.y() << "+" << at.height() << " in " << viewport->height();
        EXPECT_EQ(viewport->childAt(at.center()), button) << button->text().toStdString();
      }
      if (way.how == ways[0].how) {
        EXPECT_TRUE(wnd->grab().save(gantrel_qt_test::PicturePath("gantrel-pick-list-opened-" + name + ".png")));
      }
    }
  }
}

// The main window's notification band, below the panes, goes (its timer ends it) while the
// panel column is scrolled to its end: the column stays where the user scrolled it, so that a
// click aimed at a button still lands on it. The blank room the pane gained below the panels
// goes as the user scrolls back up.
TEST_F(GantrelQtMainWindow, TheColumnStaysWhereTheUserScrolledItWhenTheNotificationGoes) {
  ProgramFrame program;
  CWndMain* wnd = program.Window();
  ASSERT_NE(wnd, nullptr);
  CCtrlHomePanel* host = program.ShowWithPanels();
  ASSERT_NE(host, nullptr);
  for (const CCtrlHomePanel::PanelRecord& record : host->Panels())
    if (record.panel->IsCollapsed()) record.panel->Toggle();
  QWidget* viewport = host->ScrollArea()->viewport();
  QScrollBar* bar = host->ScrollArea()->verticalScrollBar();
  wnd->SetUserNotify(LoadString(IDS_NOTIFY_CONNECTION_FAILED), WM_INTERNET_SETTINGS);
  QApplication::processEvents();
  const int shortPane = viewport->height();
  const int panelsEnd = host->Column()->height();
  bar->setValue(bar->maximum());
  QApplication::processEvents();
  const QList<QPushButton*> buttons =
      host->PickList()->Dialog()->Window()->findChildren<QPushButton*>(QString(), Qt::FindDirectChildrenOnly);
  ASSERT_FALSE(buttons.isEmpty());
  std::vector<QPoint> before;
  for (QPushButton* button : buttons) before.push_back(button->mapTo(viewport, QPoint(0, 0)));

  wnd->SetUserNotify("", 0);
  QApplication::processEvents();
  const int grown = viewport->height() - shortPane;
  ASSERT_GT(grown, 0) << "the pane takes the band's room";
  for (size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(buttons[i]->mapTo(viewport, QPoint(0, 0)), before[i]) << buttons[i]->text().toStdString();
    EXPECT_EQ(viewport->childAt(before[i] + QPoint(4, 4)), buttons[i]) << buttons[i]->text().toStdString();
  }
  EXPECT_TRUE(wnd->grab().save(gantrel_qt_test::PicturePath("gantrel-column-after-the-notification.png")));

  bar->setValue(bar->value() - grown);
  QApplication::processEvents();
  EXPECT_EQ(host->Column()->height(), panelsEnd) << "the column ends with its panels again";
  EXPECT_EQ(bar->value(), bar->maximum());
}

TEST_F(GantrelQtMainWindow, ApplicationMakesTheFrameThroughItsFactory) {
  gantrel::qt::RegisterMainWindowFactory();
  CGantrelApp app;
  std::unique_ptr<MainFrame> frame = GetMainFrameFactory()(app);
  ASSERT_NE(frame, nullptr);
  auto* wnd = dynamic_cast<CWndMain*>(frame.get());
  ASSERT_NE(wnd, nullptr);
  EXPECT_TRUE(frame->LoadFrame());  // made once; loading again answers that
  EXPECT_EQ(wnd->MenuBar()->GetItem(0)->Text(), " File ");
  // The left pane is the program's panel host, the application's panels and search; the
  // layout's first pass makes its six panels.
  auto* host = dynamic_cast<gantrel::qt::CCtrlHomePanel*>(gantrel::qt::gHomePanel);
  ASSERT_NE(host, nullptr);
  EXPECT_EQ(app.GetHomePanel(), static_cast<gantrel::HomePanelAccess*>(host));
  wnd->RestoreLayout(1024, 768);
  EXPECT_EQ(host->Panels().size(), 6u);
  frame.reset();
  EXPECT_EQ(app.GetHomePanel(), nullptr);

  // A frame whose bars cannot be made gives none, and start-up ends.
  gantrel::qt::SetFrameResourcesSource([] {
    FrameResources r = TestResources();
    r.menuImages = QImage();
    return r;
  });
  EXPECT_EQ(GetMainFrameFactory()(app), nullptr);
  gantrel::qt::SetFrameResourcesSource(nullptr);
  SetMainFrameFactory(nullptr);
}

}  // namespace

namespace {

// Handles events until the snapshot has polled this many more times (bounded).
bool PumpPolls(const FirstListSnapshot& snapshot, int polls) {
  const int until = snapshot.Polls() + polls;
  return PumpUntil([&] { return snapshot.Done() || snapshot.Polls() >= until; }, 30000);
}

TEST_F(GantrelQtMainWindow, FirstListPictureOnceTheFrameIsShownAndTheSearchIdle) {
  platform::ManualClock clock;
  platform::SetClock(&clock);
  InstallQtCriticalMessages();
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->RestoreLayout(1024, 768);
  bool exited = false;
  wnd->SetExitHandler([&] { exited = true; });
  const std::filesystem::path path = root_ / "first.png";
  std::vector<std::string> printed;
  FirstListSnapshot snapshot(path.string(), [&] { return wnd.get(); }, [&](const std::string& l) { printed.push_back(l); });
  snapshot.Start();

  // Hidden, then shown while the search worker is still busy: nothing yet.
  ASSERT_TRUE(PumpPolls(snapshot, 2));
  n_.searchIdle = false;
  wnd->Frame().ShowAtFirstResult();
  ASSERT_TRUE(PumpPolls(snapshot, 3));
  EXPECT_FALSE(snapshot.Done());
  EXPECT_FALSE(std::filesystem::exists(path));

  n_.searchIdle = true;
  n_.log.clear();
  ASSERT_TRUE(PumpUntil([&] { return snapshot.Done(); }));
  EXPECT_EQ(snapshot.Result(), 0);
  EXPECT_EQ(printed, (std::vector<std::string>{"first list: 10 rows\n"}));
  const QImage picture(QString::fromStdString(path.string()));
  EXPECT_EQ(picture.size(), QSize(819, 614));
  // Closed as Exit closes: the close stages run and the frame goes with the close timer.
  EXPECT_FALSE(wnd->isVisible());
  EXPECT_EQ(n_.log, (std::vector<std::string>{"StopAssetThread", "PrepareToClose"}));
  clock.SetMonotonicNanoseconds(500000000);
  QtWindowing::Instance().Timers().RunDue();
  EXPECT_TRUE(PumpUntil([&] { return exited; }));
  platform::SetClock(nullptr);
  CriticalMessageThread::HideAll();
}

TEST_F(GantrelQtMainWindow, FirstListPictureGivesUpAfterAMinuteWithoutAList) {
  platform::ManualClock clock;
  platform::SetClock(&clock);
  InstallQtCriticalMessages();
  auto wnd = Make();
  ASSERT_TRUE(wnd->Create());
  wnd->RestoreLayout(1024, 768);
  const std::filesystem::path path = root_ / "first.png";
  std::vector<std::string> printed;
  FirstListSnapshot snapshot(path.string(), [&] { return wnd.get(); }, [&](const std::string& l) { printed.push_back(l); });
  snapshot.Start();
  clock.SetMonotonicNanoseconds((FirstListSnapshot::kLimitMs - 1) * 1000000);
  ASSERT_TRUE(PumpPolls(snapshot, 2));
  EXPECT_FALSE(snapshot.Done());

  n_.log.clear();
  clock.SetMonotonicNanoseconds(FirstListSnapshot::kLimitMs * 1000000);
  ASSERT_TRUE(PumpUntil([&] { return snapshot.Done(); }));
  EXPECT_EQ(snapshot.Result(), 1);
  EXPECT_TRUE(printed.empty());
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(n_.log, (std::vector<std::string>{"StopAssetThread", "PrepareToClose"}));
  platform::SetClock(nullptr);
  CriticalMessageThread::HideAll();
}

}  // namespace
