// The main frame's decisions over recording neighbours: first layout and stored placement,
// the two closing stages, the periodic step, the notification and its timer, the messages of
// other threads and instances, and the status texts. Timers run on a manual clock.
#include "app/AppProfile.h"
#include "commands/BatchLoop.h"
#include "commands/CommandInFlight.h"
#include "commands/CommandRouter.h"
#include "frame/CriticalMessageThread.h"
#include "GantrelTestEnv.h"
#include "search/CQRLAssetThread.h"
#include "search/MainAssetView.h"
#include "frame/MainFrameLogic.h"
#include "frame/StatusTexts.h"
#include "app/StringTable.h"
#include "frame/UserNotifyMessage.h"
#include "frame/WindowPlacement.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gantrel;
using Log = std::vector<std::string>;

std::string RectText(const Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.Width()) + "x" +
         std::to_string(r.Height());
}

// ---- the pure decisions ----

TEST(GantrelFramePlacement, FirstLayoutIsEightTenthsOfTheScreen) {
  struct Case {
    int w, h;
    const char* expected;
  } cases[] = {
      {1024, 768, "102,76 819x614"},
      {1366, 767, "136,76 1092x613"},  // odd sizes truncate
      {9, 9, "0,0 7x7"},
  };
  for (const Case& c : cases) EXPECT_EQ(RectText(FirstFrameRect(c.w, c.h)), c.expected) << c.w << "x" << c.h;
}

TEST(GantrelFramePlacement, DraggingStopsAtTheSmallestSize) {
  EXPECT_EQ(RectText(LimitTrackingRect(Rect::FromSize(50, 60, 200, 100))), "50,60 396x355");
  EXPECT_EQ(RectText(LimitTrackingRect(Rect::FromSize(50, 60, 500, 100))), "50,60 500x355");
  EXPECT_EQ(RectText(LimitTrackingRect(Rect::FromSize(50, 60, 396, 355))), "50,60 396x355");
}

TEST(GantrelFramePlacement, WindowPosReadsTenNumbersOnly) {
  WindowPlacement p;
  ASSERT_TRUE(ParseWindowPos("2,3,-1,-1,-8,-8,102,76,921,690", p));
  EXPECT_EQ(p.flags, 2u);
  EXPECT_EQ(p.showCmd, kShowNormal);  // never comes back maximised
  EXPECT_EQ(p.maxPosition, (Point{-8, -8}));
  EXPECT_EQ(p.normal, (Rect{102, 76, 921, 690}));
  EXPECT_EQ(FormatWindowPos(ClosingPlacement(FrameState::Maximized, p.normal)), "2,3,-1,-1,-1,-1,102,76,921,690");

  const WindowPlacement untouched = p;
  for (const char* bad : {"", "2,3,-1,-1,-8,-8,102,76,921", "2,3,-1,-1,-8,-8,102,76,921,690,5", "abc",
                          "2,3,-1,-1,-8,-8,102,76,921,x", "-1,1,0,0,0,0,0,0,10,10", "1,1,0,0,0,0,0,0,10,99999999999",
                          "1,,0,0,0,0,0,0,10,10"}) {
    EXPECT_FALSE(ParseWindowPos(bad, p)) << bad;
    EXPECT_EQ(p, untouched) << bad;
  }
}

TEST(GantrelFramePlacement, ClosingStateGivesShowCommandAndFlags) {
  struct Case {
    FrameState state;
    uint32_t show, flags;
  } cases[] = {{FrameState::Maximized, 3, 2}, {FrameState::Minimized, 2, 0}, {FrameState::Normal, 1, 0}};
  for (const Case& c : cases) {
    WindowPlacement p = ClosingPlacement(c.state, {1, 2, 3, 4});
    EXPECT_EQ(p.showCmd, c.show);
    EXPECT_EQ(p.flags, c.flags);
    EXPECT_EQ(p.normal, (Rect{1, 2, 3, 4}));
  }
}

