// The built-in plugin list: its tables, and how the registry runs it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "BuiltInPlugins.h"
#include "brov/hub/PluginGroup.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/PluginType.h"

namespace fs = std::filesystem;
using Brov::PluginSystem;
using Brov::PluginType;
using Brov::PString;
using Brov::UId;

namespace {

// One expected table row, written out here so that the plug-in's tables are checked against
// separate values.
struct Row {
  const char* className;
  const char* name;
  const char* classId;
};

const Row kMaterials[] = {
    {"Brov::FerroxBumpGlossMaterialPlugin", "tbumpgloss", "F7478888-C721-48AB-B3C0-19621E66554E"},
    {"Brov::FerroxBumpMaterialPlugin", "tbumptex", "E34011F3-C721-48ba-B3C0-19621E408CBD"},
    {"Brov::FerroxGlossRustMaterialPlugin", "tglossrust", "AFCA4E1B-811A-56EE-89E4-CAB13F9B6712"},
    {"Brov::FerroxMultiPFXMaterialPlugin", "tmpfx", "643AFE90-426A-46EE-C19F-FFA0A471ABD7"},
    {"Brov::OneTextureMaterialPlugin", "onetex", "45DBFE90-6DE6-46dd-B37F-F3F0A471E068"},
    {"Brov::NoTextureMaterialPlugin", "notex", "F9DE4A98-FDF1-459b-BBD4-F4BD2FD034EB"},
    {"Brov::GlossMaterialPlugin", "gloss", "2F5C2951-4808-493b-ACF5-2E9D26963B05"},
    {"Brov::ReflectiveMaterialPlugin", "reflect", "F1AA4E1B-761A-40dd-89E4-B2B13F9B679B"},
};

// Order matters, as rows are compared by index. Names may share a class and identifier, as "tga",
// "bmp" and "jpg" do, so the name is what tells such rows apart.
const Row kResourceTypes[] = {
    {"Brov::TextureResource", "texture", "07DACCA0-2424-11d5-9AD9-0001025364B8"},
    {"Brov::AsciiTextureResource", "texture.txt", "75E05E60-4C54-11d5-9AE6-0001025364B8"},
    {"Brov::BitmapResource", "tga", "4C414E81-BBDA-11d4-9AD7-0001025364B8"},
    {"Brov::BitmapResource", "bmp", "4C414E81-BBDA-11d4-9AD7-0001025364B8"},
    {"Brov::BitmapResource", "jpg", "4C414E81-BBDA-11d4-9AD7-0001025364B8"},
    {"Brov::BitmapResource", "tga-tex", "10289D60-1FB0-11d5-9AD9-0001025364B8"},
    {"Brov::BitmapResource", "bmp-tex", "10289D60-1FB0-11d5-9AD9-0001025364B8"},
    {"Brov::BitmapResource", "jpg-tex", "10289D60-1FB0-11d5-9AD9-0001025364B8"},
    {"Brov::IndexedMeshResource", "im", "1FB69C26-D9B8-443e-9841-CF24C109C42C"},
    {"Brov::IndexedMeshLODResource", "lm", "C26379F3-FC4A-4de2-908C-E24CD669EF87"},
    {"Brov::IndexedMeshLODResource", "lm.txt", "C26379F3-FC4A-4de2-908C-E24CD669EF87"},
    {"Brov::AnimationResource", "kin", "4C414E8B-BBDA-11d4-9AD7-0001025364B8"},
    {"Brov::AnimationTxtResource", "kintxt", "4C414E8D-BBDA-11d4-9AD7-0001025364B8"},
    {"FerroxIndexedMeshResource", "ferrox.im", "B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6"},
    {"FerroxIndexedMeshLODResource", "ferrox.lm.txt", "8FCC40D7-8BDD-4d14-B528-65692F5DF710"},
    {"FerroxIndexedMeshLODResource", "ferrox.lm", "8FCC40D7-8BDD-4d14-B528-65692F5DF710"},
};

// A type that a test maker makes under a test name and identifier.
class TestType : public PluginType {
 public:
  TestType(const PString& name, const UId& classId, const UId& groupId) : PluginType(name, classId, groupId) {}
};

// Counts the maker's calls across list runs; SetUp sets it back to zero for each test.
int g_made = 0;
// The new object is not kept here: the tests reach it through the registry, by identifier or by
// group.
void MakeTestType(const PString& name, const UId& classId, const UId& groupId) {
  ++g_made;
  new TestType(name, classId, groupId);
}

const char kTestId[] = "5A1E0B01-0000-4000-8000-00000000B001";
const char kTestId2[] = "5A1E0B02-0000-4000-8000-00000000B002";
// Two of the three rows have makers, so one run of the list adds 2 to g_made. The last row reuses
// the identifier of the skipped one, which is free because that row makes nothing.
const kelpatch::BuiltInPluginRow kTestRows[] = {
    {"TestType", "kelpatch-test", kTestId, &MakeTestType},
    {"TestType", "kelpatch-none", kTestId2, nullptr},  // no maker: left out
    {"TestType", "kelpatch-test2", kTestId2, &MakeTestType},
};
void TestList() { kelpatch::MakeBuiltInPlugins(kTestRows, std::size(kTestRows), kelpatch::kResourceFactoryGroupText); }

class BuiltInPlugins : public ::testing::Test {
 protected:
  // Gives the registry a program folder of its own, holding a plugins.ini that names the test rows
  // and the material rows. The process id in the folder's name keeps test programs running side by
  // side apart, and removing the folder first clears what an earlier run left.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("kelpatch-plugins-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    std::ofstream list(folder_ / "plugins.ini");
    for (const auto& row : kTestRows)
      list << "+Plugin=*:" << row.name << ":" << row.classId << ":" << kelpatch::kResourceFactoryGroupText << "\n";
    for (const Row& row : kMaterials)
      list << "+Plugin=*:" << row.name << ":" << row.classId << ":" << kelpatch::kMaterialGroupText << "\n";
    // Closing writes out the buffered lines before the registry is pointed at the folder.
    list.close();
    PluginSystem::SetProgramFolder(folder_.c_str());
    g_made = 0;
  }
  // The static list and program folder are process-wide settings, so they are cleared before the
  // next test; the folder is deleted only once the registry no longer points to it.
  void TearDown() override {
    PluginSystem::SetStaticPluginList(nullptr);
    PluginSystem::SetProgramFolder(nullptr);
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

// Compares both built-in tables with the expected rows, position by position, without making a
// registry.
TEST_F(BuiltInPlugins, TablesHoldTheRowsInOrder) {
  struct Table {
    const kelpatch::BuiltInPluginRow* rows;
    size_t count;
    const Row* expected;
    size_t expectedCount;
  };
  const Table tables[] = {
      {kelpatch::MaterialPluginTable(), kelpatch::kMaterialPluginRows, kMaterials, std::size(kMaterials)},
      {kelpatch::ResourceTypeTable(), kelpatch::kResourceTypeRows, kResourceTypes, std::size(kResourceTypes)},
  };
  for (const Table& t : tables) {
    // Stops the test on a count mismatch, since the loop below indexes both arrays with one count.
    ASSERT_EQ(t.count, t.expectedCount);
    for (size_t i = 0; i < t.count; ++i) {
      SCOPED_TRACE(t.expected[i].name);
      EXPECT_STREQ(t.rows[i].className, t.expected[i].className);
      EXPECT_STREQ(t.rows[i].name, t.expected[i].name);
      EXPECT_TRUE(UId(t.rows[i].classId) == UId(t.expected[i].classId));
      // Two texts that both gave a zero identifier would pass the comparison above, so zero is
      // ruled out separately.
      EXPECT_FALSE(UId(t.rows[i].classId).IsZero());
    }
  }
}

// Runs the real list and checks each row both ways: a row with a maker must have a type of its
// name and identifier in its group, and a row without one must have none.
TEST_F(BuiltInPlugins, RegistryHoldsTheRowsWhoseMakersExist) {
  PluginSystem::SetStaticPluginList(&GetStaticPluginList);
  // A live type of the test's own holds the registry up while the rows are checked; deleting it at
  // the end is what lets the registry go.
  auto* keeper = new TestType(PString("keeper"), UId("5A1E0BFF-0000-4000-8000-00000000BFFF"), UId());
  PluginSystem* registry = PluginSystem::Get();
  ASSERT_NE(registry, nullptr);
  struct Group {
    const kelpatch::BuiltInPluginRow* rows;
    size_t count;
    const char* groupId;
  };
  const Group groups[] = {{kelpatch::MaterialPluginTable(), kelpatch::kMaterialPluginRows, kelpatch::kMaterialGroupText},
                          {kelpatch::ResourceTypeTable(), kelpatch::kResourceTypeRows,
                           kelpatch::kResourceFactoryGroupText}};
  for (const Group& g : groups) {
    for (size_t i = 0; i < g.count; ++i) {
      const kelpatch::BuiltInPluginRow& row = g.rows[i];
      SCOPED_TRACE(row.name);
      // Each factory is its own registered type; look it up by name within its group.
      PluginType* found = nullptr;
      Brov::PluginGroup* group = nullptr;
      // The group may be absent when none of its rows were made, so a failed lookup just leaves
      // found null, and the maker decides below whether that is right.
      if (registry->FindGroup(&group, UId(g.groupId)).Failed() == false && group) {
        for (PluginType* member : group->GetMembers())
          if (member->GetName() == PString(row.name)) found = member;
        // The lookup handed out a reference to the group, which is given back once its members
        // have been searched.
        group->ReleaseReference();
      }
      if (row.maker) {
        ASSERT_NE(found, nullptr);
        EXPECT_TRUE(found->GetClassId() == UId(row.classId));
      } else {
        EXPECT_EQ(found, nullptr) << "nothing stands in for a class not linked in";
      }
    }
  }
  // The simulator's material plugins are linked in: the first four material rows are made.
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(kelpatch::MaterialPluginTable()[i].maker, nullptr) << i;
  // The texture, mesh and animation types, the simulator's among them, are linked in, so their
  // rows are made.
  for (size_t i = 0; i < kelpatch::kResourceTypeRows; ++i) {
    // The loop above accepts a null maker as long as no type appears, so a class dropped from the
    // link would pass there. Naming the required rows here makes such a loss fail.
    const kelpatch::BuiltInPluginRow& row = kelpatch::ResourceTypeTable()[i];
    const std::string name = row.name;
    if (name == "texture" || name == "tga" || name == "im" || name == "lm" || name == "lm.txt" || name == "kin" ||
        name == "kintxt" || name == "ferrox.im" || name == "ferrox.lm.txt" || name == "ferrox.lm") {
      EXPECT_NE(row.maker, nullptr) << name;
    }
  }
  // Taking and giving back one of the host's types lets module "*" go with the types it made.
  PluginType* any = nullptr;
  // The order of these last steps counts: the instance is released first, then the keeper is
  // deleted, and only with both gone is the registry expected to be null.
  ASSERT_FALSE(PluginSystem::CreateInstance(&any, UId(kelpatch::kResourceFactoryGroupText), PString("jpg-tex")).Failed());
  any->ReleaseReference();
  delete keeper;
  EXPECT_EQ(PluginSystem::Get(), nullptr);
}

// The list's remaps hand the engine's mesh names to the simulator's types once their makers
// ran: a database asking for "im", "lm" or "lm.txt" gets the simulator's factory.
TEST_F(BuiltInPlugins, EngineMeshNamesReachTheSimulatorsTypes) {
  // No keeper is made here, so the first CreateInstance call has to bring up the registry and the
  // list by itself.
  PluginSystem::SetStaticPluginList(&GetStaticPluginList);
  // These identifiers are those of the "ferrox." rows in kResourceTypes, not of the plain "im",
  // "lm" and "lm.txt" rows.
  const struct {
    const char* name;
    const char* classId;
  } rows[] = {{"im", "B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6"},
              {"lm", "8FCC40D7-8BDD-4d14-B528-65692F5DF710"},
              {"lm.txt", "8FCC40D7-8BDD-4d14-B528-65692F5DF710"}};
  for (const auto& row : rows) {
    PluginType* type = nullptr;
    ASSERT_FALSE(PluginSystem::CreateInstance(&type, UId(kelpatch::kResourceFactoryGroupText), PString(row.name))
                     .Failed())
        << row.name;
    EXPECT_TRUE(type->GetClassId() == UId(row.classId)) << row.name;
    // A result of 0 from rfind with start 0 means that the name begins with "ferrox."; "im" itself
    // would give npos.
    EXPECT_EQ(std::string(type->GetName().Text()).rfind("ferrox.", 0), 0u) << type->GetName().Text();
    type->ReleaseReference();
  }
}

// Follows g_made through the registry's life: 2 after creation, still 2 after another type is
// made, and 4 once the types have been dropped and asked for again.
TEST_F(BuiltInPlugins, ListRunsLastAtCreationAndAgainWhenTheHostComesBack) {
  PluginSystem::SetStaticPluginList(&TestList);
  // Constructing this type creates the registry and so runs the list, which is why the count is
  // checked before any lookup.
  auto* keeper = new TestType(PString("keeper"), UId("5A1E0BFF-0000-4000-8000-00000000BFFF"), UId());
  EXPECT_EQ(g_made, 2) << "the rows with makers, once, when the registry was made";
  PluginType* first = PluginSystem::Get()->FindRegistered(UId(kTestId));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->GetName().Text(), "kelpatch-test");
  ASSERT_NE(first->GetGroup(), nullptr);
  EXPECT_TRUE(first->IsInGroup(UId(kelpatch::kResourceFactoryGroupText)));
  // In table order within the group.
  const auto& members = first->GetGroup()->GetMembers();
  // Two members from three rows: "kelpatch-none" has no maker and leaves no gap in the order.
  ASSERT_EQ(members.size(), 2u);
  EXPECT_STREQ(members[0]->GetName().Text(), "kelpatch-test");
  EXPECT_STREQ(members[1]->GetName().Text(), "kelpatch-test2");

  auto* later = new TestType(PString("later"), UId("5A1E0BFE-0000-4000-8000-00000000BFFE"), UId());
  EXPECT_EQ(g_made, 2) << "types made later do not run the list";

  PluginType* type = nullptr;
  ASSERT_FALSE(PluginSystem::CreateInstance(&type, UId(kelpatch::kResourceFactoryGroupText), PString("kelpatch-test"))
                   .Failed());
  type->ReleaseReference();  // the last use: the host's types go
  // keeper and later are still alive, so the registry itself remains and can be asked; only the
  // types made by the list are gone.
  EXPECT_EQ(PluginSystem::Get()->FindRegistered(UId(kTestId)), nullptr);
  ASSERT_FALSE(PluginSystem::CreateInstance(&type, UId(kelpatch::kResourceFactoryGroupText), PString("kelpatch-test"))
                   .Failed());
  // The second run calls the maker for the same two rows, so the count goes from 2 to 4.
  EXPECT_EQ(g_made, 4) << "asked again, the list makes them again";
  EXPECT_STREQ(type->GetName().Text(), "kelpatch-test");
  // The instance goes back before the test's own types are deleted, so that the list's types are
  // dropped while the registry still stands.
  type->ReleaseReference();
  delete later;
  delete keeper;
}

}  // namespace
