#pragma once
// Whether the display can draw the gloss-rust and multi-effect materials. The two questions
// are asked through a small interface of their own, answered by the display layer; when a
// material cannot be used, the fall-back material type is set to the one-texture material's.
#include "brov/base/PString.h"

class MaterialDisplayQueries {
 public:
  virtual ~MaterialDisplayQueries() = default;
  // The display's feature query; 1 asks whether the gloss-rust material can be drawn.
  virtual bool QueryFeature(int which) const = 0;
  virtual int GetMaxTextureCombinerStages() const = 0;
};

inline constexpr int kGlossRustFeatureQuery = 1;

// "tglossrust": usable when the display passes feature query 1.
bool GlossRustDisplayTest(const MaterialDisplayQueries& display, Brov::PString& fallbackType,
                          const Brov::PString& oneTextureType);
// "tmpfx": usable with two or more texture-combiner stages.
bool MultiPFXDisplayTest(const MaterialDisplayQueries& display, Brov::PString& fallbackType,
                         const Brov::PString& oneTextureType);
