/*
 * Keeps layers in a doubly linked list in ascending priority and works out a group's rectangle
 * from its chain of parents. The links are stored in the layers themselves, so a layer can be in
 * one group at a time and the group does not own it.
 */
#include "brov/gfx/LayerGroup.h"

#include <algorithm>

#include "brov/gfx/Display.h"
#include "brov/gfx/Layer.h"
#include "brov/gfx/RenderKernel.h"

namespace Brov {

LayerGroup::LayerGroup(RenderKernel* kernel, LayerGroup* parent) : kernel_(kernel), parent_(parent) {}

LayerGroup::~LayerGroup() {
  // Layers may outlive the group, so each is unlinked and its own destructor then finds no group
  // to leave.
  while (Layer* layer = first_) {
    first_ = layer->next_;
    layer->next_ = layer->previous_ = nullptr;
    layer->group_ = nullptr;
  }
  count_ = 0;
}

RenderKernel* LayerGroup::GetRenderKernel() const {
  if (parent_) return parent_->GetRenderKernel();
  if (!kernel_) kernel_ = RenderKernel::GetCurrent();
  return kernel_;
}

void LayerGroup::AddLayer(Layer* layer) {
  if (!layer || layer->group_) return;
  Layer* before = first_;
  Layer* after = nullptr;
  // Equal priorities are passed over: a 5 added to 1, 5, 9 goes behind the 5 already there.
  while (before && before->priority_ <= layer->priority_) {
    after = before;
    before = before->next_;
  }
  layer->previous_ = after;
  layer->next_ = before;
  if (after)
    after->next_ = layer;
  else
    first_ = layer;
  if (before) before->previous_ = layer;
  layer->group_ = this;
  ++count_;
}

void LayerGroup::RemoveLayer(Layer* layer) {
  if (!layer || layer->group_ != this) return;
  if (layer->previous_)
    layer->previous_->next_ = layer->next_;
  else
    first_ = layer->next_;
  if (layer->next_) layer->next_->previous_ = layer->previous_;
  layer->next_ = layer->previous_ = nullptr;
  layer->group_ = nullptr;
  --count_;
}

void LayerGroup::ComputeRect(LayerRect& rect) const {
  if (!parent_) {
    rect = LayerRect();
    RenderKernel* kernel = GetRenderKernel();
    const Display* display = kernel ? kernel->GetDisplay() : nullptr;
    if (display) {
      rect.width = display->GetRenderTargetWidth();
      rect.height = display->GetRenderTargetHeight();
    }
    return;
  }
  // Starting from the parent's result, an offset of 100, 50 in an 800 by 600 parent at the origin
  // leaves 700 by 550.
  parent_->ComputeRect(rect);
  rect.x += rect_.x;
  rect.y += rect_.y;
  rect.width -= rect_.x;
  rect.height -= rect_.y;
  if (rect_.width > 0 && rect_.height > 0) {
    rect.width = std::min(rect.width, rect_.width);
    rect.height = std::min(rect.height, rect_.height);
  }
}

void LayerGroup::AddGroupOffsets(LayerRect& rect) const {
  for (const LayerGroup* g = this; g; g = g->parent_) {
    rect.x += g->rect_.x;
    rect.y += g->rect_.y;
  }
}

}  // namespace Brov