TEST(GantrelStatusTexts, SelectionSummaryAndStatusLine) {
  struct Case {
    int n, d, t;
    const char* text;
  } cases[] = {
      {3, 10, 10000, "3 items selected. 10 of 10000 items displayed."},
      {1, 5, 5, "1 item selected. All items displayed."},
      {0, 5, 5, "No items selected. All items displayed."},
      {-1, 0, 7, "No items selected. 0 of 7 items displayed."},
  };
  for (const Case& c : cases) EXPECT_EQ(SelectionSummary(c.n, c.d, c.t), c.text);
  EXPECT_EQ(StatusLineText(""), "Ready");
  EXPECT_EQ(StatusLineText("Searching..."), "Searching...");
  EXPECT_EQ(LoadString(IDS_NOTIFY_CONNECTION_FAILED),
            "Unable to connect to the Haulmark. Your internet settings may need changing, or your connection has "
            "been severed. Click here for options...");
  EXPECT_EQ(LoadString(IDS_NOTIFY_NOT_LOGGED_IN),
            "You are not logged in. Your Internet settings may need changing. Click here for options...");
}

// ---- the frame over recording neighbours ----

class RecordingCriticalMessage : public CriticalMessageWindow {
 public:
  RecordingCriticalMessage(Log& log, std::string text) : log_(log), text_(std::move(text)) {
    log_.push_back("show " + text_);
  }
  ~RecordingCriticalMessage() override { log_.push_back("hide " + text_); }

 private:
  Log& log_;
  std::string text_;
};

struct Fakes : FrameWindow, FrameViews, FrameEngine, FrameApplication {
  Log log;
  std::thread::id closeThread;
  // Views.
  void ConnectToDatabase() override { log.push_back("ConnectToDatabase"); }
  void CreatePanels() override { log.push_back("CreatePanels"); }
  void StopAssetThread() override { log.push_back("StopAssetThread"); }
  void CollectSearchResults() override {
    log.push_back("CollectSearchResults");
    if (onCollect) onCollect();
  }
  void ProcessPendingThumbnails() override { log.push_back("ProcessPendingThumbnails"); }
  void RefreshAssetDetailsPanel() override { log.push_back("RefreshAssetDetailsPanel"); }
  void RebuildFilterTabs(bool apply) override { log.push_back(std::string("RebuildFilterTabs ") + (apply ? "1" : "0")); }
  int SelectedCount() override { return 3; }
  int RowCount() override { return 10; }
  int IndexAssetCount() override { return 10000; }
  bool RunSettingsDialog(int page) override {
    log.push_back("Settings page " + std::to_string(page));
    return settingsOK;
  }
  // Engine.
  bool IsDatabaseLoading() override { return loading; }
  void DatabaseIdle() override { log.push_back("KELIdle"); }
  void NetworkIdle() override { log.push_back("NetworkIdle"); }
  void SampleRunningTime() override { log.push_back("RunningTime"); }
  bool IsUpdateSearchRunning() override { return updating; }
  bool IsAssetListDownloadRunning() override { return listing; }
  // Runs on the closing worker: it records only its thread, and how many workers' stops came
  // before it.
  void CloseDatabase() override {
    closeThread = std::this_thread::get_id();
    stoppedAtClose = stopped.load();
  }
  void ReleaseFolderDatabases() override { log.push_back("KELReleaseFolderDatabases"); }
  // Application.
  void PrepareToClose() override { log.push_back("PrepareToClose"); }
  void StopPanelWorkers() override {
    log.push_back("StopPanelWorkers");
    ++stopped;
  }
  void AutoLogIn() override { log.push_back("AutoLogIn"); }
  void ReleasePanelWorkers() override { log.push_back("ReleasePanelWorkers"); }
  void UpdateCaptionHeight() override { log.push_back("UpdateCaptionHeight"); }
  void DeleteBannerCache() override { log.push_back("DeleteBannerCache"); }
  std::string SharedCommandLine() override { return sharedCommandLine; }
  void ProcessCommandLineRequest(const std::string& c) override { log.push_back("ProcessCommandLineRequest " + c); }
  // Window.
  void MoveFrame(const Rect& r) override { log.push_back("Move " + RectText(r)); }
  std::string SaveBarState() override { return "bars-now"; }
  void LoadBarState(const std::string& s) override { log.push_back("LoadBarState " + s); }
  FrameState GetFrameState() override { return state; }
  void ShowNormal() override { log.push_back("ShowNormal"); }
  bool GetNormalRect(Rect& r) override {
    r = {10, 20, 830, 634};
    return true;
  }
  void ApplyPlacement(const WindowPlacement& p) override { log.push_back("Place " + FormatWindowPos(p)); }
  void ShowAndActivate() override { log.push_back("ShowAndActivate"); }
  void HideFrame() override { log.push_back("HideFrame"); }
  void CloseFrame() override { log.push_back("CloseFrame"); }
  void StopFrameWorkers() override {
    log.push_back("StopFrameWorkers");
    ++stopped;
  }
  int PanelColumnWidth() override { return panelWidth; }
  void ShowNotifyBar(bool show) override { log.push_back(std::string("NotifyBar ") + (show ? "shown" : "hidden")); }
  void SetNotifyColours(Colour top, Colour, Colour) override {
    log.push_back("NotifyColours " + std::to_string(top.r));
  }
  void SetNotifyText(const std::string& text, uint32_t click) override {
    notifyText = text;
    log.push_back("NotifyText '" + text + "' " + std::to_string(click));
  }
  void SetStatusLine(const std::string& text) override { log.push_back("Status " + text); }
  void RefreshSpeedBar() override { log.push_back("Speed Refresh"); }
  void ShiftSpeedBar() override { log.push_back("Speed Shift"); }
  bool OpenMenuByMnemonic(char key) override {
    log.push_back(std::string("OpenMenu ") + key);
    return true;
  }
  void ClearResults() override { log.push_back("ClearResults"); }
  void ShowResults(size_t n, uint32_t title) override {
    log.push_back("ShowResults " + std::to_string(n) + " " + std::to_string(title));
  }

