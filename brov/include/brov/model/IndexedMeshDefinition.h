#pragma once
// Brov::IndexedMeshDefinition: the shared, load-time form of a mesh read from the engine's
// newer chunked mesh file (a "JIRF" container of form "IDXM" whose first chunk is "MXIF"):
// placement, bounding box, application data, skeleton, attachment and reference points,
// material records, vertex layouts and geometry block headers. Load reads every header and
// table and keeps the file open; the bulk data (indices, vertex streams, face normals,
// neighbours, influences) is read later by absolute offset, once the geometry chunks exist.
//
// Everything the file says is bounded before it is used: counts against the bytes left in
// their chunk, bulk ranges against the container (blocks may share ranges, but what they claim
// together stays within a budget of its size), vertices against the streams that hold them,
// parents and indices against what exists.
// A malformed file answers RES_FILE_FORMAT_ERROR; a container whose first chunk is not "MXIF"
// answers RES_LEGACY_MESH, so that the caller reads it with the older layout's reader.
#include <cstdint>
#include <memory>
#include <vector>

#include "brov/base/Array.h"
#include "brov/base/AutoReferenceArray.h"
#include "brov/base/Color.h"
#include "brov/base/files/File.h"
#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/String.h"
#include "brov/base/Vector3.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/GeometryChunkCreateHint.h"
#include "brov/gfx/Material.h"
#include "brov/model/GeometryFlags.h"
#include "brov/model/InfluenceDefinition.h"
#include "brov/model/MeshResults.h"
#include "brov/scene/OrientedBox.h"
#include "brov/scene/ReferencePoint.h"

namespace Brov {

class Display;
class GenericMeshAppData;
class InfluenceMesh;
class MeshMaterialMaker;
class RenderKernel;
class Material;
class MaterialConfig;
class ConfigData;
class ParticleBone;
class Resource;

class IndexedMeshDefinition {
 public:
  // Deepest skeleton accepted.
  static constexpr uint32_t kMaxBoneDepth = 256;

  struct TextureEntry {
    uint32_t mapType = 0;
    PString fileName;
    float amount = 0.0f;
  };
  struct Property {
    PString name;
    PString value;
  };
  // One material as the file describes it; the material itself is made later.
  struct MaterialRecord {
    AutoReference<Material> material;
    bool configured = false;
    PString name;
    Color ambient{0, 0, 0, 1};
    Color diffuse{0, 0, 0, 1};
    Color specular{0, 0, 0, 1};
    Color emissive{0, 0, 0, 1};
    float shininess = 0.0f;
    float opacity = 1.0f;
    bool twoSided = false;
    Array<Property, 7> properties;
    Array<TextureEntry, 7> textures;
  };

  // One geometry block: its counts, where its bulk data lies in the file, the stored vertex
  // layouts it offers and the bones that move it.
  class LoadGeometryData : public ReferenceCount {
   public:
    LoadGeometryData() = default;

    AutoReference<GeometryChunk> chunk;
    uint32_t materialIndex = 0;
    uint32_t geometryType = 0;  // the material's geometry type (0 triangle list)
    uint32_t vertexCount = 0;
    uint32_t indexCount = 0;
    uint32_t primitiveCount = 0;
    uint32_t indexOffset = 0;
    uint32_t faceNormalCount = 0;
    uint32_t faceNormalOffset = 0;
    uint32_t neighborCount = 0;
    uint32_t neighborOffset = 0;
    uint32_t hintValue = 0;  // texture coordinate sets
    GeometryStreamLayouts layouts;
    bool needsInfluenceData = false;
    bool needsWeightFill = false;
    Array<Array<uint32_t, 4>, 2> layoutOffsets;
    uint32_t boneCount = 0;
    uint32_t maxInfluences = 0;
    uint32_t influenceOffset = 0;
    Array<uint32_t, 16> boneIndices;
    // Per block bone, parallel to boneIndices: its influence records (null for none),
    // shared with the influence mesh.
    std::vector<std::shared_ptr<const std::vector<InfluenceRecord>>> influences;

   protected:
    ~LoadGeometryData() override = default;
  };

  explicit IndexedMeshDefinition(Resource* owner = nullptr);
  virtual ~IndexedMeshDefinition();
  IndexedMeshDefinition(const IndexedMeshDefinition&) = delete;
  IndexedMeshDefinition& operator=(const IndexedMeshDefinition&) = delete;

  // Reads every header and table of the file; the file stays open for the bulk data.
  virtual uint32_t Load(const char* path);
  // Reads the mesh options, decides where skinned blocks are skinned, makes one material per
  // record and one chunk per block. The kernel form takes its display and the process's
  // material maker.
  virtual uint32_t Prepare(RenderKernel* kernel);
  virtual uint32_t Prepare(Display* display, MeshMaterialMaker* maker);
  // Reads the bulk data into the chunks, writes bone weights, builds the influence mesh of a
  // skinned mesh and closes the file.
  virtual uint32_t Finish();
  // Makes the chunk of every block of the list through its record's material. Every block
  // starts from the given hint, so one block's bones never leak into the next.
  virtual bool CreateChunks(Display* display, MeshMaterialMaker* maker, Array<LoadGeometryData*, 13>& list,
                            const GeometryChunkCreateHint& hint);
  virtual bool CreateMaterial(MeshMaterialMaker* maker, MaterialRecord& record);
  // Has every chunk build its static buffers for the display.
  void PrepareForDisplay(Display* display);

  // Bone matrices a vertex program holds, for the whole process: 0 until computed, and 0 for
  // displays without vertex processing.
  static uint32_t GetPaletteCapacity();
  static uint32_t ComputePaletteCapacity(Display* display);
  static void ResetPaletteCapacityForTests();

