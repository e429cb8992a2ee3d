#pragma once
// Rotation quaternion (x, y, z, w), unit length for rotations. Its matrices follow the
// row-vector convention of Matrix3 and Matrix4.
#include <cmath>

#include "brov/base/Matrix3.h"
#include "brov/base/Matrix4.h"
#include "brov/base/Vector3.h"

namespace Brov {

struct Quaternion {
  float x, y, z, w;

  Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  // out = this (x) other, the Hamilton product.
  void Multiply(const Quaternion& o, Quaternion& out) const {
    const Quaternion r(w * o.x + x * o.w + y * o.z - z * o.y, w * o.y + y * o.w + z * o.x - x * o.z,
                       w * o.z + z * o.w + x * o.y - y * o.x, w * o.w - (x * o.x + y * o.y + z * o.z));
    out = r;
  }

  void ToMatrix3(Matrix3& out) const {
    out.m[0] = 1 - 2 * (y * y + z * z);
    out.m[1] = 2 * (x * y + z * w);
    out.m[2] = 2 * (x * z - y * w);
    out.m[3] = 2 * (x * y - z * w);
    out.m[4] = 1 - 2 * (x * x + z * z);
    out.m[5] = 2 * (y * z + x * w);
    out.m[6] = 2 * (x * z + y * w);
    out.m[7] = 2 * (y * z - x * w);
    out.m[8] = 1 - 2 * (x * x + y * y);
  }

  // The rotation into the upper 3x3 of out; unless keepTranslation, the rest becomes the
  // identity's.
  void ToMatrix4(Matrix4& out, bool keepTranslation) const {
    Matrix3 r;
    ToMatrix3(r);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) out.m[i * 4 + j] = r.m[i * 3 + j];
    if (!keepTranslation) {
      out.m[3] = out.m[7] = out.m[11] = 0.0f;
      out.m[12] = out.m[13] = out.m[14] = 0.0f;
      out.m[15] = 1.0f;
    }
  }

  // out = v * (rotation matrix)
  void Rotate(Vector3& out, const Vector3& v) const {
    Matrix3 r;
    ToMatrix3(r);
    out = v * r;
  }

  // From a rotation matrix: the trace form when it is safe, else the form of the largest
  // diagonal element; normalised at the end.
  void Set(const Matrix3& a) {
    const float* m = a.m;
    const float t = m[0] + m[4] + m[8];
    if (t >= 0.0f) {
      const float r = std::sqrt(t + 1.0f), f = 0.5f / r;
      w = r / 2;
      x = (m[5] - m[7]) * f;
      y = (m[6] - m[2]) * f;
      z = (m[1] - m[3]) * f;
    } else {
      int big = 0;
      if (m[4] > m[0]) big = 4;
      if (m[8] > m[big]) big = 8;
      if (big == 0) {
        const float r = std::sqrt(m[0] - m[4] - m[8] + 1.0f), f = 0.5f / r;
        x = r / 2;
        y = (m[1] + m[3]) * f;
        z = (m[2] + m[6]) * f;
        w = (m[5] - m[7]) * f;
      } else if (big == 4) {
        const float r = std::sqrt(m[4] - m[0] - m[8] + 1.0f), f = 0.5f / r;
        y = r / 2;
        x = (m[1] + m[3]) * f;
        z = (m[5] + m[7]) * f;
        w = (m[6] - m[2]) * f;
      } else {
        const float r = std::sqrt(m[8] - m[0] - m[4] + 1.0f), f = 0.5f / r;
        z = r / 2;
        x = (m[2] + m[6]) * f;
        y = (m[5] + m[7]) * f;
        w = (m[1] - m[3]) * f;
      }
    }
    Normalize();
  }

  // Set of Rx(ax) x Ry(ay) x Rz(az), angles in radians.
  void SetEuler(float ax, float ay, float az) {
    float sx, cx, sy, cy, sz, cz;
    Math::SinCos(ax, sx, cx);
    Math::SinCos(ay, sy, cy);
    Math::SinCos(az, sz, cz);
    Matrix3 r = Matrix3::RotationZ(sz, cz);
    r.Multiply(Matrix3::RotationY(sy, cy));
    r.Multiply(Matrix3::RotationX(sx, cx));
    Set(r);
  }

  // Looks along direction with up as the reference; a direction parallel to up falls back to
  // fixed first two rows.
  void FromDirection(const Vector3& direction, const Vector3& up) {
    Vector3 f = direction * (1.0f / direction.Length());
    Vector3 s = Cross(f, up);
    Matrix3 r;
    if (s.Length() <= 0.0001f) {
      r = Matrix3{{1, 0, 0, 0, 1, 0, f.x, f.y, f.z}};
    } else {
      s.Normalize();
      const Vector3 u = Cross(s, f);
      r = Matrix3{{u.x, u.y, u.z, s.x, s.y, s.z, f.x, f.y, f.z}};
    }
    Set(r);
  }

  // A quaternion of length zero (a key read from a damaged file) has no direction: it becomes
  // the identity rather than four NaNs.
  void SetNormalized(float x_, float y_, float z_, float w_) {
    const float lengthSquared = x_ * x_ + y_ * y_ + z_ * z_ + w_ * w_;
    if (!(lengthSquared > 0.0f)) {
      x = y = z = 0.0f;
      w = 1.0f;
      return;
    }
    const float inv = 1.0f / std::sqrt(lengthSquared);
    x = x_ * inv;
    y = y_ * inv;
    z = z_ * inv;
    w = w_ * inv;
  }
  void Normalize() { SetNormalized(x, y, z, w); }

  void Invert() {
    const float inv = 1.0f / (x * x + y * y + z * z + w * w);
    x = -x * inv;
    y = -y * inv;
    z = -z * inv;
    w = w * inv;
  }

 private:
  static Vector3 Cross(const Vector3& a, const Vector3& b) {
    return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  }
};

}  // namespace Brov
