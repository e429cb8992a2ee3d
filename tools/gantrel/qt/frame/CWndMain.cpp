// The commands' engine headers come before Qt's, whose keyword macros they would trip over.
#include "commands/CWndMainCommands.h"
#include "CWndMain.h"

#include "CCoolMenu.h"
#include "CCtrlCoolMenuBar.h"
#include "CCtrlCoolNetworkSpeed.h"
#include "CCtrlCoolToolBar.h"
#include "CCtrlCoolUserNotify.h"
#include "CSplitterWndLimited.h"
#include "DialogSupport.h"
#include "QtAdapters.h"
#include "WindowSystemClose.h"
#include "app/StringTable.h"
#include "commands/CommandActions.h"
#include "commands/CommandIds.h"
#include "commands/CommandTableTexts.h"
#include "frame/StatusTexts.h"
#include "frame/UserNotifyMessage.h"
#include "panels/CDlgListCtrlErrWarn.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QThread>
#include <QTimer>
#include <QToolBar>

namespace gantrel::qt {

QWidget* gHomePanel = nullptr;
QWidget* gHomeView = nullptr;

namespace {

// The command interface of a status pane: its text (and, for the summary, its width).
class PaneUI : public CommandUI {
 public:
  std::string text;
  bool changed = false;
  void Enable(bool) override {}
  void SetCheck(int) override {}
  void SetRadio(bool) override {}
  void SetText(const std::string& t) override {
    text = t;
    changed = true;
  }
};

}  // namespace

CWndMain::CWndMain(Services services, QWidget* parent)
    : QMainWindow(parent),
      views_(services.views),
      resources_(std::move(services.resources)),
      factories_(std::move(services.factories)) {
  QtWindowing& windowing = QtWindowing::Instance();
  frame_ = std::make_unique<MainFrameLogic>(
      MainFrameLogic::Neighbours{*this, services.views, services.engine, services.application},
      windowing.GetDispatcher(), windowing.Timers(), windowing.NewWindowId());
  // Once the frame has gone the program's event loop ends, whatever other windows are up: quit()
  // would first ask every window to close and give up when one refuses, as the busy messages do.
  // Without a running loop (a test driving the frame by hand) there is none to end, and an exit
  // then would end the next loop at its start.
  exit_ = [] {
    if (QThread::currentThread()->loopLevel() > 0) QCoreApplication::exit(0);
  };
}

CWndMain::~CWndMain() {
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance()) QObject::disconnect(d, nullptr, this, nullptr);
  qApp->removeEventFilter(this);
  windowSystemClose_.reset();
  // The commands go first: nothing routes to the views or the frame while it is taken down.
  commands_.reset();
  if (!destroyed_ && frame_) {
    destroyed_ = true;
    frame_->OnDestroy();
  }
  if (gHomePanel && splitter_ && gHomePanel->parent() == splitter_) gHomePanel = nullptr;
  if (gHomeView && splitter_ && gHomeView->parent() == splitter_) gHomeView = nullptr;
  // Unregistered first, so a later start waiting for its reply is answered.
  frame_.reset();
  CCoolMenu::SetResources(nullptr);
}

bool CWndMain::Create() {
  // Made once; a later call answers how that went.
  if (created_ != 0) return created_ > 0;
  PreCreateWindow();
  if (OnCreate() == -1) {
    created_ = -1;
    return false;
  }
  OnCreateClient();
  created_ = 1;
  return true;
}

void CWndMain::PreCreateWindow() {
  setObjectName("ZALMainWnd");
  setWindowIcon(ProgramIcon(127));
  setWindowTitle(FromUtf8(LoadString(IDS_APP_TITLE)));
  setAttribute(Qt::WA_DeleteOnClose, false);
}

QToolBar* CWndMain::DockBar(QWidget* bar, int id, uint32_t captionId, Qt::ToolBarAreas areas, bool movable) {
  auto* dock = new QToolBar(FromUtf8(LoadString(captionId)), this);
  dock->setObjectName(QString("Bar%1").arg(id));
  dock->setAllowedAreas(areas);
  dock->setMovable(movable);
  dock->setFloatable(false);
  dock->setContentsMargins(0, 0, 0, 0);
  dock->addWidget(bar);
  SetControlId(dock, id);
  return dock;
}

// Below this height the speed graph, which only shows, keeps to the tool bar's row and gives up
// its room there: a row of its own would leave the activity panels little but their captions.
constexpr int kSpeedRowMinFrameHeight = 480;