  std::atomic<int> stopped{0};
  int stoppedAtClose = -1;
  bool loading = false, updating = false, listing = false, settingsOK = false;
  FrameState state = FrameState::Normal;
  int panelWidth = 295;
  std::string sharedCommandLine, notifyText;
  std::function<void()> onCollect;
};

constexpr uint32_t kFrame = 77;

class GantrelMainFrame : public gantrel_test::GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    platform::SetClock(&clock_);
    CriticalMessageThread::SetFactory([this](const std::string& text) {
      return std::make_unique<RecordingCriticalMessage>(f_.log, text);
    });
    frame_ = std::make_unique<MainFrameLogic>(MainFrameLogic::Neighbours{f_, f_, f_, f_}, dispatcher_, timers_, kFrame);
  }
  void TearDown() override {
    frame_.reset();
    CriticalMessageThread::HideAll();
    CriticalMessageThread::SetFactory(nullptr);
    platform::SetClock(nullptr);
    GantrelEnv::TearDown();
  }
  // Moves the clock on and fires what is due, one period at a time.
  void Advance(uint64_t ms) {
    for (uint64_t i = 0; i < ms; i += 250) {
      now_ += std::min<uint64_t>(250, ms - i) * 1000000u;
      clock_.SetMonotonicNanoseconds(now_);
      timers_.RunDue();
    }
  }
  Log Take() {
    Log out;
    out.swap(f_.log);
    return out;
  }

  platform::ManualClock clock_;
  uint64_t now_ = 0;
  Dispatcher dispatcher_;
  TimerService timers_;
  Fakes f_;
  std::unique_ptr<MainFrameLogic> frame_;
};

TEST_F(GantrelMainFrame, RestoreLayoutInOrderThenHiddenUntilTheFirstResult) {
  AppProfile::WriteBinary("Toolbars\\State", "", "bars");
  frame_->RestoreLayout(1024, 768);
  EXPECT_EQ(Take(), (Log{"Move 102,76 819x614", "LoadBarState bars", "ConnectToDatabase", "CreatePanels",
                         "NotifyBar hidden", "NotifyColours 255", "NotifyText '' 0"}));
  EXPECT_TRUE(timers_.IsSet(kFrame, kTimerIdle));
  Advance(249);
  EXPECT_TRUE(Take().empty());
  Advance(1);
  EXPECT_FALSE(Take().empty());

  // Without a stored placement the first layout stays; the frame shows once.
  frame_->ShowAtFirstResult();
  frame_->ShowAtFirstResult();
  EXPECT_EQ(Take(), (Log{"ShowAndActivate"}));
}

