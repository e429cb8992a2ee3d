#include "brov/scene/Geometry.h"

#include "brov/scene/ViewPort.h"

namespace Brov {

Geometry::Geometry() { matrix_.SetIdentity(); }
Geometry::~Geometry() = default;

void Geometry::StoreMatrix(const ViewPort& viewPort, const Matrix4& matrix) {
  // World-space queries use the frame of the first viewport made in the process.
  if (viewPort.GetSerial() == 0) matrix_ = matrix;
}

void Geometry::InitInstance(Geometry& other) const { other.matrix_ = matrix_; }

}  // namespace Brov
