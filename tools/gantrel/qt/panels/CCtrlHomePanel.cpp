/*
 * Builds the column of activity panels inside a scroll area, places them, and passes the
 * application's requests on to the panel concerned. CreatePanels has to run before the column is
 * laid out or painted; until then the panel pointers are null, which the request methods check
 * for. A layout pass copies the panels' state with Slots, lets LayoutPanelColumn work on the copy,
 * writes it back with ApplySlots and then moves the windows. A resize or a splitter release starts
 * such a pass again, while row refreshes queue the panels' summaries for one later update.
 */
#include "CCtrlHomePanel.h"

#include "CWndActivityArchiver.h"
#include "CWndActivityAssetDetails.h"
#include "CWndActivityPickList.h"
#include "CWndActivitySplitter.h"
#include "CWndActivityUploads.h"
#include "HostedPanelDialog.h"
#include "PanelHostServices.h"
#include "app/StringTable.h"
#include "downloads/CWndActivityDownloads.h"
#include "lists/AssetListControl.h"
#include "search/CWndActivitySearch.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>

namespace gantrel::qt {

namespace {

// The first host constructed holds this until it is destroyed; a second host made meanwhile does
// not replace it.
CCtrlHomePanel* gInstance = nullptr;

// The right and bottom edges are exclusive: left 0, top 10, right 200, bottom 50 gives a rectangle
// 200 wide and 40 high.
QRect ToQRect(const PanelRect& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

}  // namespace

// Only a reference to the services is kept, so they must outlive the host.
CCtrlHomePanel::CCtrlHomePanel(PanelHostServices& services, QWidget* parent)
    : CCtrlTaskPanel(parent), services_(services) {
  if (!gInstance) gInstance = this;
  MakeColumn();
}

// The services reference binds to the owned object, which works because ownedServices_ is declared
// before services_ and so is initialised first.
CCtrlHomePanel::CCtrlHomePanel(std::unique_ptr<PanelHostServices> services, QWidget* parent)
    : CCtrlTaskPanel(parent), ownedServices_(std::move(services)), services_(*ownedServices_) {
  if (!gInstance) gInstance = this;
  MakeColumn();
}

void CCtrlHomePanel::MakeColumn() {
  // The area only scrolls: Layout sizes the column and says whether the bar shows, and the
  // column paints the pane.
  scroll_ = new QScrollArea(this);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->setFocusPolicy(Qt::NoFocus);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll_->setWidgetResizable(false);
  column_ = new QWidget;
  // The column is a plain QWidget, so its painting is done from this host's eventFilter.
  column_->installEventFilter(this);
  scroll_->setWidget(column_);
  scroll_->setGeometry(rect());
  QObject::connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, scroll_, [this] { TrimColumn(); });
}

// The panels and bars are deleted here, not left to Qt's parent-child cleanup, which would run in
// the QWidget destructor after this class's members, the owned services among them, are gone.
CCtrlHomePanel::~CCtrlHomePanel() {
  if (gInstance == this) gInstance = nullptr;
  // Cleared with the panel pointers before any deletion, so a resize, paint or request arriving
  // meanwhile takes the path for a host without panels.
  created_ = false;
  downloads_ = nullptr;
  search_ = nullptr;
  details_ = nullptr;
  uploads_ = nullptr;
  archiver_ = nullptr;
  pickList_ = nullptr;
  for (PanelRecord& record : panels_) delete record.panel;
  panels_.clear();
  for (CWndActivitySplitter* splitter : splitters_) delete splitter;
  splitters_.clear();
  // The column itself lives on until the base destructor deletes the scroll area, so it must stop
  // sending its events here first.
  column_->removeEventFilter(this);
}

CCtrlHomePanel* CCtrlHomePanel::Instance() { return gInstance; }

PanelMetrics CCtrlHomePanel::Metrics() const {
  PanelMetrics metrics;
  metrics.captionHeight = services_.CaptionHeight();
  metrics.edgeHeight = 2;
  return metrics;
}

// The host takes over the panel and deletes it in its destructor. The new bar has no size until a
// layout gives it a place.
int CCtrlHomePanel::AddPanel(CWndActivity* panel, const std::string& title) {
  panels_.push_back(PanelRecord{panel, title, PanelRect{}});
  auto* splitter = new CWndActivitySplitter(*this, column_);
  splitter->setGeometry(0, 0, 0, 0);
  splitter->show();
  splitters_.push_back(splitter);
  return static_cast<int>(panels_.size()) - 1;
}

void CCtrlHomePanel::CreatePanels() {
  if (!panels_.empty()) return;
  auto add = [this](auto* panel) {
    panel->show();
    AddPanel(panel, LoadString(panel->Facts().titleId));
    return panel;
  };
  downloads_ = add(new CWndActivityDownloads(*this, column_));
  search_ = add(new CWndActivitySearch(*this, column_));
  details_ = add(new CWndActivityAssetDetails(*this, column_));
  uploads_ = add(new CWndActivityUploads(*this, column_));
  archiver_ = add(new CWndActivityArchiver(*this, column_));
  pickList_ = add(new CWndActivityPickList(*this, column_));

  // All the panels exist before the first dialog is made, and the dialogs follow their own order
  // by kind, whatever the panels' places in the column.
  for (PanelKind kind : PanelDialogCreationOrder())
    for (const PanelRecord& record : panels_)
      if (record.panel->Facts().kind == kind) record.panel->CreatePanelDialog();
  // From here on, resizes lay out the whole column and the event filter paints it.
  created_ = true;
  Layout();
}

// Gives -1 for a panel that is not in the column; ReleaseSplitter relies on this to ignore such a
// bar.
int CCtrlHomePanel::IndexOf(const CWndActivity* panel) const {
  for (size_t i = 0; i < panels_.size(); ++i)
    if (panels_[i].panel == panel) return static_cast<int>(i);
  return -1;
}

// A copy in column order: changes to it reach the panels only through ApplySlots.
std::vector<PanelSlot> CCtrlHomePanel::Slots() const {
  std::vector<PanelSlot> column;
  for (const PanelRecord& record : panels_)
    column.push_back(PanelSlot{record.panel->IsCollapsed(), record.panel->IsUserSized(), record.panel->StoredRect(),
                               record.panel->LeastHeight()});
  return column;
}

void CCtrlHomePanel::ApplySlots(const std::vector<PanelSlot>& column) {
  for (size_t i = 0; i < panels_.size() && i < column.size(); ++i) {
    panels_[i].panel->SetCollapsed(column[i].collapsed);
    panels_[i].panel->SetUserSized(column[i].userSized);
    panels_[i].panel->SetStoredRect(column[i].rect);
  }
}

void CCtrlHomePanel::Layout() { LayOutColumn(false); }

void CCtrlHomePanel::LayOutColumn(bool keepPosition) {
  if (panels_.empty()) return;
  QScrollBar* bar = scroll_->verticalScrollBar();
  // Read before any geometry changes, because a larger viewport shortens the bar's range and can
  // pull its value down.
  const int top = bar->value();
  std::vector<PanelSlot> column = Slots();
  // Open panels that do not fit the pane at their least heights make the column that tall,
  // beside a scroll bar; the panels keep being open or collapsed as the user left them.
  const int least = PanelColumnHeight(Metrics(), column);
  const bool scrolls = least > height();
  scroll_->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  scroll_->setGeometry(rect());
  // The bar takes its width from the panels: a pane 300 wide with a bar of 16 leaves a column of
  // 284.
  const int columnWidth = std::max(0, width() - (scrolls ? bar->sizeHint().width() : 0));
  const int columnHeight = std::max(height(), least);
  // Set before the column is resized: the resize can move the bar, and TrimColumn then reads this
  // height.
  layoutHeight_ = columnHeight;
  // A pane that grows below a column scrolled near its end (the main window's notification band
  // went) leaves the column where the user scrolled it: the room below the last panel is blank
  // until the user scrolls up (TrimColumn). Clamped to its new end, the column would move under
  // the pointer by itself.
  const bool keep = keepPosition && scrolls && top + height() > columnHeight;
  // For example, a column of 1000 scrolled to 700 in a pane that grows from 300 to 400 becomes
  // 1100 tall, with 100 blank at the end, so 700 is still a valid position.
  column_->resize(columnWidth, keep ? top + height() : columnHeight);
  if (keep) bar->setValue(top);
  // The panels share columnHeight, without the blank room, so they do not stretch into it.
  const PanelColumnLayout layout = LayoutPanelColumn(PanelRect{0, 0, columnWidth, columnHeight}, Metrics(), column);
  ApplySlots(column);
  for (size_t i = 0; i < panels_.size(); ++i) {
    panels_[i].rect = column[i].rect;
    panels_[i].panel->setGeometry(ToQRect(column[i].rect));
    panels_[i].panel->PlaceDialog();
    panels_[i].panel->update();
  }
  for (size_t i = 0; i < splitters_.size() && i < layout.splitters.size(); ++i) {
    const SplitterSlot& bar = layout.splitters[i];
    CWndActivitySplitter* splitter = splitters_[i];
    if (!bar.shown) {
      splitter->hide();
      continue;
    }
    // The two panels are set anew at each layout, since ReleaseSplitter later asks the bar which
    // panels it lies between.
    splitter->Attach(panels_[bar.upper].panel, panels_[bar.lower].panel);
    splitter->setGeometry(ToQRect(bar.rect));
    splitter->show();
    splitter->raise();
  }
  drawFrame_ = layout.drawFrame;
  frame_ = layout.frame;
  column_->update();
}

// With panels 1000 tall, a pane of 400 and the bar moved from 700 to 650, a column of 1100 shrinks
// to 1050. The bar's end is then exactly 650, so trimming does not move the view.
void CCtrlHomePanel::TrimColumn() {
  // The blank room kept below the panels goes as far as the pane no longer shows it.
  const int wanted = std::max(layoutHeight_, scroll_->verticalScrollBar()->value() + height());
  if (column_->height() > wanted) column_->resize(column_->width(), wanted);
}

void CCtrlHomePanel::BringIntoView(QWidget* widget) {
  if (!widget || !column_->isAncestorOf(widget)) return;
  const QRect at(widget->mapTo(column_, QPoint(0, 0)), widget->size());
  QScrollBar* bar = scroll_->verticalScrollBar();
  int top = bar->value();
  // Scrolls down just far enough to show the bottom edge: a widget at 500, 100 high, in a viewport
  // of 400 needs a top of 200. One 600 high would need 700, which the next step limits to 500.
  top = std::max(top, at.bottom() + 1 - scroll_->viewport()->height());
  // A widget taller than the pane shows from its top (a panel: its caption).
  top = std::min(top, at.top());
  bar->setValue(top);
}

// Changes the marks only; the panels keep their places until the next Layout.
void CCtrlHomePanel::ClearUserSizes() {
  for (PanelRecord& record : panels_) record.panel->SetUserSized(false);
}

void CCtrlHomePanel::ReleaseSplitter(const CWndActivitySplitter& splitter, int barTop) {
  const int upper = IndexOf(splitter.Upper());
  const int lower = IndexOf(splitter.Lower());
  if (upper < 0 || lower < 0) return;
  std::vector<PanelSlot> column = Slots();
  // The qualified name is needed, as the plain one would find this member function.
  gantrel::ReleaseSplitter(column, upper, lower, barTop, Metrics());
  // Must come before Layout, which reads the panels' state afresh and would otherwise miss the
  // result of the drag.
  ApplySlots(column);
  Layout();
}

void CCtrlHomePanel::resizeEvent(QResizeEvent* event) {
  CCtrlTaskPanel::resizeEvent(event);
  if (created_)
    LayOutColumn(true);
  else
    scroll_->setGeometry(rect());
}

// Returning true after painting keeps the column's own paint handler from running; other events,
// and paints before creation, go to the base class.
bool CCtrlHomePanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched != column_ || event->type() != QEvent::Paint || !created_)
    return CCtrlTaskPanel::eventFilter(watched, event);
  QPainter p(column_);
  p.fillRect(column_->rect(), palette().color(QPalette::Dark));
  if (drawFrame_) {
    p.setPen(palette().color(QPalette::Shadow));
    // A one-pixel pen draws the right and bottom lines just outside the given rectangle, so it is
    // made one smaller each way to stay within the frame.
    p.drawRect(ToQRect(frame_).adjusted(0, 0, -1, -1));
  }
  return true;
}

