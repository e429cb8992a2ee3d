#pragma once
// What the simulator material tests share: the five plugins made by their makers whenever
// module "*" loads (as the program's plugin entry makes them), a started render kernel with its
// software display and material manager, and small helpers to read what the display was told.
#include <gtest/gtest.h>

#include <vector>

#include "FerroxMaterialPluginMakers.h"
#include "brov/base/Matrix4.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/Texture.h"
#include "brov/hub/PluginSystem.h"

namespace Brov::PluginTesting {

inline void MakeFerroxMaterialPlugins() {
  MakeFerroxBumpGlossMaterialPlugin(PString("tbumpgloss"), UId(), UId());
  MakeFerroxBumpMaterialPlugin(PString("tbumptex"), UId(), UId());
  MakeFerroxGlossRustMaterialPlugin(PString("tglossrust"), UId(), UId());
  MakeFerroxMultiPFXMaterialPlugin(PString("tmpfx"), UId(), UId());
  MakeFerroxNoFogMaterialPlugin(PString("nofogtex"), UId(), UId());
}

// The makers run whenever module "*" loads, after the engine's own material plugins.
struct ModulePlugins {
  ModulePlugins() { PluginSystem::AddModulePlugins(&MakeFerroxMaterialPlugins); }
  ~ModulePlugins() { PluginSystem::RemoveModulePlugins(&MakeFerroxMaterialPlugins); }
};
inline ModulePlugins g_modulePlugins;

// A plugin found by name, held for the object's life (the plugins stay while a test runs).
template <class P>
class Held {
 public:
  explicit Held(const char* name) {
    PluginType* type = nullptr;
    if (!PluginSystem::CreateInstance(&type, kMaterialGroupId, PString(name)).Failed() && type) {
      plugin_ = dynamic_cast<P*>(type);
      if (!plugin_) type->ReleaseReference();
    }
  }
  ~Held() {
    if (plugin_) plugin_->ReleaseReference();
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  P* operator->() const { return plugin_; }
  P* Get() const { return plugin_; }

 private:
  P* plugin_ = nullptr;
};

// A started kernel (its display is the current one) on a profile; destroyed with the fixture.
struct Kernel {
  explicit Kernel(const DisplayProfile& profile = DisplayProfile()) : kernel(new RenderKernel(nullptr, 8.0f)) {
    kernel->Init(nullptr, nullptr);
    display = static_cast<SoftwareDisplay*>(kernel->GetDisplay());
    display->SetProfile(profile);
    manager = kernel->GetMaterialManager();
  }
  ~Kernel() { delete kernel; }
  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  RenderKernel* kernel;
  SoftwareDisplay* display;
  MaterialManager* manager;
};

// A material of the type made for the kernel's manager, or null; the caller releases it.
template <class M>
M* Make(Kernel& k, const char* type) {
  Material* made = Material::CreateInstance(PString(type), k.manager);
  auto* m = dynamic_cast<M*>(made);
  if (!m && made) made->Release();
  return m;
}

// A texture whose loading and dimension a test sets, and which notes the stages it is bound to.
class TestTexture : public Texture {
 public:
  TestTexture(const char* name, bool valid, int32_t dimension = 0)
      : Texture(name, nullptr), valid(valid), dimension(dimension) {}
  bool IsValid() override { return valid; }
  int32_t GetDimension() override { return dimension; }
  void Select(int stage) override { selected.push_back(stage); }
  void SetResourcePriority(float value) override { priority = value; }
  void Refresh() override { ++refreshes; }

  bool valid;
  int32_t dimension;
  float priority = -1.0f;
  int refreshes = 0;
  std::vector<int> selected;
};

inline AutoReference<Texture> Hold(TestTexture* texture) {
  AutoReference<Texture> held;
  held.Attach(texture);
  return held;
}

// The calls of one kind in the display's log, in order.
inline std::vector<DisplayCall> CallsOf(const SoftwareDisplay& display, DisplayCallKind kind) {
  std::vector<DisplayCall> found;
  for (const DisplayCall& call : display.GetCalls())
    if (call.kind == kind) found.push_back(call);
  return found;
}

inline void ExpectColour(const Color& c, float r, float g, float b, float a) {
  EXPECT_FLOAT_EQ(c.r, r);
  EXPECT_FLOAT_EQ(c.g, g);
  EXPECT_FLOAT_EQ(c.b, b);
  EXPECT_FLOAT_EQ(c.a, a);
}

}  // namespace Brov::PluginTesting
