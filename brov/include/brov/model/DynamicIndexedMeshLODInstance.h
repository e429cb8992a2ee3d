#pragma once
// Brov::DynamicIndexedMeshLODInstance: a LOD mesh instance skinned by its own copy of the
// mesh's skeleton. It skins the level it draws, and the levels its named meshes mark as
// animated, at most once per frame and level; once the mesh appears no larger than the
// animation cut-off it skins only when a skin update is pending (the first one is).
#include <cstdint>

#include "brov/base/Array.h"
#include "brov/model/IndexedMeshLODInstance.h"
#include "brov/model/InfluenceMesh.h"

namespace Brov {

class DynamicIndexedMeshLODInstance : public IndexedMeshLODInstance, public InfluenceMesh {
 public:
  static constexpr int kTypeId = 22;

  explicit DynamicIndexedMeshLODInstance(RenderKernel* kernel);
  ~DynamicIndexedMeshLODInstance() override;

  // Skins, then renders as the rigid LOD instance does.
  void Render(Display* display, ViewPort& viewPort, Matrix4& matrix) override;
  Particle* CreateInstance() const override;
  int GetID() const override;
  // 22, 21, 17, 2 and 1.
  bool IsOfType(int id) const override;
  // Skins, then draws as the rigid LOD instance does.
  void DrawGeometry(Display* display, ViewPort& viewPort, const Matrix4& matrix, bool lit) override;
  // False when the resource lacks a skeleton or an influence mesh.
  bool Bind(GeometryBaseResource* resource) override;

  // Lists a level to skin every frame: true when listed (already or now), false for an index
  // past the level table.
  bool AddAnimatedLevel(uint32_t index);
  // Skins the drawn level and the animated levels for the frame when the level value is above
  // the cut-off or a skin update is pending.
  void UpdateSkinning(uint32_t frame);
  void SetSkinningPending(bool pending) { skinningPending_ = pending; }
  bool IsSkinningPending() const { return skinningPending_; }
  float GetAnimationCutOff() const { return cutOff_; }
  const Array<uint32_t, 10>& GetAnimatedLevels() const { return animatedLevels_; }

 protected:
  void InitInstance(DynamicIndexedMeshLODInstance* dest) const;

 private:
  Array<uint32_t, 10> animatedLevels_;
  float cutOff_ = 0.0f;
  bool skinningPending_ = true;
};

}  // namespace Brov
