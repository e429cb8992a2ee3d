// LOD mesh definitions: the chunked form's level table (levels, named meshes, cut levels and
// distance order, damaged tables), the LOD text (levels, named meshes, selection settings, bad
// texts, the distance limit), skeletons merged across level files, and level files kept under
// their root.
#include "brov/model/IndexedMeshLODDefinition.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FakeMeshMaterialMaker.h"
#include "LodTextWriter.h"
#include "NewMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/GenericMeshAppData.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/ParticleBone.h"

using Brov::IndexedMeshDefinition;
using Brov::IndexedMeshLODDefinition;
using Brov::SoftwareDisplay;
using fixtures::LodTextEntry;
using fixtures::LodTextOptions;
using fixtures::NewMeshBlock;
using fixtures::NewMeshFileBuilder;
using fixtures::NewMeshFileOptions;
using fixtures::NewMeshLodLevel;
using fixtures::NewMeshLodNamed;

namespace {

// The destructor closes the database, so a test needs only to let it go out of scope. Declare it
// before any resource that holds its address: locals are destroyed in reverse order, so the
// resource then goes first.
class Database : public Brov::ResourceDatabase {
 public:
  explicit Database(const Brov::PString& name) : ResourceDatabase(name) {}
  ~Database() override { Close(); }
};

// Three plain blocks and a level table over them.
NewMeshFileOptions Chunked(std::vector<NewMeshLodLevel> levels, std::vector<NewMeshLodNamed> named = {}) {
  NewMeshFileOptions o;
  o.blocks = {NewMeshBlock{}, NewMeshBlock{}, NewMeshBlock{}};
  o.lodTable = true;
  o.lodLevels = std::move(levels);
  o.lodNamed = std::move(named);
  return o;
}

// A skinned mesh of three bones; the hand hangs from `handParent`.
NewMeshFileOptions ThreeBoneRig(int32_t handParent) {
  NewMeshFileOptions o;
  // Parents are indexes into this same list, with -1 for the root. A `handParent` of 1 gives the
  // chain root, arm, hand; 0 makes arm and hand siblings while names and bone count stay the same.
  o.bones = {{-1, "bRoot"}, {0, "bArm"}, {handParent, "bHand"}};
  NewMeshBlock skinned;
  skinned.skinned = true;
  // Vertex 1 is the only one moved by two bones, which is the most this block has to allow.
  skinned.maxInfluences = 2;
  o.blocks = {skinned};
  // One row for each bone, one column for each of four vertices. Each column sums to 1: vertex 1
  // takes 0.5 from the root and 0.5 from the arm, and vertex 3 takes all its weight from the hand.
  o.weights = {{1.0f, 0.5f, 0.0f, 0.0f}, {0.0f, 0.5f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};
  return o;
}

// No vertex programs: skinned blocks are skinned on the processor.
Brov::DisplayProfile NoVertexPrograms() {
  Brov::DisplayProfile p;
  p.SetCapability(SoftwareDisplay::D_HW_VERTEX_PROCESSING, false);
  return p;
}

// Gives each test its own folder with three level files that differ in shape: "near.imtxt" is a
// text description with three bones and two materials, "mid.im" is rigid with one block, and
// "far.im" is rigid with two. Tests tell from chunk counts and influences which file a level came
// from. Chunk() and Text() write a LOD mesh beside these files and take it through loading.
class LodMesh : public ::testing::Test {
 protected:
  void SetUp() override {
    // The palette capacity belongs to the class, not to one definition, so it outlives a test. It
    // is reset here and again in TearDown to keep one test's value out of the next.
    IndexedMeshDefinition::ResetPaletteCapacityForTests();
    Write("near.imtxt", fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{}));
    Write("mid.im", NewMeshFileBuilder::Build(NewMeshFileOptions{}));
    NewMeshFileOptions two;
    two.blocks = {NewMeshBlock{}, NewMeshBlock{}};
    Write("far.im", NewMeshFileBuilder::Build(two));
  }
  void TearDown() override { IndexedMeshDefinition::ResetPaletteCapacityForTests(); }

  // Replaces a file of the same name, which lets a loop reuse one name for all its cases. A failed
  // ASSERT returns from this helper alone; the calling test runs on. A folder within `name` must
  // exist already.
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen((folder_ / name).c_str(), "wb");
    ASSERT_NE(f, nullptr) << name;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  void Write(const std::string& name, const std::string& text) {
    // The text is stored without a terminating zero, so the file holds just the characters of the
    // string.
    Write(name, std::vector<uint8_t>(text.begin(), text.end()));
  }

  // Load, Prepare and Finish of a chunked LOD mesh; the first failing result.
  uint32_t Chunk(IndexedMeshLODDefinition& d, const NewMeshFileOptions& o, bool limit = false) {
    Write("lod.lm", NewMeshFileBuilder::Build(o));
    if (limit) {
      Brov::GeometryFlags flags;
      flags.lodDistanceLimit = 100.0f;
      flags.lodDistanceLimitSet = 1;
      // The limit has to be in place before Load, so that each later step sees it. Passing false
      // merges it into the definition's flags, where only fields with their Set mark count.
      d.SetBuildFlags(flags, false);
    }
    uint32_t r = d.Load((folder_ / "lod.lm").c_str());
    if (r == 0) r = d.Prepare(&display_, &maker_);
    if (r == 0) r = d.Finish();
    return r;
  }
  // The text form needs no separate Prepare and Finish: LoadText takes the display and the maker
  // and loads the level files itself. The limit must therefore be set before this one call, or
  // levels beyond it would already have been loaded.
  uint32_t Text(IndexedMeshLODDefinition& d, const LodTextOptions& o, bool limit = false) {
    Write("lod.lm.txt", fixtures::WriteLodText(o));
    if (limit) {
      Brov::GeometryFlags flags;
      flags.lodDistanceLimit = 100.0f;
      flags.lodDistanceLimitSet = 1;
      d.SetBuildFlags(flags, false);
    }
    return d.LoadText(&display_, &maker_, (folder_ / "lod.lm.txt").c_str());
  }

  // Declared first and so destroyed last, after the display and the maker. The definitions are
  // locals of the tests and are gone before any of the three.
  testsupport::TempFolder folder_{"lodmesh"};
  SoftwareDisplay display_{NoVertexPrograms()};
  // Its `asked` list grows through the whole test. To count the materials of one load, note the
  // size before it and take the difference.
  meshtest::FakeMaker maker_;
};

// Copies the distances into a vector so that a test compares count, values and order in one
// expectation.
std::vector<float> Distances(const IndexedMeshLODDefinition& d) {
  std::vector<float> out;
  for (uint32_t i = 0; i < d.GetDistances().Count(); ++i) out.push_back(d.GetDistances()[i]);
  return out;
}

}  // namespace

