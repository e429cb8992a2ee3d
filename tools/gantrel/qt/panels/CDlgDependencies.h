#pragma once
// The modeless window that lists a set of assets (the dependencies of the listed ones) with a
// status image each and a summary of how many are faulty, missing, unknown or on the download
// service. The list can be copied as text or shown in the main list.
// The engine's headers come before Qt's, whose keyword macros they would trip over.
#include "panels/DependencyStatus.h"
#include "search/MainAssetView.h"

#include <QDialog>
#include <memory>
#include <vector>

#include "frame/CAutoSizingDialog.h"

class QLabel;
class QTreeWidget;

namespace gantrel {
class CContentLabelItem;
class CGantrelApp;
class Clipboard;
}  // namespace gantrel

namespace gantrel::qt {

class CDlgDependencies : public CAutoSizingDialog, public DependenciesDialogAccess {
 public:
  CDlgDependencies(CGantrelApp& app, QWidget* parent = nullptr);
  ~CDlgDependencies() override;

  // DependenciesDialogAccess.
  void RemoveAll() override { RemoveAllItems(); }
  void AddAsset(const KUID& kuid) override;
  int GetCount() const override { return static_cast<int>(items_.size()); }
  void Show() override { ShowModeless(); }

  void AddItem(std::unique_ptr<CContentLabelItem> row);
  void RemoveAllItems();
  void ShowModeless();
  bool OnInitDialog() override;
  void OnViewInMainList();
  // The selected items as text, put on the clipboard.
  void OnCopy();
  void SetClipboard(Clipboard* clipboard) { clipboard_ = clipboard; }

  QTreeWidget* List() const { return list_; }
  QLabel* Summary(int controlId) const;
  DependencyImage ImageAt(int row) const { return images_.at(static_cast<size_t>(row)); }

 private:
  void Fill();
  CGantrelApp& app_;
  QTreeWidget* list_;
  std::vector<std::pair<int, QLabel*>> summaries_;
  std::vector<std::unique_ptr<CContentLabelItem>> items_;
  std::vector<DependencyImage> images_;
  std::unique_ptr<QFont> boldFont_;
  std::unique_ptr<Clipboard> ownClipboard_;
  Clipboard* clipboard_ = nullptr;
};

}  // namespace gantrel::qt
