#pragma once
// Brov::IndexedMeshWriterOld: writes a mesh in the engine's older layout ("JIRF" form "IDXM":
// INFO, one CHNK per chunk with its MATL and GEOM, then INFL and ATCH when there are bones and
// attachment points). Everything comes through Brov::GeometryDefinitionBaseOld, so any object
// offering that view can be saved. Chunks are always described as triangle lists (strips and
// fans unrolled); material names without "m." are made unique to the output file, and texture
// files become ".texture" names beside it (an alpha map folded into the name of the primary
// texture).
//
// Write errors surface as the file's exceptions. What the layout cannot describe is refused
// rather than written partly: a chunk of points or lines, an alpha map with no primary
// texture, two different alpha maps. The operations then answer false (the output is
// incomplete and must not be kept) and the log says why.
#include <cstdint>
#include <vector>

#include "brov/base/String.h"
#include "brov/gfx/Material.h"
#include "brov/model/MeshFileSupport.h"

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
  // Names the textures for the file, an alpha map (slot 6) folded into the primary texture's
  // (slot 1) name. False when an alpha map cannot be folded: no primary texture, or a second
  // alpha map of another file.
  virtual bool ConvertTextures(const Material::TextureList& textures, Material::TextureList& converted);
  virtual bool WriteInfluences();
  virtual bool WriteAttachments();

 private:
  void Tag(const char* tag);
  uint32_t Open(const char* tag, uint32_t version);
  void Close(uint32_t mark);
  void F32s(const float* values, uint32_t count);
  // The chunk's indices as a triangle list; false when it draws points or lines.
  bool TriangleList(uint32_t chunk, std::vector<uint16_t>& list) const;

  File* file_ = nullptr;
  const GeometryDefinitionBaseOld* source_ = nullptr;
  uint32_t chunkCount_ = 0;
};

}  // namespace Brov
