#include "CWndMainCommands.h"

#include "panels/CConfigViewDlg.h"
#include "panels/CDlgKeywords.h"
#include "panels/CDlgListCtrlErrWarn.h"
#include "frame/CDlgPleaseWait.h"
#include "app/CGantrelApp.h"
#include "frame/CWndMain.h"
#include "frame/CCtrlCoolBar.h"
#include "CWndMainTools.h"
#include "CommandActions.h"
#include "panels/HomePanelAccess.h"
#include "search/HomeViewAccess.h"
#include "frame/DialogSupport.h"
#include "frame/QtWindowing.h"
#include "frame/ThreadHandover.h"
#include "search/SearchDialogAccess.h"
#include "app/StringTable.h"

#include "platform/Debug.h"

#include <QApplication>
#include <QLayout>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <chrono>
#include "frame/ModalLoop.h"

namespace gantrel::qt {

namespace {

// The main list while there is no main view: no rows, nothing selected.
class NoAssetList : public CommandAssetList {
 public:
  std::vector<size_t> SelectedRows() override { return {}; }
  AssetListItem Item(size_t) override { return {}; }
  void WriteItem(const AssetListItem&) override {}
  void RemoveRow(size_t) override {}
  void UpdateRowCount() override {}
  void UpdateSelectedItems() override {}
  size_t RowCount() override { return 0; }
  SelectedAssets ReadSelection() override { return {}; }
  std::vector<AssetListItem> SelectedItems() override { return {}; }
  void Deselect(size_t) override {}
  void DeselectAssets(const std::vector<KUID>&) override {}
};

// How often an idle program looks for a new selection to ask ahead, and how long one slice of
// asking keeps the events waiting.
constexpr int kAskAheadPollMs = 250;
constexpr int kAskAheadSliceMs = 10;

NoAssetList& EmptyList() {
  static NoAssetList list;
  return list;
}

bool InWidget(QWidget* w, QWidget* area) {
  for (; w; w = w->parentWidget())
    if (w == area) return true;
  return false;
}

}  // namespace

// ---- the main view's link

CommandTarget* CWndMainCommands::ViewLink::Target() const {
  HomeViewAccess* view = app_.GetHomeView();
  return view ? view->GetCommandTarget() : nullptr;
}

bool CWndMainCommands::ViewLink::Handles(int id) const {
  CommandTarget* t = Target();
  return t && t->Handles(id);
}

void CWndMainCommands::ViewLink::OnUpdate(int id, CommandUI& ui) {
  if (CommandTarget* t = Target()) t->OnUpdate(id, ui);
}

void CWndMainCommands::ViewLink::OnCommand(int id, ChangedAssets& changed) {
  if (CommandTarget* t = Target()) t->OnCommand(id, changed);
}

bool CWndMainCommands::ViewLink::MayRunNow(int id) {
  CommandTarget* t = Target();
  return t && t->MayRunNow(id);
}

// ---- set-up

CWndMainCommands::CWndMainCommands(CWndMain& wnd, CGantrelApp& app)
    : AppCommandHost(app), wnd_(wnd), view_(app), commands_(*this), application_(app) {
  router_.SetChain({&view_, &commands_, &application_});
  // What each command changed, read again in the main list and every panel once it returns.
  router_.SetRefresh([this](const std::vector<KUID>& kuids) { RefreshAssets(kuids); });
  wnd_.SetCommandStates(&router_);
  wnd_.SetCommandHandler([this](uint32_t id) { return router_.Execute(static_cast<int>(id)); });
  // The frame's keys: in the panel column its controls keep them, elsewhere in the frame they
  // run their commands.
  keys_ = std::make_unique<CommandActions>(router_);
  keys_->InstallKeys(&wnd_, [](QWidget* focus) {
    return gHomePanel && InWidget(focus, gHomePanel) ? KeyFocus::PanelColumn : KeyFocus::MainArea;
  });
  // The launching, package and reskin commands, opened files and web requests.
  tools_ = std::make_unique<CWndMainTools>(wnd_, *this, app);
  // The answers the menus' rules want of a new selection's files are asked a slice at a time
  // between the events, so that the menu opened next finds them kept; with nothing left to ask
  // the timer only looks for a new selection now and then.
  askAhead_ = std::make_unique<QTimer>();
  askAhead_->setInterval(kAskAheadPollMs);
  QObject::connect(askAhead_.get(), &QTimer::timeout, [this] {
    const bool more = commands_.AskAhead(std::chrono::milliseconds(kAskAheadSliceMs));
    askAhead_->setInterval(more ? 0 : kAskAheadPollMs);
  });
  askAhead_->start();
}

CWndMainCommands::~CWndMainCommands() {
  askAhead_.reset();
  tools_.reset();
  keys_.reset();
  wnd_.SetCommandHandler(nullptr);
  wnd_.SetCommandStates(nullptr);
}

// ---- work handed back to the window thread

void CWndMainCommands::PostToWindow(std::function<void()> work) { PostToThreadOf(&wnd_, std::move(work)); }

void CWndMainCommands::CommandStatesChanged(const std::vector<int>& ids) { UpdateShownMenus(router_, ids); }

// ---- the views

CommandAssetList& CWndMainCommands::AssetList() {
  HomeViewAccess* view = app_.GetHomeView();
  CommandAssetList* list = view ? view->GetCommandList() : nullptr;
  return list ? *list : EmptyList();
}

bool CWndMainCommands::IsReportView() {
  HomeViewAccess* view = app_.GetHomeView();
  return !view || view->IsReportView();
}

namespace {

// Whether the keyboard focus is where the click that gave a command from the frame's menu or
// tool bar left it: on that bar (a click gives the bars the focus), or nowhere.
bool FocusOnAFrameBar() {
  QWidget* focus = QApplication::focusWidget();
  return !focus || dynamic_cast<CCtrlCoolBar*>(focus) != nullptr;
}

}  // namespace

// A change of view given from a bar leaves the keyboard in the list, shown in the other view;
// given by a key, the list keeps the focus it had (the list's own change of view keeps it).
void CWndMainCommands::SetTextView() {
  HomeViewAccess* view = app_.GetHomeView();
  if (!view) return;
  const bool toList = FocusOnAFrameBar();
  view->SetTextView();
  if (toList) view->FocusList();
}

void CWndMainCommands::SetThumbnailView() {
  HomeViewAccess* view = app_.GetHomeView();
  if (!view) return;
  const bool toList = FocusOnAFrameBar();
  view->SetThumbnailView();
  if (toList) view->FocusList();
}

void CWndMainCommands::RefreshAssets(const std::vector<KUID>& kuids) {
  if (HomeViewAccess* view = app_.GetHomeView()) view->RefreshAssets(kuids);
}

void CWndMainCommands::RebuildFilterTabs(bool apply) { wnd_.Views().RebuildFilterTabs(apply); }

void CWndMainCommands::AddSelectionToDownloads() {
  if (HomePanelAccess* panel = app_.GetHomePanel()) panel->AddSelectionToDownloads();
}

void CWndMainCommands::AddSelectionToUploads() {
  if (HomePanelAccess* panel = app_.GetHomePanel()) panel->AddSelectionToUploads();
}

void CWndMainCommands::ShowSelectionDetails() {
  if (HomePanelAccess* panel = app_.GetHomePanel()) panel->OpenSelectionDetails();
}

void CWndMainCommands::AddSelectionToArchiver() {
  if (HomePanelAccess* panel = app_.GetHomePanel()) panel->AddSelectionToArchiver();
}

void CWndMainCommands::ApplySearch() {
  if (SearchDialogAccess* search = app_.GetSearchDialog()) search->ApplySearch();
}

bool CWndMainCommands::RunSettingsDialog() { return wnd_.Views().RunSettingsDialog(0); }

void CWndMainCommands::ShowDependencies(const std::vector<AssetListItem>& items) {
  wnd_.Views().ShowDependencies(items);
}

// ---- the frame

ResultsList& CWndMainCommands::Results() { return wnd_.Results().Rows(); }

Clipboard& CWndMainCommands::GetClipboard() {
  static QtClipboard clipboard;
  return clipboard;
}

QWidget* CWndMainCommands::Bar(FrameBar bar) const {
  switch (bar) {
    case FrameBar::ToolBar: return wnd_.Dock(CWndMain::kToolBarId);
    case FrameBar::NetworkSpeed: return wnd_.Dock(CWndMain::kSpeedBarId);
    case FrameBar::StatusBar: return wnd_.statusBar();
  }
  return nullptr;
}

bool CWndMainCommands::IsBarVisible(FrameBar bar) {
  QWidget* w = Bar(bar);
  return w && !w->isHidden();
}

void CWndMainCommands::ShowBar(FrameBar bar, bool show) {
  if (QWidget* w = Bar(bar)) w->setVisible(show);
  if (wnd_.layout()) wnd_.layout()->activate();
}

int CWndMainCommands::ActivityColumnWidth() { return wnd_.PanelColumnWidth(); }

void CWndMainCommands::SetActivityColumnWidth(int width) {
  QSplitter* splitter = wnd_.Splitter();
  if (!splitter) return;
  const QList<int> sizes = splitter->sizes();
  int total = 0;
  for (int s : sizes) total += s;
  width = std::max(width, 0);
  splitter->setSizes({width, std::max(total - width, 0)});
}

void CWndMainCommands::PaintNow() { wnd_.repaint(); }

void CWndMainCommands::CloseFrame() { wnd_.OnClose(); }

// ---- dialogs

void CWndMainCommands::RunKeywordsDialog() {
  std::vector<KUID> selection;
  for (const SelectedAssets::Asset& asset : AssetList().ReadSelection().assets) selection.push_back(asset.kuid);
  CDlgKeywords dialog(&wnd_, std::move(selection));
  ModalLoop::Exec(dialog);
}

void CWndMainCommands::RunConfigViewer(const std::string& text) {
  CConfigViewDlg dialog(&wnd_);
  dialog.m_text = text;
  ModalLoop::Exec(dialog);
}

void CWndMainCommands::ShowInfoMessage(const std::string& text, const std::string& caption) {
  platform::ShowMessageBox(text.c_str(), caption.c_str(), platform::mb::Ok | platform::mb::IconInformation);
}

bool CWndMainCommands::AskYesNo(const std::string& text) {
  const std::string caption = LoadString(IDS_APP_TITLE);
  return platform::ShowMessageBox(text.c_str(), caption.c_str(), platform::mb::YesNo | platform::mb::IconQuestion) ==
         platform::mb::IdYes;
}

void CWndMainCommands::ShowResultsWindow(int titleId) {
  CDlgListCtrlErrWarn& results = wnd_.Results();
  results.setWindowTitle(FromUtf8(LoadString(static_cast<uint32_t>(titleId))));
  results.ShowCentred();
}

std::unique_ptr<BatchProgress> CWndMainCommands::OpenWaitDialog(int textId, bool& cancel) {
  auto wait = std::make_unique<CDlgPleaseWait>(&wnd_);
  wait->SetText(LoadString(static_cast<uint32_t>(textId)));
  wait->SetCancelFlag(&cancel);
  wait->show();
  return wait;
}

void CWndMainCommands::RunToolCommand(int id, ChangedAssets& changed) {
  if (toolCommand_) toolCommand_(id, nullptr, changed);
}

void CWndMainCommands::RunToolCommandOn(int id, const std::vector<AssetListItem>& taken, ChangedAssets& changed) {
  if (toolCommand_) toolCommand_(id, &taken, changed);
}

}  // namespace gantrel::qt
