#pragma once
// Small vector helpers shared by the scene's sources (dot and cross products, squared length).
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"

namespace Brov::SceneMath {

inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
inline float LengthSquared(const Vector3& a) { return Dot(a, a); }

// The vector turned by the unit quaternion q (q's rotation matrix applied).
inline Vector3 Rotate(const Quaternion& q, const Vector3& v) {
  Vector3 out;
  q.Rotate(out, v);
  return out;
}

// Conjugate divided by the squared length: the inverse rotation.
inline Quaternion Inverse(const Quaternion& q) {
  const float inv = 1.0f / (q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  return Quaternion(-q.x * inv, -q.y * inv, -q.z * inv, q.w * inv);
}

inline Quaternion Product(const Quaternion& left, const Quaternion& right) {
  Quaternion out;
  left.Multiply(right, out);
  return out;
}

}  // namespace Brov::SceneMath