TEST_F(GantrelMainFrame, ClosingMaximisedWritesThePlacementAndTheNextStartShowsItNormal) {
  frame_->RestoreLayout(1024, 768);
  Take();
  f_.state = FrameState::Maximized;
  f_.panelWidth = 0;
  frame_->OnClose();
  EXPECT_EQ(Take(), (Log{"show Please wait while Zalvory shuts down.", "StopAssetThread", "PrepareToClose",
                         "ShowNormal", "HideFrame"}));
  EXPECT_EQ(AppProfile::GetString("Settings\\Window", "WindowPos", ""), "2,3,-1,-1,-1,-1,10,20,830,634");
  EXPECT_EQ(AppProfile::GetInt("Settings\\Window", "ActivityPanelVisible", 7), 0);
  EXPECT_FALSE(MainFrameLogic::ActivityPanelVisible());
  EXPECT_TRUE(timers_.IsSet(kFrame, kTimerClose));

  // Timer 1127 still runs during the 500 ms; then the second stage closes the database on a
  // worker and the rest follows here.
  Advance(500);
  Log stage = Take();
  ASSERT_GE(stage.size(), 4u);
  EXPECT_EQ(Log(stage.end() - 4, stage.end()), (Log{"StopFrameWorkers", "StopPanelWorkers", "DeleteBannerCache", "KELIdle"}));
  EXPECT_FALSE(timers_.IsSet(kFrame, kTimerClose));
  // The worker posts when the database is closed.
  while (dispatcher_.RunPending() == 0) std::this_thread::yield();
  EXPECT_NE(f_.closeThread, std::thread::id());
  EXPECT_NE(f_.closeThread, std::this_thread::get_id());
  EXPECT_EQ(f_.stoppedAtClose, 2) << "every worker stopped before the database closed";
  EXPECT_EQ(Take(), (Log{"KELReleaseFolderDatabases", "CloseFrame"}));
  EXPECT_TRUE(CriticalMessageThread::IsShown(kMessageShuttingDown));
  Advance(1000);  // the periodic step does nothing now
  EXPECT_TRUE(Take().empty());
  frame_->OnDestroy();
  EXPECT_FALSE(timers_.IsSet(kFrame, kTimerIdle));
  EXPECT_EQ(AppProfile::GetBinary("Toolbars\\State", ""), "bars-now");

  // The next run: shown in the normal rectangle, not maximised.
  frame_ = std::make_unique<MainFrameLogic>(MainFrameLogic::Neighbours{f_, f_, f_, f_}, dispatcher_, timers_, kFrame + 1);
  frame_->ShowAtFirstResult();
  EXPECT_EQ(Take(), (Log{"Place 2,1,-1,-1,-1,-1,10,20,830,634", "ShowAndActivate"}));
}

TEST_F(GantrelMainFrame, ClosingStatesAndAMalformedPlacement) {
  // The Exit command takes the close box's path.
  f_.state = FrameState::Minimized;
  EXPECT_EQ(dispatcher_.Send(kFrame, {WM_COMMAND, MakeCommandParam(ID_APP_EXIT), 0}), 1);
  EXPECT_TRUE(frame_->IsClosing());
  EXPECT_TRUE(timers_.IsSet(kFrame, kTimerClose));
  frame_->OnClose();  // a second request while closing does nothing more
  EXPECT_EQ(AppProfile::GetString("Settings\\Window", "WindowPos", ""), "0,2,-1,-1,-1,-1,10,20,830,634");
  EXPECT_EQ(AppProfile::GetInt("Settings\\Window", "ActivityPanelVisible", 7), 1);
  EXPECT_EQ(std::count(f_.log.begin(), f_.log.end(), "PrepareToClose"), 1);

  AppProfile::WriteString("Settings\\Window", "WindowPos", "0,1,-1,-1,-1,-1,10,20,830");
  frame_ = std::make_unique<MainFrameLogic>(MainFrameLogic::Neighbours{f_, f_, f_, f_}, dispatcher_, timers_, kFrame + 1);
  Take();
  frame_->ShowAtFirstResult();
  EXPECT_EQ(Take(), (Log{"ShowAndActivate"}));
}

