#pragma once
// FerroxDynamicIndexedMeshLODInstance: a simulator LOD mesh instance skinned by its own copy
// of the mesh's skeleton through its influence part (FerroxInfluenceMesh), one influence level
// per level of detail. It skins the level it draws, and the levels its named levels mark as
// animated, at most once per frame and level, but only while it is animated or a skin update
// is pending (the first draw always is). It is animated while the mesh appears larger than
// the animation cut-off by more than the offset and stops once it appears smaller by more
// than the offset; in between it keeps its state, so a mesh hovering at the cut-off does not
// flicker. The skeleton's "b." bones are enabled exactly while it is animated.
//
// Unlike the rigid form, no chunk follows a bone by name and no attachment point is culled.
// Chunks skinned by the display get copies of their own, so that each instance's chunks point
// at that instance's skinning matrices and no other's.
#include <cstdint>
#include <vector>

#include "FerroxIndexedMeshLODInstance.h"
#include "FerroxInfluenceMesh.h"

class FerroxDynamicIndexedMeshLODInstance : public FerroxIndexedMeshLODInstance, public FerroxInfluenceMesh {
 public:
  static constexpr int kTypeId = 22;
  // Bits of the skinning state.
  static constexpr uint8_t kSkinPending = 1;
  static constexpr uint8_t kAnimated = 2;

  explicit FerroxDynamicIndexedMeshLODInstance(Brov::RenderKernel* kernel);
  ~FerroxDynamicIndexedMeshLODInstance() override;

  // Skins, then renders as the rigid LOD instance does.
  void Render(Brov::Display* display, Brov::ViewPort& viewPort, Brov::Matrix4& matrix) override;
  // Skins, then draws as the rigid LOD instance does.
  void DrawGeometry(Brov::Display* display, Brov::ViewPort& viewPort, const Brov::Matrix4& matrix, bool lit) override;
  Brov::Particle* CreateInstance() const override;
  int GetID() const override;

  // The levels and settings, the animation cut-off, the influence part from the bone records
  // (one level per level of detail) bound to a copy of the skeleton, the animated levels and
  // the attachment points. False without a root bone or a level reached by distance.
  bool Bind(Brov::Resource* resource, const FerroxIndexedMeshLODDefinition& definition) override;

  // Updates the animated state from the level value found last, then skins when animated or
  // pending.
  void UpdateSkinning(Brov::Display* display);

  bool IsAnimated() const { return (skinState_ & kAnimated) != 0; }
  bool IsSkinningPending() const { return (skinState_ & kSkinPending) != 0; }
  void SetSkinningPending(bool pending);
  float GetAnimationCutOff() const { return animationCutOff_; }
  const std::vector<uint32_t>& GetAnimatedLevels() const { return animatedLevels_; }

 protected:
  // Every level gets an array of its own; its display-skinned chunks become this instance's.
  void OwnDisplaySkinnedChunks();
  // Enables or disables the skeleton's "b." bones (with their descendants) that differ.
  void MarkAnimatedBones(bool animated);

 private:
  float animationCutOff_ = 0.0f;
  uint8_t skinState_ = kSkinPending | kAnimated;
  std::vector<uint32_t> animatedLevels_;
};
