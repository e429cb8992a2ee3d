#pragma once
// 4x4 matrix, row-major; the translation is the last row (m[12], m[13], m[14]) and m[15] is 1
// for affine transforms. Vectors are rows multiplied on the left.
#include "brov/base/Vector3.h"

namespace Brov {

struct Matrix4 {
  float m[16];

  Matrix4() = default;
  // The arguments fill the matrix column by column: the first four are m[0], m[4], m[8], m[12].
  Matrix4(float a0, float a1, float a2, float a3, float a4, float a5, float a6, float a7, float a8,
          float a9, float a10, float a11, float a12, float a13, float a14, float a15) {
    const float a[16] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15};
    for (int k = 0; k < 16; ++k) m[(k % 4) * 4 + k / 4] = a[k];
  }
  Matrix4(const Matrix4&) = default;
  Matrix4& operator=(const Matrix4&) = default;

  void SetIdentity() {
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  }

  // this <- other x this
  Matrix4& operator*=(const Matrix4& o) {
    float r[16];
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j)
        r[i * 4 + j] = o.m[i * 4] * m[j] + o.m[i * 4 + 1] * m[4 + j] + o.m[i * 4 + 2] * m[8 + j] +
                       o.m[i * 4 + 3] * m[12 + j];
    for (int i = 0; i < 16; ++i) m[i] = r[i];
    return *this;
  }

  // this <- T x this, T being the identity with the last row (x, y, z, 1).
  void Translate(float x, float y, float z) {
    for (int j = 0; j < 4; ++j) m[12 + j] += x * m[j] + y * m[4 + j] + z * m[8 + j];
  }

  // General inverse by cofactors; a singular matrix is the caller's concern.
  void Invert() {
    const float* a = m;
    float r[16];
    r[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
    r[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
    r[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
    r[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
    r[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
    r[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
    r[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
    r[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
    r[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
    r[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
    r[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
    r[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
    r[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
    r[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
    r[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
    r[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
    const float inv = 1.0f / (a[0] * r[0] + a[1] * r[4] + a[2] * r[8] + a[3] * r[12]);
    for (int i = 0; i < 16; ++i) m[i] = r[i] * inv;
  }
};

// Row point times matrix (w = 1, the translation row applies).
inline Vector3 operator*(const Vector3& v, const Matrix4& a) {
  return Vector3(v.x * a.m[0] + v.y * a.m[4] + v.z * a.m[8] + a.m[12],
                 v.x * a.m[1] + v.y * a.m[5] + v.z * a.m[9] + a.m[13],
                 v.x * a.m[2] + v.y * a.m[6] + v.z * a.m[10] + a.m[14]);
}

}  // namespace Brov
