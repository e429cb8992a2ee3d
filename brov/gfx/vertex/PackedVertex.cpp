/*
 * Spells out where the items of each packed vertex record lie, and gathers the records into one
 * list that can be walked or searched by type id. One helper turns a short list of items and byte
 * offsets into a table indexed by item type, and each record type owns one such table. The list
 * rows then tie a record's id, letters and size to the address of its table. The offsets are
 * written by hand, so they must change together with the record's fields.
 */
#include "brov/gfx/PackedVertex.h"

namespace Brov {

namespace {

// One line of a record's description as MakeOffsets reads it: the table entry to fill and the byte
// where that item starts.
struct Placed {
  int item;
  int32_t offset;
};

// Every entry {-1, i}, then the record's items at their offsets.
template <size_t N>
constexpr VertexItemOffsetTable MakeOffsets(const Placed (&placed)[N]) {
  VertexItemOffsetTable table{};
  // An offset of -1 marks an item the record lacks; 0 could not, since position starts there. The
  // index kept beside it tells a reader walking the table which item an entry stands for.
  for (int i = 0; i < VIT_COUNT; ++i) table[i] = OffsetLookupCheck{-1, i};
  // Only the offset is overwritten, so the index set above stays. If an item were listed twice,
  // the later offset would win. The callers spell N out: were it larger than their list, the spare
  // elements would be {0, 0} and mark item 0 as present at byte 0.
  for (const Placed& p : placed) table[p.item].offset = p.offset;
  return table;
}

}  // namespace


// Position is three floats, 3 * 4 = 12 bytes, so whatever follows it starts at 12.
const VertexItemOffsetTable PackedVertexPN::vertexItemOffset = MakeOffsets<2>({{VIT_POSITION, 0}, {VIT_NORMAL, 12}});
const VertexItemOffsetTable PackedVertexPC::vertexItemOffset = MakeOffsets<2>({{VIT_POSITION, 0}, {VIT_COLOR0, 12}});
// The byte weights take 4 bytes together and so do the indices: 12 + 4 = 16, then 16 + 4 = 20 for
// the normal.
const VertexItemOffsetTable PackedVertexPWb4IN::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}});
const VertexItemOffsetTable PackedVertexPWb4IC::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}});
// One float weight is as wide as the four byte weights, so the offsets match PWb4IN and only the
// weight item differs.
const VertexItemOffsetTable PackedVertexPW1IN::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}});
// Each further float weight pushes the items behind it up by 4: the indices go to 12 + 2 * 4 = 20
// and the normal to 24.
const VertexItemOffsetTable PackedVertexPW2IN::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_NORMAL, 24}});
const VertexItemOffsetTable PackedVertexPW3IN::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_NORMAL, 28}});
// Four float weights take 16 bytes: 12 + 16 = 28 for the indices, then 32 for the normal.
const VertexItemOffsetTable PackedVertexPW4IN::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_NORMAL, 32}});
// Colour takes the normal's place at the same offset. Its smaller width, 4 bytes against 12,
// matters only to items placed after it.
const VertexItemOffsetTable PackedVertexPW1IC::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}});
const VertexItemOffsetTable PackedVertexPW2IC::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_COLOR0, 24}});
const VertexItemOffsetTable PackedVertexPW3IC::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_COLOR0, 28}});
const VertexItemOffsetTable PackedVertexPW4IC::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_COLOR0, 32}});
// The normal is three floats as well, so the texture coordinates start at 12 + 12 = 24.
const VertexItemOffsetTable PackedVertexPNT::vertexItemOffset = MakeOffsets<3>({{VIT_POSITION, 0}, {VIT_NORMAL, 12}, {VIT_TEXTURE0, 24}});
// After a 4-byte colour the texture coordinates start at 12 + 4 = 16.
const VertexItemOffsetTable PackedVertexPCT::vertexItemOffset = MakeOffsets<3>({{VIT_POSITION, 0}, {VIT_COLOR0, 12}, {VIT_TEXTURE0, 16}});
// With both present, colour comes before the normal: 12 + 4 = 16, then 16 + 12 = 28.
const VertexItemOffsetTable PackedVertexPCNT::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_COLOR0, 12}, {VIT_NORMAL, 16}, {VIT_TEXTURE0, 28}});
const VertexItemOffsetTable PackedVertexPWb4INT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}, {VIT_TEXTURE0, 32}});
const VertexItemOffsetTable PackedVertexPWb4ICT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_TEXTURE0, 24}});
// The same order behind byte weights: colour at 20, normal at 20 + 4 = 24, texture coordinates at
// 24 + 12 = 36.
const VertexItemOffsetTable PackedVertexPWb4ICNT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_NORMAL, 24}, {VIT_TEXTURE0, 36}});
const VertexItemOffsetTable PackedVertexPW1INT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}, {VIT_TEXTURE0, 32}});
const VertexItemOffsetTable PackedVertexPW2INT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_NORMAL, 24}, {VIT_TEXTURE0, 36}});
const VertexItemOffsetTable PackedVertexPW3INT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_NORMAL, 28}, {VIT_TEXTURE0, 40}});
// The widest weights with a normal: 32 + 12 = 44 for the texture coordinates.
const VertexItemOffsetTable PackedVertexPW4INT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_NORMAL, 32}, {VIT_TEXTURE0, 44}});
const VertexItemOffsetTable PackedVertexPW1ICT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_TEXTURE0, 24}});
const VertexItemOffsetTable PackedVertexPW2ICT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_COLOR0, 24}, {VIT_TEXTURE0, 28}});
const VertexItemOffsetTable PackedVertexPW3ICT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_COLOR0, 28}, {VIT_TEXTURE0, 32}});
const VertexItemOffsetTable PackedVertexPW4ICT::vertexItemOffset = MakeOffsets<5>({{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_COLOR0, 32}, {VIT_TEXTURE0, 36}});
// A texture coordinate pair is two floats, so the second set starts 8 bytes after the first: 24 +
// 8 = 32.
const VertexItemOffsetTable PackedVertexPNTT::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_NORMAL, 12}, {VIT_TEXTURE0, 24}, {VIT_TEXTURE1, 32}});
const VertexItemOffsetTable PackedVertexPCTT::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_COLOR0, 12}, {VIT_TEXTURE0, 16}, {VIT_TEXTURE1, 24}});
// Nothing in the table says how long the last item is; MakePackedVertexType takes that from the
// record's size.
const VertexItemOffsetTable PackedVertexPNTA::vertexItemOffset = MakeOffsets<4>({{VIT_POSITION, 0}, {VIT_NORMAL, 12}, {VIT_TEXTURE0, 24}, {VIT_ATTRIB3, 32}});
const VertexItemOffsetTable PackedVertexPWb4INTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}, {VIT_TEXTURE0, 32}, {VIT_TEXTURE1, 40}});
const VertexItemOffsetTable PackedVertexPWb4ICTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS4B, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_TEXTURE0, 24}, {VIT_TEXTURE1, 32}});
const VertexItemOffsetTable PackedVertexPW1INTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_NORMAL, 20}, {VIT_TEXTURE0, 32}, {VIT_TEXTURE1, 40}});
const VertexItemOffsetTable PackedVertexPW2INTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_NORMAL, 24}, {VIT_TEXTURE0, 36}, {VIT_TEXTURE1, 44}});
const VertexItemOffsetTable PackedVertexPW3INTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_NORMAL, 28}, {VIT_TEXTURE0, 40}, {VIT_TEXTURE1, 48}});
// The largest offset of these tables: 12 + 16 + 4 + 12 + 8 = 52.
const VertexItemOffsetTable PackedVertexPW4INTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_NORMAL, 32}, {VIT_TEXTURE0, 44}, {VIT_TEXTURE1, 52}});
const VertexItemOffsetTable PackedVertexPW1ICTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS1, 12}, {VIT_WEIGHTINDEX, 16}, {VIT_COLOR0, 20}, {VIT_TEXTURE0, 24}, {VIT_TEXTURE1, 32}});
const VertexItemOffsetTable PackedVertexPW2ICTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS2, 12}, {VIT_WEIGHTINDEX, 20}, {VIT_COLOR0, 24}, {VIT_TEXTURE0, 28}, {VIT_TEXTURE1, 36}});
const VertexItemOffsetTable PackedVertexPW3ICTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS3, 12}, {VIT_WEIGHTINDEX, 24}, {VIT_COLOR0, 28}, {VIT_TEXTURE0, 32}, {VIT_TEXTURE1, 40}});
const VertexItemOffsetTable PackedVertexPW4ICTT::vertexItemOffset = MakeOffsets<6>({{VIT_POSITION, 0}, {VIT_WEIGHTS4, 12}, {VIT_WEIGHTINDEX, 28}, {VIT_COLOR0, 32}, {VIT_TEXTURE0, 36}, {VIT_TEXTURE1, 44}});

