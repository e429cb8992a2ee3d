#pragma once
// What the mesh instance tests share: a started render kernel on the software display, a
// material that notes what culling and drawing ask of it, small chunks built from positions
// and indices, mesh resources that hand instances the data a test puts in them, and a small
// skeleton.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brov/gfx/GeometryChunkSingleStream.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/Texture.h"
#include "brov/gfx/VertexElement.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/IndexedMeshInstance.h"
#include "brov/model/InfluenceDefinition.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/MeshInstanceSource.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/Camera.h"
#include "brov/scene/ViewElementArray.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPort.h"

namespace meshinstancetest {

using namespace Brov;

using PNChunk = GeometryChunkTemplate<PackedVertexPN, GeometryChunkSingleStream>;
using PNTChunk = GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>;
using SkinnedChunk = GeometryChunkTemplate<PackedVertexPWb4IN, GeometryChunkSingleStream>;

// What a material was asked during a frame.
struct MaterialNote {
  enum Kind { kActivate, kCache } kind;
  const Material* material = nullptr;
  float value = 0.0f;
  GeometryChunk* chunk = nullptr;
  const Material::LightArray* lights = nullptr;
  Matrix4 matrix{};
};

class NotingMaterial : public Material {
 public:
  explicit NotingMaterial(std::vector<MaterialNote>* notes) : notes_(notes) {}
  void Activate(float value) override {
    MaterialNote n{MaterialNote::kActivate};
    n.material = this;
    n.value = value;
    notes_->push_back(n);
  }
  void CacheChunk(Display*, ViewPort*, GeometryChunk* chunk, const LightArray* lights,
                  const Matrix4* matrix) const override {
    MaterialNote n{MaterialNote::kCache};
    n.material = this;
    n.chunk = chunk;
    n.lights = lights;
    if (matrix) n.matrix = *matrix;
    notes_->push_back(n);
  }
  Texture* GetTexture(int type) override { return type == 0 ? texture : nullptr; }
  const Texture* GetTexture(int type) const override { return type == 0 ? texture : nullptr; }
  Material* Clone() const override { return new NotingMaterial(notes_); }

  Texture* texture = nullptr;  // not owned

 private:
  std::vector<MaterialNote>* notes_;
};

// A chunk of PN vertices at the positions, with the indices; the primitive count follows from
// the kind unless given.
template <class C = PNChunk>
C* MakeChunk(const std::vector<Vector3>& positions, const std::vector<uint16_t>& indices,
             uint32_t flags = GeometryChunk::kTriangleList, int primitives = -1) {
  uint32_t count = primitives >= 0 ? uint32_t(primitives)
                   : (flags & GeometryChunk::kTriangleList) ? uint32_t(indices.size() / 3)
                                                             : uint32_t(indices.size() >= 2 ? indices.size() - 2 : 0);
  auto* chunk = new C(uint32_t(positions.size()), count, uint32_t(indices.size()), 0, flags);
  WritableVertexItemPtr<Vector3> p = chunk->GetVector3Ptr(VIT_POSITION, 0);
  for (uint32_t v = 0; v < positions.size(); ++v) p[v] = positions[v];
  for (uint32_t i = 0; i < indices.size(); ++i) chunk->GetIndexArray()[i] = indices[i];
  return chunk;
}

// The triangle (0,0,0) (1,0,0) (0,1,0), facing +z, shifted up by z.
// With kVertexPrivateCopy its vertices are marked not shared, as the mesh builders mark them.
inline PNChunk* UnitTriangle(float z = 0.0f, uint32_t extraFlags = 0) {
  PNChunk* chunk = MakeChunk({{0, 0, z}, {1, 0, z}, {0, 1, z}}, {0, 1, 2}, GeometryChunk::kTriangleList | extraFlags);
  if (extraFlags & GeometryChunk::kVertexPrivateCopy) chunk->SetVertexDataShared(0, 0, false);
  return chunk;
}

// A mesh resource without a database whose data the test fills; it loads at its first lock.
// The parts every kind of mesh source answers alike (bounds, placement, the owned root bone
// and influence mesh, reference points); Source adds its geometry.
template <class Source>
class TestSource : public GeometryBaseResource, public Source {
 public:
  using ReferencePointList = FastDynamicArray<ReferencePoint, 3>;

