// Mesh instances: set-up from a resource, sharing and copying of chunks, chunk editing,
// culling, drawing and lighting, skinning once per frame, face queries and collision tests.
#include "brov/model/IndexedMeshInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "MeshInstanceRig.h"
#include "TempFolder.h"
#include "brov/base/Bitmap.h"
#include "brov/base/Profiler.h"
#include "brov/gfx/SoftwareDisplayTexture.h"
#include "brov/gfx/TextureArgs.h"
#include "brov/model/DynamicIndexedMeshInstance.h"
#include "brov/model/InfluenceDefinition.h"
#include "brov/scene/AttachmentPoint.h"
#include "brov/scene/Light.h"
#include "brov/scene/LineSegment.h"
#include "brov/scene/ParticleBoundingVolume.h"
#include "brov/scene/Ray.h"

using namespace meshinstancetest;

namespace {

// The instances a resource makes, deleted with the test.
template <class I = IndexedMeshInstance>
std::unique_ptr<I> Instance(Frame& frame, TestMesh& mesh) {
  // A set-up instance holds a lock on its mesh, so callers declare the mesh before the instance
  // and locals are then destroyed in the right order. EXPECT is used because ASSERT cannot return
  // from a function that has a result; a failed set-up is recorded and the instance still comes
  // back.
  auto instance = std::make_unique<I>(frame.kernel);
  EXPECT_TRUE(instance->InitFromResource(&mesh));
  return instance;
}

// A mesh of the given chunks, each with a material of its own; locked once, as its creator
// would have it.
void Fill(TestMesh& mesh, std::vector<MaterialNote>& notes, const std::vector<GeometryChunk*>& chunks) {
  // One material per chunk, because InitGeometry refuses unequal counts. The materials write into
  // notes, so that vector must live at least as long as they do.
  std::vector<Material*> materials;
  for (size_t i = 0; i < chunks.size(); ++i) materials.push_back(new NotingMaterial(&notes));
  mesh.Set(chunks, materials);
  // Centre 0.5 and extent 0.5 cover 0 to 1 in x and y, the square around the unit triangle. The
  // thin z extent keeps the box from being flat.
  mesh.bounds.centre = Vector3(0.5f, 0.5f, 0.0f);
  mesh.bounds.extents[0] = mesh.bounds.extents[1] = 0.5f;
  mesh.bounds.extents[2] = 0.01f;
  // This leaves the lock count at 1, the base that the tests count from. A failed ASSERT leaves
  // only this helper, not the calling test.
  ASSERT_EQ(mesh.Lock(), 0);
}

// A child that counts the culls that reach it.
class CountingChild : public Particle {
 public:
  bool CheckVisible(const ViewPoint&) override { return true; }
  void Cull(ViewPoint&, const Matrix4&) override { ++culls; }
  int culls = 0;
};

}  // namespace

TEST(IndexedMeshInstance, SetUpFromTheResource) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  GeometryChunk* privateChunk = UnitTriangle(0, GeometryChunk::kVertexPrivateCopy);
  Fill(mesh, notes, {UnitTriangle(), privateChunk});
  mesh.root = new ParticleBone;
  mesh.root->SetName(PString("bRoot"));
  mesh.position = Vector3(1, 2, 3);
  mesh.orientation = Quaternion(0, 0, 1, 0);
  // The first letter decides which points become children, in either case, so "aLamp" and "Alight"
  // do and "pDoor" and "xOther" do not. The empty name checks that a missing first letter is
  // harmless.
  const char* names[] = {"aLamp", "Alight", "pDoor", "", "xOther"};
  for (const char* n : names) mesh.points.Add(ReferencePoint(PString(n), Vector3(0, 0, 1), Quaternion(0, 0, 0, 1)));

  auto a = Instance(frame, mesh);
  // One lock from Fill and one from the instance. The copy below makes it 3, and when both are
  // gone it must be back at 1.
  EXPECT_EQ(mesh.GetLockCount(), 2);
  EXPECT_EQ(a->GetName(), PString("box.im"));
  EXPECT_EQ(a->GetChunkCount(), 2u);
  ExpectNear(a->GetPosition(), Vector3(1, 2, 3));
  EXPECT_EQ(a->GetOrientation().z, 1.0f);
  // The skeleton copy first, then one attachment point per name beginning with a or A.
  std::vector<std::string> children;
  for (Particle* c = a->GetFirstChild(); c; c = c->GetNextSibling()) {
    // Text() may be null for an unnamed child, and a std::string cannot be built from null.
    children.push_back(c->GetName().Text() ? c->GetName().Text() : "");
    if (c->IsOfType(AttachmentPoint::kTypeId)) ExpectNear(c->GetPosition(), Vector3(0, 0, 1), "point frame");
  }
  EXPECT_EQ(children, (std::vector<std::string>{"bRoot", "aLamp", "Alight"}));
  EXPECT_NE(a->GetFirstChild(), mesh.root) << "the skeleton is copied";
  EXPECT_EQ(a->GetReferencePoints().Count(), 5u) << "every point reaches the particle structure";
  // The plain chunk is shared; the one marked for a private copy is the instance's own.
  EXPECT_EQ(a->GetChunk(0), mesh.Chunk(0));
  EXPECT_NE(a->GetChunk(1), mesh.Chunk(1));
  EXPECT_EQ(a->GetMaterial(1), &*mesh.materials[1]);

  std::unique_ptr<Particle> copy(a->CreateInstance());
  auto* b = static_cast<IndexedMeshInstance*>(copy.get());
  EXPECT_EQ(mesh.GetLockCount(), 3) << "a copy holds the resource too";
  EXPECT_EQ(b->GetChunk(0), mesh.Chunk(0));
  // The private-copy mark holds for copies of an instance as well: b gets a chunk of its own
  // instead of sharing the one a owns.
  EXPECT_NE(b->GetChunk(1), a->GetChunk(1));
  EXPECT_EQ(b->GetReferencePoints().Count(), 5u);
  copy.reset();
  a.reset();
  EXPECT_EQ(mesh.GetLockCount(), 1);
  EXPECT_EQ(mesh.Chunk(0)->GetReferenceCount(), 1) << "instances gave their references back";

  // SetResource moves the lock.
  TestMesh other("other.im");
  Fill(other, notes, {UnitTriangle()});
  IndexedMeshInstance c(frame.kernel);
  // The count on mesh goes from 1 to 2 and falls back to 1 when other takes its place. A null
  // resource then gives up the lock on other without taking a new one.
  c.SetResource(&mesh);
  c.SetResource(&other);
  EXPECT_EQ(mesh.GetLockCount(), 1);
  EXPECT_EQ(other.GetLockCount(), 2);
  c.SetResource(nullptr);
  EXPECT_EQ(other.GetLockCount(), 1);
}

