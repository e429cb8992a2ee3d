// Older-layout mesh definitions loaded from builder-made files: chunks and their data across
// the stored versions, where meshes are skinned and how their chunks are asked for, empty
// chunks, skeletons from influence tables, weights of hardware-skinned vertices, bounds,
// preparing chunks and the front the resource calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../gfx/tests/MaterialTesting.h"
#include "FakeMeshMaterialMaker.h"
#include "OldMeshDefinitionRig.h"
#include "OldMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/gfx/NullMaterial.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/IndexedMeshDefinitionOld.h"
#include "brov/model/MeshMaterialMaker.h"
#include "brov/model/ParticleBone.h"

using namespace Brov;
using fixtures::BuildOldMeshFile;
using fixtures::MeshBytes;
using fixtures::OldMeshFileOptions;

namespace {

using oldmeshtest::FolderDatabase;
using oldmeshtest::Maker;
using oldmeshtest::RigidChunk;
using TwoWeightChunk = GeometryChunkTemplate<PackedVertexPW2INT, GeometryChunkSingleStream>;

// A chunk with the items Texture0 and Texture2 (its second coordinates answer as Texture2).
class ZeroAndTwoChunk : public GeometryChunkTemplate<PackedVertexPNTT, GeometryChunkSingleStream> {
 public:
  using Base = GeometryChunkTemplate<PackedVertexPNTT, GeometryChunkSingleStream>;
  using Base::Base;
  // An offset of -1 marks an item as absent, so the chunk appears to have Texture0, no Texture1,
  // and a Texture2 that reads the base layout's second coordinate pair. The gap between the items
  // is what the texture set test needs.
  int32_t GetItemOffset(int item, int pass) const override {
    if (item == VIT_TEXTURE1) return -1;
    return Base::GetItemOffset(item == VIT_TEXTURE2 ? VIT_TEXTURE1 : item, pass);
  }
  // Has to redirect the same item as GetItemOffset, or the stream and the offset would belong to
  // different items.
  int GetItemStream(int item, int pass) const override {
    return Base::GetItemStream(item == VIT_TEXTURE2 ? VIT_TEXTURE1 : item, pass);
  }
};

// A chunk that refuses to build its buffers.
class DecliningChunk : public RigidChunk {
 public:
  using RigidChunk::RigidChunk;
  // Reports failure without touching the display, which lets a test reach the error path of
  // PrepareChunks.
  bool CreateStaticBuffers(Display*, bool) override { return false; }
};


// The constant count drives the hardware matrix limit the tests expect: 96 gives 25, 10 gives 0
// and 2048 gives 84.
DisplayProfile Profile(bool vertexPrograms, int constants = 96) {
  DisplayProfile p;
  p.SetCapability(SoftwareDisplay::D_HW_VERTEX_PROCESSING, vertexPrograms);
  p.constantRegisters = constants;
  return p;
}


// Bone records of an influence table: name, parent, and the vertices of chunk 0 it moves.
struct InflBone {
  // The parent is given by name and may be empty, unknown or the bone's own name; the skeleton
  // test relies on being able to write such tables.
  std::string name, parent;
  std::vector<std::pair<uint32_t, float>> vertices;
};

// Builds a whole INFL chunk for a file's containerTail. The fields are written in the order the
// loader reads them, with no padding, so adding or moving one shifts everything behind it.
std::vector<uint8_t> Infl(const std::vector<InflBone>& bones) {
  MeshBytes b;
  const size_t at = b.Open("INFL");
  b.U32(100);
  b.U32(static_cast<uint32_t>(bones.size()));
  for (const InflBone& bone : bones) {
    b.Text(bone.name.c_str());
    b.Text(bone.parent.c_str());
    for (int i = 0; i < 3; ++i) b.F32(0);
    // Entries 0, 4 and 8 are 1, which makes the nine floats a 3x3 identity matrix.
    for (int i = 0; i < 9; ++i) b.F32(i % 4 == 0 ? 1.0f : 0.0f);
    // Number of chunk records that follow, here 0 or 1. It must agree with the early continue
    // below: a bone that moves nothing writes 0 and no record at all.
    b.U32(bone.vertices.empty() ? 0 : 1);
    if (bone.vertices.empty()) continue;
    // The record starts with the index of the chunk it applies to, which is chunk 0 in these
    // tables.
    b.U32(0);
    b.U32(static_cast<uint32_t>(bone.vertices.size()));
    for (const auto& [vertex, weight] : bone.vertices) {
      b.U32(vertex);
      b.F32(weight);
      // Three more floats belong to each influence after its weight; they are zero here but still
      // take up their 12 bytes.
      for (int i = 0; i < 3; ++i) b.F32(0);
    }
  }
  b.Close(at);
  return b.bytes;
}

// Where GEOM number n keeps a count (0 vertices, 1 primitives, 2 indices), for versions below 201.
size_t GeometryCount(const std::vector<uint8_t>& bytes, int n, int count) {
  return fixtures::FindTag(bytes, "GEOM", n) + 20 + 4 * size_t(count);
}

// Shared fixture: it writes built bytes to a temporary folder and loads them through a recording
// material maker. GoogleTest creates a new instance for each test, but tests that loop over cases
// must reset maker_ themselves.
class OldDefinition : public ::testing::Test {
 protected:
  // Writes the mesh and, when given, its option text beside it under the same stem, as m1.im and
  // m1.mesh.txt. The loader is handed just the .im path, so the shared stem is what connects the
  // two. Raising n_ on each call keeps one case from picking up the options of an earlier one.
  std::string Write(const std::vector<uint8_t>& bytes, const char* options = nullptr) {
    const std::string stem = folder_ / ("m" + std::to_string(++n_));
    FILE* f = std::fopen((stem + ".im").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (options) {
      FILE* t = std::fopen((stem + ".mesh.txt").c_str(), "wb");
      std::fputs(options, t);
      std::fclose(t);
    }
    return stem + ".im";
  }
  // Returns the loader's result code, 0 for success. The last argument is the default vertex
  // colour; 0x11223344 is easy to tell from a stored colour such as 0xFF000003, so a test can see
  // which of the two a vertex received.
  uint32_t Load(IndexedMeshDefinitionOld& d, const std::vector<uint8_t>& bytes, SoftwareDisplay& display,
                const char* options = nullptr, GeometryBaseResource* resource = nullptr) {
    return d.Load(&display, &maker_, resource, Write(bytes, options).c_str(), 0x11223344u);
  }

  static Vector3 Position(const GeometryChunk& chunk, uint32_t v) { return chunk.GetVector3Ptr(VIT_POSITION, 0)[v]; }
  // Finds an item by taking the start of its stream, stepping v whole vertices and adding the
  // item's offset. The offset is not checked, so the item must exist in the chunk.
  static const uint8_t* Bytes(const GeometryChunk& chunk, int item, uint32_t v) {
    const auto* data = static_cast<const uint8_t*>(chunk.GetVertexData(0, chunk.GetItemStream(item, 0)));
    return data + size_t(v) * chunk.GetVertexSize(0) + chunk.GetItemOffset(item, 0);
  }
  // Copies the four bytes instead of casting the pointer, which keeps the read valid whatever the
  // alignment of the item.
  static uint32_t Word(const GeometryChunk& chunk, int item, uint32_t v) {
    uint32_t w;
    std::memcpy(&w, Bytes(chunk, item, v), 4);
    return w;
  }

  testsupport::TempFolder folder_{"olddef"};
  int n_ = 0;
  Maker maker_;
  GeometryFlags flags_;
};

// Loads the same two-chunk mesh in each stored layout and expects the same result. Most checks
// look at chunk 1, because a wrong size while reading chunk 0 would show up there as shifted data.
TEST_F(OldDefinition, EveryStoredGeometryVersionLoadsIntoChunks) {
  for (uint32_t version : fixtures::OldGeometryVersions()) {
    OldMeshFileOptions o;
    o.geometryVersion = version;
    o.chunkCount = 2;
    o.neighbours = true;
    SoftwareDisplay display(Profile(false));
    // Clears the hints and requests recorded for the previous version, along with any make
    // function.
    maker_ = Maker();
    IndexedMeshDefinitionOld d(flags_);
    ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u) << version;
    ASSERT_EQ(d.GetNumChunks(), 2u) << version;
    ASSERT_EQ(d.GetChunks().Count(), 2u);
    ASSERT_EQ(d.GetMaterials().Count(), 2u);
    EXPECT_EQ(d.GetPosition().y, 2.0f);
    // Two chunks of 4 vertices and 2 triangles each give 8 and 4.
    EXPECT_EQ(d.GetTotalVertices(), 8u);
    EXPECT_EQ(d.GetTotalPrimitives(), 4u);
    const GeometryChunk& c = *d.GetChunks()[1];
    EXPECT_EQ(c.GetNumVertices(), 4u);
    EXPECT_EQ(c.GetMaxIndices(), 6u);
    const Vector3 p2 = Position(c, 2);
    EXPECT_EQ(p2.x, 2.0f) << version;
    EXPECT_EQ(p2.y, 1.0f) << version;
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // Six 16-bit indices make the 12 bytes compared.
    EXPECT_EQ(std::memcmp(c.GetIndexArray(), indices, 12), 0) << version;
    float uv[2];
    std::memcpy(uv, Bytes(c, VIT_TEXTURE0, 1), 8);
    EXPECT_EQ(uv[0], 1.0f) << version;
    float normal[3];
    std::memcpy(normal, Bytes(c, VIT_NORMAL, 3), 12);
    EXPECT_EQ(normal[2], 1.0f) << version;
    // Stored colours from version 104 to 199; the load's default colour otherwise.
    const bool stored = version >= 104 && version <= 199;
    EXPECT_EQ(Word(c, VIT_COLOR0, 3), stored ? 0xFF000003u : 0x11223344u) << version;
    EXPECT_EQ(c.GetFaceNormalArray()[1].z, 1.0f) << version;
    ASSERT_EQ(c.GetNumFaceNeighbors(), 2u) << version;
    // Triangles 0,1,2 and 0,2,3 share the edge between vertices 0 and 2, so the first one names
    // triangle 1 as its neighbour.
    EXPECT_EQ(c.GetFaceNeighborArray()[0].neighbor[1], 1) << version;
    ASSERT_EQ(d.GetChunkNames().size(), 2u);
    EXPECT_STREQ(d.GetChunkNames()[1].Text(), version >= 200 ? "part" : "") << version;
    // The two adjacent literals join into one string, "**m.onetex".
    EXPECT_STREQ(d.GetMaterialName(0).Text(), "*" "*m.onetex") << version;
    EXPECT_EQ(d.GetBoundsMin().x, 0.0f);
    EXPECT_EQ(d.GetBoundsMax().x, 2.0f);
    EXPECT_EQ(d.GetBoundsMax().y, 1.0f);
  }
}

// Each row changes one condition for skinning on the display and checks both the decision and the
// hint given to the material maker. Hardware skinning needs vertex programs, stored weights, no
// more than four of them, a matrix count within the limit, and no forced software animation. The
// limit is inclusive: 84 matrices pass a limit of 84 and 85 do not.
TEST_F(OldDefinition, WhereMeshesAreSkinnedAndHowChunksAreAskedFor) {
  struct Case {
    const char* what;
    uint32_t infoVersion, weights, matrices;
    bool vertexPrograms;
    int constants;
    bool forced;  // SoftwareAnimation {true, set} in the build flags
    const char* options;
    uint32_t limit;
    bool hardware;
  } cases[] = {
      {"vertex programs", 103, 2, 5, true, 96, false, nullptr, 25, true},
      {"INFO 101 has no weights", 101, 0, 0, true, 96, false, nullptr, 25, false},
      {"30 matrices over 25", 103, 4, 30, true, 96, false, nullptr, 25, false},
      {"five weights", 103, 5, 5, true, 96, false, nullptr, 25, false},
      {"forced by the build flags", 103, 2, 5, true, 96, true, nullptr, 25, false},
      {"forced by the options", 103, 2, 5, true, 96, false, "version 1.0\nMesh { SoftwareAnimation = true; }", 25, false},
      {"no vertex programs", 103, 2, 5, false, 96, false, nullptr, 25, false},
      {"10 constants", 103, 2, 0, true, 10, false, nullptr, 0, true},
      {"2048 constants", 103, 2, 84, true, 2048, false, nullptr, 84, true},
      {"2048 constants, 85 matrices", 103, 2, 85, true, 2048, false, nullptr, 84, false},
  };
  for (const Case& c : cases) {
    OldMeshFileOptions o;
    o.infoVersion = c.infoVersion;
    o.tail = OldMeshFileOptions::kInfluences;
    std::vector<uint8_t> bytes = BuildOldMeshFile(o);
    // INFO 101 lacks the weight and matrix fields, so writing at these offsets would overwrite
    // other data. The fixed offsets work because INFO is the first chunk in the file.
    if (c.infoVersion >= 102) {
      fixtures::PutU32(bytes, 56, c.weights);
      fixtures::PutU32(bytes, 60, c.matrices);
    }
    SoftwareDisplay display(Profile(c.vertexPrograms, c.constants));
    // Without the reset, hints[0] below would still be the hint of the first case.
    maker_ = Maker();
    GeometryFlags flags;
    // The flag is a pair, a value and a bit saying that it was set. With both at 0 the build flags
    // express no wish and the decision falls to the file and the display.
    flags.softwareAnimation = flags.softwareAnimationSet = c.forced ? 1 : 0;
    IndexedMeshDefinitionOld d(flags);
    ASSERT_EQ(Load(d, bytes, display, c.options), 0u) << c.what;
    // The limit depends on the display's constants alone: the row without vertex programs still
    // reports 25.
    EXPECT_EQ(d.GetHardwareMatrixLimit(), c.limit) << c.what;
    EXPECT_EQ(d.GetHardwareSkinning(), c.hardware) << c.what;
    ASSERT_EQ(maker_.hints.size(), 1u) << c.what;
    const GeometryChunkCreateHint& hint = maker_.hints[0];
    EXPECT_EQ(hint.vertexUsage, 2) << c.what;
    EXPECT_EQ(hint.indexUsage, 2) << c.what;
    EXPECT_EQ(hint.validity, 3u) << c.what;
    EXPECT_EQ(hint.reserved, 0u) << c.what;
    EXPECT_EQ(hint.last, 2) << c.what;  // the stored texture sets
    const uint8_t skinned = GeometryChunkCreateHint::kSkinned;
    // The skinned bit is asked for in both cases; software skinning adds the processor bit to it.
    EXPECT_EQ(hint.options, c.hardware ? skinned : skinned | GeometryChunkCreateHint::kProcessorSkinning) << c.what;
    // The hint asks for room, not for the stored counts. A file with 2 weights and 5 matrices
    // still asks for 4 weights and, at 96 constants, 25 bones. Under software skinning both are 0.
    EXPECT_EQ(hint.weights, c.hardware ? 4 : 0) << c.what;
    EXPECT_EQ(hint.bones, c.hardware ? static_cast<int32_t>(c.limit) : 0) << c.what;
  }
}

// Options come from the text file beside the mesh. Usage 2 is the result when nothing is set and 1
// the result of the dynamic options; an empty Mesh block must act like having no options at all.
TEST_F(OldDefinition, OptionPairsSetTheHintsUsagesAndBits) {
  struct Case {
    const char* what;
    const char* options;
    int vertexUsage, indexUsage;
    uint8_t options_;
  } cases[] = {
      {"none set", nullptr, 2, 2, GeometryChunkCreateHint::kSkinned},
      {"dynamic buffers and software lighting",
       "version 1.0\nMesh { DynamicVertex = true; DynamicIndex = true; SoftwareLighting = true; }", 1, 1,
       GeometryChunkCreateHint::kSkinned | GeometryChunkCreateHint::kVertexColours},
      {"float weights", "version 1.0\nMesh { HardwareAnimationFloatPrecision = true; }", 2, 2,
       GeometryChunkCreateHint::kSkinned | GeometryChunkCreateHint::kFloatWeights},
      {"an empty Mesh block", "version 1.0\nMesh { }", 2, 2, GeometryChunkCreateHint::kSkinned},
  };
  for (const Case& c : cases) {
    OldMeshFileOptions o;
    SoftwareDisplay display(Profile(true));
    maker_ = Maker();
    // Returns the same rigid chunk whatever the hint asks for, since the test only compares the
    // recorded hints and not the vertex data.
    maker_.make = [](uint32_t v, uint32_t p, uint32_t i, uint32_t f, const GeometryChunkCreateHint&) {
      return new RigidChunk(v, p, i, f, GeometryChunk::kTriangleList);
    };
    IndexedMeshDefinitionOld d(flags_);
    ASSERT_EQ(Load(d, BuildOldMeshFile(o), display, c.options), 0u) << c.what;
    ASSERT_EQ(maker_.hints.size(), 1u);
    EXPECT_EQ(maker_.hints[0].vertexUsage, c.vertexUsage) << c.what;
    EXPECT_EQ(maker_.hints[0].indexUsage, c.indexUsage) << c.what;
    EXPECT_EQ(maker_.hints[0].options, c.options_) << c.what;
  }
}

// Zeroes one count of the middle chunk of three. Any one of the three counts being zero is enough
// to drop a chunk, and the chunk, material and name lists must shrink together so that their
// indices still match.
TEST_F(OldDefinition, EmptyChunksAreLeftOutAndTheNextTakesTheirPlace) {
  struct Case {
    const char* what;
    int count;  // which count of GEOM 1 is zeroed
  } cases[] = {{"no vertices", 0}, {"no primitives", 1}, {"no indices", 2}};
  for (const Case& c : cases) {
    OldMeshFileOptions o;
    o.chunkCount = 3;
    // GeometryCount knows the layouts below 201 only, and version 200 also stores chunk names.
    o.geometryVersion = 200;
    std::vector<uint8_t> bytes = BuildOldMeshFile(o);
    fixtures::PutU32(bytes, GeometryCount(bytes, 1, c.count), 0);
    SoftwareDisplay display(Profile(false));
    maker_ = Maker();
    IndexedMeshDefinitionOld d(flags_);
    ASSERT_EQ(Load(d, bytes, display), 0u) << c.what;
    ASSERT_EQ(d.GetNumChunks(), 2u) << c.what;
    EXPECT_EQ(d.GetMaterials().Count(), 2u) << c.what;
    EXPECT_EQ(d.GetChunkNames().size(), 2u) << c.what;
    // The maker is asked for all three chunks, including the one left out, so its request count is
    // no measure of the final chunk count.
    EXPECT_EQ(maker_.asked.size(), 3u) << c.what;
    // The stored third chunk is chunk 1 now.
    EXPECT_EQ(Position(*d.GetChunks()[1], 0).x, 2.0f) << c.what;
  }

  // A mesh whose only chunk is empty has zero bounds.
  std::vector<uint8_t> bytes = BuildOldMeshFile(OldMeshFileOptions{});
  // The load still succeeds with no chunks left; the bounds must then read 0.
  fixtures::PutU32(bytes, GeometryCount(bytes, 0, 0), 0);
  SoftwareDisplay display(Profile(false));
  IndexedMeshDefinitionOld d(flags_);
  ASSERT_EQ(Load(d, bytes, display), 0u);
  EXPECT_EQ(d.GetNumChunks(), 0u);
  EXPECT_EQ(d.GetBoundsMin().x, 0.0f);
  EXPECT_EQ(d.GetBoundsMax().x, 0.0f);
  EXPECT_EQ(d.GetBoundsMin().y, 0.0f);
}

// Checks that every broken parent reference ends at the root: an unknown name, a bone naming
// itself, and two bones naming each other. The bone count must equal the table's size, which shows
// that a loop of parents loses no bone.
TEST_F(OldDefinition, SkeletonsFromInfluenceTables) {
  auto parentOf = [](const ParticleBone* root, const char* name) -> std::string {
    // The root is compared first, so asking about it does not depend on the search covering the
    // bone it starts from.
    const Particle* p = root->GetName() == name ? root : root->FindByName(PString(name));
    if (!p) return "(missing)";
    const Particle* parent = p->GetParent();
    // Text() may be null for an unnamed parent, and building a std::string from null is undefined,
    // so an empty string is used instead.
    return parent ? (parent->GetName().Text() ? parent->GetName().Text() : "") : "(none)";
  };
  struct Case {
    const char* what;
    std::vector<InflBone> bones;
    const char* bone;
    const char* parent;
  } cases[] = {
      {"a parent found", {{"root", "", {}}, {"arm", "root", {}}, {"hand", "arm", {}}}, "hand", "arm"},
      {"an unknown parent", {{"root", "", {}}, {"arm", "body", {}}}, "arm", "root"},
      {"its own parent", {{"root", "", {}}, {"arm", "arm", {}}}, "arm", "root"},
      {"parents naming each other", {{"root", "", {}}, {"a", "b", {}}, {"b", "a", {}}}, "b", "root"},
  };
  for (const Case& c : cases) {
    OldMeshFileOptions o;
    o.containerTail = Infl(c.bones);
    SoftwareDisplay display(Profile(false));
    IndexedMeshDefinitionOld d(flags_);
    ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u) << c.what;
    ASSERT_NE(d.GetRootBone(), nullptr) << c.what;
    EXPECT_STREQ(d.GetRootBone()->GetName().Text(), "root") << c.what;
    EXPECT_EQ(parentOf(d.GetRootBone(), c.bone), c.parent) << c.what;
    EXPECT_EQ(d.GetNumBones(), c.bones.size()) << c.what;
  }