void CWndMain::FitBarsToWidth() {
  QToolBar* toolDock = Dock(kToolBarId);
  QToolBar* speedDock = Dock(kSpeedBarId);
  if (!toolBar_ || !toolDock || !speedDock) return;
  // The dock adds its handle and margins around the bar.
  const int dockExtra = toolDock->sizeHint().width() - toolBar_->sizeHint().width();
  const int toolWidth = dockExtra + toolBar_->Model().OneRowWidth();
  const int room = width();
  const bool apart = toolWidth + speedDock->sizeHint().width() > room && height() >= kSpeedRowMinFrameHeight;
  if (apart && !speedBarApart_ && toolBarArea(speedDock) == toolBarArea(toolDock) && !toolBarBreak(speedDock)) {
    insertToolBarBreak(speedDock);
    speedBarApart_ = true;
  } else if (!apart && speedBarApart_) {
    removeToolBarBreak(speedDock);
    speedBarApart_ = false;
  }
  toolBar_->SetAvailableWidth(toolWidth > room ? room - dockExtra : 0);
}

QToolBar* CWndMain::Dock(int barId) const { return findChild<QToolBar*>(QString("Bar%1").arg(barId)); }

int CWndMain::OnCreate() {
  const uint32_t owner = frame_->WindowId();

  // The status bar: the status line stretching, the selection summary as wide as its text.
  auto* status = new QStatusBar(this);
  SetControlId(status, AFX_IDW_STATUS_BAR);
  pane0_ = new QLabel(FromUtf8(frame_->StatusText()), status);
  SetControlId(pane0_, ID_STATUS_PROGRESS);
  pane1_ = new QLabel(status);
  SetControlId(pane1_, ID_STATUS_SELECTION);
  status->addWidget(pane0_, 1);
  status->addPermanentWidget(pane1_);
  setStatusBar(status);

  // The menu bar shows the frame's menu; its images are the ones the menus show.
  menu_ = resources_.mainMenu ? resources_.mainMenu() : nullptr;
  menuBar_ = new CCtrlCoolMenuBar(this);
  if (!menu_ || !menuBar_->Create(this, kMenuBarId, owner)) return -1;
  menuBar_->Model().Resources().SetImageSize(16, 16);
  if (!menuBar_->AddImages(resources_.menuImages, resources_.menuImageIds)) return -1;
  menuBar_->LoadToolBar(resources_.menuImageIds);
  menuBar_->SetPopupInit([this](Menu& popup) { UpdateMenuStates(popup); });
  // While an entry of its menus is highlighted the status bar shows its command's prompt.
  menuBar_->MenuModel().SetEntryTexts(&CommandTableTexts::Instance());

  // The tool bar with tool tips: each button's tip, and its command's prompt in the status bar
  // while the pointer rests on it, come from the string table.
  toolBar_ = new CCtrlCoolToolBar(this);
  if (!toolBar_->Create(this, kToolBarId, owner)) return -1;
  toolBar_->Model().SetCommandTexts(&CommandTableTexts::Instance());
  toolBar_->SetGripper(true);
  toolBar_->SetHeight(43, false);
  toolBar_->Model().Resources().SetImageSize(32, 32);
  if (!toolBar_->AddImages(resources_.toolBarImages, resources_.toolBarIds)) return -1;
  if (!toolBar_->AddToolBarButtons(resources_.toolBarIds, 39, 37)) return -1;

  notifyBar_ = new CCtrlCoolUserNotify(this);
  if (!notifyBar_->Create(this, kNotifyBarId, owner)) return -1;
  notifyBar_->SetGripper(false);
  notifyBar_->Model().SetMainWindow(this);
  speedBar_ = new CCtrlCoolNetworkSpeed(this);
  if (!speedBar_->Create(this, kSpeedBarId, owner)) return -1;
  speedBar_->SetGripper(true);

  // The menu shows only in the menu bar, drawn by the program.
  menuBar_->SetMenu(nullptr);
  menuBar_->SetMenu(menu_.get());
  CCoolMenu::Install();
  CCoolMenu::SetResources(menuBar_);
  // Checked entries without an image of their own show a check mark of the menus' images.
  CCoolMenu::Instance().Model().SetCheckImage(menuBar_->AddImage(CheckMarkImage(menuBar_->Model().Resources().ImageWidth())));
  CCoolMenu::Instance().Model().ConvertMenu(*menu_, false);
  setMenuBar(nullptr);

  // Menu, tool and speed bars dock at the top or bottom, the notification at the bottom only;
  // the speed graph shares the tool bar's row, right after it.
  const Qt::ToolBarAreas topOrBottom = Qt::TopToolBarArea | Qt::BottomToolBarArea;
  addToolBar(Qt::TopToolBarArea, DockBar(menuBar_, kMenuBarId, 274, topOrBottom, false));
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, DockBar(toolBar_, kToolBarId, 275, topOrBottom, true));
  addToolBar(Qt::TopToolBarArea, DockBar(speedBar_, kSpeedBarId, IDS_NETWORK_SPEED, topOrBottom, true));
  addToolBar(Qt::BottomToolBarArea, DockBar(notifyBar_, kNotifyBarId, 277, Qt::BottomToolBarArea, false));

  notifyBar_->SetForwardMouse(true);
  menuBar_->SetForwardMouse(true);
  notifyBar_->SetBoldText(true);
  menuBar_->SetGripper(false);
  frame_->SetUserNotify("", 0);

  setMinimumSize(kFrameMinWidth, kFrameMinHeight);
  qApp->installEventFilter(this);
  // The close box while a command's box is up: a close as the box's Cancel, not lost.
  windowSystemClose_ = std::make_unique<WindowSystemClose>(*this, [this] { OnClose(); });
  // The command-update pass, whenever the event loop has handled what was waiting.
  if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, this, [this] { RunCommandUpdate(); });
  return 0;
}