TEST_F(LodMesh, ChunkedLevelsAndNamedMeshes) {
  // The named entries are given out of level order, level 2 before level 0, so that the checks at
  // the end can tell sorting by level from file order.
  NewMeshFileOptions o = Chunked({{0.0f, {0}}, {50.0f, {1, 2}}, {200.0f, {2}}},
                                 {{2, "Collision", true}, {0, "Door", false}});
  o.lodCalcPoint = 2;
  o.lodOffset = 1.5f;
  o.lodMultiplier = 2.0f;
  o.lodCutOff = 0.25f;
  IndexedMeshLODDefinition d;
  ASSERT_EQ(Chunk(d, o), 0u);
  EXPECT_EQ(Distances(d), (std::vector<float>{0.0f, 50.0f, 200.0f}));
  EXPECT_EQ(d.GetCalcPoint(), 2u);
  EXPECT_EQ(d.GetOffset(), 1.5f);
  EXPECT_EQ(d.GetMultiplier(), 2.0f);
  EXPECT_EQ(d.GetAnimationCutOff(), 0.25f);
  EXPECT_EQ(d.GetPosition().y, 2.0f);
  // Once Finish has succeeded, the definition no longer holds the file open.
  EXPECT_FALSE(d.IsFileOpen());

  ASSERT_EQ(d.GetLevels().Count(), 3u);
  // These are the lengths of the block lists above: {0}, {1, 2} and {2}.
  const std::vector<uint32_t> chunkCounts = {1, 2, 1};
  for (uint32_t l = 0; l < 3; ++l) {
    const IndexedMeshLODDefinition::Level& level = d.GetLevels()[l];
    EXPECT_EQ(level.chunkCount, chunkCounts[l]) << l;
    ASSERT_EQ(level.chunks.Count(), chunkCounts[l]) << l;
    ASSERT_EQ(level.materials.Count(), chunkCounts[l]) << l;
    for (uint32_t c = 0; c < level.chunkCount; ++c) {
      EXPECT_TRUE(level.chunks[c].IsValid()) << l;
      EXPECT_TRUE(level.materials[c].IsValid()) << l;
    }
  }
  // Block 2 belongs to levels 1 and 2: one chunk, shared.
  EXPECT_EQ(&*d.GetLevels()[1].chunks[1], &*d.GetLevels()[2].chunks[0]);
  // The chunked form leaves the plain chunk list empty.
  EXPECT_EQ(d.GetChunks().Count(), 0u);

  // Named meshes follow the order of their levels.
  ASSERT_EQ(d.GetNamedMeshes().Count(), 2u);
  EXPECT_STREQ(d.GetNamedMeshes()[0].name.Text(), "Door");
  EXPECT_EQ(d.GetNamedMeshes()[0].levelIndex, 0u);
  EXPECT_FALSE(d.GetNamedMeshes()[0].animated);
  EXPECT_STREQ(d.GetNamedMeshes()[1].name.Text(), "Collision");
  EXPECT_EQ(d.GetNamedMeshes()[1].levelIndex, 2u);
  EXPECT_TRUE(d.GetNamedMeshes()[1].animated);
  // All three blocks are rigid, so no influence mesh is made.
  EXPECT_EQ(d.GetInfluence(), nullptr);
}

