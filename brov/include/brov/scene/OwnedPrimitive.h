#pragma once
// What a view-port particle needs of the debug primitives it owns: to cut a primitive's link
// to its render kernel before deleting it. The render primitives implement it.
namespace Brov {

class OwnedPrimitive {
 public:
  virtual ~OwnedPrimitive();
  virtual void ClearRenderKernel() = 0;
};

}  // namespace Brov