TEST(IndexedMeshInstance, TypesAndRefusedSetUps) {
  Frame frame;
  IndexedMeshInstance plain(frame.kernel);
  DynamicIndexedMeshInstance skinned(frame.kernel);
  ParticleBone bone;
  // IsOfType also answers for base types: 18 is also 17, 2 and 1, while 17 is not 18. The bone
  // shares none of the mesh types tested, and GetID names just the object's own type.
  struct Case {
    const Particle* p;
    int id;
    bool is;
  } cases[] = {{&plain, 17, true}, {&plain, 2, true},   {&plain, 1, true},    {&plain, 18, false},
               {&skinned, 18, true}, {&skinned, 17, true}, {&skinned, 2, true}, {&skinned, 1, true},
               {&bone, 2, false},  {&bone, 23, true}};
  for (const Case& c : cases) EXPECT_EQ(c.p->IsOfType(c.id), c.is) << c.p->GetID() << " " << c.id;
  EXPECT_EQ(plain.GetID(), 17);
  EXPECT_EQ(skinned.GetID(), 18);

  // Three chunks and two materials: refused, nothing taken.
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  Fill(mesh, notes, {UnitTriangle(), UnitTriangle(), UnitTriangle()});
  IndexedMeshInstance::MaterialArray two;
  two.Reallocate(2);
  two.Append() = mesh.materials[0];
  two.Append() = mesh.materials[1];
  // A refused call must leave the instance as it was, with no chunks and no name. The same object
  // is used again below for the resource without mesh data.
  EXPECT_FALSE(plain.InitGeometry(PString("three"), mesh.chunks, two, mesh.bounds));
  EXPECT_EQ(plain.GetChunkCount(), 0u);
  EXPECT_EQ(plain.GetChunks().Count(), 0u);
  EXPECT_EQ(plain.GetName().Length(), 0u);

  // A skinned instance needs a skeleton and an influence mesh; a resource without mesh data
  // binds nothing.
  EXPECT_FALSE(skinned.InitFromResource(&mesh));
  GeometryBaseResource bare(PString("bare.im"), nullptr);
  EXPECT_FALSE(plain.InitFromResource(&bare));
  // None of the refused set-ups may leave a lock behind, so only the one from Fill remains.
  EXPECT_EQ(mesh.GetLockCount(), 1);
}

TEST(IndexedMeshInstance, ChunksAreSharedUntilChanged) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  Fill(mesh, notes, {UnitTriangle(), UnitTriangle(1)});
  auto a = Instance(frame, mesh);
  auto b = Instance(frame, mesh);
  ASSERT_EQ(a->GetChunk(0), b->GetChunk(0));
  // Sharing has two levels: the array block and the chunks it points to. Comparing Items() tests
  // the block, comparing GetChunk tests the chunks.
  EXPECT_EQ(a->GetChunks().Items(), b->GetChunks().Items()) << "one counted block for both";

  // This copies the array of references, not the chunks. An entry can be replaced only in an array
  // of one's own, otherwise b would see the new chunk too.
  a->MakeChunksUnique();
  EXPECT_NE(a->GetChunks().Items(), b->GetChunks().Items());
  EXPECT_EQ(a->GetChunk(0), b->GetChunk(0)) << "a unique array still holds the same chunks";
  a->DuplicateChunk(5);  // past the count: ignored
  EXPECT_EQ(a->GetChunk(1), b->GetChunk(1));

  // Appending geometry gives a its own chunk 0; b still draws the resource's.
  GeometryChunk* more = UnitTriangle(2);
  // Chunk 0 is duplicated before it grows: a's copy goes from 3 to 6 vertices and from one face to
  // two, while the chunk b shares with the resource stays at 3.
  ASSERT_TRUE(a->AppendToChunk(more, 0, nullptr, 0));
  more->Release();
  EXPECT_NE(a->GetChunk(0), b->GetChunk(0));
  EXPECT_EQ(a->GetChunk(0)->GetNumVertices(), 6u);
  EXPECT_EQ(a->GetChunk(0)->GetNumPrimitives(), 2u);
  EXPECT_EQ(b->GetChunk(0)->GetNumVertices(), 3u);
  EXPECT_EQ(a->GetChunk(1), b->GetChunk(1));

  // Materials are copied on demand too.
  a->MakeMaterialsUnique();
  a->DuplicateMaterial(1);
  EXPECT_NE(a->GetMaterial(1), b->GetMaterial(1));
  EXPECT_EQ(a->GetMaterial(0), b->GetMaterial(0));
  // Two faces in the grown chunk 0 plus one in chunk 1.
  EXPECT_EQ(a->GetNumFaces(), 3u);
}

