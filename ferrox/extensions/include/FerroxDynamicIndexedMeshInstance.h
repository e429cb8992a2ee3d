#pragma once
// FerroxDynamicIndexedMeshInstance: a simulator mesh instance deformed by its own copy of the
// mesh's skeleton. Its influence part (FerroxInfluenceMesh) binds the chunks' vertices to the
// bones of that copy, a child of the instance, and skins them before they are drawn, at most
// once per display frame. Chunks skinned by the display get copies of their own, so that each
// instance's chunks point at that instance's skinning matrices and no other's.
#include <cstdint>

#include "FerroxIndexedMeshInstance.h"
#include "FerroxInfluenceMesh.h"

class FerroxDynamicIndexedMeshInstance : public FerroxIndexedMeshInstance, public FerroxInfluenceMesh {
 public:
  static constexpr int kTypeId = 18;

  explicit FerroxDynamicIndexedMeshInstance(Brov::RenderKernel* kernel);
  ~FerroxDynamicIndexedMeshInstance() override;

  // Skins, then renders as the plain instance does.
  void Render(Brov::Display* display, Brov::ViewPort& viewPort, Brov::Matrix4& matrix) override;
  // Skins, then draws as the plain instance does.
  void DrawGeometry(Brov::Display* display, Brov::ViewPort& viewPort, const Brov::Matrix4& matrix, bool lit) override;
  Brov::Particle* CreateInstance() const override;
  int GetID() const override;
  // The copy keeps every influence-matrix assignment of the chunk it replaces.
  void DuplicateChunk(uint32_t index) override;
  // With a source influence mesh, the skinned forms: a chunk skinned as this instance's chunks
  // are, its influences or bones taken from source's chunk sourceChunk. Without one, the plain
  // instance's forms, which take chunks without skinning.
  bool AddChunk(Brov::GeometryChunk* chunk, Brov::Material* material, const Brov::InfluenceMesh* source,
                uint32_t sourceChunk) override;
  bool AppendToChunk(Brov::GeometryChunk* chunk, uint32_t index, const Brov::InfluenceMesh* source,
                     uint32_t sourceChunk) override;

  // The plain set-up's geometry, then the influence part from the definition's bone records,
  // bound to a copy of its skeleton. No chunk follows a bone by name. False without a root
  // bone.
  bool Bind(Brov::Resource* resource, const FerroxIndexedMeshDefinition& definition) override;

  // Skins the chunks for the display's current frame (once per frame).
  void UpdateSkin(Brov::Display* display);

 protected:
  // The plain copy, then the influence part bound to the copy's skeleton; chunks skinned by
  // the display become the copy's own and point at its matrices.
  void InitDynamicInstance(FerroxDynamicIndexedMeshInstance* dest) const;
  // Display-skinned chunks (those with an influence-matrix table) become this instance's own.
  void OwnDisplaySkinnedChunks();
};