TEST_F(LodMesh, ChunkedDistanceOrderAndLimit) {
  // With `limit` set, the limit is 100. `kept` lists the distances that remain and `levels` the
  // levels built; they differ when a level is cut as a distance but still needed by a named mesh.
  // Order is checked against the previous table entry even if that was cut: in 0, 200, 30 the 30
  // fits the limit but follows 200, so the table is refused.
  struct Case {
    const char* what;
    std::vector<float> distances;
    bool limit;
    int namedLevel;  // -1: none
    uint32_t result;
    std::vector<float> kept;
    uint32_t levels;
  } cases[] = {
      {"increasing", {0, 50, 200}, false, -1, 0, {0, 50, 200}, 3},
      {"50 before 0", {50, 0}, false, -1, 3, {}, 0},
      {"equal distances pass", {0, 50, 50}, false, -1, 0, {0, 50, 50}, 3},
      {"limit cuts 200", {0, 50, 200}, true, -1, 0, {0, 50}, 2},
      {"cut level with a name is built", {0, 50, 200}, true, 2, 0, {0, 50}, 3},
      {"the first level is never cut", {500}, true, -1, 0, {500}, 1},
      {"30 after a cut level", {0, 200, 30}, true, -1, 3, {}, 0},
      {"30 after a cut named level", {0, 200, 30}, true, 1, 3, {}, 0},
      {"no levels", {}, false, -1, 3, {}, 0},
  };
  for (const Case& c : cases) {
    std::vector<NewMeshLodLevel> levels;
    // The remainder keeps the block index within the three blocks of Chunked(), however many
    // distances a case has.
    for (size_t i = 0; i < c.distances.size(); ++i) levels.push_back({c.distances[i], {uint32_t(i % 3)}});
    std::vector<NewMeshLodNamed> named;
    if (c.namedLevel >= 0) named.push_back({uint32_t(c.namedLevel), "far", false});
    IndexedMeshLODDefinition d;
    // This has to be an ASSERT: after an unexpected failure the lists read below could be empty.
    ASSERT_EQ(Chunk(d, Chunked(levels, named), c.limit), c.result) << c.what;
    if (c.result != 0) continue;
    EXPECT_EQ(Distances(d), c.kept) << c.what;
    EXPECT_EQ(d.GetLevels().Count(), c.levels) << c.what;
    if (c.namedLevel >= 0) {
      ASSERT_EQ(d.GetNamedMeshes().Count(), 1u) << c.what;
      // In the case with limit and name, distances 0 and 50 are kept and level 2 is built for the
      // name alone. That makes three levels, and the named mesh points at the last one, 3 - 1 = 2.
      EXPECT_EQ(d.GetNamedMeshes()[0].levelIndex, c.levels - 1) << c.what;
    }
  }
}

// Tables longer than any growth step of the arrays they fill keep every entry in file order:
// app data, points, materials and their textures and properties, levels and their blocks, and
// named meshes spread over the levels in turn.
TEST_F(LodMesh, LongTablesKeepEveryEntryInOrder) {
  // A multiple of 3, so the three levels get exactly 100 blocks and 100 names each, and the
  // divisions below leave no remainder.
  constexpr uint32_t kEntries = 300;
  NewMeshFileOptions o = Chunked({{0.0f, {}}, {10.0f, {}}, {20.0f, {}}});
  o.materials = 20;
  o.texturesPerMaterial = kEntries;
  o.propertiesPerMaterial = kEntries;
  for (uint32_t i = 0; i < kEntries; ++i) {
    o.appData.push_back({uint8_t(i), uint8_t(i >> 8)});
    o.points.push_back({-1, "p" + std::to_string(i)});
    // Entry i goes to level i % 3 as that level's entry number i / 3, and names block (i / 3) % 3.
    // Entry 7, for example, is number 2 of level 1 and names block 2. Each level's list thus runs
    // 0, 1, 2, 0, 1, 2 and so on.
    o.lodLevels[i % 3].blocks.push_back((i / 3) % 3);
    o.lodNamed.push_back({i % 3, "n" + std::to_string(i), i % 2 == 1});
  }
  Write("long.lm", NewMeshFileBuilder::Build(o));
  IndexedMeshLODDefinition d;
  // Load alone is enough: the checks read the records taken from the file, before any chunk or
  // material is made from them.
  ASSERT_EQ(d.Load((folder_ / "long.lm").c_str()), 0u);
  ASSERT_EQ(d.GetAppData().Count(), kEntries);
  ASSERT_EQ(d.GetReferencePoints().Count(), kEntries);
  for (uint32_t i = 0; i < kEntries; ++i) {
    EXPECT_EQ(std::string(d.GetAppData()[i]->GetName().Text()), "app" + std::to_string(i));
    EXPECT_EQ(std::string(d.GetReferencePoints()[i].name.Text()), "p" + std::to_string(i));
  }
  ASSERT_EQ(d.GetMaterials().Count(), 20u);
  for (uint32_t m = 0; m < 20; ++m) {
    const IndexedMeshDefinition::MaterialRecord& record = *d.GetMaterials()[m];
    EXPECT_EQ(std::string(record.name.Text()), m == 0 ? "m.onetex" : "wood" + std::to_string(m));
    ASSERT_EQ(record.textures.Count(), kEntries);
    ASSERT_EQ(record.properties.Count(), kEntries);
    // The last entry stands for the whole list here: together with the count it shows that the
    // tail of a long list was not dropped.
    EXPECT_EQ(std::string(record.textures[kEntries - 1].fileName.Text()), "t.bmp");
    EXPECT_EQ(std::string(record.properties[kEntries - 1].value.Text()), "3");
  }
  ASSERT_EQ(d.GetLevelRecords().Count(), 3u);
  for (uint32_t l = 0; l < 3; ++l) {
    const IndexedMeshLODDefinition::LevelRecord& level = *d.GetLevelRecords()[l];
    ASSERT_EQ(level.blocks.Count(), kEntries / 3);
    ASSERT_EQ(level.named.Count(), kEntries / 3);
    for (uint32_t k = 0; k < kEntries / 3; ++k) {
      // Turns the dealing out around: number k of level l was entry 3k + l. For k = 99 and l = 2
      // that is 299, the last entry.
      const uint32_t i = 3 * k + l;
      // Blocks repeat with period 3, so each entry must equal one of the level's first three. The
      // check after this loop, that the first two differ, keeps a list of identical entries from
      // passing.
      EXPECT_EQ(level.blocks[k], level.blocks[k % 3]) << "level " << l << " block " << k;
      EXPECT_EQ(std::string(level.named[k].name.Text()), "n" + std::to_string(i));
      EXPECT_EQ(level.named[k].animated, i % 2 == 1);
    }
    EXPECT_NE(level.blocks[0], level.blocks[1]);
  }
}

