#pragma once
// Brov::IndexedMeshTxtDefinition: a mesh definition filled from a text scene description in
// place of a binary mesh file. One load parses the text, lets a GeometryConfigData build
// vertices, chunks, bones and influences, turns them into bones, attachment and reference
// points, material records and geometry blocks, creates and fills the chunks, builds the
// influence mesh of a skinned mesh and computes the box from the vertices. The placement
// stays (0, 0, 0), (0, 0, 0, 1).
#include <cstdint>

#include "brov/model/IndexedMeshDefinition.h"

namespace Brov {

class ConfigData;
class GeometryConfigData;

class IndexedMeshTxtDefinition : public IndexedMeshDefinition {
 public:
  explicit IndexedMeshTxtDefinition(Resource* owner = nullptr) : IndexedMeshDefinition(owner) {}

  // Parses the file and builds from it: 2 when it cannot be opened, 3 or 4 as the parser
  // answers, 1 for other parser failures, else what LoadFromConfig answers.
  uint32_t LoadText(RenderKernel* kernel, const char* fileName);
  uint32_t LoadText(Display* display, MeshMaterialMaker* maker, const char* fileName);
  virtual uint32_t LoadFromConfig(Display* display, MeshMaterialMaker* maker, const ConfigData& root,
                                  const char* fileName, uint32_t defaultColour);

 protected:
  bool CreateBones(const GeometryConfigData& description);
  bool CreateAttachments(const GeometryConfigData& description);
  bool CreateMaterialRecords(const GeometryConfigData& description, const char* fileName, MeshMaterialMaker& maker);
  bool CreateGeometryBlocks(const GeometryConfigData& description);
  bool FillChunks(const GeometryConfigData& description, uint32_t defaultColour);
  void ComputeBounds();
};

}  // namespace Brov
