// Materials draw below the scene module and cannot reach cameras themselves: when this module
// loads it hands them the way from a viewport to its camera's view transform.
#include "brov/gfx/Material.h"
#include "brov/scene/Camera.h"
#include "brov/scene/ViewPort.h"

namespace Brov {

namespace {
const Matrix4* ViewTransformOf(ViewPort* viewPort) {
  Camera* camera = viewPort ? viewPort->GetCamera() : nullptr;
  if (!camera) return nullptr;
  camera->UpdateCachedViewTransform();
  return &camera->GetViewTransform();
}

struct ViewTransformSourceRegistration {
  ViewTransformSourceRegistration() { Material::SetViewTransformSource(&ViewTransformOf); }
} g_registration;
}  // namespace

}  // namespace Brov
