#pragma once
// The main frame's decisions, apart from its window: the first layout and the stored
// placement, the two stages of closing, the periodic step of timer 1127 and the other two
// timers, the messages other code sends it, the notification and the status texts. The
// window (qt/frame/CWndMain) owns one and carries out what it decides through FrameWindow.
// User-interface thread only, except where said.
#include "Dispatcher.h"
#include "FrameNeighbours.h"
#include "TimerService.h"
#include "WindowPlacement.h"
#include "commands/CommandAccess.h"

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace gantrel {

inline constexpr uint32_t kTimerIdle = 1127;
inline constexpr uint32_t kTimerNotify = 1129;
inline constexpr uint32_t kTimerClose = 1130;
inline constexpr uint32_t kIdlePeriodMs = 250;
inline constexpr uint32_t kNotifyPeriodMs = 30000;
inline constexpr uint32_t kClosePeriodMs = 500;

// Critical messages the frame shows.
inline constexpr int kMessageUpdateSearch = 8;
inline constexpr int kMessageAssetList = 9;
inline constexpr int kMessageRebuilding = 10;
inline constexpr int kMessageShuttingDown = 7;

// The settings dialog's internet page.
inline constexpr int kSettingsInternetPage = 2;

// The system command of the keyboard menu (its low four bits are free).
inline constexpr uint32_t SC_KEYMENU = 0xF100;
inline constexpr uint32_t ID_APP_EXIT = 57665;

class MainFrameLogic : public MessageTarget {
 public:
  struct Neighbours {
    FrameWindow& window;
    FrameViews& views;
    FrameEngine& engine;
    FrameApplication& application;
  };

  // Registers under `windowId` with the dispatcher; its timers run on `timers`.
  MainFrameLogic(const Neighbours& n, Dispatcher& dispatcher, TimerService& timers, uint32_t windowId);
  ~MainFrameLogic() override;
  MainFrameLogic(const MainFrameLogic&) = delete;
  MainFrameLogic& operator=(const MainFrameLogic&) = delete;

  uint32_t WindowId() const { return windowId_; }

  // ---- layout and placement ----
  // The first layout on a screen of that size, the bars' state, the database connection and
  // the panels, timer 1127, the notification cleared.
  void RestoreLayout(int screenWidth, int screenHeight);
  // "WindowPos" read (false when missing or malformed) and written.
  static bool LoadWindowPlacement(WindowPlacement& p);
  static void SaveWindowPlacement(const WindowPlacement& p);
  // The frame's first showing, when the main view collected its first results: the stored
  // placement applied when it reads, then shown and activated. Once per run.
  void ShowAtFirstResult();
  // "ActivityPanelVisible": whether the panel column starts with its width.
  static bool ActivityPanelVisible();

  // ---- closing ----
  // First stage: the window stays, hidden, while timer 1130 runs out. Asked for while a command
  // runs, it cancels the command and comes once the command has ended (CommandInFlight).
  void OnClose();
  // Second stage (timer 1130): the workers of the frame and its panels stopped and joined, then
  // the database closed on a worker.
  void OnCloseTimer();
  bool IsClosing() const { return closing_; }
  bool IsInFinalStage() const { return finalStage_; }
  // The window is being destroyed: timer 1127 goes and the bars' state is written.
  void OnDestroy();

  // ---- timers ----
  void OnTimer(uint32_t timerId);
  // The periodic step of timer 1127.
  void OnIdleTimer();
  void OnNotifyTimer();

  // ---- messages ----
  intptr_t HandleMessage(const Message& m) override;
  void DropMessage(const Message& m) override;
  intptr_t OnUserNotifyMessage(std::string* text, uint32_t clickMessage);
  intptr_t OnInternetSettings();
  // A later start's request: acted on, 1; 0 (not taken now) while a command runs or the frame
  // closes.
  intptr_t OnSecondInstance();

  // ---- notification and status ----
  void SetUserNotify(const std::string& text, uint32_t clickMessage);
  // As SetUserNotify, then the colours; all three black restore the bar's defaults.
  void SetUserNotifyColours(const std::string& text, uint32_t clickMessage, Colour top, Colour bottom,
                            Colour textColour);
  void SetStatusText(const std::string& text);
  const std::string& StatusText() const { return statusText_; }
  // The selection summary of the main list as it is now.
  std::string SelectionText();

  // ---- keys and sizes ----
  // A keyboard-menu command: Alt alone (key 0) opens the File menu, another key the menu it is
  // the access key of; blank and '-' (the system menu) and other commands answer false.
  bool OnSysCommandKey(uint32_t command, int key);
  void OnSize();
  void OnThemeChanged();

  // The command-update pass: the status panes' own rules, then those of the command table
  // (set by the program; may be null).
  CommandStates& FrameCommandStates() { return commandStates_; }
  void SetCommandStates(CommandStates* next) { commandStates_.next = next; }
  // Commands that reach the frame (WM_COMMAND) go to the command table's routing; Exit
  // (57665) takes the close path first.
  void SetCommandHandler(std::function<bool(uint32_t commandId)> handler) { commandHandler_ = std::move(handler); }

 private:
  // Answers panes 269 and 111, passes every other id on.
  struct PaneStates : CommandStates {
    MainFrameLogic* frame = nullptr;
    CommandStates* next = nullptr;
    bool UpdateCommand(int commandId, CommandUI& ui) override;
  };
  void OnDatabaseClosed();
  void StartTimer(uint32_t id, uint32_t periodMs);

  FrameWindow& window_;
  FrameViews& views_;
  FrameEngine& engine_;
  FrameApplication& app_;
  Dispatcher& dispatcher_;
  TimerService& timers_;
  uint32_t windowId_;
  std::string statusText_;
  PaneStates commandStates_;
  bool inTick_ = false;
  bool shown_ = false;
  bool closing_ = false;
  bool finalStage_ = false;
  std::thread closer_;
  std::function<bool(uint32_t)> commandHandler_;
};

}  // namespace gantrel
