// Geometry building of newer-layout definitions: the palette capacity, where skinned blocks
// are skinned, chunks and their bulk data through both stream paths, bone weights and palette
// indices, and materials through the maker.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "FakeMeshMaterialMaker.h"
#include "NewMeshFileBuilder.h"
#include "TempFolder.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/IndexedMeshDefinition.h"
#include "brov/model/InfluenceMesh.h"

using Brov::DisplayProfile;
using Brov::GeometryChunk;
using Brov::GeometryChunkCreateHint;
using Brov::IndexedMeshDefinition;
using Brov::SoftwareDisplay;
using fixtures::NewMeshBlock;
using fixtures::NewMeshFileBuilder;
using fixtures::NewMeshFileOptions;
using meshtest::FakeMaker;

namespace {

// Adds nothing but the inherited constructors; the tests build it both with and without an owning
// resource.
class Definition : public IndexedMeshDefinition {
 public:
  using IndexedMeshDefinition::IndexedMeshDefinition;
};

// Sets the two display properties that the palette capacity test varies: vertex processing and the
// number of constant registers.
DisplayProfile Profile(bool vertexProcessing, int constants = 96) {
  DisplayProfile p;
  p.SetCapability(SoftwareDisplay::D_HW_VERTEX_PROCESSING, vertexProcessing);
  p.constantRegisters = constants;
  return p;
}

// Three bones; block 0 skinned by all of them with the weights the fill tests name.
NewMeshFileOptions ThreeBones(uint32_t maxInfluences = 3) {
  // The weight table below has one row per bone and one column per vertex, so the weights of a
  // vertex are read down a column: column 0 is 0.5, 0.3, 0.2.
  NewMeshFileOptions o;
  // Each bone names its parent by index, with -1 for the root, which makes the three a single
  // chain.
  o.bones = {{-1, "bRoot"}, {0, "bArm"}, {1, "bHand"}};
  NewMeshBlock skinned;
  skinned.skinned = true;
  // This is the limit the block declares, separate from the weights themselves: a test can pass 5
  // although no vertex here has more than three bones.
  skinned.maxInfluences = maxInfluences;
  o.blocks = {skinned};
  // vertex 0: 0.5, 0.3, 0.2; vertex 1: bone 1 alone; vertex 2: none; vertex 3: bones 0 and 2.
  o.weights = {{0.5f, 0.0f, 0.0f, 0.5f}, {0.3f, 0.7f, 0.0f, 0.0f}, {0.2f, 0.0f, 0.0f, 0.5f}};
  return o;
}

class MeshGeometry : public ::testing::Test {
 protected:
  // The palette capacity is kept for the whole process, so it is cleared on both sides of each
  // test; otherwise the first display seen would decide the result of later tests.
  void SetUp() override { IndexedMeshDefinition::ResetPaletteCapacityForTests(); }
  void TearDown() override { IndexedMeshDefinition::ResetPaletteCapacityForTests(); }

  // Writes the mesh under a new number each time, so several builds in one test do not share
  // files. Options go beside it under the same stem as ".mesh.txt", where loading the mesh picks
  // them up.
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
  // Load, Prepare and Finish; answers the first failing result.
  uint32_t Build(Definition& d, const NewMeshFileOptions& o, SoftwareDisplay& display, const char* options = nullptr) {
    // The steps depend on each other and stop at the first result that is not 0, so a test that
    // expects 3 or 8 sees the code of the step that failed.
    uint32_t r = d.Load(Write(NewMeshFileBuilder::Build(o), options).c_str());
    if (r == 0) r = d.Prepare(&display, &maker_);
    if (r == 0) r = d.Finish();
    return r;
  }

  testsupport::TempFolder folder_{"meshgeom"};
  int n_ = 0;
  // Records what the definition asks for. It is shared by all builds of a test, so a test that
  // checks the logs of several builds assigns a new one in between.
  FakeMaker maker_;
};

// Finds an item by skipping whole vertices and then adding the item's offset inside one. The chunk
// must contain the item; WeightFill checks this first by asking for an offset that is not
// negative.
const uint8_t* ItemBytes(const GeometryChunk& chunk, int item, uint32_t vertex) {
  const int32_t offset = chunk.GetItemOffset(item, 0);
  const auto* data = static_cast<const uint8_t*>(chunk.GetVertexData(0, chunk.GetItemStream(item, 0)));
  return data + size_t(vertex) * chunk.GetVertexSize(0) + offset;
}

}  // namespace

