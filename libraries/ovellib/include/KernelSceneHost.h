#pragma once
// The render system's side of the preview scene: the scene root joins the render kernel's
// scene graph, the preview light is the engine's directional light, and the fog is set on the
// kernel's display. The program installs it before it starts the validation library.
#include "PreviewScene.h"

namespace OvelLib {

class KernelSceneHost : public PreviewSceneHost {
 public:
  void AddScene(Brov::RenderKernel* kernel, Brov::Particle* root) override;
  void UnlinkScene(Brov::RenderKernel* kernel, Brov::Particle* root) override;
  Brov::Particle* CreateLight(const PreviewLightSettings& settings) override;
  void SetFog(Brov::RenderKernel* kernel, float density, int mode) override;
};

}  // namespace OvelLib
