#pragma once
// Brov::GeometryDefinitionBaseOld: the read-only view of a mesh that the older-layout mesh
// writer needs: placement, skinning limits, each chunk's counts, vertex data, indices, face
// normals and material, the bone records with their per-chunk influences, and the attachment
// points. Any object offering it can be written as an older-layout mesh file; the older mesh
// definition is the one that does.
//
// Chunk, bone, entry and attachment arguments are 0-based and must be valid. Vertex data is
// copied into a strided destination of the chunk's vertex count elements.
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector3.h"
#include "brov/gfx/DisplayMaterial.h"
#include "brov/gfx/Material.h"
#include "brov/model/GeometryConfigData.h"
#include "brov/model/StridedDestination.h"

namespace Brov {

class GeometryDefinitionBaseOld {
 public:
  // One bone influence as the file stores it: 20 bytes on disk.
  using BoneInfluence = GeometryConfigData::BoneInfluence;

  virtual ~GeometryDefinitionBaseOld() = default;

  virtual uint32_t GetNumChunks() const = 0;
  virtual Vector3 GetPosition() const = 0;
  virtual Quaternion GetOrientation() const = 0;
  virtual uint32_t GetMaxVertexWeights() const = 0;
  virtual uint32_t GetMaxChunkMatrices() const = 0;

  virtual uint32_t GetNumVertices(uint32_t chunk) const = 0;
  virtual uint32_t GetNumIndices(uint32_t chunk) const = 0;
  virtual uint32_t GetNumFaceNormals(uint32_t chunk) const = 0;
  // How many of the texture-coordinate items Texture0 to Texture7 the chunk has.
  virtual uint32_t GetNumTextureSets(uint32_t chunk) const = 0;
  // The most bone entries naming one vertex of the chunk, over all bones.
  virtual uint32_t GetMaxInfluences(uint32_t chunk) const = 0;
  virtual void GetPositions(uint32_t chunk, StridedDestination out) const = 0;
  // The set-th texture-coordinate item the chunk has (absent items are not counted).
  virtual void GetTextureCoordinates(uint32_t chunk, uint32_t set, StridedDestination out) const = 0;
  virtual void GetIndices(uint32_t chunk, uint16_t* out) const = 0;
  // How the chunk's indices make primitives (a Material::GeometryType) and how many it draws.
  // A view that does not say holds triangle lists of GetNumIndices / 3 triangles.
  virtual int GetGeometryType(uint32_t) const { return Material::GT_TRIANGLE_LIST; }
  virtual uint32_t GetNumPrimitives(uint32_t chunk) const { return GetNumIndices(chunk) / 3; }
  virtual void GetNormals(uint32_t chunk, StridedDestination out) const = 0;
  // Color0 (primary) or Color1 as the chunk holds them; defaultColour for every vertex of a
  // chunk without that item.
  virtual void GetColours(uint32_t chunk, StridedDestination out, uint32_t defaultColour, bool primary) const = 0;
  virtual void GetFaceNormals(uint32_t chunk, float* out) const = 0;

  virtual PString GetMaterialName(uint32_t chunk) const = 0;
  virtual const Material::TextureList& GetMaterialTextures(uint32_t chunk) const = 0;
  virtual bool IsTwoSided(uint32_t chunk) const = 0;
  virtual float GetOpacity(uint32_t chunk) const = 0;
  virtual void GetDisplayMaterial(uint32_t chunk, DisplayMaterial& out) const = 0;
  virtual uint32_t GetNumMaterialProperties(uint32_t chunk) const = 0;
  // The property's name (part 0) or value (part 1).
  virtual PString GetMaterialProperty(uint32_t chunk, uint32_t index, uint32_t part) const = 0;
  virtual void GetTextureTiling(const PString& name, float& u, float& v) const = 0;

  virtual uint32_t GetNumBones() const = 0;
  virtual PString GetBoneName(uint32_t bone) const = 0;
  // Empty for a root bone.
  virtual PString GetBoneParentName(uint32_t bone) const = 0;
  virtual Vector3 GetBonePosition(uint32_t bone) const = 0;
  virtual Quaternion GetBoneOrientation(uint32_t bone) const = 0;
  virtual uint32_t GetNumBoneChunks(uint32_t bone) const = 0;
  virtual uint32_t GetBoneChunk(uint32_t bone, uint32_t entry) const = 0;
  virtual uint32_t GetNumBoneInfluences(uint32_t bone, uint32_t entry) const = 0;
  virtual void GetBoneInfluences(uint32_t bone, uint32_t entry, BoneInfluence* out) const = 0;

  virtual uint32_t GetNumAttachments() const = 0;
  virtual PString GetAttachmentName(uint32_t point) const = 0;
  virtual Quaternion GetAttachmentOrientation(uint32_t point) const = 0;
  virtual Vector3 GetAttachmentPosition(uint32_t point) const = 0;
};

}  // namespace Brov