  // 257 levels are one too many.
  for (uint32_t levels : {256u, 257u}) {
    std::vector<InflBone> chain;
    // Builds the chain b0, b1, b2 and so on, each bone below the one before it; b0 has an empty
    // parent and becomes the root. The depth therefore equals the number of bones.
    for (uint32_t i = 0; i < levels; ++i) chain.push_back({"b" + std::to_string(i), i ? "b" + std::to_string(i - 1) : "", {}});
    OldMeshFileOptions o;
    o.containerTail = Infl(chain);
    SoftwareDisplay display(Profile(false));
    IndexedMeshDefinitionOld d(flags_);
    // A skeleton 256 levels deep loads, while 257 levels make the whole load fail with 3.
    EXPECT_EQ(Load(d, BuildOldMeshFile(o), display), levels == 256 ? 0u : 3u) << levels;
  }
}

TEST_F(OldDefinition, InfluencesGoIntoTheWeightsOfHardwareSkinnedVertices) {
  OldMeshFileOptions o;
  o.tail = OldMeshFileOptions::kInfluences;
  SoftwareDisplay display(Profile(true));
  IndexedMeshDefinitionOld d(flags_);
  ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u);
  ASSERT_TRUE(d.GetHardwareSkinning());
  const GeometryChunk& c = *d.GetChunks()[0];
  EXPECT_EQ(c.GetNumInfluenceMatrices(), 2u);
  // Bone root moves vertices 0 and 1, bone arm vertices 1 and 2, each by 0.5 (byte 127).
  struct Want {
    uint8_t weights[4], index[4];
  } want[4] = {{{127, 0, 0, 0}, {0, 0xFE, 0, 0}},
               {{127, 127, 0, 0}, {0, 3, 0xFE, 0}},
               {{127, 0, 0, 0}, {3, 0xFE, 0, 0}},
               {{0, 0, 0, 255}, {0, 0, 0, 0}}};
  for (uint32_t v = 0; v < 4; ++v) {
    EXPECT_EQ(std::memcmp(Bytes(c, VIT_WEIGHTS4B, v), want[v].weights, 4), 0) << v;
    EXPECT_EQ(std::memcmp(Bytes(c, VIT_WEIGHTINDEX, v), want[v].index, 4), 0) << v;
  }
  // Vertex 1 is moved by both bones, which sets the maximum.
  EXPECT_EQ(d.GetMaxInfluences(0), 2u);
}

