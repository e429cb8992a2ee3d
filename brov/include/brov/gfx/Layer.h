#pragma once
// One entry of the stack of layers the screen is drawn as: a named, prioritised member of a
// layer group. Once a frame the render kernel updates it and then draws it; a layer that is
// not enabled does neither. The viewport is the layer that shows a scene.
#include <cstdint>

#include "brov/base/FastDynamicArray.h"
#include "brov/base/PString.h"
#include "brov/base/Vector2.h"

namespace Brov {

class LayerGroup;
class RenderKernel;
class SystemResourceViewer;

class Layer {
 public:
  static constexpr uint8_t kEnabled = 1;

  // With a render kernel, a null group means the kernel's default group and the layer joins
  // it; without one the layer joins no group.
  Layer(LayerGroup* group, const PString& name, int priority, bool enabled);
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
  // Leaves the group.
  virtual ~Layer();

  // When enabled and CanRender: Begin, Render, End. The viewers are the viewport's business.
  virtual void RenderLayer(FastDynamicArray<SystemResourceViewer*, 13>& viewers);
  // When enabled: Update.
  virtual void UpdateLayer(float elapsed);
  virtual bool Collides(const Vector2& from, const Vector2& to) const;
  virtual bool Collides(const Vector2& point) const;
  virtual void Reset();
  virtual void Render();
  virtual void Update(float elapsed);
  virtual void Begin();
  virtual void End();
  virtual bool CanRender();

  const PString& GetName() const { return name_; }
  int GetPriority() const { return priority_; }
  bool IsEnabled() const { return (flags_ & kEnabled) != 0; }
  void SetEnabled(bool on) { flags_ = on ? uint8_t(flags_ | kEnabled) : uint8_t(flags_ & ~kEnabled); }
  RenderKernel* GetRenderKernel() const { return kernel_; }
  LayerGroup* GetGroup() const { return group_; }
  Layer* GetNextLayer() const { return next_; }
  Layer* GetPreviousLayer() const { return previous_; }

 private:
  friend class LayerGroup;

  Layer* next_ = nullptr;
  Layer* previous_ = nullptr;
  PString name_;
  int priority_;
  uint8_t flags_;
  RenderKernel* kernel_ = nullptr;
  LayerGroup* group_ = nullptr;
};

}  // namespace Brov
