/*
 * Computes the eigenvalues and eigenvectors of a symmetric 3x3 matrix in place. Solve first
 * reduces m to tridiagonal form, with the diagonal in d and the off-diagonal in e, and replaces m
 * by the transform used. The QL step then drives e to zero while turning the columns of m into
 * eigenvectors, and the sort orders both. The steps share m, d and e, so they work only in that
 * order.
 */
#include "brov/scene/SymmetricEigen3.h"

#include <cmath>
#include <utility>

namespace Brov {

SymmetricEigen3::SymmetricEigen3(const float matrix[3][3]) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) m[i][j] = matrix[i][j];
    d[i] = e[i] = 0.0f;
  }
}

bool SymmetricEigen3::Solve() {
  Tridiagonalize();
  const bool converged = QLAlgorithm();
  // Sorting runs even when the iteration gave up, so a false result still comes with ordered but
  // inexact values.
  IncreasingSort();
  return converged;
}

void SymmetricEigen3::Tridiagonalize() {
  // Only the upper triangle is read; the entries below the diagonal are taken to mirror it.
  const float a = m[0][0], dd = m[1][1], ee = m[1][2], f = m[2][2];
  float b = m[0][1], c = m[0][2];
  d[0] = a;
  e[2] = 0.0f;
  if (c == 0.0f) {
    // Already tridiagonal: no Householder reflection.
    d[1] = dd;
    d[2] = f;
    e[0] = b;
    e[1] = ee;
    const float id[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[i][j] = id[i][j];
    return;
  }
  const float len = std::sqrt(b * b + c * c);
  b /= len;
  c /= len;
  // Example: b = 3, c = 4 scale to 0.6 and 0.8. With dd = 1, ee = 0, f = 2, q is 0.8, so d[1] =
  // 1.64, d[2] = 1.36 and e[1] = -0.48; the trace stays 3.
  const float q = 2.0f * b * ee + c * (f - dd);
  d[1] = dd + c * q;
  d[2] = f - c * q;
  e[0] = len;
  e[1] = ee - b * q;
  const float h[3][3] = {{1, 0, 0}, {0, b, c}, {0, c, -b}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = h[i][j];
}

bool SymmetricEigen3::QLAlgorithm() {
  for (int i0 = 0; i0 < 3; ++i0) {
    int iteration = 0;
    for (; iteration < kMaxIterations; ++iteration) {
      int i2 = i0;
      // Looks for the end of the block still coupled to i0. If i2 stays at i0, d[i0] is finished;
      // otherwise e[i0] is nonzero and can be divided by below.
      for (; i2 <= 1; ++i2) {
        const float t = std::fabs(d[i2]) + std::fabs(d[i2 + 1]);
        // Exact float test: the off-diagonal entry no longer changes the sum.
        if (std::fabs(e[i2]) + t == t) break;
      }
      if (i2 == i0) break;
      float g = (d[i0 + 1] - d[i0]) / (2.0f * e[i0]);
      float r = std::sqrt(g * g + 1.0f);
      // Giving r the sign of g keeps the divisor at magnitude 1 or more, so the shift cannot blow
      // up through cancellation.
      g = d[i2] - d[i0] + e[i0] / (g < 0.0f ? g - r : g + r);
      float sn = 1.0f, cs = 1.0f, p = 0.0f;
      for (int i3 = i2 - 1; i3 >= i0; --i3) {
        const float f = sn * e[i3], b = cs * e[i3];
        if (std::fabs(f) >= std::fabs(g)) {
          cs = g / f;
          r = std::sqrt(cs * cs + 1.0f);
          e[i3 + 1] = f * r;
          sn = 1.0f / r;
          cs *= sn;
        } else {
          sn = f / g;
          r = std::sqrt(sn * sn + 1.0f);
          e[i3 + 1] = g * r;
          cs = 1.0f / r;
          sn *= cs;
        }
        g = d[i3 + 1] - p;
        r = (d[i3] - g) * sn + 2.0f * b * cs;
        p = sn * r;
        d[i3 + 1] = g + p;
        g = cs * r - b;
        for (int k = 0; k < 3; ++k) {
          const float h = m[k][i3 + 1];
          m[k][i3 + 1] = sn * m[k][i3] + cs * h;
          m[k][i3] = cs * m[k][i3] - sn * h;
        }
      }
      d[i0] -= p;
      e[i0] = g;
      e[i2] = 0.0f;
    }
    // The limit counts afresh for each i0; running out leaves d and m partly reduced.
    if (iteration == kMaxIterations) return false;
  }
  return true;
}

void SymmetricEigen3::IncreasingSort() {
  for (int i0 = 0; i0 <= 1; ++i0) {
    int smallest = i0;
    for (int i = i0 + 1; i < 3; ++i)
      if (d[i] < d[smallest]) smallest = i;  // strict: ties keep the earlier column
    if (smallest == i0) continue;
    std::swap(d[i0], d[smallest]);
    // The eigenvector columns must follow their values. A swap flips the handedness of m, so
    // callers cannot count on a right-handed frame.
    for (int k = 0; k < 3; ++k) std::swap(m[k][i0], m[k][smallest]);
  }
}

}  // namespace Brov