TEST(IndexedMeshInstance, ChunkEditingRules) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  Fill(mesh, notes, {UnitTriangle()});
  auto instance = Instance(frame, mesh);
  auto* material = new NotingMaterial(&notes);
  AutoReference<Material> heldMaterial;
  heldMaterial.Attach(material);

  // A single influence matrix is enough to make a chunk skinned, and a rigid instance must refuse
  // it both as a new chunk and as an addition to an old one.
  auto withMatrices = [] {
    GeometryChunk* c = UnitTriangle();
    c->AddInfluenceMatrix(0);
    return c;
  };
  struct Case {
    const char* what;
    GeometryChunk* chunk;
    bool add;
  } adds[] = {
      {"influence matrices", withMatrices(), false},
      {"skinned on the processor", UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices), false},
      {"rigid", UnitTriangle(), true},
      {"private copy", UnitTriangle(0, GeometryChunk::kVertexPrivateCopy), true},
  };
  uint32_t count = 1;
  // A refused chunk must not leave a material behind, so both counts are checked after every case.
  // They have to stay equal because chunks and materials are paired by index.
  for (Case& c : adds) {
    EXPECT_EQ(instance->AddChunk(c.chunk, material, nullptr, 0), c.add) << c.what;
    if (c.add) ++count;
    EXPECT_EQ(instance->GetChunkCount(), count) << c.what;
    EXPECT_EQ(instance->GetMaterials().Count(), count) << c.what;
  }
  // The two refused cases take no index. The third case is therefore chunk 1 and the fourth is
  // chunk 2.
  EXPECT_EQ(instance->GetChunk(1), adds[2].chunk) << "a rigid chunk is taken as it is";
  EXPECT_NE(instance->GetChunk(2), adds[3].chunk) << "a private-copy chunk is copied";
  EXPECT_EQ(instance->GetMaterial(2), material);
  EXPECT_EQ(mesh.chunks.Count(), 1u) << "the resource's array is not touched";
  // The test's own references go last, since the comparisons above still use these pointers.
  for (Case& c : adds) c.chunk->Release();

  // Appending needs a triangle list with the same vertex layout, no influence matrices and an
  // existing target index. The four refused cases break one of these each, and the final one meets
  // them all.
  struct Append {
    const char* what;
    GeometryChunk* chunk;
    uint32_t index;
    bool result;
  } appends[] = {
      {"strip", MakeChunk({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, GeometryChunk::kTriangleStrip), 0, false},
      {"other layout", MakeChunk<PNTChunk>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}), 0, false},
      {"index past the count", UnitTriangle(), 9, false},
      {"influence matrices", withMatrices(), 0, false},
      {"rigid list", UnitTriangle(), 0, true},
  };
  for (Append& c : appends) {
    EXPECT_EQ(instance->AppendToChunk(c.chunk, c.index, nullptr, 0), c.result) << c.what;
    c.chunk->Release();
  }
  EXPECT_EQ(instance->GetChunk(0)->GetNumVertices(), 6u);
  EXPECT_EQ(mesh.Chunk(0)->GetNumVertices(), 3u);
  // The appended indices 0, 1, 2 are raised by the 3 vertices already there and become 3, 4, 5.
  // Without that shift the new face would draw the old triangle again.
  const uint16_t* indices = instance->GetChunk(0)->GetIndexArray();
  EXPECT_EQ(indices[3], 3);
  EXPECT_EQ(indices[5], 5) << "appended indices move past the old vertices";

  // This instance was never set up from a resource, so it has no array to add to and must refuse
  // even a valid rigid chunk.
  IndexedMeshInstance empty(frame.kernel);
  GeometryChunk* rigid = UnitTriangle();
  EXPECT_FALSE(empty.AddChunk(rigid, material, nullptr, 0)) << "no chunk array";
  rigid->Release();
}

TEST(IndexedMeshInstance, SkinnedChunkEditingRules) {
  Frame frame;
  std::vector<MaterialNote> notes;
  // Processor skinning: the instance's first chunk carries flag 0x40.
  TestMesh cpuMesh;
  Fill(cpuMesh, notes, {UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices)});
  Skeleton(cpuMesh, false);
  auto cpu = Instance<DynamicIndexedMeshInstance>(frame, cpuMesh);
  // Matrix skinning: the first chunk has an influence-matrix table.
  TestMesh hwMesh;
  SkinnedChunk* hwChunk = MakeChunk<SkinnedChunk>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
  hwChunk->AddInfluenceMatrix(0);
  Fill(hwMesh, notes, {hwChunk});
  Skeleton(hwMesh, true);
  auto hw = Instance<DynamicIndexedMeshInstance>(frame, hwMesh);
  // The chunk's slot points straight at the matrix in the instance's own record, so a new skinning
  // matrix reaches the chunk without being copied. It also means the records must not move while
  // the chunk points at them.
  ASSERT_EQ(hw->GetChunk(0)->GetInfluenceMatrix(0)->matrix, &hw->GetRecord(0).skinning);

  // The source: records "hand" and "bArm"; its chunk's slots name hand (0) then bArm (1).
  std::vector<InfluenceDefinition> d(2);
  d[0].name = "hand";
  d[1].name = "bArm";
  // For chunk 0 of the source, "bArm" influences vertex 1 with weight 0.5. "hand" gets no entry,
  // and this skeleton has no bone of that name.
  d[1].Entries().push_back({0, {{1, 0.5f, {0, 0, 0}}}});
  InfluenceMesh source;
  source.InitFromDefinitions(2, d.data(), false);

  auto matrixChunk = [](std::initializer_list<int> bones) {
    SkinnedChunk* c = MakeChunk<SkinnedChunk>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    for (int b : bones) c->AddInfluenceMatrix(b);
    WritableVertexItemPtr<uint32_t> w = c->GetDWordPtr(VIT_WEIGHTINDEX, 0);
    for (uint32_t v = 0; v < 3; ++v) w[v] = 0x00000300u;  // slots 0 and 1 (bytes slot x 3)
    return c;
  };
  // The first chunk of an instance fixes its way of skinning, and a new chunk must use the same
  // way. It also needs an influence source, and a matrix chunk needs weight indices and bones that
  // exist here by name.
  struct Case {
    const char* what;
    DynamicIndexedMeshInstance* instance;
    GeometryChunk* chunk;
    const InfluenceMesh* source;
    bool result;
  } cases[] = {
      {"no source", cpu.get(), UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices), nullptr, false},
      {"matrices on a processor-skinned instance", cpu.get(), matrixChunk({1}), &source, false},
      {"neither kind", cpu.get(), UnitTriangle(), &source, false},
      {"processor-skinned", cpu.get(), UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices), &source, true},
      {"processor-skinned on a matrix instance", hw.get(), UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices),
       &source, false},
      {"matrices without weight indices", hw.get(),
       [] {
         GeometryChunk* c = UnitTriangle();
         c->AddInfluenceMatrix(1);
         return c;
       }(),
       &source, false},
      {"matrices, bone missing here", hw.get(), matrixChunk({0}), &source, false},
      {"matrices", hw.get(), matrixChunk({1}), &source, true},
  };
  for (Case& c : cases) {
    // The cases share two instances that grow as chunks are accepted, so the count is compared
    // with its value just before the call.
    const uint32_t before = c.instance->GetChunkCount();
    EXPECT_EQ(c.instance->AddChunk(c.chunk, nullptr, c.source, 0), c.result) << c.what;
    EXPECT_EQ(c.instance->GetChunkCount(), before + (c.result ? 1 : 0)) << c.what;
    c.chunk->Release();
  }
  // The processor-skinned chunk took the source's influences for chunk 0 under its new index 1.
  const InfluenceMesh::InfluenceLevel& arm = cpu->GetRecord(1).levels[0];
  // One entry came with the instance's own chunk 0 and the second was added for the new chunk. It
  // holds the single vertex given to "bArm" in the source.
  ASSERT_EQ(arm.chunks.size(), 2u);
  EXPECT_EQ(arm.chunks[1].chunk, 1u);
  EXPECT_EQ(arm.chunks[1].Count(), 1u);
  // The matrix chunk's slot now names this instance's bArm (record 1) and points at its matrix.
  GeometryChunk* added = hw->GetChunk(1);
  // Bones are matched by name, not by number: source record 1 is "bArm", which is looked up here
  // and is record 1 too. The pointer must lead to hw's matrix, because the source belongs to
  // another skeleton.
  ASSERT_EQ(added->GetNumInfluenceMatrices(), 1u);
  EXPECT_EQ(added->GetInfluenceMatrix(0)->bone, 1);
  EXPECT_EQ(added->GetInfluenceMatrix(0)->matrix, &hw->GetRecord(1).skinning);
  // Slot 0 stays slot 0; the byte of slot 1, past the one-slot table, is left alone.
  EXPECT_EQ(added->GetDWordPtr(VIT_WEIGHTINDEX, 0)[2], 0x00000300u);
}

