/*
 * Checks whether the display can draw a material; if not, it returns false and writes the
 * one-texture type into fallbackType, which success leaves untouched.
 */
#include "FerroxMaterialDisplayTests.h"

bool GlossRustDisplayTest(const MaterialDisplayQueries& display, Brov::PString& fallbackType,
                          const Brov::PString& oneTextureType) {
  if (display.QueryFeature(kGlossRustFeatureQuery)) return true;
  fallbackType = oneTextureType;
  return false;
}

bool MultiPFXDisplayTest(const MaterialDisplayQueries& display, Brov::PString& fallbackType,
                         const Brov::PString& oneTextureType) {
  // Two stages pass; one falls back.
  if (display.GetMaxTextureCombinerStages() > 1) return true;
  fallbackType = oneTextureType;
  return false;
}
