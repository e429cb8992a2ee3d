#pragma once
// The record of one viewport pass handed down the scene while culling: where the frame
// number comes from (the render kernel's display), which camera's view cone the volumes test,
// and where drawables append what they want drawn. A viewport's own view point is the root of
// a tree of view points; elements that collect their own elements get a child.
#include <cstdint>

#include "brov/Matrix4.h"

namespace Brov {

class Element;
class RenderKernel;
class ViewCone;
class ViewElementArray;
class ViewPort;

struct ViewPoint {
  RenderKernel* kernel = nullptr;
  const ViewCone* camera = nullptr;      // the camera of the last update
  ViewElementArray* elements = nullptr;  // the viewport's element array
  ViewPoint* next = nullptr;
  ViewPoint* firstChild = nullptr;
  Element* owner = nullptr;  // the element that made this view point; null for the viewport's
  ViewPort* viewPort = nullptr;
  Matrix4 ownerMatrix{};
  uintptr_t ownerWord1 = 0;
  uint32_t startIndex = 0;
  uint32_t elementCount = 0;
  uintptr_t ownerWord2 = 0;

  // The display's current frame number; 0 without a kernel or display.
  uint32_t GetFrameNumber() const;
};

}  // namespace Brov
