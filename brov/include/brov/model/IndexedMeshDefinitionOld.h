#pragma once
// Brov::IndexedMeshDefinitionOld: turns a mesh of the engine's older layout into render
// objects: one geometry chunk per stored chunk, each made by its own material, the bone records
// with their per-chunk influences, the skeleton, attachment points and the bounds. It reads the
// older binary mesh file ("JIRF" form "IDXM" whose first chunk is "INFO") or a text scene
// description, and applies the mesh options file "mesh.txt" beside the mesh while the materials
// are made. Through Brov::GeometryDefinitionBaseOld it can be written out again in the older
// layout.
//
// The mesh resource makes one with its build options, loads it, has it prepare its chunks on
// the display, takes over its chunks, materials, skeleton and bounds and deletes it.
//
// Results: 0 success; 1 a material could not be made even untextured; 2 the file could not be
// opened; 3 form error; 4 version error; 5 no material manager; 6 the display does not support
// a missing material, or the options file could not be applied; 7 any other missing material;
// 8 (PrepareChunks) a chunk declined its buffers. Everything the file says is bounded before it
// is used; a damaged file gives 3 or 4, never a crash.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "brov/base/AutoReferenceArray.h"
#include "brov/base/KeyedHash.h"
#include "brov/base/Matrix3.h"
#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/ReferenceCount.h"
#include "brov/base/Vector3.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/Material.h"
#include "brov/model/GeometryDefinitionBaseOld.h"
#include "brov/model/GeometryFlags.h"
#include "brov/model/InfluenceDefinition.h"
#include "brov/model/MeshFileSupport.h"
#include "brov/model/MeshResults.h"

namespace Brov {

class ConfigData;
class Display;
class File;
class GeometryBaseResource;
class GeometryConfigData;
class MemoryFile;
class MeshMaterialMaker;
class OldMeshMaterialRecord;
class OldMeshReader;
class ParticleBone;
class RenderKernel;
class ResourceDatabase;
struct OldMeshBone;

class IndexedMeshDefinitionOld : public MeshFileSupport, public GeometryDefinitionBaseOld {
 public:
  // One attachment point as stored.
  struct Attachment {
    Matrix3 rotation{{1, 0, 0, 0, 1, 0, 0, 0, 1}};
    Vector3 position{0, 0, 0};
    PString name;
  };

  static constexpr uint32_t kHardwareWeightLimit = 4;

  explicit IndexedMeshDefinitionOld(const GeometryFlags& flags);
  ~IndexedMeshDefinitionOld() override;
  IndexedMeshDefinitionOld(const IndexedMeshDefinitionOld&) = delete;
  IndexedMeshDefinitionOld& operator=(const IndexedMeshDefinitionOld&) = delete;

