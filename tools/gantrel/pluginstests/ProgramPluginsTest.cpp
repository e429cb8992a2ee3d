// The program's plugin table and its export, found by the engine's plugin system in this test
// program (linked with exports) as the host module "*".
#include "FerroxBumpGlossMaterial.h"
#include "FerroxGeometryBaseResource.h"
#include "FerroxIndexedMeshLODResource.h"
#include "FerroxIndexedMeshResource.h"
#include "FerroxNoFogMaterial.h"
#include "FerroxMaterialPluginMakers.h"
#include "ProgramPlugins.h"

#include "brov/base/PString.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/hub/PluginGroup.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceType.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using gantrel::ProgramPluginRow;

// A concrete mesh class for the resource type template to create; the tests only make and delete
// it, so it has no definition to give.
class TestMesh : public FerroxGeometryBaseResource {
 public:
  using FerroxGeometryBaseResource::FerroxGeometryBaseResource;
  FerroxIndexedMeshDefinition* GetDefinition() const override { return nullptr; }
};

// Names in the order the makers ran; SetUp empties it, so a test sees only its own calls.
std::vector<std::string> g_made;

// Records the call, then constructs the type. The pointer is dropped on purpose: the object
// registers itself with the engine's registry while it is constructed.
void MakeMeshType(const Brov::PString& name, const Brov::UId& classId, const Brov::UId& groupId) {
  g_made.push_back(name.Text());
  new Brov::ResourceType<TestMesh>(name, classId, groupId);
}

std::vector<std::string> g_log;
void Log(const char* line) { g_log.push_back(line); }

// The makers, the program folder and the two record vectors are shared by the whole process, so
// each test starts from empty ones and puts the makers and the folder back afterwards.
class ProgramPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps two test programs running at once out of each other's folder.
    folder_ = fs::temp_directory_path() / ("gantrel-plugins-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    Brov::PluginSystem::SetProgramFolder(folder_.c_str());
    g_made.clear();
    g_log.clear();
    // Makers left from an earlier test would make rows that the next test expects to be skipped.
    for (size_t i = 0; i < gantrel::kProgramPluginRows; ++i) gantrel::SetProgramPluginMaker(i, nullptr);
  }
  void TearDown() override {
    for (size_t i = 0; i < gantrel::kProgramPluginRows; ++i) gantrel::SetProgramPluginMaker(i, nullptr);
    Brov::PluginSystem::SetProgramFolder(nullptr);
    fs::remove_all(folder_);
  }
  fs::path folder_;
};

TEST_F(ProgramPlugins, TableRowsInOrder) {
  // The names are written out again because the install functions address rows by index: a
  // reordered table has to fail here.
  const char* names[] = {"tbumpgloss", "tbumptex", "tglossrust", "tmpfx", "nofogtex",
                         "ferrox.im",  "ferrox.lm.txt", "ferrox.lm"};
  const ProgramPluginRow* rows = gantrel::ProgramPluginTable();
  for (size_t i = 0; i < gantrel::kProgramPluginRows; ++i) {
    EXPECT_STREQ(rows[i].name, names[i]);
    // Rows 0 to 4 are materials and 5 to 7 resource types, so i = 4 expects false and i = 5
    // expects true.
    EXPECT_EQ(rows[i].resourceType, i >= 5) << i;
  }
  EXPECT_EQ(Brov::UId(rows[5].classId), Brov::UId("B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6"));
  EXPECT_EQ(Brov::UId(rows[6].classId), Brov::UId("8FCC40D7-8BDD-4d14-B528-65692F5DF710"));
  // Both LOD rows share one class id; only the name tells them apart.
  EXPECT_EQ(Brov::UId(rows[7].classId), Brov::UId("8FCC40D7-8BDD-4d14-B528-65692F5DF710"));
  EXPECT_EQ(Brov::kResourceFactoryGroupId, Brov::UId("4C414E80-BBDA-11d4-9AD7-0001025364B8"));
}

TEST_F(ProgramPlugins, RowsWithoutMakerAreSkippedWithALogLine) {
  gantrel::MakeProgramPlugins(&Log);
  EXPECT_EQ(g_log.size(), gantrel::kProgramPluginRows);
  EXPECT_NE(g_log[5].find("ferrox.im"), std::string::npos);
  EXPECT_TRUE(g_made.empty());
  // There may be no registry at this point, and then there is nothing to look up.
  if (Brov::PluginSystem* registry = Brov::PluginSystem::Get()) {
    EXPECT_EQ(registry->FindRegistered(Brov::UId("B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6")), nullptr);
  }
}

