// The library as the asset database uses it, on the shipped template folder: an asset with its
// mesh is counted by the asset check, and a commit of a configuration naming a missing mesh
// marks the asset faulty. A program of its own: the asset database keeps its folders' resource
// databases for the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "FerroxIndexedMeshResource.h"
#include "OldMeshFileBuilder.h"
#include "OvelLib.h"
#include "TempFolder.h"
#include "brov/base/Options.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceSystem.h"
#include "search/KELAssetFiles.h"

namespace {

using namespace LifeCycleTest;

void MakeMeshType() {
  MakeFerroxIndexedMeshResourceType(Brov::PString(FerroxIndexedMeshResource::kTypeName), Brov::UId(), Brov::UId());
}

std::string SceneryWithMesh(const char* mesh) {
  return Config("<kuid:1234:50>", "Tree",
                std::string("ferrox-build 2.8\r\nmesh-table\r\n{\r\n  default\r\n  {\r\n    mesh \"") + mesh +
                    "\"\r\n    auto-create 1\r\n  }\r\n}");
}

struct AssetCheck : LifeCycleRoot {
  testsupport::TempFolder templates{"ovel-shipped"};
  testsupport::TempFolder registry{"ovel-registry"};
  Brov::RenderKernel kernel{nullptr, 8.0f};
  Brov::Options options;
  Brov::ResourceSystem system;

  void SetUp() override {
    ::setenv("ZAL_REGISTRY_DIR", registry.Path().c_str(), 1);
    for (const auto& entry : std::filesystem::directory_iterator(OVELLIB_DATA_DIR))
      std::filesystem::copy_file(entry.path(), templates / entry.path().filename().string());
    Brov::PluginSystem::AddModulePlugins(MakeMeshType);
    ASSERT_TRUE(kernel.Init(nullptr, nullptr));
    options.Parse("");
    system.Init(&options);
    Open({{"local", "tree", SceneryWithMesh("tree.im"), "", ""}});
    fixtures::OldMeshFileOptions tree;
    tree.chunkCount = 2;
    tree.attachments = true;
    tree.attachmentNames = {"a.light0"};
    // Both chunks' materials name one texture of the asset's own, described beside the mesh.
    tree.textureName = "wall.texture";
    fixtures::WriteBytes(Path("local/tree/wall.texture.txt"), "Primary=wall.tga\r\n");
    // An uncompressed 24-bit TGA of 8 x 4 pixels, written byte by byte.
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 4, 0, 24, 0};
    tga += std::string(8 * 4 * 3, '\x40');
    fixtures::WriteBytes(Path("local/tree/wall.tga"), tga);
    const std::vector<uint8_t> bytes = fixtures::BuildOldMeshFile(tree);
    std::ofstream(Path("local/tree/tree.im"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    OvelLib::StartupRecord record;
    record.renderKernel = &kernel;
    record.resourceSystem = &system;
    ASSERT_TRUE(OvelLib::Init(templates.Path().c_str(), record));
  }
  void TearDown() override {
    OvelLib::Shutdown();
    LifeCycleRoot::TearDown();
    Brov::PluginSystem::RemoveModulePlugins(MakeMeshType);
    ::unsetenv("ZAL_REGISTRY_DIR");
  }
};

TEST_F(AssetCheck, TheCheckCountsTheMeshAndACommitWithAMissingMeshMarksTheAssetFaulty) {
  const KUID kuid(1234, 50, 0);
  KELAssetStatistics statistics;
  KELCheckAsset(kuid, statistics);
  EXPECT_EQ(statistics.meshes, 1);
  // The builder's two chunks of two triangles, its one attachment point, no bones.
  EXPECT_EQ(statistics.polygons, 4);
  EXPECT_EQ(statistics.attachmentPoints, 1);
  EXPECT_EQ(statistics.bones, 0);
  // One texture in each chunk's material, the same image: its bytes count once, at the
  // display's four bytes a pixel, 8 x 4 x 4.
  EXPECT_EQ(statistics.textures, 2);
  EXPECT_EQ(statistics.textureBytes, 128);

  ResultsLog log;
  bool pruneFailed = false;
  AssetRef open = KELOpenAsset(kuid, true, &log);
  Brov::PString archive;
  Brov::File::Path editing;
  ASSERT_TRUE(open.GetAssetPath(archive, editing));
  // Committed with its mesh: not faulty; with the mesh misspelt: faulty.
  EXPECT_TRUE(KELCommitAssetEdits(open, kKELCommitKeepEditingCopy | kKELCommitSkipFileCheck, log, pruneFailed));
  EXPECT_FALSE(Record(kuid)->flags1.Test(AssetIndexRec::FAULTY));
  AssetRef again = KELOpenAsset(kuid, true, &log);
  ASSERT_TRUE(again.GetAssetPath(archive, editing));
  fixtures::WriteBytes(std::string(editing.Text()) + "/config.txt", SceneryWithMesh("tre.im"));
  EXPECT_TRUE(KELCommitAssetEdits(again, 0, log, pruneFailed));
  EXPECT_TRUE(Record(kuid)->flags1.Test(AssetIndexRec::FAULTY));
}

}  // namespace
