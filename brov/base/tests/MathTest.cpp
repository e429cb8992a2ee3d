#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "brov/base/Math.h"
#include "brov/base/Matrix3.h"
#include "brov/base/Matrix4.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector2.h"
#include "brov/base/Vector3.h"

using namespace Brov;

namespace {
constexpr float kTol = 1e-6f;
constexpr float kPi = 3.14159265358979f;

void ExpectVec(const Vector3& v, float x, float y, float z, float tol = kTol) {
  EXPECT_NEAR(v.x, x, tol);
  EXPECT_NEAR(v.y, y, tol);
  EXPECT_NEAR(v.z, z, tol);
}

void ExpectMat3(const Matrix3& a, const Matrix3& b, float tol) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

Quaternion RandomUnit(std::mt19937& rng) {
  std::normal_distribution<float> d;
  Quaternion q;
  q.SetNormalized(d(rng), d(rng), d(rng), d(rng));
  return q;
}
}  // namespace

TEST(BrovMathVector, ComponentWise) {
  const Vector2 p = Vector2(3, 4) * 2.0f - Vector2(1, 1);
  EXPECT_FLOAT_EQ(p.x, 5);
  EXPECT_FLOAT_EQ(p.y, 7);
  Vector3 v = Vector3(1, 2, 3) + Vector3(1, 1, 1) * 2.0f - Vector3(0, 0, 5);
  ExpectVec(v, 3, 4, 0);
  EXPECT_FLOAT_EQ(v.Length(), 5.0f);  // exact length, not the approximation
  v.Normalize();
  ExpectVec(v, 0.6f, 0.8f, 0);
}

TEST(BrovMathHypot, ApproximatesLength) {
  EXPECT_NEAR(Math::Hypot(3, 4), 4.9986f, 1e-4f);
  EXPECT_NEAR(Math::Hypot(-3, 4), Math::Hypot(4, 3), kTol);
  EXPECT_EQ(Math::Hypot(0, 0), 0.0f);
  // Each branch of the fit stays within 1 % of the true value.
  for (float a : {0.0f, 0.1f, 1.0f, 2.0f, 3.0f, 10.0f})
    for (float b : {0.5f, 1.0f, 4.0f, 25.0f})
      EXPECT_NEAR(Math::Hypot(a, b), std::sqrt(a * a + b * b), 0.01f * std::sqrt(a * a + b * b));
}

TEST(BrovMathMatrix, TranslateRotateAndColumnConstructor) {
  Matrix4 t;
  t.SetIdentity();
  t.Translate(1, 2, 3);
  ExpectVec(Vector3(0, 0, 0) * t, 1, 2, 3);

  Matrix3 r;
  r.SetIdentity();
  r.RotateZ(kPi / 2);
  ExpectVec(Vector3(1, 0, 0) * r, 0, 1, 0);

  // The in-place product applies the new transform first: rotate, then translate.
  Matrix4 rz(0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);  // columns
  EXPECT_EQ(rz.m[1], 1.0f);
  EXPECT_EQ(rz.m[4], -1.0f);
  t *= rz;
  ExpectVec(Vector3(1, 0, 0) * t, 1, 3, 3);

  // Rotate with zero angles leaves the matrix alone; Rotate(x only) equals RotateX.
  Matrix3 a, b;
  a.SetIdentity();
  a.Rotate(0, 0, 0);
  b.SetIdentity();
  ExpectMat3(a, b, 0);
  a.Rotate(0.3f, 0, 0);
  b.RotateX(0.3f);
  ExpectMat3(a, b, kTol);
}

TEST(BrovMathMatrix, InvertGivesIdentity) {
  Matrix3 a{{2, 1, 0, 0.5f, 3, 1, 1, 0, 4}};
  Matrix3 inv = a;
  inv.Invert();
  inv.Multiply(a);
  Matrix3 id;
  id.SetIdentity();
  ExpectMat3(inv, id, 1e-5f);

  Matrix4 m(2, 0.5f, 1, 3, 0, 3, 0, -2, 1, 1, 4, 1, 0, 0, 0, 1);
  Matrix4 mi = m;
  mi.Invert();
  mi *= m;
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(mi.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-5f) << i;
}

