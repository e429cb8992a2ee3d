// The packed-layout chunk templates: what a layout answers, shared and private vertex arrays,
// resizing and appending, the normal-keeping form and the static buffers.
#include <gtest/gtest.h>

#include <cstring>

#include "brov/gfx/GeometryChunkNmlTemplate.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/StaticBuffer.h"
#include "brov/gfx/VertexType.h"

namespace {

using namespace Brov;

using PNTChunk = GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;
using PCTChunk = GeometryChunkNmlTemplate<PackedVertexPCT, GeometryChunkSingleStream>;

// Owns one reference to a chunk and releases it at the end of the scope. CreateInstance and
// CreateChunk hand back the base class, so the constructor casts down without a check: C must be
// the chunk's real type. A null chunk is allowed and is not released.
template <class C>
struct HeldTemplate {
  explicit HeldTemplate(GeometryChunk* c) : chunk(static_cast<C*>(c)) {}
  ~HeldTemplate() {
    if (chunk) chunk->Release();
  }
  // A copy would release the same reference a second time.
  HeldTemplate(const HeldTemplate&) = delete;
  C* operator->() const { return chunk; }
  C* chunk;
};

// Makes a chunk whose face count follows from the indices, three to a triangle: 3 indices give 1
// face, 0 give none. The fourth constructor argument stays 0, so there are no face normals.
template <class C>
C* New(uint32_t vertices, uint32_t indices = 0, uint32_t flags = GeometryChunk::kTriangleList) {
  return new C(vertices, indices / 3, indices, 0, flags);
}

// Position and normal take 12 bytes each and the texture coordinates 8, which gives the offsets 0,
// 12 and 24 and a record of 32. Items the layout lacks and item numbers outside the range are
// answered alike: offset -1 and a null pointer with stride 0. Callers can thus test for an item
// without checking its number first.
TEST(GeometryChunkTemplateLayout, PNTAnswersItsOffsetsSizeAndPointers) {
  HeldTemplate<PNTChunk> chunk(New<PNTChunk>(2));
  const auto* base = static_cast<const unsigned char*>(chunk->GetVertexData(0, 0));
  struct Case {
    int item;
    int32_t offset;
  } cases[] = {{VIT_POSITION, 0}, {VIT_NORMAL, 12}, {VIT_TEXTURE0, 24}, {VIT_COLOR0, -1},
               {VIT_TEXTURE1, -1}, {-1, -1},         {VIT_COUNT, -1},    {1000, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(chunk->GetItemOffset(c.item, 0), c.offset) << c.item;
    // The cast to const picks the read-only form of GetVector2Ptr.
    const ConstVertexItemPtr<Vector2> p = static_cast<const PNTChunk*>(chunk.chunk)->GetVector2Ptr(c.item, 0);
    EXPECT_EQ(p.GetStride(), c.offset < 0 ? 0u : 32u) << c.item;
    EXPECT_EQ(static_cast<const void*>(p.GetAddress()), c.offset < 0 ? nullptr : base + c.offset) << c.item;
  }
  EXPECT_EQ(chunk->GetVertexSize(0), 32u);
  EXPECT_EQ(chunk->GetVertexTypeID(0), 18);
  EXPECT_TRUE(chunk->GetDWordPtr(VIT_COLOR0, 0).IsNull());
  EXPECT_EQ(chunk->GetDWordPtr(VIT_COLOR0, 0).GetStride(), 0u);
}

// The record holds position, colour and texture coordinates, 24 bytes with no room for a normal.
// The normals live in an array of their own, so GetItemOffset says -1 while GetVector3Ptr still
// gives a pointer, with stride 12 instead of 24. Code that looks for normals must therefore ask
// for the pointer, not the offset.
TEST(GeometryChunkTemplateLayout, NormalKeepingPCTLeadsNormalToItsOwnArray) {
  HeldTemplate<PCTChunk> chunk(New<PCTChunk>(3));
  EXPECT_EQ(chunk->GetItemOffset(VIT_NORMAL, 0), -1);
  EXPECT_EQ(chunk->GetVertexSize(0), 24u);
  const WritableVertexItemPtr<Vector3> normals = chunk->GetVector3Ptr(VIT_NORMAL, 0);
  const WritableVertexItemPtr<Vector3> positions = chunk->GetVector3Ptr(VIT_POSITION, 0);
  EXPECT_EQ(normals.GetStride(), 12u);
  EXPECT_EQ(positions.GetStride(), 24u);
  EXPECT_EQ(static_cast<void*>(positions.GetAddress()), chunk->GetVertexData(0, 0));
  EXPECT_EQ(chunk->GetNormalArrayCount(), 3u);
  normals[2] = Vector3(0, 1, 0);  // the records stay untouched
  const auto* bytes = static_cast<const unsigned char*>(chunk->GetVertexData(0, 0));
  // The records start zeroed, so a normal written into them by mistake would leave a nonzero byte.
  for (int i = 0; i < 3 * 24; ++i) ASSERT_EQ(bytes[i], 0) << i;
}

// Even without vertices the chunk has a counted block, so the data pointer is not null and cannot
// be used to tell whether there are vertices.
TEST(GeometryChunkTemplateArrays, EmptyChunkHasAnEmptyBlock) {
  HeldTemplate<PNTChunk> chunk(New<PNTChunk>(0));
  EXPECT_EQ(chunk->GetVertexArrayCount(), 0u);
  ASSERT_NE(chunk->GetVertexData(0, 0), nullptr);  // just behind the head
  EXPECT_EQ(chunk->GetVertexArrayReferences(), 1);
}

TEST(GeometryChunkTemplateArrays, InstancesShareUntilDuplicated) {
  SoftwareDisplay display;
  HeldTemplate<PCTChunk> source(New<PCTChunk>(2, 3));
  // Uploading at once clears the source's dirty marks, so that a mark found later on the instance
  // comes from the duplication.
  ASSERT_TRUE(source->CreateStaticBuffers(&display, true));
  HeldTemplate<PCTChunk> instance(source->CreateInstance());
  EXPECT_EQ(instance->GetVertexData(0, 0), source->GetVertexData(0, 0));
  EXPECT_EQ(source->GetVertexArrayReferences(), 2);
  EXPECT_EQ(source->GetNormalArrayReferences(), 2);
  EXPECT_EQ(instance->GetVertexArrayCount(), 2u);

  // One call splits both arrays, the vertices and the normals. Each count falls from 2 to 1 on the
  // source and starts at 1 on the instance.
  instance->DuplicateVertexArray(&display, 0, 0);
  EXPECT_NE(instance->GetVertexData(0, 0), source->GetVertexData(0, 0));
  EXPECT_EQ(source->GetVertexArrayReferences(), 1);
  EXPECT_EQ(instance->GetVertexArrayReferences(), 1);
  EXPECT_EQ(source->GetNormalArrayReferences(), 1);
  EXPECT_EQ(instance->GetNormalArrayReferences(), 1);
  // The instance's static vertex buffer was made again and waits for its upload.
  EXPECT_NE(instance->GetStaticVertexBuffer(0, 0), source->GetStaticVertexBuffer(0, 0));
  EXPECT_TRUE(instance->GetVertexDataDirty(0, 0));
  // The source keeps its buffer and its data, so it has nothing to upload.
  EXPECT_FALSE(source->GetVertexDataDirty(0, 0));

  // Marked not shared: DuplicateUnsharedArrays makes the private copy.
  HeldTemplate<PCTChunk> second(source->CreateInstance());
  second->SetVertexDataShared(0, 0, false);
  second->DuplicateUnsharedArrays(&display);
  EXPECT_NE(second->GetVertexData(0, 0), source->GetVertexData(0, 0));
}

TEST(GeometryChunkTemplateArrays, ResizeKeepsLeadingRecordsBothWays) {
  // One count below and one above the four records the chunk starts with.
  for (uint32_t count : {2u, 6u}) {
    HeldTemplate<PNTChunk> chunk(New<PNTChunk>(4));
    auto* v = static_cast<PackedVertexPNT*>(chunk->GetVertexData(0, 0));
    // The values run from 1 to 4, so a 0 found later can only be a record added by the resize.
    for (uint32_t i = 0; i < 4; ++i) v[i].position = Vector3(float(i + 1), 0, 0);
    // No display is passed, as the chunk has no static buffers that would have to be made again.
    chunk->ResizeVertexArray(nullptr, count, 0, 0);
    EXPECT_EQ(chunk->GetNumVertices(), count);
    EXPECT_EQ(chunk->GetMaxVertices(), count);
    // The pointer is fetched again because the resize may have moved the array.
    v = static_cast<PackedVertexPNT*>(chunk->GetVertexData(0, 0));
    // For 6 vertices the x values are 1, 2, 3, 4, 0, 0; for 2 they are 1, 2.
    for (uint32_t i = 0; i < count; ++i) EXPECT_EQ(v[i].position.x, i < 4 ? float(i + 1) : 0.0f) << count << i;
  }
}

// The normal array must grow in step with the vertices, whatever kind of chunk is appended.
// Normals already there stay in front, those of another normal-keeping chunk follow, and a chunk
// without normals adds zeros.
TEST(GeometryChunkTemplateArrays, NormalKeepingAppendKeepsOwnNormalsAndCopiesTheOthers) {
  SoftwareDisplay display;
  // Another normal-keeping chunk, and a chunk of the same layout without normals of its own.
  HeldTemplate<PCTChunk> target(New<PCTChunk>(2));
  HeldTemplate<PCTChunk> other(New<PCTChunk>(3));
  target->GetVector3Ptr(VIT_NORMAL, 0)[1] = Vector3(0, 0, 1);
  for (uint32_t i = 0; i < 3; ++i) other->GetVector3Ptr(VIT_NORMAL, 0)[i] = Vector3(float(i + 1), 0, 0);
  target->AppendChunk(&display, *other.chunk);
  ASSERT_EQ(target->GetNumVertices(), 5u);
  ASSERT_EQ(target->GetNormalArrayCount(), 5u);
  // The accessor is taken after the append, since the array may have moved.
  const WritableVertexItemPtr<Vector3> n = target->GetVector3Ptr(VIT_NORMAL, 0);
  EXPECT_EQ(n[1].z, 1.0f);
  // The target had two vertices, so normal i of the other chunk lands in slot 2 + i.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(n[2 + i].x, float(i + 1)) << i;

  using PlainPCT = GeometryChunkTemplate<PackedVertexPCT, GeometryChunkSingleStream>;
  HeldTemplate<PlainPCT> plain(New<PlainPCT>(1));
  // The last slot gets a new value first, to show that the second append keeps it and writes zeros
  // just behind it.
  target->GetVector3Ptr(VIT_NORMAL, 0)[4] = Vector3(0, 1, 0);
  target->AppendChunk(&display, *plain.chunk);
  ASSERT_EQ(target->GetNumVertices(), 6u);
  EXPECT_EQ(target->GetVector3Ptr(VIT_NORMAL, 0)[4].y, 1.0f);
  EXPECT_EQ(target->GetVector3Ptr(VIT_NORMAL, 0)[5].y, 0.0f);  // zero normals for the new vertex
}

// A display that makes vertex buffers but no index buffers.
class NoIndexBuffers : public SoftwareDisplay {
 public:
  // Null is how a display refuses a buffer.
  StaticBuffer* CreateStaticIndexBuffer(uint32_t) override { return nullptr; }
};

// A dynamic part gets no static buffer and no dirty mark, and its absence does not make
// CreateStaticBuffers fail. With false as the second argument the buffers are made but not filled:
// the marks stay set until UpdateStaticBuffers loads them.
TEST(GeometryChunkTemplateBuffers, UploadNowOrLaterAndTheFlagsThatStopThem) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool vertexBuffer, indexBuffer;
  } cases[] = {
      {"both static", 0, true, true},
      {"vertices dynamic", GeometryChunk::kVertexDynamic, false, true},
      {"indices dynamic", GeometryChunk::kIndexDynamic, true, false},
  };
  for (const Case& c : cases) {
    SoftwareDisplay display;
    HeldTemplate<PNTChunk> chunk(New<PNTChunk>(3, 3, GeometryChunk::kTriangleList | c.flags));
    ASSERT_TRUE(chunk->CreateStaticBuffers(&display, false)) << c.what;
    EXPECT_EQ(chunk->GetStaticVertexBuffer(0, 0) != nullptr, c.vertexBuffer) << c.what;
    EXPECT_EQ(chunk->GetStaticIndexBuffer(0) != nullptr, c.indexBuffer) << c.what;
    EXPECT_EQ(chunk->GetVertexDataDirty(0, 0), c.vertexBuffer) << c.what;
    EXPECT_EQ(chunk->GetIndexDataDirty(), c.indexBuffer) << c.what;
    EXPECT_EQ(display.CountOf(DisplayCallKind::LoadVertexBuffer) + display.CountOf(DisplayCallKind::LoadIndexBuffer),
              0u);
    auto* v = static_cast<PackedVertexPNT*>(chunk->GetVertexData(0, 0));
    // This change comes after the buffer was made and before the upload, so the comparison below
    // shows that the upload reads the current records.
    v[2].texture0 = Vector2(0.5f, 0.25f);
    ASSERT_TRUE(chunk->UpdateStaticBuffers(&display)) << c.what;
    EXPECT_FALSE(chunk->GetVertexDataDirty(0, 0)) << c.what;
    EXPECT_FALSE(chunk->GetIndexDataDirty()) << c.what;
    if (c.vertexBuffer) {
      EXPECT_EQ(std::memcmp(chunk->GetStaticVertexBuffer(0, 0)->GetData(), v, 3 * 32), 0) << c.what;
    }
    // A part without a buffer must not cause a load either.
    EXPECT_EQ(display.CountOf(DisplayCallKind::LoadVertexBuffer), c.vertexBuffer ? 1u : 0u) << c.what;
    EXPECT_EQ(display.CountOf(DisplayCallKind::LoadIndexBuffer), c.indexBuffer ? 1u : 0u) << c.what;
  }
}

