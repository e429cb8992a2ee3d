#pragma once
// The twelve fixed texture-combiner stage descriptions of the simulator's combiner materials.
// Tables 1 to 8 are the gloss-rust material's four set-ups (colour and alpha of each: 1-2 and
// 3-4 the reflection pass on stages 0 and 1, 5-6 and 7-8 the rust pass); tables 9 to 12 are the
// multi-effect material's two set-ups (stage 0, then the effect texture's stage 1).
#include "brov/gfx/TextureArgs.h"

namespace Brov {

inline constexpr int kFerroxTextureArgsTables = 12;

// Table n (1 to 12); any other n gives table 1.
const TextureArgs& FerroxTextureArgs(int table);

}  // namespace Brov