TEST_F(ProgramPlugins, EngineFindsTheExportAndTheResourceTypes) {
  // The material rows stay without makers, so g_made can hold no more than these three names.
  for (size_t row : {5u, 6u, 7u}) gantrel::SetProgramPluginMaker(row, &MakeMeshType);
  // The entry ties the module "*" to a type name, its class id and its group id, separated by
  // colons. Only ferrox.im is listed.
  std::ofstream(folder_ / "plugins.ini")
      << "+Plugin=*:ferrox.im:B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6:4C414E80-BBDA-11d4-9AD7-0001025364B8\n";
  Brov::PluginType* found = nullptr;
  const auto result = Brov::PluginSystem::CreateInstance(&found, Brov::kResourceFactoryGroupId,
                                                         Brov::PString("ferrox.im"));
  ASSERT_FALSE(result.Failed());
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->GetName().Text(), "ferrox.im");
  EXPECT_EQ(found->GetClassId(), Brov::UId("B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6"));
  ASSERT_NE(found->GetModule(), nullptr);
  EXPECT_STREQ(found->GetModule()->GetName().Text(), "*");
  // Each maker ran once, in the table's order.
  EXPECT_EQ(g_made, (std::vector<std::string>{"ferrox.im", "ferrox.lm.txt", "ferrox.lm"}));

  Brov::PluginType* lod = nullptr;
  // ferrox.lm has no entry in this test's plugins.ini; it is found because the entry point made
  // all three types when the module was loaded for ferrox.im.
  EXPECT_FALSE(Brov::PluginSystem::CreateInstance(&lod, Brov::kResourceFactoryGroupId,
                                                  Brov::PString("ferrox.lm")).Failed());
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->GetClassId(), Brov::UId("8FCC40D7-8BDD-4d14-B528-65692F5DF710"));
  auto* factory = dynamic_cast<Brov::ResourceTypeBase*>(lod);
  ASSERT_NE(factory, nullptr);
  // The created resource belongs to the caller, so the test deletes it, while the two types are
  // reference counted and are released.
  Brov::Resource* made = factory->CreateResource(Brov::PString("a.lm"), nullptr);
  ASSERT_NE(dynamic_cast<FerroxGeometryBaseResource*>(made), nullptr);
  delete made;
  lod->ReleaseReference();
  found->ReleaseReference();
}

TEST_F(ProgramPlugins, TheProgramsStartGivesRowsOneToFiveTheMaterialMakers) {
  gantrel::InstallMaterialPluginMakers();
  const ProgramPluginRow::Maker expected[] = {
      &Brov::MakeFerroxBumpGlossMaterialPlugin, &Brov::MakeFerroxBumpMaterialPlugin,
      &Brov::MakeFerroxGlossRustMaterialPlugin, &Brov::MakeFerroxMultiPFXMaterialPlugin,
      &Brov::MakeFerroxNoFogMaterialPlugin};
  // The header counts rows from 1 and the code from 0: its rows 1 to 5 are indices 0 to 4 here.
  for (size_t row = 0; row < 5; ++row) EXPECT_EQ(gantrel::GetProgramPluginMaker(row), expected[row]) << row;
  // SetUp cleared these rows, so a non-null maker would mean that the material install reached
  // past its own range.
  for (size_t row = 5; row < gantrel::kProgramPluginRows; ++row) EXPECT_EQ(gantrel::GetProgramPluginMaker(row), nullptr);
}

TEST_F(ProgramPlugins, TheProgramsStartGivesRowsSixToEightTheMeshResourceMakers) {
  gantrel::InstallMaterialPluginMakers();
  gantrel::InstallMeshResourceMakers();
  EXPECT_EQ(gantrel::GetProgramPluginMaker(5), &MakeFerroxIndexedMeshResourceType);
  EXPECT_EQ(gantrel::GetProgramPluginMaker(6), &MakeFerroxIndexedMeshLODResourceType);
  EXPECT_EQ(gantrel::GetProgramPluginMaker(7), &MakeFerroxIndexedMeshLODResourceType);

  // Module "*" makes the three types; each factory makes its own class.
  struct Expected {
    const char* name;
    const char* classId;
    // Which of the two mesh classes the factory must create: true for the LOD class, false for the
    // plain one.
    bool lod;
  } rows[] = {{"ferrox.im", "B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6", false},
              {"ferrox.lm.txt", "8FCC40D7-8BDD-4d14-B528-65692F5DF710", true},
              {"ferrox.lm", "8FCC40D7-8BDD-4d14-B528-65692F5DF710", true}};
  // Keeps a reference to each type until the end of the test, so the types are still held while
  // the table is run a second time below.
  std::vector<Brov::PluginType*> held;
  for (const Expected& row : rows) {
    Brov::PluginType* type = nullptr;
    ASSERT_FALSE(Brov::PluginSystem::CreateInstance(&type, Brov::kResourceFactoryGroupId, Brov::PString(row.name))
                     .Failed())
        << row.name;
    held.push_back(type);
    EXPECT_STREQ(type->GetName().Text(), row.name);
    EXPECT_EQ(type->GetClassId(), Brov::UId(row.classId)) << row.name;
    auto* factory = dynamic_cast<Brov::ResourceTypeBase*>(type);
    ASSERT_NE(factory, nullptr) << row.name;
    std::unique_ptr<Brov::Resource> made(factory->CreateResource(Brov::PString("a.x"), nullptr));
    // The two casts expect opposite results for each row, so a factory that creates the other
    // class fails both checks.
    EXPECT_EQ(dynamic_cast<FerroxIndexedMeshLODResource*>(made.get()) != nullptr, row.lod) << row.name;
    EXPECT_EQ(dynamic_cast<FerroxIndexedMeshResource*>(made.get()) != nullptr, !row.lod) << row.name;
  }
  // Every row has its maker now: none is reported missing, and none is made twice.
  gantrel::MakeProgramPlugins(&Log);
  // The streamed front() is evaluated only when the expectation fails, which means the log has a
  // line; on an empty vector the call would be undefined.
  EXPECT_TRUE(g_log.empty()) << g_log.front();
  Brov::PluginGroup* group = nullptr;
  // FindGroup hands out a reference to the group, given back once the members are counted.
  ASSERT_FALSE(Brov::PluginSystem::Get()->FindGroup(&group, Brov::kResourceFactoryGroupId).Failed());
  int lmTypes = 0;
  for (const Brov::PluginType* member : group->GetMembers())
    if (member->GetName() == Brov::PString("ferrox.lm")) ++lmTypes;
  // The makers have now run again for rows that already had their types, yet the group must still
  // hold a single ferrox.lm.
  EXPECT_EQ(lmTypes, 1);
  group->ReleaseReference();
  for (Brov::PluginType* type : held) type->ReleaseReference();
}

