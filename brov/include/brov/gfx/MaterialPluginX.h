#pragma once
// The material plugin that the textured plugins build on: alone it supports nothing and makes
// nothing.
#include "brov/gfx/MaterialPlugin.h"

namespace Brov {

class MaterialPluginX : public MaterialPlugin {
 public:
  using MaterialPlugin::MaterialPlugin;

  bool IsSupported(Display* display, PString& fallback) const override;
  Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const override;

 protected:
  void ReleaseResources(RenderKernel* kernel) const override;
};

}  // namespace Brov
