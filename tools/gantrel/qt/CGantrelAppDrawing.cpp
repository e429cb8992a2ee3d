// The application object's drawing helpers for the views' windows.
#include "AppProfile.h"
#include "CGantrelApp.h"

#include <QPainter>

namespace gantrel {

void CGantrelApp::DrawTranslucentRect(QPainter* painter, Colour colour, int left, int top, int right,
                                      int bottom, int alpha) {
  const int width = right - left;
  const int height = bottom - top;
  // An empty or reversed rectangle draws nothing: left 10 and right 10 give width 0.
  if (!painter || width < 1 || height < 1) return;
  if (AppProfile::GetInt("Settings", "DisableAlphaBlend", 0) != 0) return;
  // Alpha is held to QColor's range of 0 to 255, so 300 paints opaque and -5 paints fully
  // transparent.
  const int a = alpha < 0 ? 0 : (alpha > 255 ? 255 : alpha);
  painter->save();
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter->fillRect(left, top, width, height, QColor(colour.r, colour.g, colour.b, a));
  painter->restore();
}

}  // namespace gantrel
