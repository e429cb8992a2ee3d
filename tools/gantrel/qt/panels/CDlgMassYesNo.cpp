/*
 * Asks one question about many items and gathers a yes or no for each. Items wait in items_ until
 * FillList makes a ticked row for each; from then on the ticks live only in the tree, where the
 * user and the two check buttons change them. OnOK reads them back in row order and hands them to
 * items_ with the dispatcher, while Cancel hides the window without reading them.
 */
#include "CDlgMassYesNo.h"

#include <QLabel>
#include <algorithm>
#include <QTreeWidget>
#include <QPushButton>

#include "app/Clipboard.h"
#include "commands/CommandActions.h"
#include "commands/CommandTable.h"
#include "frame/DialogSupport.h"
#include "lists/ItemColumn.h"

namespace gantrel::qt {

namespace {
constexpr int kMassCopyCommand = 32839;
}

CDlgMassYesNo::CDlgMassYesNo(QWidget* parent, Dispatcher& dispatcher, Clipboard& clipboard)
    : CAutoSizingDialog(274, parent), dispatcher_(dispatcher), clipboard_(clipboard) {
  setWindowTitle("Yes/No");
  setWindowIcon(ProgramIcon(127));
  const QSize size = DialogSize(300, 213);
  resize(size);
  const int w = size.width(), h = size.height();
  question_ = new QLabel(this);
  NameControl(question_, 1035);
  question_->setWordWrap(true);
  question_->setGeometry(7, 7, w - 14, 36);
  list_ = new QTreeWidget(this);
  NameControl(list_, 1016);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setGeometry(7, 48, w - 14, h - 88);
  SetUpItemColumn(list_, ItemColumn::kListFrames);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  struct Button {
    int id;
    const char* text;
    QRect at;
  } buttons[] = {{1003, "Check &All", QRect(7, h - 32, 80, 25)},
                 {1002, "Check &None", QRect(92, h - 32, 80, 25)},
                 {1, "&Accept", QRect(w - 172, h - 32, 80, 25)},
                 {2, "&Cancel", QRect(w - 87, h - 32, 80, 25)}};
  for (const Button& b : buttons) {
    auto* button = new QPushButton(b.text, this);
    NameControl(button, b.id);
    button->setGeometry(b.at);
    // The handler runs long after the constructor has returned, when the local button table is
    // gone, so it captures the id by value.
    const int id = b.id;
    QObject::connect(button, &QPushButton::clicked, this, [this, id] {
      if (id == 1003) OnCheckAll();
      if (id == 1002) OnCheckNone();
      if (id == 1) OnOK();
      if (id == 2) reject();
    });
  }
  QObject::connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // The copy popup of the lists' menu.
    if (TrackProgramPopup(kListPopupMenu, 1, list_->viewport()->mapToGlobal(at), this) == kMassCopyCommand) CopySelection();
  });
}

void CDlgMassYesNo::SetQuestion(const std::string& text) {
  question_->setText(FromUtf8(text));
  // A question of several lines gets the height it wraps to; the list starts below it and
  // keeps its bottom, so no line hides behind the list.
  const int height = std::max(36, question_->heightForWidth(question_->width()));
  const QRect list = list_->geometry();
  question_->resize(question_->width(), height);
  // QRect's bottom() is the last row inside the rectangle, hence the + 1; the 5 is the gap. A
  // question 36 high at 7 has bottom 42 and puts the list at 48, as in the constructor; one 60
  // high puts it at 72.
  const int top = question_->geometry().bottom() + 1 + 5;
  list_->setGeometry(list.left(), top, list.width(), std::max(40, list.bottom() + 1 - top));
  // Both rectangles were set directly here, so the base class is told of each by its control id.
  UpdateControlRect(1035);
  UpdateControlRect(1016);
}

bool CDlgMassYesNo::OnInitDialog() {
  CAutoSizingDialog::OnInitDialog();
  // The list takes up the growth in both directions. Accept and Cancel follow the bottom right
  // corner, while the two check buttons keep their distance from the left edge and only move down.
  AnchorControl(1016, anchor::Stretch, anchor::Stretch);
  AnchorControl(1, anchor::Move, anchor::Move);
  AnchorControl(2, anchor::Move, anchor::Move);
  AnchorControl(1003, anchor::Keep, anchor::Move);
  AnchorControl(1002, anchor::Keep, anchor::Move);
  return true;
}

void CDlgMassYesNo::FillList() {
  list_->clear();
  for (size_t i = 0; i < items_.Count(); ++i) {
    auto* item = new QTreeWidgetItem(list_, {FromUtf8(items_.Text(i))});
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // Each fill starts with every row ticked, so showing the dialog again does not bring back
    // earlier ticks.
    item->setCheckState(0, Qt::Checked);
  }
}

void CDlgMassYesNo::ShowCentred() {
  FillList();
  if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
  show();
  RaiseWindow(this);
}

void CDlgMassYesNo::SetAllTicks(bool ticked) {
  // Changes the tree alone; nothing reaches items_ until OnOK.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) list_->topLevelItem(i)->setCheckState(0, ticked ? Qt::Checked : Qt::Unchecked);
}

void CDlgMassYesNo::OnOK() {
  std::vector<bool> ticks;
  // One entry per row, unticked ones included, so that position ties a tick to its item: three
  // rows with the second unticked give {true, false, true}.
  for (int i = 0; i < list_->topLevelItemCount(); ++i) ticks.push_back(list_->topLevelItem(i)->checkState(0) == Qt::Checked);
  items_.Accept(ticks, dispatcher_);
  hide();
}

void CDlgMassYesNo::CopySelection() {
  // Copying goes by the highlighted rows, whatever their ticks. With none highlighted the
  // clipboard keeps its content.
  std::vector<size_t> selected;
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (list_->topLevelItem(i)->isSelected()) selected.push_back(static_cast<size_t>(i));
  if (!selected.empty()) clipboard_.SetText(items_.CopyText(selected));
}

}  // namespace gantrel::qt
