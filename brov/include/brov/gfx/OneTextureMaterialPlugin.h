#pragma once
// The plugin of the one-texture material ("onetex"): it holds the kernel's chunk, alpha-mask and
// alpha-blend caches and one stage set-up (texture times the previous stage, colour doubled)
// that every one-texture material of the kernel shares. The caches are those of the kernel it
// last made materials for; every kernel keeps its own set-up. Derived plugins give their own
// name and class identifier through the second constructor.
#include "brov/gfx/KernelCombinerSetups.h"
#include "brov/gfx/MaterialPluginX.h"

namespace Brov {

class TextureArgs;

class OneTextureMaterialPlugin : public MaterialPluginX {
 public:
  OneTextureMaterialPlugin();
  OneTextureMaterialPlugin(const PString& name, const UId& classId);
  ~OneTextureMaterialPlugin() override;

  static const UId kClassId;

  bool IsSupported(Display* display, PString& fallback) const override;
  Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const override;
  // Takes the kernel's caches and builds the stage set-up when missing; nothing without a
  // kernel. Preparing for another kernel first gives back the caches taken for the previous
  // one; that kernel's set-up stays with its materials until the kernel goes.
  virtual void CreatePluginResources(RenderKernel* kernel) const;

  // What the plugin holds now (tests and tools).
  MaterialChunkCache* GetChunkCache() const { return chunkCache_; }
  AlphaMaskCache* GetAlphaMaskCache() const { return maskCache_; }
  AlphaBlendCache* GetAlphaBlendCache() const { return blendCache_; }
  // The set-up of the kernel the plugin last made materials for.
  void* GetCombiner() const;

  // The fixed stage descriptions: colour and alpha of the one-texture set-up.
  static const TextureArgs& ColourArgs();
  static const TextureArgs& AlphaArgs();

 protected:
  void ReleaseResources(RenderKernel* kernel) const override;
  // Whether the plugin holds caches for this kernel (so its materials get them).
  bool IsPreparedFor(RenderKernel* kernel) const { return kernel && kernel == kernel_; }
  // Gives back the caches held for the current kernel.
  void DropCaches() const;

  mutable RenderKernel* kernel_ = nullptr;
  mutable MaterialChunkCache* chunkCache_ = nullptr;
  mutable AlphaMaskCache* maskCache_ = nullptr;
  mutable AlphaBlendCache* blendCache_ = nullptr;
  mutable KernelCombinerSetups kernelSetups_;
};

}  // namespace Brov
