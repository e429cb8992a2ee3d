#pragma once
// What the material tests share: the engine's four material plugins, made once for the test
// program as the program's start-up makes them, and a started render kernel with its software
// display and material manager; a material with nothing of its own, and the kinds of the calls
// a display recorded.
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/GlossMaterialPlugin.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/NoTextureMaterialPlugin.h"
#include "brov/gfx/OneTextureMaterialPlugin.h"
#include "brov/gfx/ReflectiveMaterialPlugin.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/Texture.h"
#include "brov/hub/PluginSystem.h"

#include <vector>

namespace Brov::Testing {

// The engine's material plugins, found by name: the lookup loads module "*", whose start makes
// them. Each holds one use of the module while the object lives, so the plugins stay for a
// test and go with the module after it, as other tests expect.
class MaterialPlugins {
 public:
  MaterialPlugins()
      : oneTexture(Find<OneTextureMaterialPlugin>("onetex")),
        noTexture(Find<NoTextureMaterialPlugin>("notex")),
        gloss(Find<GlossMaterialPlugin>("gloss")),
        reflective(Find<ReflectiveMaterialPlugin>("reflect")) {}
  ~MaterialPlugins() {
    for (PluginType* t : {static_cast<PluginType*>(oneTexture), static_cast<PluginType*>(noTexture),
                          static_cast<PluginType*>(gloss), static_cast<PluginType*>(reflective)})
      if (t) t->ReleaseReference();
  }
  MaterialPlugins(const MaterialPlugins&) = delete;
  MaterialPlugins& operator=(const MaterialPlugins&) = delete;

  OneTextureMaterialPlugin* oneTexture;
  NoTextureMaterialPlugin* noTexture;
  GlossMaterialPlugin* gloss;
  ReflectiveMaterialPlugin* reflective;

 private:
  template <class P>
  static P* Find(const char* name) {
    PluginType* type = nullptr;
    if (PluginSystem::CreateInstance(&type, kMaterialGroupId, PString(name)).Failed() || !type) return nullptr;
    if (auto* plugin = dynamic_cast<P*>(type)) return plugin;
    type->ReleaseReference();
    return nullptr;
  }
};

// A material with nothing of its own: what the base class does.
class PlainMaterial : public Material {
 public:
  explicit PlainMaterial(MaterialManager* manager = nullptr) : Material(manager) {}
};

// The kinds of the calls a display has recorded, in order.
inline std::vector<DisplayCallKind> Kinds(const SoftwareDisplay& display) {
  std::vector<DisplayCallKind> kinds;
  for (const DisplayCall& c : display.GetCalls()) kinds.push_back(c.kind);
  return kinds;
}

// A started kernel (its display is the current one); destroyed with the fixture.
struct StartedKernel {
  explicit StartedKernel(const DisplayProfile* profile = nullptr) : kernel(new RenderKernel(nullptr, 8.0f)) {
    kernel->Init(nullptr, nullptr);
    display = static_cast<SoftwareDisplay*>(kernel->GetDisplay());
    if (profile) display->SetProfile(*profile);
    manager = kernel->GetMaterialManager();
  }
  ~StartedKernel() { delete kernel; }
  StartedKernel(const StartedKernel&) = delete;
  StartedKernel& operator=(const StartedKernel&) = delete;

  MaterialPlugins plugins;  // constructed first, released after the kernel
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

// A texture whose loading, alpha type and dimension a test sets, and which notes what the
// materials ask of it.
class TestTexture : public Texture {
 public:
  TestTexture(const char* name, TextureManager* manager, bool valid, int32_t alpha = 0, int32_t dimension = 0)
      : Texture(name, manager), valid(valid), alpha(alpha), dimension(dimension) {}
  bool IsValid() override { return valid; }
  int32_t GetAlphaHint() override { return alpha; }
  int32_t GetDimension() override { return dimension; }
  void Select(int stage) override { selected.push_back(stage); }
  void SetResourcePriority(float value) override { priority = value; }
  void Refresh() override { ++refreshes; }

  bool valid;
  int32_t alpha;
  int32_t dimension;
  float priority = -1.0f;
  int refreshes = 0;
  std::vector<int> selected;
};

// A new test texture held by an AutoReference.
inline AutoReference<Texture> Hold(TestTexture* texture) {
  AutoReference<Texture> held;
  held.Attach(texture);
  return held;
}

}  // namespace Brov::Testing
