#pragma once
// The plugin of the bump-gloss material ("tbumpgloss"): the bump plugin's caches, and eight
// program handles in two sets, the gloss set (the bump-gloss vertex and pixel programs of both
// passes) and the rust set (the plain bump vertex programs with the rust pixel program for
// both passes). A display without pixel or vertex programs draws "tglossrust" in its place.
#include "FerroxBumpMaterialPlugin.h"

namespace Brov {

class FerroxBumpGlossMaterialPlugin : public FerroxBumpMaterialPlugin {
 public:
  static const UId kClassId;

  FerroxBumpGlossMaterialPlugin();
  FerroxBumpGlossMaterialPlugin(const PString& name, const UId& classId);
  ~FerroxBumpGlossMaterialPlugin() override;

  bool IsSupported(Display* display, PString& fallback) const override;
  Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const override;

  const FerroxBumpMaterial::Programs& GetRustPrograms() const { return rust_; }

 protected:
  bool MakePrograms(Display* display) const override;
  void ReleaseAllPrograms() const override;

 private:
  mutable FerroxBumpMaterial::Programs rust_;
};

}  // namespace Brov
