#pragma once
// What the culling of the scene asks of a camera: its six view-cone planes (normals pointing
// inwards), brought up to date first when the camera moved.
#include "brov/scene/Plane.h"

namespace Brov {

class ViewCone {
 public:
  virtual ~ViewCone();
  virtual const Plane* GetViewConePlanes() const = 0;
};

}  // namespace Brov