int CWndMain::OnCreateClient() {
  auto* splitter = new CSplitterWndLimited(this);
  splitter->setOrientation(Qt::Horizontal);
  splitter_ = splitter;
  SetControlId(splitter_, kFirstPaneId);
  splitter_->setChildrenCollapsible(true);
  QWidget* panels = factories_.makePanelHost ? factories_.makePanelHost(splitter_) : new QWidget(splitter_);
  QWidget* view = factories_.makeHomeView ? factories_.makeHomeView(splitter_) : new QWidget(splitter_);
  panels->resize(kPanelWidth, 100);
  view->resize(100, 100);
  splitter_->addWidget(panels);
  splitter_->addWidget(view);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  // The bar cannot be dragged left of x = 298; the program may still hide the panels.
  splitter->SetLeftLimit(kPanelLeftLimit);
  gHomePanel = panels;
  gHomeView = view;
  const int column0 = MainFrameLogic::ActivityPanelVisible() ? kPanelWidth : 0;
  splitter_->setSizes({column0, 100});
  setCentralWidget(splitter_);

  clipboard_ = std::make_unique<QtClipboard>();
  results_ = new CDlgListCtrlErrWarn(this, *clipboard_, [](const std::string&) {});
  return 1;
}

void CWndMain::RestoreLayout() {
  QScreen* screen = QGuiApplication::primaryScreen();
  const QSize size = screen ? screen->size() : QSize(1024, 768);
  RestoreLayout(size.width(), size.height());
}

void CWndMain::RestoreLayout(int screenWidth, int screenHeight) { frame_->RestoreLayout(screenWidth, screenHeight); }

void CWndMain::InstallMenus() { CCoolMenu::Install(); }

void CWndMain::FocusAssetList() {
  if (gHomeView) gHomeView->setFocus();
}

void CWndMain::OnDestroy() {
  if (destroyed_) return;
  destroyed_ = true;
  frame_->OnDestroy();
}

void CWndMain::OnSysCommand(uint32_t command, int key) {
  OnSysCommandKey(command, key);
  // The window system's own processing of the command: nothing further here.
}

void CWndMain::OnInitMenuPopup(Menu& popup) { CCoolMenu::Instance().Model().ConvertMenu(popup, true); }

ItemSize CWndMain::OnMeasureItem(const MenuItemState& item) { return CCoolMenu::Instance().Model().MeasureItem(item); }

void CWndMain::OnDrawItem(Painter& p, const MenuItemState& item, int width, int height) {
  CCoolMenu::Instance().Model().DrawItem(p, item, width, height);
}

int CWndMain::OnSecondInstance() {
  return static_cast<int>(QtWindowing::Instance().GetDispatcher().Send(frame_->WindowId(), {WM_SECOND_INSTANCE, 0, 0}));
}

void CWndMain::ClearResults() { results_->Rows().Clear(); }

void CWndMain::ShowResults(size_t successCount, uint32_t titleId) { results_->ShowResults(successCount, titleId); }

