/*
 * Makes gloss-rust materials and keeps the texture combiner set-ups they share, one set for each
 * render kernel. CreateMaterial first has CreateCombinerSetups build or reuse the kernel's set,
 * then gives the new material a pointer into it. The set must therefore outlive the materials made
 * from it, and ReleaseResources gives it up before the base class releases its own resources.
 */
#include "FerroxGlossRustMaterialPlugin.h"

#include "FerroxGlossRustMaterial.h"
#include "FerroxMaterialDisplayTests.h"
#include "FerroxTextureArgs.h"
#include "MaterialDisplayAdapter.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/gfx/RenderKernel.h"

namespace Brov {

const UId FerroxGlossRustMaterialPlugin::kClassId("AFCA4E1B-811A-56EE-89E4-CAB13F9B6712");

FerroxGlossRustMaterialPlugin::FerroxGlossRustMaterialPlugin()
    : FerroxGlossRustMaterialPlugin(PString("tglossrust"), kClassId) {}

FerroxGlossRustMaterialPlugin::FerroxGlossRustMaterialPlugin(const PString& name, const UId& classId)
    : OneTextureMaterialPlugin(name, classId) {}

FerroxGlossRustMaterialPlugin::~FerroxGlossRustMaterialPlugin() {
  FerroxGlossRustMaterialPlugin::ReleaseResources(kernel_);
}

bool FerroxGlossRustMaterialPlugin::IsSupported(Display* display, PString& fallback) const {
  // Without a display nothing can be tested, so the plain one-texture type is named as fallback.
  if (!display) {
    fallback = OneTextureMaterial::UNDECORATED_TYPE;
    return false;
  }
  return GlossRustDisplayTest(MaterialDisplayAdapter(*display), fallback, OneTextureMaterial::UNDECORATED_TYPE);
}

void FerroxGlossRustMaterialPlugin::ReleaseResources(RenderKernel* kernel) const {
  // The destructor passes kernel_ as it is, which may be null if no kernel was ever prepared.
  if (!kernel) return;
  glossSetups_.Release(kernel);
  OneTextureMaterialPlugin::ReleaseResources(kernel);
}

unsigned FerroxGlossRustMaterialPlugin::GetSetupCount() const {
  const KernelCombinerSetups::Set* set = glossSetups_.Find(kernel_);
  return set ? set->count : 0u;
}

void* const* FerroxGlossRustMaterialPlugin::GetSetups() const {
  // Callers get an array of null entries rather than a null pointer when the kernel has no set;
  // GetSetupCount returns 0 in that case.
  static void* const kNone[KernelCombinerSetups::kMostSetups] = {};
  const KernelCombinerSetups::Set* set = glossSetups_.Find(kernel_);
  return set ? set->setups : kNone;
}

bool FerroxGlossRustMaterialPlugin::CreateCombinerSetups(RenderKernel* kernel) const {
  CreatePluginResources(kernel);
  if (!kernel || !IsPreparedFor(kernel)) return false;
  Display* display = kernel->GetDisplay();
  if (!display) return false;
  KernelCombinerSetups::Set& set = glossSetups_.For(kernel, display);
  // A complete set is reused, so repeated calls are cheap. A partial one is emptied and built
  // again from the start.
  if (set.count == kSetups) return true;
  KernelCombinerSetups::Empty(set);
  for (unsigned i = 0; i < kSetups; ++i) {
    // Each set-up takes two consecutive argument numbers: 1 and 2 for i = 0, 3 and 4 for i = 1.
    void* setup = display->CreateTextureCombinerSetup(FerroxTextureArgs(int(2 * i + 1)), FerroxTextureArgs(int(2 * i + 2)));
    if (!setup) {
      KernelCombinerSetups::Empty(set);
      return false;
    }
    set.setups[i] = setup;
    // Raised with each stored set-up, so the count covers just the filled slots.
    set.count = i + 1;
  }
  return true;
}

Material* FerroxGlossRustMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  if (!CreateCombinerSetups(kernel)) return nullptr;
  // The material points at its kernel's set-ups, which stay while the kernel does.
  KernelCombinerSetups::Set* set = glossSetups_.Find(kernel);
  Material* material = new FerroxGlossRustMaterial(manager, chunkCache_, blendCache_, set->count, set->setups);
  Adopt(material);
  return material;
}

}  // namespace Brov
