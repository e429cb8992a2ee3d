// Materials of older-layout meshes and their options file: names under the database and the
// resource, texture folders, missing-material and untextured fallbacks, "mesh.txt" build
// options and material entries; text descriptions; a loaded mesh saved and read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "FakeMeshMaterialMaker.h"
#include "ManyMaterialsScene.h"
#include "OldMeshDefinitionRig.h"
#include "OldMeshFileBuilder.h"
#include "SceneDescriptionGenerator.h"
#include "TempFolder.h"
#include "brov/base/files/File.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/load/ResourceDatabase.h"
#include "brov/model/GeometryBaseResource.h"
#include "brov/model/IndexedMeshDefinitionOld.h"
#include "brov/model/ParticleBone.h"

using namespace Brov;
using fixtures::BuildOldMeshFile;
using fixtures::OldMeshFileOptions;

namespace {

using oldmeshtest::FolderDatabase;
using oldmeshtest::Maker;

// Adds nothing to the base but its constructors. The loader takes the first parts of a material's
// name from it, and allowMissingMaterials and missingMaterials carry the policy in and the list of
// refused names out.
class Resource : public GeometryBaseResource {
 public:
  using GeometryBaseResource::GeometryBaseResource;
};

// The capabilities here decide test results. The extension cases of the options file need
// D_MULTI_TEXTURE on and D_CUBE_MAPPING off, so that the first counts as supported and the second
// is passed over.
DisplayProfile MultiTextureProfile(bool vertexPrograms) {
  DisplayProfile p;
  p.SetCapability(SoftwareDisplay::D_HW_VERTEX_PROCESSING, vertexPrograms);
  p.SetCapability(SoftwareDisplay::D_MULTI_TEXTURE, true);
  p.SetCapability(SoftwareDisplay::D_CUBE_MAPPING, false);
  p.constantRegisters = 96;
  return p;
}

// The text pointer may be null, and building a std::string from null is undefined, so null reads
// as the empty string.
std::string S(const PString& p) { return p.Text() ? p.Text() : ""; }

// Fixture for meshes stored in a real folder. Load writes the mesh and its options afresh and
// reads them through the database; the maker records what the definition asks for and can be told
// to refuse. Tests that load more than once assign a new Maker between loads, so that its records
// cover one load.
class OldMaterials : public ::testing::Test {
 protected:
  // fopen creates a file but not its folder, so walls must exist before a test writes into it.
  void SetUp() override { ::mkdir((folder_ / "walls").c_str(), 0700); }
  // Writes walls\house.im (and its options) and loads it as resource walls\house.im of the
  // database local.
  uint32_t Load(IndexedMeshDefinitionOld& d, const OldMeshFileOptions& o, const char* options = nullptr,
                bool allowMissing = false) {
    // The mesh is rebuilt from the options on each call and overwrites the last one, so a test may
    // load different layouts in turn under the same name.
    const std::vector<uint8_t> bytes = BuildOldMeshFile(o);
    FILE* f = std::fopen((folder_ / "walls/house.im").c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    // Options left by an earlier Load in the same test would otherwise apply to this mesh too. A
    // null options argument therefore means that no options file exists.
    std::remove((folder_ / "walls/house.mesh.txt").c_str());
    if (options) {
      FILE* t = std::fopen((folder_ / "walls/house.mesh.txt").c_str(), "wb");
      std::fputs(options, t);
      std::fclose(t);
    }
    // The resource outlives a single load, so both the permission and the list are set anew;
    // without the Clear, the missing names of earlier cases would add up.
    resource_.allowMissingMaterials = allowMissing;
    resource_.missingMaterials.Clear();
    // The name is relative to the folder given to the database, with the layout's backslash. Tests
    // that pass no resource must give a full path instead.
    return d.Load(&display_, &maker_, &resource_, "walls\\house.im", 0xFFFFFFFFu);
  }
  // The stored texture has an absolute path on purpose: the loader drops c:\art and looks for
  // brick.tga in the mesh's own folder, giving walls\brick.tga.
  static OldMeshFileOptions Brick() {
    OldMeshFileOptions o;
    o.materialName = "brick";
    o.textureName = "c:\\art\\brick.tga";
    return o;
  }

  // Order of declaration matters: the database is built from the folder's path and the resource
  // holds the database's address, so each must be constructed before the one that uses it and
  // destroyed after it.
  testsupport::TempFolder folder_{"oldmat"};
  FolderDatabase database_{"local", folder_.Path()};
  Resource resource_{PString("walls\\house.im"), &database_};
  SoftwareDisplay display_{MultiTextureProfile(true)};
  Maker maker_;
  GeometryFlags flags_;
};

TEST_F(OldMaterials, NamedUnderTheDatabaseAndResourceWithTexturesBesideTheMesh) {
  IndexedMeshDefinitionOld d(flags_);
  ASSERT_EQ(Load(d, Brick()), 0u);
  ASSERT_EQ(maker_.asked.size(), 1u);
  // The parts are joined with stars: database local, resource walls\house.im, stored name brick.
  EXPECT_EQ(maker_.asked[0], "local*walls\\house.im*brick");
  ASSERT_FALSE(maker_.log.empty());
  EXPECT_EQ(maker_.log[0], "texture 1 walls\\brick.tga");
  const Material& m = *d.GetMaterials()[0];
  // Stored emissive (0.9, 1.0, 1.1) comes halved; stored shininess 0.5 of version 103 as it is.
  EXPECT_FLOAT_EQ(m.GetDisplayMaterial().emissive.g, 0.5f);
  EXPECT_FLOAT_EQ(m.GetDisplayMaterial().power, 0.5f);
  EXPECT_FLOAT_EQ(m.GetOpacity(), 0.75f);
  EXPECT_TRUE(m.IsTwoSided());
  EXPECT_EQ(S(m.GetPropertyString(PString("RustAge"))), "3");
  EXPECT_EQ(resource_.missingMaterials.Count(), 0u);
}

TEST_F(OldMaterials, MissingMaterialsAndRefusedTextures) {
  const std::string name = "local*walls\\house.im*brick";
  struct Case {
    const char* what;
    bool allow;
    // With no fallback allowed, refusal 3 becomes load result 6 and refusal 2 becomes 7. Once a
    // fallback was allowed and also refused, the result is 7 even for refusal 3, as the last case
    // shows.
    uint32_t refusal;      // the manager's answer for the stored name
    bool fallbackRefused;  // the missing-material fallback is refused as well
    uint32_t result;
    // Names in the order the maker is asked for them. The fallback is the full name with m.default
    // appended directly, so brick is followed by brickm.default.
    std::vector<std::string> asked;
  } cases[] = {
      {"unsupported by the display", false, 3, false, 6, {name}},
      {"unknown", false, 2, false, 7, {name}},
      {"allowed", true, 2, false, 0, {name, name + "m.default"}},
      {"allowed, no fallback", true, 3, true, 7, {name, name + "m.default"}},
  };
  for (const Case& c : cases) {
    maker_ = Maker();
    maker_.refusedNames = {name};
    if (c.fallbackRefused) maker_.refusedNames.insert(name + "m.default");
    maker_.refusalCode = c.refusal;
    IndexedMeshDefinitionOld d(flags_);
    ASSERT_EQ(Load(d, Brick(), nullptr, c.allow), c.result) << c.what;
    EXPECT_EQ(maker_.asked, c.asked) << c.what;
    // The refused name is listed once in each case, whether the load goes on with the fallback or
    // fails.
    ASSERT_EQ(resource_.missingMaterials.Count(), 1u) << c.what;
    EXPECT_EQ(S(resource_.missingMaterials[0]), name) << c.what;
    if (c.result == 0) {
      // The chunk then holds the fallback material, which still remembers the name that was
      // wanted.
      EXPECT_EQ(S(d.GetMaterials()[0]->GetRequestName()), name) << c.what;
    }
  }

  // A texture that cannot be set: the untextured material of the same base.
  maker_ = Maker();
  // No name is refused here, so the material itself is made and the load gets as far as setting
  // its texture. The part from m. on is then swapped: brickm.onetex becomes brickm.notex, and the
  // definition reports that name.
  maker_.refuseTextures = true;
  IndexedMeshDefinitionOld d(flags_);
  OldMeshFileOptions o = Brick();
  o.materialName = "brickm.onetex";
  ASSERT_EQ(Load(d, o), 0u);
  EXPECT_EQ(maker_.asked.back(), "local*walls\\house.im*brickm.notex");
  EXPECT_EQ(S(d.GetMaterialName(0)), "local*walls\\house.im*brickm.notex");
  // With the untextured material refused as well nothing is left to fall back on. The result is 1,
  // distinct from the 6 and 7 of a missing material.
  maker_.refusedNames = {"local*walls\\house.im*brickm.notex"};
  IndexedMeshDefinitionOld e(flags_);
  EXPECT_EQ(Load(e, o), 1u);
}

TEST_F(OldMaterials, OptionsFileBuildOptionsReachEveryChunk) {
  OldMeshFileOptions o;
  o.chunkCount = 2;
  // Influences give the mesh skinning data, which the SoftwareAnimation switch then moves from
  // hardware to the processor.
  o.tail = OldMeshFileOptions::kInfluences;
  // The cast gives both list elements one type; a bare nullptr beside a string literal would leave
  // the loop's list without a deducible type.
  for (const char* options : {static_cast<const char*>(nullptr), "version 1.0\nMesh { SoftwareAnimation = true; }"}) {
    maker_ = Maker();
    IndexedMeshDefinitionOld d(flags_);
    ASSERT_EQ(Load(d, o, options), 0u);
    EXPECT_EQ(d.GetHardwareSkinning(), options == nullptr);
    // One hint is recorded per chunk, so two hints show that the switch is not applied to the
    // first chunk alone.
    ASSERT_EQ(maker_.hints.size(), 2u);
    for (const GeometryChunkCreateHint& hint : maker_.hints)
      EXPECT_EQ((hint.options & GeometryChunkCreateHint::kProcessorSkinning) != 0, options != nullptr);
    EXPECT_EQ(d.GetBuildFlags().softwareAnimationSet, options ? 1 : 0);
  }
  // An unparsable options file fails the mesh.
  IndexedMeshDefinitionOld d(flags_);
  EXPECT_EQ(Load(d, o, "version 1.0\nMesh { = = "), 3u);
}

TEST_F(OldMaterials, MaterialEntriesOfTheOptionsFile) {
  // The stored material: shininess 0.5, opacity 0.75, two-sided, property RustAge = 3, texture
  // (1, walls\brick.tga, 0.5), diffuse (0.3, 0.4, 0.5).
  const std::string name = "local*walls\\house.im*brickm.onetex";
  // Backslashes are escaped in quoted texts of the options file.
  const std::string entry = "version 1.0\nMaterial ( \"local*walls\\\\house.im*brickm.onetex\" ) ";
  // An entry changes the fields it gives and keeps the stored ones; a new texture is added to the
  // stored one, making 2. Once an entry has extensions, its own fields are not used: Opacity stays
  // 0.75, not 0.25. The first extension the display supports applies alone, so of shininess 64, 16
  // and 8 the result is 16. A renamed material takes over the stored fields before its entry's
  // changes.
  struct Case {
    const char* what;
    std::string options;
    std::string material;
    float shininess, opacity, diffuseRed;
    bool twoSided;
    const char* rustAge;
    uint32_t textures;
    uint32_t result;
  } cases[] = {
      {"naming no material", "version 1.0\nMaterial ( wood ) { Shininess = 2; }", name, 0.5f, 0.75f, 0.3f, true, "3", 1, 0},
      {"exactly the fields given", entry + "{ Shininess = 2; Properties { RustAge = 9; } }", name, 2, 0.75f, 0.3f, true, "9", 1, 0},
      {"colours, opacity and a texture",
       entry + "{ Diffuse = 1.0, 0.0, 0.0, 1.0; Opacity = 0.25; Texture ( bump ) { Bitmap = \"b.bmp\"; } }", name, 0.5f,
       0.25f, 1.0f, true, "3", 2, 0},
      {"an unsupported extension", entry + "{ Opacity = 0.25; Extension ( D_CUBE_MAPPING ) { Shininess = 64; } }", name,
       0.5f, 0.75f, 0.3f, true, "3", 1, 0},
      {"the first supported extension",
       entry + "{ Opacity = 0.25; Extension ( D_CUBE_MAPPING ) { Shininess = 64; }\n"
               "  Extension ( D_MULTI_TEXTURE ) { Shininess = 16; } Extension ( D_MULTI_TEXTURE ) { Shininess = 8; } }",
       name, 16, 0.75f, 0.3f, true, "3", 1, 0},
      {"another material", entry + "{ Rename = \"woodm.onetex\"; Shininess = 4; }", "woodm.onetex", 4, 0.75f, 0.3f, true,
       "3", 1, 0},
      {"another material that cannot be made", entry + "{ Rename = \"nonem.onetex\"; }", name, 0, 0, 0, true, "", 0, 6},
  };
  for (const Case& c : cases) {
    maker_ = Maker();
    // Refused in each case, but asked for only by the last one, whose Rename points to it.
    maker_.refusedNames = {"nonem.onetex"};
    OldMeshFileOptions o = Brick();
    o.materialName = "brickm.onetex";
    IndexedMeshDefinitionOld d(flags_);
    ASSERT_EQ(Load(d, o, c.options.c_str()), c.result) << c.what;
    // A failed load leaves no material to examine, so the values in that row are mere fillers.
    if (c.result) continue;
    const Material& m = *d.GetMaterials()[0];
    EXPECT_EQ(S(m.GetName()), c.material) << c.what;
    // After a rename the material has the new name, while its request name stays the one derived
    // from the mesh.
    if (c.material != name) {
      EXPECT_EQ(S(m.GetRequestName()), name) << c.what;
    }
    EXPECT_FLOAT_EQ(m.GetDisplayMaterial().power, c.shininess) << c.what;
    EXPECT_FLOAT_EQ(m.GetOpacity(), c.opacity) << c.what;
    EXPECT_FLOAT_EQ(m.GetDisplayMaterial().diffuse.r, c.diffuseRed) << c.what;
    EXPECT_EQ(m.IsTwoSided(), c.twoSided) << c.what;
    EXPECT_EQ(S(m.GetPropertyString(PString("RustAge"))), c.rustAge) << c.what;
    EXPECT_EQ(m.GetTextureList().Count(), c.textures) << c.what;
    // The definition's list for the chunk must agree with the material's own, including a texture
    // added by the options.
    EXPECT_EQ(d.GetMaterialTextures(0).Count(), c.textures) << c.what;
  }
}

// Fixture for text descriptions, which are loaded by full path and without a resource. Unlike
// Load, LoadText leaves walls/house.mesh.txt alone, so a test that wants options writes them there
// before calling it.
class OldText : public OldMaterials {
 protected:
  // The maker is a parameter so that a test can pass null.
  uint32_t LoadText(IndexedMeshDefinitionOld& d, const std::string& text, MeshMaterialMaker* maker) {
    const std::string path = folder_ / "walls/house.txt";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return d.LoadText(&display_, maker, nullptr, path.c_str());
  }
};

// The options file is applied to every chunk of a text description as its material is made:
// its "Mesh" switches, and to each chunk the first entry naming its material (later entries of
// the name apply to no chunk; chunks of one name share their entry). Thousands of chunks on one
// definition, loaded again with another options file, then with a damaged one.
TEST_F(OldText, OptionsEntriesReachEveryChunkOfATextDescription) {
  // Chunk k gets name k % 500, so each name is shared by four chunks.
  constexpr int kChunks = 2000, kNames = 500;
  // The m. in the name marks it as decorated already, so it is kept without a prefix and the
  // number can be read back from it below.
  const auto name = [](int j) { return "n" + std::to_string(j) + "m.onetex"; };
  const std::string scene = meshtest::ManyMaterialsScene(kChunks, [&](int k) { return name(k % kNames); });
  const auto writeOptions = [&](const std::string& text) {
    FILE* f = std::fopen((folder_ / "walls/house.mesh.txt").c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  };
  // Each load's shininess of name j; the first load switches software lighting on, the second
  // dynamic vertices.
  const auto shininess = [](int load, int j) { return float(load * 10000 + j + 1); };
  // Declared outside the loop so that the second load runs on a definition that still holds the
  // first one's results.
  IndexedMeshDefinitionOld d(flags_);
  for (int load = 0; load < 2; ++load) {
    std::string options =
        std::string("version 1.0\nMesh { ") + (load ? "DynamicVertex" : "SoftwareLighting") + " = true; }\n";
    // The first round writes the entries that must win, the second repeats each name with a value
    // that must not appear. Names run downwards, so an entry's place in the file does not match
    // its chunk's.
    for (int round = 0; round < 2; ++round)
      for (int j = kNames - 1; j >= 0; --j) {
        // Load 0 gives 1 to 500 and load 1 gives 10001 to 10500, so a value kept from the earlier
        // load would show, as would 77777. All are whole numbers that a float holds exactly, hence
        // the plain equality below.
        const float value = round ? 77777.0f : shininess(load, j);
        options += meshtest::MaterialEntry(name(j), "Shininess = " + std::to_string(value) + ";");
      }
    writeOptions(options);
    maker_ = Maker();
    ASSERT_EQ(LoadText(d, scene, &maker_), 0u) << load;
    ASSERT_EQ(d.GetMaterials().Count(), uint32_t(kChunks)) << load;
    for (uint32_t c = 0; c < d.GetMaterials().Count(); ++c) {
      const Material& m = *d.GetMaterials()[c];
      const std::string text = S(m.GetName());
      ASSERT_EQ(text.front(), 'n') << c;
      // stoi stops at the first character that is no digit: n12m.onetex gives 12.
      EXPECT_EQ(m.GetDisplayMaterial().power, shininess(load, std::stoi(text.substr(1)))) << text << " load " << load;
    }
    // The second options file does not mention SoftwareLighting, yet the flag is still set after
    // it: switches from earlier loads stay on the definition, and new ones join them.
    EXPECT_EQ(d.GetBuildFlags().softwareLightingSet, 1) << load;
    EXPECT_EQ(d.GetBuildFlags().dynamicVertexSet, load == 1 ? 1 : 0) << load;
  }
  // The description itself is still good; damaged options alone fail the load.
  writeOptions("version 1.0\nMesh { = = ");
  maker_ = Maker();
  EXPECT_EQ(LoadText(d, scene, &maker_), 3u);
}

TEST_F(OldText, ResultsOfTextDescriptions) {
  const std::string scene = fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{});
  // Codes: 2 for a file that is not there, 3 for text that does not parse and also for text that
  // parses but describes no scene, 5 when there is no maker.
  IndexedMeshDefinitionOld missing(flags_);
  EXPECT_EQ(missing.LoadText(&display_, &maker_, nullptr, (folder_ / "none.txt").c_str()), 2u);
  IndexedMeshDefinitionOld broken(flags_);
  EXPECT_EQ(LoadText(broken, "version 1.0\nScenes { Scene { ", &maker_), 3u);
  IndexedMeshDefinitionOld empty(flags_);
  EXPECT_EQ(LoadText(empty, "version 1.0\n", &maker_), 3u);
  IndexedMeshDefinitionOld noMaker(flags_);
  EXPECT_EQ(LoadText(noMaker, scene, nullptr), 5u);
}

TEST_F(OldText, TextDescriptionsBecomeChunksBonesAndPoints) {
  std::string scene = fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{});
  // The second material is named as a decorated name already.
  const std::string from = "Name = mat1;";
  // If the generator stopped writing this field, find would return npos and replace would throw,
  // so the test cannot pass on an unchanged scene.
  scene.replace(scene.find(from), from.size(), "Name = \"foo.m.onetex\";");
  IndexedMeshDefinitionOld d(flags_);
  ASSERT_EQ(LoadText(d, scene, &maker_), 0u);
  ASSERT_EQ(d.GetNumChunks(), 2u);
  const std::string first = S(d.GetMaterialName(0));
  EXPECT_EQ(first.rfind("*house*", 0), 0u) << first;
  EXPECT_NE(first.find("*mat0*m.onetex"), std::string::npos) << first;
  // The part between the resource and mat0 is left open. Seven characters of *house* are skipped
  // and the distance to the next star is that part's length, so the sum proves that the name holds
  // nothing more. A middle part of 5 would give 7 + 5 + 14 = 26.
  EXPECT_EQ(first.size(), std::string("*house*").size() + first.substr(7).find('*') + std::string("*mat0*m.onetex").size());
  EXPECT_EQ(S(d.GetMaterialName(1)), "foo.m.onetex");
  EXPECT_EQ(d.GetNumBones(), 3u);
  ASSERT_NE(d.GetRootBone(), nullptr);
  EXPECT_EQ(S(d.GetRootBone()->GetName()), "bone0");
  EXPECT_EQ(d.GetNumAttachments(), 1u);
  EXPECT_EQ(S(d.GetAttachmentName(0)), "aTop");
  EXPECT_EQ(d.GetBoundsMax().x, 4.0f);
  EXPECT_EQ(d.GetBoundsMax().y, 4.0f);
  EXPECT_GT(d.GetTotalVertices(), 0u);

