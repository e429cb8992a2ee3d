#pragma once
// Brov::IndexedMeshInstance: the drawable, placeable copy of a loaded mesh. It shares the
// mesh resource's chunks and materials with every other instance of that mesh and copies an
// array, then a single chunk or material, only when it must change it. Each frame it culls
// itself, raises its textures' loading priority, hands its chunks to their materials'
// rendering caches (or draws them at once through DrawGeometry), lights them with the lights
// that reach it, and answers ray and segment queries against its triangles. Chunks can be
// added or merged at run time. The instance keeps its resource locked while it holds it.
//
// A face is named by a face descriptor {geometry, chunk index, face index}. Faces are read
// from the chunks' 16-bit index arrays; a face whose index positions lie past the chunk's
// indices, or whose indices lie past its vertices, is no face: the queries answer false and
// the collision tests pass it over.
#include <cstdint>
#include <vector>

#include "brov/base/AutoReferenceArray.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/Vector3.h"
#include "brov/gfx/Material.h"
#include "brov/model/LightTarget.h"
#include "brov/model/MeshInstanceSource.h"
#include "brov/scene/CollisionResult.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/ParticleStructure.h"
#include "brov/scene/TriangleGeometry.h"

namespace Brov {

class Bitmap;
class GeometryBaseResource;
class GeometryChunk;
class InfluenceMesh;
class LineSegment;
class ParticleBone;
class Ray;
class RenderKernel;

class IndexedMeshInstance : public ParticleStructure, public TriangleGeometry, public LightTarget {
 public:
  static constexpr int kTypeId = 17;
  static constexpr int kParticleStructureTypeId = 2;
  using ChunkArray = AutoReferenceArray<AutoReference<GeometryChunk>>;
  using MaterialArray = AutoReferenceArray<AutoReference<Material>>;

  // The kernel whose display every chunk operation of the instance uses.
  explicit IndexedMeshInstance(RenderKernel* kernel);
  // Releases the chunk and material arrays, unlocks the resource, then the particle part
  // deletes the children.
  ~IndexedMeshInstance() override;

  // ---- Particle
  // Culls the children; with an opacity above 0 raises the materials' texture priority by
  // nearness, queues the instance on the view point and keeps the matrix for world queries.
  void Cull(ViewPoint& viewPoint, const Matrix4& matrix) override;
  // Scales matrix in place (unless the scale is exactly 1, 1, 1), lights the chunks when
  // asked to and hands each chunk with faces to its material's rendering cache.
  void Render(Display* display, ViewPort& viewPort, Matrix4& matrix) override;
  Particle* CreateInstance() const override;
  int GetID() const override;
  // 17, 2 and 1.
  bool IsOfType(int id) const override;
  float GetOpacity() const override;
  // Stores the opacity and writes it into every chunk's vertex colours.
  void SetOpacity(float opacity) override;
  // Tests every face; the probe arrives in the instance's frame. False for a scale with a
  // zero component.
  bool TestCollisionGeometry(const LineSegment& segment, float maxDistance, Vector3& hit,
                             ConstFaceDescriptor& face) const override;
  bool TestCollisionGeometry(const Ray& ray, float maxDistance, Vector3& hit,
                             ConstFaceDescriptor& face) const override;

  // ---- Set-up
  // Locks the resource and takes its shared chunks, materials, box, skeleton copy, reference
  // points and rest placement. False when the resource offers no mesh data or the chunk and
  // material counts differ (the resource stays locked until the instance goes).
  virtual bool InitFromResource(GeometryBaseResource* resource);
  // Shares the arrays; false, changing nothing, when their lengths differ. Chunks marked for
  // a private copy per instance are copied for this instance.
  virtual bool InitGeometry(const PString& name, const ChunkArray& chunks, const MaterialArray& materials,
                            const OrientedBox& box);
  // Unlocks the held resource, then keeps and locks the new one (null allowed).
  virtual void SetResource(GeometryBaseResource* resource);