TEST_F(OldDefinition, AFullWeightItemStartsTheVertexAgain) {
  // Three bones move vertex 0 of a chunk whose vertices hold two float weights.
  OldMeshFileOptions o;
  // The weights 0.5 and 0.3 fill both places. The third influence finds no room, clears the vertex
  // and goes into the first place, so only 0.2 of bone b remains.
  o.containerTail = Infl({{"root", "", {{0, 0.5f}}}, {"a", "root", {{0, 0.3f}}}, {"b", "root", {{0, 0.2f}}}});
  SoftwareDisplay display(Profile(true));
  maker_.make = [](uint32_t v, uint32_t p, uint32_t i, uint32_t f, const GeometryChunkCreateHint&) {
    return new TwoWeightChunk(v, p, i, f, GeometryChunk::kTriangleList);
  };
  GeometryFlags flags;
  // Selects float weights, to match the two-float item of the chunk the maker returns. Value and
  // set bit are both needed for the flag to count.
  flags.hardwareAnimationFloatPrecision = flags.hardwareAnimationFloatPrecisionSet = 1;
  IndexedMeshDefinitionOld d(flags);
  ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u);
  const GeometryChunk& c = *d.GetChunks()[0];
  float w[2];
  std::memcpy(w, Bytes(c, VIT_WEIGHTS2, 0), 8);
  EXPECT_EQ(w[0], 0.2f);
  EXPECT_EQ(w[1], 0.0f);
  // Bone b is number 2, stored as 2 * 3 = 6, and the end mark follows directly. The indices of the
  // two earlier bones are gone.
  const uint8_t index[4] = {6, 0xFE, 0, 0};
  EXPECT_EQ(std::memcmp(Bytes(c, VIT_WEIGHTINDEX, 0), index, 4), 0);
  // Untouched vertices keep their neutral start.
  std::memcpy(w, Bytes(c, VIT_WEIGHTS2, 3), 8);
  EXPECT_EQ(w[0], 1.0f);
  // Counts the influences in the table, not the ones that fitted, hence 3 for a vertex with two
  // places.
  EXPECT_EQ(d.GetMaxInfluences(0), 3u);
}

