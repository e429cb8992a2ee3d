#include "FerroxMultiPFXMaterialPlugin.h"

#include "FerroxMaterialDisplayTests.h"
#include "FerroxMultiPFXMaterial.h"
#include "FerroxTextureArgs.h"
#include "MaterialDisplayAdapter.h"
#include "brov/AlphaBlendCache.h"
#include "brov/AlphaMaskCache.h"
#include "brov/Display.h"
#include "brov/MaterialChunkCache.h"
#include "brov/OneTextureMaterial.h"
#include "brov/RenderKernel.h"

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

void FerroxMultiPFXMaterialPlugin::ReleaseResources(RenderKernel* kernel) const {
  if (!kernel || kernel != kernel_) return;
  if (chunkCache_) chunkCache_->Release();
  if (maskCache_) maskCache_->Release();
  if (blendCache_) blendCache_->Release();
  chunkCache_ = nullptr;
  maskCache_ = nullptr;
  blendCache_ = nullptr;
  for (void*& setup : setups_) {
    if (setup && display_) display_->ReleaseTextureCombinerSetup(setup);
    setup = nullptr;
  }
  display_ = nullptr;
  kernel_ = nullptr;
}

Material* FerroxMultiPFXMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  Display* display = kernel ? kernel->GetDisplay() : nullptr;
  if (!display) return nullptr;
  if (kernel_ && kernel_ != kernel) ReleaseResources(kernel_);
  kernel_ = kernel;
  if (!chunkCache_) chunkCache_ = TakeChunkCache(kernel);
  if (!maskCache_) maskCache_ = TakeAlphaMaskCache(kernel);
  if (!blendCache_) blendCache_ = TakeAlphaBlendCache(kernel);
  if (!setups_[0]) {
    display_ = display;
    void* first = display->CreateTextureCombinerSetup(FerroxTextureArgs(9), FerroxTextureArgs(10));
    if (!first) return nullptr;
    void* second = display->CreateTextureCombinerSetup(FerroxTextureArgs(11), FerroxTextureArgs(12));
    if (!second) {
      display->ReleaseTextureCombinerSetup(first);
      return nullptr;
    }
    setups_[0] = first;
    setups_[1] = second;
  }
  Material* material = new FerroxMultiPFXMaterial(manager, chunkCache_, maskCache_, blendCache_, setups_);
  Adopt(material);
  return material;
}

}  // namespace Brov
