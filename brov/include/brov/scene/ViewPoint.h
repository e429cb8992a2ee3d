#pragma once
// The record of one viewport pass handed down the scene while culling: where the frame
// number comes from (the render kernel's display), which camera's view cone the volumes test,
// and where drawables append what they want drawn. A viewport's own view point is the root of
// a tree of view points; elements that collect their own elements get a child, which the
// view point owns.
#include <cstdint>

#include "brov/base/Matrix4.h"

namespace Brov {

class Element;
class RenderKernel;
class ViewCone;
class ViewElementArray;
class ViewPointOwner;
class ViewPort;

struct ViewPoint {
  RenderKernel* kernel = nullptr;
  const ViewCone* camera = nullptr;      // the camera of the last update
  ViewElementArray* elements = nullptr;  // the viewport's element array
  ViewPoint* next = nullptr;
  ViewPoint* firstChild = nullptr;
  ViewPointOwner* owner = nullptr;  // the element that made this view point; null for the viewport's
  ViewPort* viewPort = nullptr;
  Matrix4 ownerMatrix{};
  uintptr_t ownerWord1 = 0;
  uint32_t startIndex = 0;
  uint32_t elementCount = 0;
  uintptr_t ownerWord2 = 0;

  ViewPoint() = default;
  ViewPoint(const ViewPoint&) = delete;
  ViewPoint& operator=(const ViewPoint&) = delete;
  ~ViewPoint();

  // The display's current frame number; 0 without a kernel or display.
  uint32_t GetFrameNumber() const;

  // Queues an element for drawing: a record {copy of the matrix, the element, 0} is appended
  // to the element array and the count raised. Nothing without an element array.
  void Add(Element* element, const Matrix4& matrix);
  // A new last child view point for an owner, sharing this one's kernel, camera, array and
  // viewport, starting at the array's current end.
  ViewPoint* AddChild(ViewPointOwner* owner, const Matrix4& matrix, uintptr_t firstWord,
                      uintptr_t secondWord);
  void FreeChildren();
};

}  // namespace Brov
