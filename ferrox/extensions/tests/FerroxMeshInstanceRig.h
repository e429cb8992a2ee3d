#pragma once
// What the simulator's mesh instance tests share beside the engine's instance rig: a mesh
// definition whose chunks, names, bounds, points and skeleton a test puts in directly.
#include <string>
#include <vector>

#include "MeshInstanceRig.h"
#include "brov/model/GeometryFlags.h"
#include "brov/model/InfluenceDefinition.h"

#include "FerroxIndexedMeshDefinition.h"

namespace ferroxinstancetest {

using namespace meshinstancetest;

class FixtureDefinition : public FerroxIndexedMeshDefinition {
 public:
  FixtureDefinition() : FerroxIndexedMeshDefinition(Brov::GeometryFlags()) { name_ = Brov::PString("fixture.im"); }

  // Takes over the chunk's and the material's references.
  void AddChunk(Brov::GeometryChunk* chunk, Brov::Material* material, const char* name) {
    chunks_.emplace_back();
    chunks_.back().Attach(chunk);
    materials_.emplace_back();
    materials_.back().Attach(material);
    chunkNames_.push_back(Brov::PString(name));
  }
  // The shared arrays the instances take; call once the chunks are in.
  void Finish() { CollectArrays(); }
  void SetBounds(const Brov::Vector3& min, const Brov::Vector3& max) {
    boundsMin_ = min;
    boundsMax_ = max;
  }
  void AddPoint(const char* name, const Brov::Vector3& position) {
    Attachment a;
    a.name = Brov::PString(name);
    a.position = position;
    attachments_.push_back(a);
  }
  // The definition owns the tree.
  void SetRoot(Brov::ParticleBone* root) {
    delete rootBone_;
    rootBone_ = root;
  }
  void SetBones(const std::vector<Brov::InfluenceDefinition>& bones, bool hardware) {
    bones_ = bones;
    hardwareSkinning_ = hardware;
  }
  Brov::GeometryChunk* Chunk(uint32_t i) { return &*chunks_[i]; }
};

// A bone of that name, with children.
inline Brov::ParticleBone* Bone(const char* name, const Brov::Vector3& position = {0, 0, 0},
                                std::vector<Brov::ParticleBone*> children = {}) {
  auto* bone = new Brov::ParticleBone;
  bone->SetName(Brov::PString(name));
  bone->SetPosition(position);
  for (Brov::ParticleBone* child : children) bone->Add(child);
  return bone;
}

// Bone records "bRoot" and "bArm" (at (1, 0, 0) below it); vertex 0 of chunk 0 hangs on the
// arm at (0, 1, 0) of the arm.
inline std::vector<Brov::InfluenceDefinition> RootAndArm() {
  std::vector<Brov::InfluenceDefinition> d(2);
  d[0].name = "bRoot";
  d[1].name = "bArm";
  d[1].parentName = "bRoot";
  d[1].position = Brov::Vector3(1, 0, 0);
  d[1].Entries().push_back({0, {{0, 1.0f, {0, 1, 0}}}});
  return d;
}

// A resource to lock; it loads nothing.
class HeldResource : public Brov::GeometryBaseResource {
 public:
  HeldResource() : Brov::GeometryBaseResource(Brov::PString("fixture.im"), nullptr) {}
  int Load(const char*) override { return 0; }
  int LoadComplete() override { return 0; }
};

}  // namespace ferroxinstancetest
