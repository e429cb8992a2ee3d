// Headers of the program's core first: Qt's keyword macros would clash with them.
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "lists/AssetListLock.h"
#include "panels/PanelListServices.h"
#include "platform/Debug.h"

#include "CDlgFilterSave.h"
#include "CDlgSearch.h"
#include "CDlgSearchFilterInstance.h"
#include "frame/CBusyAnimation.h"
#include "frame/DialogSupport.h"
#include "frame/QtWindowing.h"
#include "lists/CListCtrlAssets.h"
#include "panels/PanelDialogFactories.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include "frame/ModalLoop.h"

namespace gantrel::qt {

namespace {

constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 24;
constexpr int kAnimationSize = 16;
constexpr int kLinkWidth = 230;
constexpr int kSmallIcon = 16;

}  // namespace

CDlgSearch::CDlgSearch(CGantrelApp& app, QWidget* parent)
    : CAutoSizingAndScrollingDialog(139, parent), app_(app), windowId_(QtWindowing::Instance().NewWindowId()) {
  setWindowFlags(Qt::Widget);
  SearchDialogWindow& window = *this;
  model_ = std::make_unique<SearchDialogModel>(app_, window, QtWindowing::Instance().Timers(), windowId_);
  model_->SetMainList(this);
  save_ = new QPushButton("Save", this);
  NameControl(save_, 1000);
  reset_ = new QPushButton("Reset", this);
  NameControl(reset_, 1071);
  apply_ = new QPushButton("Apply", this);
  NameControl(apply_, 1072);
  for (QPushButton* button : {save_, reset_, apply_}) button->setAutoDefault(false);
  animation_ = new CBusyAnimation(kAnimationSize, this);
  NameControl(animation_, 1089);
  link_ = new QLabel("Click here to resume your previous Search.", this);
  NameControl(link_, 1097);
  QFont small = link_->font();
  small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
  small.setUnderline(true);
  link_->setFont(small);
  link_->setStyleSheet("color: #0645ad");
  link_->setCursor(Qt::PointingHandCursor);
  // In a narrow panel the text takes a second line of its place rather than being cut.
  link_->setWordWrap(true);
  link_->installEventFilter(this);
  link_->hide();
  QObject::connect(save_, &QPushButton::clicked, this, [this] { model_->OnSave(); });
  QObject::connect(reset_, &QPushButton::clicked, this, [this] { model_->OnReset(); });
  QObject::connect(apply_, &QPushButton::clicked, this, [this] { model_->OnApply(); });
  resize(300, 120);
  model_->Layout();
  app_.SetSearchDialog(this);
}

CDlgSearch::~CDlgSearch() {
  if (app_.GetSearchDialog() == static_cast<SearchDialogAccess*>(this)) app_.SetSearchDialog(nullptr);
  // The row windows show the model's rows: they go first.
  for (CDlgSearchFilterInstance* row : rows_) delete row;
  rows_.clear();
  model_.reset();
}

bool CDlgSearch::OnInitDialog() {
  CAutoSizingAndScrollingDialog::OnInitDialog();
  AnchorControl(1000, anchor::Move, anchor::Keep);
  AnchorControl(1071, anchor::Move, anchor::Keep);
  AnchorControl(1072, anchor::Move, anchor::Keep);
  AnchorControl(1089, anchor::Move, anchor::Keep);
  AnchorControl(1097, anchor::Keep, anchor::Keep);
  // The panel column gives the dialog its size and PlaceControls lays the rows out for any
  // width (the bar scrolls what a low panel cannot show): the size at the first show is no
  // lower limit, else a narrower or lower panel would cut the dialog off.
  setMinimumSize(0, 0);
  return true;
}

bool CDlgSearch::AnimationRunning() const { return animation_->IsRunning(); }

// ---- layout ----

int CDlgSearch::ContentWidth() const {
  // The scroll bar's room is kept whether it shows or not, and before the first show has made
  // the bar, so rows never slide under it.
  return std::max(0, width() - ScrollBarWidth());
}

SearchPanelLayout CDlgSearch::LayOut(size_t rowCount) const {
  auto layOut = [&](int linkHeight) {
    return LayOutSearchPanel(ContentWidth(), rowCount, CDlgSearchFilterInstance::kRowHeight, kButtonWidth,
                             kButtonHeight, kAnimationSize, kLinkWidth, linkHeight, kSmallIcon);
  };
  // The link's width comes from the panel's; its wrapped text then says how tall it must be.
  const SearchPanelLayout layout = layOut(kButtonHeight);
  const int needed = link_ ? link_->heightForWidth(layout.link.right - layout.link.left) : 0;
  return needed > kButtonHeight ? layOut(needed) : layout;
}

SearchPanelLayout CDlgSearch::ComputeLayout() const { return LayOut(model_->RowCount()); }

int CDlgSearch::MinimumHeight() const { return LayOut(1).contentHeight; }

int CDlgSearch::GetPanelHeight() { return ComputeLayout().contentHeight; }

void CDlgSearch::PlaceControls() {
  const SearchPanelLayout layout = ComputeLayout();
  auto rect = [](const Rect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); };
  for (size_t i = 0; i < rows_.size() && i < layout.rows.size(); ++i) {
    rows_[i]->setGeometry(rect(layout.rows[i]));
    rows_[i]->EnableMinus(model_->MinusEnabled());
  }
  apply_->setGeometry(rect(layout.apply));
  save_->setGeometry(rect(layout.save));
  reset_->setGeometry(rect(layout.reset));
  animation_->move(layout.animation.left, layout.animation.top);
  link_->setGeometry(rect(layout.link));
}

