/*
 * Chooses a level of detail from how large an object's bounding sphere appears to a camera.
 * FindLOD turns sphere and camera into a value that grows as the object comes nearer, and
 * FindLODIndex compares it with the ascending switch values, starting from the current level.
 */
#include "brov/model/ObjectLOD.h"

#include <algorithm>

#include "brov/base/ArrayReserve.h"
#include "brov/scene/Camera.h"
#include "brov/scene/Sphere.h"

namespace Brov {

ObjectLOD::~ObjectLOD() { values_.Clear(); }

bool ObjectLOD::Init(const Array<float, 128>& values, CalcPoint point) {
  // Switch values are accepted once only, and never an empty list, so the last element read below
  // exists.
  if (values_.Count() != 0 || values.Count() == 0) return false;
  ReserveMore(values_, values.Count());
  for (uint32_t i = 0; i < values.Count(); ++i) values_.Add(values[i]);
  maxValue_ = values_[values_.Count() - 1];
  currentLevel_ = values_.Count() - 1;
  point_ = point;
  return true;
}

void ObjectLOD::InitInstance(ObjectLOD& instance) const {
  instance.point_ = point_;
  instance.currentLevel_ = currentLevel_;
  instance.lastValue_ = lastValue_;
  instance.maxValue_ = maxValue_;
  instance.offset_ = offset_;
  instance.multiplier_ = multiplier_;
  instance.values_.Clear();
  ReserveMore(instance.values_, values_.Count());
  for (uint32_t i = 0; i < values_.Count(); ++i) instance.values_.Add(values_[i]);
}

float ObjectLOD::FindLOD(const Sphere& bounds, const Camera* camera) {
  // With a larger window side of 2 and a near distance of 1, k is 1; a radius of 2 at depth 10
  // then gives 0.2.
  const float k = std::max(camera->GetWindowWidth(), camera->GetWindowHeight()) * 0.5f / camera->GetNear();
  const Vector3 toCentre = bounds.centre - camera->GetGlobalPosition();
  const Vector3 forward = camera->GetForward();
  float d = toCentre.x * forward.x + toCentre.y * forward.y + toCentre.z * forward.z;
  if (point_ == Near) d -= bounds.radius;
  else if (point_ == Far) d += bounds.radius;
  float value;
  if (d <= 0.0f) {
    value = multiplier_ * maxValue_;
  } else {
    value = bounds.radius / (d * k);
    // The cap comes before the multiplier, so a multiplier above 1 can still lift the result over
    // maxValue_.
    if (value > maxValue_) value = maxValue_;
    value *= multiplier_;
  }
  lastValue_ = value;
  return value;
}

// The offset forms a dead band against flicker. With values 0.1, 0.3, 0.6 and offset 0.05, a value
// of 0.32 keeps level 1 or 2, whichever is current; 0.4 moves level 1 up to 2, and 0.2 moves level
// 2 down to 1.
uint32_t ObjectLOD::FindLODIndex(float value) {
  const uint32_t n = values_.Count();
  // The level cannot be measured against switch values that do not exist.
  if (n == 0) return currentLevel_;
  uint32_t i = std::min(currentLevel_, n - 1);
  if (values_[i] < value - offset_) {
    if (i != n - 1) {
      uint32_t j = i + 1;
      while (j < n && !(values_[j] > value - offset_)) ++j;
      i = j < n ? j : n - 1;
    }
  } else {
    while (i > 0 && values_[i - 1] >= value + offset_) --i;
  }
  currentLevel_ = i;
  return i;
}

uint32_t ObjectLOD::FindLODIndex(const Sphere& bounds, const Camera* camera) {
  return FindLODIndex(FindLOD(bounds, camera));
}

}  // namespace Brov
