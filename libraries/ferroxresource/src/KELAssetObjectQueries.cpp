/*
 * Answers two questions about a spec object, its KUID and its description, giving a default KUID
 * or an empty text when something on the way is missing.
 */
#include "KELAssetObjectQueries.h"

#include "KELDatabase.h"
#include "QuibbetAssetObject.h"
#include "AssetObjectManager.h"

KUID KELGetSpecKUID(const QuibbetSpec* object) { return object ? object->GetKUID() : KUID(); }

Brov::String KELGetAssetSpecText(KUID kuid) {
  KELDatabaseLock lock(false, false);
  if (!KELGetAssetIndex().FindAsset(kuid) || !gSpecsManager) return Brov::String();
  QuibbetSpec* object = gSpecsManager->FindSpec(kuid);
  return object ? Brov::String(object->GetDescription().Text()) : Brov::String();
}
