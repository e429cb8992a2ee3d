/*
 * Lists assets by first queueing them and then turning them into tree rows in short parts.
 * AddAsset and AddItem only store an item; ShowModeless calls Fill, which resets the counts and
 * makes the first part, and fillTimer_ calls FillPart for the rest. The index filled_ divides
 * items_ into those with a row and those still waiting, and unread_ runs parallel to items_. Each
 * row made adds one entry to images_, which OnCopy later reads by row number.
 */
#include "app/CGantrelApp.h"
#include "lists/CContentLabelItem.h"
#include "search/SearchAccess.h"

#include "CDlgDependencies.h"

#include <QFile>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "app/StringTable.h"
#include "database/KELDatabase.h"
#include "frame/DialogSupport.h"
#include "frame/QtWindowing.h"
#include "commands/CommandInFlight.h"
#include "frame/ModalLoop.h"

namespace gantrel::qt {

namespace {

// The image of a status: the program's status picture when it has one, else a marker of the
// project's own in the status's colour.
QIcon StatusIcon(const CGantrelApp& app, DependencyImage image) {
  if (image == DependencyImage::None) return ProgramIcon(286);
  const QString file =
      QString::fromStdString(app.GetDataFolder() + "zaldata/status/" + DependencyImageKeyword(image) + ".bmp");
  // Checked first, because an icon made from a missing file is simply blank and would hide the
  // marker below.
  if (QFile::exists(file)) return QIcon(file);
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  QColor colour;
  switch (image) {
    case DependencyImage::Broken: colour = QColor(200, 30, 30); break;
    case DependencyImage::BrokenDependency: colour = QColor(230, 130, 20); break;
    case DependencyImage::MissingDependencies: colour = QColor(220, 190, 20); break;
    case DependencyImage::Haulmark: colour = QColor(40, 110, 210); break;
    default: colour = QColor(128, 128, 128); break;
  }
  painter.setBrush(colour);
  painter.setPen(colour.darker());
  painter.drawEllipse(2, 2, 12, 12);
  painter.setPen(Qt::white);
  // Unknown gets a question mark on grey; the coloured states get an exclamation mark.
  painter.drawText(QRect(2, 2, 12, 12), Qt::AlignCenter, image == DependencyImage::Unknown ? "?" : "!");
  return QIcon(pixmap);
}

}  // namespace

CDlgDependencies::CDlgDependencies(CGantrelApp& app, QWidget* parent) : CAutoSizingDialog(285, parent), app_(app) {
  setWindowTitle("Dependencies");
  setWindowIcon(ProgramIcon(127));
  setModal(false);
  resize(520, 400);
  fillTimer_ = new QTimer(this);
  // An interval of 0 fires as soon as the waiting events are handled, so painting and input get
  // their turn between two parts.
  fillTimer_->setInterval(0);
  QObject::connect(fillTimer_, &QTimer::timeout, this, [this] { FillPart(); });
  list_ = new QTreeWidget(this);
  NameControl(list_, 1016);
  list_->setGeometry(8, 8, 504, 290);
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setHeaderLabels({FromUtf8(LoadString(256)), FromUtf8(LoadString(174))});
  list_->setColumnWidth(0, 250);
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    CommandInFlight::Scope command;
    QMenu menu(this);
    QAction* copy = menu.addAction("&Copy");
    // The position arrives in the coordinates of the list's viewport, not of the list with its
    // header, so it is mapped from there.
    if (ModalLoop::ExecMenu(menu, list_->viewport()->mapToGlobal(at)) == copy) OnCopy();
  });
  const int ids[3][2] = {{1081, 1082}, {1083, 1084}, {1085, 1086}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 2; ++col) {
      // Three rows of two labels: 1084, in the second row and column, goes to x 8 + 200 = 208 and
      // y 304 + 18 = 322.
      auto* label = new QLabel(this);
      NameControl(label, ids[row][col]);
      label->setGeometry(8 + col * 200, 304 + row * 18, 190, 18);
      summaries_.push_back({ids[row][col], label});
    }
  auto* view = new QPushButton("&View in main list", this);
  NameControl(view, 1076);
  view->setGeometry(8, 364, 130, 25);
  auto* close = new QPushButton("&Close", this);
  NameControl(close, 1);
  close->setGeometry(432, 364, 80, 25);
  QObject::connect(view, &QPushButton::clicked, this, [this] { OnViewInMainList(); });
  // Accepting hides the window, and hideEvent then stops a fill still running.
  QObject::connect(close, &QPushButton::clicked, this, [this] { accept(); });
}

CDlgDependencies::~CDlgDependencies() { RemoveAllItems(); }

bool CDlgDependencies::OnInitDialog() {
  CAutoSizingDialog::OnInitDialog();
  AnchorControl(1016, anchor::Stretch, anchor::Stretch);
  AnchorControl(1, anchor::Move, anchor::Move);
  AnchorControl(1076, anchor::Keep, anchor::Move);
  for (int id : {1081, 1083, 1085}) AnchorControl(id, anchor::Keep, anchor::Move);
  for (int id : {1082, 1084, 1086}) AnchorControl(id, anchor::Move, anchor::Move);
  return true;
}

// Null for an id without a label, so callers test the result.
QLabel* CDlgDependencies::Summary(int controlId) const {
  for (const auto& [id, label] : summaries_)
    if (id == controlId) return label;
  return nullptr;
}

// No database read happens here, which keeps adding thousands of assets quick. Every push to
// items_ needs one to unread_, as FillPart indexes both alike.
void CDlgDependencies::AddAsset(const KUID& kuid) {
  auto row = std::make_unique<CContentLabelItem>();
  row->kuid = kuid;
  items_.push_back(std::move(row));
  unread_.push_back(true);
}

