/*
 * Serves instruction names with their opcodes as one table for each form. kSpellings is the single
 * source: LargestForm sizes the tables from it at compile time, and Intern distributes it over the
 * rows when GetTable is first called. Release empties the rows, after which the next GetTable
 * fills them again.
 */
#include "brov/gfx/VertexProgramInstructions.h"

#include <iterator>

namespace Brov {

namespace {

struct Spelling {
  int form;
  const char* name;
  uint32_t opcode;
};

// Entries of one form keep this order in their table. Two names may share an opcode, as XPD and
// CRS do with 30, so an opcode does not lead back to a single name.
constexpr Spelling kSpellings[] = {
    {VertexProgramInstructions::ONE_VECTOR, "ABS", 1},     {VertexProgramInstructions::ONE_VECTOR, "FLR", 10},
    {VertexProgramInstructions::ONE_VECTOR, "FRC", 11},    {VertexProgramInstructions::ONE_VECTOR, "LIT", 13},
    {VertexProgramInstructions::ONE_VECTOR, "MOV", 19},    {VertexProgramInstructions::ONE_VECTOR, "NRM", 21},
    {VertexProgramInstructions::ONE_VECTOR, "SGN", 26},    {VertexProgramInstructions::ONE_SCALAR, "EX2", 8},
    {VertexProgramInstructions::ONE_SCALAR, "EXP", 9},     {VertexProgramInstructions::ONE_SCALAR, "LG2", 12},
    {VertexProgramInstructions::ONE_SCALAR, "LOG", 14},    {VertexProgramInstructions::ONE_SCALAR, "RCP", 23},
    {VertexProgramInstructions::ONE_SCALAR, "RSQ", 24},    {VertexProgramInstructions::TWO_SCALARS, "POW", 22},
    {VertexProgramInstructions::TWO_VECTORS, "ADD", 2},    {VertexProgramInstructions::TWO_VECTORS, "DP3", 4},
    {VertexProgramInstructions::TWO_VECTORS, "DP4", 5},    {VertexProgramInstructions::TWO_VECTORS, "DPH", 6},
    {VertexProgramInstructions::TWO_VECTORS, "DST", 7},    {VertexProgramInstructions::TWO_VECTORS, "MAX", 17},
    {VertexProgramInstructions::TWO_VECTORS, "MIN", 18},   {VertexProgramInstructions::TWO_VECTORS, "MUL", 20},
    {VertexProgramInstructions::TWO_VECTORS, "SGE", 25},   {VertexProgramInstructions::TWO_VECTORS, "SLT", 27},
    {VertexProgramInstructions::TWO_VECTORS, "SUB", 28},   {VertexProgramInstructions::TWO_VECTORS, "XPD", 30},
    {VertexProgramInstructions::TWO_VECTORS, "CRS", 30},   {VertexProgramInstructions::TWO_VECTORS, "m3x2", 31},
    {VertexProgramInstructions::TWO_VECTORS, "m3x3", 32},  {VertexProgramInstructions::TWO_VECTORS, "m3x4", 33},
    {VertexProgramInstructions::TWO_VECTORS, "m4x3", 34},  {VertexProgramInstructions::TWO_VECTORS, "m4x4", 35},
    {VertexProgramInstructions::THREE_VECTORS, "LRP", 15}, {VertexProgramInstructions::THREE_VECTORS, "MAD", 16},
};

// Room for the largest form and its end entry.
constexpr uint32_t LargestForm() {
  // Counts the spellings of each form and keeps the highest count. TWO_VECTORS leads with 18, so
  // kRowsPerForm is 19 and follows by itself when a spelling is added.
  uint32_t largest = 0;
  for (int form = 0; form < VertexProgramInstructions::FORM_COUNT; ++form) {
    uint32_t n = 0;
    for (const Spelling& s : kSpellings) n += s.form == form ? 1 : 0;
    largest = n > largest ? n : largest;
  }
  return largest;
}
constexpr uint32_t kRowsPerForm = LargestForm() + 1;

struct Tables {
  InstructionEntry rows[VertexProgramInstructions::FORM_COUNT][kRowsPerForm] = {};
  bool interned = false;

  void Intern() {
    // Holds the next free row of each form: "ABS" goes to row 0 of ONE_VECTOR and "FLR" to row 1.
    // The rows behind the last name keep their empty value and so mark the end.
    uint32_t used[VertexProgramInstructions::FORM_COUNT] = {};
    for (const Spelling& s : kSpellings) {
      InstructionEntry& entry = rows[s.form][used[s.form]++];
      entry.name = PString(s.name);
      entry.opcode = s.opcode;
    }
    interned = true;
  }
  void Release() {
    for (auto& form : rows)
      for (InstructionEntry& entry : form) entry = InstructionEntry{};
    // Without this reset GetTable would go on handing out the emptied rows. The rows do not move,
    // so a pointer obtained earlier sees them empty until they are filled again.
    interned = false;
  }
  ~Tables() { Release(); }
};

Tables& TheTables() {
  static Tables tables;
  return tables;
}

}  // namespace

const InstructionEntry* VertexProgramInstructions::GetTable(int form) {
  // The form is used as an index, so a value out of range gets null in place of a table.
  if (form < 0 || form >= FORM_COUNT) return nullptr;
  Tables& tables = TheTables();
  if (!tables.interned) tables.Intern();
  return tables.rows[form];
}

void VertexProgramInstructions::Release() { TheTables().Release(); }

}  // namespace Brov
