#pragma once
// Mixin of drawables that answer queries in world space: the world matrix kept from the
// drawing of the process's first viewport.
#include "brov/base/Matrix4.h"

namespace Brov {

class ViewPort;

class Geometry {
 public:
  Geometry();
  virtual ~Geometry();

  // Keeps the matrix while the viewport of serial 0 draws; other viewports change nothing.
  void StoreMatrix(const ViewPort& viewPort, const Matrix4& matrix);
  void InitInstance(Geometry& other) const;
  const Matrix4& GetStoredMatrix() const { return matrix_; }

 private:
  Matrix4 matrix_;
};

}  // namespace Brov
