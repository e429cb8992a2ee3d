#pragma once
// The vertex element table: every kind of vertex item with its name, default component count
// and default data type, and the table of component data types with their sizes. Every place
// that names an item kind by text or fills in defaults reads these tables.
#include <cstdint>

#include "brov/base/PString.h"

namespace Brov {

// Kinds of vertex item, 0 to 38.
enum VertexItemType : int {
  VIT_UNDEFINED = 0,
  VIT_POSITION = 1,
  VIT_COLOR0 = 2,
  VIT_COLOR1 = 3,
  VIT_NORMAL = 4,
  VIT_WEIGHTS1 = 5,
  VIT_WEIGHTS2 = 6,
  VIT_WEIGHTS3 = 7,
  VIT_WEIGHTS4 = 8,
  VIT_WEIGHTS4B = 9,
  VIT_WEIGHTINDEX = 10,
  VIT_WEIGHTS1INDEX = 11,
  VIT_WEIGHTS2INDEX = 12,
  VIT_WEIGHTS3INDEX = 13,
  VIT_FOG = 14,
  VIT_TEXTURE0 = 15,
  VIT_TEXTURE1 = 16,
  VIT_TEXTURE2 = 17,
  VIT_TEXTURE7 = 22,
  VIT_ATTRIB0 = 23,
  VIT_ATTRIB3 = 26,
  VIT_ATTRIBF = 38,
  VIT_COUNT = 39,
};

// Component formats, 0 to 8.
enum DVertexItemDataType : int {
  DVIDT_UNDEFINED = 0,
  DVIDT_UBYTE = 1,
  DVIDT_BYTE = 2,
  DVIDT_USHORT = 3,
  DVIDT_SHORT = 4,
  DVIDT_UINT = 5,
  DVIDT_INT = 6,
  DVIDT_FLOAT = 7,
  DVIDT_UBYTE4 = 8,  // four bytes packed into one 32-bit component
  DVIDT_COUNT = 9,
};

// Names a vertex layout. The packed layouts have fixed numbers; programs build their own
// types under numbers of their own.
using VertexTypeID = int32_t;
inline constexpr VertexTypeID kProgramVertexTypeID = 98;

// One row of the element table.
struct VertexElement {
  uint32_t components;
  DVertexItemDataType dataType;
  PString name;  // interned; the table keeps its reference for the process
  VertexItemType itemType;
};

// One row of the data-type table.
struct VertexDataTypeInfo {
  uint32_t bytesPerComponent;
  bool normalised;  // the default normalisation
  DVertexItemDataType dataType;
};

// The row of an item kind; kinds outside 0 to 38 give the "Undefined" row.
const VertexElement& GetVertexElement(int itemType);
// The row of a data type; types outside 0 to 8 give the undefined row.
const VertexDataTypeInfo& GetVertexDataType(int dataType);

}  // namespace Brov
