#pragma once
// The search panel's dialog: a stack of criterion rows with "Save", "Reset" and "Apply" below
// them, a busy animation while a search runs and a link back to the previous search after a
// search for KUIDs. Its decisions live in SearchDialogModel; the main view and the
// application reach it as the search dialog, the panel host as the search panel's dialog.
#include "search/CFilter.h"
#include "search/SearchDialogAccess.h"
#include "search/SearchDialogModel.h"

#include "frame/CAutoSizingAndScrollingDialog.h"
#include "panels/HostedPanelDialog.h"

#include <QPointer>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;

namespace gantrel {
class CGantrelApp;
}

namespace gantrel::qt {

class CBusyAnimation;
class CDlgSearchFilterInstance;
class CListCtrlAssets;

class CDlgSearch : public CAutoSizingAndScrollingDialog,
                   public SearchPanelDialog,
                   public SearchDialogAccess,
                   private SearchDialogWindow,
                   private MainListSelection {
 public:
  CDlgSearch(CGantrelApp& app, QWidget* parent = nullptr);
  ~CDlgSearch() override;

  SearchDialogModel& Model() { return *model_; }
  // The main asset list whose selection the dialog keeps; without one it looks for the
  // program's main list.
  void SetMainList(CListCtrlAssets* list);
  const std::vector<CDlgSearchFilterInstance*>& RowWindows() const { return rows_; }
  bool AnimationRunning() const;

  bool OnInitDialog() override;

  // ---- the panel host ----
  QWidget* Window() override { return this; }
  int MinimumHeight() const override;
  int GetPanelHeight() override;
  void PrepareToClose() override;
  void LoadFilter(int index) override;
  void FocusSaveButton() override;
  void SearchByKUID(const std::string& text) override;

  // ---- the application and the main view ----
  std::vector<CFilter> GetCriterionRows() const override { return model_->Criteria(); }
  void ApplySearch() override { model_->OnApply(); }
  void SetLoadingFilter(bool loading) override { model_->SetLoading(loading); }
  void RememberSelection() override;
  void RestoreSelection() override;
  void StopAnimation() override;
  void RepaintAnimation() override;
  void SuspendAnimation() override;
  void ContinueAnimation() override;

 protected:
  void OnSize() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // SearchDialogWindow
  void RowsChanged() override;
  void ShowResumeLink(bool show) override;
  void StartAnimation() override;
  bool AskYesNo(const std::string& text) override;
  bool RunSaveDialog(std::string& name) override;
  void PlaySound(const char* name) override;
  void SetStatusText(const std::string& text) override;
  // MainListSelection over the main list
  RememberedSelection Remember() const override;
  Restored Restore(const RememberedSelection& remembered) override;
  void EnsureVisible(int row) override;

  CListCtrlAssets* MainList() const;
  int ContentWidth() const;
  SearchPanelLayout ComputeLayout() const;
  // The layout for `rowCount` rows, the resume link as tall as its text at its width.
  SearchPanelLayout LayOut(size_t rowCount) const;
  void PlaceControls();

  CGantrelApp& app_;
  uint32_t windowId_;
  std::unique_ptr<SearchDialogModel> model_;
  std::vector<CDlgSearchFilterInstance*> rows_;
  QPushButton* save_;
  QPushButton* reset_;
  QPushButton* apply_;
  CBusyAnimation* animation_;
  QLabel* link_ = nullptr;
  mutable QPointer<CListCtrlAssets> mainList_;
};

// Fills the search panel's factory with this dialog.
void InstallSearchPanelDialog();

}  // namespace gantrel::qt