TEST_F(LodMesh, DamagedLevelTables) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing. Each changes one
    // thing in the same intact table, so a refusal has a single cause.
    void (*damage)(NewMeshFileOptions&);
    uint32_t result;
  } cases[] = {
      {"intact", [](NewMeshFileOptions&) {}, 0},
      {"version 101", [](NewMeshFileOptions& o) { o.lodVersion = 101; }, 3},
      {"other tag", [](NewMeshFileOptions& o) { o.lodTag = "LMSX"; }, 3},
      {"no table", [](NewMeshFileOptions& o) { o.lodTable = false; }, 3},
      {"block index 3 of 3", [](NewMeshFileOptions& o) { o.lodLevels[1].blocks = {3}; }, 3},
      {"named level 2 of 2", [](NewMeshFileOptions& o) { o.lodNamed = {{2, "x"}}; }, 3},
      {"bytes after the named entries", [](NewMeshFileOptions& o) { o.lodTail = {0, 0, 0, 0}; }, 3},
      {"huge level count", [](NewMeshFileOptions& o) { o.lodLevelCountOverride = 0x40000000u; }, 3},
      {"huge named count", [](NewMeshFileOptions& o) { o.lodNamedCountOverride = 0x10000000u; }, 3},
      {"older layout", [](NewMeshFileOptions& o) { o.firstTag = "INFO"; }, 9},
  };
  for (const Case& c : cases) {
    // Two levels over three blocks, with a name on the last level. The highest valid block index
    // is 2 and the highest valid named level is 1; the table tries the first value past each.
    NewMeshFileOptions o = Chunked({{0.0f, {0}}, {50.0f, {1}}}, {{1, "door"}});
    c.damage(o);
    Write("bad.lm", NewMeshFileBuilder::Build(o));
    IndexedMeshLODDefinition d;
    // Only Load is called, so a damaged table must be refused there, before a display is involved.
    // The older layout has its own code, 9, apart from the 3 for damage.
    EXPECT_EQ(d.Load((folder_ / "bad.lm").c_str()), c.result) << c.what;
  }
}

