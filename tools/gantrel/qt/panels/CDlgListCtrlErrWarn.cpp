/*
 * Collects result lines in rows_ and shows them in a window that is hidden, not destroyed, between
 * uses. ShowResults decides whether the rows deserve a window, and ShowCentred copies them into
 * the tree through FillList before showing it. Copying and searching read rows_ again, not the
 * tree's text, and closing by any of the ways here ends in OnOK, which empties both.
 */
#include "CDlgListCtrlErrWarn.h"

#include <QAction>
#include <QTreeWidget>
#include <QPushButton>
#include <algorithm>

#include "app/Clipboard.h"
#include "app/StringTable.h"
#include "commands/CommandActions.h"
#include "commands/CommandTable.h"
#include "frame/DialogSupport.h"
#include "lists/ItemColumn.h"

namespace gantrel::qt {

namespace {
constexpr int kCopyCommand = 32839;
}

CDlgListCtrlErrWarn::CDlgListCtrlErrWarn(QWidget* parent, Clipboard& clipboard,
                                         std::function<void(const std::string&)> searchByKUID)
    : CAutoSizingDialog(273, parent), clipboard_(clipboard), searchByKUID_(std::move(searchByKUID)) {
  setWindowIcon(ProgramIcon(127));
  const QSize size = DialogSize(300, 160);
  resize(size);
  list_ = new QTreeWidget(this);
  NameControl(list_, 1016);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setGeometry(7, 7, size.width() - 14, size.height() - 46);
  SetUpItemColumn(list_, ItemColumn::kListFrames);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* close = new QPushButton("&Close", this);
  NameControl(close, 1);
  close->setGeometry(size.width() - 87, size.height() - 32, 80, 25);
  view_ = new QPushButton("&View in main list", this);
  NameControl(view_, 1076);
  view_->setGeometry(7, size.height() - 32, 130, 25);
  QObject::connect(close, &QPushButton::clicked, this, [this] { OnOK(); });
  QObject::connect(view_, &QPushButton::clicked, this, [this] { OnViewInMainList(); });
  // The signal of a scrolling view gives its point in viewport coordinates, so the viewport, not
  // the list, maps it to the screen.
  QObject::connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The copy popup of the lists' menu.
    if (TrackProgramPopup(kListPopupMenu, 1, list_->viewport()->mapToGlobal(at), this) == kCopyCommand) CopySelection();
  });
}

bool CDlgListCtrlErrWarn::OnInitDialog() {
  CAutoSizingDialog::OnInitDialog();
  AnchorControl(1016, anchor::Stretch, anchor::Stretch);
  AnchorControl(1, anchor::Move, anchor::Move);
  AnchorControl(1076, anchor::Keep, anchor::Move);
  return true;
}

void CDlgListCtrlErrWarn::FillList() {
  list_->clear();
  for (const ResultRow& row : rows_.Rows()) {
    auto* item = new QTreeWidgetItem(list_, {FromUtf8(row.text)});
    // Clamping keeps the icon within 274 to 276: kind 1 gives 275 and kind 5 gives 276. The item
    // data below keeps the kind unclamped.
    item->setIcon(0, ProgramIcon(274 + std::clamp(row.kind, 0, 2)));
    item->setData(0, Qt::UserRole, row.kind);
  }
  view_->setVisible(rows_.HasAsset());
}

bool CDlgListCtrlErrWarn::ShowResults(size_t successCount, uint32_t titleId) {
  if (!rows_.ShouldShow(successCount)) return false;
  setWindowTitle(FromUtf8(LoadString(titleId)));
  ShowCentred();
  return true;
}

void CDlgListCtrlErrWarn::ShowCentred() {
  FillList();
  // Subtracting half the window's own size makes the centres meet: an owner of 800x600 at (100,
  // 100) and a window of 300x160 give (499, 399) - (149, 79) = (350, 320).
  if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
  show();
  RaiseWindow(this);
}

void CDlgListCtrlErrWarn::OnOK() {
  rows_.Clear();
  list_->clear();
  hide();
}

void CDlgListCtrlErrWarn::OnViewInMainList() {
  // The KUID texts must be read before OnOK, which clears the rows. Without a search function the
  // button just closes the window.
  if (searchByKUID_) searchByKUID_(rows_.KUIDTexts());
  OnOK();
}

void CDlgListCtrlErrWarn::CopySelection() {
  std::vector<size_t> selected;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) selected.push_back(static_cast<size_t>(i));
  if (!selected.empty()) clipboard_.SetText(rows_.CopyText(selected));
}

}  // namespace gantrel::qt
