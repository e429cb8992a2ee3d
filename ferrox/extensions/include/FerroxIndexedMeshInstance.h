#pragma once
// FerroxIndexedMeshInstance: the drawable, placeable copy of a simulator mesh
// (FerroxIndexedMeshDefinition). It shares the definition's chunks and materials, culls, draws
// through the materials' rendering caches, lights, scales and answers face and collision
// queries as the engine's mesh instance does, and differs from it in these points:
//  - it is set up from the resource and its definition (Bind): chunks named after a bone of
//    the mesh's skeleton are drawn with that bone's matrix, unnamed ones not at all while the
//    skeleton is there;
//  - attachment records named "p..." become reference points of the structure, those named
//    "a..." attachment points (the definition hangs them), others nothing;
//  - its bounding volume is the axis-aligned box of the definition's bounds, scaled;
//  - it answers IsOfType as a plain particle structure does, not for its own id;
//  - it can list its vertices moved by a translation and rotation.
// The resource stays locked while the instance holds it.
#include <cstdint>
#include <vector>

#include "brov/base/Matrix3.h"
#include "brov/base/Vector3.h"
#include "brov/model/IndexedMeshInstance.h"

#include "FerroxResourceHold.h"

class FerroxIndexedMeshDefinition;

class FerroxIndexedMeshInstance : public Brov::IndexedMeshInstance {
 public:
  explicit FerroxIndexedMeshInstance(Brov::RenderKernel* kernel);
  ~FerroxIndexedMeshInstance() override;

  Brov::Particle* CreateInstance() const override;
  // As a particle structure answers: not for the instance's own id.
  bool IsOfType(int id) const override;

  // Locks and keeps the resource (null allowed), takes the definition's geometry, skeleton
  // copy, chunk bones and points. False, taking nothing, when the definition's chunk and
  // material counts differ. The definition need not outlive the call.
  virtual bool Bind(Brov::Resource* resource, const FerroxIndexedMeshDefinition& definition);
  // The chunks, materials, box, reference points ("p..." records) and name of the definition.
  virtual bool InitFromDefinition(const FerroxIndexedMeshDefinition& definition);

  // The axis-aligned box of the definition's bounds, each corner scaled.
  void UpdateBoundingVolume() override;
  // Appends R·p + t for every vertex position p of every chunk, chunk by chunk.
  virtual void CollectTransformedPositions(std::vector<Brov::Vector3>& points, const Brov::Vector3& translation,
                                           const Brov::Matrix3& rotation) const;

  Brov::Resource* GetMeshResource() const { return meshResource_.Get(); }
  const Brov::Vector3& GetBoxMax() const { return boxMax_; }
  const Brov::Vector3& GetBoxMin() const { return boxMin_; }

 protected:
  // The plain copy, then the resource locked again and the box, for dest.
  void InitFerroxInstance(FerroxIndexedMeshInstance* dest) const;
  // Copies the root bone into a child of the instance: the copy, or null without skeleton.
  Brov::Particle* AddSkeleton(const FerroxIndexedMeshDefinition& definition);

  FerroxResourceHold meshResource_;
  Brov::Vector3 boxMax_{0, 0, 0};
  Brov::Vector3 boxMin_{0, 0, 0};
};
