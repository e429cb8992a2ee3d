#pragma once
// The decisions of the downloads panel's queue: which row is worked next, opening and polling
// its transfer, installing what arrives (or what the user's archives hold), the state shown,
// the speed, stopping, removing completed rows, rotating banners and the queue saved in the
// registry. Everything runs on the user-interface thread; the dialog's window carries it out
// through DownloadsView and the rest of the program through DownloadsServices.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DownloadSpeed.h"
#include "frame/Geometry.h"
#include "panels/AssetListPanel.h"
#include "text/URI.h"
#include "values/KUID.h"

class KELArchiveIndex;
class ResultsLog;

namespace gantrel {

class CContentLabelItem;
class CQRLBannerDownloader;
class DIBImage;
class Transfer;
class Transfers;

// What the queue asks of its dialog's window and list window.
class DownloadsView {
 public:
  virtual ~DownloadsView() = default;
  virtual void SetStateText(const std::string& text) = 0;
  // The panel's caption icon.
  virtual void SetCaptionIcon(int iconId) = 0;
  virtual void EnableStart(bool enable) = 0;
  virtual void EnableClear(bool enable) = 0;
  virtual void SetStartText(const std::string& text) = 0;
  virtual void ShowSpeed(bool show) = 0;
  virtual void SetSpeedText(const std::string& text) = 0;
  virtual void PlayAnimation(bool play) = 0;
  // The 100 ms step timer on or off.
  virtual void SetStepTimer(bool on) = 0;
  // One call of DownloadQueue::OnRestartTimer 500 ms from now.
  virtual void StartRestartTimer() = 0;
  // The row at that item index, as the queue finds it under its hold of the list lock (the
  // window acts on it before the lock is let go).
  virtual void SelectItem(int index) = 0;
  virtual void RedrawItem(int index) = 0;
  virtual void UpdateItemCount() = 0;
  virtual void PostToPanel(uint32_t message, intptr_t param) = 0;
  virtual void PostToList(uint32_t message, intptr_t param) = 0;
  // The banner picture: an image of 258 x 48, or none.
  virtual void ShowBanner(const DIBImage& image) = 0;
  virtual void HideBanner() = 0;
};

// What the queue asks of the rest of the program.
class DownloadsServices {
 public:
  virtual ~DownloadsServices() = default;
  virtual void PlaySound(const char* event) = 0;
  virtual void Notify(const std::string& text) = 0;
  virtual void NotifyColours(const std::string& text, Colour top, Colour bottom, Colour textColour) = 0;
  // Sound "Connection Error", the notification of the string (its click opens the internet
  // settings), status "Ready", and every panel worker held.
  virtual void ConnectionProblem(uint32_t stringId) = 0;
  virtual void ClearResults() = 0;
  virtual void ShowResultsLog(ResultsLog& log) = 0;
  virtual size_t ResultsCount() = 0;
  virtual void ShowResults(uint32_t titleId) = 0;
  // The main list's and the other panels' rows of these assets read again, in one pass.
  virtual void RefreshInMainView(const std::vector<KUID>& kuids) = 0;
  // Installs a package file; the number of assets installed, each of which goes into
  // `installed` (a package may hold the row's asset and others).
  virtual int32_t InstallPackage(const std::string& path, ResultsLog& log, std::vector<KUID>& installed) = 0;
  virtual bool IsAssetInstalled(const KUID& kuid) = 0;
  // The row's summary from the database.
  virtual void Fill(CContentLabelItem& row, const KUID& kuid) = 0;
  // A "Settings\Misc" number.
  virtual int MiscSetting(const char* name, int defaultValue) = 0;
  virtual void DeleteBannerCache() = 0;
  // The archives to read for the wanted assets, in order; wanted keeps what none holds.
  virtual std::vector<KELArchiveIndex*> ChooseArchives(std::vector<KUID>& wanted) = 0;
  // Installs the wanted assets the archive holds (they leave wanted), asking the user for a
  // moved or different file, and shows the outcome in the results; false when skipped.
  virtual bool ExtractFromArchive(KELArchiveIndex& archive, std::vector<KUID>& wanted) = 0;
  virtual void AddSpeedSample(double bytesPerSecond) { (void)bytesPerSecond; }
};

class DownloadQueue {
 public:
  static constexpr const char* kSavedListSection = "Download Helper\\Saved List";
  // Saved rows read back at most.
  static constexpr int kMaxSavedRows = 100000;
  static constexpr int kBannerWidth = 258;
  static constexpr int kBannerHeight = 48;
  static constexpr int kBannerAttempts = 100;

