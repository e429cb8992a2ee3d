// Headers of the program's core first: Qt's keyword macros would clash with them.
#include "lists/AssetDragPayload.h"

#include "CListCtrlAssets.h"
#include "COleListCtrlDropTarget.h"

#include <QAbstractItemView>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QListView>
#include <QMimeData>
#include <QTableView>
#include <QUrl>

namespace gantrel::qt {

// The list's own window side for lists that are not panel lists.
class COleListCtrlDropTarget::WindowServices : public PanelListServices {
 public:
  // Keeps a reference only; the drop target that owns this object is itself a child of the list.
  explicit WindowServices(CListCtrlAssets& list) : list_(list) {}
  void ClearSelection() override { list_.ChooseAllRows(false); }
  void SelectRow(int row) override { list_.ChooseRows(row, row, true); }
  void TakeFocus() override { list_.CurrentView()->setFocus(); }
  void ClearDropHighlight() override { list_.SetDropHighlightRow(-1); }
  // The check is called directly from here, not queued.
  void PostCheckNewItems() override { list_.CheckNewItems(); }

 private:
  CListCtrlAssets& list_;
};

COleListCtrlDropTarget::COleListCtrlDropTarget(CListCtrlAssets& list)
    : QObject(&list), list_(list), own_(std::make_unique<WindowServices>(list)) {
  for (QAbstractItemView* view : {static_cast<QAbstractItemView*>(list.ReportView()),
                                  static_cast<QAbstractItemView*>(list.IconView())}) {
    view->setAcceptDrops(true);
    view->viewport()->setAcceptDrops(true);
    // Drag events over a scrolling view arrive at its viewport, so the filter goes there and not
    // on the view.
    view->viewport()->installEventFilter(this);
  }
}

COleListCtrlDropTarget::~COleListCtrlDropTarget() = default;

// The pointer is not owned and must stay valid while set. Null brings back the list's own
// services.
void COleListCtrlDropTarget::SetServices(PanelListServices* services) { services_ = services; }

PanelListServices& COleListCtrlDropTarget::Services() { return services_ ? *services_ : *own_; }

// With rows 20 high from the top, a point at y = 17 is looked up at 22 and gives row 1. Where no
// row lies the result is -1, which also clears the highlight when passed to SetDropHighlightRow.
int COleListCtrlDropTarget::RowAt(QPoint point) const {
  // A little below the point, as the cursor's tip sits above the row it seems to point at.
  const QModelIndex index = list_.CurrentView()->indexAt(point + QPoint(0, 5));
  return index.isValid() ? index.row() : -1;
}

DropEffect COleListCtrlDropTarget::DragOver(QPoint point, const QMimeData* data, bool controlHeld) {
  // The highlight follows the cursor whatever the data is, even when the effect comes out as None.
  list_.SetDropHighlightRow(RowAt(point));
  return DragOverEffect(data && data->hasFormat(kAssetRowsMimeType), controlHeld);
}

void COleListCtrlDropTarget::DragLeave() { list_.SetDropHighlightRow(-1); }

// Dragged rows take precedence over file addresses when the data has both. Addresses that are not
// local files are left out, so DropFiles can receive an empty list.
DropEffect COleListCtrlDropTarget::Drop(QPoint point, const QMimeData* data) {
  PanelListServices& services = Services();
  DropEffect effect = DropEffect::None;
  if (data && data->hasFormat(kAssetRowsMimeType)) {
    const QByteArray bytes = data->data(kAssetRowsMimeType);
    // The view's row is the row as last shown: the drop finds that row wherever it is now.
    effect = DropAssetRowsOnShownRow(list_, services,
                                     std::string(bytes.constData(), static_cast<size_t>(bytes.size())), RowAt(point));
  } else if (data && data->hasUrls()) {
    std::vector<std::string> paths;
    for (const QUrl& url : data->urls())
      if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    effect = DropFiles(services, paths);
  }
  // Qt sends no leave event after a drop, so the highlight is cleared here, whether or not
  // anything was dropped.
  list_.SetDropHighlightRow(-1);
  services.TakeFocus();
  return effect;
}

bool COleListCtrlDropTarget::eventFilter(QObject* watched, QEvent* event) {
  // Both viewports are watched, but only the view now in use answers; the hidden one's events go
  // on as usual.
  if (watched != list_.CurrentView()->viewport()) return false;
  auto answer = [](QDropEvent* drop, DropEffect effect) {
    if (effect == DropEffect::None) {
      drop->ignore();
      return;
    }
    // The action is set before a plain accept, so the source learns the effect chosen here and not
    // the one it proposed.
    drop->setDropAction(effect == DropEffect::Move ? Qt::MoveAction : Qt::CopyAction);
    drop->accept();
  };
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
      auto* drag = static_cast<QDragMoveEvent*>(event);
      answer(drag, DragOver(drag->position().toPoint(), drag->mimeData(),
                            drag->modifiers().testFlag(Qt::ControlModifier)));
      // True keeps the view's own drag handling from running as well and changing the answer.
      return true;
    }
    case QEvent::DragLeave:
      DragLeave();
      return true;
    case QEvent::Drop: {
      auto* drop = static_cast<QDropEvent*>(event);
      answer(drop, Drop(drop->position().toPoint(), drop->mimeData()));
      return true;
    }
    default:
      return false;
  }
}

}  // namespace gantrel::qt