// Vertex 1000 lies far outside the chunk's four vertices. Such an entry must neither be written
// nor counted nor fail the load, and valid entries after it still apply.
TEST_F(OldDefinition, InfluencesPastTheChunksVerticesArePassedOver) {
  OldMeshFileOptions o;
  o.containerTail = Infl({{"root", "", {{1000, 1.0f}, {1, 0.5f}}}, {"arm", "root", {{1000, 1.0f}}}});
  SoftwareDisplay display(Profile(true));
  IndexedMeshDefinitionOld d(flags_);
  ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u);
  EXPECT_EQ(d.GetMaxInfluences(0), 1u);
  const GeometryChunk& c = *d.GetChunks()[0];
  const uint8_t index[4] = {0, 0xFE, 0, 0};
  EXPECT_EQ(std::memcmp(Bytes(c, VIT_WEIGHTINDEX, 1), index, 4), 0);
}

// The file stores three texture sets but the chunk has places for Texture0 and Texture2 only. Set
// numbers run over the items present, so set 1 means Texture2 and the stored second set is
// dropped.
TEST_F(OldDefinition, TextureSetsCountTheItemsAChunkHas) {
  OldMeshFileOptions o;
  o.geometryVersion = 103;
  o.textureSets = 3;
  SoftwareDisplay display(Profile(false));
  maker_.make = [](uint32_t v, uint32_t p, uint32_t i, uint32_t f, const GeometryChunkCreateHint&) {
    return new ZeroAndTwoChunk(v, p, i, f, GeometryChunk::kTriangleList);
  };
  IndexedMeshDefinitionOld d(flags_);
  ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u);
  EXPECT_EQ(d.GetNumTextureSets(0), 2u);
  // Set 1 is the item Texture2, which took the stored third set: (0.5 + x, y).
  float uv[4][2];
  // Writes one coordinate pair every 8 bytes, the size of a row of uv. Vertex 1 has x = 1, so its
  // first coordinate is 0.5 + 1 = 1.5.
  d.GetTextureCoordinates(0, 1, StridedDestination{8, uv});
  EXPECT_EQ(uv[1][0], 1.5f);
  EXPECT_EQ(uv[2][1], 1.0f);
  d.GetTextureCoordinates(0, 0, StridedDestination{8, uv});
  EXPECT_EQ(uv[1][0], 1.0f);
}

