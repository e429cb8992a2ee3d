#pragma once
// Three-component vector of the engine's geometry. Points and directions are row vectors:
// a transform applies as v' = v * M.
#include <cmath>

namespace Brov {

struct Vector3 {
  float x, y, z;

  Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  Vector3 operator*(float f) const { return Vector3(x * f, y * f, z * f); }
  Vector3 operator+(const Vector3& o) const { return Vector3(x + o.x, y + o.y, z + o.z); }
  Vector3 operator-(const Vector3& o) const { return Vector3(x - o.x, y - o.y, z - o.z); }
  Vector3& operator*=(float f) {
    x *= f;
    y *= f;
    z *= f;
    return *this;
  }

  // Scales to unit length; the zero vector is the caller's concern.
  void Normalize() { *this *= 1.0f / std::sqrt(x * x + y * y + z * z); }
  float Length() const { return std::sqrt(x * x + y * y + z * z); }
};

}  // namespace Brov
