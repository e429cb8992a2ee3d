#pragma once
// Mixin through which drawables expose their triangles. The base has none: it draws nothing.
// Mesh instances override it.
#include "brov/scene/Geometry.h"

namespace Brov {

class Display;
class ViewPort;

class TriangleGeometry : public Geometry {
 public:
  ~TriangleGeometry() override;

  // Draws the geometry at once with the matrix; lit asks for the lighting state first.
  virtual void DrawGeometry(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool lit);
};

}  // namespace Brov
