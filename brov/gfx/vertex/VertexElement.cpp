/*
 * Holds two fixed lookup tables: the default shape and name of each vertex item type, and the size
 * of each data type. Both getters answer row 0 for an index out of range, so callers always
 * receive a valid reference.
 */
#include "brov/gfx/VertexElement.h"

#include <cstdio>

namespace Brov {

namespace {

// The element table, filled once; its names stay interned for the process.
struct ElementTable {
  VertexElement rows[VIT_COUNT];

  ElementTable() {
    // These three arrays are read by item type number, so their order must follow the enum's first
    // 15 values.
    static const char* const kNames[15] = {
        "Undefined", "Position", "Color0",        "Color1",        "Normal",
        "Weights1",  "Weights2", "Weights3",      "Weights4",      "Weights4b",
        "WeightIndex", "Weights1Index", "Weights2Index", "Weights3Index", "Fog"};
    static const uint32_t kComponents[15] = {0, 3, 1, 1, 3, 1, 2, 3, 4, 1, 1, 2, 3, 4, 1};
    static const DVertexItemDataType kTypes[15] = {
        DVIDT_UNDEFINED, DVIDT_FLOAT, DVIDT_UBYTE4, DVIDT_UBYTE4, DVIDT_FLOAT,
        DVIDT_FLOAT,     DVIDT_FLOAT, DVIDT_FLOAT,  DVIDT_FLOAT,  DVIDT_UBYTE4,
        DVIDT_UBYTE4,    DVIDT_FLOAT, DVIDT_FLOAT,  DVIDT_FLOAT,  DVIDT_FLOAT};
    char name[16];
    for (int i = 0; i < VIT_COUNT; ++i) {
      VertexElement& row = rows[i];
      row.itemType = static_cast<VertexItemType>(i);
      if (i < 15) {
        row.components = kComponents[i];
        row.dataType = kTypes[i];
        row.name = kNames[i];
      } else if (i < VIT_ATTRIB0) {
        row.components = 2;
        row.dataType = DVIDT_FLOAT;
        std::snprintf(name, sizeof name, "Texture%d", i - VIT_TEXTURE0);
        row.name = name;
      } else {
        row.components = 4;
        row.dataType = DVIDT_FLOAT;
        // Hexadecimal keeps the suffix to one character up to 15: the attribute at index 10
        // becomes AttribA.
        std::snprintf(name, sizeof name, "Attrib%X", i - VIT_ATTRIB0);
        row.name = name;
      }
    }
  }
};

const ElementTable& Elements() {
  // Built on the first call, so a static initialiser elsewhere may ask for an element before this
  // unit's own have run.
  static const ElementTable table;
  return table;
}

// Filled during static initialisation, before any vertex type is built.
[[maybe_unused]] const ElementTable& g_filledAtStart = Elements();

// Indexed by data type, so the row order must match the enum. UBYTE4 counts as one component of 4
// bytes, which is why a colour has a single component.
const VertexDataTypeInfo kDataTypes[DVIDT_COUNT] = {
    {0, false, DVIDT_UNDEFINED}, {1, true, DVIDT_UBYTE}, {1, true, DVIDT_BYTE},
    {2, true, DVIDT_USHORT},     {2, true, DVIDT_SHORT}, {4, true, DVIDT_UINT},
    {4, true, DVIDT_INT},        {4, false, DVIDT_FLOAT}, {4, true, DVIDT_UBYTE4},
};

}  // namespace

const VertexElement& GetVertexElement(int itemType) {
  const ElementTable& table = Elements();
  return (itemType >= 0 && itemType < VIT_COUNT) ? table.rows[itemType] : table.rows[0];
}

const VertexDataTypeInfo& GetVertexDataType(int dataType) {
  return (dataType >= 0 && dataType < DVIDT_COUNT) ? kDataTypes[dataType] : kDataTypes[0];
}

}  // namespace Brov