// The search worker's ready message collects at once, except inside a timer step or while closing.
TEST_F(GantrelMainFrame, ResultsReadyMessageCollectsAtOnce) {
  Take();
  dispatcher_.Send(kFrame, {WM_SEARCH_RESULTS_READY, 0, 0});
  EXPECT_EQ(Take(), (Log{"CollectSearchResults"}));
  f_.onCollect = [&] {
    f_.onCollect = nullptr;
    dispatcher_.Send(kFrame, {WM_SEARCH_RESULTS_READY, 0, 0});
  };
  frame_->OnIdleTimer();
  EXPECT_EQ(std::count(f_.log.begin(), f_.log.end(), "CollectSearchResults"), 1) << "not inside the step";
  frame_->OnClose();
  Take();
  dispatcher_.Send(kFrame, {WM_SEARCH_RESULTS_READY, 0, 0});
  EXPECT_EQ(std::count(f_.log.begin(), f_.log.end(), "CollectSearchResults"), 0) << "not while closing";
}

TEST_F(GantrelMainFrame, PeriodicStepRunsInOrder) {
  f_.loading = f_.updating = f_.listing = true;
  frame_->OnIdleTimer();
  EXPECT_EQ(Take(), (Log{"show Rebuilding the Ferrox Asset Database", "Speed Refresh", "Speed Shift", "KELIdle",
                         "NetworkIdle", "RunningTime", "show Updating the Ferrox Asset Database. Please wait....",
                         "show Updating the Ferrox Asset Database. Please wait....", "CollectSearchResults",
                         "ProcessPendingThumbnails", "RefreshAssetDetailsPanel"}));
  EXPECT_TRUE(CriticalMessageThread::IsShown(kMessageUpdateSearch));
  EXPECT_TRUE(CriticalMessageThread::IsShown(kMessageAssetList));
  f_.loading = f_.updating = f_.listing = false;
  frame_->OnIdleTimer();
  EXPECT_EQ(Take(), (Log{"hide Rebuilding the Ferrox Asset Database", "Speed Refresh", "Speed Shift", "KELIdle",
                         "NetworkIdle", "RunningTime", "hide Updating the Ferrox Asset Database. Please wait....",
                         "hide Updating the Ferrox Asset Database. Please wait....", "CollectSearchResults",
                         "ProcessPendingThumbnails", "RefreshAssetDetailsPanel"}));
  EXPECT_FALSE(CriticalMessageThread::IsShown(kMessageRebuilding));
  EXPECT_FALSE(CriticalMessageThread::IsShown(kMessageUpdateSearch));
  EXPECT_FALSE(CriticalMessageThread::IsShown(kMessageAssetList));

  // A step that runs a modal loop does not start a nested tick.
  f_.onCollect = [&] { frame_->OnIdleTimer(); };
  frame_->OnIdleTimer();
  EXPECT_EQ(std::count(f_.log.begin(), f_.log.end(), "KELIdle"), 1);
  f_.onCollect = nullptr;
  Take();

  // While a batch runs, the list steps wait.
  bool cancel = false;
  struct NoProgress : BatchProgress {
    void SetRange(int, int) override {}
    void SetPosition(int) override {}
    void RunPendingEvents() override {}
  } progress;
  RunBatch(1, cancel, progress, [&](size_t) { frame_->OnIdleTimer(); });
  EXPECT_EQ(Take(), (Log{"Speed Refresh", "Speed Shift", "KELIdle", "NetworkIdle", "RunningTime"}));
}

// A start that rebuilds the database shows one busy box, not two over each other: the rebuild's
// takes the place of the start's connecting box, and goes when the rebuild ends.
TEST_F(GantrelMainFrame, AStartThatRebuildsTheDatabaseShowsOneBusyBox) {
  CriticalMessageThread::Show(kMessageConnecting, "Connecting");
  f_.loading = true;
  Take();
  frame_->OnIdleTimer();
  const Log step = Take();
  ASSERT_GE(step.size(), 2u);
  EXPECT_EQ(Log(step.begin(), step.begin() + 2), (Log{"hide Connecting", "show Rebuilding the Ferrox Asset Database"}));
  EXPECT_FALSE(CriticalMessageThread::IsShown(kMessageConnecting));
  EXPECT_TRUE(CriticalMessageThread::IsShown(kMessageRebuilding));
  f_.loading = false;
  frame_->OnIdleTimer();
  EXPECT_FALSE(CriticalMessageThread::IsShown(kMessageRebuilding));
  EXPECT_FALSE(CriticalMessageThread::IsShown(kMessageConnecting));
}