TEST(IndexedMeshInstance, CullQueuesOnlyVisibleOpacity) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  Fill(mesh, notes, {UnitTriangle(), UnitTriangle(1)});
  // Different scalars show that the priority is worked out per chunk. At distance 2 the factor is
  // 1 / (2 * 2), so 2 gives 0.5 and 8 gives 2.
  mesh.Chunk(0)->SetSizeScalar(2.0f);
  mesh.Chunk(1)->SetSizeScalar(8.0f);
  auto instance = Instance(frame, mesh);
  auto* child = new CountingChild;
  instance->Add(child);
  Matrix4 world = Frame::Identity();
  world.m[12] = 5.0f;

  struct Case {
    float opacity;
    bool queued;
  } cases[] = {{0.0f, false}, {-0.5f, false}, {0.5f, true}};
  int culls = 0;
  for (const Case& c : cases) {
    notes.clear();
    // The element list and the view point's count are kept separately, so both are reset before
    // each case.
    frame.elements.Clear();
    frame.viewPoint.elementCount = 0;
    instance->SetOpacity(c.opacity);
    instance->Cull(frame.viewPoint, world);
    EXPECT_EQ(child->culls, ++culls) << "children are culled either way";
    EXPECT_EQ(frame.viewPoint.elementCount, c.queued ? 1u : 0u) << c.opacity;
    ASSERT_EQ(frame.elements.Count(), c.queued ? 1u : 0u) << c.opacity;
    if (!c.queued) {
      EXPECT_TRUE(notes.empty()) << "no texture priority raised at opacity " << c.opacity;
      // Nothing was queued, so there is no element 0 to look at.
      continue;
    }
    EXPECT_EQ(frame.elements[0].element, instance.get());
    EXPECT_EQ(frame.elements[0].matrix.m[12], 5.0f);
    // The camera stands at distance 2: 1/4 times each chunk's size scalar.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_FLOAT_EQ(notes[0].value, 0.5f);
    EXPECT_FLOAT_EQ(notes[1].value, 2.0f);
    EXPECT_EQ(instance->GetStoredMatrix().m[12], 5.0f) << "kept for world queries";
  }
  EXPECT_FLOAT_EQ(mesh.Chunk(0)->GetOpacity(), 0.5f) << "opacity reaches the chunks";
}

TEST(IndexedMeshInstance, RenderScalesAndCachesEachChunk) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  // The last argument is a face count of 0. The chunk has vertices and indices, yet there is
  // nothing in it to draw.
  GeometryChunk* empty = MakeChunk({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, GeometryChunk::kTriangleList, 0);
  Fill(mesh, notes, {UnitTriangle(), empty, UnitTriangle(1)});
  auto instance = Instance(frame, mesh);
  Light light(DLIGHT_POINT);
  instance->AddLight(&light);

  // 1.0000001f is the next float above 1. Even that smallest step counts as a scale and rebuilds
  // the box, so the test for "unscaled" is exact and has no tolerance.
  struct Case {
    Vector3 scale;
    float m10;  // the matrix's z row after Render
    bool boxKept;
  } cases[] = {{Vector3(1, 1, 1), 1.0f, true}, {Vector3(1, 1, 1.0000001f), 1.0000001f, false},
               {Vector3(2, 1, 1), 1.0f, false}};
  for (const Case& c : cases) {
    notes.clear();
    instance->SetScale(c.scale);
    OrientedBox local;
    instance->GetBoundingVolume()->GetLocalVolume(local);
    // A bytewise comparison shows that the unscaled box is passed on as it is. A recomputed box
    // could differ in the last bits or in the order of its axes.
    EXPECT_EQ(std::memcmp(&local, &mesh.bounds, sizeof(OrientedBox)) == 0, c.boxKept) << c.scale.z;
    // Render writes the scale into the matrix it is given, so each pass needs a fresh one.
    // Otherwise the scales of earlier passes would pile up.
    Matrix4 world = Frame::Identity();
    world.m[13] = 4.0f;
    instance->Render(frame.display, frame.viewPort, world);
    EXPECT_EQ(world.m[10], c.m10) << "the caller's matrix is scaled in place";
    EXPECT_EQ(world.m[0], c.scale.x);
    EXPECT_EQ(world.m[13], 4.0f);
    EXPECT_FALSE(instance->GetUpdateLighting()) << "lit once, flag cleared";
    // The chunk without faces is left out; the others go to their materials' caches.
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0].material, &*mesh.materials[0]);
    EXPECT_EQ(notes[1].chunk, mesh.Chunk(2));
    EXPECT_EQ(notes[1].matrix.m[10], c.m10);
    ASSERT_NE(notes[0].lights, nullptr);
    EXPECT_EQ(notes[0].lights->Count(), 1u) << "the collected light travels with the chunk";
  }
  // The (2, 1, 1) box: the corners x-scaled, so the extent along x doubles.
  OrientedBox local;
  instance->GetBoundingVolume()->GetLocalVolume(local);
  // The centre moves from 0.5 to 1 and the x extent grows from 0.5 to 1. The extents are compared
  // as a sum because that does not depend on which axis of the refitted box holds which extent.
  EXPECT_NEAR(local.centre.x, 1.0f, 1e-5);
  float extents = local.extents[0] + local.extents[1] + local.extents[2];
  EXPECT_NEAR(extents, 1.0f + 0.5f + 0.01f, 1e-4);
}

