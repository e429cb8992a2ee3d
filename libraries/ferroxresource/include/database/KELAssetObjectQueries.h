#pragma once
// Questions about the loaded object of an asset: its KUID, and the text that names it in lists and logs.
#include "brov/base/String.h"
#include "values/KUID.h"

class QuibbetSpec;

// The asset object's KUID; the null KUID for a null asset object.
KUID KELGetSpecKUID(const QuibbetSpec* object);
// The location and KUID text of the asset's loaded object; empty when the index does not hold the
// KUID or no asset object of it is loaded. Takes the database lock shared.
Brov::String KELGetAssetSpecText(KUID kuid);
