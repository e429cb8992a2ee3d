#pragma once
// The asset details panel's dialog: the selected asset's name, author, rating, size, region,
// category, location, thumbnail, status icons, KUID and description or licence, with arrows
// through a multiple selection and the author's profile page. What it shows and writes back
// is decided by AssetDetails; this class owns the controls. The asset-details panel hosts it
// through the panel-dialog interface; InstallPanelFactory makes the panel create it.
// The asset headers come before Qt's: they use a name that Qt defines as a macro.
#include "panels/AssetDetails.h"

#include <QFont>
#include <memory>
#include <string>
#include <vector>

#include "HostedPanelDialog.h"
#include "frame/CAutoSizingAndScrollingDialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

class CPictureEx;
class DetailsRatingControl;
class DetailsStatusControl;

class CDlgAssetDetails : public CAutoSizingAndScrollingDialog,
                         public AssetDetailsPanelDialog,
                         private AssetDetailsView {
 public:
  static constexpr int kTemplateId = 141;
  // The least height the panel leaves it: the selection line and the name; the rest scrolls.
  static constexpr int kMinimumHeight = 58;

  // `app` renders thumbnails and holds the data folder (may be null in tests).
  CDlgAssetDetails(AssetDetailsHost& host, AssetDetailsDatabase& database, CGantrelApp* app,
                   QWidget* parent = nullptr);
  ~CDlgAssetDetails() override;
  // The modeless dialog as a child of its panel.
  static CDlgAssetDetails* CreateChild(QWidget* parent, AssetDetailsHost& host, AssetDetailsDatabase& database,
                                       CGantrelApp* app);
  // The program's dialog: over the main asset list and the asset database, both owned by it;
  // the status icons draw the main list's strips.
  static CDlgAssetDetails* CreateForMainList(QWidget* parent, CGantrelApp& app);
  // The asset-details panel makes the program's dialog from now on.
  static void InstallPanelFactory(CGantrelApp& app);

  bool OnInitDialog() override;
  int GetPanelHeight() override { return 0; }

  // The panel's side (AssetDetailsPanelDialog).
  QWidget* Window() override { return this; }
  int MinimumHeight() const override { return kMinimumHeight; }
  // Before the program closes (the panel's close): the tooltips go.
  void PrepareToClose() override { ReleaseTooltips(); }
  void UpdateFromSelection(int selectionCount, int firstRow, const CContentLabelItem* firstItem) override;
  void RefreshAsset(const KUID& kuid) override { details_.RefreshAsset(kuid); }
  void RefreshAssets(const std::vector<KUID>& kuids) override { details_.RefreshAssets(kuids); }
  void RefreshDescription() override { details_.RefreshDescription(); }
  // Renders the thumbnail again when the dialog shows that asset (its preview arrived).
  void RefreshThumbnail(const KUID& kuid) override;

  // After a scroll step the tools follow their controls.
  void EmptyVirtual() override { UpdateTooltips(); }

  AssetDetails& Details() { return details_; }
  void ShowAsset(const AssetDetailsRow* row = nullptr) { details_.ShowAsset(row); }
  void ShowSelectionMark() { details_.ShowSelectionMark(); }
  void SetCurrentRow(int row) { details_.SetCurrentRow(row); }
  int GetCurrentRow() const { return details_.GetCurrentRow(); }
  void RefreshThumbnail();
  void UpdateTooltips();
  void ReleaseTooltips();

  // The handlers, as the controls call them.
  void OnPrevious() { details_.OnPrevious(); }
  void OnNext() { details_.OnNext(); }
  void OnViewProfile() { details_.OnViewProfile(); }
  void OnViewLicense() { details_.OnViewLicense(); }
  void OnNameChanged() { details_.OnNameChanged(); }
  void OnDescriptionChanged() { details_.OnDescriptionChanged(); }
  int OnRatingChanged() { return details_.OnRatingChanged(); }

  // The tooltip text at a point of the dialog (empty where there is none).
  std::string ToolTipAt(QPoint at) const;
  const std::vector<DetailsTool>& Tools() const { return tools_; }
  QFont LabelFont() const { return labelFont_; }

 protected:
  bool event(QEvent* event) override;
  void OnSize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // AssetDetailsView
  void EnableControl(int id, bool enable) override;
  void ShowControl(int id, bool show) override;
  void SetText(int id, const std::string& text) override;
  std::string GetText(int id) const override;
  void SetReadOnly(int id, bool readOnly) override;
  void LoadPicture(int id, const std::string& path) override;
  void RenderThumbnail(const KUID& kuid) override;
  void SetRating(int stars) override;
  int GetRating() const override;
  bool IsLicenseChecked() const override;
  void SetStatusAsset(const KUID& asset) override;
  Rect ControlRect(int id) const override;
  void SetTools(const std::vector<DetailsTool>& tools) override;

  void BuildControls();
  QWidget* Control(int id) const;
  std::string DataPath(const std::string& relative) const;

  CDlgAssetDetails(std::unique_ptr<AssetDetailsHost> host, std::unique_ptr<AssetDetailsDatabase> database,
                   CGantrelApp* app, QWidget* parent);

  // What the program's dialog owns (none in tests); made before details_ refers to them.
  std::unique_ptr<AssetDetailsHost> ownedHost_;
  std::unique_ptr<AssetDetailsDatabase> ownedDatabase_;
  AssetDetailsHost& host_;
  CGantrelApp* app_;
  AssetDetails details_;
  QFont labelFont_;
  QLabel* selectionLine_ = nullptr;
  QLineEdit* name_ = nullptr;
  QLineEdit* kuid_ = nullptr;
  QLabel* author_ = nullptr;
  QLabel* size_ = nullptr;
  QLabel* region_ = nullptr;
  QPlainTextEdit* description_ = nullptr;
  QPushButton* viewLicense_ = nullptr;
  CPictureEx* category_ = nullptr;
  CPictureEx* location_ = nullptr;
  CPictureEx* thumbnail_ = nullptr;
  DetailsRatingControl* rating_ = nullptr;
  DetailsStatusControl* status_ = nullptr;
  std::vector<DetailsTool> tools_;
  bool tooltipsActive_ = false;
};

}  // namespace gantrel::qt
