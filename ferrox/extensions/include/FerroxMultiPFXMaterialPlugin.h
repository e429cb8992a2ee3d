#pragma once
// The plugin of the multi-effect material ("tmpfx"): it holds the kernel's chunk, alpha-mask and
// alpha-blend caches and two stage set-ups (the diffuse texture on stage 0, the effect texture
// on stage 1) that every multi-effect material of the kernel borrows. What it holds belongs to
// that kernel: released when the kernel shuts down, made anew for another. A display with one
// combiner stage draws "onetex" in its place.
#include "brov/MaterialPlugin.h"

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
  void* const* GetSetups() const { return setups_; }

 protected:
  void ReleaseResources(RenderKernel* kernel) const override;

 private:
  mutable RenderKernel* kernel_ = nullptr;
  mutable MaterialChunkCache* chunkCache_ = nullptr;
  mutable AlphaMaskCache* maskCache_ = nullptr;
  mutable AlphaBlendCache* blendCache_ = nullptr;
  mutable void* setups_[kSetups] = {};
  mutable Display* display_ = nullptr;
};

}  // namespace Brov
