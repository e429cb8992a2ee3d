/*
 * Paints one asset's status strip through a shared drawer, and sets the makers that create the
 * rating and status controls.
 */
#include "CCtrlStatusIcons.h"

#include <QPainter>

#include "CCtrlStaticRating.h"

namespace gantrel::qt {

CCtrlStatusIcons::StripDrawer& CCtrlStatusIcons::Drawer() {
  // Built on first use; storing another drawer later repaints no control by itself.
  static StripDrawer drawer;
  return drawer;
}

void CCtrlStatusIcons::SetAsset(const KUID& asset) {
  asset_ = asset;
  update();
}

void CCtrlStatusIcons::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QColor face = palette().color(QPalette::Button);
  painter.fillRect(rect(), face);
  // With no asset or no drawer set, the face colour filled above is all that shows.
  if (!asset_.IsNull() && Drawer()) Drawer()(painter, asset_, face);
}

void InstallAssetDetailsControls() {
  DetailsControlMakers& makers = AssetDetailsControlMakers();
  makers.rating = [](QWidget* parent, std::function<void()> picked) -> DetailsRatingControl* {
    auto* control = new CCtrlStaticRating(parent);
    control->SetRatingPicked(std::move(picked));
    return control;
  };
  makers.status = [](QWidget* parent) -> DetailsStatusControl* { return new CCtrlStatusIcons(parent); };
}

}  // namespace gantrel::qt
