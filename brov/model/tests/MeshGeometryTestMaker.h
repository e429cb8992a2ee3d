// A stand-in for the material manager as the mesh definitions see it: it makes plain
// materials, refuses the names and textures a test lists, records what it was asked, and makes
// single-stream chunks: position-normal-texture ones for rigid blocks and blocks skinned on
// the processor (marked as needing no influence matrices), and ones with packed weights and
// weight indices for blocks skinned by vertex programs.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "brov/GeometryChunkCreateHint.h"
#include "brov/GeometryChunkTemplate.h"
#include "brov/Material.h"
#include "brov/MeshMaterialMaker.h"

namespace meshtest {

using RigidChunk = Brov::GeometryChunkTemplate<Brov::PackedVertexPNT, Brov::GeometryChunkSingleStream>;
using SkinnedChunk = Brov::GeometryChunkTemplate<Brov::PackedVertexPWb4INT, Brov::GeometryChunkSingleStream>;

class FakeMaker : public Brov::MeshMaterialMaker {
 public:
  std::set<std::string> refusedNames;
  bool refuseTextures = false;
  std::vector<std::string> asked;
  std::vector<std::string> log;
  std::vector<Brov::GeometryChunkCreateHint> hints;

  static std::string S(const Brov::PString& p) { return p.Text() ? p.Text() : ""; }

  Brov::Material* FindOrCreate(const Brov::PString& name) override {
    asked.push_back(S(name));
    if (refusedNames.count(S(name))) return nullptr;
    return new Brov::Material;
  }
  void SplitDecoratedName(const Brov::PString& name, Brov::PString& base, Brov::PString& decoration) const override {
    const std::string n = S(name);
    const size_t at = n.find("m.");
    base = Brov::PString(n.substr(0, at == std::string::npos ? n.size() : at).c_str());
    decoration = Brov::PString(at == std::string::npos ? "" : n.substr(at + 2).c_str());
  }
  Brov::PString DefaultDecoration() const override { return Brov::PString("default"); }
  uint32_t SetTexture(Brov::Material*, uint32_t slot, const Brov::ResourceDatabase*, const Brov::PString& file,
                      float) override {
    log.push_back("texture " + std::to_string(slot) + " " + S(file));
    return refuseTextures ? 1 : 0;
  }
  void SetCreationType(Brov::Material*, const Brov::PString& type) override { log.push_back("type " + S(type)); }
  void SetRequestName(Brov::Material*, const Brov::PString& name) override { log.push_back("request " + S(name)); }
  void SetResourcePriority(Brov::Material*, float) override {}
  void SetTwoSided(Brov::Material*, bool) override {}
  void SetOpacity(Brov::Material*, float) override {}
  void AddProperty(Brov::Material*, const Brov::PString& name, const Brov::PString&) override {
    log.push_back("property " + S(name));
  }
  Brov::GeometryChunk* CreateGeometryChunk(Brov::Material*, uint32_t vertices, uint32_t primitives, uint32_t indices,
                                           uint32_t faceNormals, uint32_t, const Brov::GeometryChunkCreateHint& hint) override {
    hints.push_back(hint);
    using Hint = Brov::GeometryChunkCreateHint;
    const bool skinned = hint.flags & Hint::kSkinned;
    const bool processor = hint.flags & Hint::kProcessorSkinning;
    uint32_t flags = Brov::GeometryChunk::kTriangleList;
    if (skinned && processor) flags |= Brov::GeometryChunk::kNoInfluenceMatrices;
    if (skinned && !processor) return new SkinnedChunk(vertices, primitives, indices, faceNormals, flags);
    return new RigidChunk(vertices, primitives, indices, faceNormals, flags);
  }
};

}  // namespace meshtest
