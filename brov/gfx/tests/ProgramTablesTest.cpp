// The word tables of the program compilers: instruction names and opcodes, combiner keywords,
// and the result names and texts of the two program managers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brov/gfx/TextureCombinerManager.h"
#include "brov/gfx/VertexProgramInstructions.h"
#include "brov/gfx/VertexProgramManager.h"

namespace {

using Brov::VertexProgramInstructions;

using Rows = std::vector<std::pair<std::string, uint32_t>>;

// Collects one operand form's table as name and opcode pairs, closing entry included, so a
// comparison checks the rows, their order and the end of the table. The loop has no bound of its
// own: it stops only at an entry with an empty name. The form must be one for which GetTable gives
// a table, as a null result would be dereferenced at once.
Rows Table(int form) {
  Rows rows;
  const Brov::InstructionEntry* entry = VertexProgramInstructions::GetTable(form);
  for (;; ++entry) {
    // A null text is replaced by "" because std::string cannot be built from a null pointer.
    rows.emplace_back(entry->name.Text() ? entry->name.Text() : "", entry->opcode);
    // The test comes after the row is stored, so the end marker appears in the result as {"", 0}.
    if (entry->name.Length() == 0) break;
  }
  return rows;
}

TEST(ProgramTables, InstructionTablesByOperandForm) {
  EXPECT_EQ(Table(VertexProgramInstructions::ONE_VECTOR),
            (Rows{{"ABS", 1}, {"FLR", 10}, {"FRC", 11}, {"LIT", 13}, {"MOV", 19}, {"NRM", 21}, {"SGN", 26}, {"", 0}}));
  EXPECT_EQ(Table(VertexProgramInstructions::ONE_SCALAR),
            (Rows{{"EX2", 8}, {"EXP", 9}, {"LG2", 12}, {"LOG", 14}, {"RCP", 23}, {"RSQ", 24}, {"", 0}}));
  EXPECT_EQ(Table(VertexProgramInstructions::TWO_SCALARS), (Rows{{"POW", 22}, {"", 0}}));
  // XPD and CRS share opcode 30, so a name leads to one opcode but an opcode does not lead back to
  // one name.
  EXPECT_EQ(Table(VertexProgramInstructions::TWO_VECTORS),
            (Rows{{"ADD", 2},  {"DP3", 4},  {"DP4", 5},   {"DPH", 6},   {"DST", 7},   {"MAX", 17},  {"MIN", 18},
                  {"MUL", 20}, {"SGE", 25}, {"SLT", 27},  {"SUB", 28},  {"XPD", 30},  {"CRS", 30},  {"m3x2", 31},
                  {"m3x3", 32}, {"m3x4", 33}, {"m4x3", 34}, {"m4x4", 35}, {"", 0}}));
  EXPECT_EQ(Table(VertexProgramInstructions::THREE_VECTORS), (Rows{{"LRP", 15}, {"MAD", 16}, {"", 0}}));
  // FORM_COUNT is one past the last form and -1 one before the first; both give null instead of
  // reading beside the tables.
  EXPECT_EQ(VertexProgramInstructions::GetTable(VertexProgramInstructions::FORM_COUNT), nullptr);
  EXPECT_EQ(VertexProgramInstructions::GetTable(-1), nullptr);
  // The names are interned: the same text is the same node.
  EXPECT_EQ(VertexProgramInstructions::GetTable(VertexProgramInstructions::ONE_VECTOR)[4].name.GetNode(),
            Brov::PString("MOV").GetNode());
  // Released names are interned again on the next use.
  VertexProgramInstructions::Release();
  EXPECT_EQ(Table(VertexProgramInstructions::TWO_SCALARS), (Rows{{"POW", 22}, {"", 0}}));
}

// Joins each result's name and text and numbers them by position from 1, since the code is not
// read from the entry. An entry inserted or moved therefore shifts the codes after it and fails
// the comparison. Unlike Table, it leaves out the closing entry, which has a null name.
Rows ResultTexts(const Brov::ResultEntry* table) {
  Rows rows;
  for (uint32_t code = 1; table->name; ++table, ++code) rows.emplace_back(std::string(table->name) + ": " + table->text, code);
  return rows;
}

TEST(ProgramTables, VertexProgramManagerResults) {
  EXPECT_EQ(ResultTexts(Brov::VertexProgramManager::kResults),
            (Rows{{"RES_UNKNOWN: Unknown vertex program manager error", 1},
                  {"RES_NOT_FOUND: Vertex program was not found", 2},
                  {"RES_ALREADY_REGISTERED: Vertex program has already been registered", 3},
                  {"RES_NO_DATABASE: No database has been defined for the vertex program", 4},
                  {"RES_RESTORE_FAILED: One or more of the vertex programs failed to be restored.", 5},
                  {"RES_COMPILE_FAILURE: The VertexProgram failed to Compile.", 6},
                  {"RES_NOT_SUPPORTED: Vertex programs are not supported on this platform", 7},
                  {"RES_UNKNOWN_FAILURE: Unknown VertexProgram failure.", 8}}));
}

}  // namespace

namespace {

// Values repeat between keywords: COLOR, REPLACE and PREV are all 0. A value alone therefore does
// not identify its keyword, and the rows are compared by position.
TEST(ProgramTables, CombinerKeywords) {
  struct Row {
    const char* keyword;
    uint32_t value;
  } expected[] = {{"COLOR", 0},    {"ALPHA", 1},      {"REPLACE", 0},   {"MODULATE", 1},     {"ADD", 2},
                  {"ADD_SIGNED", 3}, {"MULTIPLY_ADD", 4}, {"COMBINE_4", 5}, {"SUBTRACT", 6},   {"INTERPOLATE", 7},
                  {"DOT3_RGB", 8}, {"DOT3_RGBA", 9},  {"TEX", 2},       {"CONST", 3},        {"PRIM", 1},
                  {"PREV", 0},     {"MINUS", 16},     {"#", 17},        {"STAGE", 2},        {nullptr, 19}};
  const auto* table = Brov::TextureCombinerManager::kKeywords;
  // The 20 covers the nineteen keywords and the closing row, and has to change together with the
  // expected list.
  for (uint32_t row = 0; row < 20; ++row) {
    SCOPED_TRACE(row);
    // Each entry also stores its own index, so moving an entry without renumbering it fails here.
    EXPECT_EQ(table[row].row, row);
    EXPECT_EQ(table[row].value, expected[row].value);
    // The closing row has a null keyword but still carries a value, 19, which the line above has
    // checked.
    if (expected[row].keyword) EXPECT_STREQ(table[row].keyword, expected[row].keyword);
    else EXPECT_EQ(table[row].keyword, nullptr);
  }
}

TEST(ProgramTables, TextureCombinerManagerResults) {
  EXPECT_EQ(ResultTexts(Brov::TextureCombinerManager::kResults),
            (Rows{{"RES_UNKNOWN: Unknown texture combiner manager error", 1},
                  {"RES_NOT_FOUND: Texture combiner program was not found", 2},
                  {"RES_ALREADY_REGISTERED: Texture combiner program has already been registered", 3},
                  {"RES_NO_DATABASE: No database has been defined for the texture combiner program", 4}}));
}

}  // namespace
