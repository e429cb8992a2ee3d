#pragma once
// Questions about an asset's loaded spec: its KUID, and the text that names it in lists and logs.
#include "KUID.h"
#include "brov/String.h"

class QuibbetSpec;

// The spec's KUID; the null KUID for a null spec.
KUID KELGetSpecKUID(const QuibbetSpec* spec);
// The location and KUID text of the asset's loaded spec; empty when the index does not hold the
// KUID or no spec of it is loaded. Takes the database lock shared.
Brov::String KELGetAssetSpecText(KUID kuid);
