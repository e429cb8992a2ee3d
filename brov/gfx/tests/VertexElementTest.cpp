// The vertex element table and the data-type table.
#include <gtest/gtest.h>

#include "brov/gfx/VertexElement.h"
#include "brov/gfx/VertexType.h"

namespace {

TEST(VertexElementTable, EveryKindHasItsNameCountAndDataType) {
  // Item numbers 17 to 21, 24, 25, 27 to 31 and 34 to 37 are left out, as they lie inside runs
  // whose ends are checked. The Attrib names count in hex from 23: Attrib9 is 23 + 9 = 32, AttribA
  // is 33 and AttribF is 23 + 15 = 38.
  struct Row {
    int item;
    const char* name;
    uint32_t components;
    int dataType;
  } rows[] = {
      {0, "Undefined", 0, 0},       {1, "Position", 3, 7},       {2, "Color0", 1, 8},
      {3, "Color1", 1, 8},          {4, "Normal", 3, 7},         {5, "Weights1", 1, 7},
      {6, "Weights2", 2, 7},        {7, "Weights3", 3, 7},       {8, "Weights4", 4, 7},
      {9, "Weights4b", 1, 8},       {10, "WeightIndex", 1, 8},   {11, "Weights1Index", 2, 7},
      {12, "Weights2Index", 3, 7},  {13, "Weights3Index", 4, 7}, {14, "Fog", 1, 7},
      {15, "Texture0", 2, 7},       {16, "Texture1", 2, 7},      {22, "Texture7", 2, 7},
      {23, "Attrib0", 4, 7},        {26, "Attrib3", 4, 7},       {32, "Attrib9", 4, 7},
      {33, "AttribA", 4, 7},        {38, "AttribF", 4, 7},
  };
  for (const Row& r : rows) {
    const Brov::VertexElement& e = Brov::GetVertexElement(r.item);
    EXPECT_STREQ(e.name.Text(), r.name) << r.item;
    EXPECT_EQ(e.components, r.components) << r.item;
    EXPECT_EQ(e.dataType, r.dataType) << r.item;
    EXPECT_EQ(e.itemType, r.item);
    // The table's name is the interned text: the same node as the name made anew.
    EXPECT_EQ(Brov::VertexType::GetItemTypeName(r.item).GetNode(), Brov::PString(r.name).GetNode());
  }
  // The last item is 38, so 39 is the first number past the end. It and negative numbers give the
  // entry named "Undefined", so callers get a usable reference for a bad number.
  EXPECT_STREQ(Brov::GetVertexElement(39).name.Text(), "Undefined") << "outside the table";
  EXPECT_STREQ(Brov::GetVertexElement(-1).name.Text(), "Undefined");

  // Size and normalising are separate facts: types 7 and 8 both take four bytes, but only 8 is
  // normalised. Types 0 and 9 take no bytes.
  struct Type {
    int dataType;
    uint32_t bytes;
    bool normalised;
  } types[] = {{0, 0, false}, {1, 1, true}, {2, 1, true}, {3, 2, true}, {4, 2, true},
               {5, 4, true},  {6, 4, true}, {7, 4, false}, {8, 4, true}, {9, 0, false}};
  for (const Type& t : types) {
    EXPECT_EQ(Brov::VertexType::GetDataTypeSize(t.dataType), t.bytes) << t.dataType;
    EXPECT_EQ(Brov::GetVertexDataType(t.dataType).normalised, t.normalised) << t.dataType;
  }
}

}  // namespace
