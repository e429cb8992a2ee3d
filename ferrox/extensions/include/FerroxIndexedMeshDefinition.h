#pragma once
// FerroxIndexedMeshDefinition: the simulator's definition of one ".im" mesh: the chunks,
// materials, bone records, skeleton and attachment records every instance of the mesh
// shares. It reads the engine's older mesh layout and text scene descriptions as
// Brov::IndexedMeshDefinitionOld does, and differs from it where the simulator's meshes do:
//  - the file is read whole by LoadFile first (the resource calls it), and Load reads it from
//    memory; no mesh options file is read, so build flags and materials stay as made;
//  - the matrix limit of vertex-program skinning is 25, 24 when the display runs vertex
//    programs (a text description keeps 25);
//  - a GEOM of version 201 whose flag word has bit 0 set carries an Attrib3 vector per vertex
//    after its face normals;
//  - stored materials of version 102 lose their specular colour and get shininess 10; later
//    ones have at least 10;
//  - textures are put on the materials only in LoadComplete; one a material refuses leaves the
//    material as it is and is listed among the failed textures by its stored name;
//  - every bone gets the box (-5, -5, -5)..(5, 5, 5), and further parentless bone records are
//    named children of the root;
//  - with a bone table (a LOD mesh's bones), hardware weights number the matrices in the
//    table's order.
#include <cstdint>
#include <vector>

#include "brov/base/files/MemoryFile.h"
#include "brov/base/PString.h"
#include "brov/gfx/Material.h"
#include "brov/model/IndexedMeshDefinitionOld.h"

#include "FerroxBoneRecord.h"

namespace Brov {
class Display;
class GeometryBaseResource;
class MeshMaterialMaker;
class MeshSource;
class ParticleBone;
class ParticleStructure;
struct OldMeshTexture;
}  // namespace Brov

class FerroxIndexedMeshDefinition : public Brov::IndexedMeshDefinitionOld {
 public:
  // The matrix limit of vertex-program skinning, and the smaller one on a display that runs
  // vertex programs.
  static constexpr uint32_t kMatrixLimit = 25;
  static constexpr uint32_t kVertexProgramMatrixLimit = 24;

  explicit FerroxIndexedMeshDefinition(const Brov::GeometryFlags& flags);
  ~FerroxIndexedMeshDefinition() override;

  // Resolves name through the resource's database (the resource may be null), keeps it as
  // the definition's name and reads the whole file: 0, or 2 when it cannot be read.
  uint32_t LoadFile(Brov::GeometryBaseResource* resource, const char* name);
  using Brov::IndexedMeshDefinitionOld::Load;
  // Reads the file LoadFile read (2 when there is none); name is not used.
  uint32_t Load(Brov::Display* display, Brov::MeshMaterialMaker* materials, Brov::GeometryBaseResource* resource,
                const char* name, uint32_t defaultColour) override;
  uint32_t LoadFromConfig(Brov::Display* display, Brov::MeshMaterialMaker* materials,
                          Brov::GeometryBaseResource* resource, const Brov::ConfigData& tree,
                          const char* name) override;
  // Puts the waiting textures on their materials, then has every chunk build its buffers on
  // the display (its answer is not used).
  void LoadComplete(Brov::Display* display);

  void AssignHardwareWeights() override;

  // The chunk's name; the empty text for an index past the chunks.
  Brov::PString GetChunkName(uint32_t chunk) const;
  // Hangs an attachment point on structure for every attachment record named "a..." or
  // "A...": under the bone it names when the mesh has a skeleton and the structure holds that
  // bone, else on the structure itself.
  void AddAttachmentPoints(Brov::ParticleStructure& structure) const;
  // The textures a material refused in LoadComplete, by their stored names.
  const std::vector<Brov::Material::TextureDef>& GetFailedTextures() const { return failedTextures_; }
  // The bone records of a LOD mesh whose order the hardware weights follow; null for none.
  // The records must outlive loading.
  void SetBoneTable(const FerroxBoneRecord* records, uint32_t count);

  uint32_t GetChunkCount() const { return GetNumChunks(); }
  uint32_t GetBoneCount() const { return GetNumBones(); }
  uint32_t GetAttachmentCount() const { return GetNumAttachments(); }

 protected:
  uint32_t ReadGeometry(Brov::OldMeshReader& reader, uint32_t i, bool& dropped) override;
  uint32_t ReadMaterial(Brov::OldMeshReader& reader, uint32_t i) override;
  uint32_t CreateChunkMaterial(uint32_t i, const Brov::OldMeshMaterialRecord& record) override;

  // The skeleton from the bone records, with the simulator's naming of extra roots and boxes.
  uint32_t BuildSkeleton();
  // Every bone of the tree gets the box (-5, -5, -5)..(5, 5, 5) the simulator culls with.
  static void SetBoneBoxes(Brov::ParticleBone* root);

 private:
  // Textures to put on a material once loading has completed.
  struct PendingTextures {
    Brov::AutoReference<Brov::Material> material;
    Brov::GeometryBaseResource* resource = nullptr;
    std::vector<Brov::Material::TextureDef> textures;  // stored names
    Brov::PString materialName;
    Brov::Display* display = nullptr;
  };

  uint32_t ReadAttrib3(Brov::OldMeshReader& reader, uint32_t i, uint32_t start);

  Brov::MemoryFile fileData_;
  std::vector<Brov::Material::TextureDef> failedTextures_;
  std::vector<PendingTextures> pending_;
  const FerroxBoneRecord* boneTable_ = nullptr;
  uint32_t boneTableCount_ = 0;
  // While Load reads: the source under the reader, and the stored textures of the material
  // being made.
  Brov::MeshSource* source_ = nullptr;
  const std::vector<Brov::OldMeshTexture>* storedTextures_ = nullptr;
};
