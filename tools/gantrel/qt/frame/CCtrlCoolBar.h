#pragma once
// The base of the program's bars: a widget the frame docks, showing its items flat, with a
// gripper, hot and pressed buttons, tooltips and commands posted to its owner. Its decisions
// are the core bar's; this class feeds it Qt's events and paints through it.
#include "QtAdapters.h"
#include "frame/CoolBar.h"

#include <QWidget>
#include <memory>
#include <vector>

namespace gantrel::qt {

class CCtrlCoolBar : public QWidget {
 public:
  explicit CCtrlCoolBar(QWidget* parent = nullptr);
  ~CCtrlCoolBar() override;

  CoolBar& Model() { return *model_; }
  // The widest the bar may be (0: as wide as its items); the frame asks again for its size.
  void SetAvailableWidth(int width);
  // The bar's control id; commands go to `owner` (a window of the dispatcher).
  bool Create(QWidget* parent, int controlId, uint32_t owner);
  void SetHeight(int height, bool fullWidth);
  void SetGripper(bool on) { model_->SetGripper(on); }
  void SetForwardMouse(bool on) { model_->SetForwardMouse(on); }
  void SetBoldText(bool on);
  // Adds a strip of images `width` wide (masked by pure green) and maps each non-zero id of
  // `buttonIds`, in order, to the next; false without images.
  bool AddImages(const QImage& strip, const std::vector<int>& buttonIds);
  int AddIcon(int commandId, const QPixmap& icon);
  // An image no command shows; answers its index.
  int AddImage(const QPixmap& image);
  // One button per id of a tool-bar layout (0: separator).
  virtual bool LoadToolBar(const std::vector<int>& buttonIds);
  CCoolBarItem& AddItem(int id, int width = 0, int height = 0, int image = -1);
  CCoolBarItem* GetItem(int index) { return model_->GetItem(index); }
  int GetItemCount() const { return model_->GetItemCount(); }
  void RemoveAllItems();
  // A child control shown in the cell of the item with its id.
  void AddChildControl(QWidget* control, int id);
  void Relayout();
  void OnUpdateCmdUI(CommandStates& states);
  const QtImageList& Images() const { return images_; }

  QSize sizeHint() const override;

 protected:
  explicit CCtrlCoolBar(std::unique_ptr<CoolBar> model, QWidget* parent);
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  // Draws over the items (the graph, the notification).
  virtual void PaintExtra(Painter&, const Rect&) {}
  void PlaceChildren(const std::vector<Rect>& cells);
  // The buttons the chevron holds, as a menu below it.
  void ShowOverflow(const std::vector<int>& held, const Rect& chevron);
  // A command's status prompt to the frame's status bar (empty: its status line again).
  void ShowPrompt(const std::string& prompt);

  static QtTextMetrics& SharedMetrics();
  std::unique_ptr<CoolBar> model_;
  QtImageList images_;
  std::vector<std::pair<int, QWidget*>> children_;
};

}  // namespace gantrel::qt
