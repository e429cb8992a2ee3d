// Vertex data moved between chunks: interpolation along edges and over triangles, copies, and
// loading of vertex data stored with another layout.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/VertexType.h"

namespace {

using namespace Brov;

using PNTChunk = GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;
using PlainPCTChunk = GeometryChunkTemplate<PackedVertexPCT, GeometryChunkSingleStream>;

// Owns the creation reference of a chunk that has vertices only, and resolves its vertex type at
// once, so the tests can name items right after construction. The tests declare the display first,
// so it outlives the chunks.
template <class C>
struct DisplayChunk {
  DisplayChunk(SoftwareDisplay& display, uint32_t vertices) : chunk(new C(vertices, 0, 0, 0, GeometryChunk::kTriangleList)) {
    chunk->ResolveVertexType(&display);
  }
  ~DisplayChunk() { chunk->Release(); }
  C* operator->() const { return chunk; }
  C& operator*() const { return *chunk; }
  C* chunk;
};

VertexItemList Items(std::initializer_list<VertexItemType> types) {
  VertexItemList list;
  for (VertexItemType t : types) list.Add(t);
  return list;
}

// Returns the first record of stream 0; both chunk types keep whole vertices in that single
// stream, so the result can be indexed by vertex.
PackedVertexPNT* Records(PNTChunk* chunk) { return static_cast<PackedVertexPNT*>(chunk->GetVertexData(0, 0)); }
PackedVertexPCT* Records(PlainPCTChunk* chunk) { return static_cast<PackedVertexPCT*>(chunk->GetVertexData(0, 0)); }

// Compares bytes, with no tolerance, so even a rounding error in the last bit of one float fails.
void ExpectSame(const PackedVertexPNT& got, const PackedVertexPNT& want, const char* what) {
  EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << what;
}

// Source vertices 0 (A), 1 (B) and 2 (C) with values that do not add up exactly in floats.
void FillSource(PNTChunk* source) {
  PackedVertexPNT* v = Records(source);
  v[0] = PackedVertexPNT{Vector3(0.1f, 0.7f, 0.3f), Vector3(0.3f, 0.1f, 0.9f), Vector2(0.1f, 0.2f)};
  v[1] = PackedVertexPNT{Vector3(2.3f, 0.9f, 1.7f), Vector3(0.7f, 0.6f, 0.2f), Vector2(0.3f, 0.7f)};
  // C shares x and z with A, so the edge from A to C runs along y alone, which keeps the halfway
  // point below easy to work out.
  v[2] = PackedVertexPNT{Vector3(0.1f, 3.1f, 0.3f), Vector3(0.0f, 0.0f, 1.0f), Vector2(0.9f, 0.9f)};
}

// The numbers after the source are the two ends and the target record. A point on an end must give
// that end bit for bit, which a blend that rounds could miss.
TEST(GeometryChunkTransferInterpolate, PointOnAnEndGivesThatEndExactly) {
  SoftwareDisplay display;
  DisplayChunk<PNTChunk> source(display, 3);
  FillSource(source.chunk);
  DisplayChunk<PNTChunk> target(display, 2);
  const VertexItemList all = Items({VIT_POSITION, VIT_NORMAL, VIT_TEXTURE0});
  const PackedVertexPNT* s = Records(source.chunk);
  target->InterpolateChunkData(source.chunk, 0, 1, 0, s[1].position, all, 0);
  target->InterpolateChunkData(source.chunk, 0, 1, 1, s[0].position, all, 0);
  ExpectSame(Records(target.chunk)[0], s[1], "on b");
  ExpectSame(Records(target.chunk)[1], s[0], "on a");
  EXPECT_TRUE(target->GetVertexDataDirty(0, 0));

  // Halfway by distance (the point is not projected onto the edge).
  target->InterpolateChunkData(source.chunk, 0, 2, 0, Vector3(0.1f, 1.9f, 0.3f), all, 0);
  // The edge goes from y = 0.7 to 3.1, so y = 1.9 is 1.2 from each end and the weight is 1.2 / 2.4
  // = 0.5. Texture x is then halfway between 0.1 and 0.9.
  EXPECT_NEAR(Records(target.chunk)[0].texture0.x, 0.5f, 1e-5f);
}

// An edge of length zero has no ratio of distances to divide by. The result is the first end's
// values, 0.1 and 0.2, however far away the point is; the second end would give 0.3 and 0.7.
TEST(GeometryChunkTransferInterpolate, CoincidentEndsGiveTheFirst) {
  SoftwareDisplay display;
  DisplayChunk<PNTChunk> source(display, 3);
  FillSource(source.chunk);
  Records(source.chunk)[1].position = Records(source.chunk)[0].position;
  DisplayChunk<PNTChunk> target(display, 1);
  target->InterpolateChunkData(source.chunk, 0, 1, 0, Vector3(5, 5, 5), Items({VIT_TEXTURE0}), 0);
  EXPECT_EQ(Records(target.chunk)[0].texture0.x, 0.1f);
  EXPECT_EQ(Records(target.chunk)[0].texture0.y, 0.2f);
}

TEST(GeometryChunkTransferInterpolate, ListedItemsOnlyButAllStreamsDirty) {
  SoftwareDisplay display;
  DisplayChunk<PlainPCTChunk> source(display, 2);
  DisplayChunk<PlainPCTChunk> target(display, 1);
  Records(source.chunk)[0] = PackedVertexPCT{Vector3(0, 0, 0), 0x11223344u, Vector2(0.5f, 0.5f)};
  Records(source.chunk)[1] = PackedVertexPCT{Vector3(2, 0, 0), 0x55667788u, Vector2(0.7f, 0.7f)};
  Records(target.chunk)[0] = PackedVertexPCT{Vector3(9, 9, 9), 0xAABBCCDDu, Vector2(0.25f, 0.75f)};
  // The first component weighs the first source vertex and the second the other one, so position x
  // is 0.5 x 0 + 0.5 x 2 = 1.
  const Vector2 half(0.5f, 0.5f);
  target->InterpolateAllChunkData(source.chunk, 0, 1, &half, 0, 1, Items({VIT_POSITION}), 0);
  EXPECT_EQ(Records(target.chunk)[0].position.x, 1.0f);
  EXPECT_EQ(Records(target.chunk)[0].color, 0xAABBCCDDu);
  EXPECT_EQ(Records(target.chunk)[0].texture0.y, 0.75f);
  // The dirty flag belongs to the stream and not to an item, so writing the position alone is
  // enough to set it.
  EXPECT_TRUE(target->GetVertexDataDirty(0, 0));
}

// Each byte is weighted by itself. For the half weights, 0xFF with 0x00 gives 127.5 and 0xFF with
// 0x01 gives 128; blending the colour as one integer would let one byte spill into the next.
TEST(GeometryChunkTransferInterpolate, PackedColoursCombineByteByByte) {
  SoftwareDisplay display;
  DisplayChunk<PlainPCTChunk> source(display, 2);
  DisplayChunk<PlainPCTChunk> target(display, 3);
  Records(source.chunk)[0].color = 0x00FF00FFu;
  Records(source.chunk)[1].color = 0xFF01FF00u;
  const Vector2 weights[3] = {Vector2(0.5f, 0.5f), Vector2(1.0f, 0.0f), Vector2(0.0f, 1.0f)};
  target->InterpolateAllChunkData(source.chunk, 0, 1, weights, 0, 3, Items({VIT_COLOR0}), 0);
  EXPECT_EQ(Records(target.chunk)[0].color, 0x7F807F7Fu);  // 127.5 -> 127, 128 -> 128, no carries
  EXPECT_EQ(Records(target.chunk)[1].color, 0x00FF00FFu);
  EXPECT_EQ(Records(target.chunk)[2].color, 0xFF01FF00u);
}

TEST(GeometryChunkTransferInterpolate, ItemsOfDifferentShapeAreSkipped) {
  SoftwareDisplay display;
  DisplayChunk<PNTChunk> source(display, 3);
  FillSource(source.chunk);
  DisplayChunk<PNTChunk> target(display, 1);
  // The target's own type describes "Texture0" with three floats.
  VertexType* type = new VertexType(kProgramVertexTypeID);
  type->CreateStreams(1);
  type->CreateItems(0, 3);
  type->AddItem(0, VIT_POSITION);
  type->AddItem(0, VIT_NORMAL);
  type->AddItem(0, VIT_TEXTURE0, 3);
  target->SetVertexType(type, 0);
  type->Release();
  // The value 4 does not occur in the source, so it shows whether the item was touched. The normal
  // is copied all the same, because the skip applies to single items.
  Records(target.chunk)[0].texture0 = Vector2(4, 4);
  target->CopyChunkData(source.chunk, 1, 0, 1, Items({VIT_TEXTURE0, VIT_NORMAL}), 0);
  EXPECT_EQ(Records(target.chunk)[0].texture0.x, 4.0f);
  EXPECT_EQ(Records(target.chunk)[0].normal.x, 0.7f);
}

TEST(GeometryChunkTransferInterpolate, TriangleWeightsFromOwnPositions) {
  SoftwareDisplay display;
  DisplayChunk<PNTChunk> source(display, 3);
  FillSource(source.chunk);
  DisplayChunk<PNTChunk> target(display, 2);
  const PackedVertexPNT* s = Records(source.chunk);
  // The weights are worked out from the target's positions, so these must be set before the call.
  // Position is not among the listed items and so stays as set.
  Records(target.chunk)[0].position = s[1].position;  // on b: weights (0, 1, 0)
  Records(target.chunk)[1].position = s[2].position;  // on c: weights (0, 0, 1)
  target->InterpolateAllChunkData(source.chunk, 0, 1, 2, Items({VIT_NORMAL, VIT_TEXTURE0}), 0);
  EXPECT_NEAR(Records(target.chunk)[0].normal.x, 0.7f, 1e-5f);
  EXPECT_NEAR(Records(target.chunk)[0].texture0.y, 0.7f, 1e-5f);
  EXPECT_NEAR(Records(target.chunk)[1].texture0.x, 0.9f, 1e-5f);

  // Two equal corners: the vertices stay as they are.
  Records(source.chunk)[2].position = s[0].position;
  // Without area the triangle gives no weights. The value 8 is a marker: this vertex still lies on
  // b, so an ordinary result would have been 0.3.
  Records(target.chunk)[0].texture0 = Vector2(8, 8);
  target->InterpolateAllChunkData(source.chunk, 0, 1, 2, Items({VIT_TEXTURE0}), 0);
  EXPECT_EQ(Records(target.chunk)[0].texture0.x, 8.0f);
}

TEST(GeometryChunkTransferInterpolate, EdgeWeightsFromOwnPositionsAndCopies) {
  SoftwareDisplay display;
  DisplayChunk<PNTChunk> source(display, 3);
  FillSource(source.chunk);
  DisplayChunk<PNTChunk> target(display, 2);
  const PackedVertexPNT* s = Records(source.chunk);
  // Each vertex sits exactly on one end of the edge, so it gets that end's texture coordinates
  // without rounding.
  Records(target.chunk)[0].position = s[0].position;
  Records(target.chunk)[1].position = s[1].position;
  target->InterpolateAllChunkData(source.chunk, 0, 1, Items({VIT_TEXTURE0}), 0);
  EXPECT_EQ(Records(target.chunk)[0].texture0.y, 0.2f);
  EXPECT_EQ(Records(target.chunk)[1].texture0.y, 0.7f);

  // This form takes one source vertex and one factor for each target vertex: 1 x 0.9 = 0.9 and 0.5
  // x 0.9 = 0.45.
  const float single[2] = {1.0f, 0.5f};
  target->InterpolateAllChunkData(source.chunk, 2, single, Items({VIT_TEXTURE0}), 0);
  EXPECT_EQ(Records(target.chunk)[0].texture0.x, 0.9f);
  EXPECT_NEAR(Records(target.chunk)[1].texture0.x, 0.45f, 1e-6f);

  // The copy starts at source vertex 1 and target vertex 0 and covers two vertices, so 1 goes to 0
  // and 2 goes to 1.
  target->CopyChunkData(source.chunk, 1, 0, 2, Items({VIT_POSITION, VIT_NORMAL, VIT_TEXTURE0}), 0);
  ExpectSame(Records(target.chunk)[0], s[1], "copy 0");
  ExpectSame(Records(target.chunk)[1], s[2], "copy 1");
}

// ---- Stored layouts

GeometryStreamType Stream(uint32_t stride, std::initializer_list<GeometryStreamType::Item> items) {
  // Puts the description together without checking it, so the tests can also build layouts that do
  // not fit their stride.
  GeometryStreamType s;
  s.stride = stride;
  for (const auto& item : items) s.items.Add(item);
  return s;
}

GeometryStreamLayout StreamLayout(const GeometryStreamType& stream) {
  GeometryStreamLayout layout;
  layout.Add(stream);
  return layout;
}

// Offsets 0, 12 and 24 with a stride of 32 match the chunk's own records. The normal at 20 is the
// one that differs, which makes a layout inexact.
const GeometryStreamType::Item kPosition{PString("Position"), DVIDT_FLOAT, 3, 0};
const GeometryStreamType::Item kNormalAt12{PString("Normal"), DVIDT_FLOAT, 3, 12};
const GeometryStreamType::Item kNormalAt20{PString("Normal"), DVIDT_FLOAT, 3, 20};
const GeometryStreamType::Item kTexture{PString("Texture0"), DVIDT_FLOAT, 2, 24};

// Only descriptions are compared; no vertex data is read. An exact layout wins even when partial
// matches come before it, and among partial ones two shared items beat one.
TEST(GeometryChunkTransferLoad, ChoosesExactAtOnceElseFirstBest) {
  SoftwareDisplay display;
  DisplayChunk<PNTChunk> chunk(display, 1);
  struct Case {
    const char* what;
    std::vector<GeometryStreamType> candidates;
    bool found;
    uint32_t chosen;
    bool exact;
  } cases[] = {
      {"exact after partial ones",
       {Stream(40, {kPosition}), Stream(40, {kPosition, kNormalAt20, kTexture}),
        Stream(32, {kPosition, kNormalAt12, kTexture})},
       true, 2, true},
      {"equal scores: the first", {Stream(40, {kPosition, kNormalAt20}), Stream(40, {kNormalAt20, kTexture})}, true, 0,
       false},
      {"higher score wins", {Stream(40, {kPosition}), Stream(40, {kNormalAt20, kTexture})}, true, 1, false},
      {"nothing shared", {Stream(8, {GeometryStreamType::Item{PString("Weights2"), DVIDT_FLOAT, 2, 0}})}, false, 77,
       false},
  };
  for (const Case& c : cases) {
    GeometryStreamLayouts candidates;
    for (const GeometryStreamType& s : c.candidates) candidates.Add(StreamLayout(s));
    // The value 77 is no valid candidate here, so it shows that nothing is written when no layout
    // fits. The exact flag starts out true because it must be set to false even then.
    uint32_t chosen = 77;
    bool exact = true;
    EXPECT_EQ(chunk->GetLoadChunkDataType(candidates, chosen, exact), c.found) << c.what;
    EXPECT_EQ(chosen, c.chosen) << c.what;
    EXPECT_EQ(exact, c.exact) << c.what;
  }
}

// A stored vertex is 40 bytes or 10 floats, so float 5 is byte 20, where the stored normal begins.
// The filler of -1 marks all floats that no item describes.
TEST(GeometryChunkTransferLoad, MovesItemsToTheChunksOffsets) {
  SoftwareDisplay display;
  DisplayChunk<PNTChunk> chunk(display, 2);
  std::vector<float> stored(20, -1.0f);  // two 40-byte vertices
  for (int v = 0; v < 2; ++v) {
    stored[v * 10 + 0] = float(v);  // position x at 0
    stored[v * 10 + 5] = 0.5f;      // normal at byte 20
    stored[v * 10 + 6] = 0.25f;
    stored[v * 10 + 7] = float(v + 1);
  }
  // One pointer for each stored stream, in the order of the layout.
  const void* data[1] = {stored.data()};
  ASSERT_TRUE(chunk->LoadChunkData(StreamLayout(Stream(40, {kPosition, kNormalAt20})), data));
  const PackedVertexPNT* r = Records(chunk.chunk);
  EXPECT_EQ(r[1].position.x, 1.0f);
  EXPECT_EQ(r[1].normal.x, 0.5f);  // offset 12 of 32
  EXPECT_EQ(r[1].normal.z, 2.0f);
  // The chunk's own zero is still there; a copy of the whole record would have brought in -1 or
  // part of the normal.
  EXPECT_EQ(r[0].texture0.x, 0.0f);  // not stored: untouched
}

// The position item comes first in each layout, and in the last two it would fit by itself. It
// must still not be copied, so all items have to be checked before the first write.
TEST(GeometryChunkTransferLoad, CraftedStoredLayoutsAreRefusedWhole) {
  SoftwareDisplay display;
  std::vector<float> stored(20, 3.0f);
  const void* data[1] = {stored.data()};
  // In the second case the normal ends at 12 + 12 = 24, past the stride of 20. In the third the
  // offset alone is far beyond the stride of 40.
  struct Case {
    const char* what;
    GeometryStreamType stream;
  } cases[] = {
      {"stride 0", Stream(0, {kPosition})},
      {"item past its stride", Stream(20, {kPosition, kNormalAt12})},
      {"offset far out", Stream(40, {kPosition, GeometryStreamType::Item{PString("Normal"), DVIDT_FLOAT, 3, 0xFFFFFFF0u}})},
  };
  for (const Case& c : cases) {
    DisplayChunk<PNTChunk> chunk(display, 2);
    EXPECT_FALSE(chunk->LoadChunkData(StreamLayout(c.stream), data)) << c.what;
    // The stored floats are all 3, so any copied position would show up as 3 instead of 0.
    EXPECT_EQ(Records(chunk.chunk)[1].position.x, 0.0f) << c.what;  // nothing copied
  }
}

}  // namespace