void CWndMain::ShowResultsLog(ResultsLog& log) { results_->Rows().AppendLog(log); }

void CWndMain::ReportChangedAssets(const std::vector<KUID>& kuids) {
  if (commands_) commands_->Router().ReportChanged(kuids);
}

AssetRef CWndMain::OpenAssetForEdit(const AssetListItem& item, uint32_t failureId, uint32_t successId,
                                    const AssetOpener& open) {
  return gantrel::OpenAssetForEdit(results_->Rows(), item, failureId, successId, open);
}

bool CWndMain::OpenFile(const std::string& path) { return openFile_ ? openFile_(path) : false; }

void CWndMain::HandleWebRequest(const std::string& request) {
  if (webRequest_) webRequest_(request);
}

void CWndMain::RestoreAndRaise() {
  if (isMinimized()) showNormal();
  RaiseWindow(this);
  activateWindow();
}

void CWndMain::RunCommandUpdate() {
  // The rules read the database: not once it is being closed.
  if (updating_ || !pane0_ || destroyed_ || frame_->IsInFinalStage()) return;
  updating_ = true;
  CommandStates& states = frame_->FrameCommandStates();
  PaneUI status, summary;
  states.UpdateCommand(ID_STATUS_PROGRESS, status);
  if (status.changed && pane0_->text() != FromUtf8(status.text)) pane0_->setText(FromUtf8(status.text));
  states.UpdateCommand(ID_STATUS_SELECTION, summary);
  if (summary.changed) SetSelectionPane(summary.text);
  toolBar_->OnUpdateCmdUI(states);
  updating_ = false;
}

void CWndMain::AttachCommands(CGantrelApp& app) {
  if (!commands_) commands_ = std::make_unique<CWndMainCommands>(*this, app);
}

void CWndMain::SetSelectionRating(int stars) {
  if (commands_ && stars >= 0 && stars <= 5) commands_->Router().Execute(cmd::Rating0 + stars);
}

void CWndMain::UpdateMenuStates(Menu& popup) {
  if (!commandStates_) return;
  for (MenuItem& item : popup.Items()) {
    if (item.IsSeparator()) continue;
    if (item.submenu) {
      UpdateMenuStates(*item.submenu);
      continue;
    }
    // An entry nothing handles is disabled.
    CommandState state;
    const bool handled = frame_->FrameCommandStates().UpdateCommand(item.id, state);
    item.enabled = handled && state.enabled;
    item.checked = state.check == 1;
  }
}

void CWndMain::SetSelectionPane(const std::string& text) {
  const QString t = FromUtf8(text);
  if (pane1_->text() == t) return;
  pane1_->setText(t);
  // As wide as its text in the frame's font, no margin.
  pane1_->setContentsMargins(0, 0, 0, 0);
  pane1_->setFixedWidth(QFontMetrics(font()).horizontalAdvance(t));
}

int CWndMain::ClientWidth() { return centralWidget() ? centralWidget()->width() : width(); }

// ---- FrameWindow ----

void CWndMain::MoveFrame(const Rect& r) {
  setGeometry(r.left, r.top, r.Width(), r.Height());
  RaiseWindow(this);
}

std::string CWndMain::SaveBarState() {
  // The row of its own that a narrow frame gave the speed graph is not the user's choice: the
  // state keeps the graph beside the tool bar, and the next size decides again.
  QToolBar* speedDock = Dock(kSpeedBarId);
  if (speedBarApart_ && speedDock) removeToolBarBreak(speedDock);
  const QByteArray state = saveState();
  if (speedBarApart_ && speedDock) insertToolBarBreak(speedDock);
  return std::string(state.constData(), static_cast<size_t>(state.size()));
}

void CWndMain::LoadBarState(const std::string& state) {
  if (state.empty()) return;
  restoreState(QByteArray(state.data(), static_cast<qsizetype>(state.size())));
}

FrameState CWndMain::GetFrameState() {
  if (isMaximized()) return FrameState::Maximized;
  if (isMinimized()) return FrameState::Minimized;
  return FrameState::Normal;
}

void CWndMain::ShowNormal() {
  if (isMaximized() || isMinimized()) showNormal();
}

bool CWndMain::GetNormalRect(Rect& r) {
  QRect g = normalGeometry();
  if (!g.isValid()) g = geometry();
  if (!g.isValid()) return false;
  r = Rect::FromSize(g.x(), g.y(), g.width(), g.height());
  return true;
}

