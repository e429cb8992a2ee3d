/*
 * By default a triangle geometry draws nothing, whatever arguments are passed.
 */
#include "brov/scene/TriangleGeometry.h"

namespace Brov {

TriangleGeometry::~TriangleGeometry() = default;

void TriangleGeometry::DrawGeometry(Display*, ViewPort&, const Matrix4&, bool) {}

}  // namespace Brov