  // A bone naming itself as parent hangs under the root.
  std::string looped = fixtures::GenerateSceneDescription(fixtures::SceneDescriptionOptions{});
  const std::string two = "Name = bone2; ParentId = 1;";
  // Only the parent changes, from 1 to the bone's own id.
  looped.replace(looped.find(two), two.size(), "Name = bone2; ParentId = 2;");
  IndexedMeshDefinitionOld e(flags_);
  ASSERT_EQ(LoadText(e, looped, &maker_), 0u);
  ASSERT_NE(e.GetRootBone(), nullptr);
  // The search starts at the root, so it also shows that the bone was not left outside the tree.
  const Particle* bone2 = e.GetRootBone()->FindByName(PString("bone2"));
  ASSERT_NE(bone2, nullptr);
  EXPECT_EQ(bone2->GetParent(), e.GetRootBone());
}

TEST_F(OldText, ASavedMeshReadsBackTheSame) {
  // The mesh is given two chunks, texture coordinates, influences and attachments, so that each of
  // these parts of the layout is written and read at least once.
  OldMeshFileOptions o;
  o.chunkCount = 2;
  o.geometryVersion = 104;
  o.textureSets = 1;
  o.tail = OldMeshFileOptions::kInfluences;
  o.attachments = true;
  IndexedMeshDefinitionOld d(flags_);
  ASSERT_EQ(Load(d, o), 0u);
  const std::string out = folder_ / "walls/saved.im";
  {
    File file;
    ASSERT_FALSE(file.Open(out.c_str(), File::kModeWrite).Failed());
    ASSERT_EQ(d.Save(file), 0u);
    file.Close();
  }
  IndexedMeshDefinitionOld back(flags_);
  // No resource is given, so the database and resource parts of the material names are empty,
  // which is where the two leading stars below come from.
  ASSERT_EQ(back.Load(&display_, &maker_, nullptr, out.c_str(), 0xFFFFFFFFu), 0u);
  ASSERT_EQ(back.GetNumChunks(), 2u);
  for (uint32_t c = 0; c < 2; ++c) {
    // Must hold before the queries below, which write into arrays sized for four vertices.
    ASSERT_EQ(back.GetNumVertices(c), 4u);
    float a[4][3], b[4][3];
    // The stride is in bytes: 12 for three packed floats, 8 for two, 4 for one colour. With no
    // gaps between elements, memcmp can compare whole arrays, and it demands identical bits.
    d.GetPositions(c, StridedDestination{12, a});
    back.GetPositions(c, StridedDestination{12, b});
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << c;
    d.GetNormals(c, StridedDestination{12, a});
    back.GetNormals(c, StridedDestination{12, b});
    EXPECT_EQ(std::memcmp(a, b, sizeof a), 0) << c;
    float ua[4][2], ub[4][2];
    d.GetTextureCoordinates(c, 0, StridedDestination{8, ua});
    back.GetTextureCoordinates(c, 0, StridedDestination{8, ub});
    EXPECT_EQ(std::memcmp(ua, ub, sizeof ua), 0) << c;
    // Two triangles of three indices; the face normals below are likewise for two faces.
    uint16_t ia[6], ib[6];
    d.GetIndices(c, ia);
    back.GetIndices(c, ib);
    EXPECT_EQ(std::memcmp(ia, ib, sizeof ia), 0) << c;
    float fa[2][3], fb[2][3];
    d.GetFaceNormals(c, &fa[0][0]);
    back.GetFaceNormals(c, &fb[0][0]);
    EXPECT_EQ(std::memcmp(fa, fb, sizeof fa), 0) << c;
    uint32_t ca[4], cb[4];
    // A chunk without colours is written white and comes back with white colours.
    d.GetColours(c, StridedDestination{4, ca}, 0xFFFFFFFFu, true);
    back.GetColours(c, StridedDestination{4, cb}, 0xFFFFFFFFu, true);
    EXPECT_EQ(std::memcmp(ca, cb, sizeof ca), 0) << c;
  }
  ASSERT_EQ(back.GetNumBones(), 2u);
  EXPECT_EQ(S(back.GetBoneName(1)), "arm");
  EXPECT_EQ(S(back.GetBoneParentName(1)), "root");
  EXPECT_EQ(back.GetNumBoneInfluences(1, 0), 2u);
  Brov::GeometryDefinitionBaseOld::BoneInfluence inf[2];
  back.GetBoneInfluences(1, 0, inf);
  EXPECT_EQ(inf[1].vertex, 2u);
  EXPECT_EQ(inf[1].offset[2], 2.0f);
  ASSERT_EQ(back.GetNumAttachments(), 1u);
  EXPECT_EQ(S(back.GetAttachmentName(0)), "aLight");
  EXPECT_EQ(back.GetAttachmentPosition(0).z, 6.0f);
  // Materials as the reader makes them: the stored name kept (it has "m."), prefixed again;
  // the emissive halved once more; the texture named for the output file's folder.
  EXPECT_EQ(S(back.GetMaterialName(0)), "**local*walls\\house.im*m.onetex");
  EXPECT_FLOAT_EQ(back.GetMaterials()[0]->GetDisplayMaterial().emissive.g, 0.25f);
  ASSERT_EQ(back.GetMaterialTextures(0).Count(), 1u);
  EXPECT_EQ(S(back.GetMaterialTextures(0)[0].name), "t.texture");

  // The body alone is what follows the container header of a whole file.
  const std::string body = folder_ / "walls/body.bin";
  {
    File file;
    ASSERT_FALSE(file.Open(body.c_str(), File::kModeWrite).Failed());
    ASSERT_EQ(d.SaveBody(file), 0u);
    file.Close();
  }
  auto bytesOf = [](const std::string& path) {
    std::vector<uint8_t> b;
    FILE* f = std::fopen(path.c_str(), "rb");
    // The character is kept in an int so that a byte 0xFF differs from EOF. A file that cannot be
    // opened gives an empty vector, which the size check then reports.
    for (int c; f && (c = std::fgetc(f)) != EOF;) b.push_back(static_cast<uint8_t>(c));
    if (f) std::fclose(f);
    return b;
  };
  const std::vector<uint8_t> whole = bytesOf(out), part = bytesOf(body);
  // The header takes 12 bytes and starts with JIRF. The check also keeps the last comparison
  // inside both buffers.
  ASSERT_EQ(whole.size(), part.size() + 12);
  EXPECT_EQ(std::memcmp(whole.data(), "JIRF", 4), 0);
  EXPECT_EQ(std::memcmp(whole.data() + 12, part.data(), part.size()), 0);

  // A file that fails while it is written answers 1.
  File readOnly;
  // The file exists and opens, but only for reading, so it is the writes inside Save that fail.
  ASSERT_FALSE(readOnly.Open(body.c_str(), File::kModeRead).Failed());
  EXPECT_EQ(d.Save(readOnly), 1u);
}

// A loaded strip or fan is saved as the list of the triangles it draws; a mesh of lines, which
// the layout cannot describe as triangles, is not saved.
TEST_F(OldText, StripsAreSavedAsTheirTrianglesAndLinesAreRefused) {
  // The stored indices begin 0, 1, 2, 0 and two triangles are drawn. A strip's second triangle
  // uses 1, 2, 0 with its winding turned, giving 2, 1, 0. A fan's second one joins the first index
  // to the third and fourth, giving 0, 2, 0. Repeated corners are kept, so the triangle count
  // stays 2.
  struct Case {
    const char* what;
    uint32_t primitiveCode;
    uint32_t saved;
    std::vector<uint16_t> indices;  // read back from the saved file
  } cases[] = {
      {"list", 4, 0, {0, 1, 2, 0, 2, 3}},
      {"strip", 8, 0, {0, 1, 2, 2, 1, 0}},
      {"fan", 16, 0, {0, 1, 2, 0, 2, 0}},
      {"lines", 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OldMeshFileOptions o;
    o.primitiveCode = c.primitiveCode;
    o.weightsPerVertex = 0;
    IndexedMeshDefinitionOld d(flags_);
    // Lines load like the others; they are refused only when saved.
    ASSERT_EQ(Load(d, o), 0u);
    const std::string out = folder_ / "walls/saved.im";
    {
      File file;
      ASSERT_FALSE(file.Open(out.c_str(), File::kModeWrite).Failed());
      ASSERT_EQ(d.Save(file), c.saved);
      file.Close();
    }
    // A refused save leaves nothing to read back.
    if (c.saved != 0) continue;
    IndexedMeshDefinitionOld back(flags_);
    ASSERT_EQ(back.Load(&display_, &maker_, nullptr, out.c_str(), 0xFFFFFFFFu), 0u);
    ASSERT_EQ(back.GetNumChunks(), 1u);
    // The original kind is not restored: strips and fans come back as lists too.
    EXPECT_EQ(back.GetGeometryType(0), Material::GT_TRIANGLE_LIST);
    EXPECT_EQ(back.GetNumPrimitives(0), 2u);
    ASSERT_EQ(back.GetNumIndices(0), c.indices.size());
    std::vector<uint16_t> indices(c.indices.size());
    back.GetIndices(0, indices.data());
    EXPECT_EQ(indices, c.indices);
  }
}

}  // namespace
