/*
 * Builds the arguments of one texture stage: kFunctions gives the number the function needs, a
 * scale other than 1, 2 or 4 becomes 1, and a function out of range becomes REPLACE.
 */
#include "brov/gfx/TextureArgs.h"

namespace Brov {

const TextureArgs::FunctionInfo TextureArgs::kFunctions[DTEXFUNC_COUNT] = {
    {"REPLACE", 1},  {"MODULATE", 2},    {"ADD", 2},      {"ADD_SIGNED", 2}, {"MULTIPLY_ADD", 3},
    {"COMBINE_4", 4}, {"SUBTRACT", 2}, {"INTERPOLATE", 3}, {"DOT3_RGB", 2},  {"DOT3_RGBA", 2},
};

TextureArgs::TextureArgs(int stage, unsigned scale, ModeType mode, DTexFuncType function, const TexArg& a1,
                         const TexArg& a2, const TexArg& a3, const TexArg& a4)
    : mode(mode), function(function), stage(stage), scale(scale == 1 || scale == 2 || scale == 4 ? scale : 1) {
  if (function < 0 || function >= DTEXFUNC_COUNT) this->function = DTEXFUNC_REPLACE;
  argumentCount = kFunctions[this->function].arguments;
  const TexArg* given[4] = {&a1, &a2, &a3, &a4};
  arguments[0] = a1;
  // Only the last needed argument is tested: for INTERPOLATE that is a3, and if it is NONE only
  // arguments[0] is filled here.
  if (argumentCount >= 2 && given[argumentCount - 1]->operand == TexArg::NONE) {
    this->mode = MODE_INCOMPLETE;
    return;
  }
  for (uint32_t i = 1; i < argumentCount; ++i) arguments[i] = *given[i];
}

}  // namespace Brov
