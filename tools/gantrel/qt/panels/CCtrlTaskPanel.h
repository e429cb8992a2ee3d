#pragma once
// The plain view the activity panel host is. The keyboard's menu keys reach the main window's
// menu bar through the main window's key filter, which sees them before any view, so the view
// itself holds nothing.
#include <QWidget>

namespace gantrel::qt {

class CCtrlTaskPanel : public QWidget {
 public:
  explicit CCtrlTaskPanel(QWidget* parent = nullptr) : QWidget(parent) {}
};

}  // namespace gantrel::qt