TEST_F(LodMesh, ChunkedSkinnedLevelsShareOneInfluenceMesh) {
  NewMeshFileOptions o = ThreeBoneRig(1);
  o.blocks.push_back(o.blocks[0]);
  o.blocks.push_back(NewMeshBlock{});
  o.lodTable = true;
  // Blocks 0 and 1 are skinned and block 2 is rigid. Level 0 is rigid, level 1 has one skinned
  // chunk, and level 2 has a skinned chunk at position 0 followed by the rigid one.
  o.lodLevels = {{0.0f, {2}}, {10.0f, {0}}, {20.0f, {1, 2}}};
  IndexedMeshLODDefinition d;
  ASSERT_EQ(Chunk(d, o), 0u);
  Brov::InfluenceMesh* influence = d.GetInfluence();
  ASSERT_NE(influence, nullptr);
  ASSERT_EQ(influence->GetRecordCount(), 3u);
  for (uint32_t r = 0; r < 3; ++r) {
    const Brov::InfluenceMesh::InfluenceBone& record = influence->GetRecord(r);
    // Each bone has an entry for each level, also for a rigid one, so a level index can be used
    // here directly.
    ASSERT_EQ(record.levels.size(), 3u);
    // No vertex processing on this display: every level is skinned on the processor.
    EXPECT_FALSE(record.levels[1].hardware);
    // The rigid level lists nothing; the others list the skinned block's chunk index in
    // their own level: 0 in level 1, 0 in level 2.
    EXPECT_TRUE(record.levels[0].chunks.empty()) << r;
    ASSERT_EQ(record.levels[1].chunks.size(), 1u) << r;
    EXPECT_EQ(record.levels[1].chunks[0].chunk, 0u);
    ASSERT_EQ(record.levels[2].chunks.size(), 1u) << r;
    EXPECT_EQ(record.levels[2].chunks[0].chunk, 0u);
  }
  // Bone 2 moves vertex 3 alone.
  ASSERT_EQ(influence->GetRecord(2).levels[1].chunks[0].Count(), 1u);
  EXPECT_EQ((*influence->GetRecord(2).levels[1].chunks[0].influences)[0].vertex, 3u);
}

TEST_F(LodMesh, TextLevelsAndSelectionSettings) {
  LodTextOptions o;
  o.meshes = {{"0", "near.imtxt"}, {"50", "mid.im"}, {"200.0", "far.im"}};
  // The word for CalcPoint is read without regard to case: "NEAR" gives 1 here, and BadTexts has
  // "Far" giving 2.
  o.extra = "CalcPoint = NEAR;\nOffset = 2.5;\nMultiplier = 3;\nAnimationCutOff = 0.25;\n";
  IndexedMeshLODDefinition d;
  ASSERT_EQ(Text(d, o), 0u);
  EXPECT_EQ(Distances(d), (std::vector<float>{0.0f, 50.0f, 200.0f}));
  EXPECT_EQ(d.GetCalcPoint(), 1u);
  EXPECT_EQ(d.GetOffset(), 2.5f);
  EXPECT_EQ(d.GetMultiplier(), 3.0f);
  EXPECT_EQ(d.GetAnimationCutOff(), 0.25f);
  ASSERT_EQ(d.GetLevels().Count(), 3u);
  EXPECT_EQ(d.GetLevels()[0].chunkCount, 2u);  // one chunk per material of the description
  EXPECT_EQ(d.GetLevels()[1].chunkCount, 1u);
  EXPECT_EQ(d.GetLevels()[2].chunkCount, 2u);
  // The plain lists are the last level's; the placement is that of its file.
  ASSERT_EQ(d.GetChunks().Count(), 2u);
  EXPECT_EQ(&*d.GetChunks()[1], &*d.GetLevels()[2].chunks[1]);
  EXPECT_EQ(&*d.GetChunkMaterials()[0], &*d.GetLevels()[2].materials[0]);
  EXPECT_EQ(d.GetPosition().z, 3.0f);
  EXPECT_EQ(d.GetNamedMeshes().Count(), 0u);

  // The description's three bones skin level 0; the mesh files add rigid levels.
  Brov::InfluenceMesh* influence = d.GetInfluence();
  // The influence mesh is kept although the last level's file has no bones: it is merged over all
  // levels, while the plain lists below the levels are those of the last one.
  ASSERT_NE(influence, nullptr);
  ASSERT_EQ(influence->GetRecordCount(), 3u);
  for (uint32_t r = 0; r < 3; ++r) {
    ASSERT_EQ(influence->GetRecord(r).levels.size(), 3u);
    EXPECT_FALSE(influence->GetRecord(r).levels[0].chunks.empty()) << r;
    // A level with nothing to skin counts as hardware even on this display, which has no vertex
    // processing.
    EXPECT_TRUE(influence->GetRecord(r).levels[1].hardware) << r;
    EXPECT_TRUE(influence->GetRecord(r).levels[2].chunks.empty()) << r;
  }
}

