#include "KernelSceneHost.h"

#include "brov/Color.h"
#include "brov/Display.h"
#include "brov/DisplayLight.h"
#include "brov/ParallelLight.h"
#include "brov/RenderKernel.h"
#include "brov/SceneGraph.h"
#include "brov/Vector3.h"

namespace OvelLib {

namespace {

Brov::Color ToColor(const float (&rgba)[4]) { return Brov::Color(rgba[0], rgba[1], rgba[2], rgba[3]); }

}  // namespace

void KernelSceneHost::AddScene(Brov::RenderKernel* kernel, Brov::Particle* root) {
  if (kernel && kernel->GetSceneGraph() && root) kernel->GetSceneGraph()->AddScene(root);
}

void KernelSceneHost::UnlinkScene(Brov::RenderKernel* kernel, Brov::Particle* root) {
  if (kernel && kernel->GetSceneGraph() && root) kernel->GetSceneGraph()->UnlinkScene(root);
}

Brov::Particle* KernelSceneHost::CreateLight(const PreviewLightSettings& settings) {
  auto* light = new Brov::ParallelLight(Brov::Vector3(0.0f, 0.0f, 0.0f), settings.orientation, settings.range,
                                        ToColor(settings.colour), static_cast<Brov::DLightTypes>(settings.lightType));
  Brov::DisplayLight& display = *light;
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