TEST_F(OldDefinition, StoredColoursTakeTheDisplaysByteOrder) {
  // The colour order is static and shared by all displays, so the old value has to be kept for the
  // tests that run afterwards.
  const int saved = Display::GetColorOrder();
  Display::SetColorOrder(1);
  SoftwareDisplay display(Profile(false));
  IndexedMeshDefinitionOld d(flags_);
  const uint32_t r = Load(d, BuildOldMeshFile(OldMeshFileOptions{}), display);
  // Restored before the assertion, because a failing ASSERT leaves the function at once and would
  // skip it. The check further down still holds since the colours were converted during the load.
  Display::SetColorOrder(saved);
  ASSERT_EQ(r, 0u);
  // 0xFF000003 has red 3 in the low byte; blue goes there instead.
  EXPECT_EQ(Word(*d.GetChunks()[0], VIT_COLOR0, 3), 0xFF030000u);
}

// Malformed content answers 3 and an unknown INFO version 4. A missing file answers 2 and a
// missing material maker 5.
TEST_F(OldDefinition, DamagedFilesAnswerTheirResults) {
  SoftwareDisplay display(Profile(false));
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t result;
  } cases[] = {
      {"not a container", [](std::vector<uint8_t>& b) { fixtures::RenameTag(b, "JIRF", "JIRG"); }, 3},
      {"another form", [](std::vector<uint8_t>& b) { fixtures::RenameTag(b, "IDXM", "ANIM"); }, 3},
      {"INFO version", [](std::vector<uint8_t>& b) { fixtures::PutU32(b, 20, 99); }, 4},
      {"unknown primitive code", [](std::vector<uint8_t>& b) { fixtures::PutU32(b, fixtures::FindTag(b, "GEOM") + 12, 3); }, 3},
      {"more primitives than indices", [](std::vector<uint8_t>& b) { fixtures::PutU32(b, GeometryCount(b, 0, 1), 3); }, 3},
      {"bytes after the last chunk", [](std::vector<uint8_t>& b) {
         b.insert(b.end(), {'X', 'X', 'X', 'X'});
         // The outer size is raised along with the added bytes; it leaves out the 8 bytes of tag
         // and size. The extra bytes are thus inside the container, and it is the leftover content
         // that gets refused.
         fixtures::PutU32(b, 4, static_cast<uint32_t>(b.size() - 8));
       }, 3},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = BuildOldMeshFile(OldMeshFileOptions{});
    // Each case damages a fresh file, so faults never add up. Raising the primitive count to 3,
    // for example, would need 9 indices where the chunk has 6.
    c.damage(bytes);
    IndexedMeshDefinitionOld d(flags_);
    EXPECT_EQ(Load(d, bytes, display), c.result) << c.what;
  }
  IndexedMeshDefinitionOld d(flags_);
  EXPECT_EQ(d.Load(&display, &maker_, nullptr, (folder_ / "none.im").c_str(), 0), 2u);
  IndexedMeshDefinitionOld e(flags_);
  EXPECT_EQ(e.Load(&display, nullptr, nullptr, Write(BuildOldMeshFile(OldMeshFileOptions{})).c_str(), 0), 5u);
}

