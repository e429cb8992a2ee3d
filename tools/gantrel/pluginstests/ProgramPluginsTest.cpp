// The program's plugin table and its export, found by the engine's plugin system in this test
// program (linked with exports) as the host module "*".
#include "FerroxGeometryBaseResource.h"
#include "ProgramPlugins.h"

#include "brov/PString.h"
#include "brov/PluginSystem.h"
#include "brov/ResourceType.h"
#include "brov/UId.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using gantrel::ProgramPluginRow;

class TestMesh : public FerroxGeometryBaseResource {
 public:
  using FerroxGeometryBaseResource::FerroxGeometryBaseResource;
  const void* GetDefinition() const override { return nullptr; }
};

std::vector<std::string> g_made;

void MakeMeshType(const Brov::PString& name, const Brov::UId& classId, const Brov::UId& groupId) {
  g_made.push_back(name.Text());
  new Brov::ResourceType<TestMesh>(name, classId, groupId);
}

std::vector<std::string> g_log;
void Log(const char* line) { g_log.push_back(line); }

class ProgramPlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("gantrel-plugins-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    Brov::PluginSystem::SetProgramFolder(folder_.c_str());
    g_made.clear();
    g_log.clear();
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
  const char* names[] = {"tbumpgloss", "tbumptex", "tglossrust", "tmpfx", "nofogtex",
                         "ferrox.im",  "ferrox.lm.txt", "ferrox.lm"};
  const ProgramPluginRow* rows = gantrel::ProgramPluginTable();
  for (size_t i = 0; i < gantrel::kProgramPluginRows; ++i) {
    EXPECT_STREQ(rows[i].name, names[i]);
    EXPECT_EQ(rows[i].resourceType, i >= 5) << i;
  }
  EXPECT_EQ(Brov::UId(rows[5].classId), Brov::UId("B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6"));
  EXPECT_EQ(Brov::UId(rows[6].classId), Brov::UId("8FCC40D7-8BDD-4d14-B528-65692F5DF710"));
  EXPECT_EQ(Brov::UId(rows[7].classId), Brov::UId("8FCC40D7-8BDD-4d14-B528-65692F5DF710"));
  EXPECT_EQ(Brov::kResourceFactoryGroupId, Brov::UId("4C414E80-BBDA-11d4-9AD7-0001025364B8"));
}

TEST_F(ProgramPlugins, RowsWithoutMakerAreSkippedWithALogLine) {
  gantrel::MakeProgramPlugins(&Log);
  EXPECT_EQ(g_log.size(), gantrel::kProgramPluginRows);
  EXPECT_NE(g_log[5].find("ferrox.im"), std::string::npos);
  EXPECT_TRUE(g_made.empty());
  if (Brov::PluginSystem* registry = Brov::PluginSystem::Get()) {
    EXPECT_EQ(registry->FindRegistered(Brov::UId("B9E68EA1-56A3-4a6d-9D5D-C5C020F944E6")), nullptr);
  }
}

TEST_F(ProgramPlugins, EngineFindsTheExportAndTheResourceTypes) {
  for (size_t row : {5u, 6u, 7u}) gantrel::SetProgramPluginMaker(row, &MakeMeshType);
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
  EXPECT_FALSE(Brov::PluginSystem::CreateInstance(&lod, Brov::kResourceFactoryGroupId,
                                                  Brov::PString("ferrox.lm")).Failed());
  ASSERT_NE(lod, nullptr);
  EXPECT_EQ(lod->GetClassId(), Brov::UId("8FCC40D7-8BDD-4d14-B528-65692F5DF710"));
  auto* factory = dynamic_cast<Brov::ResourceTypeBase*>(lod);
  ASSERT_NE(factory, nullptr);
  Brov::Resource* made = factory->CreateResource(Brov::PString("a.lm"), nullptr);
  ASSERT_NE(dynamic_cast<FerroxGeometryBaseResource*>(made), nullptr);
  delete made;
  lod->ReleaseReference();
  found->ReleaseReference();
}

}  // namespace