TEST_F(GantrelMainFrame, NotificationsAndTheirTimer) {
  // Two notifications 20 s apart: the second shows, and 1129 runs 30 s after it.
  dispatcher_.Send(kFrame, {WM_USER_NOTIFY, reinterpret_cast<uintptr_t>(NewNotifyText("first notification text")), 0});
  Advance(20000);
  EXPECT_EQ(SendUserNotify(dispatcher_, kFrame, NewNotifyText(LoadString(IDS_NOTIFY_CONNECTION_FAILED)),
                           WM_INTERNET_SETTINGS),
            true);
  EXPECT_EQ(f_.notifyText, LoadString(IDS_NOTIFY_CONNECTION_FAILED));
  Take();
  Advance(29750);
  Log before = Take();
  EXPECT_EQ(std::count(before.begin(), before.end(), "AutoLogIn"), 0);
  EXPECT_TRUE(timers_.IsSet(kFrame, kTimerNotify));
  Advance(250);
  EXPECT_EQ(Take(), (Log{"AutoLogIn", "ReleasePanelWorkers", "NotifyBar hidden", "NotifyColours 255",
                         "NotifyText '' 0"}));
  EXPECT_FALSE(timers_.IsSet(kFrame, kTimerNotify));

  // An empty text hides the bar and still starts the timer.
  SendUserNotify(dispatcher_, kFrame, NewNotifyText(""), 0);
  EXPECT_EQ(Take(), (Log{"NotifyBar hidden", "NotifyColours 255", "NotifyText '' 0"}));
  EXPECT_TRUE(timers_.IsSet(kFrame, kTimerNotify));

  // The settings dialog from a click: OK applies the settings again, both ends clear.
  f_.settingsOK = true;
  EXPECT_EQ(dispatcher_.Send(kFrame, {WM_INTERNET_SETTINGS, 0, 0}), 1);
  EXPECT_EQ(Take(), (Log{"Settings page 2", "AutoLogIn", "ReleasePanelWorkers", "NotifyBar hidden",
                         "NotifyColours 255", "NotifyText '' 0"}));
  f_.settingsOK = false;
  EXPECT_EQ(dispatcher_.Send(kFrame, {WM_INTERNET_SETTINGS, 0, 0}), 1);
  EXPECT_EQ(Take(), (Log{"Settings page 2", "NotifyBar hidden", "NotifyColours 255", "NotifyText '' 0"}));

  EXPECT_EQ(LiveNotifyTexts(), 0);  // each shown text freed once
  frame_->SetUserNotifyColours("x", 0, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(Take(), (Log{"NotifyBar shown", "NotifyColours 255", "NotifyText 'x' 0", "NotifyColours 0"}));
}

TEST_F(GantrelMainFrame, WorkerNotifiesWhileTheInterfaceThreadJoinsIt) {
  // The worker must not wait for this thread, which waits for it.
  std::thread worker([&] {
    EXPECT_TRUE(SendUserNotify(dispatcher_, kFrame, NewNotifyText(LoadString(IDS_NOTIFY_NOT_LOGGED_IN)),
                               WM_INTERNET_SETTINGS));
  });
  worker.join();
  EXPECT_EQ(f_.notifyText, "");
  EXPECT_EQ(dispatcher_.RunPending(), 1u);
  EXPECT_EQ(f_.notifyText, LoadString(IDS_NOTIFY_NOT_LOGGED_IN));

  // A text posted to a frame that goes away, or sent to none, is freed all the same.
  std::thread late([&] {
    SendUserNotify(dispatcher_, kFrame, NewNotifyText("a notification nobody will show"), 0);
  });
  late.join();
  EXPECT_EQ(LiveNotifyTexts(), 1);
  frame_.reset();
  EXPECT_FALSE(SendUserNotify(dispatcher_, kFrame, NewNotifyText("a notification for no frame at all"), 0));
  EXPECT_EQ(LiveNotifyTexts(), 0);
}

TEST_F(GantrelMainFrame, SecondInstanceActsOnTheSharedCommandLine) {
  f_.sharedCommandLine = "/home/u/pack.cdp";
  EXPECT_EQ(dispatcher_.Send(kFrame, {WM_SECOND_INSTANCE, 0, 0}), 1);
  EXPECT_EQ(Take(), (Log{"ClearResults", "ProcessCommandLineRequest /home/u/pack.cdp", "ShowResults 0 317"}));
  f_.sharedCommandLine.clear();
  EXPECT_EQ(dispatcher_.Send(kFrame, {WM_SECOND_INSTANCE, 0, 0}), 1);
  EXPECT_EQ(Take(), (Log{"ClearResults", "ShowResults 0 317"}));
  EXPECT_EQ(dispatcher_.Send(kFrame, {WM_SEARCH_THREAD_ENDED, 0, 0}), 0);
  EXPECT_TRUE(Take().empty());
}

// The wait dialog of a command as the loops drive it: each round of events may bring a request
// of the user or the session (`onEvents`, with the round's number).
struct EventRounds : BatchProgress {
  std::function<void(int round)> onEvents;
  int rounds = 0;
  void SetRange(int, int) override {}
  void SetPosition(int) override {}
  void RunPendingEvents() override {
    const int round = rounds++;
    if (onEvents) onEvents(round);
  }
};

// A close asked for while a command runs (a batch between its rows, the walk off the window
// thread) cancels the command as its Cancel does: the row it was on is finished, no row after it
// starts, and the frame stays as it is until the command has returned through the router; then
// the close goes on as the close box's, once.
TEST_F(GantrelMainFrame, CloseWhileACommandRunsCancelsItAndClosesOnceItEnded) {
  struct Case {
    const char* name;
    bool walk;      // the work runs off the window thread until its stop flag is raised
    int closeAt;    // the round of events the close comes in
    int requests;   // how many closes come in that round (the close box, then the session's end)
  } cases[] = {{"batch, first row", false, 0, 1}, {"batch, fourth row", false, 3, 2}, {"walk", true, 2, 1}};
  uint32_t window = kFrame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame_ = std::make_unique<MainFrameLogic>(MainFrameLogic::Neighbours{f_, f_, f_, f_}, dispatcher_, timers_, ++window);
    Take();
    CommandRouter router;
    CommandMap command;
    size_t done = 0;
    bool stopped = false, closingInside = false, loggedInside = false;
    command.Add(1, [&] {
      bool cancel = false;
      EventRounds events;
      events.onEvents = [&](int round) {
        if (round != c.closeAt) return;
        for (int i = 0; i < c.requests; ++i) frame_->OnClose();
      };
      if (c.walk) {
        RunOffWindowThread(cancel, events, [&](const std::atomic<bool>& stop) {
          while (!stop) std::this_thread::yield();
          stopped = true;
        });
      } else {
        done = RunBatch(10, cancel, events, [&](size_t) {});
      }
      EXPECT_TRUE(CommandInFlight::CancelRequested());
      closingInside = frame_->IsClosing();
      loggedInside = !f_.log.empty();
    });
    router.SetChain({&command});
    ASSERT_TRUE(router.Execute(1));
    if (c.walk) {
      EXPECT_TRUE(stopped);
    } else {
      EXPECT_EQ(done, static_cast<size_t>(c.closeAt));
    }
    EXPECT_FALSE(closingInside) << "the frame stays while the command runs";
    EXPECT_FALSE(loggedInside);
    EXPECT_TRUE(frame_->IsClosing());
    EXPECT_FALSE(CommandInFlight::Running());
    EXPECT_FALSE(CommandInFlight::CancelRequested()) << "the next command is not cancelled";
    const Log log = Take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "PrepareToClose"), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), "HideFrame"), 1);
    EXPECT_TRUE(timers_.IsSet(window, kTimerClose));
    timers_.KillWindowTimers(window);
    CriticalMessageThread::HideAll();
  }
}

