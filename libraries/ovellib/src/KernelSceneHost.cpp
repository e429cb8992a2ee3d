/*
 * Hands preview scenes and fog settings to the engine's render kernel, and builds the preview's
 * light. Scene and fog calls are silently dropped when the kernel, or the part of it they need, is
 * missing. Making a light needs no kernel.
 */
#include "KernelSceneHost.h"

#include "brov/base/Color.h"
#include "brov/base/Vector3.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SceneGraph.h"
#include "brov/scene/ParallelLight.h"

namespace OvelLib {

namespace {

// Takes an array of exactly four values, so a shorter one does not compile.
Brov::Color ToColor(const float (&rgba)[4]) { return Brov::Color(rgba[0], rgba[1], rgba[2], rgba[3]); }

}  // namespace

void KernelSceneHost::AddScene(Brov::RenderKernel* kernel, Brov::Particle* root) {
  if (kernel && kernel->GetSceneGraph() && root) kernel->GetSceneGraph()->AddScene(root);
}

void KernelSceneHost::UnlinkScene(Brov::RenderKernel* kernel, Brov::Particle* root) {
  if (kernel && kernel->GetSceneGraph() && root) kernel->GetSceneGraph()->UnlinkScene(root);
}

// The new light belongs to no scene yet; the caller receives it and has to place it.
Brov::Particle* KernelSceneHost::CreateLight(const PreviewLightSettings& settings) {
  auto* light = new Brov::ParallelLight(Brov::Vector3(0.0f, 0.0f, 0.0f), settings.orientation, settings.range,
                                        ToColor(settings.colour), static_cast<Brov::DLightTypes>(settings.lightType));
  Brov::DisplayLight& display = *light;
  // Adds to the flags set by the constructor instead of replacing them.
  display.SetFlags(display.GetFlags() | settings.displayLightFlags);
  light->SetAmbient(ToColor(settings.ambient));
  light->SetDiffuse(ToColor(settings.diffuse));
  light->SetSpecular(ToColor(settings.specular));
  return light;
}

void KernelSceneHost::SetFog(Brov::RenderKernel* kernel, float density, int mode) {
  Brov::Display* display = kernel ? kernel->GetDisplay() : nullptr;
  if (!display) return;
  display->SetFogDensity(density);
  display->SetFogMode(static_cast<Brov::DFogMode>(mode));
}

}  // namespace OvelLib
