// Text mesh definitions: a generated scene description becomes bones, points, material
// records, filled chunks, the influence mesh and the box; skeleton faults answer 3.
#include "brov/model/IndexedMeshTxtDefinition.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>
#include <sys/stat.h>

#include "FakeMeshMaterialMaker.h"
#include "ManyMaterialsScene.h"
#include "SceneDescriptionGenerator.h"
#include "TempFolder.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/model/InfluenceMesh.h"
#include "brov/model/ParticleBone.h"
#include "brov/scene/AttachmentPoint.h"

using Brov::IndexedMeshTxtDefinition;
using fixtures::GenerateSceneDescription;
using fixtures::SceneDescriptionOptions;

namespace {

void Replace(std::string& s, const std::string& from, const std::string& to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
}

class TextMesh : public ::testing::Test {
 protected:
  void SetUp() override { Brov::IndexedMeshDefinition::ResetPaletteCapacityForTests(); }
  uint32_t Load(IndexedMeshTxtDefinition& d, const std::string& text) {
    ::mkdir((folder_ / "meshes").c_str(), 0700);
    const std::string path = folder_ / "meshes/engine.imtxt";
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
    return d.LoadText(&display_, &maker_, path.c_str());
  }
  // Writes the options file beside the mesh ("mesh.txt").
  void WriteOptions(const std::string& text) {
    ::mkdir((folder_ / "meshes").c_str(), 0700);
    FILE* f = std::fopen((folder_ / "meshes/engine.mesh.txt").c_str(), "wb");
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  testsupport::TempFolder folder_{"textmesh"};
  Brov::SoftwareDisplay display_;
  meshtest::FakeMaker maker_;
};

}  // namespace

TEST_F(TextMesh, BuildsTheWholeDefinition) {
  IndexedMeshTxtDefinition d;
  ASSERT_EQ(Load(d, GenerateSceneDescription(SceneDescriptionOptions{})), 0u);
  EXPECT_EQ(d.GetPosition().x, 0.0f);
  EXPECT_EQ(d.GetOrientation().w, 1.0f);
  EXPECT_EQ(d.GetOrientation().x, 0.0f);
  ASSERT_EQ(d.GetMaterials().Count(), 2u);
  const std::string name = d.GetMaterials()[1]->name.Text();
  EXPECT_EQ(name.rfind("*engine*", 0), 0u) << name;
  EXPECT_NE(name.find("*mat1*m.onetex"), std::string::npos) << name;
  EXPECT_EQ(name.size(), std::string("*engine*").size() + name.substr(8).find('*') + std::string("*mat1*m.onetex").size());
  EXPECT_STREQ(d.GetMaterials()[1]->textures[0].fileName.Text(), "grid.bmp");
  EXPECT_EQ(d.GetMaterials()[1]->opacity, 0.875f);
  ASSERT_EQ(d.GetChunks().Count(), 2u);
  ASSERT_EQ(d.GetBones().Count(), 3u);
  EXPECT_EQ(d.GetBones()[2]->GetParent(), d.GetBones()[1]);
  ASSERT_NE(d.GetInfluence(), nullptr);
  // The 4 x 4 grid spans (0, 0) to (4, 4) on z = 0.
  EXPECT_EQ(d.GetBounds().centre.x, 2.0f);
  EXPECT_EQ(d.GetBounds().centre.y, 2.0f);
  EXPECT_EQ(d.GetBounds().extents[0], 2.0f);
  EXPECT_EQ(d.GetBounds().extents[2], 0.0f);
  ASSERT_EQ(d.GetReferencePoints().Count(), 1u);
  EXPECT_STREQ(d.GetReferencePoints()[0].name.Text(), "aTop");
}

TEST_F(TextMesh, AttachmentNames) {
  SceneDescriptionOptions o;
  o.bones = 2;
  std::string text = GenerateSceneDescription(o);
  Replace(text, "Name = bone0;", "Name = bWheel;");
  Replace(text, "Name = bone1;", "Name = bDoor;");
  std::string points;
  int id = 1;
  for (const char* n : {"aWheel/hook", "AWheel", "aDoor/", "aLamp", "aLamp/bulb", "lamp", ""})
    points += "Node (Attachment) { Id = " + std::to_string(id++) + "; Name = \"" + n + "\"; Position = 0.0, 0.0, 1.0; }\n";
  Replace(text, "Node (Attachment) { Id = 1; Name = aTop; Position = 0.0, 0.0, 1.0; }\n", points);
  IndexedMeshTxtDefinition d;
  ASSERT_EQ(Load(d, text), 0u);
  Brov::ParticleBone* wheel = d.GetBones()[0];
  Brov::ParticleBone* door = d.GetBones()[1];
  for (auto [bone, point] : {std::pair{wheel, "hook"}, {wheel, "AWheel"}}) {
    Brov::Particle* p = bone->FindByName(Brov::PString(point));
    ASSERT_NE(p, nullptr) << point;
    EXPECT_EQ(p->GetParent(), bone) << point;
  }
  bool unnamedUnderDoor = false;
  for (auto it = door->First(); it != door->End(); ++it) {
    const char* n = (*it)->GetName().Text();
    if ((*it)->GetID() == Brov::AttachmentPoint::kTypeId && (!n || !*n)) unnamedUnderDoor = true;
  }
  EXPECT_TRUE(unnamedUnderDoor);
  ASSERT_EQ(d.GetReferencePoints().Count(), 4u);
  const char* expected[] = {"aLamp", "bulb", "lamp", ""};
  for (uint32_t i = 0; i < 4; ++i) {
    const char* n = d.GetReferencePoints()[i].name.Text();
    EXPECT_STREQ(n ? n : "", expected[i]) << i;
  }
}

TEST_F(TextMesh, Skeletons) {
  struct Case {
    const char* what;
    const char* parents[3];
    uint32_t result;
  } cases[] = {
      {"child first", {"1", "-1", "1"}, 0},
      {"own parent", {"-1", "1", "1"}, 3},
      {"two roots", {"-1", "-1", "1"}, 3},
      {"each other's parent beside a root", {"-1", "2", "1"}, 3},
  };
  for (const Case& c : cases) {
    std::string text = GenerateSceneDescription(SceneDescriptionOptions{});
    for (int b = 0; b < 3; ++b)
      Replace(text, "Id = " + std::to_string(b) + "; Name = bone" + std::to_string(b) + "; ParentId = " + std::to_string(b - 1),
              "Id = " + std::to_string(b) + "; Name = bone" + std::to_string(b) + "; ParentId = " + c.parents[b]);
    IndexedMeshTxtDefinition d;
    EXPECT_EQ(Load(d, text), c.result) << c.what;
    if (c.result == 0) {
      EXPECT_EQ(d.GetRootBone(), d.GetBones()[1]) << c.what;
      EXPECT_EQ(d.GetBones()[0]->GetParent(), d.GetBones()[1]) << c.what;
    }
  }
}

TEST_F(TextMesh, WithoutBonesNoInfluenceMesh) {
  SceneDescriptionOptions o;
  o.bones = 0;
  IndexedMeshTxtDefinition d;
  ASSERT_EQ(Load(d, GenerateSceneDescription(o)), 0u);
  EXPECT_EQ(d.GetMaxChunkBones(), 0u);
  EXPECT_EQ(d.GetInfluence(), nullptr);
  IndexedMeshTxtDefinition e;
  EXPECT_EQ(e.LoadText(&display_, &maker_, (folder_ / "missing.imtxt").c_str()), 2u);
  IndexedMeshTxtDefinition f;
  EXPECT_EQ(Load(f, "version 1.0\nScenes { Scene { } }\n"), 3u) << "no geometry";
}

TEST_F(TextMesh, MaterialNamesAndShininess) {
  std::string text = GenerateSceneDescription(SceneDescriptionOptions{});
  Replace(text, "Name = mat0; Opacity", "Name = brass.m.onetex; Shininess = 0.25; Opacity");
  IndexedMeshTxtDefinition d;
  ASSERT_EQ(Load(d, text), 0u);
  EXPECT_STREQ(d.GetMaterials()[0]->name.Text(), "brass.m.onetex") << "a decorated name is kept";
  EXPECT_EQ(d.GetMaterials()[0]->shininess, 32.0f);
  EXPECT_EQ(maker_.asked.front(), "brass.m.onetex");
}

// Material entries of the options file configure the records of their name: each record by the
// first entry naming it, the next entry of a name the next record of that name, entries past
// the last record of a name and entries naming no record nothing. Thousands of records, three
// of each name, the entries of the names interleaved.
TEST_F(TextMesh, MaterialEntriesConfigureTheRecordsOfTheirNameInOrder) {
  constexpr int kNames = 1000, kRecordsPerName = 3;
  const auto name = [](int j) { return "n" + std::to_string(j) + "m.onetex"; };
  const std::string scene =
      meshtest::ManyMaterialsScene(kNames * kRecordsPerName, [&](int k) { return name(k % kNames); });
  // Round r names every name once, in a stirred order, with shininess r * kNames + j + 1; the
  // last round finds no record left. Entries of other names and of the empty name between.
  std::string options = "version 1.0\n";
  for (int r = 0; r <= kRecordsPerName; ++r)
    for (int i = 0; i < kNames; ++i) {
      const int j = (i * 7 + r * 13) % kNames;
      options += meshtest::MaterialEntry(name(j), "Shininess = " + std::to_string(r * kNames + j + 1) + ";");
      if (i % 100 == 0) {
        options += meshtest::MaterialEntry("ghostm.onetex", "Shininess = 99999;");
        options += meshtest::MaterialEntry("", "Shininess = 88888;");
      }
    }
  WriteOptions(options);
  IndexedMeshTxtDefinition d;
  ASSERT_EQ(Load(d, scene), 0u);
  ASSERT_EQ(d.GetMaterials().Count(), uint32_t(kNames * kRecordsPerName));
  // The records of a name in their order take the rounds in order.
  std::vector<int> seen(kNames, 0);
  for (uint32_t m = 0; m < d.GetMaterials().Count(); ++m) {
    const auto& record = *d.GetMaterials()[m];
    const std::string text = record.name.Text() ? record.name.Text() : "";
    ASSERT_EQ(text.front(), 'n') << m;
    const int j = std::stoi(text.substr(1));
    ASSERT_LT(j, kNames) << m;
    const int r = seen[j]++;
    EXPECT_TRUE(record.configured) << text;
    EXPECT_EQ(record.shininess, float(r * kNames + j + 1)) << text << " record " << r << " of its name";
  }
  for (int j = 0; j < kNames; ++j) EXPECT_EQ(seen[j], kRecordsPerName) << name(j);
}

// An entry's properties and maps merge into its record: a property given again replaces the
// value of the first of its name, in place, and a new name is added at the end; a map the
// same, by its type. Thousands of properties, most of them given more than once.
TEST_F(TextMesh, PropertiesAndMapsOfAnEntryMergeIntoTheRecordInOrder) {
  constexpr int kGiven = 3000, kDistinct = 700;
  const std::string scene = meshtest::ManyMaterialsScene(1, [](int) { return std::string("brassm.onetex"); });
  std::string body = "Properties {";
  for (int k = 0; k < kGiven; ++k) body += " P" + std::to_string(k % kDistinct) + " = " + std::to_string(k) + ";";
  body += " } Texture ( diffuse ) { Bitmap = \"d1.bmp\"; } Texture ( bump ) { Bitmap = \"b1.bmp\"; Amount = 0.5; }"
          " Texture ( diffuse ) { Bitmap = \"d2.bmp\"; } Texture ( bump ) { Bitmap = \"b2.bmp\"; Amount = 0.25; }";
  WriteOptions("version 1.0\n" + meshtest::MaterialEntry("brassm.onetex", body));
  IndexedMeshTxtDefinition d;
  ASSERT_EQ(Load(d, scene), 0u);
  ASSERT_EQ(d.GetMaterials().Count(), 1u);
  const auto& record = *d.GetMaterials()[0];
  ASSERT_EQ(record.properties.Count(), uint32_t(kDistinct));
  for (int p = 0; p < kDistinct; ++p) {
    // The last k of that remainder below kGiven.
    const int last = p + (kGiven - 1 - p) / kDistinct * kDistinct;
    EXPECT_STREQ(record.properties[p].name.Text(), ("P" + std::to_string(p)).c_str()) << p;
    EXPECT_STREQ(record.properties[p].value.Text(), std::to_string(last).c_str()) << p;
  }
  // The description's diffuse map takes the last diffuse file; the bump map is added once, with
  // the amount of the first that added it and the file of the last.
  ASSERT_EQ(record.textures.Count(), 2u);
  EXPECT_STREQ(record.textures[0].fileName.Text(), "d2.bmp");
  EXPECT_STREQ(record.textures[1].fileName.Text(), "b2.bmp");
  EXPECT_EQ(record.textures[1].amount, 0.5f);
  EXPECT_NE(record.textures[0].mapType, record.textures[1].mapType);
}