TEST_F(MeshGeometry, PaletteCapacity) {
  struct Case {
    bool vertexProcessing;
    int constants;
    uint32_t capacity;
  } cases[] = {{false, 96, 0}, {true, 10, 0}, {true, 20, 0}, {true, 96, 25}, {true, 2048, 84}};
  // Without vertex processing the capacity is 0 however many registers there are, and 10 or 20
  // registers are too few even with it. From 96 to 2048 registers it grows only from 25 to 84, far
  // less than in proportion.
  for (const Case& c : cases) {
    // Without the reset, the 0 of the first case would be returned for all the others.
    IndexedMeshDefinition::ResetPaletteCapacityForTests();
    SoftwareDisplay display(Profile(c.vertexProcessing, c.constants));
    EXPECT_EQ(IndexedMeshDefinition::ComputePaletteCapacity(&display), c.capacity) << c.constants;
  }
  // Process-wide: a later display does not change it.
  SoftwareDisplay other(Profile(true, 50));
  // The 84 comes from the last case of the loop, which had 2048 registers; this display with 50 is
  // not consulted.
  EXPECT_EQ(IndexedMeshDefinition::ComputePaletteCapacity(&other), 84u);
}

TEST_F(MeshGeometry, WhereSkinnedBlocksAreSkinned) {
  struct Case {
    const char* what;
    bool vertexProcessing;
    uint32_t maxInfluences;
    const char* options;
    uint32_t result;
    bool hardware;
  } cases[] = {
      {"vertex programs", true, 3, nullptr, 0, true},
      {"no vertex processing", false, 3, nullptr, 0, false},
      {"five influences", true, 5, nullptr, 0, false},
      {"forced by the options", true, 3, "version 1.0\nMesh\n{\n  SoftwareAnimation = true;\n}\n", 0, false},
      {"options say false", true, 3, "version 1.0\nMesh\n{\n  SoftwareAnimation = false;\n}\n", 0, true},
      {"unparsable options", true, 3, "version 1.0\nMesh { = = ", 3, false},
  };
  // The processor takes over when the display has no vertex processing, when a block declares five
  // influences, or when the options force it. An option of false leaves the choice as it was.
  for (const Case& c : cases) {
    IndexedMeshDefinition::ResetPaletteCapacityForTests();
    SoftwareDisplay display(Profile(c.vertexProcessing));
    Definition d;
    EXPECT_EQ(Build(d, ThreeBones(c.maxInfluences), display, c.options), c.result) << c.what;
    // Options that cannot be parsed fail the build with 3, so there is no finished definition to
    // look at.
    if (c.result) continue;
    EXPECT_EQ(d.GetHardwareSkinning(), c.hardware) << c.what;
    // The chunk hint must agree with the definition: exactly one of hardware and processor
    // skinning is chosen.
    const bool processor = (d.GetHint().options & GeometryChunkCreateHint::kProcessorSkinning) != 0;
    EXPECT_EQ(processor, !c.hardware) << c.what;
    ASSERT_NE(d.GetInfluence(), nullptr) << c.what;
    EXPECT_EQ(d.GetInfluence()->GetRecord(0).levels[0].hardware, c.hardware) << c.what;
    // On the processor path every bone lists the block's influences.
    if (!c.hardware) {
      // Record 1 belongs to bone 1, which has a weight on vertices 0 and 1 (0.3 and 0.7), hence
      // one chunk with two influences.
      EXPECT_EQ(d.GetInfluence()->GetRecord(1).levels[0].chunks.size(), 1u) << c.what;
      EXPECT_EQ(d.GetInfluence()->GetRecord(1).levels[0].chunks[0].Count(), 2u) << c.what;
    }
  }
}

