// The demonstration installation's assets as the asset database checks them with the shipped
// templates: each configuration validates in its own folder (or archive) as a commit validates
// one, without an error or a warning, and the coal wagon's meshes load with their textures and
// are counted. A program of its own: the asset database keeps its folders' resource databases
// for the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "DemoInstallation.h"
#include "FerroxIndexedMeshLODResource.h"
#include "FerroxIndexedMeshResource.h"
#include "OvelLib.h"
#include "TempFolder.h"
#include "brov/base/Options.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceSystem.h"
#include "lifecycle/KELValidateAsset.h"
#include "search/KELAssetFiles.h"

namespace {

using namespace LifeCycleTest;

void MakeMeshTypes() {
  MakeFerroxIndexedMeshResourceType(Brov::PString(FerroxIndexedMeshResource::kTypeName), Brov::UId(), Brov::UId());
  MakeFerroxIndexedMeshLODResourceType(Brov::PString(FerroxIndexedMeshLODResource::kTypeName), Brov::UId(),
                                       Brov::UId());
}

// The KUID a configuration text names on its "kuid" line.
KUID KUIDOf(const std::string& config) {
  const size_t at = config.find("kuid <");
  const size_t end = config.find('>', at);
  if (at == std::string::npos || end == std::string::npos) return KUID();
  return KUID(config.substr(at + 5, end - at - 4).c_str(), true);
}

struct DemoAssetCheck : LifeCycleRoot {
  testsupport::TempFolder templates{"ovel-demo-shipped"};
  testsupport::TempFolder registry{"ovel-demo-registry"};
  Brov::RenderKernel kernel{nullptr, 8.0f};
  Brov::Options options;
  Brov::ResourceSystem system;

  void SetUp() override {
    ::setenv("ZAL_REGISTRY_DIR", registry.Path().c_str(), 1);
    for (const auto& entry : std::filesystem::directory_iterator(OVELLIB_DATA_DIR))
      std::filesystem::copy_file(entry.path(), templates / entry.path().filename().string());
    Brov::PluginSystem::AddModulePlugins(MakeMeshTypes);
    ASSERT_TRUE(kernel.Init(nullptr, nullptr));
    options.Parse("");
    system.Init(&options);
    std::string error;
    ASSERT_TRUE(fixtures::MakeDemoAssets(root.path, root / "scratch.tmp", &error)) << error;
    Open({});
    OvelLib::StartupRecord record;
    record.renderKernel = &kernel;
    record.resourceSystem = &system;
    ASSERT_TRUE(OvelLib::Init(templates.Path().c_str(), record));
  }
  void TearDown() override {
    OvelLib::Shutdown();
    LifeCycleRoot::TearDown();
    Brov::PluginSystem::RemoveModulePlugins(MakeMeshTypes);
    ::unsetenv("ZAL_REGISTRY_DIR");
  }
};

// One test: the asset database keeps its folders' resource databases for the process, so a
// second demo in this program would find the first one's.
TEST_F(DemoAssetCheck, EveryAssetValidatesCleanlyAndTheCoalWagonsMeshesAreInspected) {
  int checked = 0;
  for (const fixtures::AssetFolder& asset : fixtures::DemoAssets()) {
    SCOPED_TRACE(asset.place + "/" + asset.folder);
    const KUID kuid = KUIDOf(asset.text);
    ASSERT_FALSE(kuid.IsNull());
    AssetRef handle = KELOpenAsset(kuid, false, nullptr);
    Brov::PString archive;
    Brov::File::Path folder;
    ASSERT_TRUE(handle.IsValid() && handle.GetAssetPath(archive, folder));
    ResultsLog log;
    EXPECT_TRUE(KELValidateAsset(archive, folder.Text(), log));
    for (const Entry& entry : Entries(log)) ADD_FAILURE() << entry.type << " " << entry.text;
    ++checked;
  }
  EXPECT_EQ(checked, 9);

  // Checked in an editing copy of another folder name, as the asset database checks: the body's
  // LOD mesh (counted at the level a new instance shows, its far one: the box without its
  // bottom, ten triangles) and the load's mesh (a box, twelve), each with its texture found
  // beside it: the body's 64 x 64 texture file and the load's texture text file naming a
  // 64 x 64 image, at the display's four bytes a pixel.
  KELAssetStatistics statistics;
  KELCheckAsset(KUID(1234, 2, 0), statistics);
  EXPECT_EQ(statistics.meshes, 2);
  EXPECT_EQ(statistics.polygons, 22);
  EXPECT_EQ(statistics.textures, 2);
  EXPECT_EQ(statistics.textureBytes, 2 * 64 * 64 * 4);
  EXPECT_EQ(statistics.attachmentPoints, 0);
  EXPECT_EQ(statistics.bones, 0);
}

}  // namespace
