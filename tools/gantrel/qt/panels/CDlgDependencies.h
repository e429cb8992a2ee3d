#pragma once
// The modeless window that lists a set of assets (the dependencies of the listed ones) with a
// status image each and a summary of how many are faulty, missing, unknown or on the download
// service. The list can be copied as text or shown in the main list. Its rows are made in parts,
// the first when it shows and the rest between the window's events, so that a list of many
// thousands of assets never holds the window still for long.
// The engine's headers come before Qt's, whose keyword macros they would trip over.
#include "panels/DependencyStatus.h"
#include "search/MainAssetView.h"

#include <QDialog>
#include <QIcon>
#include <chrono>
#include <map>
#include <memory>
#include <vector>

#include "frame/CAutoSizingDialog.h"

class QLabel;
class QTimer;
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
  // Adds a row of that asset, whose summary is read from the database when its row is made.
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
  // Whether rows are still being made. The parts stop when the window is hidden or closed, when
  // its rows are removed and when the database it reads closes; showing it again starts over.
  bool Filling() const;
  // How long one part makes rows before the window's events run again (0: one row a part).
  void SetFillPart(std::chrono::steady_clock::duration part) { fillPart_ = part; }
  QLabel* Summary(int controlId) const;
  DependencyImage ImageAt(int row) const { return images_.at(static_cast<size_t>(row)); }

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  // Starts the rows over: the first part at once, the rest on the fill timer's ticks.
  void Fill();
  // Makes the next rows for a moment, then shows the summary of the rows made so far.
  void FillPart();
  void StopFill();
  const QIcon& IconOf(DependencyImage image);
  CGantrelApp& app_;
  QTreeWidget* list_;
  std::vector<std::pair<int, QLabel*>> summaries_;
  std::vector<std::unique_ptr<CContentLabelItem>> items_;
  // Per item: whether its summary is still to be read (rows added by KUID).
  std::vector<bool> unread_;
  // The images of the rows made so far, one per tree row.
  std::vector<DependencyImage> images_;
  QTimer* fillTimer_;
  std::chrono::steady_clock::duration fillPart_ = std::chrono::milliseconds(10);
  size_t filled_ = 0;  // items whose rows are made
  DependencyCounts counts_;
  bool databaseWasOpen_ = false;  // when the fill began
  std::map<DependencyImage, QIcon> icons_;
  std::unique_ptr<QFont> boldFont_;
  std::unique_ptr<Clipboard> ownClipboard_;
  Clipboard* clipboard_ = nullptr;
};

}  // namespace gantrel::qt