TEST(IndexedMeshInstance, ChunksOnBonesDrawOnlyWhenTheBoneWasCulled) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  Fill(mesh, notes, {UnitTriangle(), UnitTriangle(1), UnitTriangle(2)});
  auto instance = Instance(frame, mesh);
  ParticleBone fresh, stale;
  Matrix4 boneWorld = Frame::Identity();
  boneWorld.m[14] = 7.0f;
  // Culling stores the world matrix in the bone and the frame number marks it as current; Render
  // needs both. The stale bone is one frame behind.
  fresh.Cull(frame.viewPoint, boneWorld);  // keeps the world matrix
  fresh.SetLastCulledFrame(frame.display->GetFrameNumber());
  stale.SetLastCulledFrame(frame.display->GetFrameNumber() - 1);
  // Once bones are assigned, a chunk is drawn only if its bone was culled in the current frame.
  // The null entry does not fall back to the instance's matrix, so chunk 2 is left out like chunk
  // 1.
  instance->SetChunkBones({&fresh, &stale, nullptr});
  Matrix4 world = Frame::Identity();
  instance->Render(frame.display, frame.viewPort, world);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].chunk, mesh.Chunk(0));
  EXPECT_EQ(notes[0].matrix.m[14], 7.0f) << "drawn with the bone's matrix";
}

TEST(IndexedMeshInstance, DrawGeometryDrawsOnTheDisplay) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  GeometryChunk* empty = MakeChunk({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, GeometryChunk::kTriangleList, 0);
  Fill(mesh, notes, {UnitTriangle(), empty, UnitTriangle(1)});
  // These chunks go straight to the display without a material cache in between, so their vertex
  // types are resolved against it beforehand.
  for (uint32_t i = 0; i < 3; ++i) mesh.Chunk(i)->ResolveVertexType(frame.display);
  auto instance = Instance(frame, mesh);
  // Calls recorded during set-up are dropped so that the counts below come from DrawGeometry
  // alone.
  frame.display->ClearCalls();
  Matrix4 world = Frame::Identity();
  instance->DrawGeometry(frame.display, frame.viewPort, world, false);
  EXPECT_EQ(frame.Draws(), 2u) << "every chunk with faces, at once";
  EXPECT_EQ(frame.display->CountOf(DisplayCallKind::SetMaterial), 0u);
  instance->DrawGeometry(frame.display, frame.viewPort, world, true);
  // The count is cumulative: two draws from the call without lighting and two from this one. The
  // material calls come from this one only.
  EXPECT_EQ(frame.Draws(), 4u);
  EXPECT_EQ(frame.display->CountOf(DisplayCallKind::SetMaterial), 2u) << "lighting state per drawn chunk";
  EXPECT_TRUE(notes.empty()) << "no caches involved";

  // Stale until culled in the display's current frame.
  EXPECT_TRUE(instance->IsStale(frame.display));
  instance->SetLastCulledFrame(frame.display->GetFrameNumber());
  EXPECT_FALSE(instance->IsStale(frame.display));
  frame.display->BeginFrame();
  EXPECT_TRUE(instance->IsStale(frame.display));
}

TEST(IndexedMeshInstance, SkinnedInstanceSkinsOncePerFrame) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  // Skinning on the processor overwrites vertices, so the private-copy flag is set as well.
  // Instances sharing one chunk would overwrite each other's pose.
  Fill(mesh, notes, {UnitTriangle(0, GeometryChunk::kNoInfluenceMatrices | GeometryChunk::kVertexPrivateCopy)});
  mesh.Chunk(0)->ResolveVertexType(frame.display);
  Skeleton(mesh, false);
  auto instance = Instance<DynamicIndexedMeshInstance>(frame, mesh);
  ASSERT_NE(instance->GetChunk(0), mesh.Chunk(0)) << "skinned vertices are the instance's own";
  auto* arm = static_cast<ParticleBone*>(instance->FindByName(PString("bArm")));
  ASSERT_NE(arm, nullptr);
  ASSERT_EQ(instance->GetSkeleton(), instance->GetFirstChild());
  // Fetches the position anew on each call, so every check sees what the latest skinning wrote.
  auto vertex0 = [&] { return instance->GetChunk(0)->GetVector3Ptr(VIT_POSITION, 0)[0]; };

  Camera other;
  ViewPort second(&other, nullptr);
  Matrix4 world = Frame::Identity();
  instance->Render(frame.display, frame.viewPort, world);
  // The arm's position (1, 0, 0) plus the vertex's offset (0, 1, 0) gives (1, 1, 0). With the arm
  // at (3, 0, 0) the same sum gives (3, 1, 0), the value expected after the next BeginFrame.
  ExpectNear(vertex0(), Vector3(1, 1, 0), "the arm's (0, 1, 0)");
  // The bone moves; the second viewport draws in the same frame: the skin stays.
  arm->SetPosition(Vector3(3, 0, 0));
  // Neither a different viewport nor the other drawing method may skin again within the frame. The
  // moved arm shows it: a second skinning would put the vertex at x = 3.
  instance->DrawGeometry(frame.display, second, world, false);
  instance->Render(frame.display, second, world);
  ExpectNear(vertex0(), Vector3(1, 1, 0), "once per frame");
  frame.display->BeginFrame();
  instance->DrawGeometry(frame.display, second, world, false);
  ExpectNear(vertex0(), Vector3(3, 1, 0), "the next frame skins again");
  ExpectNear(mesh.Chunk(0)->GetVector3Ptr(VIT_POSITION, 0)[0], Vector3(0, 0, 0), "the resource's chunk is untouched");

  // A copy binds its own skeleton.
  std::unique_ptr<Particle> copy(instance->CreateInstance());
  auto* twin = static_cast<DynamicIndexedMeshInstance*>(copy.get());
  ASSERT_NE(twin->GetSkeleton(), nullptr);
  EXPECT_NE(twin->GetSkeleton(), instance->GetSkeleton());
  // The record must point at the bone in the copy's own skeleton. If it still named the first
  // instance's arm, the twin would follow the wrong pose.
  EXPECT_EQ(twin->GetRecord(1).bone, twin->FindByName(PString("bArm")));
}

