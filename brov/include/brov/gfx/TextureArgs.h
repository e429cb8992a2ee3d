#pragma once
// Brov::TextureArgs: one texture-combiner stage for one channel (colour or alpha): the
// function, its arguments, the stage and the scale. Materials hand a colour and an alpha
// record to the display, which builds the stage's set-up from them.
#include <cstdint>

namespace Brov {

// Combiner functions; kTexFuncArguments gives each one's argument count.
enum DTexFuncType : int {
  DTEXFUNC_REPLACE = 0,
  DTEXFUNC_MODULATE = 1,
  DTEXFUNC_ADD = 2,
  DTEXFUNC_ADD_SIGNED = 3,
  DTEXFUNC_MULTIPLY_ADD = 4,
  DTEXFUNC_COMBINE_4 = 5,
  DTEXFUNC_SUBTRACT = 6,
  DTEXFUNC_INTERPOLATE = 7,
  DTEXFUNC_DOT3_RGB = 8,
  DTEXFUNC_DOT3_RGBA = 9,
  DTEXFUNC_COUNT = 10,
};

// One argument: operand 0 colour, 1 alpha, 3 none; source 0 previous stage, 1 primary colour,
// 2 texture, 3 constant.
struct TexArg {
  enum Operand : int { COLOR = 0, ALPHA = 1, NONE = 3 };
  enum Source : int { PREV = 0, PRIM = 1, TEX = 2, CONST = 3 };

  bool negate = false;
  int operand = NONE;
  int source = CONST;

  bool operator==(const TexArg& other) const {
    return negate == other.negate && operand == other.operand && source == other.source;
  }
};

class TextureArgs {
 public:
  // MODE_INCOMPLETE marks a stage that lacks a required argument.
  enum ModeType : int { MODE_COLOR = 0, MODE_ALPHA = 1, MODE_INCOMPLETE = 3 };

  // Names and argument counts of the functions, in function order.
  struct FunctionInfo {
    const char* name;
    uint32_t arguments;
  };
  static const FunctionInfo kFunctions[DTEXFUNC_COUNT];

  TextureArgs() = default;
  // Stores mode, function, its argument count, stage, scale (1, 2 or 4; else 1) and the first
  // argument. When the function takes n >= 2 arguments and the n-th given one has no operand,
  // the mode becomes MODE_INCOMPLETE and nothing more is stored; otherwise the first n
  // arguments are stored. Unused slots hold {false, NONE, CONST}. A function out of range is
  // taken as REPLACE.
  TextureArgs(int stage, unsigned scale, ModeType mode, DTexFuncType function, const TexArg& a1,
              const TexArg& a2 = TexArg(), const TexArg& a3 = TexArg(), const TexArg& a4 = TexArg());

  ModeType mode = MODE_INCOMPLETE;
  DTexFuncType function = DTEXFUNC_REPLACE;
  uint32_t argumentCount = 0;
  TexArg arguments[4];
  int stage = 0;
  unsigned scale = 1;
};

}  // namespace Brov
