// The engine's and the database's headers come before Qt's (a member name of theirs is a Qt
// macro).
#include "archives/KELArchiveTable.h"
#include "files/TFile.h"
#include "lifecycle/KELInstallAssets.h"
#include "search/KELAssetAttributes.h"

#include "CDlgDownloads.h"

#include "app/AppProfile.h"
#include "frame/CCtrlCoolNetworkSpeed.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "app/CGantrelApp.h"
#include "panels/CListCtrlAssetsPanel.h"
#include "downloads/CQRLBannerDownloader.h"
#include "panels/CQRLDependencyExpander.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/CDlgListCtrlErrWarn.h"
#include "panels/CWndActivity.h"
#include "frame/CWndMain.h"
#include "images/DIBImage.h"
#include "frame/DialogSupport.h"
#include "search/HomeViewAccess.h"
#include "NetworkSettings.h"
#include "panels/PanelAssetLookups.h"
#include "panels/PanelDialogFactories.h"
#include "panels/PanelHostServices.h"
#include "panels/PanelToolDialogs.h"
#include "panels/PanelWorkerHost.h"
#include "frame/QtWindowing.h"
#include "frame/ThreadHandover.h"
#include "log/ResultsLog.h"
#include "app/StringTable.h"
#include "downloads/Transfers.h"
#include "frame/UserNotifyMessage.h"
#include "platform/Debug.h"
#include "commands/CommandInFlight.h"
#include "frame/ModalLoop.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <cmath>

namespace gantrel::qt {
namespace {

constexpr uint32_t IDS_READY = 57345;
// The initial size: it fits the panel column (295 pixels). Below it the list would give up its
// room first, so that the state, the summary and the buttons show whole; any more height is the
// list's. The least height adds what the list needs to show a few rows.
constexpr int kWidth = 280;
constexpr int kHeight = 90;
// Where the list starts: the banner's top (the list moves below the banner while it shows).
constexpr int kListTop = 40;
constexpr int kSmallIcon = 16;
// Options of a package installed from the queue: replace what is there, and commit.
constexpr uint32_t kInstallOptions = 6;

CDlgDownloads*& CurrentDialog() {
  static CDlgDownloads* dialog = nullptr;
  return dialog;
}

CGantrelApp* App() { return CGantrelApp::Current(); }

// Runs work on the widget's thread; dropped when the widget is gone by then.
void OnThreadOf(QObject* context, std::function<void()> work) {
  PostToThreadOf(context, std::move(work));
}

// The panel lists' dependency workers report to the windows by posting here.
class ProgramWorkerHost : public PanelWorkerHost {
 public:
  explicit ProgramWorkerHost(CListCtrlAssetsPanel* list) : list_(list) {}
  void SetStatusText(const std::string& text) override {
    OnThreadOf(list_, [list = list_, text] {
      if (auto* main = dynamic_cast<CWndMain*>(list->window())) main->SetStatusText(text);
    });
  }
  void SetStateText(const std::string& text) override {
    OnThreadOf(list_, [text] {
      if (CDlgDownloads* dialog = CDlgDownloads::Current()) dialog->SetStateTextFromWorker(text);
    });
  }
  void PostToPanel(uint32_t message, intptr_t param) override {
    OnThreadOf(list_, [list = list_, message, param] { list->NotifyPanel(message, param); });
  }
  void PostToList(uint32_t message, intptr_t param) override {
    QtWindowing::Instance().GetDispatcher().Post(list_->WindowId(), {message, 0, param});
  }
  // The list's own window calls carry themselves to its thread.
  void RedrawItem(int index) override { list_->RedrawItem(list_->ItemIndexToRow(index)); }
  void UpdateItemCount() override { list_->UpdateItemCount(); }
  void RefreshInMainView(const KUID& kuid) override {
    OnThreadOf(list_, [list = list_, kuid] {
      if (auto* main = dynamic_cast<CWndMain*>(list->window())) main->ReportChangedAssets({kuid});
    });
  }
  void ConnectionProblem(uint32_t stringId) override {
    OnThreadOf(list_, [list = list_, stringId] {
      if (App()) App()->PlaySoundEvent("Connection Error");
      if (auto* main = dynamic_cast<CWndMain*>(list->window())) {
        // As the frame's notification message: its 30-second timer releases the held workers,
        // and the row is tried again.
        main->OnUserNotifyMessage(NewNotifyText(LoadString(stringId)), WM_INTERNET_SETTINGS);
        main->SetStatusText(LoadString(IDS_READY));
      }
      if (App()) App()->HoldPanelWorkers();
    });
    // Held at once: the worker must not pick the next row before the posted hold arrives.
    if (list_->Panel().Expander()) list_->Panel().Expander()->Held = true;
  }