  // ---- Copy on write
  // A new array holding the same chunks (materials) replaces the shared one.
  virtual void MakeChunksUnique();
  virtual void MakeMaterialsUnique();
  // Replaces the chunk (material) at the index by its own copy; the array is not made unique
  // here. An index past the count is ignored.
  virtual void DuplicateChunk(uint32_t index);
  virtual void DuplicateMaterial(uint32_t index);

  // ---- Chunk editing. source and sourceChunk name the influences of a skinned chunk; the
  // plain instance takes only chunks without skinning.
  virtual bool AddChunk(GeometryChunk* chunk, Material* material, const InfluenceMesh* source, uint32_t sourceChunk);
  // Merges chunk's geometry into the chunk at index: both triangle lists of one pass and one
  // vertex layout.
  virtual bool AppendToChunk(GeometryChunk* chunk, uint32_t index, const InfluenceMesh* source, uint32_t sourceChunk);

  // ---- Appearance
  virtual void SetScale(const Vector3& scale);
  virtual const Vector3& GetScale() const;
  virtual uint32_t GetNumFaces() const;
  // Loads an image file (by extension) and hands it to SetTextureImage.
  virtual bool LoadTextureImage(int32_t x, int32_t y, uint32_t material, int texture, const char* fileName);
  // Copies the bitmap into texture `texture` of the material at (x, y). Pixel formats 1, 2, 3
  // and 4 of the bitmap travel as display formats 5, 1, 3 and 8; others are refused.
  virtual bool SetTextureImage(int32_t x, int32_t y, uint32_t material, int texture, const Bitmap& bitmap);
  // The bounding volume becomes the local box, scaled when the scale is not exactly 1, 1, 1.
  virtual void UpdateBoundingVolume();

  // ---- Triangle geometry
  // Draws every chunk with faces at once with the matrix, with the lighting state first when lit.
  void DrawGeometry(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool lit) override;
  // True when the instance was not culled in the display's current frame.
  virtual bool IsStale(const Display* display) const;
  // The face across edge 0 to 2; false without neighbours or for an entry naming a chunk or
  // face that does not exist.
  virtual bool GetNeighborFace(const ConstFaceDescriptor& face, uint32_t edge, ConstFaceDescriptor& neighbor) const;
  // Out-parameter forms leave the output unchanged when the face cannot be read.
  virtual void GetFaceCenter(const ConstFaceDescriptor& face, Vector3& center) const;
  virtual Vector3 GetFaceCenter(const ConstFaceDescriptor& face) const;
  virtual void GetFaceNormal(const ConstFaceDescriptor& face, Vector3& normal) const;
  virtual Vector3 GetFaceNormal(const ConstFaceDescriptor& face) const;
  virtual void GetFaceVertex(const ConstFaceDescriptor& face, uint32_t corner, Vector3& position) const;
  virtual Vector3 GetFaceVertex(const ConstFaceDescriptor& face, uint32_t corner) const;
  virtual Material* GetFaceMaterial(const ConstFaceDescriptor& face) const;
  virtual void GetFaceMaterial(const ConstFaceDescriptor& face, Material*& material) const;

  // ---- Lighting
  // Lights every chunk when the update-lighting flag is set or force is true, then clears
  // the flag.
  virtual void UpdateLighting(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool force);

  // ---- Faces and collision
  // The three corner positions of a face of a chunk: list 3f, 3f+1, 3f+2; strip f, f+1, f+2
  // (f, f+2, f+1 for odd f); fan 0, f+1, f+2. False for other primitive kinds and for faces
  // that cannot be read.
  bool GetFaceVertexPositions(const GeometryChunk* chunk, uint32_t face, const Vector3*& a, const Vector3*& b,
                              const Vector3*& c) const;
  // One face against a probe in unscaled mesh space.
  bool TestFaceCollision(uint32_t chunk, uint32_t face, const Ray& ray, Vector3& hit) const;
  bool TestFaceCollision(uint32_t chunk, uint32_t face, const LineSegment& segment, Vector3& hit) const;

