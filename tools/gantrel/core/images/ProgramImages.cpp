/*
 * Paints images from polygons and rectangles whose sizes are fractions of the target rectangle, so
 * no bitmap is scaled.
 */
#include "ProgramImages.h"

#include <vector>

namespace gantrel {

namespace {

// An octagon filling r, near enough a disc at icon sizes.
std::vector<Point> Octagon(const Rect& r) {
  int w = r.Width(), h = r.Height();
  // Each corner is cut by three tenths: at 48 pixels by 14, leaving a flat edge of 20.
  int cx = w * 3 / 10, cy = h * 3 / 10;
  return {{r.left + cx, r.top},      {r.right - cx, r.top},      {r.right, r.top + cy},    {r.right, r.bottom - cy},
          {r.right - cx, r.bottom}, {r.left + cx, r.bottom},    {r.left, r.bottom - cy},  {r.left, r.top + cy}};
}

void DrawNotifyIcon(Painter& p, const Rect& r) {
  const Colour white{255, 255, 255}, red{176, 0, 0};
  p.FillPolygon(Octagon(r), white);
  int w = r.Width(), h = r.Height();
  // The mark never gets thinner than 2 pixels: width 48 gives 6, width 12 gives 2.
  int bar = w / 8 > 1 ? w / 8 : 2;
  int x = r.left + (w - bar) / 2;
  p.FillRect({x, r.top + h * 3 / 16, x + bar, r.top + h * 10 / 16}, red);
  p.FillRect({x, r.top + h * 12 / 16, x + bar, r.top + h * 12 / 16 + bar}, red);
}

}  // namespace

bool DrawProgramImage(Painter& p, uint32_t id, const Rect& r) {
  // An empty rectangle answers false even for a known id.
  if (r.IsEmpty()) return false;
  switch (id) {
    case IDI_NOTIFY:
      DrawNotifyIcon(p, r);
      return true;
    default:
      return false;
  }
}

}  // namespace gantrel