TEST_F(MeshGeometry, WeightFill) {
  SoftwareDisplay display(Profile(true));
  Definition d;
  ASSERT_EQ(Build(d, ThreeBones(), display), 0u);
  // The expected index bytes are palette codes, so the test goes on only if the hardware path was
  // chosen.
  ASSERT_TRUE(d.GetHardwareSkinning());
  const GeometryChunk& chunk = *d.GetChunks()[0];
  ASSERT_GE(chunk.GetItemOffset(Brov::VIT_WEIGHTINDEX, 0), 0);
  // Bones 0, 1, 2 take palette slots 0, 1, 2: index codes 0, 3, 6.
  struct Expect {
    uint8_t index[4];
    uint8_t weight[4];
  } expected[4] = {
      {{0, 3, 6, 254}, {128, 76, 51, 0}},  // 127 + 76 + 51 = 254, the missing unit to place 0
      {{3, 254, 0, 0}, {255, 0, 0, 0}},    // one influence: 255 whatever its weight
      {{0, 0, 0, 0}, {0, 0, 0, 255}},      // none
      {{0, 6, 254, 0}, {128, 127, 0, 0}},  // two of 0.5: 127 + 127, one unit to place 0
  };
  // Weights are scaled by 255 and cut down: 0.5 gives 127, 0.3 gives 76 and 0.2 gives 51. Only
  // bones with a weight take a place, in bone order, and 254 follows the last index used. A vertex
  // without bones has no such mark and carries its 255 in the last place, so the four bytes still
  // sum to 255.
  for (uint32_t v = 0; v < 4; ++v) {
    const uint8_t* index = ItemBytes(chunk, Brov::VIT_WEIGHTINDEX, v);
    const uint8_t* weight = ItemBytes(chunk, Brov::VIT_WEIGHTS4B, v);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(index[i], expected[v].index[i]) << "vertex " << v << " index " << i;
      EXPECT_EQ(weight[i], expected[v].weight[i]) << "vertex " << v << " weight " << i;
    }
  }
  EXPECT_EQ(chunk.GetNumInfluenceMatrices(), 3u);
  EXPECT_FALSE(d.IsFileOpen()) << "Finish closes the file";
}

// Weights that are not numbers or lie outside [0, 1]: a weight byte takes 0 for one that is
// not a number and the nearest end for the others, then the bytes are made to sum to 255.
TEST_F(MeshGeometry, WeightsThatAreNotNumbersCountAsZero) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  NewMeshFileOptions o = ThreeBones();
  // Read by column, vertex 0 has three weights that are not numbers, and vertex 3 has 2.0 from
  // bone 0 and -1.0 from bone 2.
  o.weights = {{nan, 0.0f, 0.0f, 2.0f}, {nan, 0.7f, 0.0f, 0.0f}, {nan, 0.0f, 0.0f, -1.0f}};
  SoftwareDisplay display(Profile(true));
  Definition d;
  ASSERT_EQ(Build(d, o, display), 0u);
  ASSERT_TRUE(d.GetHardwareSkinning());
  const GeometryChunk& chunk = *d.GetChunks()[0];
  // Each of the three still holds a place although its byte is 0, so the missing 255 is split as
  // 255 / 3 = 85.
  const uint8_t* weight = ItemBytes(chunk, Brov::VIT_WEIGHTS4B, 0);
  // Three bones on vertex 0, none a number: 0, 0 and 0, the 255 shared out in turn.
  EXPECT_EQ(weight[0], 85);
  EXPECT_EQ(weight[1], 85);
  EXPECT_EQ(weight[2], 85);
  // Vertex 3: 2.0 and -1.0 taken to 255 and 0.
  const uint8_t* clamped = ItemBytes(chunk, Brov::VIT_WEIGHTS4B, 3);
  // Bone 1 has weight 0 here and takes no place, so place 1 is bone 2 with its -1.0. The bytes
  // already sum to 255 and nothing is added.
  EXPECT_EQ(clamped[0], 255);
  EXPECT_EQ(clamped[1], 0);
}

TEST_F(MeshGeometry, StoredWeightIndexIsNotFilled) {
  // A block whose stored layout already holds a packed "WeightIndex" of count 1.
  NewMeshFileOptions o = ThreeBones();
  // This option supplies the layout that the block then selects as number 2.
  o.weightIndexLayout = true;
  o.blocks[0].layouts = {2};
  SoftwareDisplay display(Profile(true));
  Definition d;
  ASSERT_EQ(Build(d, o, display), 0u);
  const auto& block = *d.GetGeometry()[0];
  // With the index already in the vertices, the definition neither asks for influences nor marks
  // the block for filling, even though the file has weights for three bones.
  EXPECT_FALSE(block.needsInfluenceData);
  EXPECT_FALSE(block.needsWeightFill);
  EXPECT_TRUE(block.influences.empty()) << "influences are not read";
  const GeometryChunk& chunk = *d.GetChunks()[0];
  // Vertex 1 tells the two apart: a fill would have left 3 in the first byte and 0 in the last, as
  // in WeightFill.
  const uint8_t* index = ItemBytes(chunk, Brov::VIT_WEIGHTINDEX, 1);
  EXPECT_EQ(index[0], 0x11) << "the stored bytes stay";
  EXPECT_EQ(index[3], 0x44);
}