// A key of length zero, as a damaged animation file holds, normalises to the identity.
TEST(BrovMathQuaternion, ZeroLengthNormalisesToIdentity) {
  Quaternion q(0, 0, 0, 0);
  q.Normalize();
  EXPECT_EQ(q.x, 0.0f);
  EXPECT_EQ(q.y, 0.0f);
  EXPECT_EQ(q.z, 0.0f);
  EXPECT_EQ(q.w, 1.0f);
  q.SetNormalized(0, 3, 0, 4);
  EXPECT_NEAR(q.y, 0.6f, kTol);
  EXPECT_NEAR(q.w, 0.8f, kTol);
}

TEST(BrovMathQuaternion, MatrixRoundTrips) {
  Matrix3 id;
  id.SetIdentity();
  Quaternion q;
  q.Set(id);
  EXPECT_NEAR(q.x, 0, kTol);
  EXPECT_NEAR(q.y, 0, kTol);
  EXPECT_NEAR(q.z, 0, kTol);
  EXPECT_NEAR(q.w, 1, kTol);
  Matrix4 m4;
  for (float& v : m4.m) v = 7;
  q.ToMatrix4(m4, false);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m4.m[i], i % 5 == 0 ? 1.0f : 0.0f, kTol) << i;
  m4.m[12] = 5;
  q.ToMatrix4(m4, true);
  EXPECT_EQ(m4.m[12], 5.0f);

  // Half turn about Y: trace -1, the m4 branch.
  Matrix3 half{{-1, 0, 0, 0, 1, 0, 0, 0, -1}};
  q.Set(half);
  EXPECT_NEAR(q.x, 0, kTol);
  EXPECT_NEAR(std::fabs(q.y), 1, kTol);
  EXPECT_NEAR(q.z, 0, kTol);
  EXPECT_NEAR(q.w, 0, kTol);

  q.SetEuler(0, kPi / 2, 0);
  EXPECT_NEAR(q.x, 0, kTol);
  EXPECT_NEAR(q.y, 0.7071068f, kTol);
  EXPECT_NEAR(q.z, 0, kTol);
  EXPECT_NEAR(q.w, 0.7071068f, kTol);
}

TEST(BrovMathQuaternion, ProductOrderAndSetAgreeForRandomRotations) {
  std::mt19937 rng(1234);
  for (int n = 0; n < 200; ++n) {
    const Quaternion a = RandomUnit(rng), b = RandomUnit(rng);
    Quaternion ab;
    a.Multiply(b, ab);
    Matrix3 mab, ma, mb;
    ab.ToMatrix3(mab);
    a.ToMatrix3(ma);
    b.ToMatrix3(mb);
    Matrix3 prod = ma;
    prod.Multiply(mb);  // mb x ma: b applies first in the row-vector convention
    ExpectMat3(mab, prod, 1e-5f);

    Quaternion back;
    back.Set(ma);
    const float sign = (back.w * a.w + back.x * a.x + back.y * a.y + back.z * a.z) < 0 ? -1.0f : 1.0f;
    EXPECT_NEAR(back.x * sign, a.x, 1e-5f);
    EXPECT_NEAR(back.y * sign, a.y, 1e-5f);
    EXPECT_NEAR(back.z * sign, a.z, 1e-5f);
    EXPECT_NEAR(back.w * sign, a.w, 1e-5f);

    // Rotate agrees with the matrix; Invert undoes the rotation.
    const Vector3 v(0.3f, -1.2f, 2.0f);
    Vector3 rv;
    a.Rotate(rv, v);
    const Vector3 mv = v * ma;
    ExpectVec(rv, mv.x, mv.y, mv.z, 1e-5f);
    Quaternion inv = a, unit;
    inv.Invert();
    a.Multiply(inv, unit);
    EXPECT_NEAR(unit.w, 1, 1e-5f);
  }
}

TEST(BrovMathQuaternion, FromDirection) {
  Quaternion q;
  Vector3 out;
  // Looking along +X with Z up: the matrix's last row is the direction.
  q.FromDirection(Vector3(5, 0, 0), Vector3(0, 0, 1));
  Matrix3 m;
  q.ToMatrix3(m);
  ExpectVec(Vector3(m.m[6], m.m[7], m.m[8]), 1, 0, 0, 1e-5f);
  q.Rotate(out, Vector3(0, 0, 1));
  ExpectVec(out, 1, 0, 0, 1e-5f);
  // Direction parallel to up: the fixed fallback rows, here the identity.
  q.FromDirection(Vector3(0, 0, 2), Vector3(0, 0, 1));
  EXPECT_NEAR(q.w, 1, kTol);
}