  // panel: the queue's panel list, whose next-row search the queue walks.
  DownloadQueue(AssetListPanel& panel, DownloadsView& view, DownloadsServices& services, Transfers& transfers);
  ~DownloadQueue();
  DownloadQueue(const DownloadQueue&) = delete;
  DownloadQueue& operator=(const DownloadQueue&) = delete;

  void SetBannerWorker(CQRLBannerDownloader* worker) { banners_ = worker; }

  int GetState() const { return state_; }
  bool IsRunning() const { return state_ != 0; }
  void SetState(int state);
  // The index of the row being worked now, -1 when none.
  int CurrentItem() const;
  bool HasTransfer() const { return transfer_ != nullptr; }

  // Copies of the main list's selected rows join the queue.
  void AddItems(const std::vector<const CContentLabelItem*>& rows);
  void OnStartStop();
  void OnClear();
  // Removes the rows of the assets the user chose (AssetListPanel::SelectedAssets), each with
  // its dependency rows; a running queue starts again 500 ms later.
  void RemoveItems(const std::vector<KUID>& chosen);
  // The same for the rows the user chose, held since the command was given
  // (AssetListPanel::TakeSelection): rows that left the list meanwhile are passed over.
  void RemoveItems(const RowHold& chosen);
  void OnRestartTimer();
  // The 100 ms step.
  void OnStepTimer();
  // The 5 s banner step.
  void OnBannerTimer();
  void StartNextDownload();
  void StopDownload();
  void FinishQueue();
  void ResetSpeed();
  void InstallFromArchives(std::vector<KUID> kuids);
  // True when the row's asset was installed; every asset the package installed goes into
  // `installed`.
  bool InstallFinishedDownload(std::vector<KUID>& installed);
  bool ShowNextBanner();
  const DownloadSpeed& Speed() const { return speed_; }

  // Bytes over size as the row's progress; none for an unknown or empty size.
  static bool ProgressFraction(uint32_t bytes, int32_t size, float& fraction);

  void SaveList();
  void LoadList();

 private:
  void CloseTransfer();
  void ConnectionErrorPath();
  void SwitchToDownloading(const KUID& kuid);
  // Stops a running queue, removes the rows rowsNow answers then (under the list lock) with their
  // dependency rows, and starts the queue again 500 ms later.
  void RemoveRowsOf(const std::function<std::vector<const CContentLabelItem*>()>& rowsNow);
  // Under the caller's hold of the list lock: the listed row of an asset (the version compared
  // too), the row being worked, null when not listed; and a row redrawn where it stands.
  CContentLabelItem* Listed(const KUID& asset) const;
  CContentLabelItem* CurrentRow() const;
  void RedrawRow(const CContentLabelItem* row);
  void SetCurrent(const CContentLabelItem* row);
  bool HasRows() const;
  // The listed row of that asset, added again: brought up to date with the database, ticked and
  // waiting for its download and dependency lookup. False when the row left the list meanwhile.
  bool QueueAgain(const KUID& asset);

  AssetListPanel& panel_;
  AssetListControl& list_;
  DownloadsView& view_;
  DownloadsServices& services_;
  Transfers& transfers_;
  CQRLBannerDownloader* banners_ = nullptr;
  int state_ = 0;
  Transfer* transfer_ = nullptr;
  // The row being worked, kept by its KUID and found again at each use: the dependency worker
  // may insert rows before it, and the user may remove it (the list frees it) at any time.
  KUID currentKUID_;
  bool hasCurrent_ = false;
  DownloadSpeed speed_;
  uint64_t lastPollNs_ = 0;
};

}  // namespace gantrel