TEST_F(MeshGeometry, DirectAndConvertedStreamsGiveTheSameVertices) {
  SoftwareDisplay display(Profile(false));
  // The same two quads are stored in either layout, and the checks below do not depend on which,
  // so both stream paths must end in equal vertices.
  for (uint32_t layout : {0u, 1u}) {
    NewMeshFileOptions o;
    NewMeshBlock a, b;
    a.layouts = {layout};
    b.layouts = {layout};
    b.neighbours = 1;  // not the chunk's primitive count: not read
    o.blocks = {a, b};
    Definition d;
    ASSERT_EQ(Build(d, o, display), 0u) << layout;
    ASSERT_EQ(d.GetChunks().Count(), 2u);
    for (uint32_t k = 0; k < 2; ++k) {
      const GeometryChunk& chunk = *d.GetChunks()[k];
      // These pointers are indexed by vertex and hide where the item lies in the chunk.
      auto position = chunk.GetVector3Ptr(Brov::VIT_POSITION, 0);
      auto normal = chunk.GetVector3Ptr(Brov::VIT_NORMAL, 0);
      auto texture = chunk.GetVector2Ptr(Brov::VIT_TEXTURE0, 0);
      // Vertex 2 of block k: (k + 1, 1, 0), normal (0, 0, 1), texture (1, 1).
      EXPECT_EQ(position[2].x, float(k) + 1.0f) << layout;
      EXPECT_EQ(position[2].y, 1.0f) << layout;
      EXPECT_EQ(position[1].y, 0.0f) << layout;
      EXPECT_EQ(normal[3].z, 1.0f) << layout;
      EXPECT_EQ(texture[2].x, 1.0f) << layout;
      EXPECT_EQ(texture[3].x, 0.0f) << layout;
      // Index 5 is the last corner of the second triangle, and vertex 3 is the last of the quad's
      // four.
      EXPECT_EQ(chunk.GetIndexArray()[5], 3u);
      EXPECT_EQ(chunk.GetFaceNormalArray()[1].z, 1.0f);
    }
    // Block 0 keeps one neighbour entry for each of its two triangles. Block 1 declares 1 for two
    // triangles, so its entries are dropped as a whole and the build still succeeds.
    EXPECT_EQ(d.GetChunks()[0]->GetNumFaceNeighbors(), 2u);
    EXPECT_EQ(d.GetChunks()[0]->GetFaceNeighborArray()[0].neighbor[1], 1);
    EXPECT_EQ(d.GetChunks()[1]->GetNumFaceNeighbors(), 0u);
  }
}

TEST_F(MeshGeometry, BadBulkDataFails) {
  SoftwareDisplay display(Profile(false));
  NewMeshFileOptions o;
  o.blocks[0].indices = {0, 1, 2, 0, 2, 4};  // vertex 4 of 4
  Definition d;
  // The bad index gives the same result, 3, as options that cannot be parsed.
  EXPECT_EQ(Build(d, o, display), 3u);
}

TEST_F(MeshGeometry, RigidBlockAfterASkinnedOneIsNotSkinned) {
  SoftwareDisplay display(Profile(false));
  NewMeshFileOptions o = ThreeBones();
  // The order matters: the rigid block comes second, so anything left over from the skinned one
  // would appear in its hint.
  o.blocks.push_back(NewMeshBlock{});
  Definition d;
  ASSERT_EQ(Build(d, o, display), 0u);
  // The maker receives one hint per block, in block order.
  ASSERT_EQ(maker_.hints.size(), 2u);
  EXPECT_TRUE(maker_.hints[0].options & GeometryChunkCreateHint::kSkinned);
  EXPECT_EQ(maker_.hints[0].bones, 3);
  EXPECT_FALSE(maker_.hints[1].options & GeometryChunkCreateHint::kSkinned);
  EXPECT_EQ(maker_.hints[1].weights, 3) << "the definition's own value";
  // The need for influences is decided block by block, not once for the definition.
  EXPECT_FALSE(d.GetGeometry()[1]->needsInfluenceData);
  EXPECT_TRUE(d.GetGeometry()[0]->needsInfluenceData);
}

