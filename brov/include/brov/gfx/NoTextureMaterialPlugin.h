#pragma once
// The plugin of the untextured material ("notex"): it holds the kernel's chunk and alpha-blend
// caches and one stage set-up (the vertex colour added to itself) for its materials. The caches
// are those of the kernel it last made materials for; every kernel keeps its own set-up.
#include "brov/gfx/KernelCombinerSetups.h"
#include "brov/gfx/MaterialPlugin.h"

namespace Brov {

class TextureArgs;

class NoTextureMaterialPlugin : public MaterialPlugin {
 public:
  NoTextureMaterialPlugin();
  NoTextureMaterialPlugin(const PString& name, const UId& classId);
  ~NoTextureMaterialPlugin() override;

  static const UId kClassId;

  bool IsSupported(Display* display, PString& fallback) const override;
  Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const override;

  MaterialChunkCache* GetChunkCache() const { return chunkCache_; }
  AlphaBlendCache* GetAlphaBlendCache() const { return blendCache_; }
  // The set-up of the kernel the plugin last made materials for.
  void* GetCombiner() const;

  static const TextureArgs& ColourArgs();
  static const TextureArgs& AlphaArgs();

 protected:
  void ReleaseResources(RenderKernel* kernel) const override;

 private:
  void Prepare(RenderKernel* kernel) const;
  void DropCaches() const;

  mutable RenderKernel* kernel_ = nullptr;
  mutable AlphaBlendCache* blendCache_ = nullptr;
  mutable MaterialChunkCache* chunkCache_ = nullptr;
  mutable KernelCombinerSetups kernelSetups_;
};

}  // namespace Brov
