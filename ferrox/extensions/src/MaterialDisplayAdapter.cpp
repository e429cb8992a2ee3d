/*
 * Answers capability and combiner stage queries by passing them to the display it wraps.
 */
#include "MaterialDisplayAdapter.h"

#include "brov/gfx/Display.h"

bool MaterialDisplayAdapter::QueryFeature(int which) const { return display_.HasCapability(which); }

int MaterialDisplayAdapter::GetMaxTextureCombinerStages() const { return display_.GetMaxTextureCombinerStages(); }