  explicit TestSource(const char* name) : GeometryBaseResource(PString(name), nullptr) {}
  ~TestSource() override {
    delete root;
    delete influence;
  }
  int Load(const char*) override { return 0; }
  int LoadComplete() override { return 0; }

  const OrientedBox& GetBounds() const override { return bounds; }
  const Vector3& GetMeshPosition() const override { return position; }
  const Quaternion& GetMeshOrientation() const override { return orientation; }
  ParticleBone* GetRootBone() const override { return root; }
  InfluenceMesh* GetInfluenceMesh() const override { return influence; }
  const ReferencePointList& GetReferencePoints() const override { return points; }

  OrientedBox bounds;
  Vector3 position{0, 0, 0};
  Quaternion orientation{0, 0, 0, 1};
  ParticleBone* root = nullptr;
  InfluenceMesh* influence = nullptr;
  ReferencePointList points;
};

// Two bones "bRoot" and "bArm" (at (1, 0, 0) below it); vertex 0 of chunk 0 hangs on the arm
// at (0, 1, 0) of the arm, skinned on the processor unless hardware.
template <class Mesh>
void Skeleton(Mesh& mesh, bool hardware = false) {
  mesh.root = new ParticleBone;
  mesh.root->SetName(PString("bRoot"));
  auto* arm = new ParticleBone;
  arm->SetName(PString("bArm"));
  arm->SetPosition(Vector3(1, 0, 0));
  mesh.root->Add(arm);
  std::vector<InfluenceDefinition> d(2);
  d[0].name = "bRoot";
  d[1].name = "bArm";
  d[1].parentName = "bRoot";
  d[1].position = Vector3(1, 0, 0);
  d[1].Entries().push_back({0, {{0, 1.0f, {0, 1, 0}}}});
  mesh.influence = new InfluenceMesh;
  mesh.influence->InitFromDefinitions(2, d.data(), hardware);
}

// The plain mesh's source: chunks and their materials.
class TestMesh : public TestSource<IndexedMeshSource> {
 public:
  using ChunkArray = IndexedMeshInstance::ChunkArray;
  using MaterialArray = IndexedMeshInstance::MaterialArray;

  explicit TestMesh(const char* name = "box.im") : TestSource(name) {}

  const ChunkArray& GetChunks() const override { return chunks; }
  const MaterialArray& GetMaterials() const override { return materials; }

  // Takes over the caller's references.
  void Set(const std::vector<GeometryChunk*>& c, const std::vector<Material*>& m) {
    chunks.Reallocate(uint32_t(c.size()));
    for (GeometryChunk* chunk : c) chunks.Append().Attach(chunk);
    materials.Reallocate(uint32_t(m.size()));
    for (Material* material : m) materials.Append().Attach(material);
  }
  GeometryChunk* Chunk(uint32_t i) { return &*chunks[i]; }

  ChunkArray chunks;
  MaterialArray materials;
};

// A started kernel with its software display, a camera at (0, 0, 2) and a viewport on it,
// and a view point that collects into an element array.
struct Frame {
  Frame() : serials((ViewPort::ResetSerialCounter(), true)), kernel(new RenderKernel(nullptr, 8.0f)) {
    kernel->Init(nullptr, nullptr);
    display = static_cast<SoftwareDisplay*>(kernel->GetDisplay());
    camera.SetPosition(Vector3(0, 0, 2));
    viewPoint.kernel = kernel;
    viewPoint.camera = &camera;
    viewPoint.elements = &elements;
    viewPoint.viewPort = &viewPort;
    display->BeginFrame();
  }
  ~Frame() { delete kernel; }
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;

  static Matrix4 Identity() {
    Matrix4 m;
    m.SetIdentity();
    return m;
  }
  uint32_t Draws() const {
    return display->CountOf(DisplayCallKind::DrawStatic) + display->CountOf(DisplayCallKind::DrawDynamic) +
           display->CountOf(DisplayCallKind::DrawUser);
  }

  bool serials;  // the frame's viewport is the first (serial 0), whose matrices are kept
  RenderKernel* kernel;
  SoftwareDisplay* display = nullptr;
  Camera camera;
  ViewPort viewPort{&camera, nullptr};
  ViewElementArray elements;
  ViewPoint viewPoint;
};

inline void ExpectNear(const Vector3& a, const Vector3& b, const std::string& what = "") {
  EXPECT_NEAR(a.x, b.x, 1e-5) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5) << what;
}

}  // namespace meshinstancetest
