#pragma once
// The program's one top-level window: menu bar, tool bar with the network-speed graph beside
// it, the activity panels and the main asset view side by side, the notification bar and the
// status bar. It never opens a document. Its decisions (layout, placement, closing, timers,
// messages, notifications, status texts) are the core's MainFrameLogic; this class builds the
// widgets and carries those decisions out on them.
#include "QtWindowing.h"
#include "commands/AssetEditing.h"
#include "commands/CommandAccess.h"
#include "frame/CoolBar.h"
#include "frame/CoolMenu.h"
#include "frame/FrameNeighbours.h"
#include "frame/MainFrame.h"
#include "frame/MainFrameLogic.h"
#include "frame/Menu.h"

#include <QImage>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QSplitter;
class QToolBar;
class ResultsLog;

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

class CCtrlCoolMenuBar;
class CCtrlCoolNetworkSpeed;
class CCtrlCoolToolBar;
class CCtrlCoolUserNotify;
class CDlgListCtrlErrWarn;
class CWndMainCommands;
class WindowSystemClose;

// The frame's menu, its menu images and its tool bar: menu 127, the images of bitmap 126
// (16 × 16) for the ids of tool bar 126, the ids of tool bar 127 and the images of bitmap 127
// (32 × 32), all masked by pure green.
struct FrameResources {
  std::function<std::unique_ptr<Menu>()> mainMenu;
  std::vector<int> menuImageIds;
  QImage menuImages;
  std::vector<int> toolBarIds;
  QImage toolBarImages;
};

// The two panes of the frame's splitter, made by the views: the activity panel host (left)
// and the main asset view (right).
struct FrameViewFactories {
  std::function<QWidget*(QWidget* parent)> makePanelHost;
  std::function<QWidget*(QWidget* parent)> makeHomeView;
};

// The panel host and the main asset view of the running frame (null without one).
extern QWidget* gHomePanel;
extern QWidget* gHomeView;

class CWndMain : public QMainWindow, public MainFrame, public FrameWindow, public MainWindowAccess {
 public:
  // Bar and control ids.
  static constexpr int kMenuBarId = 59408;
  static constexpr int kToolBarId = 59392;
  static constexpr int kSpeedBarId = 59410;
  static constexpr int kNotifyBarId = 59411;
  static constexpr int kFirstPaneId = 59648;
  static constexpr int kPanelWidth = 295;
  static constexpr int kPanelLeftLimit = 298;

  struct Services {
    FrameViews& views;
    FrameEngine& engine;
    FrameApplication& application;
    FrameResources resources;
    FrameViewFactories factories;
  };

  CWndMain(Services services, QWidget* parent = nullptr);
  ~CWndMain() override;

  // Creation, as the application object runs it: the window's class, the bars and the client
  // area. OnCreate answers -1 when a bar could not be made (start-up then ends).
  void PreCreateWindow();
  int OnCreate();
  int OnCreateClient();
  // Creates the frame (once): false when OnCreate failed.
  bool Create();

  // What the application's start-up does with its frame.
  bool LoadFrame() override { return Create(); }
  void RestoreLayout() override;
  void InstallMenus() override;
  void Hide() override { hide(); }
  void FocusAssetList() override;
  // The first layout on the given screen size (RestoreLayout: the primary screen's); stays
  // hidden.
  void RestoreLayout(int screenWidth, int screenHeight);
  bool LoadWindowPlacement(WindowPlacement& p) { return MainFrameLogic::LoadWindowPlacement(p); }
  void SaveWindowPlacement(const WindowPlacement& p) { MainFrameLogic::SaveWindowPlacement(p); }

  void OnClose() { frame_->OnClose(); }
  // The window system's close requests that a box keeps from the window (null before Create).
  WindowSystemClose* CloseRequests() { return windowSystemClose_.get(); }
  void OnDestroy();
  void OnSize() { frame_->OnSize(); }
  // The smallest size a drag leaves; the frame's minimum size holds it.
  Rect OnSizing(const Rect& tracked) { return LimitTrackingRect(tracked); }
  void OnSysCommand(uint32_t command, int key);
  bool OnSysCommandKey(uint32_t command, int key) { return frame_->OnSysCommandKey(command, key); }
  // Every popup of the program's menus is drawn by the program (there is no system menu).
  void OnInitMenuPopup(Menu& popup);
  ItemSize OnMeasureItem(const MenuItemState& item);
  void OnDrawItem(Painter& p, const MenuItemState& item, int width, int height);
  void OnThemeChanged() { frame_->OnThemeChanged(); }
  void OnTimer(uint32_t timerId) { frame_->OnTimer(timerId); }

  void SetStatusText(const std::string& text) { frame_->SetStatusText(text); }
  void SetUserNotify(const std::string& text, uint32_t clickMessage) override {
    frame_->SetUserNotify(text, clickMessage);
  }
  void SetUserNotifyColours(const std::string& text, uint32_t clickMessage, Colour top, Colour bottom, Colour textColour) {
    frame_->SetUserNotifyColours(text, clickMessage, top, bottom, textColour);
  }
  intptr_t OnUserNotifyMessage(std::string* text, uint32_t clickMessage) {
    return frame_->OnUserNotifyMessage(text, clickMessage);
  }
  intptr_t OnInternetSettings() { return frame_->OnInternetSettings(); }
  // From the single-instance listener's thread: the frame acts on the user-interface thread
  // and its reply is answered.
  int OnSecondInstance() override;

