#include "app/CGantrelApp.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "lists/CContentLabelItem.h"
#include "panels/PanelAdmission.h"
#include "panels/PickListLogic.h"
#include "search/SearchAccess.h"

#include "CDlgPickList.h"

#include <QLabel>
#include <QPushButton>

#include "CListCtrlAssetsPanel.h"
#include "PanelToolDialogs.h"
#include "app/StringTable.h"
#include "commands/CommandActions.h"
#include "frame/DialogSupport.h"

namespace gantrel::qt {

CDlgPickList::CDlgPickList(CGantrelApp& app, QWidget* parent) : CAutoSizingDialog(422, parent), app_(app) {
  setWindowFlags(Qt::Widget);
  resize(kWidth, kHeight);
  title_ = new QLabel(FromUtf8(LoadString(5)), this);
  NameControl(title_, 1011);
  title_->setGeometry(4, 4, kWidth - 8, 22);
  CGantrelApp::SetControlFont(titleFont_, title_, 12, true, false);
  list_ = new CListCtrlAssetsPanel(this);
  NameControl(list_, 1016);
  list_->setGeometry(4, 30, kWidth - 8, kHeight - 30 - 35);
  SetUpPanelList(*list_, 130, PanelAdmission::PickList());
  list_->Initialise(false);
  // The panels' Alt letters are their own: none is a menu's (File, Edit, View, Help) or another
  // panel's, which all may show at once beside the menu bar.
  view_ = new QPushButton("View in &main list", this);
  NameControl(view_, 1076);
  view_->setGeometry(4, kHeight - 30, 130, 25);
  clear_ = new QPushButton("C&lear", this);
  NameControl(clear_, 1005);
  clear_->setGeometry(kWidth - 84, kHeight - 30, 80, 25);
  QObject::connect(view_, &QPushButton::clicked, this, [this] { OnViewInMainList(false); });
  QObject::connect(clear_, &QPushButton::clicked, this, [this] { OnClear(); });
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list_, &QWidget::customContextMenuRequested, this,
                   [this](const QPoint& at) { OnListRightClick(list_->mapToGlobal(at)); });
}

void CDlgPickList::OnListRightClick(const QPoint& global) {
  // Remove acts on the rows selected when the menu opens: the menu and the question run the
  // window's events, and rows put in or chosen meanwhile are not what the user chose.
  const RowHold chosen = list_->Panel().TakeSelection();
  if (chosen.Empty()) return;
  const int command = TrackProgramPopup(kListPopupMenu, 0, global, this);
  if (command == cmd::PopupAddLocalDependencies) OnAddLocalDependencies();
  if (command == cmd::PopupViewInMainList) OnViewInMainList(true);
  if (command == cmd::PopupRemove && ConfirmRemoval()) list_->Panel().RemoveHeld(chosen);
}

bool CDlgPickList::OnInitDialog() {
  // Once: the first show calls it again.
  if (Layout().IsInitialised()) return true;
  CAutoSizingDialog::OnInitDialog();
  // The title and the list widen with the panel; the buttons keep to the bottom.
  AnchorControl(1011, anchor::Stretch, anchor::Keep);
  AnchorControl(1016, anchor::Stretch, anchor::Stretch);
  AnchorControl(1076, anchor::Centre, anchor::Move);
  AnchorControl(1005, anchor::Centre, anchor::Move);
  SetKeepMinimumHeight(true);
  return true;
}

CDlgPickList::~CDlgPickList() {
  // The list is kept from its rows whatever closes the dialog.
  SaveList();
  list_->StopWorkers();
}

int CDlgPickList::MinimumHeight() const { return LeastListDialogHeight(*list_, kHeight, kHeight - 30 - 35); }

int CDlgPickList::GetPanelHeight() {
  return 10 * list_->GetStatusIconSize() + title_->height() + 3 * view_->height() + 4;
}

void CDlgPickList::SaveList() { SavePickList(*list_); }

void CDlgPickList::LoadList() { LoadPickList(*list_); }

AssetListControl* CDlgPickList::PanelList() { return list_; }

void CDlgPickList::EnableActionButtons(bool enable) {
  view_->setEnabled(enable);
  clear_->setEnabled(enable);
}

bool CDlgPickList::ActionButtonsEnabled() const { return view_->isEnabled(); }

void CDlgPickList::OnViewInMainList(bool selectedOnly) {
  const std::string text = JoinKUIDTexts(*list_, selectedOnly);
  // No asset to show: an empty search would show nothing of the list's.
  if (text.empty()) return;
  if (SearchAccess* search = app_.GetSearch()) search->SearchByKUID(text);
}

void CDlgPickList::SetPanel(const PanelLink& link) { LinkListToPanel(*list_, panelWindow_, link.panelWindow); }

void CDlgPickList::OnClear() { ClearPanelList(*list_, panelWindow_); }

void CDlgPickList::OnAddLocalDependencies() {
  AddLocalDependencies(*list_);
}

}  // namespace gantrel::qt
