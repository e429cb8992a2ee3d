#pragma once
// A named frame of a mesh: a position and an orientation in the mesh's space.
#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"

namespace Brov {

struct ReferencePoint {
  PString name;
  Vector3 position{0.0f, 0.0f, 0.0f};
  Quaternion orientation{0.0f, 0.0f, 0.0f, 1.0f};

  ReferencePoint() = default;
  ReferencePoint(const PString& name_, const Vector3& position_, const Quaternion& orientation_)
      : name(name_), position(position_), orientation(orientation_) {}

  // The same naming rule as attachment points (AttachmentPoint::GetSubNames).
  static void GetSubNames(const PString& name, PString& part, PString& target);
};

}  // namespace Brov
