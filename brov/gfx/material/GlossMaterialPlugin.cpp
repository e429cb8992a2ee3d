/*
 * Describes how a gloss material combines its textures in two steps and makes the material itself.
 * The first step multiplies the incoming colour and alpha by a texture; the second blends in
 * another texture, using the alpha from the first as its weight. Each argument set is a static
 * built on first use, so the returned references stay valid and are shared by all plugin
 * instances.
 */
#include "brov/gfx/GlossMaterialPlugin.h"

#include "brov/gfx/GlossMaterial.h"
#include "brov/gfx/TextureArgs.h"

namespace Brov {

const UId GlossMaterialPlugin::kClassId("2F5C2951-4808-493b-ACF5-2E9D26963B05");

namespace {
constexpr TexArg Arg(int operand, int source) { return TexArg{false, operand, source}; }
}  // namespace

const TextureArgs& GlossMaterialPlugin::FirstColourArgs() const {
  static const TextureArgs args(0, 2, TextureArgs::MODE_COLOR, DTEXFUNC_MODULATE, Arg(TexArg::COLOR, TexArg::PREV),
                                Arg(TexArg::COLOR, TexArg::TEX));
  return args;
}

const TextureArgs& GlossMaterialPlugin::FirstAlphaArgs() const {
  static const TextureArgs args(0, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_MODULATE, Arg(TexArg::ALPHA, TexArg::PREV),
                                Arg(TexArg::ALPHA, TexArg::TEX));
  return args;
}

const TextureArgs& GlossMaterialPlugin::SecondColourArgs() const {
  // The third argument is the alpha that FirstAlphaArgs produced, so the first texture's alpha
  // controls the blend.
  static const TextureArgs args(1, 1, TextureArgs::MODE_COLOR, DTEXFUNC_INTERPOLATE, Arg(TexArg::COLOR, TexArg::TEX),
                                Arg(TexArg::COLOR, TexArg::PREV), Arg(TexArg::ALPHA, TexArg::PREV));
  return args;
}

const TextureArgs& GlossMaterialPlugin::SecondAlphaArgs() const {
  // The running alpha was used up as a blend weight, so the final alpha is taken from the primary
  // colour instead.
  static const TextureArgs args(1, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_REPLACE, Arg(TexArg::ALPHA, TexArg::PRIM));
  return args;
}

GlossMaterialPlugin::GlossMaterialPlugin() : GlossMaterialPlugin(PString("gloss"), kClassId) {}

// Lets a derived plugin register under its own name and class id.
GlossMaterialPlugin::GlossMaterialPlugin(const PString& name, const UId& classId)
    : ReflectiveMaterialPlugin(name, classId) {}

Material* GlossMaterialPlugin::MakeMaterial(MaterialManager* manager, MaterialChunkCache* chunkCache,
                                            AlphaBlendCache* blendCache, unsigned count, void** combiners) const {
  return new GlossMaterial(manager, chunkCache, blendCache, count, combiners);
}

}  // namespace Brov
