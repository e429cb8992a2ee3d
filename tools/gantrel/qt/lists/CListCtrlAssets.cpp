// Headers of the engine and the database first: Qt's keyword macros would clash with them.
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "commands/BatchLoop.h"
#include "lists/AssetListLock.h"
#include "lists/CategoryKeyword.h"
#include "platform/CodePage.h"
#include "search/KELAssetAttributes.h"
#include "search/KELDependencyQueries.h"

#include "CListCtrlAssets.h"
#include "frame/DialogSupport.h"
#include "frame/QtAdapters.h"
#include "frame/ThreadHandover.h"
#include "COleListCtrlDropTarget.h"
#include "images/CKeywordImageList.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QItemSelectionModel>
#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <set>
#include <utility>
#include <vector>

namespace gantrel::qt {

namespace {

constexpr int kTextBuffer = 1100;
// How often an order worked out during a batch command looks whether the batch ended.
constexpr int kBatchWaitMs = 50;
constexpr int kEmptyTextTop = 32;
constexpr int kThumbnailCellWidth = 272;
constexpr int kThumbnailCellHeight = 262;

// A copy of a row taken under the list lock, so drawing never reads an item a worker changes.
bool Snapshot(const AssetListControl& list, int row, CContentLabelItem& out) {
  AssetListGuard lock;
  const CContentLabelItem* item = row < list.GetVisibleCount() ? list.GetRowItem(row) : nullptr;
  if (!item) return false;
  out = *item;
  return true;
}

StripFlags FlagsOf(const CContentLabelItem& item) {
  return StripFlagsOf(item, KELHasMissingDependencies(item.kuid, false), KELIsAssetBroken(item.kuid),
                      KELHasBrokenDependency(item.kuid));
}

// Runs of rows (first, last), ascending and apart.
using RowRuns = std::vector<std::pair<int, int>>;

// For each row shown before, the row it stands at now (`moved`); for a row that left (removed, or
// hidden by a collapse), the row that took its place: the next row shown before that is still
// shown, or, when none follows, the last one before it that is; -1 when no row is left.
std::vector<int> RowsTakingThePlaces(const std::vector<int>& moved) {
  std::vector<int> places(moved.size(), -1);
  int next = -1;
  for (size_t row = moved.size(); row-- > 0;) {
    if (moved[row] >= 0) next = moved[row];
    places[row] = next;
  }
  int before = -1;
  for (size_t row = 0; row < moved.size(); ++row) {
    if (moved[row] >= 0) before = moved[row];
    if (moved[row] < 0 && places[row] < 0) places[row] = before;
  }
  return places;
}

// Runs sorted, and those that touch or overlap joined.
RowRuns JoinedRuns(RowRuns runs) {
  std::sort(runs.begin(), runs.end());
  RowRuns joined;
  for (const auto& [first, last] : runs) {
    if (!joined.empty() && first <= joined.back().second + 1)
      joined.back().second = std::max(joined.back().second, last);
    else
      joined.emplace_back(first, last);
  }
  return joined;
}

// The rows of a Qt selection as runs.
RowRuns RunsOfSelection(const QItemSelection& selection) {
  RowRuns runs;
  runs.reserve(static_cast<size_t>(selection.size()));
  for (const QItemSelectionRange& range : selection)
    if (range.isValid()) runs.emplace_back(range.top(), range.bottom());
  return JoinedRuns(std::move(runs));
}

}  // namespace

// ---- the owner-data model ----

class CListCtrlAssets::Model : public QAbstractTableModel {
 public:
  explicit Model(CListCtrlAssets& list) : list_(list) {}

  int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : rows_; }
  int columnCount(const QModelIndex& parent = QModelIndex()) const override {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    if (role == Qt::DisplayRole) {
      char text[kTextBuffer];
      ListDisplayInfo request;
      request.row = index.row();
      request.subItem = index.column();
      request.text = text;
      request.textMax = sizeof text;
      {
        AssetListGuard lock;
        if (index.row() >= list_.GetVisibleCount()) return {};
        list_.GetDisplayInfo(request);
      }
      return FromUtf8(text);
    }
    return {};
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= static_cast<int>(titles_.size())) return {};
    return FromUtf8(titles_[section]);
  }

  Qt::ItemFlags flags(const QModelIndex& index) const override {
    if (!index.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  }

  QStringList mimeTypes() const override { return {kAssetRowsMimeType}; }
  Qt::DropActions supportedDragActions() const override { return Qt::CopyAction | Qt::MoveAction; }

  QMimeData* mimeData(const QModelIndexList& indexes) const override {
    // Qt's rows are the rows as last shown: the rows dragged are the rows shown there.
    std::set<int> rows;
    for (const QModelIndex& index : indexes)
      if (const int row = list_.ShownRowNow(index.row()); row >= 0) rows.insert(row);
    auto* data = new QMimeData();
    const std::string bytes = list_.BeginDrag(std::vector<int>(rows.begin(), rows.end()));
    data->setData(kAssetRowsMimeType, QByteArray(bytes.data(), static_cast<int>(bytes.size())));
    return data;
  }

  void SetRows(int count) {
    if (count == rows_) return;
    if (rows_ == 0) {
      // A whole list arriving at once (a search's rows): a reset lays the views out in one pass,
      // a third cheaper than an insertion of 300,000 rows on the window's thread; with no rows
      // before, there is no selection or scroll position a reset could lose.
      beginResetModel();
      rows_ = count;
      endResetModel();
    } else if (count > rows_) {
      beginInsertRows(QModelIndex(), rows_, count - 1);
      rows_ = count;
      endInsertRows();
    } else {
      beginRemoveRows(QModelIndex(), count, rows_ - 1);
      rows_ = count;
      endRemoveRows();
    }
  }

  // The rows shown anew: `count` of them, and where each row shown before stands now (`moved`,
  // empty when no row moved). Qt's indexes of rows (the row pressed, the row under the pointer)
  // follow their rows, wherever they moved; an index of a row that left the rows goes to the row
  // that took its place (RowsTakingThePlaces). Qt's selection and current row are the caller's
  // to draw again from the list's.
  void ShowRows(int count, const std::vector<int>& moved) {
    if (moved.empty() || rows_ == 0 || count == 0) {
      SetRows(count);
      return;
    }
    // The rows are as many as the larger count while the indexes move to their rows' places.
    if (count > rows_) SetRows(count);
    const std::vector<int> places = RowsTakingThePlaces(moved);
    Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from) {
      const int row = index.row() < static_cast<int>(places.size()) ? places[static_cast<size_t>(index.row())] : -1;
      to.append(row >= 0 && row < count ? createIndex(row, index.column()) : QModelIndex());
    }
    changePersistentIndexList(from, to);
    Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    if (count < rows_) SetRows(count);
  }

  void InsertTitle(int position, const std::string& text) {
    beginInsertColumns(QModelIndex(), position, position);
    titles_.insert(titles_.begin() + position, text);
    endInsertColumns();
  }

  void RemoveTitle(int position) {
    beginRemoveColumns(QModelIndex(), position, position);
    titles_.erase(titles_.begin() + position);
    endRemoveColumns();
  }

 private:
  CListCtrlAssets& list_;
  int rows_ = 0;
  std::vector<std::string> titles_;
};

