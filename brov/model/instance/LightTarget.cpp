/*
 * Keeps the list of lights that affect an object and computes their effect on its geometry chunks.
 * A change to the list raises the update flag through SetUpdateLighting, and CalculateLighting
 * later rebuilds the result from ambient light upwards, one light at a time.
 */
#include "brov/model/LightTarget.h"

#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/Material.h"
#include "brov/scene/Camera.h"
#include "brov/scene/Light.h"
#include "brov/scene/ViewPort.h"

namespace Brov {

namespace {

const Material* MaterialOf(AutoReferenceArray<AutoReference<Material>>& materials, uint32_t i) {
  if (i >= materials.Count() || materials[i].IsNull()) return nullptr;
  return &*materials[i];
}

}  // namespace

LightTarget::~LightTarget() { lights_.Clear(); }

void LightTarget::ClearLights() {
  // An already empty list changes nothing, so no new lighting is requested.
  if (lights_.Count() == 0) return;
  lights_.Clear();
  SetUpdateLighting(true);
}

void LightTarget::AddLight(Light* light) {
  lights_.Add(light);
  SetUpdateLighting(true);
}

void LightTarget::RemoveLight(Light* light) {
  // Removing a light that is not in the list must not trigger a recalculation.
  if (!lights_.Remove(light)) return;
  SetUpdateLighting(true);
}

bool LightTarget::HasLight(Light* light) { return lights_.Find(light) != lights_.End(); }

// Counts how often the storage chunk changes along the list, which works because items of one
// chunk follow each other: five items lying in chunks A, A, A, B, B give 2.
uint32_t LightTarget::GetLightChunkCount() const {
  uint32_t chunks = 0;
  const void* last = nullptr;
  for (LightList::ConstIterator it = lights_.Begin(); it.item; ++it) {
    if (it.chunk != last) ++chunks;
    last = it.chunk;
  }
  return chunks;
}

void LightTarget::CalculateLighting(Display* display, ViewPort& viewport, const Matrix4& world, unsigned int count,
                                    AutoReferenceArray<AutoReference<GeometryChunk>>& chunks,
                                    AutoReferenceArray<AutoReference<Material>>& materials) {
  if (count == 0) return;
  // Never past the chunks actually held.
  if (count > chunks.Count()) count = chunks.Count();
  const Color ambient = display->GetAmbientColor();
  for (uint32_t i = 0; i < count; ++i) {
    // All chunks go back to ambient before the first light, so results of an earlier run do not
    // remain.
    if (chunks[i].IsValid()) chunks[i]->ResetToAmbient(display, MaterialOf(materials, i), ambient);
  }
  Camera* camera = viewport.GetCamera();
  for (LightList::Iterator it = lights_.Begin(); it.item; ++it) {
    Light* light = *it.item;
    // The cast is unchecked, so each light in the list must be a DisplayLight.
    if (!light || (static_cast<DisplayLight*>(light)->GetFlags() & DisplayLight::kLightsChunks) == 0) continue;
    light->SetLightingBegin();
    for (uint32_t i = 0; i < count; ++i) {
      // Without a camera there is no view transform, and the chunks keep ambient light only.
      if (!chunks[i].IsValid() || !camera) continue;
      if (camera->IsViewTransformStale()) camera->UpdateCachedViewTransform();
      chunks[i]->UpdateLighting(display, *light, MaterialOf(materials, i), camera->GetViewTransform(), world);
    }
  }
}

// The lights are not copied here; the new instance is just marked as needing lighting.
void LightTarget::InitInstance(LightTarget& instance) const { instance.updateLighting_ = true; }

}  // namespace Brov