  // Takes over the build options: all of them with replace, else only those set in flags.
  void SetBuildFlags(const GeometryFlags& flags, bool replace);

  // Hand the root bone (with its tree) and the influence mesh to the caller; this definition
  // forgets them and will not delete them.
  ParticleBone* TakeRootBone();
  InfluenceMesh* TakeInfluence();

  // Replaces the stored file name.
  void SetName(const PString& name) { path_ = String(name); }
  // Closes the file (Finish does, once the bulk data is read).
  void CloseFile();

  // ---- What was read
  const String& GetPath() const { return path_; }
  bool IsFileOpen() const { return file_.IsOpen(); }
  uint32_t GetEndPosition() const { return endPosition_; }
  const Vector3& GetPosition() const { return position_; }
  const Quaternion& GetOrientation() const { return orientation_; }
  const OrientedBox& GetBounds() const { return bounds_; }
  uint32_t GetAppDataCount() const { return appDataCount_; }
  uint32_t GetAppDataBytes() const { return appDataBytes_; }
  const Array<GenericMeshAppData*, 3>& GetAppData() const { return appData_; }
  ParticleBone* GetRootBone() const { return rootBone_; }
  const Array<ParticleBone*, 128>& GetBones() const { return bones_; }
  const Array<int32_t, 128>& GetBoneParents() const { return boneParents_; }
  const Array<ReferencePoint, 8>& GetReferencePoints() const { return referencePoints_; }
  const Array<MaterialRecord*, 13>& GetMaterials() const { return materials_; }
  const GeometryStreamLayouts& GetVertexTypes() const { return vertexTypes_; }
  const Array<LoadGeometryData*, 13>& GetGeometry() const { return geometry_; }
  uint32_t GetMaxVertexInfluences() const { return maxVertexInfluences_; }
  uint32_t GetMaxChunkBones() const { return maxChunkBones_; }
  bool GetHardwareSkinning() const { return hardwareSkinning_; }
  GeometryFlags& GetBuildFlags() { return buildFlags_; }
  InfluenceMesh* GetInfluence() const { return influence_; }
  const GeometryChunkCreateHint& GetHint() const { return hint_; }
  const AutoReferenceArray<AutoReference<GeometryChunk>>& GetChunks() const { return chunks_; }
  const AutoReferenceArray<AutoReference<Material>>& GetChunkMaterials() const { return chunkMaterials_; }

 protected:
  // Reads the "CINF" chunk of a block at its influence offset into its influence arrays.
  uint32_t ReadInfluences(LoadGeometryData& block);
  // Reads a block's indices, vertex streams (taken directly or converted), face normals and
  // neighbours into its chunk.
  bool FillChunk(LoadGeometryData& block);
  // Writes the block's bone weights and palette indices into its chunk's vertices.
  bool FillSkinWeights(LoadGeometryData& block);
  bool BuildInfluenceMesh(uint32_t levelCount);
  bool SetupSoftwareLevel(uint32_t level, Array<LoadGeometryData*, 13>& list);
  bool SetupHardwareLevel(uint32_t level, Array<LoadGeometryData*, 13>& list);
  // Fills the chunk and material arrays from the blocks, in block order.
  void CollectChunks();
  // Reads "mesh.txt" beside the mesh file: 0, also when there is none; 3 when it does not parse.
  uint32_t ReadMeshOptions();
  // The file a path names: found through the owner's database when the owner has one, else
  // the path itself.
  String FileNameOf(const char* path) const;
  // The "Material" entries of the options: each overrides the fields it gives of the first
  // record of its name not yet configured, then of the first "Extension" entry within it
  // that the display supports.
  void ApplyMaterialOptions(const ConfigData& root);
  void ApplyMaterialSpec(const MaterialConfig& config, const ConfigData& node, MaterialRecord& record) const;
  // The chunk-creation hint from the options and the display.
  void BuildHint(Display* display);
  // The hint for blocks of at most maxInfluences influences a vertex and maxBones bones a
  // chunk; hardware tells whether they are skinned by vertex programs.
  GeometryChunkCreateHint MakeHint(Display* display, uint32_t maxInfluences, uint32_t maxBones, bool& hardware) const;

  Resource* owner_;
  File file_;
  String path_;
  uint32_t endPosition_ = 0;
  Array<MaterialRecord*, 13> materials_;
  GeometryStreamLayouts vertexTypes_;
  Array<ParticleBone*, 128> bones_;
  Array<int32_t, 128> boneParents_;
  Array<LoadGeometryData*, 13> geometry_;
  uint32_t maxVertexInfluences_ = 0;
  uint32_t maxChunkBones_ = 0;
  bool hardwareSkinning_ = false;
  uint32_t appDataCount_ = 0;
  uint32_t appDataBytes_ = 0;
  GeometryFlags buildFlags_;
  Vector3 position_{0, 0, 0};
  Quaternion orientation_{0, 0, 0, 1};
  OrientedBox bounds_;
  AutoReferenceArray<AutoReference<GeometryChunk>> chunks_;
  AutoReferenceArray<AutoReference<Material>> chunkMaterials_;
  Array<GenericMeshAppData*, 3> appData_;
  ParticleBone* rootBone_ = nullptr;
  InfluenceMesh* influence_ = nullptr;
  Array<ReferencePoint, 8> referencePoints_;
  GeometryChunkCreateHint hint_;
  Display* display_ = nullptr;
  MeshMaterialMaker* maker_ = nullptr;

 private:
  class Reader;
};

}  // namespace Brov