// Leaves out the search panel. The entries are null before CreatePanels, so callers test each one.
std::vector<CWndActivity*> CCtrlHomePanel::ListPanels() const {
  return {downloads_, pickList_, uploads_, archiver_, details_};
}

// Names the panels itself because the search panel, absent from ListPanels, has to be told too.
void CCtrlHomePanel::PrepareToClose() {
  for (CWndActivity* panel : std::initializer_list<CWndActivity*>{downloads_, search_, details_, uploads_, archiver_, pickList_})
    if (panel) panel->PrepareToClose();
}

void CCtrlHomePanel::StopWorkers() {
  for (CWndActivity* panel : ListPanels()) {
    HostedPanelDialog* dialog = panel ? panel->Dialog() : nullptr;
    if (!dialog) continue;
    dialog->StopWorkers();
    if (AssetListControl* list = dialog->PanelList()) list->StopWorkers();
  }
}

void CCtrlHomePanel::PauseDependencyExpanders() {
  for (CWndActivity* panel : ListPanels())
    if (panel && panel->Dialog() && panel->Dialog()->HasExpander()) panel->Dialog()->PauseExpander();
}

void CCtrlHomePanel::ResumeDependencyExpanders() {
  for (CWndActivity* panel : ListPanels())
    if (panel && panel->Dialog() && panel->Dialog()->HasExpander()) panel->Dialog()->ResumeExpander();
  // Called once after the loop, whether or not a panel had an expander to resume.
  services_.ClearUserNotify();
}

