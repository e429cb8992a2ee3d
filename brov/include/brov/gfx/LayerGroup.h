#pragma once
// A rectangle of the screen holding layers in ascending priority; a group lies within its
// parent group, the root group covering the display. The render kernel makes the root group.
#include <cstdint>

namespace Brov {

class Layer;
class RenderKernel;

// A rectangle in pixels, y growing downwards.
struct LayerRect {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool operator==(const LayerRect& o) const {
    return x == o.x && y == o.y && width == o.width && height == o.height;
  }
};

class LayerGroup {
 public:
  // A root group (no parent) takes the process's render kernel when it first needs one.
  LayerGroup(RenderKernel* kernel, LayerGroup* parent);
  LayerGroup(const LayerGroup&) = delete;
  LayerGroup& operator=(const LayerGroup&) = delete;
  // The layers still in the group stay alive and belong to no group.
  ~LayerGroup();

  // Inserts before the first layer of greater priority, so after those of equal priority.
  void AddLayer(Layer* layer);
  // Nothing for a layer not in the list.
  void RemoveLayer(Layer* layer);
  // The group's rectangle on the display: a root group covers the render target (all zeros
  // without a kernel); a child group starts at its offset within its parent's rectangle and
  // is no larger than its own size when both its width and height are set.
  void ComputeRect(LayerRect& rect) const;
  // Adds the offsets of this group and of every ancestor.
  void AddGroupOffsets(LayerRect& rect) const;

  RenderKernel* GetRenderKernel() const;
  LayerGroup* GetParent() const { return parent_; }
  Layer* GetFirstLayer() const { return first_; }
  uint32_t GetLayerCount() const { return count_; }
  const LayerRect& GetRect() const { return rect_; }
  void SetRect(const LayerRect& rect) { rect_ = rect; }

 private:
  mutable RenderKernel* kernel_;
  LayerGroup* parent_;
  Layer* first_ = nullptr;
  uint32_t count_ = 0;
  LayerRect rect_;
};

}  // namespace Brov
