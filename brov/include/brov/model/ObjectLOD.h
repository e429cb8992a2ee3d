#pragma once
// Brov::ObjectLOD: chooses which level of detail of an object to draw. A LOD definition sets
// one up with its ascending switch values; each instance made from it gets a copy through
// InitInstance. Every frame the instance measures its bounding sphere as the camera sees it
// (its projected radius in units of half the view) and asks for the level of that value; the
// current level moves only once the value leaves a band of half width `offset` around a
// switch value, so an object hovering near a switch does not flicker.
#include <cstdint>

#include "brov/base/Array.h"

namespace Brov {

class Camera;
class Sphere;

class ObjectLOD {
 public:
  // Which point of the bounding sphere is measured; any other value counts as Center.
  enum CalcPoint : uint32_t { Center = 0, Near = 1, Far = 2 };

  ObjectLOD() = default;
  virtual ~ObjectLOD();

  // The level value of the sphere seen from the camera; also kept as the last value.
  virtual float FindLOD(const Sphere& bounds, const Camera* camera);
  // Moves the current level for the value and answers it. Without switch values the current
  // level stays as it is.
  virtual uint32_t FindLODIndex(float value);
  virtual uint32_t FindLODIndex(const Sphere& bounds, const Camera* camera);

  // Takes the switch values (not tested for order): false, changing nothing, when values are
  // already held or none are given. The current level becomes the last one.
  bool Init(const Array<float, 128>& values, CalcPoint point);

  const Array<float, 128>& GetSwitchValues() const { return values_; }
  float GetMaxValue() const { return maxValue_; }
  uint32_t GetCurrentLevel() const { return currentLevel_; }
  void SetCurrentLevel(uint32_t level) { currentLevel_ = level; }
  float GetMultiplier() const { return multiplier_; }
  void SetMultiplier(float multiplier) { multiplier_ = multiplier; }
  float GetOffset() const { return offset_; }
  void SetOffset(float offset) { offset_ = offset; }
  CalcPoint GetCalcPoint() const { return point_; }
  float GetLastValue() const { return lastValue_; }

 protected:
  // Copies the point, level, last value, maximum, offset, multiplier and switch values.
  void InitInstance(ObjectLOD& instance) const;

 private:
  Array<float, 128> values_;
  float maxValue_ = 1.0f;
  uint32_t currentLevel_ = 0;
  float multiplier_ = 1.0f;
  float offset_ = 0.0f;
  CalcPoint point_ = Center;
  float lastValue_ = 0.0f;
};

}  // namespace Brov