// ---- cell drawing ----

class CListCtrlAssets::Delegate : public QStyledItemDelegate {
 public:
  explicit Delegate(CListCtrlAssets& list) : list_(list) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int row = index.row();
    // The row's own selection, which the commands act on, whatever Qt's may still say.
    const bool selected = list_.IsRowSelected(row);
    const QPalette& palette = list_.palette();
    if (option.widget == list_.icon_) {
      list_.DrawThumbnailItem(*painter, option.rect, row, selected);
    } else {
      CContentLabelItem item;
      if (!Snapshot(list_, row, item)) return;
      // Pre-paint: odd rows a little darker, the chosen rows in their highlight with or without
      // the focus, disabled assets in the grey-text colour.
      const RowColours colours = list_.RowColoursOf(row, selected, item.IsEnabled());
      const QColor text = ToQColor(colours.text);
      painter->fillRect(option.rect, ToQColor(colours.background));
      int left = 3;
      if (index.column() == 0) {
        // The check box of lists that show them, as wide as a small icon.
        ListDisplayInfo request;
        request.row = row;
        request.mask = 0;
        list_.GetDisplayInfo(request);
        if (request.stateMask & ListDisplayInfo::kStateImageMask) {
          QStyleOptionViewItem check(option);
          check.rect = QRect(option.rect.left() + 1, option.rect.top(), 16, option.rect.height());
          check.state &= ~QStyle::State_HasFocus;
          check.state |= request.state == ListDisplayInfo::StateImage(2) ? QStyle::State_On : QStyle::State_Off;
          QApplication::style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &check, painter, option.widget);
          left = 16 + 1 + 3;
        }
      }
      const int columnId = list_.GetColumnIdAt(index.column());
      left += list_.ReportTextIndent(row, columnId);
      QFont font = option.font;
      list_.PrePaintReportItem(row, font);
      const QString value = index.data(Qt::DisplayRole).toString();
      if (!value.isEmpty()) {
        painter->save();
        painter->setFont(font);
        painter->setPen(text);
        const QRect area = option.rect.adjusted(left, 0, -3, 0);
        painter->drawText(area, Qt::AlignVCenter | Qt::AlignLeft,
                          QFontMetrics(font).elidedText(value, Qt::ElideRight, area.width()));
        painter->restore();
      }
      list_.DrawReportItem(*painter, option.rect, row, list_.GetColumnIdAt(index.column()), selected);
    }
    if (row == list_.DropHighlightRow()) {
      painter->save();
      painter->setPen(QPen(palette.color(QPalette::Highlight), 2));
      painter->drawRect(option.rect.adjusted(1, 1, -1, -1));
      painter->restore();
    }
    if (!list_.isEnabled()) {
      Colour gray{static_cast<uint8_t>(palette.color(QPalette::Disabled, QPalette::Text).red()),
                  static_cast<uint8_t>(palette.color(QPalette::Disabled, QPalette::Text).green()),
                  static_cast<uint8_t>(palette.color(QPalette::Disabled, QPalette::Text).blue())};
      CGantrelApp::DrawTranslucentRect(painter, gray, option.rect.left(), option.rect.top(),
                                       option.rect.right() + 1, option.rect.bottom() + 1, 100);
    }
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    if (option.widget == list_.icon_) return list_.ThumbnailCellSize();
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(std::max({size.height(), list_.GetStatusIconSize() + 4, 20}));
    return size;
  }

 private:
  CListCtrlAssets& list_;
};

