/*
 * Creates bump materials and keeps what they share: one set of programs and three caches, all tied
 * to a single render kernel at a time. CreateMaterial first ties the plugin to the kernel, then
 * makes sure that the program set is complete, and then builds the material from both. These
 * resources are fetched on first need and kept in members that const methods can change. Asking
 * for a different kernel releases the old set first. IsSupported names a plain textured type for
 * displays without the needed shader support.
 */
#include "FerroxBumpMaterialPlugin.h"

#include "FerroxBumpPrograms.h"
#include "brov/gfx/AlphaBlendCache.h"
#include "brov/gfx/AlphaMaskCache.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/TextureCombiner.h"
#include "brov/gfx/TextureCombinerManager.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/gfx/VertexProgramManager.h"

namespace Brov {

const UId FerroxBumpMaterialPlugin::kClassId("E34011F3-C721-48ba-B3C0-19621E408CBD");

FerroxBumpMaterialPlugin::FerroxBumpMaterialPlugin() : FerroxBumpMaterialPlugin(PString("tbumptex"), kClassId) {}

// Takes the name and class id from outside, so a derived plugin can register under its own while
// the default constructor passes this class's.
FerroxBumpMaterialPlugin::FerroxBumpMaterialPlugin(const PString& name, const UId& classId)
    : MaterialPlugin(name, classId) {}

FerroxBumpMaterialPlugin::~FerroxBumpMaterialPlugin() {
  // ReleasePrograms leaves the set empty, so the second release inside ReleaseResources finds only
  // null pointers. The qualified call keeps to this class's version, and it returns at once if no
  // kernel was ever taken.
  ReleasePrograms(programs_);
  FerroxBumpMaterialPlugin::ReleaseResources(kernel_);
}

// Both capabilities are required, and a null display counts as having neither.
bool FerroxBumpMaterialPlugin::CapabilitiesOf(Display* display) const {
  return display && display->HasCapability(Display::D_PIXEL_SHADER_1_1) &&
         display->HasCapability(Display::D_VERTEX_PROGRAM);
}

bool FerroxBumpMaterialPlugin::IsSupported(Display* display, PString& fallback) const {
  if (CapabilitiesOf(display)) return true;
  // The fallback is written just when the answer is false; on success the caller's string stays
  // untouched.
  fallback = OneTextureMaterial::UNDECORATED_TYPE;
  return false;
}

bool FerroxBumpMaterialPlugin::IsComplete(const FerroxBumpMaterial::Programs& set) {
  return set.parallelVertex && set.parallelPixel && set.spotVertex && set.spotPixel;
}

void FerroxBumpMaterialPlugin::ReleasePrograms(FerroxBumpMaterial::Programs& set) {
  if (set.parallelVertex) set.parallelVertex->Release();
  if (set.parallelPixel) set.parallelPixel->Release();
  if (set.spotVertex) set.spotVertex->Release();
  if (set.spotPixel) set.spotPixel->Release();
  // Emptying the set is what makes a repeated call harmless; stale pointers would be released
  // twice.
  set = FerroxBumpMaterial::Programs();
}

// Lookups stop at the first failure, so a false result may leave some members filled and holding
// references. The caller has to release the set in that case, as MakePrograms does.
bool FerroxBumpMaterialPlugin::FindPrograms(Display* display, const char* vertexPackage, const char* parallelVertex,
                                            const char* parallelPixel, const char* spotVertex,
                                            const char* spotPixel, FerroxBumpMaterial::Programs& set) {
  VertexProgramManager* vertexPrograms = display ? display->GetVertexProgramManager() : nullptr;
  TextureCombinerManager* pixelPrograms = display ? display->GetTextureCombinerManager() : nullptr;
  if (!vertexPrograms || !pixelPrograms) return false;
  const PString package(vertexPackage);
  auto vertex = [&](const char* name, VertexProgram*& out) {
    return !vertexPrograms->FindVertexProgram(&out, package, PString(name), nullptr, 0).Failed() && out;
  };
  auto pixel = [&](const char* name, TextureCombiner*& out) {
    out = pixelPrograms->Find(PString(name));
    // The reference is added by hand so that pixel programs can be released by ReleasePrograms in
    // the same way as vertex programs.
    if (out) out->AddReference();
    return out != nullptr;
  };
  return vertex(parallelVertex, set.parallelVertex) && vertex(spotVertex, set.spotVertex) &&
         pixel(parallelPixel, set.parallelPixel) && pixel(spotPixel, set.spotPixel);
}

void FerroxBumpMaterialPlugin::ReleaseAllPrograms() const { ReleasePrograms(programs_); }

void FerroxBumpMaterialPlugin::ReleaseResources(RenderKernel* kernel) const {
  // A kernel other than the current one is ignored, so another kernel's shutdown cannot take away
  // resources still in use here.
  if (!kernel || kernel != kernel_) return;
  if (chunkCache_) chunkCache_->Release();
  if (maskCache_) maskCache_->Release();
  if (blendCache_) blendCache_->Release();
  chunkCache_ = nullptr;
  maskCache_ = nullptr;
  blendCache_ = nullptr;
  ReleaseAllPrograms();
  kernel_ = nullptr;
}

bool FerroxBumpMaterialPlugin::PrepareFor(RenderKernel* kernel) const {
  if (!kernel || !kernel->GetDisplay()) return false;
  // The caches and programs belong to the old kernel, so they go before kernel_ changes;
  // afterwards ReleaseResources would no longer accept the old one.
  if (kernel_ && kernel_ != kernel) ReleaseResources(kernel_);
  kernel_ = kernel;
  // Each cache is taken just once; later calls with the same kernel find it set and keep the
  // reference they have.
  if (!chunkCache_) chunkCache_ = TakeChunkCache(kernel);
  if (!maskCache_) maskCache_ = TakeAlphaMaskCache(kernel);
  if (!blendCache_) blendCache_ = TakeAlphaBlendCache(kernel);
  return true;
}

bool FerroxBumpMaterialPlugin::MakePrograms(Display* display) const {
  if (IsComplete(programs_)) return true;
  // A partly filled set is released first, because the lookup overwrites the pointers and their
  // references would be lost.
  ReleasePrograms(programs_);
  // Registration has to come before the lookup, which finds the programs by name. The same pixel
  // program name serves both passes, so it is found twice and holds two references, one for each
  // member.
  FerroxBumpPrograms::RegisterBump();
  if (FindPrograms(display, FerroxBumpPrograms::kVertexPackage, FerroxBumpPrograms::kBumpParallel,
                   FerroxBumpPrograms::kBumpPixel, FerroxBumpPrograms::kBumpSpot, FerroxBumpPrograms::kBumpPixel,
                   programs_))
    return true;
  ReleaseAllPrograms();
  return false;
}

Material* FerroxBumpMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  // Null is returned if the kernel has no display or a program is missing. PrepareFor goes first,
  // which also makes the GetDisplay call valid, as a null kernel has then been refused.
  if (!PrepareFor(kernel) || !MakePrograms(kernel->GetDisplay())) return nullptr;
  Material* material = new FerroxBumpMaterial(manager, chunkCache_, maskCache_, blendCache_, programs_);
  Adopt(material);
  return material;
}

}  // namespace Brov
