#include "FerroxGlossRustMaterialPlugin.h"

#include "FerroxGlossRustMaterial.h"
#include "FerroxMaterialDisplayTests.h"
#include "FerroxTextureArgs.h"
#include "MaterialDisplayAdapter.h"
#include "brov/Display.h"
#include "brov/OneTextureMaterial.h"
#include "brov/RenderKernel.h"

namespace Brov {

const UId FerroxGlossRustMaterialPlugin::kClassId("AFCA4E1B-811A-56EE-89E4-CAB13F9B6712");

FerroxGlossRustMaterialPlugin::FerroxGlossRustMaterialPlugin()
    : FerroxGlossRustMaterialPlugin(PString("tglossrust"), kClassId) {}

FerroxGlossRustMaterialPlugin::FerroxGlossRustMaterialPlugin(const PString& name, const UId& classId)
    : OneTextureMaterialPlugin(name, classId) {}

FerroxGlossRustMaterialPlugin::~FerroxGlossRustMaterialPlugin() {
  ReleaseSetups();
  FerroxGlossRustMaterialPlugin::ReleaseResources(kernel_);
}

bool FerroxGlossRustMaterialPlugin::IsSupported(Display* display, PString& fallback) const {
  if (!display) {
    fallback = OneTextureMaterial::UNDECORATED_TYPE;
    return false;
  }
  return GlossRustDisplayTest(MaterialDisplayAdapter(*display), fallback, OneTextureMaterial::UNDECORATED_TYPE);
}

void FerroxGlossRustMaterialPlugin::ReleaseSetups() const {
  for (unsigned i = 0; i < kSetups; ++i) {
    if (setups_[i] && setupDisplay_) setupDisplay_->ReleaseTextureCombinerSetup(setups_[i]);
    setups_[i] = nullptr;
  }
  setupCount_ = 0;
  setupDisplay_ = nullptr;
}

void FerroxGlossRustMaterialPlugin::ReleaseResources(RenderKernel* kernel) const {
  if (!kernel || kernel != kernel_) return;
  ReleaseSetups();
  OneTextureMaterialPlugin::ReleaseResources(kernel);
}

bool FerroxGlossRustMaterialPlugin::CreateCombinerSetups(RenderKernel* kernel) const {
  CreatePluginResources(kernel);
  if (!kernel || !IsPreparedFor(kernel)) return false;
  Display* display = kernel->GetDisplay();
  if (!display) return false;
  if (setupCount_ == kSetups) return true;
  ReleaseSetups();
  setupDisplay_ = display;
  for (unsigned i = 0; i < kSetups; ++i) {
    void* setup = display->CreateTextureCombinerSetup(FerroxTextureArgs(int(2 * i + 1)), FerroxTextureArgs(int(2 * i + 2)));
    if (!setup) {
      ReleaseSetups();
      return false;
    }
    setups_[i] = setup;
    setupCount_ = i + 1;
  }
  return true;
}

Material* FerroxGlossRustMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  if (!CreateCombinerSetups(kernel)) return nullptr;
  Material* material = new FerroxGlossRustMaterial(manager, chunkCache_, blendCache_, setupCount_, setups_);
  Adopt(material);
  return material;
}

}  // namespace Brov