// The report view and the thumbnail view alike: Qt's view with every choice of the user handed
// to the list, and Qt's selection only its picture.
template <class View>
class CListCtrlAssets::ChoosingView : public View {
 public:
  ChoosingView(CListCtrlAssets& list, QWidget* parent) : View(parent), list_(list) {
    // An input method types into the list (type-ahead) whatever row is current.
    this->setAttribute(Qt::WA_InputMethodEnabled);
  }
  void keyboardSearch(const QString& text) override { list_.TypeAhead(this, text); }
  // A key press's own time (when it was typed) is kept while the view handles it, for the
  // type-ahead its text may start.
  bool event(QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return View::event(event);
    const uint64_t outer = list_.keyTypedAt_;
    list_.keyTypedAt_ = static_cast<QKeyEvent*>(event)->timestamp();
    const bool handled = View::event(event);
    list_.keyTypedAt_ = outer;
    return handled;
  }
  // The list's selection decides every choice: Qt's selection model only shows it, and Qt's
  // own commands choose nothing.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex&, const QEvent* = nullptr) const override {
    return QItemSelectionModel::NoUpdate;
  }
  // What an input method commits is typed text, as a key's text is.
  void inputMethodEvent(QInputMethodEvent* event) override {
    if (!list_.TypeAheadCommitted(this, event)) View::inputMethodEvent(event);
  }
  // The rows being dragged are the list's only while the drag lasts; a press on a chosen row
  // that starts a drag chooses nothing more.
  void startDrag(Qt::DropActions actions) override {
    list_.DragStarted();
    View::startDrag(actions);
    list_.EndDrag();
  }

 protected:
  // Qt's press and release handling runs first (the current index, where a drag starts), with
  // the row numbers Qt shows; the list's choice follows, and the picture is drawn from it.
  void mousePressEvent(QMouseEvent* event) override {
    View::mousePressEvent(event);
    list_.MousePressed(this, event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    View::mouseReleaseEvent(event);
    list_.MouseReleased(this, event);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const auto move = [this](Move to, Qt::KeyboardModifiers modifiers) {
      static constexpr typename View::CursorAction kActions[] = {
          View::MoveUp,   View::MoveDown, View::MovePageUp, View::MovePageDown,
          View::MoveHome, View::MoveEnd,  View::MoveLeft,   View::MoveRight};
      return this->moveCursor(kActions[static_cast<int>(to)], modifiers);
    };
    if (!list_.KeyChooses(this, event, move)) View::keyPressEvent(event);
  }
  // The rubber band's rows, worked out by Qt's geometry (into Qt's selection, read and drawn over
  // at once), chosen by the list.
  void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags) override {
    list_.BandMoved(this, [&] {
      View::setSelection(rect, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    });
  }
  void paintEvent(QPaintEvent* event) override {
    const AssetListReading reading;
    View::paintEvent(event);
    list_.PaintPlaceholder(this->viewport());
  }
  bool viewportEvent(QEvent* event) override {
    return list_.ViewportEvent(this, event) || View::viewportEvent(event);
  }
  void focusInEvent(QFocusEvent* event) override {
    list_.SetHasFocus(true);
    View::focusInEvent(event);
    // The keys need a place: a view that takes the focus with no current row, other than by a
    // click (which makes its own), makes its first row current. Qt does so only until the view's
    // current row was first set, which would make it depend on what the view did before.
    if (event->reason() != Qt::MouseFocusReason && !this->currentIndex().isValid() && this->model() &&
        this->model()->rowCount() > 0)
      this->selectionModel()->setCurrentIndex(this->model()->index(0, 0), QItemSelectionModel::NoUpdate);
    this->setAttribute(Qt::WA_InputMethodEnabled);  // as below
  }
  // Qt takes the input method away from a view whose current row cannot be edited (on a change
  // of the current row and on focus): this list's rows are never edited in place, and an input
  // method's text is type-ahead.
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    View::currentChanged(current, previous);
    this->setAttribute(Qt::WA_InputMethodEnabled);
  }
  void focusOutEvent(QFocusEvent* event) override {
    list_.SetHasFocus(false);
    View::focusOutEvent(event);
  }

 private:
  CListCtrlAssets& list_;
};

class CListCtrlAssets::ReportTable : public ChoosingView<QTableView> {
 public:
  using ChoosingView::ChoosingView;
};

class CListCtrlAssets::IconList : public ChoosingView<QListView> {
 public:
  using ChoosingView::ChoosingView;
};

// ---- the control ----

CListCtrlAssets::CListCtrlAssets(QWidget* parent)
    : QWidget(parent), model_(std::make_unique<Model>(*this)), delegate_(std::make_unique<Delegate>(*this)) {
  SetWindow(this);
  typingClock_.start();
  stack_ = new QStackedWidget(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(stack_);

  report_ = new ReportTable(*this, stack_);
  report_->setModel(model_.get());
  report_->setItemDelegate(delegate_.get());
  report_->setSelectionBehavior(QAbstractItemView::SelectRows);
  report_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  report_->setShowGrid(false);
  report_->setWordWrap(false);
  report_->setDragEnabled(true);
  report_->setDragDropMode(QAbstractItemView::DragOnly);
  report_->verticalHeader()->hide();
  report_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  report_->verticalHeader()->setDefaultSectionSize(std::max(20, GetStatusIconSize() + 4));
  QHeaderView* header = report_->horizontalHeader();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setStretchLastSection(false);
  header->setSortIndicatorShown(false);
  QObject::connect(header, &QHeaderView::sectionClicked, this, [this](int logical) { ColumnClick(logical); });

  icon_ = new IconList(*this, stack_);
  icon_->setModel(model_.get());
  icon_->setItemDelegate(delegate_.get());
  icon_->setViewMode(QListView::ListMode);
  icon_->setFlow(QListView::LeftToRight);
  icon_->setWrapping(true);
  icon_->setResizeMode(QListView::Adjust);
  icon_->setUniformItemSizes(true);
  icon_->setLayoutMode(QListView::Batched);
  // A cell stands for its whole asset: clicks and keys select rows, as in the report view,
  // so the selection counts and commands see them.
  icon_->setSelectionBehavior(QAbstractItemView::SelectRows);
  icon_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  icon_->setDragEnabled(true);
  icon_->setDragDropMode(QAbstractItemView::DragOnly);
  // Both views share one selection.
  icon_->setSelectionModel(report_->selectionModel());

  stack_->addWidget(report_);
  stack_->addWidget(icon_);
  QObject::connect(report_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                   [this](const QItemSelection& selected, const QItemSelection& deselected) {
                     TakeViewSelection(selected, deselected);
                   });
  QObject::connect(report_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                   [this](const QModelIndex& current, const QModelIndex&) {
                     // Qt moves the current row on its own only when the view takes the focus
                     // without one: the list's current asset changes, and its listeners hear.
                     if (showing_) return;
                     const uint64_t before = StateChanges();
                     SetCurrentShownRow(current.isValid() ? current.row() : -1);
                     if (StateChanges() != before) SelectionChanged();
                   });
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(report_), static_cast<QAbstractItemView*>(icon_)})
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, [this, view](int) {
      if (view == CurrentView()) TakeTopRow();
    });
  SetShowsCheckBoxes(false);
  dropTarget_ = new COleListCtrlDropTarget(*this);
}

