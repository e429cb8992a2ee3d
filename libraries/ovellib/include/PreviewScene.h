#pragma once
// What the template store's preview scene needs of the render system: a scene graph to hang
// its root on, a directional light and the display's fog. The program installs the render
// system's form of it; without one the root particle is made but joins no scene graph and no
// light is made.
#include <cstdint>

#include "brov/base/Quaternion.h"

namespace Brov {
class Particle;
class RenderKernel;
}

namespace OvelLib {

// How the preview light is set up.
struct PreviewLightSettings {
  Brov::Quaternion orientation;
  float range = 100000.0f;
  float colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int lightType = 3;
  uint32_t displayLightFlags = 2;
  float ambient[4] = {0.1f, 0.1f, 0.1f, 1.0f};
  float diffuse[4] = {0.7f, 0.7f, 0.7f, 1.0f};
  float specular[4] = {0.6f, 0.6f, 0.6f, 1.0f};
};

class PreviewSceneHost {
 public:
  virtual ~PreviewSceneHost();
  virtual void AddScene(Brov::RenderKernel* kernel, Brov::Particle* root) = 0;
  virtual void UnlinkScene(Brov::RenderKernel* kernel, Brov::Particle* root) = 0;
  // A directional light at the origin with the settings; null when none can be made.
  virtual Brov::Particle* CreateLight(const PreviewLightSettings& settings) = 0;
  virtual void SetFog(Brov::RenderKernel* kernel, float density, int mode) = 0;
};

}  // namespace OvelLib