namespace {

// Builds a row from the letters alone, pasting them into the record's type name and also keeping
// them as a string. The row stores the table's address and does not copy the table.
#define BROV_PACKED_LAYOUT(L) {PackedVertex##L::vertexTypeID, #L, sizeof(PackedVertex##L), &PackedVertex##L::vertexItemOffset}
// A record missing here can be found neither by walking the list nor by id, even though its offset
// table exists. Ids have to differ between rows, because the search stops at the first match.
const PackedVertexLayout kLayouts[] = {
    BROV_PACKED_LAYOUT(PN),
    BROV_PACKED_LAYOUT(PC),
    BROV_PACKED_LAYOUT(PWb4IN),
    BROV_PACKED_LAYOUT(PWb4IC),
    BROV_PACKED_LAYOUT(PW1IN),
    BROV_PACKED_LAYOUT(PW2IN),
    BROV_PACKED_LAYOUT(PW3IN),
    BROV_PACKED_LAYOUT(PW4IN),
    BROV_PACKED_LAYOUT(PW1IC),
    BROV_PACKED_LAYOUT(PW2IC),
    BROV_PACKED_LAYOUT(PW3IC),
    BROV_PACKED_LAYOUT(PW4IC),
    BROV_PACKED_LAYOUT(PNT),
    BROV_PACKED_LAYOUT(PCT),
    BROV_PACKED_LAYOUT(PCNT),
    BROV_PACKED_LAYOUT(PWb4INT),
    BROV_PACKED_LAYOUT(PWb4ICT),
    BROV_PACKED_LAYOUT(PWb4ICNT),
    BROV_PACKED_LAYOUT(PW1INT),
    BROV_PACKED_LAYOUT(PW2INT),
    BROV_PACKED_LAYOUT(PW3INT),
    BROV_PACKED_LAYOUT(PW4INT),
    BROV_PACKED_LAYOUT(PW1ICT),
    BROV_PACKED_LAYOUT(PW2ICT),
    BROV_PACKED_LAYOUT(PW3ICT),
    BROV_PACKED_LAYOUT(PW4ICT),
    BROV_PACKED_LAYOUT(PNTT),
    BROV_PACKED_LAYOUT(PCTT),
    BROV_PACKED_LAYOUT(PNTA),
    BROV_PACKED_LAYOUT(PWb4INTT),
    BROV_PACKED_LAYOUT(PWb4ICTT),
    BROV_PACKED_LAYOUT(PW1INTT),
    BROV_PACKED_LAYOUT(PW2INTT),
    BROV_PACKED_LAYOUT(PW3INTT),
    BROV_PACKED_LAYOUT(PW4INTT),
    BROV_PACKED_LAYOUT(PW1ICTT),
    BROV_PACKED_LAYOUT(PW2ICTT),
    BROV_PACKED_LAYOUT(PW3ICTT),
    BROV_PACKED_LAYOUT(PW4ICTT),
};
#undef BROV_PACKED_LAYOUT

}  // namespace

// Gives out the static array itself, so the pointer stays valid for the whole run and must not be
// freed.
const PackedVertexLayout* GetPackedVertexLayouts(uint32_t& count) {
  // Worked out from the array, so it follows when rows are added; it is 39 now.
  count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}

// Compares the id with each row in turn, which is cheap for a list this short but is still a
// linear search on each call.
const PackedVertexLayout* FindPackedVertexLayout(VertexTypeID id) {
  for (const PackedVertexLayout& layout : kLayouts)
    if (layout.id == id) return &layout;
  // An id that belongs to no packed record ends here, so callers have to expect null.
  return nullptr;
}

}  // namespace Brov
