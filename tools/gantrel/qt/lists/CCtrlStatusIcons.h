#pragma once
// The status strip of one main-list row, as the list draws it, for the asset details dialog.
// The main list draws the strip through the drawer the program sets; without a row the
// control is a plain button-face area.
#include <QWidget>
#include <functional>

#include "panels/AssetDetailsControls.h"

class QPainter;

namespace gantrel::qt {

class CCtrlStatusIcons : public QWidget, public DetailsStatusControl {
 public:
  // Draws a row's strip at (0, 0), left to right, unselected, without the location icon,
  // dimming inactive icons with the given colour.
  using StripDrawer = std::function<void(QPainter& painter, int row, QColor dimColour)>;

  explicit CCtrlStatusIcons(QWidget* parent = nullptr) : QWidget(parent) {}

  // The drawer every status-icon control uses (the main list's); null draws no strip.
  static StripDrawer& Drawer();

  QWidget* Widget() override { return this; }
  void SetRow(int row) override;
  int GetRow() const { return row_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int row_ = -1;
};

// Makes the details dialog use the rating and status-icon controls above.
void InstallAssetDetailsControls();

}  // namespace gantrel::qt
