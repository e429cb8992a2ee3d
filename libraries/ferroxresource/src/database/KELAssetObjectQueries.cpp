/*
 * Answers small questions about a spec object, returning an empty value when there is none.
 */
#include "database/KELAssetObjectQueries.h"

#include "database/KELDatabase.h"
#include "database/QuibbetAssetObject.h"
#include "database/AssetObjectManager.h"

KUID KELGetSpecKUID(const QuibbetSpec* object) { return object ? object->GetKUID() : KUID(); }

Brov::String KELGetAssetSpecText(KUID kuid) {
  KELDatabaseLock lock(false, false);
  if (!KELGetAssetIndex().FindAsset(kuid) || !gSpecsManager) return Brov::String();
  // FindSpec neither creates nor initialises, so an asset not loaded yet gives an empty text.
  QuibbetSpec* object = gSpecsManager->FindSpec(kuid);
  return object ? Brov::String(object->GetDescription().Text()) : Brov::String();
}