TEST_F(OldDefinition, PreparingChunksOnTheDisplay) {
  SoftwareDisplay display(Profile(false));
  IndexedMeshDefinitionOld d(flags_);
  OldMeshFileOptions o;
  o.chunkCount = 2;
  ASSERT_EQ(Load(d, BuildOldMeshFile(o), display), 0u);
  // A null display counts as success but creates nothing, as the missing vertex buffer shows. The
  // same definition can then be prepared later with a real display.
  EXPECT_EQ(d.PrepareChunks(nullptr), 0u);
  EXPECT_EQ(d.GetChunks()[0]->GetStaticVertexBuffer(0, 0), nullptr);
  EXPECT_EQ(d.PrepareChunks(&display), 0u);
  EXPECT_NE(d.GetChunks()[0]->GetStaticVertexBuffer(0, 0), nullptr);

  int made = 0;
  // The second chunk asked for is the one that declines. The explicit return type is needed
  // because the two returns have different pointer types.
  maker_.make = [&made](uint32_t v, uint32_t p, uint32_t i, uint32_t f, const GeometryChunkCreateHint&) -> GeometryChunk* {
    if (made++ == 1) return new DecliningChunk(v, p, i, f, GeometryChunk::kTriangleList);
    return new RigidChunk(v, p, i, f, GeometryChunk::kTriangleList);
  };
  IndexedMeshDefinitionOld e(flags_);
  ASSERT_EQ(Load(e, BuildOldMeshFile(o), display), 0u);
  // One declining chunk is enough for PrepareChunks to answer 8, even though the chunk before it
  // can build its buffers.
  EXPECT_EQ(e.PrepareChunks(&display), 8u);
}