TEST(IndexedMeshInstance, FaceCorners) {
  Frame frame;
  // Five vertices; vertex v at (v, v * v, 0).
  std::vector<Vector3> p;
  for (int v = 0; v < 5; ++v) p.push_back(Vector3(float(v), float(v * v), 0));
  // A list takes indices 3f to 3f + 2, so face 1 of {0, 1, 2, 3, 4, 0} is 3, 4, 0. A strip takes f
  // to f + 2 and swaps the last two on odd faces to keep the winding, so face 1 is 1, 3, 2. A fan
  // takes the first index, then f + 1 and f + 2, so face 1 of {4, 1, 2, 3} is 4, 2, 3.
  struct Case {
    const char* what;
    uint32_t flags;
    std::vector<uint16_t> indices;
    uint32_t face;
    bool read;
    uint16_t corners[3];
  } cases[] = {
      {"list, face 1", GeometryChunk::kTriangleList, {0, 1, 2, 3, 4, 0}, 1, true, {3, 4, 0}},
      {"strip, even face", GeometryChunk::kTriangleStrip, {0, 1, 2, 3, 4}, 2, true, {2, 3, 4}},
      {"strip, odd face swaps", GeometryChunk::kTriangleStrip, {0, 1, 2, 3, 4}, 1, true, {1, 3, 2}},
      {"fan", GeometryChunk::kTriangleFan, {4, 1, 2, 3}, 1, true, {4, 2, 3}},
      {"line list", GeometryChunk::kLineList, {0, 1, 2}, 0, false, {}},
      {"past the indices", GeometryChunk::kTriangleList, {0, 1, 2}, 1, false, {}},
      {"index past the vertices", GeometryChunk::kTriangleList, {0, 1, 9}, 0, false, {}},
  };
  for (const Case& c : cases) {
    // Every chunk claims 3 faces, whatever its indices allow. In the case "past the indices", face
    // 1 is below that count, so only the check against the index array can refuse it.
    PNChunk* chunk = MakeChunk(p, c.indices, c.flags, 3);
    std::vector<MaterialNote> notes;
    TestMesh mesh;
    Fill(mesh, notes, {chunk});
    IndexedMeshInstance instance(frame.kernel);
    ASSERT_TRUE(instance.InitFromResource(&mesh));
    const Vector3 *a = nullptr, *b = nullptr, *d = nullptr;
    EXPECT_EQ(instance.GetFaceVertexPositions(chunk, c.face, a, b, d), c.read) << c.what;
    const ConstFaceDescriptor face{&instance, 0, c.face};
    // A value no vertex has, so an output that was written on a failed read would show up.
    Vector3 corner(-1, -1, -1);
    instance.GetFaceVertex(face, 2, corner);
    if (!c.read) {
      ExpectNear(corner, Vector3(-1, -1, -1), std::string(c.what) + ": output unchanged");
      Vector3 centre(-1, -1, -1);
      instance.GetFaceCenter(face, centre);
      ExpectNear(centre, Vector3(-1, -1, -1), c.what);
      continue;
    }
    // The result points into the chunk's own vertex array and is not a copy, so it is valid only
    // as long as that array is.
    EXPECT_EQ(a, &chunk->GetVector3Ptr(VIT_POSITION, 0)[c.corners[0]]) << c.what;
    EXPECT_EQ(b, &chunk->GetVector3Ptr(VIT_POSITION, 0)[c.corners[1]]) << c.what;
    EXPECT_EQ(d, &chunk->GetVector3Ptr(VIT_POSITION, 0)[c.corners[2]]) << c.what;
    ExpectNear(corner, p[c.corners[2]], c.what);
    const Vector3 sum = p[c.corners[0]] + p[c.corners[1]] + p[c.corners[2]];
    ExpectNear(instance.GetFaceCenter(face), sum * 0.33333334f, c.what);
  }
}

TEST(IndexedMeshInstance, FaceNormalsMaterialsAndNeighbours) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  // Chunk 0: two faces, the unit triangle (normal +z) and a degenerate one. Chunk 1: one face.
  GeometryChunk* first = MakeChunk({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2, 0, 0, 1});
  GeometryChunk* second = UnitTriangle();
  Fill(mesh, notes, {first, second});
  AutoReferenceArray<GeometryChunk::FaceNeighbors> table;
  table.Reallocate(2);
  // There is one table entry per face with one value per edge. The chunk index is in the upper 16
  // bits and the face in the lower 16: 1 << 16 is face 0 of chunk 1, a plain 5 is face 5 of chunk
  // 0, and -1 means no neighbour.
  table.Append() = GeometryChunk::FaceNeighbors{{-1, int32_t(1u << 16), int32_t(7u << 16)}};
  table.Append() = GeometryChunk::FaceNeighbors{{5, 1, 0}};
  first->SetFaceNeighborArray(table);
  auto instance = Instance(frame, mesh);

  ExpectNear(instance->GetFaceNormal({instance.get(), 0, 0}), Vector3(0, 0, 1), "computed");
  // A face without area has no direction to normalise, so a fixed unit vector along x comes back
  // in place of a division by zero.
  ExpectNear(instance->GetFaceNormal({instance.get(), 0, 1}), Vector3(1, 0, 0), "degenerate");
  EXPECT_EQ(instance->GetFaceMaterial({instance.get(), 1, 0}), &*mesh.materials[1]);
  Material* m = nullptr;
  instance->GetFaceMaterial({instance.get(), 0, 0}, m);
  EXPECT_EQ(m, &*mesh.materials[0]);

  // A stored neighbour counts only if its chunk and face really exist. Chunk 7 of 2 and face 5 of
  // 2 are refused, as are an edge beyond the third and a face past the end of the table.
  struct Case {
    uint32_t face, edge;
    bool found;
    uint32_t chunk, otherFace;
  } cases[] = {
      {0, 0, false, 0, 0},  // no neighbour
      {0, 1, true, 1, 0},   // chunk 1, face 0
      {0, 2, false, 0, 0},  // chunk 7 of 2
      {1, 0, false, 0, 0},  // face 5 of chunk 0, which has 2
      {1, 1, true, 0, 1},   // face 1 of chunk 0
      {1, 3, false, 0, 0},  // no edge 3
      {2, 0, false, 0, 0},  // past the table
  };
  for (const Case& c : cases) {
    ConstFaceDescriptor out{nullptr, 99, 99};
    EXPECT_EQ(instance->GetNeighborFace({instance.get(), 0, c.face}, c.edge, out), c.found) << c.face << c.edge;
    if (!c.found) continue;
    EXPECT_EQ(out.chunkIndex, c.chunk);
    EXPECT_EQ(out.faceIndex, c.otherFace);
    // The descriptor stores the base-class pointer, whose address may differ from that of the
    // whole object, hence the cast before comparing.
    EXPECT_EQ(out.geometry, static_cast<const TriangleGeometry*>(instance.get()));
  }
  ConstFaceDescriptor out;
  EXPECT_FALSE(instance->GetNeighborFace({instance.get(), 1, 0}, 0, out)) << "chunk 1 has no table";
}