// A close while no command runs goes on at once; a frame that goes away while its close waits
// for a command leaves nothing behind to call it.
TEST_F(GantrelMainFrame, ACloseWaitingForACommandIsForgottenWithItsFrame) {
  frame_->OnClose();
  EXPECT_TRUE(frame_->IsClosing());
  frame_ = std::make_unique<MainFrameLogic>(MainFrameLogic::Neighbours{f_, f_, f_, f_}, dispatcher_, timers_, kFrame + 1);
  Take();
  {
    CommandInFlight::Scope command;
    frame_->OnClose();
    EXPECT_FALSE(frame_->IsClosing());
    frame_.reset();
  }
  EXPECT_TRUE(Take().empty());
}

// A later start while a command runs, or while the frame closes, is answered 0: the later start
// hands its request over again, and it is taken once the command has ended. Nothing of it runs
// among the command's events.
TEST_F(GantrelMainFrame, SecondInstanceWaitsForTheRunningCommand) {
  f_.sharedCommandLine = "/home/u/pack.cdp";
  intptr_t during = -1;
  {
    CommandInFlight::Scope command;
    during = dispatcher_.Send(kFrame, {WM_SECOND_INSTANCE, 0, 0});
  }
  EXPECT_EQ(during, 0);
  EXPECT_TRUE(Take().empty());
  EXPECT_EQ(dispatcher_.Send(kFrame, {WM_SECOND_INSTANCE, 0, 0}), 1);
  EXPECT_EQ(Take(), (Log{"ClearResults", "ProcessCommandLineRequest /home/u/pack.cdp", "ShowResults 0 317"}));
  frame_->OnClose();
  Take();
  EXPECT_EQ(dispatcher_.Send(kFrame, {WM_SECOND_INSTANCE, 0, 0}), 0);
  EXPECT_TRUE(Take().empty());
}

