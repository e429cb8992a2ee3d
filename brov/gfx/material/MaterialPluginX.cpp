/*
 * A material plugin that offers nothing: it supports no display, names no fallback and makes no
 * material.
 */
#include "brov/gfx/MaterialPluginX.h"

namespace Brov {

bool MaterialPluginX::IsSupported(Display*, PString&) const { return false; }

Material* MaterialPluginX::CreateMaterial(MaterialManager*, RenderKernel*) const { return nullptr; }

void MaterialPluginX::ReleaseResources(RenderKernel*) const {}

}  // namespace Brov