TEST(IndexedMeshInstance, CollisionWithRaysAndSegments) {
  Frame frame;
  const Vector3 down(0, 0, -1);
  // The direction (0.5, 0, -1) has length sqrt(1.25), about 1.118, and is divided by it to give a
  // unit vector. A probe from z = 1 therefore reaches z = 0 half a unit further along x: from (1,
  // 0.2) to (1.5, 0.2).
  const float slant = 1.0f / std::sqrt(1.25f);
  const Vector3 slanted(0.5f * slant, 0, -slant);
  // The limit is exclusive: from height 1, a limit of 1.0 misses. Distances count after the scale:
  // the slanted probe travels 1.11803, just over 1.118, and misses, although the same path in the
  // unscaled mesh would be only about 1.031 long. A scale of 0 flattens the triangle and never
  // gives a hit.
  struct Case {
    const char* what;
    Vector3 scale;
    bool twoSided;
    Vector3 origin, direction;
    float maxDistance;
    bool hit;
    Vector3 at;
  } cases[] = {
      {"inside", {1, 1, 1}, false, {0.25f, 0.25f, 1}, down, 10, true, {0.25f, 0.25f, 0}},
      {"on an edge", {1, 1, 1}, false, {0.5f, 0, 1}, down, 10, true, {0.5f, 0, 0}},
      {"on a corner", {1, 1, 1}, false, {0, 0, 1}, down, 10, true, {0, 0, 0}},
      {"outside", {1, 1, 1}, false, {0.75f, 0.75f, 1}, down, 10, false, {}},
      {"beyond the limit", {1, 1, 1}, false, {0.25f, 0.25f, 1}, down, 1.0f, false, {}},
      {"from behind, one-sided", {1, 1, 1}, false, {0.25f, 0.25f, -1}, {0, 0, 1}, 10, false, {}},
      {"from behind, two-sided", {1, 1, 1}, true, {0.25f, 0.25f, -1}, {0, 0, 1}, 10, true, {0.25f, 0.25f, 0}},
      // (1.5, 0.2) lies in the triangle stretched to (2, 0): (0.75, 0.2) before the scale.
      {"scaled", {2, 1, 1}, false, {1.0f, 0.2f, 1}, slanted, 10, true, {1.5f, 0.2f, 0}},
      {"scaled, nearer than the distance", {2, 1, 1}, false, {1.0f, 0.2f, 1}, slanted, 1.118f, false, {}},
      {"unscaled misses there", {1, 1, 1}, false, {1.0f, 0.2f, 1}, slanted, 10, false, {}},
      {"zero scale", {0, 1, 1}, false, {0.25f, 0.25f, 1}, down, 10, false, {}},
  };
  for (const Case& c : cases) {
    std::vector<MaterialNote> notes;
    TestMesh mesh;
    Fill(mesh, notes, {UnitTriangle()});
    mesh.materials[0]->SetTwoSided(c.twoSided);
    IndexedMeshInstance instance(frame.kernel);
    ASSERT_TRUE(instance.InitFromResource(&mesh));
    instance.SetScale(c.scale);
    // Starting values that no hit produces. On a miss the point must come back untouched.
    Vector3 hit(9, 9, 9);
    ConstFaceDescriptor face{nullptr, 5, 5};
    EXPECT_EQ(instance.TestCollisionGeometry(Ray(c.origin, c.direction), c.maxDistance, hit, face), c.hit) << c.what;
    if (!c.hit) {
      ExpectNear(hit, Vector3(9, 9, 9), c.what);
      continue;
    }
    ExpectNear(hit, c.at, c.what);
    EXPECT_EQ(face.geometry, static_cast<const TriangleGeometry*>(&instance)) << c.what;
    EXPECT_EQ(face.chunkIndex, 0u);
    EXPECT_EQ(face.faceIndex, 0u);
  }
}

TEST(IndexedMeshInstance, CollisionPicksTheNearestReadableFace) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  // Chunk 0 claims two faces over three indices: face 1 is no face. Chunk 1 lies above
  // chunk 0; a degenerate face is never hit.
  GeometryChunk* shortChunk = MakeChunk({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}, GeometryChunk::kTriangleList, 2);
  GeometryChunk* upper = MakeChunk({{0, 0, 0.5f}, {1, 0, 0.5f}, {0, 1, 0.5f}}, {0, 0, 1, 0, 1, 2});
  Fill(mesh, notes, {shortChunk, upper});
  auto instance = Instance(frame, mesh);
  Vector3 hit;
  ConstFaceDescriptor face;
  // From z = 2 the upper triangle is 1.5 away and the lower one 2, so chunk 1 wins although chunk
  // 0 is listed first. The face is 1 because face 0 of that chunk repeats a corner.
  ASSERT_TRUE(instance->TestCollisionGeometry(Ray(Vector3(0.1f, 0.1f, 2), Vector3(0, 0, -1)), 100, hit, face));
  ExpectNear(hit, Vector3(0.1f, 0.1f, 0.5f));
  EXPECT_EQ(face.chunkIndex, 1u);
  EXPECT_EQ(face.faceIndex, 1u);

  // A triangle with two equal corners is never hit, even where the probe meets its corner.
  TestMesh flat("flat.im");
  Fill(flat, notes, {MakeChunk({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, {0, 1, 2})});
  auto degenerate = Instance(frame, flat);
  EXPECT_FALSE(degenerate->TestCollisionGeometry(Ray(Vector3(1, 0, 0), Vector3(-1, 0, 0)), 100, hit, face));

  // Segments stop at their end.
  ASSERT_TRUE(instance->TestCollisionGeometry(LineSegment(Vector3(0.1f, 0.1f, 0.25f), Vector3(0.1f, 0.1f, -1)), 100,
                                              hit, face));
  ExpectNear(hit, Vector3(0.1f, 0.1f, 0));
  EXPECT_EQ(face.chunkIndex, 0u);
  EXPECT_FALSE(instance->TestCollisionGeometry(LineSegment(Vector3(0.1f, 0.1f, 0.25f), Vector3(0.1f, 0.1f, 0.1f)),
                                               100, hit, face));

  // The scene's picking reaches the triangles through the instance's override.
  Particle scene;
  // The unique_ptr lets go of the instance before it is placed under the scene, so that it does
  // not also delete an object the scene holds.
  IndexedMeshInstance* placed = instance.release();
  scene.Add(placed);
  placed->SetPosition(Vector3(10, 0, 0));
  CollisionResult result;
  // The probe is given in scene space: x = 10.1 is 0.1 inside the mesh moved by 10. The result
  // must be turned back into scene space, so the point is at 10.1 again.
  ASSERT_TRUE(scene.TestCollision(Ray(Vector3(10.1f, 0.1f, 5), Vector3(0, 0, -1)), result, nullptr));
  EXPECT_EQ(result.particle, placed);
  ExpectNear(result.point, Vector3(10.1f, 0.1f, 0.5f));
  EXPECT_EQ(result.face.chunkIndex, 1u);
}

