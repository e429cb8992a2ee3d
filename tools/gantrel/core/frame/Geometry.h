#pragma once
// Rectangles, points and colours of the program's windows, in pixels. A rectangle holds its
// edges (right and bottom exclusive), as the window code computes with them.
#include <cstdint>

namespace gantrel {

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;

  static Rect FromSize(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  bool IsEmpty() const { return right <= left || bottom <= top; }
  Rect Inset(int dx, int dy) const { return {left + dx, top + dy, right - dx, bottom - dy}; }
  Rect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
  bool operator==(const Rect&) const = default;
};

// An RGB colour.
struct Colour {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  bool operator==(const Colour&) const = default;
};

// Mixes a and b channel by channel, k from 0 (all a) to 255 (all b); each quotient truncated.
Colour Blend(Colour a, Colour b, int k);

// Images of the program are masked by this colour.
inline constexpr Colour kImageMask{0, 255, 0};

}  // namespace gantrel
