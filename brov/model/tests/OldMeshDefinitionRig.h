#pragma once
// What the tests of the older mesh definition share: a fake material maker whose rigid and
// processor-skinned chunks carry position, colour, normal and one texture set (or chunks of
// the test's choosing), and a resource database over a folder.
#include <functional>
#include <string>
#include <utility>

#include "FakeMeshMaterialMaker.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/load/ResourceDatabase.h"

namespace oldmeshtest {

using namespace Brov;

using RigidChunk = GeometryChunkTemplate<PackedVertexPCNT, GeometryChunkSingleStream>;

// The fake maker with chunks of the test's choosing: rigid chunks carry position, colour,
// normal and one texture set; skinned chunks as the fake makes them.
class Maker : public meshtest::FakeMaker {
 public:
  std::function<GeometryChunk*(uint32_t, uint32_t, uint32_t, uint32_t, const GeometryChunkCreateHint&)> make;

  GeometryChunk* CreateGeometryChunk(Material* material, uint32_t v, uint32_t p, uint32_t i, uint32_t f, uint32_t type,
                                     const GeometryChunkCreateHint& hint) override {
    if (make) {
      hints.push_back(hint);
      return make(v, p, i, f, hint);
    }
    const bool skinned = hint.options & GeometryChunkCreateHint::kSkinned;
    const bool processor = hint.options & GeometryChunkCreateHint::kProcessorSkinning;
    if (!skinned || processor) {
      hints.push_back(hint);
      // The primitive kind the file asked for, as a material's chunk has it.
      const uint32_t kind = Material::MakeGeometryChunkFlags(static_cast<Material::GeometryType>(type), nullptr) &
                            GeometryChunk::kPrimitiveMask;
      return new RigidChunk(v, p, i, f, kind | (skinned ? uint32_t(GeometryChunk::kNoInfluenceMatrices) : 0u));
    }
    return FakeMaker::CreateGeometryChunk(material, v, p, i, f, type, hint);
  }
};

// A resource database over a folder: names resolve below it.
class FolderDatabase : public ResourceDatabase {
 public:
  FolderDatabase(const char* name, std::string root) : ResourceDatabase(PString(name)), root_(std::move(root)) {}
  // The loader may still be reading through GetFileName: closed before root_ goes.
  ~FolderDatabase() override { Close(); }
  PString GetFileName(const PString& path) const override {
    std::string p = path.Text() ? path.Text() : "";
    for (char& c : p)
      if (c == '\\') c = '/';
    return PString((root_ + "/" + p).c_str());
  }

 private:
  std::string root_;
};

}  // namespace oldmeshtest
