/*
 * Looks up a spec's KUID and an asset's description, giving an empty value when the spec, the
 * asset or the specs manager is absent.
 */
#include "KELSpecQueries.h"

#include "KELDatabase.h"
#include "QuibbetSpec.h"
#include "SpecsManager.h"

KUID KELGetSpecKUID(const QuibbetSpec* spec) { return spec ? spec->GetKUID() : KUID(); }

Brov::String KELGetAssetSpecText(KUID kuid) {
  KELDatabaseLock lock(false, false);
  if (!KELGetAssetIndex().FindAsset(kuid) || !gSpecsManager) return Brov::String();
  QuibbetSpec* spec = gSpecsManager->FindSpec(kuid);
  return spec ? Brov::String(spec->GetDescription().Text()) : Brov::String();
}