TEST_F(LodMesh, BadTexts) {
  struct Case {
    const char* what;
    // Holds the version, the meshes as pairs of key and file, and further text. A key that is a
    // number starts a level, and one that is a word starts a named mesh. Unlike the chunked form,
    // the text form refuses equal distances, and it compares names without case, so "Door" and
    // "DOOR" clash.
    LodTextOptions text;
    // 4 is for a version other than 1.00 in these rows, and 3 for other bad content. A missing
    // level file also gives 3; the 2 at the end of this test is for the LOD text itself being
    // absent.
    uint32_t result;
    // Read only where the result is 0. An unknown word is no error: it gives 0, the same as
    // "center".
    uint32_t calcPoint;
  } cases[] = {
      {"50 before 0", {"1.00", {{"50", "mid.im"}, {"0", "mid.im"}}, ""}, 3, 0},
      {"equal distances", {"1.00", {{"0", "mid.im"}, {"0", "mid.im"}}, ""}, 3, 0},
      {"a word first", {"1.00", {{"Collision", "mid.im"}, {"0", "mid.im"}}, ""}, 3, 0},
      {"names differing in case", {"1.00", {{"0", "mid.im"}, {"Door", "mid.im"}, {"DOOR", "far.im"}}, ""}, 3, 0},
      {"a distance after a name", {"1.00", {{"0", "mid.im"}, {"Door", "mid.im"}, {"50", "far.im"}}, ""}, 3, 0},
      {"a level without Name", {"1.00", {{"0", ""}}, ""}, 3, 0},
      {"a named mesh without Name", {"1.00", {{"0", "mid.im"}, {"Door", ""}}, ""}, 3, 0},
      {"no Mesh", {"1.00", {}, "Offset = 1;\n"}, 3, 0},
      {"a level file missing", {"1.00", {{"0", "none.im"}}, ""}, 3, 0},
      {"a level file of no mesh", {"1.00", {{"0", "lod.lm.txt"}}, ""}, 3, 0},
      {"version 1.5", {"1.5", {{"0", "mid.im"}}, ""}, 4, 0},
      {"version 2", {"2.0", {{"0", "mid.im"}}, ""}, 4, 0},
      {"does not parse", {"1.00", {{"0", "mid.im"}}, "Offset = = ;\n"}, 3, 0},
      {"CalcPoint far", {"1.00", {{"0", "mid.im"}}, "CalcPoint = Far;\n"}, 0, 2},
      {"CalcPoint another word", {"1.00", {{"0", "mid.im"}}, "CalcPoint = middle;\n"}, 0, 0},
      {"CalcPoint center", {"1.00", {{"0", "mid.im"}}, "CalcPoint = center;\n"}, 0, 0},
  };
  for (const Case& c : cases) {
    IndexedMeshLODDefinition d;
    EXPECT_EQ(Text(d, c.text), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(d.GetCalcPoint(), c.calcPoint) << c.what;
    }
  }
  IndexedMeshLODDefinition missing;
  EXPECT_EQ(missing.LoadText(&display_, &maker_, (folder_ / "absent.lm.txt").c_str()), 2u);
}

TEST_F(LodMesh, NamedMeshesReuseLevelFiles) {
  LodTextOptions o;
  o.meshes = {{"0", "mid.im"}, {"50", "far.im"}, {"Collision", "far.im"}, {"Door", "near.imtxt", true},
              {"Hatch", "near.imtxt"}};
  IndexedMeshLODDefinition d;
  const size_t asked = maker_.asked.size();
  ASSERT_EQ(Text(d, o), 0u);
  // Three files, three loads: "far.im" and "near.imtxt" are loaded once each.
  ASSERT_EQ(d.GetLevels().Count(), 3u);
  // One material from "mid.im", one from "far.im", whose two blocks share it, and two from
  // "near.imtxt". Loading a file again for "Collision" or "Hatch" would raise the sum.
  EXPECT_EQ(maker_.asked.size() - asked, 1u + 1u + 2u);
  ASSERT_EQ(d.GetNamedMeshes().Count(), 3u);
  // The text form stores names in lower case, whereas the chunked form keeps them as written.
  // "Collision" reuses level 1; "Door" adds level 2 and "Hatch" reuses it. The animated mark
  // belongs to the name, not to the level, so two names on level 2 can differ in it.
  const struct {
    const char* name;
    uint32_t level;
    bool animated;
  } expected[] = {{"collision", 1, false}, {"door", 2, true}, {"hatch", 2, false}};
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_STREQ(d.GetNamedMeshes()[i].name.Text(), expected[i].name);
    EXPECT_EQ(d.GetNamedMeshes()[i].levelIndex, expected[i].level) << i;
    EXPECT_EQ(d.GetNamedMeshes()[i].animated, expected[i].animated) << i;
  }
  // The level added for "Door" brings no distance, so there are three levels but two distances.
  // Code that walks the levels must not index the distances with the same number.
  EXPECT_EQ(Distances(d), (std::vector<float>{0.0f, 50.0f}));
  // The plain lists are those of the last LOD level, not of a named mesh.
  EXPECT_EQ(&*d.GetChunks()[0], &*d.GetLevels()[1].chunks[0]);
}

