/*
 * Creates one-texture materials and holds what they share: three caches that belong to the current
 * kernel, and a texture combiner set-up kept separately for each kernel. CreateMaterial first
 * calls CreatePluginResources, which moves the plugin to the given kernel and fills in what is
 * lacking, and then passes these resources to the new material. ReleaseResources undoes this for
 * one kernel.
 */
#include "brov/gfx/OneTextureMaterialPlugin.h"

#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/AlphaMaskCache.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/TextureArgs.h"

namespace Brov {

const UId OneTextureMaterialPlugin::kClassId("45DBFE90-6DE6-46dd-B37F-F3F0A471E068");

namespace {
constexpr TexArg OneTextureArg(int operand, int source) { return TexArg{false, operand, source}; }
}  // namespace

const TextureArgs& OneTextureMaterialPlugin::ColourArgs() {
  // Multiplies the incoming colour by the texture's colour on stage 0. The static is built at the
  // first call and shared by later ones.
  static const TextureArgs args(0, 2, TextureArgs::MODE_COLOR, DTEXFUNC_MODULATE,
                                OneTextureArg(TexArg::COLOR, TexArg::PREV),
                                OneTextureArg(TexArg::COLOR, TexArg::TEX));
  return args;
}

const TextureArgs& OneTextureMaterialPlugin::AlphaArgs() {
  // Alpha is multiplied as well, so transparency in the texture combines with the incoming alpha.
  static const TextureArgs args(0, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_MODULATE,
                                OneTextureArg(TexArg::ALPHA, TexArg::PREV),
                                OneTextureArg(TexArg::ALPHA, TexArg::TEX));
  return args;
}

OneTextureMaterialPlugin::OneTextureMaterialPlugin() : OneTextureMaterialPlugin(PString("onetex"), kClassId) {}

OneTextureMaterialPlugin::OneTextureMaterialPlugin(const PString& name, const UId& classId)
    : MaterialPluginX(name, classId) {}

// The call names its class because a virtual call made in a destructor would not reach a derived
// override anyway. With no current kernel it does nothing.
OneTextureMaterialPlugin::~OneTextureMaterialPlugin() { OneTextureMaterialPlugin::ReleaseResources(kernel_); }

bool OneTextureMaterialPlugin::IsSupported(Display*, PString&) const { return true; }

void OneTextureMaterialPlugin::DropCaches() const {
  if (chunkCache_) chunkCache_->Release();
  if (maskCache_) maskCache_->Release();
  if (blendCache_) blendCache_->Release();
  // The pointers must be cleared after the release: CreatePluginResources takes a new cache only
  // where it finds null, and a repeated drop must not release twice.
  chunkCache_ = nullptr;
  maskCache_ = nullptr;
  blendCache_ = nullptr;
}

void OneTextureMaterialPlugin::ReleaseResources(RenderKernel* kernel) const {
  if (!kernel) return;
  kernelSetups_.Release(kernel);
  // Any kernel can give up its combiner set-up, but the caches belong to the current one and stay
  // if another kernel is released.
  if (kernel != kernel_) return;
  DropCaches();
  kernel_ = nullptr;
}

void* OneTextureMaterialPlugin::GetCombiner() const {
  const KernelCombinerSetups::Set* set = kernelSetups_.Find(kernel_);
  return set ? set->setups[0] : nullptr;
}

void OneTextureMaterialPlugin::CreatePluginResources(RenderKernel* kernel) const {
  if (!kernel) return;
  // Another kernel's materials keep their set-up: only the caches follow the kernel.
  if (kernel_ && kernel_ != kernel) DropCaches();
  kernel_ = kernel;
  if (!chunkCache_) chunkCache_ = TakeChunkCache(kernel);
  if (!maskCache_) maskCache_ = TakeAlphaMaskCache(kernel);
  if (!blendCache_) blendCache_ = TakeAlphaBlendCache(kernel);
  if (Display* display = kernel->GetDisplay()) {
    KernelCombinerSetups::Set& set = kernelSetups_.For(kernel, display);
    // A count of 0 means that no set-up has been made yet. If creation fails the count stays 0, so
    // the next call tries again, while after a success later calls leave the set alone.
    if (set.count == 0 && (set.setups[0] = display->CreateTextureCombinerSetup(ColourArgs(), AlphaArgs())))
      set.count = 1;
  }
}

Material* OneTextureMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  CreatePluginResources(kernel);
  const bool prepared = IsPreparedFor(kernel);
  // Without prepared resources the material gets null caches, which it accepts. Otherwise it adds
  // its own references, so the plugin can later drop its caches while the material lives on.
  auto* material = new OneTextureMaterial(manager, prepared ? chunkCache_ : nullptr,
                                          prepared ? maskCache_ : nullptr, prepared ? blendCache_ : nullptr);
  material->SetCombiner(prepared ? GetCombiner() : nullptr);
  Adopt(material);
  return material;
}

}  // namespace Brov
