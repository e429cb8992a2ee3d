#pragma once
// The uploads panel's dialog: collects the user's own assets from the main list and uploads
// them to the download service on the uploader worker, watched by a one-second timer.
// The engine's headers come before Qt's, whose keyword macros they would trip over.
#include "panels/UploadsLogic.h"

#include <QBasicTimer>
#include <functional>
#include <memory>
#include <string>

#include "HostedPanelDialog.h"
#include "frame/CAutoSizingDialog.h"

class QLabel;
class QPushButton;

namespace gantrel {
class CGantrelApp;
class CQRLAssetUploader;
}  // namespace gantrel

namespace gantrel::qt {

class CBusyAnimation;
class CListCtrlAssetsPanel;

class CDlgUploads : public CAutoSizingDialog, public UploadsPanelDialog, private UploadsHost {
 public:
  // A null uploader makes the program's own worker.
  CDlgUploads(CGantrelApp& app, QWidget* parent = nullptr, CQRLAssetUploader* uploader = nullptr);
  ~CDlgUploads() override;

  QWidget* Window() override { return this; }
  void SetPanel(const PanelLink& link) override;
  // The initial size: it fits the panel column. The note's five lines at that width stand above
  // the buttons while the list keeps kListRoomBesideNote above them; in a lower panel the note
  // gives way and the list takes the room down to the buttons. The least height adds what the
  // list needs to show a few rows.
  static constexpr int kWidth = 260;
  static constexpr int kNoteHeight = 80;
  static constexpr int kListRoomBesideNote = 40;
  static constexpr int kHeight = 90;

  bool OnInitDialog() override;
  int MinimumHeight() const override;
  AssetListControl* PanelList() override;
  // The uploader's thread is joined, an upload under way finished first; the dialog keeps an
  // uploader without a thread.
  void StopWorkers() override;
  bool HasExpander() const override { return true; }
  void PauseExpander() override;
  void ResumeExpander() override;
  void EnableActionButtons(bool enable) override;
  bool ActionButtonsEnabled() const override;
  void AddSelectedItems() override;

  // The selected rows' popup at a global position: view in the main list, or remove.
  void OnListRightClick(const QPoint& global);
  void OnUpload();
  void OnClear();
  std::string StateText() const;
  CListCtrlAssetsPanel* List() const { return list_; }
  // What the agreement answers and where the shell's openings go (tests); the program's own
  // when unset.
  void SetAgreement(std::function<bool()> agreement) { agreement_ = std::move(agreement); }
  void SetURLOpener(std::function<void(const std::string&)> opener) { opener_ = std::move(opener); }
  bool IsUploading() const { return logic_->IsUploading(); }
  // The busy animation beside the state text (plays while uploading).
  const CBusyAnimation* Animation() const { return animation_; }

 protected:
  void timerEvent(QTimerEvent* event) override;
  void OnSize() override;

 private:
  void LayOutListAndNote();
  // UploadsHost.
  bool RunAgreement() override;
  void SetUploading(bool uploading) override;
  void ShowResults(const ResultsLog& log) override;
  void OpenURL(const std::string& url) override;
  std::string CommunityHost() override;

  CGantrelApp& app_;
  QLabel* state_;
  CListCtrlAssetsPanel* list_;
  uint32_t panelWindow_ = 0;  // the panel's dispatcher id, 0 outside a panel
  QLabel* note_;
  QPushButton* upload_;
  QPushButton* clear_;
  CBusyAnimation* animation_;
  std::unique_ptr<QFont> stateFont_;
  CQRLAssetUploader* uploader_ = nullptr;
  std::unique_ptr<UploadsLogic> logic_;
  QBasicTimer timer_;
  std::function<bool()> agreement_;
  std::function<void(const std::string&)> opener_;
};

}  // namespace gantrel::qt