// A file named by several distances is loaded once; its levels share its chunks, materials
// and influences.
TEST_F(LodMesh, DistancesNamingOneFileShareItsLoad) {
  Write("rig.im", NewMeshFileBuilder::Build(ThreeBoneRig(1)));
  LodTextOptions o;
  o.meshes = {{"0", "rig.im"}, {"50", "rig.im"}, {"60", "rig.im"}, {"Door", "rig.im"}};
  IndexedMeshLODDefinition d;
  const size_t asked = maker_.asked.size();
  ASSERT_EQ(Text(d, o), 0u);
  ASSERT_EQ(d.GetLevels().Count(), 3u);
  EXPECT_EQ(maker_.asked.size() - asked, 1u) << "one load of the file's material";
  EXPECT_EQ(Distances(d), (std::vector<float>{0.0f, 50.0f, 60.0f}));
  // Comparing addresses shows that the chunk is the same object, not an equal copy.
  EXPECT_EQ(&*d.GetLevels()[2].chunks[0], &*d.GetLevels()[0].chunks[0]);
  EXPECT_EQ(&*d.GetLevels()[1].materials[0], &*d.GetLevels()[0].materials[0]);
  // A name whose file serves several levels takes the first of them.
  EXPECT_EQ(d.GetNamedMeshes()[0].levelIndex, 0u);
  Brov::InfluenceMesh* influence = d.GetInfluence();
  ASSERT_NE(influence, nullptr);
  for (uint32_t r = 0; r < influence->GetRecordCount(); ++r) {
    ASSERT_EQ(influence->GetRecord(r).levels.size(), 3u) << r;
    // Sharing chunks does not merge the levels: each repeated level still has its own influence
    // list in each record.
    EXPECT_EQ(influence->GetRecord(r).levels[2].chunks.size(), 1u) << r;
  }

  // Each repeat copies the records' influence lists, up to eight times what the distinct files'
  // lists hold (and a little for each entry): a file of 200 bones on 20 blocks named by 30
  // distances is refused, by 3 it loads.
  NewMeshFileOptions heavy;
  // Bone 0 is the root and the other 199 hang directly from it.
  for (int b = 0; b < 200; ++b) heavy.bones.push_back({b == 0 ? -1 : 0, "b" + std::to_string(b)});
  NewMeshBlock skinned;
  skinned.skinned = true;
  heavy.blocks.assign(20, skinned);
  Write("heavy.im", NewMeshFileBuilder::Build(heavy));
  LodTextOptions many, few;
  // The distances run from 10 to 39, strictly increasing as the text form demands, so the order
  // cannot be the cause of the refusal. Thirty uses of one file are far above eight times its
  // lists, and the three uses below stay well under.
  for (int i = 0; i < 30; ++i) many.meshes.push_back({std::to_string(10 + i), "heavy.im"});
  for (int i = 0; i < 3; ++i) few.meshes.push_back({std::to_string(10 + i), "heavy.im"});
  IndexedMeshLODDefinition refused;
  EXPECT_EQ(Text(refused, many), 3u);
  IndexedMeshLODDefinition loaded;
  ASSERT_EQ(Text(loaded, few), 0u);
  ASSERT_NE(loaded.GetInfluence(), nullptr);
  // Looks at the last bone in the last level, where the copied lists end: it must have an entry
  // for each of the 20 blocks.
  EXPECT_EQ(loaded.GetInfluence()->GetRecord(199).levels[2].chunks.size(), 20u);
}

TEST_F(LodMesh, TextDistanceLimit) {
  struct Case {
    const char* what;
    std::vector<LodTextEntry> meshes;
    uint32_t result;
    std::vector<float> kept;
  } cases[] = {
      // The level beyond the limit is never loaded: its file need not exist.
      {"200 is not loaded", {{"0", "mid.im"}, {"50", "mid.im"}, {"200", "absent.im"}}, 0, {0, 50}},
      {"the first level is never cut", {{"500", "mid.im"}, {"600", "absent.im"}}, 0, {500}},
      {"a cut level still counts for the order", {{"0", "mid.im"}, {"200", "absent.im"}, {"80", "mid.im"}}, 3, {}},
  };
  // In the first two rows a result of 0 proves that the cut file was not opened, since a missing
  // level file gives 3. In the third, 80 is within the limit but follows 200, and the order check
  // includes cut levels.
  for (const Case& c : cases) {
    LodTextOptions o;
    o.meshes = c.meshes;
    IndexedMeshLODDefinition d;
    ASSERT_EQ(Text(d, o, true), c.result) << c.what;
    if (c.result != 0) continue;
    EXPECT_EQ(Distances(d), c.kept) << c.what;
    EXPECT_EQ(d.GetLevels().Count(), c.kept.size()) << c.what;
  }
}