void CListCtrlAssets::SetDropHighlightRow(int row) {
  if (row == dropHighlightRow_) return;
  dropHighlightRow_ = row;
  CurrentView()->viewport()->update();
}

CListCtrlAssets::~CListCtrlAssets() {
  WaitForBackgroundSort();  // the sorting thread calls this window
  delete dropTarget_;  // stops watching the views before they go
  dropTarget_ = nullptr;
  // The views go before the model and delegate they use.
  delete stack_;
  stack_ = nullptr;
  report_ = nullptr;
  icon_ = nullptr;
  RemoveAll();
  SetWindow(nullptr);
}

void CListCtrlAssets::SetView(View view) {
  // The keyboard focus stays in the list: the view shown takes it when the one hidden had it
  // (hidden, it would pass it to whatever comes next in the window).
  QWidget* focus = QApplication::focusWidget();
  const bool hadFocus = focus && (focus == report_ || focus == icon_ || report_->isAncestorOf(focus) ||
                                  icon_->isAncestorOf(focus));
  view_ = view;
  stack_->setCurrentWidget(view == View::Report ? static_cast<QWidget*>(report_) : static_cast<QWidget*>(icon_));
  UpdateHeaderVisibility();
  if (hadFocus) CurrentView()->setFocus(Qt::OtherFocusReason);
}

namespace {

Colour ListColourOf(const QColor& c) {
  return {static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()), static_cast<uint8_t>(c.blue())};
}

}  // namespace

RowColours CListCtrlAssets::RowColoursOf(int row, bool chosen, bool enabled) const {
  const QPalette& pal = palette();
  ListRowPalette colours;
  colours.base = ListColourOf(pal.color(QPalette::Base));
  colours.text = ListColourOf(pal.color(QPalette::Text));
  colours.highlight = ListColourOf(pal.color(QPalette::Highlight));
  colours.highlightedText = ListColourOf(pal.color(QPalette::HighlightedText));
  colours.disabledText = ListColourOf(pal.color(QPalette::Disabled, QPalette::Text));
  return ListRowColours(colours, row, chosen, HasFocus(), enabled);
}

void CListCtrlAssets::SetImageLists(const CKeywordImageList* status, const CKeywordImageList* rating,
                                    const CKeywordImageList* thumbnailFrame, const CKeywordImageList* noPreview) {
  statusImages_ = status;
  ratingImages_ = rating;
  frameImages_ = thumbnailFrame;
  noPreviewImages_ = noPreview;
}

QAbstractItemView* CListCtrlAssets::CurrentView() const {
  return view_ == View::Report ? static_cast<QAbstractItemView*>(report_) : static_cast<QAbstractItemView*>(icon_);
}

QAbstractItemModel* CListCtrlAssets::ItemModel() const { return model_.get(); }

// ---- the window's side of the row store ----

// Workers (the dependency lookups) change rows from their own threads; what they ask of the
// windows runs on the user-interface thread.
template <typename Work>
void CListCtrlAssets::OnWindowThread(Work work) {
  if (QThread::currentThread() == thread())
    work();
  else
    PostToThreadOf(this, std::move(work));
}

// The row count comes with the rows' selection: Qt's rows are the row store's rows once more.
void CListCtrlAssets::SetRowCount(int /*count*/) {
  OnWindowThread([this] { ShowRowsState(); });
}

void CListCtrlAssets::RowsMoved() {
  // Told once however many rows move before the window's thread gets to it.
  if (showPending_.exchange(true)) return;
  PostToThreadOf(this, [this] {
    if (showPending_) ShowRowsState();
  });
}