TEST_F(MeshGeometry, Materials) {
  SoftwareDisplay display(Profile(false));
  {
    // Without owner no texture is set, and a missing material fails.
    Definition d;
    ASSERT_EQ(Build(d, NewMeshFileOptions{}, display), 0u);
    // The record does name a texture, but without an owner only the property reaches the log.
    EXPECT_EQ(maker_.log, (std::vector<std::string>{"property RustAge"}));
    EXPECT_EQ(d.GetChunkMaterials().Count(), 1u);
    // The same maker now refuses the one name the record asks for. With no owner to allow a
    // missing material, the build ends with 8.
    maker_.refusedNames = {"m.onetex"};
    Definition e;
    EXPECT_EQ(Build(e, NewMeshFileOptions{}, display), 8u);
  }
  {
    // A refused texture turns the material into the untextured kind of the same base.
    maker_ = FakeMaker();
    maker_.refuseTextures = true;
    Brov::GeometryBaseResource owner(Brov::PString("mesh.im"), nullptr);
    Definition d(&owner);
    ASSERT_EQ(Build(d, NewMeshFileOptions{}, display), 0u);
    EXPECT_EQ(maker_.asked, (std::vector<std::string>{"m.onetex", "m.notex"}));
    // The order of the log matters: the texture is tried first, its refusal changes the type, and
    // the property is set last, on the material that was obtained.
    EXPECT_EQ(maker_.log, (std::vector<std::string>{"texture 1 t.bmp", "type onetex", "request m.onetex",
                                                    "property RustAge"}));
  }
  {
    // A missing material, allowed: asked again as base + "m." + the default decoration.
    maker_ = FakeMaker();
    maker_.refusedNames = {"m.onetex"};
    Brov::GeometryBaseResource owner(Brov::PString("mesh.im"), nullptr);
    // This flag is what turns the failure with 8 above into a replacement.
    owner.allowMissingMaterials = true;
    Definition d(&owner);
    ASSERT_EQ(Build(d, NewMeshFileOptions{}, display), 0u);
    EXPECT_EQ(maker_.asked, (std::vector<std::string>{"m.onetex", "m.default"}));
    // The owner notes the name that was missing, not the default that took its place.
    ASSERT_EQ(owner.missingMaterials.Count(), 1u);
    EXPECT_STREQ(owner.missingMaterials[0].Text(), "m.onetex");
    EXPECT_EQ(maker_.log.front(), "request m.onetex");
  }
}

TEST_F(MeshGeometry, ColoursFollowTheDisplaysByteOrder) {
  SoftwareDisplay display(Profile(false));
  // The byte order belongs to Brov::Display as a whole, not to one display, so the value found
  // here is kept and set again after the last case.
  const int saved = Brov::Display::GetColorOrder();
  maker_.colourChunks = true;
  // Vertex 2 is stored as 0xFF000012 (red 0x12 in the low byte); order 1 wants blue there.
  struct Case {
    int order;
    uint32_t vertex2;
  } cases[] = {{2, 0xFF000012u}, {1, 0xFF120000u}};
  for (const Case& c : cases) {
    Brov::Display::SetColorOrder(c.order);
    NewMeshFileOptions o;
    // Both options are on because the block selects layout 3, the one after the weight index
    // layout that StoredWeightIndexIsNotFilled selects as 2.
    o.weightIndexLayout = true;
    o.colourLayout = true;
    o.blocks[0].layouts = {3};
    Definition d;
    ASSERT_EQ(Build(d, o, display), 0u) << c.order;
    uint32_t colour;
    // The colour is copied out because a byte pointer into the vertex need not be aligned for a
    // 32-bit read.
    std::memcpy(&colour, ItemBytes(*d.GetChunks()[0], Brov::VIT_COLOR0, 2), 4);
    // Order 2 leaves the stored value alone. Order 1 exchanges the lowest and third bytes, so 0x12
    // moves from bits 0-7 to bits 16-23 while green and alpha stay.
    EXPECT_EQ(colour, c.vertex2) << c.order;
  }
  Brov::Display::SetColorOrder(saved);
}

