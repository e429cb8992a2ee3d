#pragma once
// The downloads panel's dialog: the queue of assets to fetch with its state line, banner,
// speed, Start/Stop and Clear. What the queue does is decided by DownloadQueue; this class owns
// the controls, the timers and the banner worker, and carries the queue's requests to the main
// window and the program.
// The core's headers come before Qt's, whose keyword macros would clash with them.
#include "downloads/DownloadQueue.h"

#include <QDialog>
#include <QFont>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "frame/CAutoSizingDialog.h"
#include "panels/HostedPanelDialog.h"

class QLabel;
class QPushButton;

namespace gantrel {
class CQRLBannerDownloader;
}

namespace gantrel::qt {

class CListCtrlAssetsPanel;
class CWndMain;
class BusyAnimation;

class CDlgDownloads : public CAutoSizingDialog,
                      public DownloadsPanelDialog,
                      private DownloadsView,
                      private DownloadsServices {
 public:
  static constexpr int kTemplateId = 140;
  static constexpr uint32_t kStepTimer = 124530;
  static constexpr uint32_t kBannerTimer = 124531;
  static constexpr uint32_t kRestartTimer = 124532;
  enum ControlId : int {
    kStart = 1006,
    kClear = 1005,
    kStateText = 1011,
    kSummary = 1012,
    kBanner = 1013,
    kSpeedCaption = 1014,
    kSpeedValue = 1015,
    kList = 1016,
    kAnimation = 1089,
  };

  // transfers: where the queue and the banner worker fetch (the network's when null).
  explicit CDlgDownloads(QWidget* parent = nullptr, Transfers* transfers = nullptr);
  ~CDlgDownloads() override;
  // The modeless dialog as a child of its panel.
  static CDlgDownloads* CreateChild(QWidget* parent);

  bool OnInitDialog() override;
  DownloadQueue& Queue() { return *queue_; }
  CListCtrlAssetsPanel& List() { return *list_; }
  CQRLBannerDownloader* BannerWorker() const { return bannerWorker_; }
  // The panel's caption icon the state asks for (also set on the panel the dialog lives in).
  int CaptionIcon() const { return captionIcon_; }
  // The process's downloads dialog while one exists (the dependency workers write its state).
  static CDlgDownloads* Current();
  void SetStateTextFromWorker(const std::string& text);

  // The handlers, as the controls call them.
  void OnStartStop() { queue_->OnStartStop(); }
  void OnClear() { queue_->OnClear(); }
  // The context menu's "&Remove" (asks first when "ConfirmDeletes" is on) and "&View in main
  // list" on the selected rows. Remove takes the rows selected when it is given, before its
  // question (RemoveChosen: the rows held since the menu opened).
  void OnRemoveSelected();
  void RemoveChosen(const RowHold& chosen);
  void OnViewInMainList();
  void StartBannerTimer();
  void StopBannerTimer();

  // ---- HostedPanelDialog / DownloadsPanelDialog ----
  QWidget* Window() override { return this; }
  void SetPanel(const PanelLink& link) override { link_ = link; }
  int MinimumHeight() const override;
  int GetPanelHeight() override;
  void LoadState() override { LoadList(); }
  void PrepareToClose() override { SaveList(); }
  // The queue's timers stop (no finished download is installed any more) and the banner worker
  // is joined.
  void StopWorkers() override;
  void SaveList() override { queue_->SaveList(); }
  void LoadList() override { queue_->LoadList(); }
  void SetSummaryText(const std::string& text) override;
  void EnableActionButtons(bool enable) override;
  bool ActionButtonsEnabled() const override;
  AssetListControl* PanelList() override;
  bool HasExpander() const override;
  void PauseExpander() override;
  void ResumeExpander() override;
  void ResetState() override { queue_->SetState(0); }
  void UpdateState() override;
  bool IsRunning() const override { return queue_->IsRunning(); }
  void AddSelectedItems() override;
  void AddFromWebRequest(const std::string& text, int flag) override;

 protected:
  void OnSize() override;

 private:
  void BuildControls();
  void LayOutList();
  CWndMain* MainWindow() const;
  void SetTimer(uint32_t id, uint32_t periodMs);
  void KillTimer(uint32_t id);

  // ---- DownloadsView ----
  void SetStateText(const std::string& text) override;
  void SetCaptionIcon(int iconId) override;
  void EnableStart(bool enable) override;
  void EnableClear(bool enable) override;
  void SetStartText(const std::string& text) override;
  void ShowSpeed(bool show) override;
  void SetSpeedText(const std::string& text) override;
  void PlayAnimation(bool play) override;
  void SetStepTimer(bool on) override;
  void StartRestartTimer() override;
  void SelectItem(int index) override;
  void RedrawItem(int index) override;
  void UpdateItemCount() override;
  void PostToPanel(uint32_t message, intptr_t param) override;
  void PostToList(uint32_t message, intptr_t param) override;
  void ShowBanner(const DIBImage& image) override;
  void HideBanner() override;

  // ---- DownloadsServices ----
  void PlaySound(const char* event) override;
  void Notify(const std::string& text) override;
  void NotifyColours(const std::string& text, Colour top, Colour bottom, Colour textColour) override;
  void ConnectionProblem(uint32_t stringId) override;
  void ClearResults() override;
  void ShowResultsLog(ResultsLog& log) override;
  size_t ResultsCount() override;
  void ShowResults(uint32_t titleId) override;
  void RefreshInMainView(const std::vector<KUID>& kuids) override;
  int32_t InstallPackage(const std::string& path, ResultsLog& log, std::vector<KUID>& installed) override;
  bool IsAssetInstalled(const KUID& kuid) override;
  void Fill(CContentLabelItem& row, const KUID& kuid) override;
  int MiscSetting(const char* name, int defaultValue) override;
  void DeleteBannerCache() override;
  std::vector<KELArchiveIndex*> ChooseArchives(std::vector<KUID>& wanted) override;
  bool ExtractFromArchive(KELArchiveIndex& archive, std::vector<KUID>& wanted) override;
  void AddSpeedSample(double bytesPerSecond) override;

  uint32_t windowId_;
  PanelLink link_;
  QLabel* state_ = nullptr;
  QLabel* summary_ = nullptr;
  QLabel* banner_ = nullptr;
  CListCtrlAssetsPanel* list_ = nullptr;
  QLabel* speedCaption_ = nullptr;
  QLabel* speedValue_ = nullptr;
  QPushButton* start_ = nullptr;
  QPushButton* clear_ = nullptr;
  BusyAnimation* animation_ = nullptr;
  QFont stateFont_;
  std::unique_ptr<DownloadQueue> queue_;
  CQRLBannerDownloader* bannerWorker_ = nullptr;
  bool stopped_ = false;  // StopWorkers: no timer starts again
  int captionIcon_ = 0;
  bool initialised_ = false;
  Transfers& transfers_;
};

// Where "&View in main list" hands the selected rows' KUIDs, joined by ","; unset, they go to
// the panel host's search (its SearchByKUID).
std::function<void(const std::string&)>& DownloadsViewInMainList();

// Makes the downloads panel's dialog through the panel factories and the panel lists'
// dependency workers through the expander maker.
void InstallDownloadsPanel();

}  // namespace gantrel::qt
