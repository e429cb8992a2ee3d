#pragma once
// Brov::IndexedMeshWriterOld: writes a mesh in the engine's older layout ("JIRF" form "IDXM":
// INFO, one CHNK per chunk with its MATL and GEOM, then INFL and ATCH when there are bones and
// attachment points). Everything comes through Brov::GeometryDefinitionBaseOld, so any object
// offering that view can be saved. Chunks are always described as triangle lists; material
// names without "m." are made unique to the output file, and texture files become ".texture"
// names beside it (an alpha map folded into the name of the primary texture).
//
// Write errors surface as the file's exceptions; the operations themselves answer true.
#include <cstdint>

#include "brov/Material.h"
#include "brov/MeshFileSupport.h"
#include "brov/String.h"

namespace Brov {

class File;
class GeometryDefinitionBaseOld;

class IndexedMeshWriterOld : public MeshFileSupport {
 public:
  virtual ~IndexedMeshWriterOld() = default;

  // The container header, the body and the container's size.
  virtual bool WriteFile(const GeometryDefinitionBaseOld& source, File& file);
  // INFO, the chunks, INFL and ATCH, for a caller that writes the container itself.
  virtual bool WriteBody(const GeometryDefinitionBaseOld& source, File& file);

  // The part of path below root: after root when path starts with it (letters compared
  // without case) at a folder boundary; the file name alone when root is null or empty.
  // False, out unchanged, when path does not lie under root.
  static bool MakeRelativePath(String& out, const char* path, const char* root);

 protected:
  virtual bool WriteInfo();
  virtual bool WriteChunk(uint32_t chunk);
  virtual bool WriteGeometry(uint32_t chunk);
  virtual bool WriteMaterial(uint32_t chunk);
  virtual bool WriteNeighbours(uint32_t chunk);
  // Names the textures for the file; hasAlpha tells whether an alpha map (slot 6) was folded
  // into the primary texture's name.
  virtual void ConvertTextures(const Material::TextureList& textures, Material::TextureList& converted, bool& hasAlpha);
  virtual bool WriteInfluences();
  virtual bool WriteAttachments();

 private:
  void Tag(const char* tag);
  uint32_t Open(const char* tag, uint32_t version);
  void Close(uint32_t mark);
  void F32s(const float* values, uint32_t count);

  File* file_ = nullptr;
  const GeometryDefinitionBaseOld* source_ = nullptr;
  uint32_t chunkCount_ = 0;
};

}  // namespace Brov