TEST_F(LodMesh, SkeletonsOfLevelsMustMatch) {
  Write("rig.im", NewMeshFileBuilder::Build(ThreeBoneRig(1)));
  Write("rig2.im", NewMeshFileBuilder::Build(ThreeBoneRig(1)));
  // Has the same bone names and count as "rig.im"; only the hand's parent differs. The refusal
  // below therefore shows that the links between bones are compared too.
  Write("otherrig.im", NewMeshFileBuilder::Build(ThreeBoneRig(0)));
  LodTextOptions o;
  o.meshes = {{"0", "rig.im"}, {"50", "otherrig.im"}};
  IndexedMeshLODDefinition mismatched;
  EXPECT_EQ(Text(mismatched, o), 3u);

  // "rig2.im" has the content of "rig.im" under another name, so it is a load of its own whose
  // skeleton has to be matched, not a shared one. "mid.im" has no bones, and a rigid level fits
  // any skeleton.
  o.meshes = {{"0", "rig.im"}, {"50", "rig2.im"}, {"60", "mid.im"}};
  IndexedMeshLODDefinition d;
  ASSERT_EQ(Text(d, o), 0u);
  Brov::InfluenceMesh* influence = d.GetInfluence();
  ASSERT_NE(influence, nullptr);
  ASSERT_EQ(influence->GetRecordCount(), 3u);
  for (uint32_t r = 0; r < 3; ++r) {
    ASSERT_EQ(influence->GetRecord(r).levels.size(), 3u);
    EXPECT_EQ(influence->GetRecord(r).levels[0].chunks.size(), 1u) << r;
    EXPECT_EQ(influence->GetRecord(r).levels[1].chunks.size(), 1u) << r;
    EXPECT_TRUE(influence->GetRecord(r).levels[2].chunks.empty()) << r;
  }
  // Linked from the parent names: the root has the arm, the arm the hand.
  Brov::InfluenceMesh::InfluenceBone* root = influence->GetRootRecord();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->name.Text(), "bRoot");
  ASSERT_EQ(root->children.size(), 1u);
  ASSERT_EQ(root->children[0]->children.size(), 1u);
  EXPECT_STREQ(root->children[0]->children[0]->name.Text(), "bHand");
  // The skeleton is a copy of the last level's tree: "mid.im" has none.
  EXPECT_EQ(d.GetRootBone(), nullptr);
}

TEST_F(LodMesh, LevelFilesStayUnderTheirRoot) {
  ::mkdir((folder_ / "lod").c_str(), 0700);
  Write("x.imtxt", fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{}));
  // The same file lies in the folder and one step above it. "../x.imtxt" thus names a file that
  // exists, and its refusal is due to the path, not to a missing file.
  Write("lod/x.imtxt", fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{}));
  const struct {
    const char* level;
    uint32_t result;
  } rows[] = {{"x.imtxt", 0}, {"../x.imtxt", 3}, {"./../x.imtxt", 3}, {"/x.imtxt", 3}};

  // Without an owner: joined under the LOD text's folder.
  for (const auto& row : rows) {
    LodTextOptions o;
    o.meshes = {{"0", row.level}};
    Write("lod/lod.lm.txt", fixtures::WriteLodText(o));
    IndexedMeshLODDefinition d;
    EXPECT_EQ(d.LoadText(&display_, &maker_, (folder_ / "lod/lod.lm.txt").c_str()), row.result) << row.level;
  }

  // With an owner: resolved beside its file, under its database's root.
  const std::string name = "lodroot" + std::to_string(getpid());
  Brov::File::Subst(Brov::PString(name.c_str()), (folder_ / "lod/").c_str(), false);
  Database db{Brov::PString(name.c_str())};
  // The owner holds the address of `db`, so `db` must outlive it.
  Brov::Resource owner(Brov::PString("lod.lm.txt"), &db);
  for (const auto& row : rows) {
    LodTextOptions o;
    o.meshes = {{"0", row.level}};
    Write("lod/lod.lm.txt", fixtures::WriteLodText(o));
    IndexedMeshLODDefinition d(&owner);
    // "/x.imtxt" names the file at the database's root.
    const uint32_t expected = row.level[0] == '/' ? 0 : row.result;
    // The bare file name is enough here because the owner leads to the database that finds it; the
    // loop above had to pass the full path.
    EXPECT_EQ(d.LoadText(&display_, &maker_, "lod.lm.txt"), expected) << row.level;
  }
}

// Needs no fixture, as no file or display is used. The second argument of SetBuildFlags chooses:
// true replaces all flags, false takes over only the fields whose Set mark is on in the given
// flags.
TEST(LodMeshFlags, SetBuildFlagsReplacesOrMerges) {
  Brov::GeometryFlags mine;
  mine.softwareLighting = 1;
  mine.softwareLightingSet = 1;
  mine.dynamicIndex = 3;
  mine.dynamicIndexSet = 1;
  Brov::GeometryFlags given;
  given.dynamicIndex = 1;
  given.dynamicIndexSet = 1;
  given.lodDistanceLimit = 40.0f;
  given.lodDistanceLimitSet = 1;

  IndexedMeshLODDefinition merged;
  merged.SetBuildFlags(mine, true);
  merged.SetBuildFlags(given, false);
  // `given` leaves the lighting mark at 0, so merging keeps the earlier setting, while
  // dynamicIndex, marked in both, goes from 3 to 1.
  EXPECT_EQ(merged.GetBuildFlags().softwareLightingSet, 1);
  EXPECT_EQ(merged.GetBuildFlags().dynamicIndex, 1);
  EXPECT_EQ(merged.GetBuildFlags().lodDistanceLimit, 40.0f);

  IndexedMeshLODDefinition replaced;
  replaced.SetBuildFlags(mine, true);
  replaced.SetBuildFlags(given, true);
  // Replacing also clears what the new flags do not mark, so the lighting set by the first call is
  // gone.
  EXPECT_EQ(replaced.GetBuildFlags().softwareLightingSet, 0);
  EXPECT_EQ(replaced.GetBuildFlags().dynamicIndex, 1);
}
