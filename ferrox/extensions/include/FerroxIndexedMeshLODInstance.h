#pragma once
// FerroxIndexedMeshLODInstance: an instance of a simulator LOD mesh
// (FerroxIndexedMeshLODDefinition). Like the engine's LOD instance it keeps a copy of the
// definition's level table, chooses every frame which level to draw, lights each level when
// it is drawn after the lights changed and works on its current level ("collision" when the
// mesh names one, else the last level reached by distance) for collision tests and chunk
// copies. It differs where the simulator's meshes do:
//  - with a skeleton, every chunk of every level is drawn with the matrix of the bone its
//    chunk name names (the skeleton's root included), and not at all when it names none or
//    the bone was not culled this frame;
//  - attachment points marked for culling are enabled only while the mesh appears larger
//    than the attachment cut-off;
//  - a mesh that appears smaller than the render cut-off is not queued;
//  - it answers IsOfType as a plain particle structure does, not for its own id.
// The resource stays locked while the instance holds it.
#include <cstdint>
#include <vector>

#include "brov/base/Matrix3.h"
#include "brov/base/Vector3.h"
#include "brov/model/IndexedMeshLODInstance.h"

#include "FerroxResourceHold.h"

namespace Brov {
class ParticleBone;
class Resource;
}  // namespace Brov

class FerroxIndexedMeshLODDefinition;

class FerroxIndexedMeshLODInstance : public Brov::IndexedMeshLODInstance {
 public:
  explicit FerroxIndexedMeshLODInstance(Brov::RenderKernel* kernel);
  ~FerroxIndexedMeshLODInstance() override;

  // ---- Particle
  // Chooses the level value, marks the cull points, culls the children; an instance culled
  // this frame with an opacity above 0 chooses the level to draw and, unless it appears
  // smaller than the render cut-off, raises its materials' texture priority and queues itself.
  void Cull(Brov::ViewPoint& viewPoint, const Brov::Matrix4& matrix) override;
  // Scales the matrix in place, lights the level chosen last when pending and hands the drawn
  // level's chunks to their materials' caches, each with its bone's matrix when it has one.
  void Render(Brov::Display* display, Brov::ViewPort& viewPort, Brov::Matrix4& matrix) override;
  Brov::Particle* CreateInstance() const override;
  // As a particle structure answers: not for the instance's own id.
  bool IsOfType(int id) const override;

  // ---- Set-up
  // Locks and keeps the resource (null allowed), takes the definition's levels and settings,
  // a copy of its skeleton, the chunks' bones, the attachment points and the cull points.
  // False when the definition has no level reached by distance. The definition need not
  // outlive the call.
  virtual bool Bind(Brov::Resource* resource, const FerroxIndexedMeshLODDefinition& definition);
  using Brov::IndexedMeshLODInstance::Bind;
  using Brov::IndexedMeshLODInstance::InitLevels;
  // The levels, named levels, switch distances and level-selection settings of the
  // definition; the current level is "collision" when named, else the last distance level.
  virtual bool InitLevels(const FerroxIndexedMeshLODDefinition& definition);

  // Appends R·p + t for every vertex position p of every chunk of the current level.
  virtual void CollectTransformedPositions(std::vector<Brov::Vector3>& points, const Brov::Vector3& translation,
                                           const Brov::Matrix3& rotation) const;

  float GetRenderCutOff() const { return renderCutOff_; }
  float GetAttachmentCutOff() const { return attachmentCutOff_; }
  const std::vector<Brov::Particle*>& GetCullPoints() const { return cullPoints_; }
  // Per level, the bone of each chunk (null for none); empty without a skeleton.
  const std::vector<std::vector<Brov::ParticleBone*>>& GetLevelBones() const { return levelBones_; }
  Brov::Resource* GetMeshResource() const { return meshResource_.Get(); }

 protected:
  // The engine's LOD copy, then the resource, the cut-offs, the chunks' bones and the cull
  // points looked up again among dest's own children.
  void InitFerroxLODInstance(FerroxIndexedMeshLODInstance* dest) const;
  // The particles named by the definition's cull points, among this instance's children.
  void CollectCullPoints(const std::vector<Brov::PString>& names);

  FerroxResourceHold meshResource_;
  float renderCutOff_ = 0.0f;
  float attachmentCutOff_ = 0.0f;
  std::vector<Brov::PString> cullPointNames_;
  std::vector<Brov::Particle*> cullPoints_;
  std::vector<std::vector<Brov::ParticleBone*>> levelBones_;
};