TEST_F(GantrelMainFrame, StatusPanesKeysSizeAndTheme) {
  frame_->SetStatusText("");
  frame_->SetStatusText("Searching...");
  EXPECT_EQ(Take(), (Log{"Status Ready", "Status Searching..."}));

  struct UI : CommandUI {
    std::string text;
    bool enabled = false;
    void Enable(bool on) override { enabled = on; }
    void SetCheck(int) override {}
    void SetRadio(bool) override {}
    void SetText(const std::string& t) override { text = t; }
  };
  struct Next : CommandStates {
    std::vector<int> asked;
    bool UpdateCommand(int id, CommandUI&) override {
      asked.push_back(id);
      return true;
    }
  } next;
  UI pane0, pane1, other;
  CommandStates& states = frame_->FrameCommandStates();
  EXPECT_TRUE(states.UpdateCommand(ID_STATUS_PROGRESS, pane0));
  EXPECT_TRUE(pane0.enabled);
  EXPECT_EQ(pane0.text, "Searching...");
  EXPECT_TRUE(states.UpdateCommand(ID_STATUS_SELECTION, pane1));
  EXPECT_EQ(pane1.text, "3 items selected. 10 of 10000 items displayed.");
  EXPECT_FALSE(states.UpdateCommand(32800, other));
  frame_->SetCommandStates(&next);
  EXPECT_TRUE(states.UpdateCommand(32800, other));
  EXPECT_EQ(next.asked, (std::vector<int>{32800}));

  struct Key {
    uint32_t command;
    int key;
    bool handled;
    const char* opened;
  } keys[] = {{SC_KEYMENU, 0, true, "OpenMenu F"}, {SC_KEYMENU | 3, 'e', true, "OpenMenu e"},
              {SC_KEYMENU, ' ', false, nullptr},   {SC_KEYMENU, '-', false, nullptr},
              {0xF020, 'e', false, nullptr}};
  for (const Key& k : keys) {
    EXPECT_EQ(frame_->OnSysCommandKey(k.command, k.key), k.handled) << k.key;
    Log got = Take();
    EXPECT_EQ(got, k.opened ? Log{k.opened} : Log{}) << k.key;
  }
  frame_->OnSize();
  frame_->OnThemeChanged();
  EXPECT_EQ(Take(), (Log{"RebuildFilterTabs 0", "UpdateCaptionHeight"}));
}

}  // namespace