void CListCtrlAssets::ShowRowsState(bool tell) {
  GANTREL_CHECK_ON_THREAD_OF(this);
  showPending_ = false;
  if (!report_) return;
  const ViewState state = TakeViewState();
  QItemSelectionModel* selection = report_->selectionModel();
  showing_ = true;
  // Rows that move would carry Qt's selection with them through its persistent indexes: two for
  // each run chosen, and as many again while the layout changes, which at 10,000 runs costs the
  // window more than the move itself. Qt's picture of the selection is let go quietly instead,
  // and drawn again from the list's once the rows stand in their new places.
  const bool rowsMove = !state.moved.empty();
  if (rowsMove) {
    const QSignalBlocker quiet(selection);
    selection->reset();
  }
  model_->ShowRows(state.rows, state.moved);
  if (rowsMove) {
    {
      const QSignalBlocker quiet(selection);
      ShowSelection(state.runs);
    }
    // The views heard nothing of it: they draw their visible rows again.
    report_->viewport()->update();
    icon_->viewport()->update();
  } else if (RunsOfSelection(selection->selection()) != state.runs) {
    // The picture of the list's selection, drawn again only where Qt's differs from it.
    ShowSelection(state.runs);
  }
  int count = 0;
  for (const auto& [first, last] : state.runs) count += last - first + 1;
  const bool changed = count != selectedShown_;
  selectedShown_ = count;
  if (selection->currentIndex().row() != state.current)
    selection->setCurrentIndex(state.current >= 0 ? model_->index(state.current, 0) : QModelIndex(),
                               QItemSelectionModel::NoUpdate);
  if (state.top >= 0) {
    QAbstractItemView* view = CurrentView();
    const QModelIndex top = model_->index(state.top, 0);
    if (view->indexAt(QPoint(1, 1)).row() != state.top) view->scrollTo(top, QAbstractItemView::PositionAtTop);
  }
  showing_ = false;
  // Rows left the selection (removed, or hidden by a collapse): the listeners hear of it.
  if (changed || tell) SelectionChanged();
}

void CListCtrlAssets::ShowSelection(const std::vector<std::pair<int, int>>& runs) {
  QItemSelectionModel* selection = report_->selectionModel();
  // Cleared first, then selected: the first step then compares nothing with the other selection
  // (Qt compares two non-empty selections range by range, the square of the ranges).
  selection->clearSelection();
  const int columns = model_->columnCount();
  if (columns <= 0 || runs.empty()) return;
  QItemSelection shown;
  shown.reserve(static_cast<qsizetype>(runs.size()));
  for (const auto& [first, last] : runs)
    shown.append(QItemSelectionRange(model_->index(first, 0), model_->index(last, columns - 1)));
  selection->select(shown, QItemSelectionModel::Select);
}

// ---- the user's choices, made by the list ----

void CListCtrlAssets::MousePressed(QAbstractItemView* view, QMouseEvent* event) {
  const uint64_t before = StateChanges();
  pendingClick_ = -1;
  banding_ = false;
  const QModelIndex index = view->indexAt(event->position().toPoint());
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (event->button() == Qt::LeftButton) {
    if (!index.isValid()) {
      // Beside the rows: a rubber band may start here.
      banding_ = true;
      ClickNothing(ctrl);
    } else if (shift) {
      ShiftClick(index.row(), ctrl);
    } else if (ctrl) {
      CtrlClick(index.row());
    } else if (IsShownRowChosen(index.row())) {
      // A chosen row may be dragged with the rows chosen with it: it is chosen alone only when the
      // button comes up without a drag.
      pendingClick_ = index.row();
    } else {
      Click(index.row());
    }
  } else if (event->button() == Qt::RightButton) {
    // The menu acts on the rows chosen, the row under the pointer among them.
    if (!index.isValid() || IsShownRowChosen(index.row())) return;
    Click(index.row());
  } else {
    return;
  }
  ShowChoice(before);
}

void CListCtrlAssets::MouseReleased(QAbstractItemView* view, QMouseEvent* event) {
  banding_ = false;
  const int row = pendingClick_;
  pendingClick_ = -1;
  if (row < 0 || view->indexAt(event->position().toPoint()).row() != row) return;
  const uint64_t before = StateChanges();
  Click(row);
  ShowChoice(before);
}

void CListCtrlAssets::ShowChoice(uint64_t before) {
  // The selection's listener hears of every choice that changed the selection or the current
  // row, whether or not the count of rows chosen changed.
  ShowRowsState(StateChanges() != before);
}

void CListCtrlAssets::DragStarted() { pendingClick_ = -1; }

bool CListCtrlAssets::IsShownRowChosen(int shownRow) const {
  AssetListGuard lock;
  const CContentLabelItem* item = ShownItem(shownRow);
  return item && item->Selected;
}

bool CListCtrlAssets::KeyChooses(QAbstractItemView* view, QKeyEvent* event, const CursorMover& move) {
  const uint64_t before = StateChanges();
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    ShowChoice(before);
    event->accept();
    return true;
  }
  const bool shift = event->modifiers() & Qt::ShiftModifier;
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (event->key() == Qt::Key_Space && ctrl) {
    if (view->currentIndex().isValid()) CtrlClick(view->currentIndex().row());
    ShowChoice(before);
    event->accept();
    return true;
  }
  Qt::KeyboardModifiers modifiers = event->modifiers();
  Move action;
  switch (event->key()) {
    case Qt::Key_Up: action = Move::Up; break;
    case Qt::Key_Down: action = Move::Down; break;
    case Qt::Key_PageUp: action = Move::PageUp; break;
    case Qt::Key_PageDown: action = Move::PageDown; break;
    case Qt::Key_Home:
    case Qt::Key_End:
      action = event->key() == Qt::Key_Home ? Move::Home : Move::End;
      // The report view's Home and End go to the first and last row, not the row's first and
      // last column.
      if (view == report_) modifiers |= Qt::ControlModifier;
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
      // Across the report view's columns the row stays: Qt moves its current column.
      if (view == report_) return false;
      action = event->key() == Qt::Key_Left ? Move::Left : Move::Right;
      break;
    default:
      return false;
  }
  event->accept();
  const QModelIndex next = move(action, modifiers);
  if (!next.isValid()) return true;
  MoveCurrent(next.row(), shift, ctrl);
  ShowChoice(before);
  if (view->currentIndex().isValid()) view->scrollTo(view->currentIndex());
  return true;
}

