// Headers of the program's core first: Qt's keyword macros would clash with them.
#include "app/StringTable.h"

#include "CDlgSearchFilterInstance.h"
#include "frame/DialogSupport.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <algorithm>

namespace gantrel::qt {

namespace {

// The NOT button's picture (icon 413): a struck-through circle, 16 by 16.
QIcon NotIcon() {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(QColor(180, 30, 30), 2));
  p.drawEllipse(QRectF(2, 2, 12, 12));
  p.drawLine(QPointF(4, 12), QPointF(12, 4));
  return QIcon(pixmap);
}

}  // namespace

CDlgSearchFilterInstance::CDlgSearchFilterInstance(SearchRowModel& row, QWidget* parent, std::function<void()> plus,
                                                   std::function<void()> minus, std::function<void()> apply)
    : CAutoSizingDialog(164, parent), row_(row) {
  setWindowFlags(Qt::Widget);
  primary_ = new QComboBox(this);
  NameControl(primary_, 1001);
  for (const std::string& text : PrimaryChoices()) primary_->addItem(FromUtf8(text));
  primary_->view()->setMinimumWidth(180);
  values_ = new QComboBox(this);
  NameControl(values_, 1017);
  values_->setPlaceholderText(FromUtf8(LoadString(208)));
  values_->view()->setMinimumWidth(220);
  values_->hide();
  text_ = new QLineEdit(this);
  NameControl(text_, 1009);
  date_ = new QDateEdit(this);
  NameControl(date_, 1070);
  date_->setDisplayFormat("dd/MM/yyyy");
  date_->setCalendarPopup(true);
  date_->hide();
  plus_ = new QPushButton("+", this);
  NameControl(plus_, 1018);
  minus_ = new QPushButton("-", this);
  NameControl(minus_, 1019);
  not_ = new QPushButton(NotIcon(), "NOT", this);
  NameControl(not_, 1077);
  not_->setCheckable(true);
  not_->setIconSize(QSize(16, 16));
  enter_ = new QPushButton(this);
  NameControl(enter_, 1002);
  enter_->hide();
  for (QPushButton* button : {plus_, minus_, not_}) button->setAutoDefault(false);

  QObject::connect(primary_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (refreshing_) return;
    row_.SelectPrimary(text.toStdString());
    Refresh();
  });
  QObject::connect(values_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
    if (!refreshing_) row_.ChooseListValue(text.toStdString());
  });
  QObject::connect(text_, &QLineEdit::textEdited, this, [this](const QString& text) { row_.SetText(text.toStdString()); });
  QObject::connect(text_, &QLineEdit::returnPressed, this, [apply] { apply(); });
  QObject::connect(date_, &QDateEdit::dateChanged, this, [this](QDate date) {
    if (!refreshing_) row_.SetDate({date.day(), date.month(), date.year()});
  });
  QObject::connect(not_, &QPushButton::toggled, this, [this](bool on) {
    if (!refreshing_) row_.ToggleNot(on);
  });
  QObject::connect(plus_, &QPushButton::clicked, this, [plus] { plus(); });
  QObject::connect(minus_, &QPushButton::clicked, this, [minus] { minus(); });
  QObject::connect(enter_, &QPushButton::clicked, this, [apply] { apply(); });
  resize(200, kRowHeight);  // until the search dialog places it
  Refresh();
}

bool CDlgSearchFilterInstance::OnInitDialog() {
  CAutoSizingDialog::OnInitDialog();
  // A row first shows at the width the dialog had then, often wider than the panel it ends
  // up in: held at that width it would run under the dialog's bar and out of the panel.
  setMinimumSize(0, 0);
  return true;
}

void CDlgSearchFilterInstance::Refresh() {
  refreshing_ = true;
  primary_->setCurrentText(FromUtf8(row_.Primary()));
  if (primary_->currentText() != FromUtf8(row_.Primary())) {
    // A kind the list does not offer (a loaded "Region" row) still shows its text.
    if (primary_->findText(FromUtf8(row_.Primary())) < 0) primary_->addItem(FromUtf8(row_.Primary()));
    primary_->setCurrentText(FromUtf8(row_.Primary()));
  }
  const ValueControl control = row_.Control();
  values_->clear();
  for (const std::string& entry : row_.ListEntries()) values_->addItem(FromUtf8(entry));
  values_->setCurrentText(FromUtf8(row_.ListChoice()));
  values_->setVisible(control == ValueControl::List);
  text_->setText(FromUtf8(row_.Text()));
  text_->setVisible(control == ValueControl::Text);
  const RowDate& d = row_.Date();
  date_->setDate(QDate(d.year, d.month, d.day));
  date_->setVisible(control == ValueControl::Date);
  not_->setEnabled(row_.NotEnabled());
  not_->setChecked(row_.IsNot());
  refreshing_ = false;
  PlaceControls();
}

void CDlgSearchFilterInstance::EnableMinus(bool enable) { minus_->setEnabled(enable); }

void CDlgSearchFilterInstance::SetNot(bool isNot) {
  row_.SetNot(isNot);
  QSignalBlocker block(not_);
  not_->setChecked(isNot);
}

void CDlgSearchFilterInstance::resizeEvent(QResizeEvent* event) {
  CAutoSizingDialog::resizeEvent(event);
  PlaceControls();
}

void CDlgSearchFilterInstance::PlaceControls() {
  // Primary list, value control, NOT, "+", "-" across the row's width.
  const int w = width();
  const int h = 24;
  const int y = (kRowHeight - h) / 2;
  const int small = 22;
  const int notWidth = 52;
  const int gap = 2;
  int right = w - gap;
  minus_->setGeometry(right - small, y, small, h);
  right -= small + gap;
  plus_->setGeometry(right - small, y, small, h);
  right -= small + gap;
  not_->setGeometry(right - notWidth, y, notWidth, h);
  right -= notWidth + gap;
  // The kind list is as wide as its chosen text needs (a cut kind reads as another word);
  // the value control has the rest, and a kind without a value has the whole room.
  const int room = right - gap;
  int primaryWidth = room;
  if (row_.Control() != ValueControl::None) {
    // The box's frame and arrow: what its style takes from a box of 100 pixels.
    QStyleOptionComboBox option;
    option.initFrom(primary_);
    option.rect = QRect(0, 0, 100, h);
    const QRect field = primary_->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, primary_);
    const int chrome = std::max(0, 100 - field.width());
    const int needed = QFontMetrics(primary_->font()).horizontalAdvance(primary_->currentText()) + chrome + 2;
    const int least = std::min(60, room);
    primaryWidth = std::clamp(needed, least, std::max(least, room - gap - kLeastValueWidth));
  }
  primary_->setGeometry(gap, y, primaryWidth, h);
  const QRect value(gap + primaryWidth + gap, y, std::max(20, room - primaryWidth - gap), h);
  values_->setGeometry(value);
  text_->setGeometry(value);
  date_->setGeometry(value);
}

}  // namespace gantrel::qt
