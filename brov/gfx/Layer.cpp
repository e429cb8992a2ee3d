/*
 * Supplies the default behaviour of a layer: it joins a group when built, leaves it when
 * destroyed, and passes updates and drawing on to hooks while it is enabled. The hooks defined
 * here are empty.
 */
#include "brov/gfx/Layer.h"

#include "brov/gfx/LayerGroup.h"
#include "brov/gfx/RenderKernel.h"

namespace Brov {

Layer::Layer(LayerGroup* group, const PString& name, int priority, bool enabled)
    : name_(name), priority_(priority), flags_(enabled ? kEnabled : 0) {
  RenderKernel* kernel = RenderKernel::GetCurrent();
  // Without a current kernel the layer is added to no group, even one the caller passed.
  if (!kernel) return;
  if (!group) group = kernel->GetDefaultGroup();
  kernel_ = kernel;
  if (group) group->AddLayer(this);
}

Layer::~Layer() {
  if (group_) group_->RemoveLayer(this);
}

void Layer::RenderLayer(FastDynamicArray<SystemResourceViewer*, 13>&) {
  if (!IsEnabled() || !CanRender()) return;
  Begin();
  Render();
  End();
}

void Layer::UpdateLayer(float elapsed) {
  if (IsEnabled()) Update(elapsed);
}

bool Layer::Collides(const Vector2&, const Vector2&) const { return false; }
bool Layer::Collides(const Vector2&) const { return false; }
void Layer::Reset() {}
void Layer::Render() {}
void Layer::Update(float) {}
void Layer::Begin() {}
void Layer::End() {}
bool Layer::CanRender() { return true; }

}  // namespace Brov
