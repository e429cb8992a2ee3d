// The packed vertex records: sizes, component offsets, the item offset tables, and the
// display's vertex type of every layout.
#include <gtest/gtest.h>

#include <vector>

#include "brov/gfx/PackedVertex.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/VertexType.h"

namespace {

// Holds a hand-written table of 39 vertex layouts and checks the library against it from two
// sides. The first test compares the library's own layout table and item offsets, entry by entry;
// the second asks a software display for the vertex type of each identifier and walks its items to
// see that they fill the record without gaps. A last test uses an item offset and the record size
// to step through an array of records. The expected table is shared by the first two tests, so a
// new layout must be added there as well as to the counts.
struct Placed {
  int item;
  int32_t offset;
};

// The items must be listed in rising offset order, because the display test matches them by
// position against the stream's items.
struct Layout {
  const char* letters;
  Brov::VertexTypeID id;
  uint32_t size;
  std::vector<Placed> items;
};

using namespace Brov;

// The layouts as they are tabled: letters, identifier, record size, items at their offsets.
const std::vector<Layout>& Tabled() {
  static const std::vector<Layout> layouts = {
      {"PN", 2, 24, {{VIT_POSITION, 0}, {VIT_NORMAL, 12}}},
      {"PC", 3, 16, {{VIT_POSITION, 0}, {VIT_COLOR0, 12}}},
      {"PWb4IN", 8, 32, {{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}}},
      {"PWb4IC", 9, 24, {{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}}},
      {"PW1IN", 10, 32, {{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}}},
      {"PW2IN", 11, 36, {{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_NORMAL, 24}}},
      {"PW3IN", 12, 40, {{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_NORMAL, 28}}},
      {"PW4IN", 13, 44, {{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_NORMAL, 32}}},
      {"PW1IC", 14, 24, {{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}}},
      {"PW2IC", 15, 28, {{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_COLOR0, 24}}},
      {"PW3IC", 16, 32, {{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_COLOR0, 28}}},
      {"PW4IC", 17, 36, {{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_COLOR0, 32}}},
      {"PNT", 18, 32, {{VIT_POSITION, 0}, {VIT_NORMAL, 12}, {VIT_TEXTURE0, 24}}},
      {"PCT", 19, 24, {{VIT_POSITION, 0}, {VIT_COLOR0, 12}, {VIT_TEXTURE0, 16}}},
      {"PCNT", 20, 36, {{VIT_POSITION, 0}, {VIT_COLOR0, 12}, {VIT_NORMAL, 16}, {VIT_TEXTURE0, 28}}},
      {"PWb4INT", 22, 40, {{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}, {VIT_TEXTURE0, 32}}},
      {"PWb4ICT", 23, 32, {{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_TEXTURE0, 24}}},
      {"PWb4ICNT", 24, 44, {{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_NORMAL, 24}, {VIT_TEXTURE0, 36}}},
      {"PW1INT", 25, 40, {{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}, {VIT_TEXTURE0, 32}}},
      {"PW2INT", 26, 44, {{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_NORMAL, 24}, {VIT_TEXTURE0, 36}}},
      {"PW3INT", 27, 48, {{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_NORMAL, 28}, {VIT_TEXTURE0, 40}}},
      {"PW4INT", 28, 52, {{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_NORMAL, 32}, {VIT_TEXTURE0, 44}}},
      {"PW1ICT", 29, 32, {{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_TEXTURE0, 24}}},
      {"PW2ICT", 30, 36, {{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_COLOR0, 24}, {VIT_TEXTURE0, 28}}},
      {"PW3ICT", 31, 40, {{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_COLOR0, 28}, {VIT_TEXTURE0, 32}}},
      {"PW4ICT", 32, 44, {{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_COLOR0, 32}, {VIT_TEXTURE0, 36}}},
      {"PNTT", 34, 40, {{VIT_POSITION, 0}, {VIT_NORMAL, 12}, {VIT_TEXTURE0, 24}, {VIT_TEXTURE1, 32}}},
      {"PCTT", 35, 32, {{VIT_POSITION, 0}, {VIT_COLOR0, 12}, {VIT_TEXTURE0, 16}, {VIT_TEXTURE1, 24}}},
      {"PNTA", 39, 44, {{VIT_POSITION, 0}, {VIT_NORMAL, 12}, {VIT_TEXTURE0, 24}, {VIT_ATTRIB3, 32}}},
      {"PWb4INTT", 45, 48, {{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}, {VIT_TEXTURE0, 32}, {VIT_TEXTURE1, 40}}},
      {"PWb4ICTT", 46, 40, {{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_TEXTURE0, 24}, {VIT_TEXTURE1, 32}}},
      {"PW1INTT", 47, 48, {{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}, {VIT_TEXTURE0, 32}, {VIT_TEXTURE1, 40}}},
      {"PW2INTT", 48, 52, {{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_NORMAL, 24}, {VIT_TEXTURE0, 36}, {VIT_TEXTURE1, 44}}},
      {"PW3INTT", 49, 56, {{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_NORMAL, 28}, {VIT_TEXTURE0, 40}, {VIT_TEXTURE1, 48}}},
      {"PW4INTT", 50, 60, {{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_NORMAL, 32}, {VIT_TEXTURE0, 44}, {VIT_TEXTURE1, 52}}},
      {"PW1ICTT", 51, 40, {{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_TEXTURE0, 24}, {VIT_TEXTURE1, 32}}},
      {"PW2ICTT", 52, 44, {{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_COLOR0, 24}, {VIT_TEXTURE0, 28}, {VIT_TEXTURE1, 36}}},
      {"PW3ICTT", 53, 48, {{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_COLOR0, 28}, {VIT_TEXTURE0, 32}, {VIT_TEXTURE1, 40}}},
      {"PW4ICTT", 54, 52, {{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_COLOR0, 32}, {VIT_TEXTURE0, 36}, {VIT_TEXTURE1, 44}}},
  };
  return layouts;
}

// Each layout has a table with a slot for every vertex item, so code can look up an offset by item
// number and read -1 where the record lacks that item.
TEST(PackedVertexLayouts, EveryOffsetTableHoldsItsItemsAndMinusOneElsewhere) {
  uint32_t count = 0;
  const PackedVertexLayout* layouts = GetPackedVertexLayouts(count);
  // Both sizes are asserted first, because the loop indexes the two tables together and would run
  // past the shorter one.
  ASSERT_EQ(count, 39u);
  ASSERT_EQ(Tabled().size(), 39u);
  for (uint32_t n = 0; n < count; ++n) {
    const Layout& want = Tabled()[n];
    const PackedVertexLayout& got = layouts[n];
    EXPECT_STREQ(got.letters, want.letters);
    EXPECT_EQ(got.id, want.id) << want.letters;
    EXPECT_EQ(got.size, want.size) << want.letters;
    // Compares addresses: the lookup must return the entry in the library's table itself, not an
    // equal copy.
    EXPECT_EQ(FindPackedVertexLayout(want.id), &got);
    // This 39 is the number of vertex items, and only happens to equal the number of layouts.
    ASSERT_EQ(got.offsets->size(), 39u);
    for (int i = 0; i < 39; ++i) {
      // Stays -1 unless the expected row places item i. For PN only the position and normal slots
      // get an offset, 0 and 12.
      int32_t offset = -1;
      for (const Placed& p : want.items)
        if (p.item == i) offset = p.offset;
      EXPECT_EQ((*got.offsets)[i].offset, offset) << want.letters << " item " << i;
      // Every slot also carries its own item number, so a row left out or misplaced in an offset
      // table is caught even where the neighbouring offsets are all -1.
      EXPECT_EQ((*got.offsets)[i].check, i) << want.letters;
    }
  }
  EXPECT_EQ(PackedVertexPCT::vertexItemOffset[VIT_NORMAL].offset, -1);
  // Position 12, colour 4 and the first texture pair 8 put the second pair at 24.
  EXPECT_EQ(PackedVertexPCTT::vertexItemOffset[VIT_TEXTURE1].offset, 24);
  // The size of the real struct is 12 + 12 + 4 + 12 + 8 + 8 = 56, so the compiler must add no
  // padding for the tabled offsets to hold.
  EXPECT_EQ(sizeof(PackedVertexPW3INTT), 56u);
  // These identifiers lie below, between and beyond the tabled ones. The lookup has to answer null
  // for them and not the nearest entry.
  for (VertexTypeID unused : {0, 1, 4, 5, 6, 7, 21, 33, 36, 37, 38, 40, 44, 98})
    EXPECT_EQ(FindPackedVertexLayout(unused), nullptr) << unused;
}

// Reads the layouts a second way, through the vertex types the display hands out, which must
// describe the same records in a single stream.
TEST(PackedVertexLayouts, TheDisplaysTypeOfEachIdentifierDescribesItsRecord) {
  SoftwareDisplay display;
  for (const Layout& want : Tabled()) {
    VertexType* type = display.GetVertexType(want.id);
    ASSERT_NE(type, nullptr) << want.letters;
    EXPECT_EQ(type->GetID(), want.id);
    EXPECT_STREQ(type->GetName().Text(), want.letters);
    ASSERT_EQ(type->GetStreamCount(), 1u);
    const VertexType::Stream* stream = type->GetStream(0);
    EXPECT_EQ(stream->stride, want.size) << want.letters;
    // Asserted, not just expected, because the loop below uses the same index on both item lists.
    ASSERT_EQ(stream->used, want.items.size()) << want.letters;
    // The byte just past the previous item. For PNT it runs 0, 12, 24, 32, and each item has to
    // start exactly there.
    uint32_t end = 0;
    for (uint32_t i = 0; i < stream->used; ++i) {
      const VertexType::Item& item = stream->items[i];
      EXPECT_EQ(item.itemType, want.items[i].item) << want.letters;
      EXPECT_EQ(item.offset, want.items[i].offset) << want.letters << " " << i;
      EXPECT_EQ(static_cast<uint32_t>(item.offset), end) << "no gaps";
      // The size comes from the item's own data type and component count, so a wrong type or count
      // shows up as a gap or overlap at the next item.
      end = item.offset + VertexType::GetDataTypeSize(item.dataType) * item.components;
      // Colours, four weight bytes and bone indices are packed bytes; the rest floats.
      const bool packed = item.itemType == VIT_COLOR0 || item.itemType == VIT_WEIGHTS4B ||
                          item.itemType == VIT_WEIGHTINDEX;
      EXPECT_EQ(item.dataType, packed ? DVIDT_UBYTE4 : DVIDT_FLOAT) << want.letters << " " << i;
    }
    // The last item must end at the stride, which rules out unused bytes at the tail of the
    // record.
    EXPECT_EQ(end, want.size) << want.letters;
    // A second request returns the same object, so callers may compare vertex types by pointer.
    EXPECT_EQ(display.GetVertexType(want.id), type) << "one type per identifier";
  }
  EXPECT_EQ(display.GetVertexType(98), nullptr) << "no program-built type handed over";
  // Every identifier was requested twice and 98 once in vain; a count of 39 shows that neither
  // repeats nor the failed request left a type behind.
  EXPECT_EQ(display.GetVertexTypeResourceCount(), 39u);
}

// An item pointer steps by the record size, not by the size of the item, so one component can be
// walked through interleaved vertices.
TEST(PackedVertexLayouts, ItemPointersWalkTheRecords) {
  PackedVertexPNT records[3] = {};
  // x carries the record's index, so a read with the wrong stride gives a recognisably wrong
  // number.
  for (int i = 0; i < 3; ++i) records[i].texture0 = Vector2(static_cast<float>(i), 0.5f);
  const int32_t offset = PackedVertexPNT::vertexItemOffset[VIT_TEXTURE0].offset;
  // Takes the stride in bytes and the address of the first record's item. The offset is added on a
  // byte pointer, as adding it to a record pointer would advance by whole records. With stride 32
  // and offset 24, uv[2] lies at byte 2 * 32 + 24 = 88.
  WritableVertexItemPtr<Vector2> uv(sizeof(PackedVertexPNT),
                                    reinterpret_cast<Vector2*>(reinterpret_cast<unsigned char*>(records) + offset));
  uv[2].y = 7.0f;
  // A writable pointer converts to a read-only one with the same base and stride, so both view the
  // same records.
  ConstVertexItemPtr<Vector2> read = uv;
  EXPECT_EQ(read[1].x, 1.0f);
  EXPECT_EQ(records[2].texture0.y, 7.0f);
  EXPECT_EQ(read.GetStride(), 32u);
  // A default-constructed pointer counts as null, which lets a caller test for an item that is not
  // there.
  EXPECT_TRUE(ConstVertexItemPtr<uint32_t>().IsNull());
}

}  // namespace
