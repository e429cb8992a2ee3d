#pragma once
// What a bounding volume needs of the box that shows it while debugging: its size and colour,
// placing it in world coordinates, and a maker for new boxes. The render primitives' box
// implements it and installs the maker; until then no box is made.
#include <cstdint>

#include "brov/base/Color.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"

namespace Brov {

class RenderKernel;

class DebugBox {
 public:
  // Makes a box of the colour and full size with the segments per axis and primitive flags.
  using Maker = DebugBox* (*)(RenderKernel* kernel, const Color& colour, const Vector3& size,
                              int segments, uint32_t primitiveFlags);

  virtual ~DebugBox();
  virtual Vector3 GetBoxSize() const = 0;
  virtual Color GetBoxColor() const = 0;
  virtual void ClearBoxState(uint8_t bits) = 0;
  virtual void PlaceBox(const Vector3& position) = 0;
  virtual void PlaceBox(const Vector3& position, const Quaternion& orientation) = 0;

  static void SetMaker(Maker maker);
  // Null when no maker is installed or it made nothing.
  static DebugBox* Make(RenderKernel* kernel, const Color& colour, const Vector3& size);
};

}  // namespace Brov