  // The results window.
  void ClearResults() override;
  void ShowResults(size_t successCount, uint32_t titleId) override;
  void ShowResultsLog(ResultsLog& log);
  // Assets changed outside a command, reported when the change happens (a download installed,
  // a panel's row installed): read again in the main list and every panel through the
  // commands' router, in one pass, as a command's changes are.
  void ReportChangedAssets(const std::vector<KUID>& kuids);
  AssetRef OpenAssetForEdit(const AssetListItem& item, uint32_t failureId, uint32_t successId,
                            const AssetOpener& open);
  CDlgListCtrlErrWarn& Results() { return *results_; }

  // What the application asks of the frame. Opening files and web requests belong to the
  // package commands; until those are wired they go to the handlers set here.
  bool OpenFile(const std::string& path) override;
  void ShowResults(int mode, int titleId) override { ShowResults(static_cast<size_t>(mode), static_cast<uint32_t>(titleId)); }
  void HandleWebRequest(const std::string& request) override;
  void RestoreAndRaise() override;
  void SetOpenFileHandler(std::function<bool(const std::string&)> h) { openFile_ = std::move(h); }
  void SetWebRequestHandler(std::function<void(const std::string&)> h) { webRequest_ = std::move(h); }
  // What follows the frame's destruction (the application's exit); the event loop's end
  // unless set.
  void SetExitHandler(std::function<void()> h) { exit_ = std::move(h); }

  // The command-update pass, run once events are handled: the status panes and, through
  // SetCommandStates, the command table's rules for the tool bar.
  void RunCommandUpdate();
  void SetCommandStates(CommandStates* states) {
    commandStates_ = states;
    frame_->SetCommandStates(states);
  }
  // Where the frame's commands go (the command table's routing); Exit closes the frame.
  void SetCommandHandler(std::function<bool(uint32_t commandId)> h) { frame_->SetCommandHandler(std::move(h)); }

  // The command table's router over this frame, the application object and its views: every
  // menu, tool-bar, key and rating command goes through it from now on.
  void AttachCommands(CGantrelApp& app);
  CWndMainCommands* Commands() const { return commands_.get(); }
  // The rating controls' command: 0 to 5 stars on the selection, as the command of that rating.
  void SetSelectionRating(int stars);
  // Sets the states of a menu's entries by the command rules before it opens (nothing until
  // command states are set).
  void UpdateMenuStates(Menu& popup);

  MainFrameLogic& Frame() { return *frame_; }
  FrameViews& Views() { return views_; }
  CCtrlCoolMenuBar* MenuBar() const { return menuBar_; }
  CCtrlCoolToolBar* ToolBar() const { return toolBar_; }
  CCtrlCoolNetworkSpeed* SpeedBar() const { return speedBar_; }
  CCtrlCoolUserNotify* NotifyBar() const { return notifyBar_; }
  QToolBar* Dock(int barId) const;
  QSplitter* Splitter() const { return splitter_; }
  QLabel* StatusPane(int index) const { return index == 0 ? pane0_ : pane1_; }
  Menu* MainMenu() const { return menu_.get(); }

  // MainWindowAccess
  bool Exists() override { return true; }
  int Width() override { return width(); }
  int ClientWidth() override;
  uint32_t WindowId() override { return frame_->WindowId(); }

  // FrameWindow
  void MoveFrame(const Rect& r) override;
  std::string SaveBarState() override;
  void LoadBarState(const std::string& state) override;
  FrameState GetFrameState() override;
  void ShowNormal() override;
  bool GetNormalRect(Rect& r) override;
  void ApplyPlacement(const WindowPlacement& p) override;
  void ShowAndActivate() override;
  void HideFrame() override { hide(); }
  void CloseFrame() override;
  void StopFrameWorkers() override;
  int PanelColumnWidth() override;
  void ShowNotifyBar(bool show) override;
  void SetNotifyColours(Colour top, Colour bottom, Colour text) override;
  void SetNotifyText(const std::string& text, uint32_t clickMessage) override;
  void SetStatusLine(const std::string& text) override;
  void RefreshSpeedBar() override;
  void ShiftSpeedBar() override;
  bool OpenMenuByMnemonic(char key) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QToolBar* DockBar(QWidget* bar, int id, uint32_t captionId, Qt::ToolBarAreas areas, bool movable);
  // Keeps every control of the tool bar's row in reach in a frame narrower than the row: the
  // buttons that do not fit go to the tool bar's chevron menu, and the speed graph moves to a
  // row of its own while the frame is tall enough to spare one.
  void FitBarsToWidth();
  void SetSelectionPane(const std::string& text);

  FrameViews& views_;
  FrameResources resources_;
  FrameViewFactories factories_;
  std::unique_ptr<MainFrameLogic> frame_;
  CommandStates* commandStates_ = nullptr;
  std::unique_ptr<CWndMainCommands> commands_;
  std::unique_ptr<WindowSystemClose> windowSystemClose_;
  std::unique_ptr<Menu> menu_;
  CCtrlCoolMenuBar* menuBar_ = nullptr;
  CCtrlCoolToolBar* toolBar_ = nullptr;
  CCtrlCoolNetworkSpeed* speedBar_ = nullptr;
  CCtrlCoolUserNotify* notifyBar_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QLabel* pane0_ = nullptr;
  QLabel* pane1_ = nullptr;
  std::unique_ptr<QtClipboard> clipboard_;
  CDlgListCtrlErrWarn* results_ = nullptr;
  std::function<bool(const std::string&)> openFile_;
  std::function<void(const std::string&)> webRequest_;
  std::function<void()> exit_;
  int created_ = 0;  // 1 made, -1 failed
  bool destroyed_ = false;
  bool closing_ = false;  // the window system may close it now
  bool speedBarApart_ = false;  // FitBarsToWidth put the speed graph on a row of its own
  bool altAlone_ = false;
  bool updating_ = false;
};

}  // namespace gantrel::qt