  // ---- The read-only view the writer uses
  uint32_t GetNumChunks() const override;
  Vector3 GetPosition() const override { return position_; }
  Quaternion GetOrientation() const override { return orientation_; }
  uint32_t GetMaxVertexWeights() const override { return maxVertexWeights_; }
  uint32_t GetMaxChunkMatrices() const override { return maxChunkMatrices_; }
  uint32_t GetNumVertices(uint32_t chunk) const override;
  uint32_t GetNumIndices(uint32_t chunk) const override;
  uint32_t GetNumFaceNormals(uint32_t chunk) const override;
  uint32_t GetNumTextureSets(uint32_t chunk) const override;
  // Influences naming a vertex past the chunk's vertices are not counted.
  uint32_t GetMaxInfluences(uint32_t chunk) const override;
  void GetPositions(uint32_t chunk, StridedDestination out) const override;
  void GetTextureCoordinates(uint32_t chunk, uint32_t set, StridedDestination out) const override;
  void GetIndices(uint32_t chunk, uint16_t* out) const override;
  int GetGeometryType(uint32_t chunk) const override;
  uint32_t GetNumPrimitives(uint32_t chunk) const override;
  // Zero normals for a chunk without them.
  void GetNormals(uint32_t chunk, StridedDestination out) const override;
  void GetColours(uint32_t chunk, StridedDestination out, uint32_t defaultColour, bool primary) const override;
  void GetFaceNormals(uint32_t chunk, float* out) const override;
  PString GetMaterialName(uint32_t chunk) const override;
  const Material::TextureList& GetMaterialTextures(uint32_t chunk) const override;
  bool IsTwoSided(uint32_t chunk) const override;
  float GetOpacity(uint32_t chunk) const override;
  void GetDisplayMaterial(uint32_t chunk, DisplayMaterial& out) const override;
  uint32_t GetNumMaterialProperties(uint32_t chunk) const override;
  PString GetMaterialProperty(uint32_t chunk, uint32_t index, uint32_t part) const override;
  void GetTextureTiling(const PString& name, float& u, float& v) const override;
  uint32_t GetNumBones() const override { return static_cast<uint32_t>(bones_.size()); }
  PString GetBoneName(uint32_t bone) const override;
  PString GetBoneParentName(uint32_t bone) const override;
  Vector3 GetBonePosition(uint32_t bone) const override { return bones_[bone].position; }
  Quaternion GetBoneOrientation(uint32_t bone) const override;
  uint32_t GetNumBoneChunks(uint32_t bone) const override { return bones_[bone].EntryCount(); }
  uint32_t GetBoneChunk(uint32_t bone, uint32_t entry) const override;
  uint32_t GetNumBoneInfluences(uint32_t bone, uint32_t entry) const override;
  void GetBoneInfluences(uint32_t bone, uint32_t entry, BoneInfluence* out) const override;
  uint32_t GetNumAttachments() const override { return static_cast<uint32_t>(attachments_.size()); }
  PString GetAttachmentName(uint32_t point) const override { return attachments_[point].name; }
  Quaternion GetAttachmentOrientation(uint32_t point) const override;
  Vector3 GetAttachmentPosition(uint32_t point) const override { return attachments_[point].position; }

  // ---- Loading and saving
  // The binary older mesh file named name (resolved through the resource's database; the
  // resource may be null). defaultColour goes into every vertex's Color0.
  virtual uint32_t Load(Display* display, MeshMaterialMaker* materials, GeometryBaseResource* resource,
                        const char* name, uint32_t defaultColour);
  // The whole file through the writer: 0, or 1 when the file failed while being written or
  // the mesh cannot be described in the older layout (the writer says why in the log).
  virtual uint32_t Save(File& file);
  // INFO, the chunks, INFL and ATCH without the container header, for a caller that writes the
  // container itself: 0, or 1 as Save.
  virtual uint32_t SaveBody(File& file);
  virtual uint32_t LoadFromConfig(Display* display, MeshMaterialMaker* materials, GeometryBaseResource* resource,
                                  const ConfigData& tree, const char* name);
  // Parses the text description name, then LoadFromConfig: 2 no such file, 3 it does not parse
  // or holds nothing.
  virtual uint32_t LoadText(Display* display, MeshMaterialMaker* materials, GeometryBaseResource* resource,
                            const char* name);
  // Writes the bone influences into the weights of every chunk skinned by vertex programs.
  virtual void AssignHardwareWeights();

  // The front the resource calls: the kernel's display, the process's material maker and the
  // display's vertex colour.
  uint32_t Load(RenderKernel* kernel, GeometryBaseResource* resource, const char* name);
  // Has every chunk build its static buffers: 8 when one declines, else 0 (also without display).
  uint32_t PrepareChunks(Display* display);
  // Applies the parsed options file to one chunk: the "Mesh" build options, then the first
  // "Material" entry naming the chunk's material. False when the material it names cannot be
  // made.
  bool ApplyMeshOptions(uint32_t chunk, const ConfigData& options, Display* display, const ResourceDatabase* database,
                        bool allowMissingMaterials);

