#pragma once
// What a viewport's update collects: one record per element to draw, with the world matrix
// it is drawn with, in the order culling found them.
#include <cstdint>

#include "brov/base/Array.h"
#include "brov/base/Matrix4.h"

namespace Brov {

class Element;

struct ViewElement {
  Matrix4 matrix;
  Element* element = nullptr;
  uint32_t value = 0;
};

class ViewElementArray : public Array<ViewElement, 128> {};

}  // namespace Brov