void CCtrlHomePanel::ShowSelectionDetails() {
  if (details_) details_->UpdateFromSelection();
}

// The panel's Expand brings it up to date with the selection before it opens.
void CCtrlHomePanel::OpenSelectionDetails() {
  if (details_) details_->Expand();
}

void CCtrlHomePanel::AddSelectionToDownloads() {
  if (!downloads_) return;
  // The items go in before the panel expands, so it opens with them already listed.
  downloads_->AddSelectedItems();
  downloads_->Expand();
}

void CCtrlHomePanel::AddSelectionToUploads() {
  if (!uploads_) return;
  uploads_->AddSelectedItems();
  uploads_->Expand();
}

void CCtrlHomePanel::AddSelectionToArchiver() {
  if (!archiver_) return;
  archiver_->AddSelectedItems();
  archiver_->Expand();
}

void CCtrlHomePanel::SetSearchPanelIcon(int iconId) {
  if (search_) search_->SetTitleIcon(iconId);
}

void CCtrlHomePanel::RefreshAsset(const KUID& kuid) {
  for (CWndActivity* panel : {static_cast<CWndActivity*>(downloads_), static_cast<CWndActivity*>(uploads_),
                              static_cast<CWndActivity*>(archiver_), static_cast<CWndActivity*>(pickList_),
                              static_cast<CWndActivity*>(details_)}) {
    // The row's data only: the user's tick stays, and the panel's workers read the row under
    // the list lock while it changes.
    if (AssetListControl* list = panel && panel->Dialog() ? panel->Dialog()->PanelList() : nullptr)
      if (list->RefreshAnyVersion(kuid)) SummaryDue(panel);
  }
  // The details dialog is told even when no list held a row for the asset.
  if (details_ && details_->DetailsDialog()) details_->DetailsDialog()->RefreshAsset(kuid);
}

