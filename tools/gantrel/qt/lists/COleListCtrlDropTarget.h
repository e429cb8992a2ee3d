#pragma once
// What makes an asset list a place to drop on: rows dragged from another list are copied in,
// rows dragged inside the list move, and files from the desktop (local file addresses) go to
// the main window's package, folder and archive commands. It watches the list's views and
// highlights the row under the cursor; AssetListDrop decides what a drop does.
#include "lists/AssetListDrop.h"
#include "panels/PanelListServices.h"

#include <QObject>
#include <QPoint>
#include <memory>

class QMimeData;

namespace gantrel::qt {

class CListCtrlAssets;

class COleListCtrlDropTarget : public QObject {
 public:
  // Watches both views of `list` (and is owned by it as a child object).
  explicit COleListCtrlDropTarget(CListCtrlAssets& list);
  ~COleListCtrlDropTarget() override;

  // Who answers for the list in a drop: a panel list answers itself; other lists get the
  // window's own selection and focus with the program's messages and sounds.
  void SetServices(PanelListServices* services);

  // The steps of a drag over the current view, with points in its viewport.
  DropEffect DragOver(QPoint point, const QMimeData* data, bool controlHeld);
  void DragLeave();
  DropEffect Drop(QPoint point, const QMimeData* data);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class WindowServices;
  int RowAt(QPoint point) const;
  PanelListServices& Services();

  CListCtrlAssets& list_;
  std::unique_ptr<WindowServices> own_;
  PanelListServices* services_ = nullptr;
};

}  // namespace gantrel::qt
