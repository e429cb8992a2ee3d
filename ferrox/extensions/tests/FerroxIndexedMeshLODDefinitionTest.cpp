// The simulator's LOD mesh definition over LOD mesh files: what it reads into its levels,
// materials, bones and points, where levels are skinned, what it writes back, and how
// completion shares materials.
#include "FerroxIndexedMeshLODDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AddressSpaceCap.h"
#include "FakeMeshMaterialMaker.h"
#include "OldMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "LODMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/gfx/GeometryChunkSingleStream.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/NullMaterial.h"
#include "brov/model/ParticleBone.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/VertexElement.h"

using namespace Brov;
using fixtures::LODMeshFileOptions;
using fixtures::LODMeshLevel;
using Bytes = std::vector<uint8_t>;

namespace {

using AttribChunk = GeometryChunkTemplate<PackedVertexPNTA, GeometryChunkSingleStream>;

// The fake maker; chunks not skinned by vertex programs carry the Attrib3 item.
class LODMaker : public meshtest::FakeMaker {
 public:
  // Overridden so that these chunks have a vertex layout with room for Attrib3. Only a hint with
  // the skinned option and without the processor option goes to the base maker; unskinned and
  // processor-skinned chunks are made here.
  GeometryChunk* CreateGeometryChunk(Material* material, uint32_t v, uint32_t p, uint32_t i, uint32_t f, uint32_t type,
                                     const GeometryChunkCreateHint& hint) override {
    const bool skinned = hint.options & GeometryChunkCreateHint::kSkinned;
    const bool processor = hint.options & GeometryChunkCreateHint::kProcessorSkinning;
    if (skinned && !processor) return FakeMaker::CreateGeometryChunk(material, v, p, i, f, type, hint);
    // Recorded here because this path bypasses the base method, and the skinning test reads one
    // hint for each chunk made.
    hints.push_back(hint);
    // The requested type is not used: the chunk is a triangle list in every case, with the
    // no-influence-matrices flag added when the processor does the skinning.
    return new AttribChunk(v, p, i, f, GeometryChunk::kTriangleList | (skinned ? uint32_t(GeometryChunk::kNoInfluenceMatrices) : 0u));
  }
};

// The one capability the skinning choice depends on in these tests. With false, even levels with
// bones get the chunks of LODMaker, whose vertices can be checked for Attrib3.
DisplayProfile VertexProgramsProfile(bool vertexPrograms) {
  DisplayProfile p;
  p.SetCapability(SoftwareDisplay::D_HW_VERTEX_PROCESSING, vertexPrograms);
  return p;
}

// Saves built meshes to a temporary folder, loads them through the definition and decodes what it
// writes. GoogleTest makes a new fixture object for each test, so the file counter, the maker's
// records and the folder start afresh every time.
class FerroxLODDefinition : public ::testing::Test {
 protected:
  // Stores raw bytes, so damaged files can be saved too. The counter is raised before use, so the
  // first file of a test is "l1.lm", a name the first test expects to find again in the
  // definition.
  std::string Save(const Bytes& bytes) {
    const std::string path = folder_ / ("l" + std::to_string(++n_) + ".lm");
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
  }
  // Stores a mesh assembled in memory by way of its own writer. The checks are EXPECT because
  // ASSERT macros return without a value and cannot be used in a function that returns one.
  std::string Save(const FerroxLODMeshFile& file) {
    const std::string path = folder_ / ("f" + std::to_string(++n_) + ".lm");
    Brov::File out;
    EXPECT_FALSE(out.Open(path.c_str(), Brov::File::kModeWrite).Failed());
    EXPECT_EQ(file.Write(out), 0);
    out.Close();
    return path;
  }
  // Returns whatever reached the file even if writing failed, so a caller can check that a refused
  // write left nothing behind. The result code is handed out separately through the optional
  // pointer.
  Bytes Written(const FerroxIndexedMeshLODDefinition& d, uint32_t* result = nullptr) {
    const std::string path = folder_ / ("w" + std::to_string(++n_) + ".lm");
    Brov::File out;
    EXPECT_FALSE(out.Open(path.c_str(), Brov::File::kModeWrite).Failed());
    const uint32_t r = d.Write(out);
    if (result) *result = r;
    // Closed before the file is opened again for reading, so that the stream sees everything
    // written.
    out.Close();
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Passes the result code on unchanged. The tests here meet 0 for success, 2 for a missing file,
  // 3 for a malformed one, 4 for an unexpected version and 6 for a material that could not be
  // made.
  uint32_t Load(FerroxIndexedMeshLODDefinition& d, const std::string& path, SoftwareDisplay& display,
                MeshMaterialMaker* maker) {
    return d.Load(&display, maker, nullptr, path.c_str(), 0x11223344u);
  }
  // Parses bytes with the file class alone, so that written output can be compared without going
  // through a definition and the changes it makes on loading.
  static FerroxLODMeshFile Decode(const Bytes& bytes) {
    FerroxLODMeshFile f;
    EXPECT_EQ(f.Read(bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    return f;
  }

  testsupport::TempFolder folder_{"fxlod"};
  int n_ = 0;
  // Collects hints and a log over all loads of one test, so a test that counts them for a single
  // load has to reset it first.
  LODMaker maker_;
  GeometryFlags flags_;
};

// Levels of two, one and one chunks. The third has distance -1, so it is no step in the switching
// by distance and is reached only through its name, "open".
LODMeshFileOptions ThreeLevels() {
  LODMeshFileOptions o;
  o.levels = {LODMeshLevel{10.0f, 2, {}}, LODMeshLevel{20.0f, 1, {}}, LODMeshLevel{-1.0f, 1, {}}};
  o.namedLevels = {{2, "open"}};
  o.bones = LODMeshFileOptions::kTable;
  o.attachments = true;
  o.neighbours = true;
  o.attrib3 = true;
  o.materials = 2;
  return o;
}

void ExpectVector(const Vector3& v, float x, float y, float z) {
  EXPECT_FLOAT_EQ(v.x, x);
  EXPECT_FLOAT_EQ(v.y, y);
  EXPECT_FLOAT_EQ(v.z, z);
}

}  // namespace

TEST_F(FerroxLODDefinition, ReadsLevelsMaterialsBonesAndPoints) {
  // Without vertex programs the levels are not hardware skinned, so their chunks come from
  // LODMaker and hold the Attrib3 values read below.
  SoftwareDisplay display(VertexProgramsProfile(false));
  FerroxIndexedMeshLODDefinition d(flags_);
  ASSERT_EQ(Load(d, Save(fixtures::BuildLODMeshFile(ThreeLevels())), display, &maker_), 0u);

  ASSERT_EQ(d.GetLevelCount(), 3u);
  // Three levels but two distances: the level stored with -1 adds none.
  EXPECT_EQ(d.GetSwitchDistances(), (std::vector<float>{10.0f, 20.0f}));
  ASSERT_EQ(d.GetNamedLevels().size(), 1u);
  EXPECT_EQ(d.GetNamedLevels()[0].level, 2u);
  EXPECT_EQ(d.GetCalcPoint(), 1u);
  EXPECT_FLOAT_EQ(d.GetAttachmentCutOff(), 300.0f);
  // The name is the file name without its folder.
  EXPECT_STREQ(d.GetName().Text(), "l1.lm");

  const auto& level0 = d.GetLevels()[0];
  EXPECT_EQ(level0.chunkCount, 2u);
  // Two chunks of four vertices and two faces each give 8 and 4.
  EXPECT_EQ(level0.vertexTotal, 8u);
  EXPECT_EQ(level0.faceTotal, 4u);
  EXPECT_STREQ(level0.chunkNames[1].Text(), "c1");
  EXPECT_STREQ(level0.materials[1]->GetName().Text(), "**m.mat1");
  // Emissive stored as (0.9, 1.0, 1.1): halved, and the default alpha with it.
  const DisplayMaterial& colours = level0.materials[1]->GetDisplayMaterial();
  EXPECT_FLOAT_EQ(colours.emissive.r, 0.45f);
  EXPECT_FLOAT_EQ(colours.emissive.a, 0.5f);
  EXPECT_FLOAT_EQ(colours.power, 20.0f);
  const GeometryChunk& chunk = *level0.chunks[1];
  ExpectVector(chunk.GetVector3Ptr(VIT_POSITION, 0)[2], 2, 1, 0);
  // Steps three whole vertices into the second chunk. The attribute's three floats start at byte
  // 32 of a vertex and are copied out with memcpy, because the byte pointer may not be read as
  // floats directly.
  const auto* vertex = static_cast<const uint8_t*>(chunk.GetVertexData(0, 0)) + 3 * sizeof(PackedVertexPNTA);
  float attrib[3];
  std::memcpy(attrib, vertex + 32, 12);
  EXPECT_FLOAT_EQ(attrib[0], 3.0f);
  EXPECT_FLOAT_EQ(attrib[2], 2.0f);
  ASSERT_EQ(chunk.GetNumFaceNeighbors(), 2u);
  EXPECT_EQ(chunk.GetFaceNeighborArray()[0].neighbor[1], 1);

  // The current level is the last one reached by distance.
  EXPECT_EQ(d.GetChunkCount(), 1u);
  // Compares addresses, not contents: the current level has to use the very chunk object of level
  // 1. The count of one above also rules out level 0, which has two chunks.
  EXPECT_EQ(&*d.GetChunks()[0], &*d.GetLevels()[1].chunks[0]);
  EXPECT_EQ(d.GetBoundsMax().z, 1.0f);

  ASSERT_EQ(d.GetBoneRecords().size(), 2u);
  // A bone has one table for each level, and the level reached only by name counts as well.
  EXPECT_EQ(d.GetBoneRecords()[0].tables.size(), 3u);
  ASSERT_NE(d.GetRootBone(), nullptr);
  EXPECT_STREQ(d.GetRootBone()->GetName().Text(), "root");
  ASSERT_EQ(d.GetAttachmentCount(), 2u);
  EXPECT_STREQ(d.GetAttachmentName(1).Text(), "p.light0");
  // A point marked for culling stays an ordinary attachment and is listed a second time by name
  // here, so "p.light0" appears in both lists.
  ASSERT_EQ(d.GetCullPointNames().size(), 1u);
  EXPECT_STREQ(d.GetCullPointNames()[0].Text(), "p.light0");
}

// Compares the decoded contents of both files rather than their bytes, so a different layout of
// equal contents would pass.
TEST_F(FerroxLODDefinition, WhatItWritesReadsBackAsItWasRead) {
  const Bytes built = fixtures::BuildLODMeshFile(ThreeLevels());
  SoftwareDisplay display(VertexProgramsProfile(false));
  FerroxIndexedMeshLODDefinition d(flags_);
  ASSERT_EQ(Load(d, Save(built), display, &maker_), 0u);
  // Starts at a value that is neither success nor the failure code checked below, so a result that
  // was never stored would be noticed.
  uint32_t result = 9;
  const Bytes written = Written(d, &result);
  ASSERT_EQ(result, 0u);

  const FerroxLODMeshFile a = Decode(built), b = Decode(written);
  EXPECT_EQ(b.distances, a.distances);
  ASSERT_EQ(b.namedLevels.size(), 1u);
  EXPECT_STREQ(b.namedLevels[0].name.Text(), "open");
  EXPECT_EQ(b.calcPoint, a.calcPoint);
  EXPECT_FLOAT_EQ(b.renderCutOff, a.renderCutOff);
  ASSERT_EQ(b.materials.size(), 2u);
  for (size_t m = 0; m < 2; ++m) {
    EXPECT_STREQ(b.materials[m].name.Text(), a.materials[m].name.Text());
    // Loading halves the emissive colour, so writing has to double it again: 0.9 in the file
    // becomes 0.45 in the material and must come out as 0.9.
    for (int k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(b.materials[m].emissive[k], a.materials[m].emissive[k]);
    EXPECT_FLOAT_EQ(b.materials[m].specular[1], a.materials[m].specular[1]);
    EXPECT_EQ(b.materials[m].twoSided, a.materials[m].twoSided);
    ASSERT_EQ(b.materials[m].textures.size(), 1u);
    EXPECT_STREQ(b.materials[m].textures[0].fileName.Text(), a.materials[m].textures[0].fileName.Text());
    ASSERT_EQ(b.materials[m].properties.size(), 1u);
  }
  ASSERT_EQ(b.bones.size(), 2u);
  EXPECT_STREQ(b.bones[1].parentName.Text(), "root");
  for (size_t bone = 0; bone < 2; ++bone)
    for (size_t l = 0; l < 3; ++l) {
      // Sizes are asserted before the entries are indexed, since the loop below runs over the
      // first file's count and would read past a shorter second table.
      ASSERT_EQ(b.bones[bone].tables[l].size(), a.bones[bone].tables[l].size());
      for (size_t e = 0; e < a.bones[bone].tables[l].size(); ++e) {
        const auto& x = a.bones[bone].tables[l][e];
        const auto& y = b.bones[bone].tables[l][e];
        EXPECT_EQ(y.chunk, x.chunk);
        ASSERT_EQ(y.influences.size(), x.influences.size());
        EXPECT_FLOAT_EQ(y.influences[0].weight, x.influences[0].weight);
        ExpectVector(y.influences[0].offset, x.influences[0].offset.x, x.influences[0].offset.y, x.influences[0].offset.z);
      }
    }
  ASSERT_EQ(b.attachments.size(), 2u);
  EXPECT_TRUE(b.attachments[1].cull);
  EXPECT_STREQ(b.attachments[1].name.Text(), "p.light0");
  ASSERT_EQ(b.levels.size(), 3u);
  for (size_t l = 0; l < 3; ++l) {
    EXPECT_EQ(b.levels[l].maxVertexInfluences, a.levels[l].maxVertexInfluences);
    ASSERT_EQ(b.levels[l].chunks.size(), a.levels[l].chunks.size());
    for (size_t c = 0; c < a.levels[l].chunks.size(); ++c) {
      const auto& x = a.levels[l].chunks[c];
      const auto& y = b.levels[l].chunks[c];
      EXPECT_EQ(y.material, x.material);
      EXPECT_STREQ(y.geometry.name.Text(), x.geometry.name.Text());
      EXPECT_EQ(y.geometry.maxInfluences, x.geometry.maxInfluences);
      EXPECT_EQ(y.geometry.faceCount, x.geometry.faceCount);
      EXPECT_EQ(y.geometry.indices, x.geometry.indices);
      EXPECT_EQ(y.geometry.textureCoordinates, x.geometry.textureCoordinates);
      ASSERT_EQ(y.geometry.positions.size(), 4u);
      ExpectVector(y.geometry.positions[2], x.geometry.positions[2].x, x.geometry.positions[2].y, x.geometry.positions[2].z);
      ASSERT_EQ(y.geometry.attrib3.size(), 4u);
      // Checked against fixed numbers as well as by round trip: vertex 3 holds (3, 1, 2), the same
      // values the loading test finds in the vertex data.
      ExpectVector(y.geometry.attrib3[3], 3, 1, 2);
      EXPECT_EQ(y.neighbours, x.neighbours);
    }
  }

  // No level: nothing to write.
  FerroxIndexedMeshLODDefinition empty(flags_);
  // A definition that never loaded reports 1 and leaves the opened file empty.
  EXPECT_TRUE(Written(empty, &result).empty());
  EXPECT_EQ(result, 1u);
}

// The kind of bone data written depends on what was loaded. A tree gives a root bone but no
// records with tables per level, so the tree tag must appear in the output and the table tag must
// not.
TEST_F(FerroxLODDefinition, ABoneTreeWithoutRecordsIsWrittenAsATree) {
  LODMeshFileOptions o;
  o.bones = LODMeshFileOptions::kTree;
  SoftwareDisplay display(VertexProgramsProfile(false));
  FerroxIndexedMeshLODDefinition d(flags_);
  ASSERT_EQ(Load(d, Save(fixtures::BuildLODMeshFile(o)), display, &maker_), 0u);
  ASSERT_NE(d.GetRootBone(), nullptr);
  EXPECT_TRUE(d.GetBoneRecords().empty());
  const Bytes written = Written(d);
  EXPECT_NE(fixtures::FindTag(written, "RBOT"), std::string::npos);
  EXPECT_EQ(fixtures::FindTag(written, "LODB"), std::string::npos);
  const FerroxLODMeshFile back = Decode(written);
  ASSERT_EQ(back.tree.size(), 2u);
  EXPECT_STREQ(back.tree[1].name.Text(), "arm");
  // Parents are stored by name, so the hierarchy survives only if the names do.
  EXPECT_STREQ(back.tree[1].parentName.Text(), "root");
  ExpectVector(back.tree[1].position, 0, 1, 0);
}

// A level is hardware skinned only if all conditions hold together. The first case meets each
// limit exactly, with four influences and 25 bones, and the later ones break one condition at a
// time, so a wrong comparison at a limit shows up in its own case.
TEST_F(FerroxLODDefinition, WhereLevelsAreSkinned) {
  struct Case {
    const char* what;
    bool bones;
    uint32_t influences, matrices;
    bool vertexPrograms, softwareAnimation;
    bool hardware;
  } cases[] = {
      {"four influences, 25 bones", true, 4, 25, true, false, true},
      {"no influences", false, 0, 0, true, false, false},
      {"five influences", true, 5, 25, true, false, false},
      {"26 bones", true, 4, 26, true, false, false},
      {"no vertex programs", true, 4, 25, false, false, false},
      {"software animation asked for", true, 4, 25, true, true, false},
  };
  for (const Case& c : cases) {
    LODMeshFileOptions o;
    if (c.bones) o.bones = LODMeshFileOptions::kTable;
    o.maxVertexInfluences = c.influences;
    o.maxChunkBones = c.matrices;
    // A new maker for each case, so that the count of one hint below refers to this load alone.
    maker_ = LODMaker();
    SoftwareDisplay display(VertexProgramsProfile(c.vertexPrograms));
    GeometryFlags flags;
    flags.softwareAnimation = flags.softwareAnimationSet = c.softwareAnimation ? 1 : 0;
    FerroxIndexedMeshLODDefinition d(flags);
    ASSERT_EQ(Load(d, Save(fixtures::BuildLODMeshFile(o)), display, &maker_), 0u) << c.what;
    EXPECT_EQ(d.GetLevels()[0].hardwareSkinned, c.hardware) << c.what;
    ASSERT_EQ(maker_.hints.size(), 1u) << c.what;
    const GeometryChunkCreateHint& hint = maker_.hints[0];
    // Levels skinned in software ask for no weights and no bones in the chunk, even if the file
    // has both.
    EXPECT_EQ(hint.weights, c.hardware ? 4 : 0) << c.what;
    EXPECT_EQ(hint.bones, c.hardware ? 25 : 0) << c.what;
    // The items read below are the packed index and weight items of hardware-skinned vertices, so
    // the other cases stop here.
    if (!c.hardware) continue;
    // Vertex 1 hangs on root (slot 0) and arm (slot 1) with weights 1 and 0.5.
    const GeometryChunk& chunk = *d.GetLevels()[0].chunks[0];
    // Adding one vertex size moves to vertex 1, the vertex with two influences.
    const auto* data = static_cast<const uint8_t*>(chunk.GetVertexData(0, 0)) + chunk.GetVertexSize(0);
    uint32_t indices, weights;
    std::memcpy(&indices, data + chunk.GetItemOffset(VIT_WEIGHTINDEX, 0), 4);
    std::memcpy(&weights, data + chunk.GetItemOffset(VIT_WEIGHTS4B, 0), 4);
    // From the lowest byte up: slot 0 gives 0 and slot 1 gives 3, so an index is the slot times
    // three. The third byte, where this vertex has no bone, holds 0xFE. The fourth is masked out.
    EXPECT_EQ(indices & 0xFFFFFF, 0xFE0300u) << c.what;
    // Weight 1 becomes 0xFF and weight 0.5 becomes 0x7F, since 0.5 × 255 = 127.5 is cut down to
    // 127. Only the two used bytes are compared.
    EXPECT_EQ(weights & 0xFFFF, 0x7FFFu) << c.what;
  }
}

TEST_F(FerroxLODDefinition, WithoutMaterialMakerMaterialsAreNullOnesSharedAcrossLevels) {
  // Two levels, each with its own copy of one material.
  FerroxLODMeshFile f;
  f.distances = {5.0f, 9.0f};
  f.materials.resize(2);
  // Both materials get equal contents on purpose: completion can share them only because nothing
  // tells them apart.
  for (Brov::OldMeshMaterial& m : f.materials) {
    m.name = "m.notex";
    m.opacity = 0.5f;
  }
  for (uint32_t l = 0; l < 2; ++l) {
    FerroxLODMeshFile::Chunk c;
    // Each level refers to its own material index, so loading alone makes two material objects.
    c.material = l;
    c.geometry.faceCount = 1;
    c.geometry.positions = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)};
    c.geometry.indices = {0, 1, 2};
    f.levels.emplace_back().chunks.push_back(c);
  }
  SoftwareDisplay display(VertexProgramsProfile(false));
  FerroxIndexedMeshLODDefinition d(flags_);
  ASSERT_EQ(Load(d, Save(f), display, nullptr), 0u);
  const Material& first = *d.GetLevels()[0].materials[0];
  ASSERT_NE(dynamic_cast<const NullMaterial*>(&first), nullptr);
  // The null material takes its type name from the part of "m.notex" after the dot.
  EXPECT_STREQ(first.GetTypeName()->Text(), "notex");
  // Sharing is the work of completion, not of loading, so the two levels still have separate
  // objects at this point.
  EXPECT_NE(&*d.GetLevels()[1].materials[0], &first);

  EXPECT_EQ(d.LoadComplete(&display), 0u);
  // The material of the earlier level is the one kept. The reference taken before completion
  // relies on that to stay valid.
  EXPECT_EQ(&*d.GetLevels()[1].materials[0], &first);
  EXPECT_EQ(&*d.GetMaterials()[0], &first);
}

TEST_F(FerroxLODDefinition, FilesThatDoNotLoad) {
  SoftwareDisplay display(VertexProgramsProfile(false));
  FerroxIndexedMeshLODDefinition missing(flags_);
  EXPECT_EQ(Load(missing, folder_ / "none.lm", display, &maker_), 2u);

  Bytes damaged = fixtures::BuildLODMeshFile(LODMeshFileOptions{});
  // The version follows the four-byte tag and the four-byte chunk size, hence the 8.
  fixtures::PutU32(damaged, fixtures::FindTag(damaged, "GEOM") + 8, 202);
  FerroxIndexedMeshLODDefinition version(flags_);
  EXPECT_EQ(Load(version, Save(damaged), display, &maker_), 4u);

  // A material the manager cannot make.
  maker_.refusedNames = {"**m.mat0"};
  // The maker's own code does not come through: it refuses with 3, and the load still reports 6.
  maker_.refusalCode = 3;
  FerroxIndexedMeshLODDefinition refused(flags_);
  EXPECT_EQ(Load(refused, Save(fixtures::BuildLODMeshFile(LODMeshFileOptions{})), display, &maker_), 6u);
}


// Every bone gets a table on every level: a file without the levels' tables would make bones ×
// levels of them from nothing (1,600 bones and 3,000 levels in 174 KB), so such a level is
// refused; with the tables written, their four bytes a bone back what is made.
TEST_F(FerroxLODDefinition, BonesTimesLevelsCostWhatTheFileHolds) {
  // Bones times levels would be 1,600 × 3,000 = 4.8 million tables, none of them in the file.
  const Bytes bare = fixtures::BuildBonesByLevels(1600, 3000, false);
  const std::string barePath = Save(bare);
  // The display and the definition are made inside the measured function so that their memory
  // counts against the cap. The file is built and saved before it.
  fixtures::ExpectWithinCap(bare.size(), [&] {
    SoftwareDisplay display(VertexProgramsProfile(false));
    FerroxIndexedMeshLODDefinition d(flags_);
    return Load(d, barePath, display, &maker_) == 3u;
  });
  // The file class refuses these bytes by itself, so the check comes before a definition builds
  // anything from them.
  FerroxLODMeshFile file;
  EXPECT_EQ(file.Read(bare.data(), static_cast<uint32_t>(bare.size())), FerroxLODMeshFile::RES_FILE_FORMAT_ERROR);

  // Here 300 × 400 = 120,000 tables are really in the file, so the same kind of mesh has to load
  // within a cap set by its size.
  const Bytes tabled = fixtures::BuildBonesByLevels(300, 400, true);
  const std::string tabledPath = Save(tabled);
  fixtures::ExpectWithinCap(tabled.size(), [&] {
    SoftwareDisplay display(VertexProgramsProfile(false));
    FerroxIndexedMeshLODDefinition d(flags_);
    return Load(d, tabledPath, display, &maker_) == 0 && d.GetLevelCount() == 400 &&
           d.GetBoneRecords().size() == 300 && d.GetBoneRecords()[299].tables.size() == 400;
  });
}

namespace {

// A LOD text of the simulator: one "mesh" entry per level, quoted values.
struct TextMesh {
  // A number makes the entry a distance level; other text makes it a named level.
  std::string value;
  std::string file;  // empty: no "name"
  bool animated = false;
};

// Writes entries in the order given without checking them, so the same helper can also produce
// texts that must be refused. The extra settings follow the mesh entries unchanged.
std::string LodText(const std::vector<TextMesh>& meshes, const std::string& extra = "",
                    const std::string& version = "1.00") {
  std::string text = "version " + version + "\n";
  for (const TextMesh& m : meshes) {
    text += "mesh (\"" + m.value + "\") {";
    if (!m.file.empty()) text += " name = \"" + m.file + "\";";
    if (m.animated) text += " animated = true;";
    text += " }\n";
  }
  return text + extra;
}

// An attachment chunk of an older-layout mesh holding one point of that name.
Bytes Attachment(const char* name) {
  fixtures::MeshBytes b;
  const size_t at = b.Open("ATCH");
  b.U32(100);
  b.U32(1);
  b.Text(name);
  // Ones at indices 0, 4 and 8 make a 3 × 3 identity matrix; the point's position follows it.
  for (int i = 0; i < 9; ++i) b.F32(i % 4 == 0 ? 1.0f : 0.0f);
  for (float f : {1.0f, 2.0f, 3.0f}) b.F32(f);
  b.Close(at);
  return b.bytes;
}

}  // namespace

// Texts name their level files without a folder, and those are found next to the text, so the
// level files and the texts are written to the same temporary folder.
class FerroxLODText : public FerroxLODDefinition {
 protected:
  void SetUp() override {
    // Level files: two plain meshes, one skinned by two bones, one with a marked point, and a
    // text description without bones; all but the marked one with one attachment point, as
    // the text description has.
    fixtures::OldMeshFileOptions plain;
    plain.attachments = true;
    WriteFile("a.im", fixtures::BuildOldMeshFile(plain));
    // Everything else stays as in "a.im", so the chunk count of one or two tells which file a
    // level came from.
    plain.chunkCount = 2;
    WriteFile("b.im", fixtures::BuildOldMeshFile(plain));
    fixtures::OldMeshFileOptions skinned;
    skinned.tail = fixtures::OldMeshFileOptions::kInfluences;
    skinned.attachments = true;
    WriteFile("bones.im", fixtures::BuildOldMeshFile(skinned));
    fixtures::OldMeshFileOptions marked;
    // The cull mark sits in the middle of the name. Loading has to cut it out, leaving "a.light",
    // and list the point for culling.
    marked.containerTail = Attachment("a.li:CULLght");
    WriteFile("marked.im", fixtures::BuildOldMeshFile(marked));
    fixtures::SceneDescriptionOptions scene;
    // No bones, because levels of one text must agree in their bone count and this one is used
    // together with the plain meshes.
    scene.bones = 0;
    scene.frames = 0;
    const std::string text = fixtures::GenerateSceneDescription(scene);
    WriteFile("scene.imtxt", Bytes(text.begin(), text.end()));
  }
  void WriteFile(const std::string& name, const Bytes& bytes) {
    FILE* f = std::fopen((folder_ / name).c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  uint32_t LoadText(FerroxIndexedMeshLODDefinition& d, const std::string& text) {
    // The counter is raised here and only read in the next line, so both name the same file.
    const std::string path = folder_ / ("t" + std::to_string(++n_) + ".lm.txt");
    WriteFile("t" + std::to_string(n_) + ".lm.txt", Bytes(text.begin(), text.end()));
    // This display ends with the call, so tests that go on to completion pass LoadComplete a
    // display of their own.
    SoftwareDisplay display(VertexProgramsProfile(false));
    return d.LoadLODText(&display, &maker_, nullptr, path.c_str(), 0x11223344u);
  }
};

TEST_F(FerroxLODText, LevelsNamedLevelsAndSettings) {
  const std::string text = LodText({{"10", "a.im"}, {"20.5", "scene.imtxt"}, {"Collision", "a.im"},
                                    {"Open", "b.im", true}, {"Shut", "b.im"}},
                                   "offset = 1.5;\nmultiplier = 2;\nanimationCutOff = 3;\nrenderCutOff = 4;\n"
                                   "attachmentCutOff = 5;\ncalcPoint = \"NEAR\";\n");
  FerroxIndexedMeshLODDefinition d(flags_);
  ASSERT_EQ(LoadText(d, text), 0u);
  // Five entries give three levels: the two distances take 0 and 1, "Collision" reuses 0 because
  // it names the same file, and "Open" and "Shut" share 2.
  ASSERT_EQ(d.GetLevelCount(), 3u);
  EXPECT_EQ(d.GetSwitchDistances(), (std::vector<float>{10.0f, 20.5f}));
  ASSERT_EQ(d.GetNamedLevels().size(), 3u);
  // Level names are stored in lower case.
  EXPECT_STREQ(d.GetNamedLevels()[0].name.Text(), "collision");
  EXPECT_EQ(d.GetNamedLevels()[0].level, 0u) << "a file named twice shares its level";
  EXPECT_FALSE(d.GetNamedLevels()[0].animated);
  EXPECT_STREQ(d.GetNamedLevels()[1].name.Text(), "open");
  EXPECT_EQ(d.GetNamedLevels()[1].level, 2u);
  EXPECT_TRUE(d.GetNamedLevels()[1].animated);
  EXPECT_EQ(d.GetNamedLevels()[2].level, 2u) << "two names of one file share its level";
  EXPECT_EQ(d.GetLevels()[2].chunkCount, 2u);
  EXPECT_FLOAT_EQ(d.GetOffset(), 1.5f);
  EXPECT_FLOAT_EQ(d.GetMultiplier(), 2.0f);
  EXPECT_FLOAT_EQ(d.GetAnimationCutOff(), 3.0f);
  EXPECT_FLOAT_EQ(d.GetRenderCutOff(), 4.0f);
  EXPECT_FLOAT_EQ(d.GetAttachmentCutOff(), 5.0f);
  // The word is matched without regard to case, so "NEAR" selects 1, while the unknown "middle"
  // further down gives 0.
  EXPECT_EQ(d.GetCalcPoint(), 1u);
  // The current level is the last distance level: the text description's.
  EXPECT_EQ(&*d.GetChunks()[0], &*d.GetLevels()[1].chunks[0]);

  // Textures of the level meshes wait for completion.
  EXPECT_EQ(std::count_if(maker_.log.begin(), maker_.log.end(), [](const std::string& s) { return s.rfind("texture", 0) == 0; }), 0);
  SoftwareDisplay display(VertexProgramsProfile(false));
  EXPECT_EQ(d.LoadComplete(&display), 0u);
  EXPECT_GT(std::count_if(maker_.log.begin(), maker_.log.end(), [](const std::string& s) { return s.rfind("texture", 0) == 0; }), 0);

  FerroxIndexedMeshLODDefinition other(flags_);
  ASSERT_EQ(LoadText(other, LodText({{"10", "a.im"}}, "calcPoint = \"middle\";\n")), 0u);
  EXPECT_EQ(other.GetCalcPoint(), 0u);
  EXPECT_FLOAT_EQ(other.GetMultiplier(), 1.0f);
}

TEST_F(FerroxLODText, TextsThatDoNotLoad) {
  // Distances must come first and rise strictly, and names must differ even when case is ignored.
  // The path above the folder gives 3 rather than the 2 of a missing file, so it is refused as a
  // path before it is looked up.
  struct Case {
    const char* what;
    std::string text;
    uint32_t result;
  } cases[] = {
      {"first entry a name", LodText({{"Open", "a.im"}, {"10", "a.im"}}), 3},
      {"distances 10, 10", LodText({{"10", "a.im"}, {"10", "b.im"}}), 3},
      {"a distance after a name", LodText({{"10", "a.im"}, {"Open", "b.im"}, {"20", "b.im"}}), 3},
      {"a name twice", LodText({{"10", "a.im"}, {"Open", "b.im"}, {"open", "a.im"}}), 3},
      {"no name", LodText({{"10", ""}}), 3},
      {"no mesh", "version 1.00\noffset = 1;\n", 3},
      {"version 1.5", LodText({{"10", "a.im"}}, "", "1.5"), 4},
      {"another bone count", LodText({{"10", "bones.im"}, {"20", "a.im"}}), 3},
      {"a file above the text's folder", LodText({{"10", "../x.im"}}), 3},
      {"a missing level file", LodText({{"10", "none.im"}}), 2},
  };
  for (const Case& c : cases) {
    FerroxIndexedMeshLODDefinition d(flags_);
    EXPECT_EQ(LoadText(d, c.text), c.result) << c.what;
  }
  FerroxIndexedMeshLODDefinition missing(flags_);
  SoftwareDisplay display(VertexProgramsProfile(false));
  // Called directly, because LoadText always writes the text before loading it.
  EXPECT_EQ(missing.LoadLODText(&display, &maker_, nullptr, (folder_ / "none.lm.txt").c_str(), 0), 2u);
}

TEST_F(FerroxLODText, SkinnedLevelsAndMarkedPoints) {
  FerroxIndexedMeshLODDefinition d(flags_);
  ASSERT_EQ(LoadText(d, LodText({{"10", "bones.im"}, {"20", "bones.im"}})), 0u);
  ASSERT_EQ(d.GetBoneRecords().size(), 2u);
  // Two distances on one file share the geometry, but every bone still has a table for each
  // distance.
  ASSERT_EQ(d.GetBoneRecords()[1].tables.size(), 2u);
  ASSERT_EQ(d.GetBoneRecords()[1].tables[1].size(), 1u);
  EXPECT_EQ(d.GetBoneRecords()[1].tables[1][0].influences.size(), 2u);
  ASSERT_NE(d.GetRootBone(), nullptr);
  EXPECT_STREQ(d.GetRootBone()->GetName().Text(), "root");

  FerroxIndexedMeshLODDefinition marked(flags_);
  ASSERT_EQ(LoadText(marked, LodText({{"10", "marked.im"}})), 0u);
  ASSERT_EQ(marked.GetAttachmentCount(), 1u);
  EXPECT_STREQ(marked.GetAttachmentName(0).Text(), "a.light");
  ASSERT_EQ(marked.GetCullPointNames().size(), 1u);
  EXPECT_STREQ(marked.GetCullPointNames()[0].Text(), "a.light");
}

// A text naming one mesh file for 300 distances loads the file once and shares its level, as
// names already do: the load costs about what the text and the one file hold.
TEST_F(FerroxLODText, AFileNamedByManyDistancesIsLoadedOnce) {
  fixtures::OldMeshFileOptions big;
  // Loading the file anew for each distance would make 300 × 300 = 90,000 chunks, which is what
  // the cap is meant to catch.
  big.chunkCount = 300;
  big.attachments = true;
  const Bytes mesh = fixtures::BuildOldMeshFile(big);
  WriteFile("big.im", mesh);
  std::vector<TextMesh> entries;
  for (int i = 0; i < 300; ++i) entries.push_back({std::to_string(10 + i), "big.im"});
  entries.push_back({"Open", "big.im"});
  const std::string text = LodText(entries);
  fixtures::ExpectWithinCap(text.size() + mesh.size(), [&] {
    FerroxIndexedMeshLODDefinition d(flags_);
    // Leaves before the indexing below if the load failed or the level count is wrong.
    if (LoadText(d, text) != 0u || d.GetLevelCount() != 300 || d.GetSwitchDistances().size() != 300) return false;
    const auto& levels = d.GetLevels();
    // Each distance has a level entry of its own, but the first and last must point to the same
    // chunk object. The named entry adds no level and refers to index 0.
    if (&*levels[299].chunks[0] != &*levels[0].chunks[0] || d.GetNamedLevels()[0].level != 0) return false;
    SoftwareDisplay display(VertexProgramsProfile(false));
    return d.LoadComplete(&display) == 0u && &*levels[299].materials[0] == &*levels[0].materials[0];
  });

  // A skinned file's bone tables are copied for each distance repeating it, up to eight times
  // what the distinct files' tables hold (and a little for each entry): a heavy skinned file
  // named by 30 distances is refused, by 3 it loads.
  fixtures::OldMeshFileOptions heavy;
  heavy.tail = fixtures::OldMeshFileOptions::kInfluences;
  heavy.attachments = true;
  // Makes the tables large enough for the copies to outweigh the small allowance for each entry:
  // 30 copies exceed the eightfold limit, 3 stay below it.
  heavy.influenceVertices = 2000;
  WriteFile("heavy.im", fixtures::BuildOldMeshFile(heavy));
  std::vector<TextMesh> many, few;
  for (int i = 0; i < 30; ++i) many.push_back({std::to_string(10 + i), "heavy.im"});
  for (int i = 0; i < 3; ++i) few.push_back({std::to_string(10 + i), "heavy.im"});
  FerroxIndexedMeshLODDefinition refused(flags_);
  EXPECT_EQ(LoadText(refused, LodText(many)), 3u);
  FerroxIndexedMeshLODDefinition loaded(flags_);
  ASSERT_EQ(LoadText(loaded, LodText(few)), 0u);
  ASSERT_EQ(loaded.GetBoneRecords()[0].tables.size(), 3u);
  // The copy for the last distance must be complete, with all 2,000 influences.
  EXPECT_EQ(loaded.GetBoneRecords()[0].tables[2][0].influences.size(), 2000u);

  // Levels of one file keep their bones' tables, each level its own.
  FerroxIndexedMeshLODDefinition d(flags_);
  // Repeating "bones.im" does not excuse the level between: it has no bones where the others have
  // two.
  ASSERT_EQ(LoadText(d, LodText({{"10", "bones.im"}, {"20", "a.im"}, {"30", "bones.im"}})), 3u)
      << "bone counts still must agree";
  FerroxIndexedMeshLODDefinition same(flags_);
  ASSERT_EQ(LoadText(same, LodText({{"10", "bones.im"}, {"20", "bones.im"}, {"30", "bones.im"}})), 0u);
  ASSERT_EQ(same.GetBoneRecords()[1].tables.size(), 3u);
  EXPECT_EQ(same.GetBoneRecords()[1].tables[2].size(), 1u);
  EXPECT_EQ(same.GetBoneRecords()[1].tables[2][0].influences.size(), 2u);
}