void CCtrlHomePanel::RefreshAssets(const std::vector<KUID>& kuids) {
  if (kuids.empty()) return;
  for (CWndActivity* panel : {static_cast<CWndActivity*>(downloads_), static_cast<CWndActivity*>(uploads_),
                              static_cast<CWndActivity*>(archiver_), static_cast<CWndActivity*>(pickList_),
                              static_cast<CWndActivity*>(details_)}) {
    // The rows' data only, in one pass over the panel's list: the user's ticks stay, and the
    // panel's workers read the rows under the list lock while they change.
    if (AssetListControl* list = panel && panel->Dialog() ? panel->Dialog()->PanelList() : nullptr)
      if (list->RefreshAssets(kuids) > 0) SummaryDue(panel);
  }
  if (details_ && details_->DetailsDialog()) details_->DetailsDialog()->RefreshAssets(kuids);
}

void CCtrlHomePanel::SummaryDue(CWndActivity* panel) {
  // Once for all the refreshes of the moment: a command may refresh every row of a list, and
  // a summary reads every row.
  if (std::find(summariesDue_.begin(), summariesDue_.end(), panel) != summariesDue_.end()) return;
  summariesDue_.push_back(panel);
  // Only the first panel queued starts the timer; later ones join its list. Refreshing 500 rows in
  // one panel and 3 in another gives one timer and two summaries.
  if (summariesDue_.size() > 1) return;
  QTimer::singleShot(0, this, [this] {
    // The list is emptied before the summaries run, so a refresh made during one of them queues
    // its panel again and starts a new timer.
    const std::vector<CWndActivity*> due = std::move(summariesDue_);
    summariesDue_.clear();
    for (CWndActivity* panel : due) panel->UpdateSummary();
  });
}

void CCtrlHomePanel::RefreshAssetDetails() {
  if (details_ && details_->DetailsDialog()) details_->DetailsDialog()->RefreshDescription();
}

void CCtrlHomePanel::RefreshAssetThumbnail(const KUID& kuid) {
  if (details_ && details_->DetailsDialog()) details_->DetailsDialog()->RefreshThumbnail(kuid);
}

void CCtrlHomePanel::SearchByKUID(const std::string& text) {
  if (!search_) return;
  search_->Expand();
  if (SearchPanelDialog* dialog = search_->SearchDialog()) dialog->SearchByKUID(text);
}

}  // namespace gantrel::qt
