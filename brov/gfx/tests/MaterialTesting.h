#pragma once
// What the material tests share: the engine's four material plugins, made once for the test
// program as the program's start-up makes them, and a started render kernel with its software
// display and material manager.
#include "brov/AlphaBlendCache.h"
#include "brov/GlossMaterialPlugin.h"
#include "brov/MaterialManager.h"
#include "brov/NoTextureMaterialPlugin.h"
#include "brov/OneTextureMaterialPlugin.h"
#include "brov/PluginSystem.h"
#include "brov/ReflectiveMaterialPlugin.h"
#include "brov/RenderKernel.h"
#include "brov/SoftwareDisplay.h"

namespace Brov::Testing {

struct MaterialPlugins {
  OneTextureMaterialPlugin* oneTexture;
  NoTextureMaterialPlugin* noTexture;
  GlossMaterialPlugin* gloss;
  ReflectiveMaterialPlugin* reflective;
};

// The plugins live as long as the plugin registry, as at run time.
inline const MaterialPlugins& EnsureMaterialPlugins() {
  static const MaterialPlugins plugins = [] {
    MaterialPlugins p;
    p.oneTexture = new OneTextureMaterialPlugin();
    p.noTexture = new NoTextureMaterialPlugin();
    p.gloss = new GlossMaterialPlugin();
    p.reflective = new ReflectiveMaterialPlugin();
    return p;
  }();
  return plugins;
}

// A started kernel (its display is the current one); destroyed with the fixture.
struct StartedKernel {
  explicit StartedKernel(const DisplayProfile* profile = nullptr) : kernel(new RenderKernel(nullptr, 8.0f)) {
    EnsureMaterialPlugins();
    kernel->Init(nullptr, nullptr);
    display = static_cast<SoftwareDisplay*>(kernel->GetDisplay());
    if (profile) display->SetProfile(*profile);
    manager = kernel->GetMaterialManager();
  }
  ~StartedKernel() { delete kernel; }
  StartedKernel(const StartedKernel&) = delete;
  StartedKernel& operator=(const StartedKernel&) = delete;

  RenderKernel* kernel;
  SoftwareDisplay* display;
  MaterialManager* manager;
};

// Entries filed in an alpha-blend cache.
inline int BlendEntries(const AlphaBlendCache* cache) {
  int n = 0;
  for (int i = 0; cache && i < cache->GetTreeCount(); ++i) n += cache->GetEntryCount(i);
  return n;
}

}  // namespace Brov::Testing