void CWndMain::ApplyPlacement(const WindowPlacement& p) {
  const Rect& n = p.normal;
  if (n.Width() > 0 && n.Height() > 0) setGeometry(n.left, n.top, n.Width(), n.Height());
}

void CWndMain::ShowAndActivate() {
  showNormal();
  RaiseWindow(this);
  activateWindow();
  repaint();
}

void CWndMain::CloseFrame() {
  OnDestroy();
  closing_ = true;
  close();
  if (exit_) exit_();
}

void CWndMain::StopFrameWorkers() {
  if (commands_) commands_->Commands().StopReading();
}

int CWndMain::PanelColumnWidth() {
  const QList<int> sizes = splitter_ ? splitter_->sizes() : QList<int>();
  return sizes.isEmpty() ? 0 : sizes[0];
}

void CWndMain::ShowNotifyBar(bool show) {
  if (QToolBar* dock = Dock(kNotifyBarId)) dock->setVisible(show);
  if (layout()) layout()->activate();
}

void CWndMain::SetNotifyColours(Colour top, Colour bottom, Colour text) { notifyBar_->SetColours(top, bottom, text); }

void CWndMain::SetNotifyText(const std::string& text, uint32_t clickMessage) {
  notifyBar_->SetText(text, clickMessage);
  notifyBar_->repaint();
}

void CWndMain::SetStatusLine(const std::string& text) {
  if (!pane0_) return;
  pane0_->setText(FromUtf8(text));
  statusBar()->repaint();
}

void CWndMain::RefreshSpeedBar() { speedBar_->Refresh(); }

void CWndMain::ShiftSpeedBar() { speedBar_->Shift(); }

bool CWndMain::OpenMenuByMnemonic(char key) {
  // The popup opens from the menu bar's own message, once the key's events are done.
  return menuBar_->OpenByMnemonic(key);
}

// ---- events ----

void CWndMain::closeEvent(QCloseEvent* event) {
  if (closing_) {
    event->accept();
    return;
  }
  // The close box: the first stage of closing; the window goes later.
  event->ignore();
  OnClose();
}

void CWndMain::resizeEvent(QResizeEvent* event) {
  FitBarsToWidth();
  QMainWindow::resizeEvent(event);
  OnSize();
}

void CWndMain::changeEvent(QEvent* event) {
  if (event->type() == QEvent::ThemeChange) OnThemeChanged();
  QMainWindow::changeEvent(event);
}

bool CWndMain::eventFilter(QObject* watched, QEvent* event) {
  // Alt pressed and released alone, or Alt with a letter, in this window: the keyboard menu.
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride &&
      type != QEvent::Shortcut)
    return false;
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w->window() != this) return false;
  // A control the user cannot see (its panel column pushed to no width) takes no shortcut.
  if (type == QEvent::Shortcut) return w->visibleRegion().isEmpty();
  auto* key = static_cast<QKeyEvent*>(event);
  if (type == QEvent::ShortcutOverride) {
    // Every key press comes here first, also one a control's shortcut then takes (and whose
    // press this filter never sees): after any key but Alt, Alt's release opens nothing.
    if (key->key() == Qt::Key_Alt) return false;
    altAlone_ = false;
    // A menu's letter belongs to the menu bar: claimed here, it comes back as the key press
    // below instead of pressing a panel's button of the same mnemonic.
    if (key->modifiers() == Qt::AltModifier && !key->text().isEmpty() && menuBar_) {
      const QChar c = key->text().at(0).toLower();
      if (c.unicode() < 0x80 && menuBar_->HasMnemonic(c.toLatin1())) {
        key->accept();
        return true;
      }
    }
    return false;
  }
  if (type == QEvent::KeyPress) {
    if (key->key() == Qt::Key_Alt && !key->isAutoRepeat()) {
      altAlone_ = true;
      return false;
    }
    altAlone_ = false;
    if (key->modifiers() == Qt::AltModifier && !key->text().isEmpty()) {
      const QChar c = key->text().at(0).toLower();
      if (c.unicode() < 0x80) return OnSysCommandKey(SC_KEYMENU, c.toLatin1());
    }
    return false;
  }
  if (key->key() == Qt::Key_Alt && altAlone_ && !key->isAutoRepeat()) {
    altAlone_ = false;
    return OnSysCommandKey(SC_KEYMENU, 0);
  }
  return false;
}

}  // namespace gantrel::qt
