#pragma once
// Two-component vector for screen and plane positions.

namespace Brov {

struct Vector2 {
  float x, y;

  Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  Vector2 operator*(float f) const { return Vector2(x * f, y * f); }
  Vector2 operator-(const Vector2& o) const { return Vector2(x - o.x, y - o.y); }
};

}  // namespace Brov
