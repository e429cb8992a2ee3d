#pragma once
// A ball: centre and radius. Bounding volumes keep one around each subtree.
#include "brov/base/Vector3.h"

namespace Brov {

class Sphere {
 public:
  Vector3 centre{0.0f, 0.0f, 0.0f};
  float radius = 0.0f;

  Sphere() = default;
  Sphere(const Vector3& centre_, float radius_) : centre(centre_), radius(radius_) {}
  Sphere(const Sphere&) = default;
  Sphere& operator=(const Sphere&) = default;

  // Grows this sphere to the smallest one enclosing both.
  virtual void Merge(const Sphere& other);
};

}  // namespace Brov