  // A parsed options file made ready for chunk after chunk: the switches its "Mesh" section
  // sets, its "Material" entries in order and the first entry of each name.
  struct MeshOptionsIndex {
    explicit MeshOptionsIndex(const ConfigData& options);
    // The first entry naming either text (an entry of an empty name names nothing); null when
    // none does.
    const ConfigData* FirstNaming(const PString& name, const PString& otherName) const;

    GeometryFlags meshSection;
    std::vector<const ConfigData*> entries;
    std::unordered_map<std::string, size_t, KeyedStdHash, std::equal_to<>> firstOfName;
  };
  // ApplyMeshOptions on an options file made ready.
  bool ApplyMeshOptions(uint32_t chunk, const MeshOptionsIndex& options, Display* display,
                        const ResourceDatabase* database, bool allowMissingMaterials);

  // ---- What was loaded
  const PString& GetName() const { return name_; }
  const Vector3& GetBoundsMin() const { return boundsMin_; }
  const Vector3& GetBoundsMax() const { return boundsMax_; }
  uint32_t GetTotalVertices() const { return totalVertices_; }
  uint32_t GetTotalPrimitives() const { return totalPrimitives_; }
  uint32_t GetHardwareMatrixLimit() const { return hardwareMatrixLimit_; }
  bool GetHardwareSkinning() const { return hardwareSkinning_; }
  bool GetDisplayHasVertexPrograms() const { return displayHasVertexPrograms_; }
  const GeometryFlags& GetBuildFlags() const { return buildFlags_; }
  // The chunks and their materials, parallel, as counted arrays a resource can share.
  const AutoReferenceArray<AutoReference<GeometryChunk>>& GetChunks() const { return chunkArray_; }
  const AutoReferenceArray<AutoReference<Material>>& GetMaterials() const { return materialArray_; }
  const std::vector<PString>& GetChunkNames() const { return chunkNames_; }
  const std::vector<InfluenceDefinition>& GetBones() const { return bones_; }
  const std::vector<Attachment>& GetAttachments() const { return attachments_; }
  // The skeleton; owned by the definition (null for a mesh without bones).
  ParticleBone* GetRootBone() const { return rootBone_; }

 protected:
  // Reads a whole older mesh file held in memory (Load has read it and the options text):
  // the container, INFO, the chunks, influences or skeleton and attachment points, then the
  // skeleton, hardware weights and bounds.
  virtual uint32_t LoadData(MemoryFile& data);
  // The reading part of LoadData, for a reader over the file's bytes: the container, INFO, the
  // chunks, influences or skeleton and attachment points, and the totals; 3 when the container
  // is not read to its end. The skeleton, weights and bounds are left to the caller.
  uint32_t ReadContents(OldMeshReader& reader);
  // The building part of LoadFromConfig: placement, chunks with their materials, bones and
  // attachment points from the parsed description, and the totals. The skeleton, weights and
  // bounds are left to the caller.
  uint32_t BuildFromDescription(const GeometryConfigData& description);
  virtual uint32_t ReadInfo(OldMeshReader& reader);
  // One CHNK into chunk index i; dropped answers whether the chunk was empty and left out.
  virtual uint32_t ReadChunk(OldMeshReader& reader, uint32_t i, bool& dropped);
  virtual uint32_t ReadGeometry(OldMeshReader& reader, uint32_t i, bool& dropped);
  virtual uint32_t ReadMaterial(OldMeshReader& reader, uint32_t i);
  virtual uint32_t CreateChunkMaterial(uint32_t i, const OldMeshMaterialRecord& record);
  virtual uint32_t ReadNeighbours(OldMeshReader& reader, uint32_t i);
  virtual uint32_t ReadAttachments(OldMeshReader& reader);
  virtual uint32_t ReadInfluences(OldMeshReader& reader);
  virtual uint32_t ReadBone(const OldMeshBone& stored, ParticleBone* parent);
  virtual uint32_t CreateMaterialFromConfig(const GeometryConfigData& description, uint32_t i);
  virtual uint32_t BuildChunkFromConfig(const GeometryConfigData& description, uint32_t i);
  virtual uint32_t BuildBonesFromConfig(const GeometryConfigData& description);
  virtual uint32_t BuildAttachmentsFromConfig(const GeometryConfigData& description);

