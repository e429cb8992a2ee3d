#pragma once
// The plugin of the gloss-rust material ("tglossrust"). Besides the one-texture plugin's caches
// it registers four stage set-ups on the kernel's display (the reflection pass on stages 0 and
// 1, then the rust pass on stages 0 and 1), which every gloss-rust material of that kernel
// borrows. The set-ups are made by the first material creation for a kernel and belong to
// that kernel: they are released when it shuts down, and another kernel gets its own. A
// display that cannot combine textures draws "onetex" in its place.
#include "brov/gfx/OneTextureMaterialPlugin.h"

namespace Brov {

class FerroxGlossRustMaterialPlugin : public OneTextureMaterialPlugin {
 public:
  static constexpr unsigned kSetups = 4;
  static const UId kClassId;

  FerroxGlossRustMaterialPlugin();
  FerroxGlossRustMaterialPlugin(const PString& name, const UId& classId);
  ~FerroxGlossRustMaterialPlugin() override;

  bool IsSupported(Display* display, PString& fallback) const override;
  // Null unless the set-ups could be made for the kernel.
  Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const override;
  // The one-texture preparation, then the four set-ups while there are none. False without a
  // kernel or display, or when the display refuses one: the ones made are released and the
  // count goes back to 0, so that the next creation tries all four again.
  virtual bool CreateCombinerSetups(RenderKernel* kernel) const;

  // The set-ups of the kernel the plugin last made materials for.
  unsigned GetSetupCount() const;
  void* const* GetSetups() const;

 protected:
  void ReleaseResources(RenderKernel* kernel) const override;

 private:
  mutable KernelCombinerSetups glossSetups_;
};

}  // namespace Brov
