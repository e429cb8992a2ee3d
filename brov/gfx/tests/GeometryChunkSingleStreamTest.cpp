// The single-stream chunk: its flag rules, the references it holds, and which of the display's
// draws it takes with which dirty marks afterwards.
#include <gtest/gtest.h>

#include "brov/base/Matrix4.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/StaticBuffer.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/gfx/VertexType.h"

namespace {

using namespace Brov;

using PNTChunk = GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;

// Two triangles over four vertices, sharing the edge between vertices 1 and 2. The holder owns the
// chunk's first reference and releases it at the end of the scope, so tests can leave early
// through an ASSERT.
struct QuadChunk {
  explicit QuadChunk(uint32_t flags = GeometryChunk::kTriangleList) : c(new PNTChunk(4, 2, 6, 0, flags)) {
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    std::copy(indices, indices + 6, c->GetIndexArray());
  }
  ~QuadChunk() { c->Release(); }
  PNTChunk* operator->() const { return c; }
  PNTChunk* c;
};

// Each case starts from a fresh chunk, and the expected bits show how the marks add up. 0x51000 is
// the dynamic bit 0x10000 with 0x40000 and 0x1000. The 0x40000 bit is the one that makes the data
// count as not shared: stream -3 sets 0x1000 alone and the data still reads as shared. Sharing
// again clears 0x40000 but leaves 0x1000 behind.
TEST(GeometryChunkSingleStreamFlags, DynamicAndSharedRules) {
  using Op = void (*)(GeometryChunk&);
  struct Case {
    const char* what;
    Op op;
    uint32_t bits;  // flag bits set afterwards (beyond the primitive)
    bool shared;
  } cases[] = {
      {"dynamic, keep shared", [](GeometryChunk& c) { c.SetVertexDataDynamic(0, -2, true); }, 0x10000, true},
      {"dynamic, not shared", [](GeometryChunk& c) { c.SetVertexDataDynamic(0, -2, false); }, 0x51000, false},
      {"unshared, stream -3", [](GeometryChunk& c) { c.SetVertexDataShared(0, -3, false); }, 0x1000, true},
      {"unshared, stream 0", [](GeometryChunk& c) { c.SetVertexDataShared(0, 0, false); }, 0x41000, false},
      {"unshared then shared",
       [](GeometryChunk& c) {
         c.SetVertexDataShared(0, 0, false);
         c.SetVertexDataShared(0, 0, true);
       },
       0x1000, true},
      {"index dynamic", [](GeometryChunk& c) { c.SetIndexDataDynamic(); }, 0x100, true},
      {"dirty both",
       [](GeometryChunk& c) {
         c.SetVertexDataDirty(true, 0, 0);
         c.SetIndexDataDirty(true);
       },
       0x20200, true},
  };
  for (const Case& k : cases) {
    QuadChunk chunk;
    k.op(*chunk.c);
    // The primitive bits are masked off, since the constructor set them and no case is about them.
    EXPECT_EQ(chunk->GetFlags() & ~GeometryChunk::kPrimitiveMask, k.bits) << k.what;
    EXPECT_EQ(chunk->GetVertexDataShared(0, 0), k.shared) << k.what;
  }
}

// The chunk is the last holder when it is given the same type again. If SetVertexType released the
// old type before taking the new one, the type would be destroyed and the chunk left with a dead
// pointer.
TEST(GeometryChunkSingleStreamReferences, SettingTheHeldTypeAgainKeepsItAlive) {
  VertexType* type = new VertexType(98);
  type->CreateStreams(1);
  type->CreateItems(0, 1);
  type->AddItem(0, VIT_POSITION);
  QuadChunk chunk;
  chunk->SetVertexType(type, 0);
  type->Release();  // the chunk alone holds it
  ASSERT_EQ(type->GetReferenceCount(), 1);
  chunk->SetVertexType(type, 0);
  EXPECT_EQ(type->GetReferenceCount(), 1);
  // Reading through the pointer shows that the type is still usable, beyond its count being right.
  EXPECT_EQ(chunk->GetVertexType(0)->GetStreamCount(), 1u);
}

struct Routing {
  const char* what;
  uint32_t extraFlags;
  bool primitives;  // RenderPrimitives with caller-given indices, else RenderGeometry
  DisplayCallKind draw;
  bool dirtyAfter;
};

TEST(GeometryChunkSingleStreamDraw, RoutesToStaticOrDynamicDrawAndClearsMarksOnlyAfterStatic) {
  // RenderGeometry takes the dynamic draw when vertices (0x10000) and indices (0x100) are both
  // dynamic; one static part is enough for the static draw. RenderPrimitives brings its own
  // indices, so there the vertices alone decide.
  const Routing cases[] = {
      {"static", 0, false, DisplayCallKind::DrawStatic, false},
      {"dynamic vertices, static indices", 0x10000, false, DisplayCallKind::DrawStatic, false},
      {"both dynamic", 0x10100, false, DisplayCallKind::DrawDynamic, true},
      {"primitives, static vertices", 0, true, DisplayCallKind::DrawStatic, false},
      {"primitives, dynamic vertices", 0x10000, true, DisplayCallKind::DrawDynamic, true},
  };
  for (const Routing& r : cases) {
    SoftwareDisplay display;
    QuadChunk chunk(GeometryChunk::kTriangleList | r.extraFlags);
    // The type must be resolved before drawing, as a chunk without one, and without a program to
    // supply it, draws nothing.
    chunk->ResolveVertexType(&display);
    ASSERT_TRUE(chunk->CreateStaticBuffers(&display, false)) << r.what;
    // The marks are set after the buffers are made, so that a cleared mark can be put down to the
    // draw itself.
    chunk->SetVertexDataDirty(true, 0, 0);
    chunk->SetIndexDataDirty(true);
    // Calls recorded while the buffers were made are dropped, which leaves the draw to be counted
    // alone.
    display.ClearCalls();
    const uint16_t own[3] = {0, 1, 2};
    if (r.primitives)
      chunk->RenderPrimitives(&display, nullptr, nullptr, 3, own, 1, DPRIM_TRIANGLE_LIST, true, 0);
    else
      chunk->RenderGeometry(&display, nullptr, nullptr, true, 0);
    EXPECT_EQ(display.CountOf(r.draw), 1u) << r.what;
    // The sum catches a chunk that takes both routes for one request.
    EXPECT_EQ(display.CountOf(DisplayCallKind::DrawStatic) + display.CountOf(DisplayCallKind::DrawDynamic), 1u)
        << r.what;
    EXPECT_FALSE(display.GetCalls().back().refused) << r.what;
    EXPECT_EQ(chunk->GetVertexDataDirty(0, 0), r.dirtyAfter) << r.what;
    // RenderPrimitives draws no static index buffer and leaves the index mark alone.
    EXPECT_EQ(chunk->GetIndexDataDirty(), r.dirtyAfter || r.primitives) << r.what;
  }
}

// A draw that could not happen must not clear the marks, or the changed data would be taken as
// uploaded when it never was.
TEST(GeometryChunkSingleStreamDraw, WithoutAVertexTypeNothingIsDrawnAndMarksStay) {
  SoftwareDisplay display;
  QuadChunk chunk;
  chunk->SetVertexDataDirty(true, 0, 0);
  chunk->SetIndexDataDirty(true);
  chunk->RenderGeometry(&display, nullptr, nullptr, true, 0);
  EXPECT_FALSE(chunk->SetupMultipassRender(&display, nullptr, nullptr, 0));
  EXPECT_TRUE(display.GetCalls().empty());
  EXPECT_TRUE(chunk->GetVertexDataDirty(0, 0));
  EXPECT_TRUE(chunk->GetIndexDataDirty());
}

TEST(GeometryChunkSingleStreamDraw, ProgramIsUsedAroundTheDrawWithTheInfluenceTable) {
  SoftwareDisplay display;
  QuadChunk chunk;
  Matrix4 m;
  m.SetIdentity();
  chunk->AddInfluenceMatrix(2);
  chunk->AddInfluenceMatrix(6);
  // The matrix is assigned by its index 6, not by its place in the table. Index 6 was added
  // second, so it is found in slot 1 below. The table keeps the pointer, so m must outlive the
  // draw.
  chunk->AssignInfluenceMatrix(6, &m);
  VertexProgram* program = new VertexProgram(display.GetVertexType(PackedVertexPNT::vertexTypeID));
  ASSERT_EQ(chunk->GetVertexType(0), nullptr);  // the program's type is used

  chunk->RenderGeometry(&display, nullptr, program, true, 0);
  EXPECT_EQ(display.CountOf(DisplayCallKind::DrawStatic), 1u);
  EXPECT_EQ(program->GetBeginCount(), 1u);
  // One end for one begin: the program is not left active after the draw.
  EXPECT_EQ(program->GetEndCount(), 1u);
  ASSERT_EQ(program->GetLastTableCount(), 2u);
  EXPECT_EQ(program->GetLastTable()[1]->matrix, &m);

  // With the flag false the program still supplies the vertex type, but the chunk neither begins
  // nor ends it, so the counts stay at 1.
  chunk->RenderGeometry(&display, nullptr, program, false, 0);  // not bound by the chunk
  EXPECT_EQ(program->GetBeginCount(), 1u);
  program->Release();
}

// The profile decides whether the display accepts the setup. A refusal leaves both marks set, so
// the data still counts as changed for whatever draw is used instead.
TEST(GeometryChunkSingleStreamDraw, MultipassSetupClearsMarksOnlyWhenAccepted) {
  for (bool accepted : {true, false}) {
    DisplayProfile profile;
    profile.multipass = accepted;
    SoftwareDisplay display(profile);
    QuadChunk chunk;
    chunk->ResolveVertexType(&display);
    chunk->SetVertexDataDirty(true, 0, 0);
    chunk->SetIndexDataDirty(true);
    EXPECT_EQ(chunk->SetupMultipassRender(&display, nullptr, nullptr, 0), accepted);
    EXPECT_EQ(chunk->GetVertexDataDirty(0, 0), !accepted);
    EXPECT_EQ(chunk->GetIndexDataDirty(), !accepted);
    // The passes and the cleanup belong to an accepted setup, so the refused case stops here.
    if (!accepted) continue;
    chunk->RenderGeometryPass(&display, nullptr, 0);
    chunk->CleanupMultipassRender(&display, nullptr);
    EXPECT_EQ(display.CountOf(DisplayCallKind::MultipassPass), 1u);
    EXPECT_EQ(display.CountOf(DisplayCallKind::MultipassCleanup), 1u);
  }
}

}  // namespace