// The row comes with its data and is not read again. A null row is dropped.
void CDlgDependencies::AddItem(std::unique_ptr<CContentLabelItem> row) {
  if (!row) return;
  items_.push_back(std::move(row));
  unread_.push_back(false);
}

// The fill is stopped first, which also sets filled_ to 0, so no tick goes on with an index into
// the emptied vectors.
void CDlgDependencies::RemoveAllItems() {
  StopFill();
  items_.clear();
  unread_.clear();
  images_.clear();
}

bool CDlgDependencies::Filling() const { return fillTimer_->isActive(); }

void CDlgDependencies::StopFill() {
  fillTimer_->stop();
  filled_ = 0;
}

// Each image is looked up or painted once and then shared by all its rows. The reference stays
// good while others are added, since a map does not move its entries.
const QIcon& CDlgDependencies::IconOf(DependencyImage image) {
  auto it = icons_.find(image);
  if (it == icons_.end()) it = icons_.emplace(image, StatusIcon(app_, image)).first;
  return it->second;
}

void CDlgDependencies::Fill() {
  StopFill();
  list_->clear();
  images_.clear();
  // Counted afresh, or showing the window again would add the same assets to the old totals.
  counts_ = DependencyCounts();
  // Remembered so that only a database closing during the fill stops it; a fill begun without one
  // still runs to its end.
  databaseWasOpen_ = KELIsDatabaseOpen();
  if (!boldFont_) {
    boldFont_ = std::make_unique<QFont>(font());
    boldFont_->setPointSize(8);
    boldFont_->setBold(true);
    if (QLabel* total = Summary(1086)) total->setFont(*boldFont_);
  }
  FillPart();
}

void CDlgDependencies::FillPart() {
  // The rows read the database: once it has closed (the program closes) nothing more is made.
  if (databaseWasOpen_ && !KELIsDatabaseOpen()) {
    fillTimer_->stop();
    return;
  }
  // The time is checked after each row, so a part makes at least one. With 10 ms a part and rows
  // of 3 ms, the fourth row ends at 12 ms and closes the part.
  const auto until = std::chrono::steady_clock::now() + fillPart_;
  QList<QTreeWidgetItem*> made;
  while (filled_ < items_.size()) {
    CContentLabelItem& row = *items_[filled_];
    if (unread_[filled_]) {
      row.SetFromKUID(row.kuid);
      unread_[filled_] = false;
    }
    const DependencyImage image = ClassifyDependency(row, counts_);
    images_.push_back(image);
    std::string name = row.info.valid ? std::string(static_cast<const char*>(row.info.name)) : "";
    // An asset without a valid or filled name shows its KUID in both columns.
    if (name.empty()) name = row.kuid.GetString().Text();
    auto* item = new QTreeWidgetItem({FromUtf8(name), FromUtf8(row.kuid.GetString().Text())});
    item->setIcon(0, IconOf(image));
    item->setToolTip(0, FromUtf8(LoadString(DependencyTipId(image))));
    made.push_back(item);
    ++filled_;
    if (std::chrono::steady_clock::now() >= until) break;
  }
  // The rows go in together, which spares the tree an update for each one.
  list_->addTopLevelItems(made);
  for (const SummaryText& s : DependencySummary(counts_))
    if (QLabel* label = Summary(s.controlId)) label->setText(FromUtf8(s.text));
  // An empty list ends here at once, after its summary is written. A running timer is left alone.
  if (filled_ >= items_.size())
    fillTimer_->stop();
  else if (!fillTimer_->isActive())
    fillTimer_->start();
}

void CDlgDependencies::hideEvent(QHideEvent* event) {
  // A window closed or hidden makes no more rows; shown again, it starts over. A window the
  // user minimised goes on.
  if (!event->spontaneous()) fillTimer_->stop();
  CAutoSizingDialog::hideEvent(event);
}

void CDlgDependencies::ShowModeless() {
  Fill();
  // Centred on the owner: with the owner's centre at (800, 500) and a window of 520 x 400, whose
  // own centre is (259, 199), it moves to (541, 301).
  if (QWidget* owner = parentWidget()) move(owner->geometry().center() - rect().center());
  show();
  list_->setFocus();
}

// Walks the rows in list order, not in the order they were selected, and sees only rows already
// made. With nothing selected the clipboard keeps its content.
void CDlgDependencies::OnCopy() {
  std::vector<CopiedItem> copied;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* item = list_->topLevelItem(i);
    if (item->isSelected()) copied.push_back({images_[static_cast<size_t>(i)], item->text(0).toUtf8().toStdString()});
  }
  if (copied.empty()) return;
  // A clipboard given through SetClipboard is used; otherwise one is made at the first copy and
  // kept.
  if (!clipboard_) {
    ownClipboard_ = std::make_unique<QtClipboard>();
    clipboard_ = ownClipboard_.get();
  }
  clipboard_->SetText(DependencyCopyText(copied));
}

// Takes every item, whatever is selected and even when its row is not made yet. Null KUIDs are
// skipped before the comma is written, so A, null, B gives "A,B". The window closes even when
// there is no search to hand the text to.
void CDlgDependencies::OnViewInMainList() {
  std::string text;
  for (const auto& row : items_) {
    if (row->kuid.IsNull()) continue;
    if (!text.empty()) text += ',';
    text += row->kuid.GetString().Text();
  }
  if (SearchAccess* search = app_.GetSearch()) search->SearchByKUID(text);
  accept();
}

}  // namespace gantrel::qt
