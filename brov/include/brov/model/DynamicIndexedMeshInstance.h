#pragma once
// Brov::DynamicIndexedMeshInstance: a mesh instance deformed by its own copy of the mesh's
// skeleton. The influence part binds the chunks' vertices to the bones of that copy (a child
// of the instance) and skins them before they are drawn, at most once per display frame
// however many viewports draw the instance.
#include "brov/model/IndexedMeshInstance.h"
#include "brov/model/InfluenceMesh.h"

namespace Brov {

class DynamicIndexedMeshInstance : public IndexedMeshInstance, public InfluenceMesh {
 public:
  static constexpr int kTypeId = 18;

  explicit DynamicIndexedMeshInstance(RenderKernel* kernel);
  ~DynamicIndexedMeshInstance() override;

  // Skins, then renders as the plain instance does.
  void Render(Display* display, ViewPort& viewPort, Matrix4& matrix) override;
  Particle* CreateInstance() const override;
  int GetID() const override;
  // 18, 17, 2 and 1.
  bool IsOfType(int id) const override;
  // False unless the resource has both a skeleton and an influence mesh.
  bool InitFromResource(GeometryBaseResource* resource) override;
  // The copy also gets this instance's skinning matrices.
  void DuplicateChunk(uint32_t index) override;
  // A chunk skinned the way the instance's first chunk is: with influence matrices (mapped to
  // this instance's bones) or on the processor (its influences copied from source).
  bool AddChunk(GeometryChunk* chunk, Material* material, const InfluenceMesh* source, uint32_t sourceChunk) override;
  bool AppendToChunk(GeometryChunk* chunk, uint32_t index, const InfluenceMesh* source, uint32_t sourceChunk) override;
  // Skins, then draws as the plain instance does.
  void DrawGeometry(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool lit) override;

  // Skins the chunks for the display's current frame (once per frame).
  void UpdateSkin(Display* display);

 protected:
  // The plain copy, then the influence part bound to the copy's skeleton; chunks skinned by
  // matrices become the copy's own and point at its matrices.
  void InitInstance(DynamicIndexedMeshInstance* dest) const;
};

}  // namespace Brov