void CListCtrlAssets::BandMoved(QAbstractItemView* view, const std::function<void()>& select) {
  if (!banding_) return;
  showing_ = true;
  select();
  std::vector<int> rows;
  for (const QItemSelectionRange& range : view->selectionModel()->selection())
    for (int row = range.top(); row <= range.bottom(); ++row) rows.push_back(row);
  showing_ = false;
  const uint64_t before = StateChanges();
  BandSelect(rows);
  ShowChoice(before);
}

void CListCtrlAssets::ChooseRows(int first, int last, bool selected) {
  SelectRows(first, last, selected);
  ShowRowsState();
}

void CListCtrlAssets::ChooseAllRows(bool selected) {
  SelectAllRows(selected);
  ShowRowsState();
}

void CListCtrlAssets::DeselectRowSoon(int row) {
  if (!IsRowSelected(row)) return;
  SelectRow(row, false);
  --selectedShown_;
  RowsMoved();
  SelectionChanged();
}

void CListCtrlAssets::DeselectAssetsSoon(const std::vector<KUID>& kuids) {
  const int deselected = DeselectAssets(kuids);
  if (deselected == 0) return;
  selectedShown_ -= deselected;
  RowsMoved();
  SelectionChanged();
}

void CListCtrlAssets::ChooseCurrentRow(int row) {
  SetCurrentRow(row);
  ShowRowsState();
}

void CListCtrlAssets::TakeViewSelection(const QItemSelection& selected, const QItemSelection& deselected) {
  if (showing_) return;
  // Qt's rows are the rows as last shown: a click that comes after a worker moved rows, and
  // before the move is shown, chooses the rows the user saw where they were shown.
  for (const QItemSelectionRange& range : deselected) SelectShownRows(range.top(), range.bottom(), false);
  for (const QItemSelectionRange& range : selected) SelectShownRows(range.top(), range.bottom(), true);
  selectedShown_ = GetSelectedCount();
  SelectionChanged();
}

void CListCtrlAssets::TakeTopRow() {
  if (showing_) return;
  QAbstractItemView* view = CurrentView();
  // A list at its top stays at its top; one scrolled down keeps the row it shows first.
  SetTopShownRow(view->verticalScrollBar()->value() > view->verticalScrollBar()->minimum()
                     ? view->indexAt(QPoint(1, 1)).row()
                     : -1);
}

void CListCtrlAssets::InvalidateRow(int row, RowPart part) {
  if (QThread::currentThread() != thread()) {
    OnWindowThread([this, row, part] { InvalidateRow(row, part); });
    return;
  }
  GANTREL_CHECK_ON_THREAD_OF(this);
  if (!report_) return;
  QAbstractItemView* view = CurrentView();
  const QModelIndex first = model_->index(row, 0);
  QRect area = view->visualRect(first);
  if (view == report_) area = QRect(0, area.top(), view->viewport()->width(), area.height());
  view->viewport()->update(area);
}

void CListCtrlAssets::InsertHeaderColumn(int position, const std::string& text, int width) {
  {
    // Qt leaves the new column's cells out of its selection: the picture is drawn again whole,
    // and no one takes that for a choice.
    const bool wasShowing = std::exchange(showing_, true);
    model_->InsertTitle(position, text);
    if (report_) {
      QItemSelectionModel* selection = report_->selectionModel();
      if (selection->hasSelection()) ShowSelection(RunsOfSelection(selection->selection()));
    }
    showing_ = wasShowing;
  }
  if (report_ && width >= 0) report_->setColumnWidth(position, width);
}

void CListCtrlAssets::DeleteHeaderColumn(int position) {
  // Qt takes the removed column's cells out of its selection; the rows chosen stay chosen.
  const bool wasShowing = std::exchange(showing_, true);
  model_->RemoveTitle(position);
  showing_ = wasShowing;
}

int CListCtrlAssets::HeaderColumnWidth(int position) const { return report_ ? report_->columnWidth(position) : -1; }

void CListCtrlAssets::SetHeaderColumnWidth(int position, int width) {
  if (report_) report_->setColumnWidth(position, width);
}

void CListCtrlAssets::SetHeaderVisible(bool visible) {
  OnWindowThread([this, visible] {
    GANTREL_CHECK_ON_THREAD_OF(this);
    if (report_) report_->horizontalHeader()->setVisible(visible);
  });
}

int CListCtrlAssets::HeaderTextWidth(const std::string& text) const {
  if (!report_) return 0;
  return report_->horizontalHeader()->fontMetrics().horizontalAdvance(FromUtf8(text));
}

