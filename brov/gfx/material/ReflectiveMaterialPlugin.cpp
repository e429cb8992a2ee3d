/*
 * Builds reflective materials on top of the one-texture plugin, adding a pair of combiner set-ups
 * for each kernel, one for each texture stage. CreatePluginResources lets the base prepare the
 * caches and then makes the pair, either whole or not at all. CreateMaterial hands the new
 * material a pointer to its kernel's pair. Where the display cannot combine several textures, the
 * plugin reports itself unsupported and names "onetex" as the type to fall back on.
 */
#include "brov/gfx/ReflectiveMaterialPlugin.h"

#include "brov/gfx/Display.h"
#include "brov/gfx/ReflectiveMaterial.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/TextureArgs.h"

namespace Brov {

const UId ReflectiveMaterialPlugin::kClassId("F1AA4E1B-761A-40dd-89E4-B2B13F9B679B");

namespace {
constexpr TexArg ReflectiveArg(int operand, int source) { return TexArg{false, operand, source}; }
}  // namespace

const TextureArgs& ReflectiveMaterialPlugin::FirstColourArgs() const {
  // Stage 0 multiplies the incoming colour by the diffuse texture, before the reflection is mixed
  // in on stage 1.
  static const TextureArgs args(0, 2, TextureArgs::MODE_COLOR, DTEXFUNC_MODULATE,
                                ReflectiveArg(TexArg::COLOR, TexArg::PREV),
                                ReflectiveArg(TexArg::COLOR, TexArg::TEX));
  return args;
}

const TextureArgs& ReflectiveMaterialPlugin::FirstAlphaArgs() const {
  // Alpha passes through unchanged here, unlike in the one-texture plugin, so the diffuse
  // texture's alpha is not multiplied in.
  static const TextureArgs args(0, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_REPLACE,
                                ReflectiveArg(TexArg::ALPHA, TexArg::PREV));
  return args;
}

const TextureArgs& ReflectiveMaterialPlugin::SecondColourArgs() const {
  // Mixes the reflection texture with the result of stage 0. The third operand is the constant
  // that ReflectiveMaterial fills with its reflection strength.
  static const TextureArgs args(1, 1, TextureArgs::MODE_COLOR, DTEXFUNC_INTERPOLATE,
                                ReflectiveArg(TexArg::COLOR, TexArg::TEX),
                                ReflectiveArg(TexArg::COLOR, TexArg::PREV), ReflectiveArg(TexArg::COLOR, TexArg::CONST));
  return args;
}

const TextureArgs& ReflectiveMaterialPlugin::SecondAlphaArgs() const {
  // Keeps the alpha from stage 0, so the reflection's own alpha has no effect.
  static const TextureArgs args(1, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_REPLACE,
                                ReflectiveArg(TexArg::ALPHA, TexArg::PREV));
  return args;
}

ReflectiveMaterialPlugin::ReflectiveMaterialPlugin() : ReflectiveMaterialPlugin(PString("reflect"), kClassId) {}

ReflectiveMaterialPlugin::ReflectiveMaterialPlugin(const PString& name, const UId& classId)
    : OneTextureMaterialPlugin(name, classId) {}

// This also runs the base release, which clears kernel_, so the base destructor that follows finds
// no kernel and does nothing more.
ReflectiveMaterialPlugin::~ReflectiveMaterialPlugin() { ReflectiveMaterialPlugin::ReleaseResources(kernel_); }

bool ReflectiveMaterialPlugin::IsSupported(Display* display, PString& fallback) const {
  // A null display counts as unsupported, and fallback is written only in the failing case.
  if (display && display->HasCapability(Display::D_MULTI_TEX_COMBINE)) return true;
  fallback = "onetex";
  return false;
}

void ReflectiveMaterialPlugin::ReleaseResources(RenderKernel* kernel) const {
  if (!kernel) return;
  reflectiveSetups_.Release(kernel);
  OneTextureMaterialPlugin::ReleaseResources(kernel);
}

unsigned ReflectiveMaterialPlugin::GetCombinerCount() const {
  const KernelCombinerSetups::Set* set = reflectiveSetups_.Find(kernel_);
  return set ? set->count : 0u;
}

void* const* ReflectiveMaterialPlugin::GetCombiners() const {
  // Callers get an array of null entries instead of a null pointer when there is no set for the
  // kernel, matching a combiner count of 0.
  static void* const kNone[KernelCombinerSetups::kMostSetups] = {};
  const KernelCombinerSetups::Set* set = reflectiveSetups_.Find(kernel_);
  return set ? set->setups : kNone;
}

void ReflectiveMaterialPlugin::CreatePluginResources(RenderKernel* kernel) const {
  if (!kernel) return;
  // The base has to run first, because it makes this kernel the current one and takes its caches.
  // Without a display it still does that, and only the pair is left out.
  OneTextureMaterialPlugin::CreatePluginResources(kernel);
  Display* display = kernel->GetDisplay();
  if (!display) return;
  KernelCombinerSetups::Set& set = reflectiveSetups_.For(kernel, display);
  // The count is either 0 or 2: it is raised only after both set-ups exist, so anything but 0
  // means the pair is complete.
  if (set.count != 0) return;
  set.setups[0] = display->CreateTextureCombinerSetup(FirstColourArgs(), FirstAlphaArgs());
  // The count is still 0 here, so a later call starts again with the first set-up.
  if (!set.setups[0]) return;
  set.setups[1] = display->CreateTextureCombinerSetup(SecondColourArgs(), SecondAlphaArgs());
  if (!set.setups[1]) {
    // Keep none, so that the next material creation tries both again.
    KernelCombinerSetups::Empty(set);
    return;
  }
  set.count = 2;
}

Material* ReflectiveMaterialPlugin::MakeMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                                 AlphaBlendCache* blendCache, unsigned count,
                                                 void** combiners) const {
  return new ReflectiveMaterial(manager, chunkCache, blendCache, count, combiners);
}

Material* ReflectiveMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  CreatePluginResources(kernel);
  const bool prepared = IsPreparedFor(kernel);
  // The material points at its kernel's pair, which stays while the kernel does.
  static void* kNone[KernelCombinerSetups::kMostSetups] = {};
  // If the kernel was not prepared, the material gets null caches and a count of 0, which makes it
  // draw with the one-texture state only. The mask cache is not passed on, since reflective
  // materials do not use it.
  KernelCombinerSetups::Set* set = prepared ? reflectiveSetups_.Find(kernel) : nullptr;
  Material* material = MakeMaterial(manager, prepared ? chunkCache_ : nullptr, prepared ? blendCache_ : nullptr,
                                    set ? set->count : 0u, set ? set->setups : kNone);
  Adopt(material);
  return material;
}

}  // namespace Brov