 private:
  CListCtrlAssetsPanel* list_;
};

// A panel list's worker with the program's host; the host lives as long as the worker.
class ProgramExpander : private ProgramWorkerHost, public CQRLDependencyExpander {
 public:
  ProgramExpander(CListCtrlAssetsPanel* list, std::string serviceHost)
      : ProgramWorkerHost(list),
        CQRLDependencyExpander(*this, Transfers::Network(), PanelAssetLookups::Database(), std::move(serviceHost)) {
    AttachList(list);
  }
};

}  // namespace

// The busy animation while the queue runs: a ring of dots turning.
class BusyAnimation : public QWidget {
 public:
  explicit BusyAnimation(QWidget* parent) : QWidget(parent) {
    timer_.setInterval(120);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] {
      step_ = (step_ + 1) % 8;
      update();
    });
  }
  void Play(bool on) {
    if (on) {
      timer_.start();
    } else {
      timer_.stop();
      step_ = 0;
    }
    setVisible(on);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double radius = std::min(width(), height()) / 2.0 - 3.0;
    for (int i = 0; i < 8; ++i) {
      const double angle = (i * 45.0) * 3.14159265358979 / 180.0;
      const int shade = 60 + ((i - step_ + 8) % 8) * 24;
      p.setBrush(QColor(shade, shade, 255 - shade / 2));
      p.setPen(Qt::NoPen);
      p.drawEllipse(centre + QPointF(std::cos(angle) * radius, std::sin(angle) * radius), 2.5, 2.5);
    }
  }

 private:
  QTimer timer_;
  int step_ = 0;
};

CDlgDownloads::CDlgDownloads(QWidget* parent, Transfers* transfers)
    : CAutoSizingDialog(kTemplateId, parent),
      windowId_(QtWindowing::Instance().NewWindowId()),
      transfers_(transfers ? *transfers : Transfers::Network()) {
  resize(kWidth, kHeight);
  BuildControls();
  DownloadsView& view = *this;
  DownloadsServices& services = *this;
  queue_ = std::make_unique<DownloadQueue>(list_->Panel(), view, services, transfers_);
  CurrentDialog() = this;
}

CDlgDownloads::~CDlgDownloads() {
  if (CurrentDialog() == this) CurrentDialog() = nullptr;
  StopWorkers();
  queue_->SaveList();
  list_->StopWorkers();
  queue_.reset();
}

void CDlgDownloads::StopWorkers() {
  stopped_ = true;
  QtWindowing::Instance().Timers().KillWindowTimers(windowId_);
  if (bannerWorker_) {
    bannerWorker_->SetEnding();
    bannerWorker_->StopAndDelete();
    bannerWorker_ = nullptr;
  }
  queue_->SetBannerWorker(nullptr);
}

CDlgDownloads* CDlgDownloads::Current() { return CurrentDialog(); }

CDlgDownloads* CDlgDownloads::CreateChild(QWidget* parent) {
  auto* dialog = new CDlgDownloads(parent);
  dialog->setWindowFlags(Qt::Widget);
  dialog->setModal(false);
  dialog->OnInitDialog();
  return dialog;
}

