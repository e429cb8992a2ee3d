#include "FerroxTextureArgs.h"

namespace Brov {

namespace {

constexpr TexArg Colour(int source) { return TexArg{false, TexArg::COLOR, source}; }
constexpr TexArg Alpha(int source) { return TexArg{false, TexArg::ALPHA, source}; }
constexpr TexArg MinusAlpha(int source) { return TexArg{true, TexArg::ALPHA, source}; }

constexpr TextureArgs::ModeType kColour = TextureArgs::MODE_COLOR;
constexpr TextureArgs::ModeType kAlpha = TextureArgs::MODE_ALPHA;

const TextureArgs* Tables() {
  static const TextureArgs tables[kFerroxTextureArgsTables] = {
      // Gloss-rust, reflection pass: the diffuse doubled, then the reflection mixed in by the
      // stage constant; the alpha is the primary colour's.
      TextureArgs(0, 2, kColour, DTEXFUNC_MODULATE, Colour(TexArg::PREV), Colour(TexArg::TEX)),
      TextureArgs(0, 1, kAlpha, DTEXFUNC_REPLACE, Alpha(TexArg::PREV)),
      TextureArgs(1, 1, kColour, DTEXFUNC_INTERPOLATE, Colour(TexArg::TEX), Colour(TexArg::PREV),
                  Colour(TexArg::CONST)),
      TextureArgs(1, 1, kAlpha, DTEXFUNC_REPLACE, Alpha(TexArg::PRIM)),
      // Gloss-rust, rust pass: where the diffuse alpha is low the rust colour (the stage
      // constant) takes over, weighted by the constant's alpha.
      TextureArgs(0, 2, kColour, DTEXFUNC_MODULATE, Colour(TexArg::PREV), Colour(TexArg::TEX)),
      TextureArgs(0, 1, kAlpha, DTEXFUNC_MODULATE, MinusAlpha(TexArg::TEX), Alpha(TexArg::CONST)),
      TextureArgs(1, 1, kColour, DTEXFUNC_INTERPOLATE, Colour(TexArg::CONST), Colour(TexArg::PREV),
                  Alpha(TexArg::PREV)),
      TextureArgs(1, 1, kAlpha, DTEXFUNC_REPLACE, Alpha(TexArg::PRIM)),
      // Multi-effect: the diffuse texture doubled, then the effect texture's alpha on stage 1.
      TextureArgs(0, 2, kColour, DTEXFUNC_MODULATE, Colour(TexArg::TEX), Colour(TexArg::PREV)),
      TextureArgs(0, 1, kAlpha, DTEXFUNC_MODULATE, Alpha(TexArg::TEX), Alpha(TexArg::PREV)),
      TextureArgs(1, 1, kColour, DTEXFUNC_REPLACE, Colour(TexArg::PREV)),
      TextureArgs(1, 1, kAlpha, DTEXFUNC_MODULATE, Alpha(TexArg::PREV), Alpha(TexArg::TEX)),
  };
  return tables;
}

}  // namespace

const TextureArgs& FerroxTextureArgs(int table) {
  const TextureArgs* tables = Tables();
  return table >= 1 && table <= kFerroxTextureArgsTables ? tables[table - 1] : tables[0];
}

}  // namespace Brov