TEST(GeometryChunkTemplateBuffers, RefusedIndexBufferFailsAndKeepsTheVertexBuffer) {
  NoIndexBuffers display;
  // The flags ask for a static index buffer even though there are no indices, so the refusal
  // counts as a failure.
  HeldTemplate<PNTChunk> chunk(New<PNTChunk>(3, 0));  // static indices, no index array
  EXPECT_FALSE(chunk->CreateStaticBuffers(&display, true));
  // The vertex buffer was made before the index buffer was refused and is not taken back. A false
  // result therefore does not mean that the chunk has no buffers.
  EXPECT_NE(chunk->GetStaticVertexBuffer(0, 0), nullptr);
  EXPECT_EQ(chunk->GetStaticIndexBuffer(0), nullptr);
  // No display static buffers at all.
  DisplayProfile profile;
  profile.staticBuffers = false;
  SoftwareDisplay none(profile);
  HeldTemplate<PNTChunk> other(New<PNTChunk>(3, 3));
  EXPECT_FALSE(other->CreateStaticBuffers(&none, true));
  // With no buffers to fill, the update must report failure too, not success for having nothing to
  // do.
  EXPECT_FALSE(other->UpdateStaticBuffers(&none));
}

// The arguments are vertices, faces, indices and face normals. The new chunk takes over the flags,
// and as the dirty mark is one of them it starts marked. Its array is its own, unlike that of an
// instance.
TEST(GeometryChunkTemplateBuffers, CreateChunkPassesFlagsOnWithoutData) {
  HeldTemplate<PNTChunk> chunk(New<PNTChunk>(3, 3));
  chunk->SetVertexDataDirty(true, 0, 0);
  HeldTemplate<PNTChunk> made(chunk->CreateChunk(5, 1, 3, 1));
  ASSERT_NE(made.chunk, nullptr);
  EXPECT_TRUE(made->GetVertexDataDirty(0, 0));
  EXPECT_EQ(made->GetFlags(), chunk->GetFlags());
  EXPECT_EQ(made->GetNumVertices(), 5u);
  EXPECT_EQ(made->GetMaxIndices(), 3u);
  EXPECT_EQ(made->GetNumFaceNormals(), 1u);
  EXPECT_NE(made->GetVertexData(0, 0), chunk->GetVertexData(0, 0));
}