// Uses the Load overload that takes a kernel and finds the display, the material maker and the
// default colour through it, instead of being handed them.
TEST_F(OldDefinition, TheFrontTakesTheKernelsDisplayAndMaterials) {
  DisplayProfile profile = Profile(false);
  // The kernel gets a pointer to the profile, so the profile is declared first and outlives it.
  Testing::StartedKernel k(&profile);
  // Must come before the load, which fills chunks without stored colours, as in version 200, with
  // this value.
  k.display->SetVertexColor(0xFF102030u);
  OldMeshFileOptions o;
  o.geometryVersion = 200;
  o.chunkCount = 2;
  IndexedMeshDefinitionOld d(flags_);
  ASSERT_EQ(d.Load(k.kernel, nullptr, Write(BuildOldMeshFile(o)).c_str()), 0u);
  ASSERT_EQ(d.GetNumChunks(), 2u);
  const Material& m = *d.GetMaterials()[0];
  EXPECT_EQ(m.GetMaterialManager(), k.manager);
  // No database holds its texture, so the untextured material of the same base stands in.
  EXPECT_STREQ(m.GetName().Text(), "**m.notex");
  // The kernel's material made a chunk, coloured with the display's vertex colour when it has
  // Color0.
  const GeometryChunk& c = *d.GetChunks()[1];
  if (c.GetItemOffset(VIT_COLOR0, 0) >= 0) {
    EXPECT_EQ(Word(c, VIT_COLOR0, 0), 0xFF102030u);
  }
  EXPECT_EQ(Position(c, 1).x, 2.0f);
  EXPECT_EQ(d.PrepareChunks(k.display), 0u);

  // Without a display the chunks get placeholder materials that keep their names.
  IndexedMeshDefinitionOld e(flags_);
  // The cast gives the null pointer the kernel type, so that the kernel overload is the one
  // called.
  ASSERT_EQ(e.Load(static_cast<RenderKernel*>(nullptr), nullptr, Write(BuildOldMeshFile(o)).c_str()), 0u);
  // The &* turns the list's handle into a plain pointer, which dynamic_cast needs.
  EXPECT_NE(dynamic_cast<const NullMaterial*>(&*e.GetMaterials()[1]), nullptr);
  EXPECT_STREQ(e.GetMaterialName(1).Text(), "**m.onetex");
}

}  // namespace
