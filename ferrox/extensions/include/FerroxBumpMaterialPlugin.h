#pragma once
// The plugin of the bump material ("tbumptex"). It holds the kernel's chunk, alpha-mask and
// alpha-blend caches and the bump programs: the vertex and pixel programs of the parallel-light
// pass and of the spot-light pass, made from the bump program packages through the display's
// program managers by the first material creation and shared by every bump material of the
// kernel. What it holds belongs to that kernel: released when the kernel shuts down, made anew
// for another. A display without pixel programs (capability 18) or vertex programs (14) draws
// "onetex" in its place.
#include "FerroxBumpMaterial.h"
#include "brov/gfx/MaterialPlugin.h"

namespace Brov {

class FerroxBumpMaterialPlugin : public MaterialPlugin {
 public:
  static const UId kClassId;

  FerroxBumpMaterialPlugin();
  FerroxBumpMaterialPlugin(const PString& name, const UId& classId);
  ~FerroxBumpMaterialPlugin() override;

  bool IsSupported(Display* display, PString& fallback) const override;
  // Null without a kernel and display, or when a program cannot be had: every program handle
  // is then released, so that the next creation makes them all again.
  Material* CreateMaterial(MaterialManager* manager, RenderKernel* kernel) const override;

  MaterialChunkCache* GetChunkCache() const { return chunkCache_; }
  AlphaMaskCache* GetAlphaMaskCache() const { return maskCache_; }
  AlphaBlendCache* GetAlphaBlendCache() const { return blendCache_; }
  const FerroxBumpMaterial::Programs& GetPrograms() const { return programs_; }

  // The programs of a set from the display's managers: vertex programs of the package by
  // name, pixel programs by name; the set holds a reference on each. False as soon as one is
  // missing (those found stay in the set for the caller to release).
  static bool FindPrograms(Display* display, const char* vertexPackage, const char* parallelVertex,
                           const char* parallelPixel, const char* spotVertex, const char* spotPixel,
                           FerroxBumpMaterial::Programs& set);
  static bool IsComplete(const FerroxBumpMaterial::Programs& set);
  static void ReleasePrograms(FerroxBumpMaterial::Programs& set);

 protected:
  void ReleaseResources(RenderKernel* kernel) const override;
  // Gives back what another kernel was given, then takes this kernel's caches. False without
  // a kernel or display.
  bool PrepareFor(RenderKernel* kernel) const;
  // Registers the packages and makes the programs when they are not all there; false (every
  // program released) when one cannot be had.
  virtual bool MakePrograms(Display* display) const;
  virtual void ReleaseAllPrograms() const;
  bool CapabilitiesOf(Display* display) const;

  mutable RenderKernel* kernel_ = nullptr;
  mutable MaterialChunkCache* chunkCache_ = nullptr;
  mutable AlphaMaskCache* maskCache_ = nullptr;
  mutable AlphaBlendCache* blendCache_ = nullptr;
  mutable FerroxBumpMaterial::Programs programs_;
};

}  // namespace Brov
