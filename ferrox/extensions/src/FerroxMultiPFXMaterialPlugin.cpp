/*
 * Makes materials drawn with three render caches and a pair of texture combiner set-ups, one for
 * each texture stage. The caches belong to the kernel last passed to CreateMaterial, while set-ups
 * are kept for each kernel in setups_. CreateMaterial fills in whatever is absent before it builds
 * a material, and ReleaseResources gives back one kernel's share. The members involved change
 * inside const methods, so calls that look read-only still alter the plugin.
 */
#include "FerroxMultiPFXMaterialPlugin.h"

#include "FerroxMaterialDisplayTests.h"
#include "FerroxMultiPFXMaterial.h"
#include "FerroxTextureArgs.h"
#include "MaterialDisplayAdapter.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/AlphaMaskCache.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/gfx/RenderKernel.h"

namespace Brov {

const UId FerroxMultiPFXMaterialPlugin::kClassId("643AFE90-426A-46EE-C19F-FFA0A471ABD7");

FerroxMultiPFXMaterialPlugin::FerroxMultiPFXMaterialPlugin()
    : FerroxMultiPFXMaterialPlugin(PString("tmpfx"), kClassId) {}

FerroxMultiPFXMaterialPlugin::FerroxMultiPFXMaterialPlugin(const PString& name, const UId& classId)
    : MaterialPlugin(name, classId) {}

FerroxMultiPFXMaterialPlugin::~FerroxMultiPFXMaterialPlugin() { FerroxMultiPFXMaterialPlugin::ReleaseResources(kernel_); }

bool FerroxMultiPFXMaterialPlugin::IsSupported(Display* display, PString& fallback) const {
  if (!display) {
    fallback = OneTextureMaterial::UNDECORATED_TYPE;
    return false;
  }
  return MultiPFXDisplayTest(MaterialDisplayAdapter(*display), fallback, OneTextureMaterial::UNDECORATED_TYPE);
}

void FerroxMultiPFXMaterialPlugin::DropCaches() const {
  // Each cache is released once and then nulled, so a repeated call does nothing and
  // CreateMaterial knows to take new ones.
  if (chunkCache_) chunkCache_->Release();
  if (maskCache_) maskCache_->Release();
  if (blendCache_) blendCache_->Release();
  chunkCache_ = nullptr;
  maskCache_ = nullptr;
  blendCache_ = nullptr;
}

void FerroxMultiPFXMaterialPlugin::ReleaseResources(RenderKernel* kernel) const {
  if (!kernel) return;
  setups_.Release(kernel);
  // The caches belong to kernel_ alone, so releasing another kernel drops its set-ups and leaves
  // the caches in use.
  if (kernel != kernel_) return;
  DropCaches();
  kernel_ = nullptr;
}

void* const* FerroxMultiPFXMaterialPlugin::GetSetups() const {
  // With no set filed for the current kernel, callers get an array of null set-ups rather than a
  // null pointer.
  static void* const kNone[KernelCombinerSetups::kMostSetups] = {};
  const KernelCombinerSetups::Set* set = setups_.Find(kernel_);
  return set ? set->setups : kNone;
}

Material* FerroxMultiPFXMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  Display* display = kernel ? kernel->GetDisplay() : nullptr;
  if (!display) return nullptr;
  // Another kernel's materials keep their set-ups: only the caches follow the kernel.
  if (kernel_ && kernel_ != kernel) DropCaches();
  kernel_ = kernel;
  if (!chunkCache_) chunkCache_ = TakeChunkCache(kernel);
  if (!maskCache_) maskCache_ = TakeAlphaMaskCache(kernel);
  if (!blendCache_) blendCache_ = TakeAlphaBlendCache(kernel);
  KernelCombinerSetups::Set& set = setups_.For(kernel, display);
  // The count reaches kSetups only after both set-ups exist, so a failed attempt is tried again by
  // the next call.
  if (set.count != kSetups) {
    // Table numbers start at 1: 9 and 10 are stage 0's colour and alpha arguments, 11 and 12 are
    // stage 1's.
    set.setups[0] = display->CreateTextureCombinerSetup(FerroxTextureArgs(9), FerroxTextureArgs(10));
    if (!set.setups[0]) return nullptr;
    set.setups[1] = display->CreateTextureCombinerSetup(FerroxTextureArgs(11), FerroxTextureArgs(12));
    if (!set.setups[1]) {
      KernelCombinerSetups::Empty(set);
      return nullptr;
    }
    set.count = kSetups;
  }
  // The material points at its kernel's set-ups, which stay while the kernel does.
  Material* material = new FerroxMultiPFXMaterial(manager, chunkCache_, maskCache_, blendCache_, set.setups);
  Adopt(material);
  return material;
}

}  // namespace Brov
