#pragma once
// FerroxIndexedMeshLODDefinition: the loaded, shareable content of a simulator LOD mesh: its
// levels of detail, each a list of geometry chunks with their materials, and the bones (with
// one influence table per level), attachment points and level-selection settings all levels
// share. It reads and writes the LOD mesh file (FerroxLODMeshFile) and reads the simulator's
// LOD text, which names one mesh file per level.
//
// The members it inherits describe the current level (the last one reached by distance), so
// plain mesh code sees that level; the level records hold all of them.
//
// Results are those of the mesh definitions: 0, 1 unknown, 2 open, 3 form, 4 version, 5 no
// material manager, 6 unsupported material, 7 unknown material, 8 chunk buffers.
#include <cstdint>
#include <memory>
#include <vector>

#include "brov/base/AutoReferenceArray.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"
#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/Material.h"

#include "FerroxBoneRecord.h"
#include "FerroxIndexedMeshDefinition.h"
#include "FerroxLODMeshFile.h"

namespace Brov {
class ConfigData;
class File;
}  // namespace Brov

class FerroxIndexedMeshLODDefinition : public FerroxIndexedMeshDefinition {
 public:
  // Hardware skinning limits of a level: influences per vertex and bones per chunk.
  static constexpr uint32_t kLevelWeightLimit = 4;
  static constexpr uint32_t kLevelMatrixLimit = 25;
  // The LOD text: bone tables copied for distances repeating a file may hold this many times
  // what the distinct files' tables hold plus kLeastEntryBytes for each entry of the text (the
  // shortest entry's length); a text asking for more is refused.
  static constexpr uint64_t kRepeatedTableFactor = 8;
  static constexpr uint64_t kLeastEntryBytes = 26;

  struct NamedLevel {
    Brov::PString name;
    uint32_t level = 0;
    bool animated = false;
  };

  struct LevelRecord {
    uint32_t chunkCount = 0;
    uint32_t vertexTotal = 0;
    uint32_t faceTotal = 0;
    bool hardwareSkinned = false;
    Brov::AutoReferenceArray<Brov::AutoReference<Brov::GeometryChunk>> chunks;
    Brov::AutoReferenceArray<Brov::AutoReference<Brov::Material>> materials;
    Brov::AutoReferenceArray<Brov::PString> chunkNames;  // null for none
  };

  explicit FerroxIndexedMeshLODDefinition(const Brov::GeometryFlags& flags);
  ~FerroxIndexedMeshLODDefinition() override;

  using FerroxIndexedMeshDefinition::Load;
  // Reads a LOD mesh file; name is resolved through the resource's database when it has one.
  uint32_t Load(Brov::Display* display, Brov::MeshMaterialMaker* materials, Brov::GeometryBaseResource* resource,
                const char* name, uint32_t vertexColour) override;
  // Reads the simulator's LOD text, which names one mesh file (".im" or ".imtxt") per level; a
  // file named by several distances is loaded once and its level shared: 2 when the text cannot
  // be parsed, 4 for a version other than 1.00, 3 for a text that names no level by distance,
  // distances that do not grow, a name used twice, level meshes whose bone or attachment counts
  // differ, or a skinned file repeated beyond kRepeatedTableFactor; a level mesh's own failure
  // as it answers.
  uint32_t LoadLODText(Brov::Display* display, Brov::MeshMaterialMaker* materials,
                       Brov::GeometryBaseResource* resource, const char* fileName, uint32_t vertexColour);
  // Writes the LOD mesh file: 0, or 1 when there is no level or the file fails.
  uint32_t Write(Brov::File& file) const;
  // Shares equal materials between levels and has every chunk of every level build its
  // buffers: 8 when one declines.
  uint32_t LoadComplete(Brov::Display* display);

  void AssignHardwareWeights() override;

  // ---- Level data for the instances
  uint32_t GetLevelCount() const { return static_cast<uint32_t>(levels_.size()); }
  const std::vector<LevelRecord>& GetLevels() const { return levels_; }
  const std::vector<float>& GetSwitchDistances() const { return distances_; }
  const std::vector<NamedLevel>& GetNamedLevels() const { return namedLevels_; }
  const std::vector<Brov::PString>& GetCullPointNames() const { return cullPoints_; }
  uint32_t GetCalcPoint() const { return calcPoint_; }
  float GetOffset() const { return offset_; }
  float GetMultiplier() const { return multiplier_; }
  float GetAnimationCutOff() const { return animationCutOff_; }
  float GetRenderCutOff() const { return renderCutOff_; }
  float GetAttachmentCutOff() const { return attachmentCutOff_; }
  // The bone records with their tables, one per level.
  const std::vector<FerroxBoneRecord>& GetBoneRecords() const { return boneRecords_; }
  // Every material the chunks use (the file's material list while loading).
  const std::vector<Brov::AutoReference<Brov::Material>>& GetMeshMaterials() const { return meshMaterials_; }

 protected:
  uint32_t ReadMaterial(const Brov::OldMeshMaterial& stored, Brov::AutoReference<Brov::Material>& out);
  uint32_t ReadMesh(const FerroxLODMeshFile& file, uint32_t level);
  uint32_t ReadChunk(const FerroxLODMeshFile::Chunk& stored, bool hardware, Brov::AutoReference<Brov::GeometryChunk>& out);
  uint32_t BuildLODSkeleton(const FerroxLODMeshFile& file);
  // Loads a level mesh named by the LOD text and appends its level record.
  uint32_t AddLevel(const char* name);
  // Appends a level record sharing level's chunks, materials and names, and a copy of the
  // bones' tables of that level: a file named by several distances is loaded once.
  void RepeatLevel(uint32_t level);
  // The bytes the bones' tables of that level hold in memory.
  uint64_t LevelTableBytes(uint32_t level) const;
  // This level's influence table of every bone record, from the bone of the same name.
  void CopyBoneInfluences(const FerroxIndexedMeshDefinition& mesh);
  // The path of a level file: under the owner's database when there is one, else under the
  // LOD text's folder. False when the name leaves its root.
  bool ResolveLevelName(const char* name, Brov::String& path) const;
  void BecomeCurrentLevel();
  void ComputeLevelBounds();
  // The first steps of both loads: keeps the display, material maker, resource and vertex
  // colour, and answers the path of the file named given (under the resource's database when
  // there is one).
  Brov::PString BeginLoad(Brov::Display* display, Brov::MeshMaterialMaker* materials,
                          Brov::GeometryBaseResource* resource, const Brov::PString& given, uint32_t vertexColour);

 private:
  std::vector<float> distances_;
  std::vector<Brov::PString> cullPoints_;
  uint32_t calcPoint_ = 0;
  float offset_ = 0, multiplier_ = 1, animationCutOff_ = 0, renderCutOff_ = 0, attachmentCutOff_ = 0;
  std::vector<NamedLevel> namedLevels_;
  std::vector<LevelRecord> levels_;
  std::vector<FerroxBoneRecord> boneRecords_;
  std::vector<Brov::AutoReference<Brov::Material>> meshMaterials_;
  std::vector<std::unique_ptr<FerroxIndexedMeshDefinition>> subDefinitions_;
  Brov::String textPath_;  // the LOD text being read
};
