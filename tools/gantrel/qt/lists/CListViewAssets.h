#pragma once
// The right-hand pane of the main window: a caption band with the view's title and its
// view-switch button, a row of filter tabs (one per saved filter) and the main asset list. It
// lays the three out and draws the caption; CCtrlHomeView adds what the list shows and does.
#include <QRect>
#include <QWidget>
#include <string>

namespace gantrel::qt {

class CListCtrlAssets;
class CSearchFilterTabCtrl;

class CListViewAssets : public QWidget {
 public:
  explicit CListViewAssets(QWidget* parent = nullptr);
  ~CListViewAssets() override;

  // Makes the list and the tab control; 0 when done.
  virtual int OnCreate();
  CListCtrlAssets* List() const { return list_; }
  CSearchFilterTabCtrl* Tabs() const { return tabs_; }

  // One tab per saved filter in the application's order, the current filter's selected; with
  // apply the search dialog loads that filter. Then the view is laid out again.
  void RebuildFilterTabs(bool apply);
  // Lays out the caption band, the tabs below it and the list below the tabs.
  void OnSize();

  int CaptionHeight() const;
  QRect CaptionRect() const { return QRect(0, 0, width(), CaptionHeight()); }
  // The view-switch button after the title; empty before the first paint.
  QRect ButtonRect() const { return button_; }
  bool IsOverButton() const { return overButton_; }
  // The caption's title: string 179 in the text view, 180 in the thumbnail view.
  std::string CaptionText() const;

 protected:
  // A context-menu request at a global position over the header, a tab, or the rows.
  virtual void OnContextMenu(QWidget* source, QPoint local, QPoint global);
  // A command of the view-mode menu chosen at the caption's button.
  virtual void OnViewModeCommand(int command);

  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void DrawButton(QPainter& painter, const QRect& r, bool hot) const;

  CListCtrlAssets* list_ = nullptr;
  CSearchFilterTabCtrl* tabs_ = nullptr;
  QRect button_;
  bool overButton_ = false;
};

}  // namespace gantrel::qt