void CDlgDownloads::BuildControls() {
  auto label = [this](int id, const char* text) {
    auto* l = new QLabel(text, this);
    NameControl(l, id);
    return l;
  };
  state_ = label(kStateText, "IDLE");
  summary_ = label(kSummary, "Empty");
  banner_ = label(kBanner, "");
  speedCaption_ = label(kSpeedCaption, "Current Speed:");
  speedValue_ = label(kSpeedValue, "0.00 KBps");
  start_ = new QPushButton("&Start", this);
  NameControl(start_, kStart);
  clear_ = new QPushButton("&Clear", this);
  NameControl(clear_, kClear);
  list_ = new CListCtrlAssetsPanel(this);
  NameControl(list_, kList);
  animation_ = new BusyAnimation(this);
  NameControl(animation_, kAnimation);

  stateFont_ = font();
  stateFont_.setPointSize(12);
  stateFont_.setBold(true);
  state_->setFont(stateFont_);
  state_->setGeometry(4, 2, kWidth - 8, 22);
  summary_->setGeometry(4, 24, kWidth - 8, 16);
  banner_->setGeometry(4, kListTop, DownloadQueue::kBannerWidth, DownloadQueue::kBannerHeight);
  animation_->setGeometry(4, kHeight - 30, 26, 26);
  // The speed's two lines, each a full line of the dialog's font, end at the bottom edge.
  const int line = fontMetrics().height();
  speedCaption_->setGeometry(34, kHeight - 2 - 2 * line, 100, line);
  speedValue_->setGeometry(34, kHeight - 2 - line, 100, line);
  list_->setGeometry(4, kListTop, kWidth - 8, std::max(0, speedCaption_->y() - 3 - kListTop));
  start_->setGeometry(kWidth - 140, kHeight - 30, 66, 24);
  clear_->setGeometry(kWidth - 70, kHeight - 30, 66, 24);
  animation_->setVisible(false);

  QObject::connect(start_, &QPushButton::clicked, this, [this] { OnStartStop(); });
  QObject::connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });
  QAbstractItemView* view = list_->ReportView();
  view->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint& at) {
    // The rows the menu acts on are those selected when it opens: the menu and Remove's question
    // run the window's events, and rows put in or chosen meanwhile are not what the user chose.
    RowHold chosen = list_->Panel().TakeSelection();
    if (chosen.Empty()) return;
    // The menu and what it runs (Remove asks first) are a command in flight.
    CommandInFlight::Scope command;
    QMenu menu(this);
    QAction* show = menu.addAction("&View in main list");
    QAction* remove = menu.addAction("&Remove");
    QAction* picked = ModalLoop::ExecMenu(menu, view->viewport()->mapToGlobal(at));
    if (picked == show) OnViewInMainList();
    if (picked == remove) RemoveChosen(chosen);
  });
}

bool CDlgDownloads::OnInitDialog() {
  // Runs once, whether called by the maker or by the first show.
  if (initialised_) return true;
  initialised_ = true;
  CAutoSizingDialog::OnInitDialog();
  // The size column holds every size whole; the name column gives up what it takes beyond its
  // 70 pixels, so that the four columns still fit the panel.
  const int sizeWidth = list_->SizeColumnWidth(70);
  list_->InsertColumn(0, LoadString(172), kColumnName, 0, 130 - (sizeWidth - 70), 0);
  list_->InsertColumn(1, "", kColumnStatus, 0, 32, 1);
  list_->InsertColumn(2, LoadString(177), kColumnSize, 0, sizeWidth, 2);
  list_->InsertColumn(3, "", kColumnPanelState, 0, 18, 3);
  list_->SetShowsCheckBoxes(true);
  list_->SetTreeMode(true);
  StripSwitches& switches = list_->GetStripSwitches();
  switches = StripSwitches{false, false, false, false, false};
  list_->Panel().installedOnly = false;
  list_->Initialise(true);
  list_->SetPanelNotify([this](uint32_t message, intptr_t row) { PostToPanel(message, row); });
  const struct {
    int id, horizontal, vertical;
  } anchors[] = {{kStateText, 1, 0},  {kBanner, 4, 0},      {kSummary, 2, 0},     {kList, 1, 1},
                 {kAnimation, 0, 2},  {kSpeedCaption, 4, 2}, {kSpeedValue, 4, 2}, {kStart, 4, 2},
                 {kClear, 4, 2}};
  for (const auto& a : anchors) AnchorControl(a.id, a.horizontal, a.vertical, 1);
  SetKeepMinimumHeight(true);
  queue_->SetState(0);
  HideBanner();
  queue_->ResetSpeed();
  auto* worker = new CQRLBannerDownloader(transfers_);
  if (worker->CreateThread(true)) {
    worker->SetThreadPriority(-15);
    worker->ResumeThread();
    bannerWorker_ = worker;
    queue_->SetBannerWorker(worker);
  } else {
    delete worker;
  }
  return true;
}

void CDlgDownloads::OnSize() {
  CAutoSizingDialog::OnSize();
  LayOutList();
}

void CDlgDownloads::LayOutList() {
  if (!list_ || !banner_ || !speedCaption_) return;
  // Below the banner when it shows, else from the banner's top; 3 pixels above the speed line.
  const int top = banner_->isVisible() ? banner_->geometry().bottom() + 1 + 2 : banner_->geometry().top();
  const int bottom = speedCaption_->geometry().top() - 3;
  list_->setGeometry(list_->x(), top, list_->width(), std::max(0, bottom - top));
}

