#pragma once
// An element that collects its own elements while the scene is culled: it gets a child view
// point of the viewport's view point, which it fills during culling, and is called around
// the update and the drawing of that child. The matrix and the two words it gave its child
// come back to it unchanged.
#include <cstdint>

namespace Brov {

class Camera;
class Display;
class ViewPort;
struct Matrix4;
struct ViewPoint;

class ViewPointOwner {
 public:
  virtual ~ViewPointOwner();

  // After the viewport's camera culled the scene, once per child view point of the owner.
  virtual void UpdateViewPoint(ViewPoint& child, Matrix4& ownerMatrix, Camera* camera) = 0;
  // Before and after the child's records are drawn.
  virtual void BeginViewPoint(Display* display, ViewPort& viewPort, Matrix4& ownerMatrix,
                              uintptr_t secondWord, uintptr_t firstWord) = 0;
  virtual void EndViewPoint(Display* display, ViewPort& viewPort, Matrix4& ownerMatrix,
                            uintptr_t secondWord, uintptr_t firstWord) = 0;
  // Whether a camera culling into this owner's view point starts a new visit pass.
  virtual bool StartsVisitPass() const = 0;
};

}  // namespace Brov
