#include "brov/ReflectiveMaterialPlugin.h"

#include "brov/Display.h"
#include "brov/ReflectiveMaterial.h"
#include "brov/RenderKernel.h"
#include "brov/TextureArgs.h"

namespace Brov {

const UId ReflectiveMaterialPlugin::kClassId("F1AA4E1B-761A-40dd-89E4-B2B13F9B679B");

namespace {
constexpr TexArg Arg(int operand, int source) { return TexArg{false, operand, source}; }
}  // namespace

const TextureArgs& ReflectiveMaterialPlugin::FirstColourArgs() const {
  static const TextureArgs args(0, 2, TextureArgs::MODE_COLOR, DTEXFUNC_MODULATE, Arg(TexArg::COLOR, TexArg::PREV),
                                Arg(TexArg::COLOR, TexArg::TEX));
  return args;
}

const TextureArgs& ReflectiveMaterialPlugin::FirstAlphaArgs() const {
  static const TextureArgs args(0, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_REPLACE, Arg(TexArg::ALPHA, TexArg::PREV));
  return args;
}

const TextureArgs& ReflectiveMaterialPlugin::SecondColourArgs() const {
  static const TextureArgs args(1, 1, TextureArgs::MODE_COLOR, DTEXFUNC_INTERPOLATE, Arg(TexArg::COLOR, TexArg::TEX),
                                Arg(TexArg::COLOR, TexArg::PREV), Arg(TexArg::COLOR, TexArg::CONST));
  return args;
}

const TextureArgs& ReflectiveMaterialPlugin::SecondAlphaArgs() const {
  static const TextureArgs args(1, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_REPLACE, Arg(TexArg::ALPHA, TexArg::PREV));
  return args;
}

ReflectiveMaterialPlugin::ReflectiveMaterialPlugin() : ReflectiveMaterialPlugin(PString("reflect"), kClassId) {}

ReflectiveMaterialPlugin::ReflectiveMaterialPlugin(const PString& name, const UId& classId)
    : OneTextureMaterialPlugin(name, classId) {}

ReflectiveMaterialPlugin::~ReflectiveMaterialPlugin() { ReflectiveMaterialPlugin::ReleaseResources(kernel_); }

bool ReflectiveMaterialPlugin::IsSupported(Display* display, PString& fallback) const {
  if (display && display->HasCapability(Display::D_MULTI_TEX_COMBINE)) return true;
  fallback = "onetex";
  return false;
}

void ReflectiveMaterialPlugin::ReleaseResources(RenderKernel* kernel) const {
  if (!kernel || kernel != kernel_) return;
  for (unsigned i = 0; i < combinerCount_; ++i) {
    if (combiners_[i] && reflectiveDisplay_) reflectiveDisplay_->ReleaseTextureCombinerSetup(combiners_[i]);
    combiners_[i] = nullptr;
  }
  combinerCount_ = 0;
  reflectiveDisplay_ = nullptr;
  OneTextureMaterialPlugin::ReleaseResources(kernel);
}

void ReflectiveMaterialPlugin::CreatePluginResources(RenderKernel* kernel) const {
  if (!kernel) return;
  if (kernel_ && kernel_ != kernel) ReleaseResources(kernel_);
  OneTextureMaterialPlugin::CreatePluginResources(kernel);
  if (combinerCount_ != 0) return;
  Display* display = kernel->GetDisplay();
  if (!display) return;
  reflectiveDisplay_ = display;
  void* first = display->CreateTextureCombinerSetup(FirstColourArgs(), FirstAlphaArgs());
  if (!first) return;
  void* second = display->CreateTextureCombinerSetup(SecondColourArgs(), SecondAlphaArgs());
  if (!second) {
    // Keep none, so that the next material creation tries both again.
    display->ReleaseTextureCombinerSetup(first);
    return;
  }
  combiners_[0] = first;
  combiners_[1] = second;
  combinerCount_ = 2;
}

Material* ReflectiveMaterialPlugin::MakeMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                                 AlphaBlendCache* blendCache, unsigned count,
                                                 void** combiners) const {
  return new ReflectiveMaterial(manager, chunkCache, blendCache, count, combiners);
}

Material* ReflectiveMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  CreatePluginResources(kernel);
  const bool prepared = IsPreparedFor(kernel);
  Material* material = MakeMaterial(manager, prepared ? chunkCache_ : nullptr, prepared ? blendCache_ : nullptr,
                                    prepared ? combinerCount_ : 0u, combiners_);
  Adopt(material);
  return material;
}

}  // namespace Brov