int CDlgDownloads::MinimumHeight() const {
  // The list's room at the initial height: from its top down to 3 pixels above the speed line.
  const int listHeight = kHeight - 2 - 2 * fontMetrics().height() - 3 - kListTop;
  return LeastListDialogHeight(*list_, kHeight, listHeight);
}

int CDlgDownloads::GetPanelHeight() {
  return 10 * kSmallIcon + DownloadQueue::kBannerHeight + speedCaption_->height() + start_->height() +
         state_->height() + 4;
}

void CDlgDownloads::SetSummaryText(const std::string& text) { summary_->setText(FromUtf8(text)); }

void CDlgDownloads::EnableActionButtons(bool enable) {
  start_->setEnabled(enable);
  clear_->setEnabled(enable);
}

bool CDlgDownloads::ActionButtonsEnabled() const { return start_->isEnabled(); }

AssetListControl* CDlgDownloads::PanelList() { return list_; }

bool CDlgDownloads::HasExpander() const { return list_->Panel().Expander() != nullptr; }

void CDlgDownloads::PauseExpander() { list_->PauseExpander(); }

void CDlgDownloads::ResumeExpander() { list_->ResumeExpander(); }

void CDlgDownloads::UpdateState() {
  if (!queue_->IsRunning()) queue_->SetState(0);
  // The rotation keeps its pace while rows come and go; it stops with the last row.
  if (list_->GetCount() > 0) {
    if (!QtWindowing::Instance().Timers().IsSet(windowId_, kBannerTimer)) StartBannerTimer();
  } else {
    StopBannerTimer();
  }
}

void CDlgDownloads::AddSelectedItems() {
  CCtrlHomePanel* host = CCtrlHomePanel::Instance();
  if (!host) return;
  // The main list's rows are copied whole, as the archiver takes them: with their tick (the main
  // list's rows are ticked), so that Start fetches them. They are copied under the list lock,
  // and queued once it is let go (the queue reads the database, whose lock is never taken
  // under the list's).
  std::vector<CContentLabelItem> copies;
  {
    AssetListGuard guard;
    for (const CContentLabelItem* row : host->Services().MainSelection()) copies.push_back(*row);
  }
  std::vector<const CContentLabelItem*> rows;
  rows.reserve(copies.size());
  for (const CContentLabelItem& copy : copies) rows.push_back(&copy);
  queue_->AddItems(rows);
}

void CDlgDownloads::AddFromWebRequest(const std::string& text, int flag) { list_->SendToExpander(text, flag); }

void CDlgDownloads::SetStateTextFromWorker(const std::string& text) { SetStateText(text); }

void CDlgDownloads::OnRemoveSelected() { RemoveChosen(list_->Panel().TakeSelection()); }

void CDlgDownloads::RemoveChosen(const RowHold& chosen) {
  // Its question is a command in flight: a close while it is open answers No and comes after.
  CommandInFlight::Scope command;
  if (MiscSetting("ConfirmDeletes", 1) == 1 &&
      platform::ShowMessageBox(LoadString(IDS_CONFIRM_REMOVE_ROWS).c_str(), "",
                               platform::mb::YesNo | platform::mb::IconQuestion) != platform::mb::IdYes)
    return;
  // The rows chosen before the question go, as the rows themselves: the dependency worker puts
  // rows in while it is open, and a row that left meanwhile is passed over.
  queue_->RemoveItems(chosen);
}

void CDlgDownloads::OnViewInMainList() {
  std::string text;
  for (const KUID& kuid : list_->Panel().SelectedAssets()) {
    if (kuid.IsNull()) continue;
    if (!text.empty()) text += ",";
    text += kuid.GetString().Text();
  }
  if (text.empty()) return;
  if (DownloadsViewInMainList()) {
    DownloadsViewInMainList()(text);
  } else if (CCtrlHomePanel* host = CCtrlHomePanel::Instance()) {
    host->SearchByKUID(text);
  }
}

void CDlgDownloads::StartBannerTimer() {
  KillTimer(kBannerTimer);
  SetTimer(kBannerTimer, 5000);
}

void CDlgDownloads::StopBannerTimer() {
  KillTimer(kBannerTimer);
  HideBanner();
}

