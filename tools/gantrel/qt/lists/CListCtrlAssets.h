#pragma once
// The list control behind every asset list: a report view and an icon view over one
// owner-data model. The model holds no rows: it asks the row store (AssetListControl) for each
// cell as it paints, under the asset-list lock, so a list of any length costs only the rows on
// screen. Status strips, category icons, star ratings and thumbnail cells are drawn here.
// The row store's headers come before Qt's, whose keyword macros would clash with them.
#include "lists/ListRowColours.h"
#include "lists/AssetListControl.h"
#include "lists/AssetStatusStrip.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QAbstractItemModel;
class QItemSelection;
class QListView;
class QPainter;
class QStackedWidget;
class QTableView;
class QAbstractItemView;
class QInputMethodEvent;
class QKeyEvent;
class QModelIndex;
class QMouseEvent;

namespace gantrel::qt {

class CKeywordImageList;
class COleListCtrlDropTarget;

class CListCtrlAssets : public QWidget, public AssetListControl, private AssetListWindow {
 public:
  enum class View { Report, Icon };

  explicit CListCtrlAssets(QWidget* parent = nullptr);
  ~CListCtrlAssets() override;

  void SetView(View view);
  View GetView() const { return view_; }
  // The images the list draws from (owned by the view that made the list).
  void SetImageLists(const CKeywordImageList* status, const CKeywordImageList* rating,
                     const CKeywordImageList* thumbnailFrame, const CKeywordImageList* noPreview);
  const CKeywordImageList* StatusImages() const { return statusImages_; }

  QTableView* ReportView() const { return report_; }
  QListView* IconView() const { return icon_; }
  QAbstractItemView* CurrentView() const;
  QAbstractItemModel* ItemModel() const;

  // The colours row `row`'s text cells are painted in (a thumbnail cell's text lines as row 0's),
  // from the list's palette and whether the list has the keyboard focus: a chosen row stands
  // apart from the plain and the shaded rows either way (ListRowColours).
  RowColours RowColoursOf(int row, bool chosen, bool enabled) const;
  // The post-paint drawing of one cell of the report view and of one icon-view cell.
  virtual void DrawReportItem(QPainter& painter, const QRect& cell, int row, int columnId, bool selected);
  virtual void DrawThumbnailItem(QPainter& painter, const QRect& cell, int row, bool selected);
  // The icon view's cell: the thumbnail and strip above, and the text lines below, all inside.
  QSize ThumbnailCellSize() const;
  // Where the text lines of an icon-view cell stand (cell coordinates) and their fonts.
  struct ThumbnailTextLayout {
    QFont bold, normal;
    int nameTop = 0, nameHeight = 0, authorTop = 0, lineHeight = 0;
    int sizeTop = 0, sizeHeight = 0, regionTop = 0, bottom = 0;
  };
  ThumbnailTextLayout LayOutThumbnailText() const;
  // Before a report cell's text is drawn: the font it is drawn in (the list's by default).
  virtual void PrePaintReportItem(int /*row*/, QFont& /*font*/) const {}
  // Pixels a report cell's text keeps free at its left for what DrawReportItem draws there.
  virtual int ReportTextIndent(int /*row*/, int /*columnId*/) const { return 0; }
  // A row's status strip alone at (0, 0), left to right, unselected, without the location
  // icon; inactive icons dimmed with dimColour (the asset details dialog's status icons).
  void DrawRowStatusStrip(QPainter& painter, int row, QColor dimColour);

  // The rows or their selection changed in the row store: Qt's views show them again once the
  // window's thread is free (many changes, one showing).
  void RowsMoved() override;
  // Qt's rows, selection, current row and scroll position drawn from the list's own now, in one
  // pass (the list's selection is the one truth; Qt's views keep row numbers, which the rows
  // leave behind, and no anchor of their own). The selection's listener hears of it when the
  // count of selected rows changed, or when told to.
  void ShowRowsState(bool tell = false);
  // The program's own choices of rows, made in the row store and shown at once.
  void ChooseRows(int first, int last, bool selected);
  void ChooseAllRows(bool selected);
  void ChooseCurrentRow(int row);
  // A row leaves the selection now; the views show it once the window's thread is free (a
  // batch command deselects row after row).
  void DeselectRowSoon(int row);
  // The rows of these assets leave the selection now, in one pass over the rows; the views show
  // it once the window's thread is free, and the selection's listener hears of it once.
  void DeselectAssetsSoon(const std::vector<KUID>& kuids);

  // The row shown as the place of a drop (-1: none).
  void SetDropHighlightRow(int row);
  int DropHighlightRow() const { return dropHighlightRow_; }
  // What takes drops on this list (made with the list).
  COleListCtrlDropTarget* DropTarget() const { return dropTarget_; }

