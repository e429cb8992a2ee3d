#pragma once
// The instruction names of the vertex-program assembly language with their opcodes, one table
// per operand form. Each table ends with an entry of empty name and opcode 0. Opcodes rise with
// the alphabetical order of the names (3 and 29 are unused); "CRS" is another name of "XPD".
// The names are interned on first use and released at exit (or by Release).
#include <cstdint>

#include "brov/base/PString.h"

namespace Brov {

struct InstructionEntry {
  PString name;
  uint32_t opcode;
};

class VertexProgramInstructions {
 public:
  enum Form { ONE_VECTOR, ONE_SCALAR, TWO_SCALARS, TWO_VECTORS, THREE_VECTORS, FORM_COUNT };

  // The table of a form, or null for a form out of range.
  static const InstructionEntry* GetTable(int form);
  // Drops the interned names; a later GetTable interns them again.
  static void Release();
};

}  // namespace Brov