TEST_F(MeshGeometry, MaterialEntriesOfTheOptionsOverrideTheRecord) {
  // The stored record: "m.onetex", shininess 8, opacity 0.5, two-sided, texture
  // (1, "t.bmp", 0.5), property RustAge = 3.
  struct Case {
    const char* what;
    const char* options;
    const char* name;
    float shininess;
    float opacity;
    const char* texture1;
    uint32_t textures;
    const char* rustAge;
    uint32_t properties;
  } cases[] = {
      {"no entry of that name", "version 1.0\nMaterial ( wood ) { Shininess = 2; }", "m.onetex", 8, 0.5f, "t.bmp", 1, "3", 1},
      {"the fields given, nothing else",
       "version 1.0\nMaterial ( \"m.onetex\" ) { Shininess = 2; Texture ( diffuse ) { Bitmap = \"n.bmp\"; }\n"
       "  Texture ( bump ) { Bitmap = \"b.bmp\"; Amount = 0.25; } Properties { RustAge = 9; Grime = 1; } }",
       "m.onetex", 2, 0.5f, "n.bmp", 2, "9", 2},
      {"an unsupported extension adds nothing",
       "version 1.0\nMaterial ( \"m.onetex\" ) { Opacity = 0.75;\n"
       "  Extension ( D_CUBE_MAPPING ) { Shininess = 64; } }",
       "m.onetex", 8, 0.75f, "t.bmp", 1, "3", 1},
      {"the first supported extension",
       "version 1.0\nMaterial ( \"m.onetex\" ) { Opacity = 0.75;\n"
       "  Extension ( \"\" ) { Shininess = 16; }\n"
       "  Extension ( D_MULTI_TEXTURE ) { Shininess = 64; Rename = \"m.shiny\"; }\n"
       "  Extension ( D_MULTI_TEXTURE ) { Shininess = 128; } }",
       "m.shiny", 64, 0.75f, "t.bmp", 1, "3", 1},
      {"a second entry finds no record left",
       "version 1.0\nMaterial ( \"m.onetex\" ) { Shininess = 2; }\nMaterial ( \"m.onetex\" ) { Shininess = 4; }",
       "m.onetex", 2, 0.5f, "t.bmp", 1, "3", 1},
  };
  // The two capabilities decide which extensions count: D_MULTI_TEXTURE is supported and
  // D_CUBE_MAPPING is not. Of the two supported extensions in one case only the first applies,
  // giving shininess 64 and not 128, while the entry's own opacity of 0.75 holds with or without
  // an extension.
  DisplayProfile profile = Profile(false);
  profile.SetCapability(SoftwareDisplay::D_MULTI_TEXTURE, true);
  profile.SetCapability(SoftwareDisplay::D_CUBE_MAPPING, false);
  for (const Case& c : cases) {
    SoftwareDisplay display(profile);
    // A new maker for each case makes the first name asked for below belong to this build.
    maker_ = FakeMaker();
    Definition d;
    ASSERT_EQ(Build(d, NewMeshFileOptions{}, display, c.options), 0u) << c.what;
    // Entries change the stored record and never add one, whether or not their name matches.
    ASSERT_EQ(d.GetMaterials().Count(), 1u);
    const IndexedMeshDefinition::MaterialRecord& r = *d.GetMaterials()[0];
    EXPECT_STREQ(r.name.Text(), c.name) << c.what;
    // The overrides are in place before the chunk's material is made.
    ASSERT_FALSE(maker_.asked.empty()) << c.what;
    // In the renaming case the maker must be asked for "m.shiny" straight away and not for the
    // stored name.
    EXPECT_EQ(maker_.asked.front(), c.name) << c.what;
    EXPECT_FLOAT_EQ(r.shininess, c.shininess) << c.what;
    EXPECT_FLOAT_EQ(r.opacity, c.opacity) << c.what;
    EXPECT_TRUE(r.twoSided) << c.what;
    // The diffuse entry has the map type of the stored texture and replaces its file in place; the
    // bump entry has a type not yet present and is appended, which makes two.
    ASSERT_EQ(r.textures.Count(), c.textures) << c.what;
    EXPECT_EQ(r.textures[0].mapType, 1u) << c.what;
    EXPECT_STREQ(r.textures[0].fileName.Text(), c.texture1) << c.what;
    EXPECT_FLOAT_EQ(r.textures[0].amount, 0.5f) << c.what;  // a replaced texture keeps its amount
    if (c.textures == 2) {
      EXPECT_EQ(r.textures[1].mapType, 8u);
      EXPECT_STREQ(r.textures[1].fileName.Text(), "b.bmp");
      EXPECT_FLOAT_EQ(r.textures[1].amount, 0.25f);
    }
    // Properties are matched by name in the same way: RustAge goes from 3 to 9 in its old place
    // and Grime is added after it.
    ASSERT_EQ(r.properties.Count(), c.properties) << c.what;
    EXPECT_STREQ(r.properties[0].name.Text(), "RustAge") << c.what;
    EXPECT_STREQ(r.properties[0].value.Text(), c.rustAge) << c.what;
    if (c.properties == 2) {
      EXPECT_STREQ(r.properties[1].name.Text(), "Grime");
      EXPECT_STREQ(r.properties[1].value.Text(), "1");
    }
  }
}