void CDlgDownloads::SetTimer(uint32_t id, uint32_t periodMs) {
  if (stopped_) return;
  QtWindowing::Instance().Timers().SetTimer(windowId_, id, periodMs, [this](uint32_t timer) {
    if (timer == kStepTimer) {
      queue_->OnStepTimer();
    } else if (timer == kBannerTimer) {
      queue_->OnBannerTimer();
    } else if (timer == kRestartTimer) {
      KillTimer(kRestartTimer);  // once
      queue_->OnRestartTimer();
    }
  });
}

void CDlgDownloads::KillTimer(uint32_t id) { QtWindowing::Instance().Timers().KillTimer(windowId_, id); }

CWndMain* CDlgDownloads::MainWindow() const { return dynamic_cast<CWndMain*>(window()); }

// ---- DownloadsView ----

void CDlgDownloads::SetStateText(const std::string& text) { state_->setText(FromUtf8(text)); }
void CDlgDownloads::SetCaptionIcon(int iconId) {
  captionIcon_ = iconId;
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* panel = dynamic_cast<CWndActivity*>(w)) {
      panel->SetTitleIcon(iconId);
      break;
    }
}

void CDlgDownloads::EnableStart(bool enable) { start_->setEnabled(enable); }
void CDlgDownloads::EnableClear(bool enable) { clear_->setEnabled(enable); }
void CDlgDownloads::SetStartText(const std::string& text) { start_->setText(FromUtf8(text)); }

void CDlgDownloads::ShowSpeed(bool show) {
  speedCaption_->setVisible(show);
  speedValue_->setVisible(show);
}

void CDlgDownloads::SetSpeedText(const std::string& text) { speedValue_->setText(FromUtf8(text)); }
void CDlgDownloads::PlayAnimation(bool play) { animation_->Play(play); }

void CDlgDownloads::SetStepTimer(bool on) {
  if (on) {
    SetTimer(kStepTimer, 100);
  } else {
    KillTimer(kStepTimer);
  }
}

void CDlgDownloads::StartRestartTimer() { SetTimer(kRestartTimer, 500); }

// The queue names the row by its place under its hold of the list lock; it is shown in the same
// hold.
void CDlgDownloads::SelectItem(int index) {
  AssetListGuard lock;
  list_->ClearSelection();
  list_->SelectRow(list_->ItemIndexToRow(index));
}

void CDlgDownloads::RedrawItem(int index) {
  AssetListGuard lock;
  list_->RedrawItem(list_->ItemIndexToRow(index));
}
void CDlgDownloads::UpdateItemCount() { list_->UpdateItemCount(); }

void CDlgDownloads::PostToPanel(uint32_t message, intptr_t param) {
  if (link_.panelWindow) QtWindowing::Instance().GetDispatcher().Post(link_.panelWindow, {message, 0, param});
  if (message == WM_PANEL_LIST_CHANGED || message == WM_PANEL_SUMMARY) UpdateState();
}

void CDlgDownloads::PostToList(uint32_t message, intptr_t param) {
  QtWindowing::Instance().GetDispatcher().Post(list_->WindowId(), {message, 0, param});
}

void CDlgDownloads::ShowBanner(const DIBImage& image) {
  const DIBPicture picture = image.MakeBitmap();
  QImage frame(reinterpret_cast<const uchar*>(picture.pixels.data()), picture.width, picture.height,
               picture.width * 4, QImage::Format_RGB32);
  banner_->setPixmap(QPixmap::fromImage(frame.copy()));
  banner_->resize(DownloadQueue::kBannerWidth, DownloadQueue::kBannerHeight);
  banner_->setVisible(true);
  LayOutList();
}

void CDlgDownloads::HideBanner() {
  banner_->setVisible(false);
  LayOutList();
}

// ---- DownloadsServices ----

void CDlgDownloads::PlaySound(const char* event) {
  if (App()) App()->PlaySoundEvent(event);
}

void CDlgDownloads::Notify(const std::string& text) {
  if (CWndMain* main = MainWindow()) main->SetUserNotify(text, 0);
}

void CDlgDownloads::NotifyColours(const std::string& text, Colour top, Colour bottom, Colour textColour) {
  if (CWndMain* main = MainWindow()) main->SetUserNotifyColours(text, 0, top, bottom, textColour);
}

void CDlgDownloads::ConnectionProblem(uint32_t stringId) {
  PlaySound("Connection Error");
  if (CWndMain* main = MainWindow()) {
    // As the frame's notification message: its 30-second timer releases the held workers.
    main->OnUserNotifyMessage(NewNotifyText(LoadString(stringId)), WM_INTERNET_SETTINGS);
    main->SetStatusText(LoadString(IDS_READY));
  }
  if (App()) App()->HoldPanelWorkers();
}

