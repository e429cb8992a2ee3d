/*
 * Makes the gloss-and-rust bump materials and owns the second program set they need.
 * CreateMaterial prepares the kernel's resources, then has MakePrograms find both sets, and only
 * then builds a material that borrows them. Displays without the needed capabilities are sent to
 * "tglossrust" instead.
 */
#include "FerroxBumpGlossMaterialPlugin.h"

#include "FerroxBumpGlossMaterial.h"
#include "FerroxBumpPrograms.h"
#include "brov/gfx/RenderKernel.h"

namespace Brov {

const UId FerroxBumpGlossMaterialPlugin::kClassId("F7478888-C721-48AB-B3C0-19621E66554E");

FerroxBumpGlossMaterialPlugin::FerroxBumpGlossMaterialPlugin()
    : FerroxBumpGlossMaterialPlugin(PString("tbumpgloss"), kClassId) {}

FerroxBumpGlossMaterialPlugin::FerroxBumpGlossMaterialPlugin(const PString& name, const UId& classId)
    : FerroxBumpMaterialPlugin(name, classId) {}

// Released here because virtual calls made from the base destructor no longer reach this class's
// ReleaseAllPrograms.
FerroxBumpGlossMaterialPlugin::~FerroxBumpGlossMaterialPlugin() { ReleasePrograms(rust_); }

bool FerroxBumpGlossMaterialPlugin::IsSupported(Display* display, PString& fallback) const {
  if (CapabilitiesOf(display)) return true;
  fallback = "tglossrust";
  return false;
}

void FerroxBumpGlossMaterialPlugin::ReleaseAllPrograms() const {
  FerroxBumpMaterialPlugin::ReleaseAllPrograms();
  ReleasePrograms(rust_);
}

bool FerroxBumpGlossMaterialPlugin::MakePrograms(Display* display) const {
  if (IsComplete(programs_) && IsComplete(rust_)) return true;
  // Both sets are made together or not at all: a half-filled set is released before a new try, and
  // again if either search fails.
  ReleaseAllPrograms();
  FerroxBumpPrograms::RegisterBumpGloss();
  using P = FerroxBumpPrograms;
  // The rust set pairs the plain bump vertex programs with one pixel program, used for both the
  // parallel and the spot pass.
  if (FindPrograms(display, P::kVertexPackage, P::kBumpGlossParallel, P::kBumpGlossPixel, P::kBumpGlossSpot,
                   P::kBumpGlossSpotPixel, programs_) &&
      FindPrograms(display, P::kVertexPackage, P::kBumpParallel, P::kBumpRustPixel, P::kBumpSpot, P::kBumpRustPixel,
                   rust_))
    return true;
  ReleaseAllPrograms();
  return false;
}

Material* FerroxBumpGlossMaterialPlugin::CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const {
  // PrepareFor must come first: when it fails, the kernel is not asked for its display.
  if (!PrepareFor(kernel) || !MakePrograms(kernel->GetDisplay())) return nullptr;
  Material* material = new FerroxBumpGlossMaterial(manager, chunkCache_, maskCache_, blendCache_, programs_, rust_);
  Adopt(material);
  return material;
}

}  // namespace Brov