void CDlgSearch::OnSize() {
  CAutoSizingAndScrollingDialog::OnSize();
  if (model_) PlaceControls();
}

void CDlgSearch::RowsChanged() {
  std::vector<CDlgSearchFilterInstance*> kept;
  std::vector<CDlgSearchFilterInstance*> old = std::move(rows_);
  rows_.clear();
  for (size_t i = 0; i < model_->RowCount(); ++i) {
    SearchRowModel* row = &model_->Row(i);
    CDlgSearchFilterInstance* window = nullptr;
    for (auto*& w : old)
      if (w && &w->Row() == row) std::swap(window, w);
    if (!window) {
      window = new CDlgSearchFilterInstance(
          *row, this, [this] { model_->AddRow(); },
          [this, row] {
            // The row goes once its own button's handler has returned.
            QTimer::singleShot(0, this, [this, row] {
              for (size_t r = 0; r < model_->RowCount(); ++r)
                if (&model_->Row(r) == row) {
                  model_->RemoveRow(r);
                  return;
                }
            });
          },
          [this] { model_->OnApply(); });
      window->show();
    } else {
      window->Refresh();
    }
    rows_.push_back(window);
  }
  // Rows no longer in the model: their models are gone, so only the windows go.
  for (CDlgSearchFilterInstance* w : old) delete w;
  PlaceControls();
}

// ---- the window's services ----

void CDlgSearch::ShowResumeLink(bool show) { link_->setVisible(show); }

void CDlgSearch::StartAnimation() { animation_->Start(); }

void CDlgSearch::StopAnimation() { animation_->Stop(); }

void CDlgSearch::RepaintAnimation() { animation_->update(); }

void CDlgSearch::SuspendAnimation() { animation_->Suspend(); }

void CDlgSearch::ContinueAnimation() { animation_->Continue(); }

bool CDlgSearch::AskYesNo(const std::string& text) {
  return platform::ShowMessageBox(text.c_str(), LoadString(IDS_APP_TITLE).c_str(),
                                  platform::mb::YesNo | platform::mb::IconQuestion) == platform::mb::IdYes;
}

bool CDlgSearch::RunSaveDialog(std::string& name) {
  std::vector<std::string> names;
  for (const auto& filter : app_.GetFilters())
    if (filter) names.push_back(filter->name);
  CDlgFilterSave dialog(names, this);
  if (ModalLoop::Exec(dialog).value_or(QDialog::Rejected) != QDialog::Accepted) return false;
  name = dialog.Name();
  return true;
}

void CDlgSearch::PlaySound(const char* name) { app_.PlaySoundEvent(name); }

void CDlgSearch::SetStatusText(const std::string& text) { PanelListServices::SetMainStatusText(text); }

bool CDlgSearch::eventFilter(QObject* watched, QEvent* event) {
  if (watched == link_ && event->type() == QEvent::MouseButtonRelease) {
    model_->OnResumeLink();
    return true;
  }
  return CAutoSizingAndScrollingDialog::eventFilter(watched, event);
}

// ---- the panel host and the views ----

void CDlgSearch::PrepareToClose() { model_->SaveCurrentSearch(); }

void CDlgSearch::LoadFilter(int index) { model_->LoadFilter(index); }

void CDlgSearch::FocusSaveButton() { save_->setFocus(); }

void CDlgSearch::SearchByKUID(const std::string& text) { model_->SearchByKUID(text); }

void CDlgSearch::SetMainList(CListCtrlAssets* list) { mainList_ = list; }

CListCtrlAssets* CDlgSearch::MainList() const {
  if (!mainList_) {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* list = top->findChild<CListCtrlAssets*>("MainAssetList")) {
        mainList_ = list;
        break;
      }
  }
  return mainList_;
}

void CDlgSearch::RememberSelection() {
  if (MainList()) model_->RememberSelection(static_cast<MainListSelection&>(*this));
}

void CDlgSearch::RestoreSelection() {
  if (MainList()) model_->RestoreSelection(static_cast<MainListSelection&>(*this));
}

RememberedSelection CDlgSearch::Remember() const {
  return MainList() ? MainList()->RememberSelection() : RememberedSelection();
}

MainListSelection::Restored CDlgSearch::Restore(const RememberedSelection& remembered) {
  CListCtrlAssets* list = MainList();
  list->RestoreSelection(remembered);
  // Drawn once, whatever the number of rows put back.
  list->ShowRowsState();
  Restored restored;
  const std::vector<int> rows = list->GetSelectedRows();
  if (!rows.empty()) {
    restored.first = rows.front();
    restored.last = rows.back();
  }
  restored.current = list->GetCurrentRow();
  return restored;
}

void CDlgSearch::EnsureVisible(int row) { MainList()->CurrentView()->scrollTo(MainList()->ItemModel()->index(row, 0)); }

void InstallSearchPanelDialog() {
  PanelDialogs().search = [](QWidget* parent) -> SearchPanelDialog* {
    CGantrelApp* app = CGantrelApp::Current();
    return app ? new CDlgSearch(*app, parent) : nullptr;
  };
}

}  // namespace gantrel::qt