  // The tooltip text for a point of the current view's viewport; empty for none.
  std::string TooltipTextAt(QPoint viewportPoint) const;

  // Draws a status strip alone: as a row (or a column) from origin, each icon advanced by
  // iconSize; dim icons are covered with dimColour (the highlight when selected).
  static void DrawStatusStrip(QPainter& painter, const CKeywordImageList& images, QPoint origin, bool column,
                              const StripFlags& flags, const StripSwitches& switches, bool selected,
                              bool withLocation, QColor dimColour, QColor highlight, int iconSize);

 private:
  class Model;
  class Delegate;
  template <class View>
  class ChoosingView;
  class ReportTable;
  class IconList;
  friend class Delegate;

  // AssetListWindow
  void SetRowCount(int count) override;
  void InvalidateRow(int row, RowPart part) override;
  void InsertHeaderColumn(int position, const std::string& text, int width) override;
  void DeleteHeaderColumn(int position) override;
  int HeaderColumnWidth(int position) const override;
  void SetHeaderColumnWidth(int position, int width) override;
  void SetHeaderVisible(bool visible) override;
  int HeaderTextWidth(const std::string& text) const override;
  void RepaintAll() override;
  bool IsReportView() const override { return view_ == View::Report; }
  void EnableWindow(bool enable) override;
  void OrderWorkedOut() override;

  // A change of Qt's selection made outside the list's own drawing, written to the rows.
  void TakeViewSelection(const QItemSelection& selected, const QItemSelection& deselected);
  // Qt's selection made the rows' (runs of rows).
  void ShowSelection(const std::vector<std::pair<int, int>>& runs);
  // The user's mouse and keys in a view, after Qt's own handling of them (the current index,
  // drags): the list's choice (Click, CtrlClick, ShiftClick, MoveCurrent, SelectAll,
  // ClickNothing, BandSelect), then its picture. KeyChooses is false for keys that choose nothing
  // (the view handles them); `move` is the view's own cursor movement.
  enum class Move { Up, Down, PageUp, PageDown, Home, End, Left, Right };
  using CursorMover = std::function<QModelIndex(Move, Qt::KeyboardModifiers)>;
  void MousePressed(QAbstractItemView* view, QMouseEvent* event);
  void MouseReleased(QAbstractItemView* view, QMouseEvent* event);
  bool KeyChooses(QAbstractItemView* view, QKeyEvent* event, const CursorMover& move);
  void DragStarted();
  // A rubber band over a view: `select` has Qt work out the rows it covers (into Qt's selection,
  // read and drawn over at once), and the list chooses them. Nothing outside a band.
  void BandMoved(QAbstractItemView* view, const std::function<void()>& select);
  // The picture drawn after a choice; the listener told when the list's state changed since
  // `before` (StateChanges).
  void ShowChoice(uint64_t before);
  // Whether the row the window shows at shownRow is chosen.
  bool IsShownRowChosen(int shownRow) const;
  void TakeTopRow();
  void ApplyOrderWhenFree();

  template <typename Work>
  void OnWindowThread(Work work);
  bool ViewportEvent(QAbstractItemView* view, QEvent* event);
  void PaintPlaceholder(QWidget* viewport);
  void TypeAhead(QAbstractItemView* view, const QString& key);
  // An input method's commit in one of the views, taken as typed text; false (the event left to
  // the view) while the method is still composing.
  bool TypeAheadCommitted(QAbstractItemView* view, QInputMethodEvent* event);

  View view_ = View::Report;
  std::unique_ptr<Model> model_;
  std::unique_ptr<Delegate> delegate_;
  QStackedWidget* stack_ = nullptr;
  QTableView* report_ = nullptr;
  QListView* icon_ = nullptr;
  const CKeywordImageList* statusImages_ = nullptr;
  const CKeywordImageList* ratingImages_ = nullptr;
  const CKeywordImageList* frameImages_ = nullptr;
  const CKeywordImageList* noPreviewImages_ = nullptr;
  int dropHighlightRow_ = -1;
  // A ShowRowsState is posted and not yet run: Qt's rows are behind the row store's.
  std::atomic<bool> showPending_{false};
  // ShowRowsState is setting Qt's selection: its signals are not the user's.
  bool showing_ = false;
  // The selected rows the listener last heard of.
  int selectedShown_ = 0;
  // A press on a chosen row without Shift or Ctrl: the row is chosen alone when the button comes
  // up over it without a drag (-1: none). A left press beside the rows: a rubber band may follow.
  int pendingClick_ = -1;
  bool banding_ = false;
  // The time keys are handled at, for type-ahead; and the own time of the key press a view is
  // handling (0: none), when the key was typed.
  QElapsedTimer typingClock_;
  uint64_t keyTypedAt_ = 0;
  COleListCtrlDropTarget* dropTarget_ = nullptr;
};

}  // namespace gantrel::qt
