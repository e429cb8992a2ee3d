#pragma once
// The plugin of the multi-effect material ("tmpfx"): it holds the kernel's chunk, alpha-mask and
// alpha-blend caches and two stage set-ups (the diffuse texture on stage 0, the effect texture
// on stage 1) that every multi-effect material of the kernel borrows. The caches are those of
// the kernel it last made materials for; the set-ups belong to their kernel: released when it
// shuts down, another kernel gets its own. A display with one combiner stage draws "onetex" in
// its place.
#include "brov/gfx/KernelCombinerSetups.h"
#include "brov/gfx/MaterialPlugin.h"

namespace Brov {

class FerroxMultiPFXMaterialPlugin : public MaterialPlugin {
 public:
  static constexpr unsigned kSetups = 2;
  static const UId kClassId;

  FerroxMultiPFXMaterialPlugin();
  FerroxMultiPFXMaterialPlugin(const PString& name, const UId& classId);
  ~FerroxMultiPFXMaterialPlugin() override;

  bool IsSupported(Display* display, PString& fallback) const override;
  // Null without a kernel and display, or when a set-up is refused (the first one is then
  // released, so that the next creation tries both again).
  Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const override;

  MaterialChunkCache* GetChunkCache() const { return chunkCache_; }
  AlphaMaskCache* GetAlphaMaskCache() const { return maskCache_; }
  AlphaBlendCache* GetAlphaBlendCache() const { return blendCache_; }
  // The set-ups of the kernel the plugin last made materials for.
  void* const* GetSetups() const;

 protected:
  void ReleaseResources(RenderKernel* kernel) const override;

 private:
  void DropCaches() const;

  mutable RenderKernel* kernel_ = nullptr;
  mutable MaterialChunkCache* chunkCache_ = nullptr;
  mutable AlphaMaskCache* maskCache_ = nullptr;
  mutable AlphaBlendCache* blendCache_ = nullptr;
  mutable KernelCombinerSetups setups_;
};

}  // namespace Brov
