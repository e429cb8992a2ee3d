#pragma once
// The status strip of one asset's main-list row, as the list draws it, for the asset details
// dialog. The main list draws the strip through the drawer the program sets, finding the asset's
// row when it paints; without an asset the control is a plain button-face area.
#include <QWidget>
#include <functional>

#include "panels/AssetDetailsControls.h"

class QPainter;

namespace gantrel::qt {

class CCtrlStatusIcons : public QWidget, public DetailsStatusControl {
 public:
  // Draws the strip of the asset's row at (0, 0), left to right, unselected, without the
  // location icon, dimming inactive icons with the given colour; nothing when it has no row.
  using StripDrawer = std::function<void(QPainter& painter, const KUID& asset, QColor dimColour)>;

  explicit CCtrlStatusIcons(QWidget* parent = nullptr) : QWidget(parent) {}

  // The drawer every status-icon control uses (the main list's); null draws no strip.
  static StripDrawer& Drawer();

  QWidget* Widget() override { return this; }
  void SetAsset(const KUID& asset) override;
  const KUID& GetAsset() const { return asset_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  KUID asset_;
};

// Makes the details dialog use the rating and status-icon controls above.
void InstallAssetDetailsControls();

}  // namespace gantrel::qt