void CDlgDownloads::ClearResults() {
  if (CWndMain* main = MainWindow()) main->ClearResults();
}

void CDlgDownloads::ShowResultsLog(ResultsLog& log) {
  if (CWndMain* main = MainWindow()) main->ShowResultsLog(log);
}

size_t CDlgDownloads::ResultsCount() {
  CWndMain* main = MainWindow();
  return main ? main->Results().Rows().Count() : 0;
}

void CDlgDownloads::ShowResults(uint32_t titleId) {
  if (CWndMain* main = MainWindow()) main->ShowResults(static_cast<size_t>(0), titleId);
}

void CDlgDownloads::RefreshInMainView(const std::vector<KUID>& kuids) {
  // Assets a download changed: the frame refreshes them as it does a command's changes.
  if (CWndMain* main = MainWindow()) main->ReportChangedAssets(kuids);
}

int32_t CDlgDownloads::InstallPackage(const std::string& path, ResultsLog& log, std::vector<KUID>& installed) {
  bool pruneFailed = false;
  return KELInstallPackageFile(path.c_str(), log, kInstallOptions, pruneFailed, &installed);
}

bool CDlgDownloads::IsAssetInstalled(const KUID& kuid) { return KELIsAssetInstalled(kuid); }

void CDlgDownloads::Fill(CContentLabelItem& row, const KUID& kuid) { row.SetFromKUID(kuid); }

int CDlgDownloads::MiscSetting(const char* name, int defaultValue) {
  return AppProfile::GetInt("Settings\\Misc", name, defaultValue);
}

void CDlgDownloads::DeleteBannerCache() { CGantrelApp::DeleteBannerCache(); }

// The main window's network speed bar follows the queue's averaged rate.
void CDlgDownloads::AddSpeedSample(double bytesPerSecond) {
  if (CWndMain* main = MainWindow())
    if (CCtrlCoolNetworkSpeed* bar = main->SpeedBar()) bar->AddSample(bytesPerSecond);
}

std::vector<KELArchiveIndex*> CDlgDownloads::ChooseArchives(std::vector<KUID>& wanted) {
  KUIDList list;
  for (const KUID& kuid : wanted) list.Add(kuid);
  KELArchiveTable::ArchiveList archives;
  KELGetArchiveTable().FilterArchivedAssets(list, archives);
  wanted.clear();
  for (auto it = list.Begin(); it != list.End(); ++it) wanted.push_back(*it);
  return archives;
}

bool CDlgDownloads::ExtractFromArchive(KELArchiveIndex& archive, std::vector<KUID>& wanted) {
  uint32_t drive = 0;
  std::string path;
  archive.GetArchiveFile(drive, path);
  std::string name = archive.GetName().Text() ? archive.GetName().Text() : "";
  auto file = std::make_unique<TFile>(path.c_str(), Brov::File::kModeRead);
  if (!file->IsOpen() || !KELGetArchiveTable().VerifyArchive(*file, archive)) {
    QtFileDialogs dialogs;
    if (!CGantrelApp::LocateArchive(name, path, archive, dialogs)) return false;
    file = std::make_unique<TFile>(path.c_str(), Brov::File::kModeRead);
    if (!file->IsOpen()) return false;
  }
  file->Seek(0, 0);
  KUIDList list;
  for (const KUID& kuid : wanted) list.Add(kuid);
  ResultsLog log;
  bool pruneFailed = false;
  KELGetArchiveTable().ExtractArchive(list, *file, log, pruneFailed);
  ShowResultsLog(log);
  wanted.clear();
  for (auto it = list.Begin(); it != list.End(); ++it) wanted.push_back(*it);
  return true;
}

std::function<void(const std::string&)>& DownloadsViewInMainList() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

void InstallDownloadsPanel() {
  PanelDialogs().downloads = [](QWidget* parent) -> DownloadsPanelDialog* { return CDlgDownloads::CreateChild(parent); };
  DependencyExpander::SetMaker([](AssetListPanel& panel) -> DependencyExpander* {
    auto* list = dynamic_cast<CListCtrlAssetsPanel*>(&panel.List());
    if (!list) return nullptr;
    return new ProgramExpander(list, GetNetworkSettings().communityProductionHost);
  });
}

}  // namespace gantrel::qt