// ---- Every layout of both templates through one life.

template <class C>
class EveryLayout : public ::testing::Test {};

// Each macro ends its entry with a comma, so the two record lists can follow one another. The last
// entry of the type list is written out by hand because it must have no comma behind it.
#define BROV_PLAIN(V) GeometryChunkTemplate<V, GeometryChunkSingleStream>,
#define BROV_NML(V) GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>,
using AllChunks = ::testing::Types<BROV_PACKED_VERTEX_RECORDS(BROV_PLAIN) BROV_PACKED_VERTEX_COLOUR_RECORDS(BROV_NML)
                                       GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>>;
#undef BROV_PLAIN
#undef BROV_NML
TYPED_TEST_SUITE(EveryLayout, AllChunks);

// The steps build on each other: the instance first shares the source's array, then gets its own,
// shrinks to 2 vertices, grows to 5 by the append and is uploaded. The source is never changed
// after it is filled, so it serves as the reference throughout.
TYPED_TEST(EveryLayout, CreateFillInstanceDuplicateResizeAppendUpload) {
  SoftwareDisplay display;
  HeldTemplate<TypeParam> chunk(New<TypeParam>(3, 3));
  const uint32_t size = chunk->GetVertexSize(0);
  ASSERT_EQ(chunk->ResolveVertexType(&display)->GetStream(0)->stride, size);
  auto* bytes = static_cast<unsigned char*>(chunk->GetVertexData(0, 0));
  // Byte i holds i + 1, so a record copied to the wrong place does not match. Read as floats the
  // values mean nothing, which is why the records are compared as bytes.
  for (uint32_t i = 0; i < 3 * size; ++i) bytes[i] = static_cast<unsigned char>(i + 1);
  const uint16_t indices[3] = {0, 1, 2};
  std::copy(indices, indices + 3, chunk->GetIndexArray());
  // True for layouts with a normal in the record and for those that keep it in an array of their
  // own.
  const bool normals = !chunk->GetVector3Ptr(VIT_NORMAL, 0).IsNull();
  // Where the normal is part of the record this overwrites some of the pattern. The comparisons
  // still hold, because bytes points at the same memory.
  if (normals) chunk->GetVector3Ptr(VIT_NORMAL, 0)[1] = Vector3(0, 0, 1);

  HeldTemplate<TypeParam> instance(chunk->CreateInstance());
  EXPECT_EQ(instance->GetVertexData(0, 0), chunk->GetVertexData(0, 0));
  instance->DuplicateVertexArray(&display, 0, 0);
  ASSERT_NE(instance->GetVertexData(0, 0), chunk->GetVertexData(0, 0));
  EXPECT_EQ(std::memcmp(instance->GetVertexData(0, 0), bytes, 3 * size), 0);
  if (normals) {
    EXPECT_EQ(instance->GetVector3Ptr(VIT_NORMAL, 0)[1].z, 1.0f);
  }

  instance->ResizeVertexArray(&display, 2, 0, 0);
  instance->AppendChunk(&display, *chunk.chunk);
  ASSERT_EQ(instance->GetNumVertices(), 5u);
  // Fetched after the append, as both the resize and the append may move the array.
  const auto* grown = static_cast<const unsigned char*>(instance->GetVertexData(0, 0));
  EXPECT_EQ(std::memcmp(grown, bytes, 2 * size), 0);
  // The two records kept by the resize come first, then the three of the appended chunk.
  EXPECT_EQ(std::memcmp(grown + 2 * size, bytes, 3 * size), 0);
  if (normals) {
    // Normal 1 of the source lands behind the two kept vertices, in slot 3.
    EXPECT_EQ(instance->GetVector3Ptr(VIT_NORMAL, 0)[3].z, 1.0f);
  }
  // Appended indices are raised by the vertex count before the append: the source's last index 2
  // becomes 2 + 2. The instance's own three indices stay in front, so it stands at place 5.
  EXPECT_EQ(instance->GetIndexArray()[5], 4);

  ASSERT_TRUE(instance->CreateStaticBuffers(&display, true));
  // The buffer must hold the five vertices of the grown array, not the size the chunk had when it
  // was made.
  EXPECT_EQ(std::memcmp(instance->GetStaticVertexBuffer(0, 0)->GetData(), grown, 5 * size), 0);
  EXPECT_FALSE(instance->GetVertexDataDirty(0, 0));
  EXPECT_FALSE(instance->GetIndexDataDirty());
}

}  // namespace