TEST_F(ProgramPlugins, ModuleStarHoldsTheFiveMaterialPluginsAndTheManagerMakesThem) {
  gantrel::InstallMaterialPluginMakers();
  // Asking for one loads module "*", whose entry makes all five in the table's order.
  Brov::PluginType* held = nullptr;
  // The reference in held is kept to the end of the test, past the lifetime of the kernel below.
  ASSERT_FALSE(Brov::PluginSystem::CreateInstance(&held, Brov::kMaterialGroupId, Brov::PString("tbumpgloss")).Failed());
  struct Expected {
    const char* name;
    const char* classId;
  } rows[] = {
      {"tbumpgloss", "F7478888-C721-48AB-B3C0-19621E66554E"}, {"tbumptex", "E34011F3-C721-48ba-B3C0-19621E408CBD"},
      {"tglossrust", "AFCA4E1B-811A-56EE-89E4-CAB13F9B6712"}, {"tmpfx", "643AFE90-426A-46EE-C19F-FFA0A471ABD7"},
      {"nofogtex", "AB84944B-00A6-4a18-8BAF-4664E98075AA"},
  };
  Brov::PluginGroup* group = nullptr;
  // The group id is spelled out here, whereas the request above uses the constant, so the test
  // also pins the value of the constant.
  ASSERT_FALSE(Brov::PluginSystem::Get()->FindGroup(&group, Brov::UId("C58F5BDE-D667-43f9-8ACE-86BF5B3EEA08")).Failed());
  std::vector<std::string> order;
  for (const Expected& row : rows) {
    // Rows of the table carry no class id for these plugins, so the ids checked here are the ones
    // the makers supply themselves.
    const Brov::PluginType* found = nullptr;
    for (const Brov::PluginType* member : group->GetMembers())
      if (member->GetName() == Brov::PString(row.name)) found = member;
    ASSERT_NE(found, nullptr) << row.name;
    EXPECT_EQ(found->GetClassId(), Brov::UId(row.classId)) << row.name;
  }
  // The outer loop follows the group's members, so order records their sequence in the group and
  // not that of rows. Members with other names are ignored.
  for (const Brov::PluginType* member : group->GetMembers())
    for (const Expected& row : rows)
      if (member->GetName() == Brov::PString(row.name)) order.push_back(row.name);
  EXPECT_EQ(order, (std::vector<std::string>{"tbumpgloss", "tbumptex", "tglossrust", "tmpfx", "nofogtex"}));
  group->ReleaseReference();

  // On a display that can draw it, the manager makes the bump-gloss material.
  {
    // The kernel lives in its own block and is destroyed before held is released; each material is
    // released while the kernel still exists.
    Brov::RenderKernel kernel(nullptr, 8.0f);
    ASSERT_TRUE(kernel.Init(nullptr, nullptr));
    Brov::Material* made = nullptr;
    // The last part of the material name selects the type: x.m.tbumpgloss must give a material
    // whose type name is tbumpgloss. A result code of 0 is success.
    ASSERT_EQ(kernel.GetMaterialManager()->FindOrCreateMaterial(&made, Brov::PString("x.m.tbumpgloss")).Code(), 0u);
    EXPECT_NE(dynamic_cast<Brov::FerroxBumpGlossMaterial*>(made), nullptr);
    EXPECT_STREQ(made->GetTypeName()->Text(), "tbumpgloss");
    made->Release();
    // The no-fog material too: the plugin list gives its type the host module, without which
    // the registry would hand it to nobody.
    Brov::Material* noFog = nullptr;
    ASSERT_EQ(kernel.GetMaterialManager()->FindOrCreateMaterial(&noFog, Brov::PString("x.m.nofogtex")).Code(), 0u);
    EXPECT_NE(dynamic_cast<Brov::FerroxNoFogMaterial*>(noFog), nullptr);
    EXPECT_STREQ(noFog->GetTypeName()->Text(), "nofogtex");
    noFog->Release();
  }
  held->ReleaseReference();
}

}  // namespace
