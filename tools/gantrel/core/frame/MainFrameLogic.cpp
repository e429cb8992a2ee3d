#include "MainFrameLogic.h"

#include "CriticalMessageThread.h"
#include "StatusTexts.h"
#include "UserNotifyBand.h"
#include "UserNotifyMessage.h"
#include "app/AppProfile.h"
#include "app/StringTable.h"
#include "commands/BatchLoop.h"
#include "commands/CommandInFlight.h"
#include "search/CQRLAssetThread.h"
#include "search/MainAssetView.h"

namespace gantrel {

namespace {

constexpr const char* kWindowSection = "Settings\\Window";
constexpr const char* kBarStateSection = "Toolbars\\State";
constexpr const char* kBarStateEntry = "";  // the key's own value
// Posted by the worker that closed the database.
constexpr uint32_t kMsgDatabaseClosed = WM_USER + 0x1130;

constexpr const char* kTextShuttingDown = "Please wait while Zalvory shuts down.";
constexpr const char* kTextRebuilding = "Rebuilding the Ferrox Asset Database";
constexpr const char* kTextUpdating = "Updating the Ferrox Asset Database. Please wait....";

void ShowOrHide(int id, bool show, const char* text) {
  if (show)
    CriticalMessageThread::Show(id, text);
  else
    CriticalMessageThread::Hide(id);
}

}  // namespace

MainFrameLogic::MainFrameLogic(const Neighbours& n, Dispatcher& dispatcher, TimerService& timers, uint32_t windowId)
    : window_(n.window),
      views_(n.views),
      engine_(n.engine),
      app_(n.application),
      dispatcher_(dispatcher),
      timers_(timers),
      windowId_(windowId),
      statusText_(LoadString(AFX_IDS_IDLEMESSAGE)) {
  commandStates_.frame = this;
  dispatcher_.Register(windowId_, this);
}

MainFrameLogic::~MainFrameLogic() {
  CommandInFlight::Forget(this);
  dispatcher_.Unregister(windowId_);
  timers_.KillWindowTimers(windowId_);
  if (closer_.joinable()) closer_.join();
}

void MainFrameLogic::StartTimer(uint32_t id, uint32_t periodMs) {
  timers_.SetTimer(windowId_, id, periodMs, [this](uint32_t timerId) { OnTimer(timerId); });
}

// ---- layout and placement ----

void MainFrameLogic::RestoreLayout(int screenWidth, int screenHeight) {
  window_.MoveFrame(FirstFrameRect(screenWidth, screenHeight));
  window_.LoadBarState(AppProfile::GetBinary(kBarStateSection, kBarStateEntry));
  views_.ConnectToDatabase();
  views_.CreatePanels();
  StartTimer(kTimerIdle, kIdlePeriodMs);
  SetUserNotify("", 0);
}

bool MainFrameLogic::LoadWindowPlacement(WindowPlacement& p) {
  return ParseWindowPos(AppProfile::GetString(kWindowSection, "WindowPos", ""), p);
}

void MainFrameLogic::SaveWindowPlacement(const WindowPlacement& p) {
  AppProfile::WriteString(kWindowSection, "WindowPos", FormatWindowPos(p));
}

void MainFrameLogic::ShowAtFirstResult() {
  if (shown_ || closing_) return;
  shown_ = true;
  WindowPlacement p;
  if (LoadWindowPlacement(p)) window_.ApplyPlacement(p);
  window_.ShowAndActivate();
}

bool MainFrameLogic::ActivityPanelVisible() { return AppProfile::GetInt(kWindowSection, "ActivityPanelVisible", 1) == 1; }

// ---- closing ----

void MainFrameLogic::OnClose() {
  // The close box and the Exit command both come here; once the frame is hidden and closing,
  // a further request has nothing left to do.
  if (closing_) return;
  // A command runs (a batch, the import walk, a question it asks, handled among whose events this
  // request came): it is cancelled, and the close comes once it has ended, with what it finished
  // kept; the database is saved with it as it closes.
  if (CommandInFlight::Running()) {
    CommandInFlight::RequestCancel();
    CommandInFlight::WhenEnded(this, [this] { OnClose(); });
    return;
  }
  closing_ = true;
  CriticalMessageThread::Show(kMessageShuttingDown, kTextShuttingDown);
  StartTimer(kTimerClose, kClosePeriodMs);
  views_.StopAssetThread();
  app_.PrepareToClose();

  const FrameState state = window_.GetFrameState();
  window_.ShowNormal();
  Rect normal;
  if (window_.GetNormalRect(normal)) SaveWindowPlacement(ClosingPlacement(state, normal));
  AppProfile::WriteInt(kWindowSection, "ActivityPanelVisible", window_.PanelColumnWidth() != 0 ? 1 : 0);
  window_.HideFrame();
}

void MainFrameLogic::OnCloseTimer() {
  timers_.KillTimer(windowId_, kTimerClose);
  if (finalStage_) return;
  finalStage_ = true;
  // Every worker of the frame and its panels is stopped and joined before the database closes:
  // none reads an index the close clears. From here on none starts again.
  window_.StopFrameWorkers();
  app_.StopPanelWorkers();
  app_.DeleteBannerCache();
  engine_.DatabaseIdle();
  // Closing the database waits for its writer; it runs on a worker so that this thread goes
  // on handling events (the shutting-down message stays painted). The rest follows here.
  closer_ = std::thread([this] {
    engine_.CloseDatabase();
    dispatcher_.Post(windowId_, {kMsgDatabaseClosed, 0, 0});
  });
}

void MainFrameLogic::OnDatabaseClosed() {
  if (closer_.joinable()) closer_.join();
  engine_.ReleaseFolderDatabases();
  window_.CloseFrame();
}

void MainFrameLogic::OnDestroy() {
  timers_.KillTimer(windowId_, kTimerIdle);
  AppProfile::WriteBinary(kBarStateSection, kBarStateEntry, window_.SaveBarState());
}

// ---- timers ----

void MainFrameLogic::OnTimer(uint32_t timerId) {
  switch (timerId) {
    case kTimerIdle: OnIdleTimer(); break;
    case kTimerNotify: OnNotifyTimer(); break;
    case kTimerClose: OnCloseTimer(); break;
    default: break;
  }
}

void MainFrameLogic::OnIdleTimer() {
  // A step that runs a modal loop (a message box, a dialog) must not start another tick; once
  // the database is being closed there is nothing left to do.
  if (inTick_ || finalStage_) return;
  inTick_ = true;
  // A start that rebuilds the database shows one busy box: the rebuild's takes the place of the
  // start's connecting box.
  const bool rebuilding = engine_.IsDatabaseLoading();
  if (rebuilding) CriticalMessageThread::Hide(kMessageConnecting);
  ShowOrHide(kMessageRebuilding, rebuilding, kTextRebuilding);
  window_.RefreshSpeedBar();
  window_.ShiftSpeedBar();
  engine_.DatabaseIdle();
  engine_.NetworkIdle();
  engine_.SampleRunningTime();
  ShowOrHide(kMessageUpdateSearch, engine_.IsUpdateSearchRunning(), kTextUpdating);
  ShowOrHide(kMessageAssetList, engine_.IsAssetListDownloadRunning(), kTextUpdating);
  // Between the rows of a batch the main list stays as the batch sees it.
  if (!BatchRunning()) {
    views_.CollectSearchResults();
    views_.ProcessPendingThumbnails();
    views_.RefreshAssetDetailsPanel();
  }
  inTick_ = false;
}

void MainFrameLogic::OnNotifyTimer() {
  app_.AutoLogIn();
  app_.ReleasePanelWorkers();
  SetUserNotify("", 0);
  timers_.KillTimer(windowId_, kTimerNotify);
}

// ---- messages ----

intptr_t MainFrameLogic::HandleMessage(const Message& m) {
  switch (m.message) {
    case WM_USER_NOTIFY:
      return OnUserNotifyMessage(reinterpret_cast<std::string*>(m.wParam), static_cast<uint32_t>(m.lParam));
    case WM_INTERNET_SETTINGS: return OnInternetSettings();
    case WM_SECOND_INSTANCE: return OnSecondInstance();
    case WM_SEARCH_THREAD_ENDED: return 0;
    case WM_SEARCH_RESULTS_READY:
      // Collected at once, as the timer step would (not inside a step, nor between a batch's rows).
      if (!inTick_ && !finalStage_ && !closing_ && !BatchRunning()) views_.CollectSearchResults();
      return 0;
    case WM_COMMAND: {
      const uint32_t id = static_cast<uint32_t>(m.wParam & 0xFFFF);
      if (id == ID_APP_EXIT) {
        OnClose();
        return 1;
      }
      return commandHandler_ && commandHandler_(id) ? 1 : 0;
    }
    case kMsgDatabaseClosed: OnDatabaseClosed(); return 0;
    default: return 0;
  }
}

void MainFrameLogic::DropMessage(const Message& m) {
  if (m.message == WM_USER_NOTIFY) DeleteNotifyText(reinterpret_cast<std::string*>(m.wParam));
}

intptr_t MainFrameLogic::OnUserNotifyMessage(std::string* text, uint32_t clickMessage) {
  std::string copy = text ? *text : std::string();
  SetUserNotify(copy, clickMessage);
  DeleteNotifyText(text);
  StartTimer(kTimerNotify, kNotifyPeriodMs);
  return 1;
}

intptr_t MainFrameLogic::OnInternetSettings() {
  // The settings dialog runs the window's events: a command in flight, so a close while it is
  // open closes it (its changes not saved) and comes after.
  CommandInFlight::Scope command;
  if (views_.RunSettingsDialog(kSettingsInternetPage)) {
    app_.AutoLogIn();
    app_.ReleasePanelWorkers();
  }
  SetUserNotify("", 0);
  return 1;
}

intptr_t MainFrameLogic::OnSecondInstance() {
  // Not inside a running command (its install would run among the wait dialog's events) nor once
  // the frame closes: the later start is answered 0 and hands its request over again shortly, so
  // it is taken after the command ended, or by a new first instance once this one has gone.
  if (closing_ || CommandInFlight::Running()) return 0;
  window_.ClearResults();
  const std::string commandLine = app_.SharedCommandLine();
  if (!commandLine.empty()) app_.ProcessCommandLineRequest(commandLine);
  window_.ShowResults(0, IDS_RESULTS_TITLE);
  return 1;
}

// ---- notification and status ----

void MainFrameLogic::SetUserNotify(const std::string& text, uint32_t clickMessage) {
  window_.ShowNotifyBar(!text.empty());
  window_.SetNotifyColours(UserNotifyBand::kDefaultTop, UserNotifyBand::kDefaultBottom, UserNotifyBand::kDefaultText);
  window_.SetNotifyText(text, clickMessage);
}

void MainFrameLogic::SetUserNotifyColours(const std::string& text, uint32_t clickMessage, Colour top, Colour bottom,
                                     Colour textColour) {
  SetUserNotify(text, clickMessage);
  window_.SetNotifyColours(top, bottom, textColour);
}

void MainFrameLogic::SetStatusText(const std::string& text) {
  statusText_ = StatusLineText(text);
  window_.SetStatusLine(statusText_);
}

std::string MainFrameLogic::SelectionText() {
  return SelectionSummary(views_.SelectedCount(), views_.RowCount(), views_.IndexAssetCount());
}

bool MainFrameLogic::PaneStates::UpdateCommand(int commandId, CommandUI& ui) {
  if (commandId == ID_STATUS_PROGRESS) {
    ui.Enable(true);
    ui.SetText(frame->statusText_);
    return true;
  }
  if (commandId == ID_STATUS_SELECTION) {
    ui.SetText(frame->SelectionText());
    return true;
  }
  return next && next->UpdateCommand(commandId, ui);
}

// ---- keys and sizes ----

bool MainFrameLogic::OnSysCommandKey(uint32_t command, int key) {
  if ((command & 0xFFF0) != SC_KEYMENU) return false;
  if (key == ' ' || key == '-') return false;
  // Alt pressed and released alone opens the first menu, File.
  window_.OpenMenuByMnemonic(key == 0 ? 'F' : static_cast<char>(key));
  return true;
}

void MainFrameLogic::OnSize() { views_.RebuildFilterTabs(false); }

void MainFrameLogic::OnThemeChanged() { app_.UpdateCaptionHeight(); }

}  // namespace gantrel