void CListCtrlAssets::RepaintAll() {
  if (QThread::currentThread() != thread()) {
    OnWindowThread([this] { RepaintAll(); });
    return;
  }
  GANTREL_CHECK_ON_THREAD_OF(this);
  if (!report_) return;
  bool enabled = false;
  int position = -1;
  bool ascending = true;
  GetSortState(enabled, position, ascending);
  QHeaderView* header = report_->horizontalHeader();
  // The arrow stands only on the sorted header.
  if (enabled && GetRawSortState() != 0 && position < model_->columnCount()) {
    header->setSortIndicatorShown(true);
    header->setSortIndicator(position, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
  } else {
    header->setSortIndicatorShown(false);
  }
  header->viewport()->update();
  report_->viewport()->update();
  icon_->viewport()->update();
}

void CListCtrlAssets::EnableWindow(bool enable) { setEnabled(enable); }

void CListCtrlAssets::OrderWorkedOut() {
  PostToThreadOf(this, [this] { ApplyOrderWhenFree(); });
}

void CListCtrlAssets::ApplyOrderWhenFree() {
  GANTREL_CHECK_ON_THREAD_OF(this);
  // A batch command walks the rows it read by their numbers, running the window's events
  // between two rows: the order waits until it ends, so that no row moves under it.
  if (BatchRunning()) {
    QTimer::singleShot(kBatchWaitMs, this, [this] { ApplyOrderWhenFree(); });
    return;
  }
  ApplyWorkedOutOrder();
}

// ---- drawing ----

void CListCtrlAssets::DrawRowStatusStrip(QPainter& painter, int row, QColor dimColour) {
  CContentLabelItem item;
  if (!statusImages_ || !Snapshot(*this, row, item)) return;
  DrawStatusStrip(painter, *statusImages_, QPoint(0, 0), false, FlagsOf(item), GetStripSwitches(), false, false,
                  dimColour, palette().color(QPalette::Highlight), GetStatusIconSize());
}

void CListCtrlAssets::DrawStatusStrip(QPainter& painter, const CKeywordImageList& images, QPoint origin, bool column,
                                      const StripFlags& flags, const StripSwitches& switches, bool selected,
                                      bool withLocation, QColor dimColour, QColor highlight, int iconSize) {
  const auto icons = StatusStripIcons(flags, switches);
  QPoint at = origin;
  for (size_t i = 0; i < icons.size(); ++i) {
    if (i == 0 && !withLocation) continue;
    if (icons[i].keyword)
      images.Draw(images.Find(icons[i].keyword), painter, at, selected, !icons[i].full, dimColour, highlight, iconSize);
    at += column ? QPoint(0, iconSize) : QPoint(iconSize, 0);
  }
}

void CListCtrlAssets::DrawReportItem(QPainter& painter, const QRect& cell, int row, int columnId, bool selected) {
  if (!DrawsStatusStrip() && columnId == kColumnStatus) return;
  CContentLabelItem item;
  if (!Snapshot(*this, row, item)) return;
  painter.save();
  painter.setClipRect(cell);
  const QPalette& pal = palette();
  const QColor dim = selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base);
  const int size = GetStatusIconSize();
  if (columnId == kColumnType && statusImages_) {
    statusImages_->Draw(statusImages_->Find(CategoryKeyword(item.info)), painter, cell.topLeft(), selected, false,
                        dim, QColor(), size);
  } else if (columnId == kColumnStatus && statusImages_) {
    DrawStatusStrip(painter, *statusImages_, cell.topLeft(), false, FlagsOf(item), GetStripSwitches(), selected, true,
                    dim, pal.color(QPalette::Highlight), size);
  } else if (columnId == kColumnRating && item.info.rating != 255 && ratingImages_) {
    const QPoint topLeft = cell.center() - QPoint(40, 8);
    // A sunken frame one pixel outside the stars.
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(topLeft + QPoint(-1, -1), topLeft + QPoint(80, -1));
    painter.drawLine(topLeft + QPoint(-1, -1), topLeft + QPoint(-1, 16));
    painter.setPen(pal.color(QPalette::Light));
    painter.drawLine(topLeft + QPoint(-1, 16), topLeft + QPoint(80, 16));
    painter.drawLine(topLeft + QPoint(80, -1), topLeft + QPoint(80, 16));
    ratingImages_->Draw(ratingImages_->Find("rating" + std::to_string(std::min<int>(item.info.rating, 5))), painter,
                        topLeft, false, false, dim);
  }
  painter.restore();
}

CListCtrlAssets::ThumbnailTextLayout CListCtrlAssets::LayOutThumbnailText() const {
  ThumbnailTextLayout lines;
  lines.bold = font();
  lines.bold.setPixelSize(18);
  lines.bold.setBold(true);
  lines.normal = font();
  lines.normal.setPixelSize(16);
  // Each line as high as its font draws it, the size line as high as the category icon beside
  // it: with a larger icon size or font nothing falls below the cell.
  lines.nameTop = 196;
  lines.nameHeight = std::max(20, QFontMetrics(lines.bold).height());
  lines.authorTop = lines.nameTop + lines.nameHeight + 8;
  lines.lineHeight = std::max(18, QFontMetrics(lines.normal).height());
  lines.sizeTop = lines.authorTop + lines.lineHeight;
  lines.sizeHeight = std::max(lines.lineHeight, GetStatusIconSize());
  lines.regionTop = lines.sizeTop + lines.sizeHeight;
  lines.bottom = lines.regionTop + lines.lineHeight;
  return lines;
}

QSize CListCtrlAssets::ThumbnailCellSize() const {
  return QSize(kThumbnailCellWidth + GetStatusIconSize(), std::max(kThumbnailCellHeight, LayOutThumbnailText().bottom + 4));
}

