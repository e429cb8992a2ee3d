// The geometry chunk's own operations: properties, influence matrices, opacity and processor
// lighting, index and face blocks with append and resize, instances and the debug overlays.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "brov/base/Matrix4.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/GeometryChunkNmlTemplate.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/StaticBuffer.h"

namespace {

using namespace Brov;

using PNTChunk = GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;
using PCTChunk = GeometryChunkNmlTemplate<PackedVertexPCT, GeometryChunkSingleStream>;
using PCChunk = GeometryChunkNmlTemplate<PackedVertexPC, GeometryChunkSingleStream>;

// Holds the creation reference of a chunk.
template <class C>
struct HeldChunk {
  // Takes over the reference the chunk was created with and adds none, so the caller must not
  // release that reference as well.
  explicit HeldChunk(C* c) : chunk(c) {}
  ~HeldChunk() {
    if (chunk) chunk->Release();
  }
  // Empties the source, so that just one holder releases the chunk; the null test in the
  // destructor is there for holders emptied this way. With copying deleted, a holder can be
  // returned from a function but not duplicated.
  HeldChunk(HeldChunk&& other) noexcept : chunk(other.chunk) { other.chunk = nullptr; }
  HeldChunk(const HeldChunk&) = delete;
  C* operator->() const { return chunk; }
  C& operator*() const { return *chunk; }
  C* chunk;
};

// The counts go to the constructor unchanged. The default flags leave out kProcessorLighting, so
// the lighting tests have to pass it themselves.
template <class C>
HeldChunk<C> Make(uint32_t vertices, uint32_t primitives, uint32_t indices, uint32_t faceNormals,
             uint32_t flags = GeometryChunk::kTriangleList) {
  return HeldChunk<C>(new C(vertices, primitives, indices, faceNormals, flags));
}

// Wraps a chunk that already carries a reference for the caller, such as the result of
// CreateInstance. The cast is unchecked, so C must be the type the chunk was really made with.
template <class C>
HeldChunk<C> Adopt(GeometryChunk* chunk) {
  return HeldChunk<C>(static_cast<C*>(chunk));
}

// Every lookup here builds its own PString from the text or reuses shine; both must find the same
// entry. The refused second add must not reset the value, which is why 2.5 is read back only after
// it.
TEST(GeometryChunkProperties, AddSetAndGetByInternedName) {
  auto chunk = Make<PNTChunk>(0, 0, 0, 0);
  const PString shine("Shine");
  float value = -1.0f;
  EXPECT_TRUE(chunk->AddChunkProperty(shine));
  EXPECT_TRUE(chunk->SetChunkProperty(PString("Shine"), 2.5f));  // the same interned name
  EXPECT_FALSE(chunk->AddChunkProperty(shine));                  // exists: value kept
  ASSERT_TRUE(chunk->GetChunkProperty(shine, value));
  EXPECT_EQ(value, 2.5f);
  EXPECT_FALSE(chunk->SetChunkProperty(PString("Gloss"), 1.0f));  // new name: nothing added
  EXPECT_FALSE(chunk->HasChunkProperty(PString("Gloss")));
  // Several blocks of three.
  const char* names[] = {"P1", "P2", "P3", "P4", "P5"};
  // "Shine" is already there, so these five make six properties and fill the second block as well
  // as the first.
  for (const char* n : names) EXPECT_TRUE(chunk->AddChunkProperty(PString(n)));
  // The name added last lies beyond the first block, so finding it shows that the search goes on
  // into later blocks.
  EXPECT_TRUE(chunk->SetChunkProperty(PString("P5"), 5.0f));
  ASSERT_TRUE(chunk->GetChunkProperty(PString("P5"), value));
  EXPECT_EQ(value, 5.0f);
}

// Slots are handed out in the order in which bones are first named: bone 7 gets slot 0 and bone 3
// slot 1. Asking again for a known bone returns its slot without using up a new one.
TEST(GeometryChunkInfluence, SlotsByBoneGrowthAndReset) {
  auto chunk = Make<PNTChunk>(0, 0, 0, 0);
  EXPECT_EQ(chunk->AddInfluenceMatrix(7), 0);
  EXPECT_EQ(chunk->AddInfluenceMatrix(3), 1);
  EXPECT_EQ(chunk->AddInfluenceMatrix(7), 0);  // the same bone twice: the same slot
  Matrix4 m;
  m.SetIdentity();
  EXPECT_TRUE(chunk->AssignInfluenceMatrix(3, &m));  // by bone: fills slot 1
  // The slot holds the address of the matrix and not a copy, so the matrix must live as long as
  // the slot is used. A slot without an assignment holds null, as slot 0 does here.
  EXPECT_EQ(chunk->GetInfluenceMatrix(1)->matrix, &m);
  EXPECT_EQ(chunk->GetInfluenceMatrix(0)->matrix, nullptr);
  EXPECT_FALSE(chunk->AssignInfluenceMatrix(1, &m));  // slot number 1 is not a bone
  EXPECT_EQ(chunk->GetInfluenceMatrixCapacity(), 128u);
  // Two slots are taken already, so the loop adds bones 100 to 225 and stops with exactly 128. A
  // full array must not grow yet; growth comes with the next new bone.
  for (int bone = 100; chunk->GetNumInfluenceMatrices() < 128; ++bone) chunk->AddInfluenceMatrix(bone);
  EXPECT_EQ(chunk->GetInfluenceMatrixCapacity(), 128u);
  EXPECT_EQ(chunk->AddInfluenceMatrix(1000), 128);  // the 129th distinct bone
  EXPECT_EQ(chunk->GetInfluenceMatrixCapacity(), 256u);
  // The reset drops the entries but keeps the storage, so a chunk filled again to the same size
  // needs no new allocation.
  chunk->ResetMatrixArray();
  EXPECT_EQ(chunk->GetNumInfluenceMatrices(), 0u);
  EXPECT_EQ(chunk->GetInfluenceMatrixCapacity(), 256u);
}

// The vertex pointer is fetched once and read again after SetOpacity, so the colours have to be
// changed in place, in the same block.
TEST(GeometryChunkColours, OpacityReplacesOnlyAlphaAndMarksDirty) {
  auto chunk = Make<PCTChunk>(2, 0, 0, 0);
  auto* v = static_cast<PackedVertexPCT*>(chunk->GetVertexData(0, 0));
  v[0].color = 0xFFFFFFFFu;
  // The three colour bytes differ from one another, so a change that moved or touched anything
  // below the alpha byte would show.
  v[1].color = 0xFF102030u;
  chunk->SetOpacity(nullptr, 0.5f);
  EXPECT_EQ(chunk->GetOpacity(), 0.5f);
  EXPECT_EQ(v[0].color, 0x7FFFFFFFu);  // 0.5 x 255 truncated into the alpha byte
  EXPECT_EQ(v[1].color, 0x7F102030u);
  EXPECT_TRUE(chunk->GetVertexDataDirty(0, 0));

  auto plain = Make<PNTChunk>(2, 0, 0, 0);  // no "Color0": only the value is kept
  plain->SetOpacity(nullptr, 0.25f);
  EXPECT_EQ(plain->GetOpacity(), 0.25f);
  EXPECT_FALSE(plain->GetVertexDataDirty(0, 0));
}

// Makes the same call on a chunk with kProcessorLighting and on one without. The first gets the
// new colour under its old alpha of 0x80, the second keeps its whole colour.
TEST(GeometryChunkColours, ResetToAmbientWritesEmissivePlusAmbientAndKeepsAlpha) {
  Material* material = new Material();
  // Works on a copy of the material's values, which take effect only when
  // SetDisplayMaterialProperties hands them back.
  DisplayMaterial dm = material->GetDisplayMaterial();
  dm.emissive = Color(0.2f, 0.0f, 0.0f, 1.0f);
  dm.ambient = Color(0.5f, 1.0f, 0.0f, 1.0f);
  material->SetDisplayMaterialProperties(dm);
  const Color ambient(0.4f, 0.2f, 1.0f, 1.0f);
  // red 0.2 + 0.5 x 0.4 = 0.4 -> 102 (0x66); green 1 x 0.2 -> 51 (0x33); blue 0.
  struct Case {
    uint32_t flags;
    // Red is in the low byte: 0x80003366 reads from the top as alpha 80, blue 00, green 33 and red
    // 66.
    uint32_t expected;
  } cases[] = {{GeometryChunk::kTriangleList | GeometryChunk::kProcessorLighting, 0x80003366u},
               {GeometryChunk::kTriangleList, 0x80ABCDEFu}};
  for (const Case& c : cases) {
    auto chunk = Make<PCChunk>(1, 0, 0, 0, c.flags);
    static_cast<PackedVertexPC*>(chunk->GetVertexData(0, 0))[0].color = 0x80ABCDEFu;
    chunk->ResetToAmbient(nullptr, material, ambient);
    EXPECT_EQ(static_cast<PackedVertexPC*>(chunk->GetVertexData(0, 0))[0].color, c.expected) << c.flags;
  }
  // Each chunk is released at the end of its pass through the loop, so no chunk is left when the
  // test gives up its reference to the material.
  material->Release();
}

// A light that records what a chunk hands it.
class RecordingLight : public DisplayLight {
 public:
  RecordingLight() : DisplayLight(DLIGHT_DIRECTIONAL) {}
  // Keeps addresses and strides, not the data behind them, so a test must compare them while the
  // chunk is still alive. No colour is written, which leaves the chunk's data as it was.
  void BatchCalculateDiffuse(Display*, int count, ConstVertexItemPtr<Vector3> positions,
                             ConstVertexItemPtr<Vector3> normals, WritableVertexItemPtr<uint32_t> colours,
                             const Matrix4&, const Matrix4&, const Material* material) const override {
    ++calls;
    seenCount = count;
    seen[0] = positions.GetAddress();
    seen[1] = normals.GetAddress();
    seen[2] = colours.GetAddress();
    strides[0] = positions.GetStride();
    strides[1] = normals.GetStride();
    seenMaterial = material;
  }
  // The overridden method is const, so all that it records has to be mutable. The entries of seen
  // are positions, normals and colours, in that order; strides covers only the first two.
  mutable int calls = 0;
  mutable int seenCount = 0;
  mutable const void* seen[3] = {};
  mutable uint32_t strides[2] = {};
  mutable const Material* seenMaterial = nullptr;
};

// Each chunk lives in a block of its own, so both are gone before the material is released at the
// end.
TEST(GeometryChunkColours, UpdateLightingHandsArraysOnlyWithProcessorLighting) {
  Matrix4 m;
  m.SetIdentity();
  Material* material = new Material();
  {
    auto lit = Make<PCChunk>(3, 0, 0, 0, GeometryChunk::kTriangleList | GeometryChunk::kProcessorLighting);
    RecordingLight light;
    lit->UpdateLighting(nullptr, light, material, m, m);
    ASSERT_EQ(light.calls, 1);
    EXPECT_EQ(light.seenCount, 3);
    const auto* records = static_cast<const unsigned char*>(lit->GetVertexData(0, 0));
    EXPECT_EQ(light.seen[0], records);                                          // positions
    EXPECT_EQ(light.seen[1], lit->GetVector3Ptr(VIT_NORMAL, 0).GetAddress());  // the normal array
    // Twelve bytes are three floats without a gap: the normals are not interleaved with the
    // records, whose colour already starts at byte 12.
    EXPECT_EQ(light.strides[1], 12u);
    EXPECT_EQ(light.seen[2], records + 12);  // colours
    EXPECT_EQ(light.seenMaterial, material);
    // Handing the light a writable colour pointer does not by itself mark the stream as changed.
    EXPECT_FALSE(lit->GetVertexDataDirty(0, 0));
  }
  {
    auto unlit = Make<PCChunk>(3, 0, 0, 0);
    RecordingLight light;
    unlit->UpdateLighting(nullptr, light, material, m, m);
    EXPECT_EQ(light.calls, 0);
  }
  material->Release();
}

// The appended vertices go behind the target's ten, so each appended index grows by 10: 2, 1, 3
// become 12, 11, 13. Face normals and primitive counts are joined in the same order, the target's
// own first.
TEST(GeometryChunkArrays, AppendOffsetsIndicesAndAddsCountsAndFaceNormals) {
  SoftwareDisplay display;
  auto target = Make<PNTChunk>(10, 2, 6, 2);
  auto other = Make<PNTChunk>(4, 2, 6, 2);
  const uint16_t own[6] = {0, 1, 2, 3, 4, 5};
  const uint16_t theirs[6] = {0, 1, 2, 2, 1, 3};
  std::copy(own, own + 6, target->GetIndexArray());
  std::copy(theirs, theirs + 6, other->GetIndexArray());
  for (uint32_t i = 0; i < 4; ++i)
    static_cast<PackedVertexPNT*>(other->GetVertexData(0, 0))[i].position = Vector3(float(i), 0, 0);
  target->GetFaceNormalArray()[1] = Vector3(0, 0, 1);
  other->GetFaceNormalArray()[0] = Vector3(1, 0, 0);
  target->AddChunkProperty(PString("Kept"));
  target->AddInfluenceMatrix(4);
  other->AddInfluenceMatrix(9);

  target->AppendChunk(&display, *other);

  ASSERT_EQ(target->GetMaxIndices(), 12u);
  const uint16_t expected[12] = {0, 1, 2, 3, 4, 5, 10, 11, 12, 12, 11, 13};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(target->GetIndexArray()[i], expected[i]) << i;
  EXPECT_EQ(target->GetNumVertices(), 14u);
  EXPECT_EQ(target->GetMaxVertices(), 14u);
  // Vertex 3 of the other chunk lands at 10 + 3 = 13. The pointer is fetched anew because the
  // append needs room for more vertices than the old block held.
  EXPECT_EQ(static_cast<PackedVertexPNT*>(target->GetVertexData(0, 0))[13].position.x, 3.0f);
  EXPECT_EQ(target->GetNumPrimitives(), 4u);
  ASSERT_EQ(target->GetNumFaceNormals(), 4u);
  EXPECT_EQ(target->GetFaceNormalArray()[1].z, 1.0f);
  // The target had two face normals, so the first appended one is at 2.
  EXPECT_EQ(target->GetFaceNormalArray()[2].x, 1.0f);
  EXPECT_TRUE(target->GetVertexDataDirty(0, 0));
  EXPECT_TRUE(target->GetIndexDataDirty());
  EXPECT_TRUE(target->HasChunkProperty(PString("Kept")));
  // Influence matrices are not merged: the target keeps bone 4, and bone 9 of the other chunk does
  // not appear.
  ASSERT_EQ(target->GetNumInfluenceMatrices(), 1u);
  EXPECT_EQ(target->GetInfluenceMatrix(0)->bone, 4);
  EXPECT_EQ(target->GetNumFaceNeighbors(), 0u);
}

// A refused append must leave the target wholly unchanged: counts, block address and dirty flag. A
// partial append would leave indices that do not match the vertices.
TEST(GeometryChunkArrays, AppendRefusesOtherLayoutsAndIndexOverflow) {
  SoftwareDisplay display;
  // The second chunk has 65527 vertices. With the target's 10 that makes 65537, and the last
  // vertex would need index 65536, one more than 16 bits can hold.
  struct Case {
    const char* what;
    GeometryChunk* other;
  } cases[] = {
      {"other layout", new PCTChunk(4, 2, 6, 0, GeometryChunk::kTriangleList)},
      {"past 65536 vertices", new PNTChunk(65536 - 9, 2, 6, 0, GeometryChunk::kTriangleList)},
  };
  for (const Case& c : cases) {
    auto target = Make<PNTChunk>(10, 2, 6, 0);
    const void* before = target->GetVertexData(0, 0);
    target->AppendChunk(&display, *c.other);
    EXPECT_EQ(target->GetNumVertices(), 10u) << c.what;
    EXPECT_EQ(target->GetMaxIndices(), 6u) << c.what;
    EXPECT_EQ(target->GetNumPrimitives(), 2u) << c.what;
    // An unchanged address shows that the refusal comes before any new vertex block is put in
    // place.
    EXPECT_EQ(target->GetVertexData(0, 0), before) << c.what;
    EXPECT_FALSE(target->GetIndexDataDirty()) << c.what;
    // The table holds bare pointers from new, so each chunk is released here, after its last use.
    c.other->Release();
  }
  // Exactly 65536 vertices still fit.
  auto target = Make<PNTChunk>(10, 0, 0, 0);
  // 10 + 65526 gives 65536 vertices, whose highest index is 65535, the largest 16-bit value.
  auto other = Make<PNTChunk>(65536 - 10, 0, 0, 0);
  target->AppendChunk(&display, *other);
  EXPECT_EQ(target->GetNumVertices(), 65536u);
}

TEST(GeometryChunkArrays, ResizeIndexArrayKeepsLeadingZeroFillsAndRemakesStaticBuffer) {
  SoftwareDisplay display;
  auto chunk = Make<PNTChunk>(4, 2, 6, 0);
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
  std::copy(indices, indices + 6, chunk->GetIndexArray());
  ASSERT_TRUE(chunk->CreateStaticBuffers(&display, true));
  StaticBuffer* first = chunk->GetStaticIndexBuffer(0);
  // The extra reference keeps the first buffer alive through the resize. Without it the new buffer
  // could be created at the same address, and the comparison of pointers below would prove
  // nothing.
  first->AddReference();

  chunk->ResizeIndexArray(&display, 3);
  EXPECT_EQ(chunk->GetMaxIndices(), 3u);
  EXPECT_EQ(chunk->GetIndexArray()[2], 2);
  ASSERT_NE(chunk->GetStaticIndexBuffer(0), nullptr);
  EXPECT_NE(chunk->GetStaticIndexBuffer(0), first);  // dropped and made again
  EXPECT_EQ(chunk->GetStaticIndexBuffer(0)->GetCount(), 3u);
  EXPECT_TRUE(chunk->GetIndexDataDirty());  // waits for its upload
  first->Release();

  // Grows from 3 and not from the original 6, so the old 2, 1, 3 must not come back; the five new
  // places read zero.
  chunk->ResizeIndexArray(&display, 8);
  const uint16_t grown[8] = {0, 1, 2, 0, 0, 0, 0, 0};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(chunk->GetIndexArray()[i], grown[i]) << i;
}

TEST(GeometryChunkInstances, ShareBlocksAndBonesButNotMatricesOrProperties) {
  SoftwareDisplay display;
  auto source = Make<PNTChunk>(3, 1, 3, 1);
  // The vertex type has to be resolved first, because the vertex program below is built from the
  // type the chunk then returns.
  source->ResolveVertexType(&display);
  ASSERT_TRUE(source->CreateStaticBuffers(&display, true));
  VertexType* program_type = source->GetVertexType(0);
  VertexProgram* program = new VertexProgram(program_type);
  source->SetVertexProgram(program, 0);
  // The chunk has been given the program, so the test drops its own reference and uses the pointer
  // later only to compare addresses.
  program->Release();
  AutoReferenceArray<GeometryChunk::FaceNeighbors> neighbors;
  neighbors.Reallocate(1);
  neighbors.SetCount(1);
  source->SetFaceNeighborArray(neighbors);
  source->AddChunkProperty(PString("Kept"));
  Matrix4 m;
  m.SetIdentity();
  source->AddInfluenceMatrix(5);
  source->AssignInfluenceMatrix(5, &m);
  source->SetSizeScalar(2.0f);

  auto instance = Adopt<PNTChunk>(source->CreateInstance());
  EXPECT_EQ(instance->GetIndexArray(), source->GetIndexArray());
  EXPECT_EQ(instance->GetFaceNormalArray(), source->GetFaceNormalArray());
  EXPECT_EQ(instance->GetFaceNeighborArray(), source->GetFaceNeighborArray());
  EXPECT_EQ(instance->GetVertexData(0, 0), source->GetVertexData(0, 0));
  // One reference is the source's and one the instance's; the instance adds to the count instead
  // of copying the indices.
  EXPECT_EQ(GeometryChunk::BlockReferences(source->GetIndexArray()), 2);
  EXPECT_EQ(instance->GetStaticVertexBuffer(0, 0), source->GetStaticVertexBuffer(0, 0));
  EXPECT_EQ(instance->GetStaticIndexBuffer(0), source->GetStaticIndexBuffer(0));
  EXPECT_EQ(instance->GetVertexType(0), source->GetVertexType(0));
  EXPECT_EQ(instance->GetVertexProgram(0), program);
  EXPECT_EQ(instance->GetSizeScalar(), 2.0f);
  ASSERT_EQ(instance->GetNumInfluenceMatrices(), 1u);
  EXPECT_EQ(instance->GetInfluenceMatrix(0)->bone, 5);
  // The instance takes over the bone and its slot, but not the matrix address, so its matrices
  // have to be assigned to it separately.
  EXPECT_EQ(instance->GetInfluenceMatrix(0)->matrix, nullptr);
  EXPECT_FALSE(instance->HasChunkProperty(PString("Kept")));

  // Gives the instance its own index block and static index buffer. The shared block goes back to
  // one reference, so index changes made through the instance no longer reach the source.
  instance->DuplicateIndexArray(&display);
  EXPECT_NE(instance->GetIndexArray(), source->GetIndexArray());
  EXPECT_EQ(GeometryChunk::BlockReferences(source->GetIndexArray()), 1);
  EXPECT_NE(instance->GetStaticIndexBuffer(0), source->GetStaticIndexBuffer(0));
}

// ---- Debug overlays

struct ZUp {
  // A chunk of two triangles over four corners of a unit square, normals +z, one face normal.
  static HeldChunk<PNTChunk> Square() {
    auto chunk = Make<PNTChunk>(4, 2, 6, 1);
    auto* v = static_cast<PackedVertexPNT*>(chunk->GetVertexData(0, 0));
    // The two triangles, 0-1-2 and 2-1-3, share the edge between corners 1 and 2. Both run
    // counter-clockwise seen from +z, which agrees with the normals.
    const float xy[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    for (int i = 0; i < 4; ++i) {
      v[i].position = Vector3(xy[i][0], xy[i][1], 0);
      v[i].normal = Vector3(0, 0, 1);
    }
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::copy(indices, indices + 6, chunk->GetIndexArray());
    chunk->GetFaceNormalArray()[0] = Vector3(0, 0, 1);
    return chunk;
  }
};

struct UserDraw {
  int32_t segments;
  int32_t vertices;
};

// Picks the user-primitive draws out of the recorded calls, in call order, and checks that each is
// a line list. For these calls b is the number of segments and c the number of vertices.
std::vector<UserDraw> UserDraws(const SoftwareDisplay& display) {
  std::vector<UserDraw> out;
  for (const DisplayCall& call : display.GetCalls())
    if (call.kind == DisplayCallKind::DrawUser) {
      EXPECT_EQ(call.a, DPRIM_LINE_LIST);
      out.push_back(UserDraw{call.b, call.c});
    }
  return out;
}

TEST(GeometryChunkDebug, EachMaskBitDrawsOneLineList) {
  // With the square's two triangles, four vertices and one face normal the counts are 2 x 6 = 12,
  // 4 x 2 = 8, 1 x 2 = 2 and a fixed 12. Two vertices make one segment, hence the halved count
  // below.
  struct Case {
    uint32_t mask;
    int32_t vertices;  // 6 a triangle, 2 a vertex, 2 a face normal, 12 the axes
  } cases[] = {{1, 12}, {2, 8}, {4, 2}, {8, 12}};
  for (const Case& c : cases) {
    // Each case gets a fresh display, so the recorded draws and the last bounds belong to that
    // mask alone.
    SoftwareDisplay display;
    DisplayDebugSettings settings;
    settings.overlayMask = c.mask;
    settings.length = 2.0f;
    display.SetDebugSettings(settings);
    auto chunk = ZUp::Square();
    chunk->RenderDebug(&display);
    const std::vector<UserDraw> draws = UserDraws(display);
    ASSERT_EQ(draws.size(), 1u) << c.mask;
    EXPECT_EQ(draws[0].vertices, c.vertices) << c.mask;
    EXPECT_EQ(draws[0].segments, c.vertices / 2) << c.mask;
    EXPECT_EQ(display.GetLastDrawBounds().vertices, uint32_t(c.vertices)) << c.mask;
    if (c.mask == 8) {  // axes reach 50 L = 100
      EXPECT_EQ(display.GetLastDrawBounds().maximum[0], 100.0f);
      EXPECT_EQ(display.GetLastDrawBounds().minimum[2], -100.0f);
    }
    if (c.mask == 2) {
      // The corners lie at z = 0 and their normals have length 1, so the line ends reach z = 0 + 1
      // x 2 = 2.
      EXPECT_EQ(display.GetLastDrawBounds().maximum[2], 2.0f);  // p + n x L
    }
  }
}

// A display that keeps the colours of every user-primitive draw.
class ColourRecorder : public SoftwareDisplay {
 public:
  // Expects 16-byte vertices with the packed colour in the last four bytes; the format is passed
  // on but not checked. memcpy reads the colour without relying on alignment. The base class is
  // still called, so the draw is recorded as usual.
  bool DrawUserPrimitives(int format, DPrimitive primitive, uint32_t segments, const void* vertices,
                          uint32_t count) override {
    std::vector<uint32_t> colours;
    const auto* bytes = static_cast<const unsigned char*>(vertices);
    for (uint32_t i = 0; i < count; ++i) {
      uint32_t c;
      std::memcpy(&c, bytes + i * 16 + 12, 4);
      colours.push_back(c);
    }
    draws.push_back(colours);
    return SoftwareDisplay::DrawUserPrimitives(format, primitive, segments, vertices, count);
  }
  std::vector<std::vector<uint32_t>> draws;
};

TEST(GeometryChunkDebug, OverlayColours) {
  ColourRecorder display;  // red in the low byte
  DisplayDebugSettings settings;
  // All four overlays are on, and their draws arrive in the order of the bits, which is what the
  // indices into draws rely on.
  settings.overlayMask = 1 | 2 | 4 | 8;
  display.SetDebugSettings(settings);
  auto chunk = ZUp::Square();
  chunk->RenderDebug(&display);
  ASSERT_EQ(display.draws.size(), 4u);
  // 0.8 x 255 = 204, which is 0xCC; in the same way 0.4 gives 0x66 and 0.6 gives 0x99 in the next
  // two checks.
  EXPECT_EQ(display.draws[0][5], 0xFFCCCCCCu);  // wireframe 0.8
  EXPECT_EQ(display.draws[1][0], 0xFFFF6666u);  // vertex normals (0.4, 0.4, 1)
  EXPECT_EQ(display.draws[2][1], 0xFF999999u);  // face normals 0.6
  // Each axis takes two segments, one at full brightness and one at 0x33, in the order red, green,
  // blue.
  const uint32_t axes[12] = {0xFF0000FFu, 0xFF0000FFu, 0xFF000033u, 0xFF000033u, 0xFF00FF00u, 0xFF00FF00u,
                             0xFF003300u, 0xFF003300u, 0xFFFF0000u, 0xFFFF0000u, 0xFF330000u, 0xFF330000u};
  ASSERT_EQ(display.draws[3].size(), 12u);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(display.draws[3][i], axes[i]) << i;
}

TEST(GeometryChunkDebug, StatesComeBackAndEmptySettingsDrawNothing) {
  SoftwareDisplay display;
  display.SetLightingMode(true);
  display.SetFogMode(DFOG_LINEAR);
  auto chunk = ZUp::Square();
  chunk->RenderDebug(&display);  // nothing asked
  EXPECT_TRUE(UserDraws(display).empty());
  EXPECT_EQ(display.CountOf(DisplayCallKind::Lighting), 1u);  // only the test's own

  DisplayDebugSettings settings;
  settings.overlayMask = 1 | 8;
  display.SetDebugSettings(settings);
  chunk->RenderDebug(&display);
  EXPECT_EQ(UserDraws(display).size(), 2u);
  EXPECT_TRUE(display.GetState().lightingOn);
  EXPECT_EQ(display.GetFogMode(), DFOG_LINEAR);
  // Two overlays were drawn, yet lighting changed only twice more: it is switched once around all
  // the lines, not once for each overlay.
  EXPECT_EQ(display.CountOf(DisplayCallKind::Lighting), 3u);  // off for the lines, back on
}

// A bad triangle is left out by itself and the others are still drawn. The second fails because 9
// is not below 4 vertices, the third because it would need indices 6 to 8 of an array of 6. One
// triangle remains, with 6 line vertices.
TEST(GeometryChunkDebug, TrianglesWithIndicesOutsideTheArraysAreSkipped) {
  SoftwareDisplay display;
  DisplayDebugSettings settings;
  settings.overlayMask = 1;
  display.SetDebugSettings(settings);
  auto chunk = Make<PNTChunk>(4, 3, 6, 0);  // three triangles claimed, two in the index array
  const uint16_t indices[6] = {0, 1, 2, 2, 1, 9};  // the second names vertex 9 of 4
  std::copy(indices, indices + 6, chunk->GetIndexArray());
  chunk->RenderDebug(&display);
  const std::vector<UserDraw> draws = UserDraws(display);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].vertices, 6);
}

}  // namespace
