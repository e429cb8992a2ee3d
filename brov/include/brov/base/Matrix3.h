#pragma once
// 3x3 matrix, row-major (m[0] m[1] m[2] is the first row). Vectors are rows multiplied on
// the left, so an in-place product "this <- other x this" applies other first.
#include "brov/base/Math.h"
#include "brov/base/Vector3.h"

namespace Brov {

struct Matrix3 {
  float m[9];

  void SetIdentity() {
    for (int i = 0; i < 9; ++i) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
  }

  // this <- other x this
  void Multiply(const Matrix3& o) {
    float r[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        r[i * 3 + j] = o.m[i * 3] * m[j] + o.m[i * 3 + 1] * m[3 + j] + o.m[i * 3 + 2] * m[6 + j];
    for (int i = 0; i < 9; ++i) m[i] = r[i];
  }

  void RotateX(float angle) {
    float s, c;
    Math::SinCos(angle, s, c);
    Multiply(RotationX(s, c));
  }
  void RotateZ(float angle) {
    float s, c;
    Math::SinCos(angle, s, c);
    Multiply(RotationZ(s, c));
  }
  void Scale(float s) {
    for (float& v : m) v *= s;
  }

  // this <- Rz(az) x Ry(ay) x Rx(ax) x this; an angle of exactly 0 costs no sine/cosine.
  void Rotate(float ax, float ay, float az) {
    float sx = 0.0f, cx = 1.0f, sy = 0.0f, cy = 1.0f, sz = 0.0f, cz = 1.0f;
    if (ax != 0.0f) Math::SinCos(ax, sx, cx);
    if (ay != 0.0f) Math::SinCos(ay, sy, cy);
    if (az != 0.0f) Math::SinCos(az, sz, cz);
    Matrix3 r = RotationX(sx, cx);
    r.Multiply(RotationY(sy, cy));  // Ry x Rx
    r.Multiply(RotationZ(sz, cz));  // Rz x Ry x Rx
    Multiply(r);
  }

  // Adjugate over determinant; a singular matrix is the caller's concern.
  void Invert() {
    const float* a = m;
    float r[9] = {a[4] * a[8] - a[5] * a[7], a[2] * a[7] - a[1] * a[8], a[1] * a[5] - a[2] * a[4],
                  a[5] * a[6] - a[3] * a[8], a[0] * a[8] - a[2] * a[6], a[2] * a[3] - a[0] * a[5],
                  a[3] * a[7] - a[4] * a[6], a[1] * a[6] - a[0] * a[7], a[0] * a[4] - a[1] * a[3]};
    const float inv = 1.0f / (a[0] * r[0] + a[1] * r[3] + a[2] * r[6]);
    for (int i = 0; i < 9; ++i) m[i] = r[i] * inv;
  }

  static Matrix3 RotationX(float s, float c) { return Matrix3{{1, 0, 0, 0, c, s, 0, -s, c}}; }
  static Matrix3 RotationY(float s, float c) { return Matrix3{{c, 0, -s, 0, 1, 0, s, 0, c}}; }
  static Matrix3 RotationZ(float s, float c) { return Matrix3{{c, s, 0, -s, c, 0, 0, 0, 1}}; }
};

// Row vector times matrix.
inline Vector3 operator*(const Vector3& v, const Matrix3& a) {
  return Vector3(v.x * a.m[0] + v.y * a.m[3] + v.z * a.m[6], v.x * a.m[1] + v.y * a.m[4] + v.z * a.m[7],
                 v.x * a.m[2] + v.y * a.m[5] + v.z * a.m[8]);
}

}  // namespace Brov