void CListCtrlAssets::DrawThumbnailItem(QPainter& painter, const QRect& cell, int row, bool selected) {
  CContentLabelItem item;
  if (!Snapshot(*this, row, item)) return;
  const QPalette& pal = palette();
  const int size = GetStatusIconSize();
  // The cell is drawn off screen and copied in one step.
  QPixmap buffer(cell.size());
  buffer.fill(pal.color(QPalette::Base));
  QPainter p(&buffer);
  if (DrawsStatusStrip()) {
    if (frameImages_) frameImages_->Draw(frameImages_->Find("thumbnailsizer"), p, QPoint(0, 0), false, false, QColor());
    CGantrelApp* app = CGantrelApp::Current();
    const bool drawn = app && app->DrawThumbnailCell(item.kuid, p, 8, 8);
    if (drawn && selected) {
      const QColor h = pal.color(QPalette::Highlight);
      CGantrelApp::DrawTranslucentRect(&p, Colour{static_cast<uint8_t>(h.red()), static_cast<uint8_t>(h.green()),
                                                  static_cast<uint8_t>(h.blue())},
                                       8, 8, 248, 188, 100);
    }
    if (!drawn && noPreviewImages_)
      noPreviewImages_->Draw(noPreviewImages_->Find("nopreview"), p, QPoint(8, 8), false, false, QColor());
    if (statusImages_)
      DrawStatusStrip(p, *statusImages_, QPoint(252, 6), true, FlagsOf(item), GetStripSwitches(), selected, true,
                      selected ? pal.color(QPalette::Highlight) : pal.color(QPalette::Base),
                      pal.color(QPalette::Highlight), size);
  }
  const int width = std::max(0, cell.width() - 42 - 2 * size - 8);
  const RowColours colours = RowColoursOf(0, selected, item.IsEnabled());
  if (selected) p.fillRect(QRect(0, 192, cell.width(), cell.height() - 192), ToQColor(colours.background));
  p.setPen(ToQColor(colours.text));
  const ThumbnailTextLayout lines = LayOutThumbnailText();
  p.setFont(lines.bold);
  const QString name = QString::fromUtf8(item.info.name.Text());
  p.drawText(QRect(8, lines.nameTop, width, lines.nameHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             QFontMetrics(lines.bold).elidedText(name, Qt::ElideRight, width));
  p.setFont(lines.normal);
  p.drawText(QRect(8, lines.authorTop, width, lines.lineHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
             QFontMetrics(lines.normal).elidedText(FromUtf8(item.GetAuthorText()), Qt::ElideRight, width));
  if (statusImages_)
    statusImages_->Draw(statusImages_->Find(CategoryKeyword(item.info)), p,
                        QPoint(8, lines.sizeTop + (lines.sizeHeight - size) / 2), selected, false,
                        pal.color(QPalette::Base), QColor(), size);
  const int indent = 8 + size + 8;
  p.drawText(QRect(indent, lines.sizeTop, std::max(0, width - size - 8), lines.sizeHeight),
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, FromUtf8(item.GetSizeText()));
  p.drawText(QRect(indent, lines.regionTop, std::max(0, width - size - 8), lines.lineHeight),
             Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QString::fromUtf8(item.info.region.Text()));
  p.end();
  painter.drawPixmap(cell.topLeft(), buffer);
}

void CListCtrlAssets::PaintPlaceholder(QWidget* viewport) {
  const uint32_t id = PlaceholderTextId();
  if (!id) return;
  QPainter p(viewport);
  p.setPen(palette().color(QPalette::Text));
  p.drawText(viewport->rect().adjusted(0, kEmptyTextTop, 0, 0), Qt::AlignHCenter | Qt::AlignTop,
             QString::fromStdString(LoadString(id)));
}

std::string CListCtrlAssets::TooltipTextAt(QPoint point) const {
  QAbstractItemView* view = CurrentView();
  const QModelIndex index = view->indexAt(point);
  if (!index.isValid()) return {};
  CContentLabelItem item;
  if (!Snapshot(*this, index.row(), item)) return {};
  const QRect cell = view->visualRect(index);
  const int size = GetStatusIconSize();
  int offset = -1;
  if (view == icon_) {
    const int left = cell.left() + 252;
    const int top = cell.top() + 6;
    if (point.x() >= left && point.x() < left + size && point.y() >= top) offset = point.y() - top;
  } else {
    const int columnId = GetColumnIdAt(index.column());
    if (columnId == kColumnType) {
      std::string text;
      CGantrelApp::GetKindText(text, CategoryKeyword(item.info));
      return text;
    }
    if (columnId == kColumnStatus) offset = point.x() - cell.left();
  }
  if (offset < 0) return {};
  const uint32_t id = StripTooltipStringId(StripTooltipPosition(offset, size), FlagsOf(item));
  return id ? LoadString(id) : std::string();
}

bool CListCtrlAssets::ViewportEvent(QAbstractItemView* view, QEvent* event) {
  if (event->type() != QEvent::ToolTip) return false;
  auto* help = static_cast<QHelpEvent*>(event);
  const std::string text = TooltipTextAt(help->pos());
  if (text.empty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), FromUtf8(text), view->viewport(), QRect(), 32000);
  }
  return true;
}

bool CListCtrlAssets::TypeAheadCommitted(QAbstractItemView* view, QInputMethodEvent* event) {
  if (event->commitString().isEmpty()) return false;
  TypeAhead(view, event->commitString());
  event->accept();
  return true;
}

void CListCtrlAssets::TypeAhead(QAbstractItemView* view, const QString& key) {
  // Qt passes each key's text alone (and an empty text to end a search); the list gathers them.
  const QModelIndex current = view->currentIndex();
  // The typed text as text (a key's letters, or an input method's commit): names of every script
  // are compared with it as Unicode. Keys go together by when they were typed, as their events
  // tell (0: the event has no time, as an input method's commit has none), not by when the
  // program came to handle them.
  const TypeAheadText::KeyTime at{typingClock_.elapsed(), keyTypedAt_ != 0, keyTypedAt_};
  const int row = FindTypedRow(key.toStdString(), current.isValid() ? current.row() : -1, at,
                               QApplication::keyboardInputInterval());
  if (row < 0) return;
  // The row found is chosen alone, as a click chooses it, whatever keys are held (a capital
  // letter is typed with Shift).
  const uint64_t before = StateChanges();
  Click(row);
  ShowChoice(before);
  if (view->currentIndex().isValid()) view->scrollTo(view->currentIndex());
}

}  // namespace gantrel::qt
