#include "Painter.h"

namespace gantrel {

void DrawGradient(Painter& p, const Rect& r, Colour top, Colour bottom) {
  int rows = r.Height();
  if (rows <= 0 || r.Width() <= 0) return;
  for (int y = 0; y < rows; ++y) {
    // Row y of n takes y / (n - 1) of the way, so the first row is `top` and the last `bottom`.
    int k = rows > 1 ? y * 255 / (rows - 1) : 0;
    p.FillRect({r.left, r.top + y, r.right, r.top + y + 1}, Blend(top, bottom, k));
  }
}

}  // namespace gantrel
