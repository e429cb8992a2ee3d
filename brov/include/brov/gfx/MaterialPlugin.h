#pragma once
// The base of every material type's plugin, registered in the group "Materials" under the
// type's short name. A plugin tells whether a display can draw its type (and which type to use
// instead when not) and makes materials; its generic CreateInstance answers null.
//
// What a plugin prepares for the materials of a render kernel (rendering caches, stage
// set-ups of the display) belongs to that kernel: when the kernel shuts down it calls
// ReleaseKernelResources, and every living material plugin gives back what it holds for it.
// A later kernel gets its own.
#include "brov/gfx/Material.h"
#include "brov/hub/PluginFactoryBase.h"

namespace Brov {

class AlphaBlendCache;
class AlphaMaskCache;
class Display;
class MaterialChunkCache;
class MaterialManager;
class RenderKernel;

class MaterialPlugin : public PluginFactoryBase<Material> {
 public:
  // Registers the type under name and classId in the material group.
  MaterialPlugin(const PString& name, const UId& classId);
  ~MaterialPlugin() override;

  Material* CreateInstance() const override { return nullptr; }
  // Whether the display can draw this type; when not, fallback names the type to use instead.
  virtual bool IsSupported(Display* display, PString& fallback) const = 0;
  // One material of the type for the manager and the kernel (either may be null), reference
  // count 1, linked to this plugin.
  virtual Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const = 0;

  // Every living material plugin releases the caches and set-ups it holds for the kernel.
  static void ReleaseKernelResources(RenderKernel* kernel);

 protected:
  // Gives back what this plugin holds for the kernel (nothing when it holds nothing for it).
  virtual void ReleaseResources(RenderKernel* kernel) const = 0;
  // Links a new material to this plugin (one use of the plugin for the material's life).
  void Adopt(Material* material) const { AssignTo(material); }

  // The kernel's cache of each kind, with a reference for the caller: the listed one, or a
  // new one listed with the kernel.
  static MaterialChunkCache* TakeChunkCache(RenderKernel* kernel);
  static AlphaMaskCache* TakeAlphaMaskCache(RenderKernel* kernel);
  static AlphaBlendCache* TakeAlphaBlendCache(RenderKernel* kernel);
};

}  // namespace Brov