  // ---- Chunk bones: when set, chunk i is drawn with bone i's world matrix of the current
  // frame and skipped while the bone was not culled in it (or is null). Empty by default.
  void SetChunkBones(const std::vector<ParticleBone*>& bones) { chunkBones_ = bones; }
  const std::vector<ParticleBone*>& GetChunkBones() const { return chunkBones_; }

  // ---- Access
  RenderKernel* GetRenderKernel() const { return kernel_; }
  GeometryBaseResource* GetResource() const { return resource_; }
  uint32_t GetChunkCount() const { return chunkCount_; }
  const ChunkArray& GetChunks() const { return chunks_; }
  const MaterialArray& GetMaterials() const { return materials_; }
  GeometryChunk* GetChunk(uint32_t index) const;
  Material* GetMaterial(uint32_t index) const;
  const OrientedBox& GetLocalBox() const { return localBox_; }
  // The lights collected for the chunks, in the form the materials take.
  const Material::LightArray& GetDisplayLights() const { return displayLights_; }

 protected:
  // Copies the particle part, the stored matrix, the lighting settings, the shared arrays,
  // the box, resource (locked again for dest), opacity and scale; chunks marked for a private
  // copy get one.
  void InitInstance(IndexedMeshInstance* dest) const;
  // The same without the private chunk copies, for copies that make their own per level.
  void InitInstanceShared(IndexedMeshInstance* dest) const;
  // Attachment points for the points whose names begin with 'a' or 'A'; every point goes
  // into the particle structure.
  void CreateReferencePoints(const MeshInstanceSource& source);
  // What a bound instance takes from its source besides the geometry: a copy of the root bone
  // (when there is one), the reference points, the mesh's position and orientation.
  void TakeSourcePlacement(const MeshInstanceSource& source);
  // Chunks flagged for a private copy per instance: the array is made unique once and each
  // such chunk duplicated with its unshared arrays.
  void MakePrivateChunksOwn();
  // Whether chunk's geometry can be appended to target: both triangle lists of one pass with
  // the same vertex type.
  static bool CanAppend(const GeometryChunk& chunk, const GeometryChunk& target);
  // A copy of chunk with its unshared arrays duplicated, held by held; false when none can be had.
  bool PrivateCopy(GeometryChunk& chunk, AutoReference<GeometryChunk>& held) const;
  // Appends one chunk and one material to new arrays one longer than before.
  void AppendEntry(GeometryChunk* chunk, Material* material);
  // The chunk array as plain pointers, for the skinning code.
  GeometryChunk* const* ChunkPointers(const ChunkArray& chunks, uint32_t count);
  // Chunk editing of the skinned instances, skin being the instance's influence part: a chunk
  // skinned the way the instance's first chunk is, with influence matrices (mapped to the
  // instance's bones) or on the processor (its influences copied from source); and a merge of
  // a chunk skinned as the one at index is. False without source.
  bool AddSkinnedChunk(InfluenceMesh& skin, GeometryChunk* chunk, Material* material, const InfluenceMesh* source,
                       uint32_t sourceChunk);
  bool AppendSkinnedChunk(InfluenceMesh& skin, GeometryChunk* chunk, uint32_t index, const InfluenceMesh* source,
                          uint32_t sourceChunk);
  // Brings displayLights_ up to date with the light list.
  const Material::LightArray* CollectLights();
  Display* KernelDisplay() const;
  bool IsUnitScale() const { return scale_.x == 1.0f && scale_.y == 1.0f && scale_.z == 1.0f; }
  // The collision test of both probe kinds.
  template <class Probe>
  bool TestCollisionProbe(const Probe& probe, float maxDistance, Vector3& hit, ConstFaceDescriptor& face) const;

  RenderKernel* kernel_;
  GeometryBaseResource* resource_ = nullptr;
  uint32_t chunkCount_ = 0;
  ChunkArray chunks_;
  MaterialArray materials_;
  float opacity_ = 1.0f;
  Vector3 scale_{1.0f, 1.0f, 1.0f};
  OrientedBox localBox_;
  std::vector<ParticleBone*> chunkBones_;
  Material::LightArray displayLights_;
  std::vector<GeometryChunk*> chunkPointers_;
};

}  // namespace Brov