TEST(IndexedMeshInstance, FaceRoutinesRunInNamedProfilingScopes) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  Fill(mesh, notes, {UnitTriangle()});
  auto instance = Instance(frame, mesh);
  Vector3 hit;
  ConstFaceDescriptor face;
  // The scopes have to run before their counters can be looked up. A ray and a segment are both
  // tried so that both numbered TestFaceCollision scopes are entered.
  instance->TestCollisionGeometry(Ray(Vector3(0.2f, 0.2f, 1), Vector3(0, 0, -1)), 10, hit, face);
  instance->TestCollisionGeometry(LineSegment(Vector3(0.2f, 0.2f, 1), Vector3(0.2f, 0.2f, -1)), 10, hit, face);
  std::vector<std::string> names;
  for (int i = 0; i < Profiler::GetCounterCount(); ++i)
    if (ProfileCounter* c = Profiler::GetCounter(i)) names.push_back(c->name);
  // The names are searched for, not compared as a whole list, because the profiler's counters are
  // shared by the process and may include others.
  for (const char* expected : {"IndexedMeshInstance::TestFaceCollision:2", "IndexedMeshInstance::TestFaceCollision:4",
                               "IndexedMeshInstance::GetFaceVertexPositions"})
    EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
}

TEST(IndexedMeshInstance, TextureImages) {
  Frame frame;
  std::vector<MaterialNote> notes;
  TestMesh mesh;
  Fill(mesh, notes, {UnitTriangle()});
  auto instance = Instance(frame, mesh);
  auto* displayTexture = static_cast<SoftwareDisplayTexture*>(frame.display->CreateDisplayTexture());
  DisplayTextureSettings settings;
  settings.width = settings.height = 4;
  settings.format = DisplayFormat(1);
  ASSERT_TRUE(displayTexture->Create(settings));
  auto* texture = new Texture(PString("skin"), nullptr, displayTexture, 0);
  static_cast<NotingMaterial&>(*mesh.materials[0]).texture = texture;

  // Four bitmap formats have a matching display format, and Format24, for example, must be
  // uploaded as 5. The others are refused before anything reaches the display.
  struct Case {
    Bitmap::Format format;
    int displayFormat;  // 0: refused
  } cases[] = {{Bitmap::Format24, 5}, {Bitmap::Format32Alpha, 1}, {Bitmap::Format32, 3},
               {Bitmap::Format16, 8}, {Bitmap::Format8, 0},      {Bitmap::FormatData, 0}};
  for (const Case& c : cases) {
    Bitmap bitmap(Size{2, 2}, c.format, nullptr);
    // Cleared for each case, so the count covers one call and the last recorded entry is its
    // upload.
    frame.display->ClearCalls();
    EXPECT_EQ(instance->SetTextureImage(1, 1, 0, 0, bitmap), c.displayFormat != 0) << c.format;
    const uint32_t uploads = frame.display->CountOf(DisplayCallKind::TextureUpload);
    EXPECT_EQ(uploads, c.displayFormat ? 1u : 0u) << c.format;
    if (uploads) {
      EXPECT_EQ(frame.display->GetCalls().back().c, c.displayFormat) << c.format;
    }
  }
  Bitmap bitmap(Size{2, 2}, Bitmap::Format24, nullptr);
  // The last two numbers select the material and then the texture within it. The mesh has one of
  // each, so index 1 and index 3 are both out of range.
  EXPECT_FALSE(instance->SetTextureImage(0, 0, 0, 1, bitmap)) << "no such texture";
  EXPECT_FALSE(instance->SetTextureImage(0, 0, 3, 0, bitmap)) << "no such material";

  testsupport::TempFolder folder("meshinst");
  // A 2 x 1 top-down 24-bit TGA.
  const std::string path = folder / "patch.tga";
  {
    const uint8_t tga[] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0x20, 0xFF, 0, 0, 0, 0, 0xFF};
    // The inner block closes the stream, so the bytes are on disk before the loader opens the
    // file.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(tga), sizeof tga);
  }
  frame.display->ClearCalls();
  EXPECT_TRUE(instance->LoadTextureImage(0, 0, 0, 0, path.c_str()));
  ASSERT_EQ(frame.display->CountOf(DisplayCallKind::TextureUpload), 1u);
  // Display format 3 is what the table above lists for Format32, so the loaded pixels are uploaded
  // as 32-bit without alpha.
  EXPECT_EQ(frame.display->GetCalls().back().c, 3) << "the loader gives 32-bit pixels, alpha 255";
  EXPECT_FALSE(instance->LoadTextureImage(0, 0, 0, 0, (folder / "missing.tga").c_str()));
  // The material's pointer is cleared before the test gives up its reference, so the material is
  // not left pointing at a deleted texture when the mesh is destroyed.
  static_cast<NotingMaterial&>(*mesh.materials[0]).texture = nullptr;
  texture->Release();
}