  // Whether the display runs vertex programs, and how many matrices they hold.
  virtual void ComputeMatrixLimit(Display* display);
  // Reads "mesh.txt" beside name into the options text (left empty when there is none).
  void ReadOptionsText(const char* name);
  // The skeleton from the bone records, replacing the one there: 3 when it is too deep.
  virtual uint32_t BuildBoneTree();
  // Sums the vertices and primitives of the chunks.
  void SumTotals();
  void ComputeBounds();
  // Copies the chunks and materials into the counted arrays.
  void CollectArrays();
  // The last steps of every load once the chunks are made: the bone tree, the hardware
  // weights, the bounds and the counted arrays. BuildBoneTree's failure is the answer.
  uint32_t FinishLoad();
  // Makes the chunk of chunk index i through its material and appends it: 3 when the
  // material makes none.
  uint32_t CreateChunk(uint32_t i, uint32_t vertices, uint32_t primitives, uint32_t indices, uint32_t faceNormals,
                       uint32_t geometryType, uint32_t weightsPerVertex, uint32_t hardwareWeights,
                       uint32_t hardwareMatrices, uint32_t textureSets);
  // Sets the weights of a chunk skinned by vertex programs to their neutral start.
  void ResetHardwareWeights(GeometryChunk& chunk, uint32_t weightsPerVertex) const;
  // Finds or makes a material by name with the missing-material fallback: 0, 6 or 7. A name
  // the display cannot provide is added to the resource's missing materials.
  uint32_t FindMaterial(const PString& name, bool allowMissing, Material*& out);
  // Drops the last chunk's material and name (a chunk left out).
  void DropLast(uint32_t i);

  Vector3 position_{0, 0, 0};
  Quaternion orientation_{0, 0, 0, 1};
  Vector3 boundsMax_{0, 0, 0};
  Vector3 boundsMin_{0, 0, 0};
  PString name_;
  uint32_t totalVertices_ = 0;
  uint32_t totalPrimitives_ = 0;
  uint32_t maxVertexWeights_ = 0;
  uint32_t maxChunkMatrices_ = 0;
  uint32_t hardwareWeightLimit_ = kHardwareWeightLimit;
  uint32_t hardwareMatrixLimit_ = 25;
  bool hardwareSkinning_ = false;
  bool displayHasVertexPrograms_ = false;
  std::vector<AutoReference<GeometryChunk>> chunks_;
  std::vector<AutoReference<Material>> materials_;
  std::vector<Attachment> attachments_;
  std::vector<InfluenceDefinition> bones_;
  std::vector<PString> chunkNames_;
  ParticleBone* rootBone_ = nullptr;
  GeometryFlags buildFlags_;

  // While loading: where materials and chunks come from and the options text.
  Display* display_ = nullptr;
  MeshMaterialMaker* maker_ = nullptr;
  GeometryBaseResource* resource_ = nullptr;
  uint32_t defaultColour_ = 0xFFFFFFFFu;
  uint32_t infoVersion_ = 0;
  uint32_t storedChunks_ = 0;  // CHNK entries INFO announces
  // The options text: read by ReadOptionsText; a derived class may clear it, and one that puts
  // another text here resets parsedOptions_ as well.
  std::string options_;
  // The options text parsed once, at the first chunk that wants it, for every chunk after;
  // dropped whenever the text is read again.
  struct ParsedOptions;
  std::shared_ptr<ParsedOptions> parsedOptions_;

 private:
  AutoReferenceArray<AutoReference<GeometryChunk>> chunkArray_;
  AutoReferenceArray<AutoReference<Material>> materialArray_;
};

}  // namespace Brov
