#pragma once
// Eigen decomposition of a symmetric 3x3 matrix: Householder reduction to tridiagonal form,
// then QL iterations with implicit shifts, then eigenvalues sorted ascending with their
// eigenvector columns.
#include "brov/base/Matrix3.h"

namespace Brov {

class SymmetricEigen3 {
 public:
  float m[3][3];  // input matrix; eigenvectors in the columns after Solve
  float d[3];     // diagonal; eigenvalues after Solve
  float e[3];     // sub-diagonal

  explicit SymmetricEigen3(const float matrix[3][3]);

  // Returns false when the iterations did not converge; the current iterate stays in use.
  bool Solve();
  void Tridiagonalize();
  bool QLAlgorithm();
  void IncreasingSort();

  // The most iterations spent on one eigenvalue.
  static constexpr int kMaxIterations = 32;
};

}  // namespace Brov
