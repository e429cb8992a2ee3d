// Render primitives: the colour material and its name, shape state, the boxes' geometry,
// picking, opacity, copies and bounds, on a started kernel with its software display.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "../../gfx/tests/MaterialTesting.h"
#include <algorithm>
#include <cmath>

#include "brov/scene/CollisionResult.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/ParticleBoundingVolume.h"
#include "brov/scene/Ray.h"
#include "brov/scene/RenderBox.h"
#include "brov/scene/ViewElementArray.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPort.h"

namespace {

using namespace Brov;
using Brov::Testing::StartedKernel;

// Opaque red. With alpha in the high byte and red in the low one it packs as 0xFF0000FF, the value
// the vertex colours are checked against.
const Color kRed(1.0f, 0.0f, 0.0f, 1.0f);

// Compares exactly, without tolerance, so it suits only points whose arithmetic gives the expected
// floats. A NaN component makes it false.
bool Same(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

struct Counts {
  uint32_t vertices, primitives;
};

// A primitive without a chunk counts as 0 and 0, so a failed build shows up as a mismatch and not
// as a null access.
Counts CountsOf(const RenderPrimitive& p) {
  const GeometryChunk* c = p.GetChunk(0);
  return c ? Counts{c->GetNumVertices(), c->GetNumPrimitives()} : Counts{0, 0};
}

TEST(RenderPrimitive, ColourMaterialIsNamedByPackedColourAndSidedness) {
  // Declared before the boxes and so destroyed after them: the kernel outlives the primitives
  // built on it.
  StartedKernel k;
  RenderBox oneSided, twoSided;
  ASSERT_TRUE(oneSided.CreateMaterial(k.kernel, Color(1.0f, 0.0f, 0.0f, 0.25f), 0));
  ASSERT_TRUE(twoSided.CreateMaterial(k.kernel, Color(1.0f, 0.0f, 0.0f, 0.25f), RenderPrimitive::kTwoSided));
  // Red in the low byte (the display's starting order); alpha 0.25 * 255 = 63.75 packs as 0x3F.
  Material* m = oneSided.GetMaterial();
  EXPECT_STREQ(m->GetName().Text(), "RPM_Color_3F0000FFm.notex");
  // The 2S part keeps the two names apart. Under one name both boxes would share a material, and
  // with it one culling mode.
  EXPECT_STREQ(twoSided.GetMaterial()->GetName().Text(), "RPM_Color_3F0000FF_2Sm.notex");
  // Both boxes keep their own culling.
  EXPECT_FALSE(m->IsTwoSided());
  EXPECT_TRUE(twoSided.GetMaterial()->IsTwoSided());
  const DisplayMaterial& d = m->GetDisplayMaterial();
  for (const Color* c : {&d.ambient, &d.diffuse, &d.specular, &d.emissive}) EXPECT_EQ(*c, Color(1, 0, 0, 0.25f));
  EXPECT_EQ(m->GetOpacity(), 0.25f);

  // A second material is refused; the first stays.
  EXPECT_FALSE(oneSided.CreateMaterial(k.kernel, Color(0, 1, 0, 1), RenderPrimitive::kTwoSided));
  EXPECT_EQ(oneSided.GetMaterial(), m);
  EXPECT_FALSE(m->IsTwoSided());

  // Another box of the same colour shares the material.
  RenderBox same;
  // Alpha and sidedness are part of the name, so they have to match as well as the red for the
  // material to be shared.
  ASSERT_TRUE(same.CreateMaterial(k.kernel, Color(1.0f, 0.0f, 0.0f, 0.25f), 0));
  EXPECT_EQ(same.GetMaterial(), m);
}

TEST(RenderPrimitive, ShapeChangesSetStateBitsThatStay) {
  RenderBox box;
  EXPECT_EQ(box.GetState(), RenderPrimitive::kStateFresh);
  // A scale within 0.005 of 1 still counts as unscaled, while 1.02 below sets the bit.
  box.SetShapeScale(Vector3(1.005f, 1, 1));
  EXPECT_EQ(box.GetState() & RenderPrimitive::kStateScaled, 0);
  box.SetShapeScale(Vector3(1.02f, 1, 1));
  EXPECT_NE(box.GetState() & RenderPrimitive::kStateScaled, 0);
  // Going back to unit scale does not clear the bit: it tells that the shape was scaled at some
  // time, not that it is now.
  box.SetShapeScale(Vector3(1, 1, 1));
  EXPECT_NE(box.GetState() & RenderPrimitive::kStateScaled, 0);

  box.MoveShape(Vector3(0.005f, 0, 0));
  EXPECT_EQ(box.GetState() & RenderPrimitive::kStateOffset, 0);
  box.MoveShape(Vector3(0.006f, 0, 0));  // the sum passes 0.01
  EXPECT_NE(box.GetState() & RenderPrimitive::kStateOffset, 0);

  box.SetShapeOrientation(Quaternion(0, 0, 0, 1));
  EXPECT_EQ(box.GetState() & RenderPrimitive::kStateRotated, 0);
  // A unit quaternion, as 0.36 + 0.64 = 1, turning about z by roughly 74 degrees; the identity
  // above leaves the bit clear.
  box.SetShapeOrientation(Quaternion(0, 0, 0.6f, 0.8f));
  EXPECT_NE(box.GetState() & RenderPrimitive::kStateRotated, 0);
}

TEST(RenderPrimitive, BoxCountsFollowSegmentsAndKind) {
  StartedKernel k;
  struct Case {
    int sx, sy, sz;
    uint32_t flags;
    Counts want;
  };
  // The solid count can be checked another way: 2, 3 and 4 segments span a grid of 3 * 4 * 5 = 60
  // points, less 1 * 2 * 3 = 6 inside, which leaves 54 shared vertices. The unsplit wire box
  // ignores the segments and keeps the 12 edges of a plain box.
  const Case cases[] = {
      {1, 1, 1, 0, {8, 12}},
      {0, 0, 0, 0, {8, 12}},  // zero segments count as one
      {1, 1, 1, RenderPrimitive::kWire, {8, 12}},
      {2, 3, 4, 0, {54, 104}},  // 2*(3*4 + 5*3) vertices, 4*(6 + 8 + 12) triangles
      {2, 3, 4, RenderPrimitive::kWire, {50, 36}},  // 2*5*5 vertices, 4*9 lines
      {2, 3, 4, RenderPrimitive::kWireUnsplit, {8, 12}},
  };
  for (const Case& c : cases) {
    RenderBox box;
    ASSERT_TRUE(box.Create(k.kernel, kRed, 2, 2, 2, c.sx, c.sy, c.sz, c.flags));
    const Counts got = CountsOf(box);
    EXPECT_EQ(got.vertices, c.want.vertices) << c.sx << c.sy << c.sz << " flags " << c.flags;
    EXPECT_EQ(got.primitives, c.want.primitives) << c.sx << c.sy << c.sz << " flags " << c.flags;
    const GeometryChunk* chunk = box.GetChunk(0);
    // The nonzero flags in this table are the wire kinds, drawn as lines with 2 indices each;
    // solid boxes use 3 per triangle. A case with some other flag would need a different test
    // here.
    EXPECT_EQ(chunk->GetMaxIndices(), c.want.primitives * (c.flags ? 2u : 3u));
    const uint16_t* idx = chunk->GetIndexArray();
    // An index at or past the vertex count would read outside the vertex data, so the first bad
    // one ends the test.
    for (uint32_t i = 0; i < chunk->GetMaxIndices(); ++i) ASSERT_LT(idx[i], c.want.vertices);
    // Every vertex carries the packed colour; normals, where the layout has them, are zero.
    ConstVertexItemPtr<uint32_t> colours = chunk->GetDWordPtr(2, 0);
    ConstVertexItemPtr<Vector3> normals = chunk->GetVector3Ptr(4, 0);
    ASSERT_FALSE(colours.IsNull());
    for (uint32_t v = 0; v < got.vertices; ++v) {
      EXPECT_EQ(colours[v], 0xFF0000FFu);
      if (!normals.IsNull()) {
        EXPECT_TRUE(Same(normals[v], Vector3(0, 0, 0)));
      }
    }
    // The static buffer must exist as soon as Create returns, before anything is rendered.
    EXPECT_NE(chunk->GetStaticVertexBuffer(0, 0), nullptr);
  }
}

TEST(RenderPrimitive, SolidBoxIsClosedAndWoundOutward) {
  StartedKernel k;
  RenderBox box;
  ASSERT_TRUE(box.Create(k.kernel, kRed, 2, 4, 6, 2, 3, 4, 0));
  const GeometryChunk* chunk = box.GetChunk(0);
  ConstVertexItemPtr<Vector3> p = static_cast<const GeometryChunk*>(chunk)->GetVector3Ptr(1, 0);
  const uint16_t* idx = chunk->GetIndexArray();
  // Each directed edge once, and its reverse once: a closed surface with one winding.
  std::map<std::pair<int, int>, int> edges;
  for (uint32_t t = 0; t < chunk->GetNumPrimitives(); ++t) {
    const Vector3 a = p[idx[3 * t]], b = p[idx[3 * t + 1]], c = p[idx[3 * t + 2]];
    const Vector3 u = b - a, v = c - a;
    const Vector3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
    const Vector3 centre = (a + b + c) * (1.0f / 3.0f);
    // n is the cross product of two sides and the box is centred on the origin, so an outward
    // normal has a positive dot product with the triangle's centre. On the face z = 3 the product
    // is 3 * n.z.
    EXPECT_GT(n.x * centre.x + n.y * centre.y + n.z * centre.z, 0.0f) << "triangle " << t;
    // The remainder makes the last edge run from the third corner back to the first.
    for (int e = 0; e < 3; ++e) ++edges[{idx[3 * t + e], idx[3 * t + (e + 1) % 3]}];
  }
  for (const auto& [edge, n] : edges) {
    // A directed edge seen twice means a neighbour wound the other way or a doubled triangle. A
    // missing reverse means a hole.
    EXPECT_EQ(n, 1);
    EXPECT_EQ(edges.count({edge.second, edge.first}), 1u);
  }
  // Every vertex lies on the surface of the 2 x 4 x 6 box.
  for (uint32_t v = 0; v < chunk->GetNumVertices(); ++v) {
    const Vector3 q = p[v];
    // The half sizes are 1, 2 and 3. The comparison is exact, so face vertices must land on these
    // values without rounding.
    EXPECT_TRUE(std::fabs(q.x) == 1 || std::fabs(q.y) == 2 || std::fabs(q.z) == 3) << v;
  }
}

TEST(RenderPrimitive, BoxesThatCannotBeBuilt) {
  StartedKernel k;
  RenderBox flat, huge, noKernel;
  // With no extent on x there is no box to build, and the refusal leaves no chunk behind.
  EXPECT_FALSE(flat.Create(k.kernel, kRed, 0, 1, 1, 1, 1, 1, 0));
  EXPECT_EQ(flat.GetChunkCount(), 0u);
  // 2*(201*201 + 400*199) vertices: beyond what 16-bit indices reach.
  EXPECT_FALSE(huge.Create(k.kernel, kRed, 1, 1, 1, 200, 200, 200, 0));
  // That makes 2 * (40401 + 79600) = 240002 vertices, while a 16-bit index can tell only 65536
  // apart.
  EXPECT_EQ(huge.GetChunkCount(), 0u);
  EXPECT_FALSE(noKernel.Create(nullptr, kRed, 1, 1, 1, 1, 1, 1, 0));
}

TEST(RenderPrimitive, PickingABox) {
  StartedKernel k;
  struct Case {
    const char* what;
    uint32_t flags;
    Vector3 origin, direction;
    // The limit itself is excluded. From z = -5 the near face at z = -1 is 4 away, so a limit of 4
    // misses and 4.001 hits.
    float limit;
    bool hit;
    // Compared only when a hit is expected, so the missing cases leave it empty.
    Vector3 at;
  };
  // One-sided boxes ignore faces met from behind, so a ray that starts inside finds the exit face
  // only with kTwoSided.
  const uint32_t pick = RenderPrimitive::kPickable, both = pick | RenderPrimitive::kTwoSided;
  const Case cases[] = {
      {"not pickable", 0, {0, 0, -5}, {0, 0, 1}, 100, false, {}},
      {"near face from outside", pick, {0, 0, -5}, {0, 0, 1}, 100, true, {0, 0, -1}},
      {"from inside, one-sided", pick, {0, 0, 0.5f}, {0, 0, 1}, 100, false, {}},
      {"from inside, two-sided: exit face", both, {0, 0, 0.5f}, {0, 0, 1}, 100, true, {0, 0, 1}},
      {"edge within tolerance", pick, {1.00001f, 0, -5}, {0, 0, 1}, 100, true, {1.00001f, 0, -1}},
      {"past the edge", pick, {1.001f, 0, -5}, {0, 0, 1}, 100, false, {}},
      {"hit exactly at the limit", pick, {0, 0, -5}, {0, 0, 1}, 4, false, {}},
      {"hit just inside the limit", pick, {0, 0, -5}, {0, 0, 1}, 4.001f, true, {0, 0, -1}},
      {"pointing away", pick, {0, 0, -5}, {0, 0, -1}, 100, false, {}},
  };
  for (const Case& c : cases) {
    RenderBox box;
    // Size 2 puts the faces at -1 and 1. A ray at x = 1.00001 is 0.00001 past the edge and still
    // hits, while 0.001 past it misses.
    ASSERT_TRUE(box.Create(k.kernel, kRed, 2, 2, 2, 1, 1, 1, c.flags));
    Ray ray;
    ray.origin = c.origin;
    ray.direction = c.direction;
    // The starting point lies off the box, so a hit that is reported but never written fails the
    // comparison.
    Vector3 hit(9, 9, 9);
    ConstFaceDescriptor face;
    const Particle& particle = box;
    EXPECT_EQ(particle.TestCollisionGeometry(ray, c.limit, hit, face), c.hit) << c.what;
    if (c.hit) {
      EXPECT_TRUE(Same(hit, c.at)) << c.what;
    }
  }
}

TEST(RenderPrimitive, OpacityCopiesAndBounds) {
  StartedKernel k;
  RenderBox box;
  // Before a material exists the box already reports full opacity.
  EXPECT_EQ(box.GetOpacity(), 1.0f);
  ASSERT_TRUE(box.Create(k.kernel, kRed, 2, 4, 4, 1, 1, 1, 0));
  auto* child = new RenderBox;
  ASSERT_TRUE(child->Create(k.kernel, kRed, 1, 1, 1, 1, 1, 1, 0));
  box.Add(child);
  // The value is passed on to the child, which has its own geometry, as the checks below show.
  box.SetOpacity(0.5f);
  EXPECT_EQ(box.GetOpacity(), 0.5f);
  EXPECT_EQ(child->GetOpacity(), 0.5f);

  // Half sizes (1, 2, 2): radius 3; scaled by 2 on x: |(2, 2, 2)|.
  EXPECT_FLOAT_EQ(box.GetBoundingRadius(), 3.0f);
  box.SetShapeScale(Vector3(2, 1, 1));
  EXPECT_FLOAT_EQ(box.GetBoundingRadius(), std::sqrt(12.0f));
  OrientedBox fitted;
  box.GetBoundingVolume()->GetLocalVolume(fitted);
  float extents[3] = {fitted.extents[0], fitted.extents[1], fitted.extents[2]};
  // The fitted box may list its axes in any order, so the extents are sorted first. They stay at
  // 1, 2 and 2: the shape scale that changed the radius above does not enter the local volume.
  std::sort(extents, extents + 3);
  EXPECT_NEAR(extents[0], 1.0f, 1e-4f);
  EXPECT_NEAR(extents[1], 2.0f, 1e-4f);
  EXPECT_NEAR(extents[2], 2.0f, 1e-4f);

  GeometryChunk* chunk = box.GetChunk(0);
  Material* material = box.GetMaterial();
  // Taken before copying, as the baseline for the counts after the copy is made and again after it
  // is deleted.
  const int32_t chunkRefs = chunk->GetReferenceCount(), materialRefs = material->GetReferenceCount();
  Particle* copy = box.CreateInstance();
  auto* copyBox = dynamic_cast<RenderBox*>(copy);
  ASSERT_NE(copyBox, nullptr);
  EXPECT_EQ(copyBox->GetChunk(0), chunk);
  EXPECT_EQ(copyBox->GetMaterial(), material);
  // One array shared by both: the element references stay, the arrays are counted.
  EXPECT_EQ(chunk->GetReferenceCount(), chunkRefs);
  EXPECT_EQ(material->GetReferenceCount(), materialRefs);
  EXPECT_TRUE(Same(copyBox->GetBoxSize(), Vector3(2, 4, 4)));
  // The mask keeps the low three bits. Of these the copy must carry the scaled bit and no other.
  EXPECT_EQ(copyBox->GetState() & 7, RenderPrimitive::kStateScaled);
  delete copy;
  EXPECT_EQ(box.GetChunk(0), chunk);
  // Deleting the copy gives up its share of the arrays but not the chunk's reference, so box goes
  // on using the same chunk.
  EXPECT_EQ(chunk->GetReferenceCount(), chunkRefs);
}

TEST(RenderPrimitive, CullQueuesItselfAndRenderCachesItsChunksUnderTheShapeTransform) {
  StartedKernel k;
  RenderBox box;
  ASSERT_TRUE(box.Create(k.kernel, kRed, 2, 2, 2, 1, 1, 1, 0));
  box.Add(new RenderBox);  // children of a primitive are not culled

  ViewElementArray elements;
  ViewPoint point;
  point.kernel = k.kernel;
  point.elements = &elements;
  Matrix4 world;
  world.SetIdentity();
  world.Translate(10, 0, 0);
  box.Cull(point, world);
  // One entry for the box itself; the child added above must not bring a second.
  ASSERT_EQ(elements.Count(), 1u);
  EXPECT_EQ(point.elementCount, 1u);
  // The queue holds Element pointers, so the box is converted to that base before the addresses
  // are compared.
  EXPECT_EQ(elements[0].element, static_cast<Element*>(&box));
  EXPECT_EQ(elements[0].value, 0u);
  EXPECT_EQ(elements[0].matrix.m[12], 10.0f);

  // Scale 2 on x and offset (1, 2, 3) apply before the given matrix: a point (1, 1, 1) of
  // the shape lands at (2 + 1 + 10, 1 + 2, 1 + 3).
  box.SetShapeScale(Vector3(2, 1, 1));
  box.MoveShape(Vector3(1, 2, 3));
  ViewPort viewPort(nullptr, nullptr);
  // Render puts the combined transform into the matrix it is given, and the check below reads it
  // from there. The copy keeps world unchanged.
  Matrix4 m = world;
  // Drops the calls recorded so far, so the draw counts below belong to Render and RenderCaches
  // alone.
  k.display->ClearCalls();
  box.Render(k.display, viewPort, m);
  const Vector3 p = Vector3(1, 1, 1) * m;
  EXPECT_TRUE(Same(p, Vector3(13, 3, 4)));
  EXPECT_EQ(k.display->CountOf(DisplayCallKind::DrawStatic), 0u) << "drawn by the cache, later";
  // Render only queued the chunk. This call issues the draw, one for the box's single chunk.
  k.kernel->RenderCaches(k.display, &viewPort);
  EXPECT_EQ(k.display->CountOf(DisplayCallKind::DrawStatic), 1u);
}

TEST(RenderPrimitive, BoundingVolumesMakeRenderBoxes) {
  StartedKernel k;
  // The scene library installs the maker when it loads; other tests swap it.
  DebugBox::SetMaker(&RenderBox::MakeDebugBox);
  DebugBox* made = DebugBox::Make(k.kernel, kRed, Vector3(2, 2, 2));
  // The maker returns the debug base type; the cast confirms that a RenderBox was built and gives
  // access to its flags and state.
  auto* box = dynamic_cast<RenderBox*>(made);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->GetPrimitiveFlags(), RenderPrimitive::kTwoSided);
  EXPECT_EQ(box->GetState() & RenderPrimitive::kStateFresh, 0);
  // Six faces of two triangles each: the debug box is solid and has one segment per side.
  EXPECT_EQ(CountsOf(*box).primitives, 12u);
  delete made;
  // The maker is set for the whole process, so it is cleared to keep it from reaching tests that
  // run later.
  DebugBox::SetMaker(nullptr);
}

}  // namespace
