#pragma once
// The plugin of the reflective material ("reflect"): besides the one-texture plugin's caches it
// builds two stage set-ups (diffuse on stage 0, reflection mixed in by the stage constant on
// stage 1), one pair per kernel, which its materials point at. Needs a display that combines
// textures; otherwise "onetex" is drawn instead.
#include "brov/gfx/OneTextureMaterialPlugin.h"

namespace Brov {

class ReflectiveMaterialPlugin : public OneTextureMaterialPlugin {
 public:
  ReflectiveMaterialPlugin();
  ReflectiveMaterialPlugin(const PString& name, const UId& classId);
  ~ReflectiveMaterialPlugin() override;

  static const UId kClassId;

  bool IsSupported(Display* display, PString& fallback) const override;
  Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const override;
  // The one-texture preparation, then the two set-ups while there are none: when the second
  // cannot be built the first is released and none is kept, so the next creation tries again.
  void CreatePluginResources(RenderKernel* kernel) const override;

  // The set-ups of the kernel the plugin last made materials for.
  unsigned GetCombinerCount() const;
  void* const* GetCombiners() const;

  // The fixed stage descriptions of the two set-ups (colour and alpha of each).
  virtual const TextureArgs& FirstColourArgs() const;
  virtual const TextureArgs& FirstAlphaArgs() const;
  virtual const TextureArgs& SecondColourArgs() const;
  virtual const TextureArgs& SecondAlphaArgs() const;

 protected:
  void ReleaseResources(RenderKernel* kernel) const override;
  // A new material of the plugin's kind with the given caches and set-ups.
  virtual Material* MakeMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                 AlphaBlendCache* blendCache, unsigned count, void** combiners) const;

  mutable KernelCombinerSetups reflectiveSetups_;
};

}  // namespace Brov
