// Meshes of an asset loaded the way the simulator loads them, through the asset's database,
// and looked into: attachment points, textures and their descriptions, animations, and the
// figures the asset database reads.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Container.h"
#include "DataManager.h"
#include "FerroxDynamicIndexedMeshInstance.h"
#include "FerroxIndexedMeshLODResource.h"
#include "FerroxIndexedMeshInstance.h"
#include "FerroxIndexedMeshResource.h"
#include "LODMeshData.h"
#include "lifecycle/KELValidateAsset.h"
#include "log/LogChannel.h"
#include "MeshData.h"
#include "AnimationFileBuilder.h"
#include "DemoAssetFileWriters.h"
#include "FerroxLODMeshFile.h"
#include "LODMeshFileBuilder.h"
#include "OldMeshFileBuilder.h"
#include "log/ResultsLog.h"
#include "ValidationTestSupport.h"
#include "brov/base/files/File.h"
#include "brov/base/Options.h"
#include "brov/hub/PluginSystem.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/load/ResourceSystem.h"
#include "brov/hub/UId.h"

namespace {

using OvelLib::Container;
using OvelLib::MeshData;
using oveltest::Text;
using fixtures::OldMeshFileOptions;

void MakeMeshTypes() {
  MakeFerroxIndexedMeshResourceType(Brov::PString(FerroxIndexedMeshResource::kTypeName), Brov::UId(), Brov::UId());
  MakeFerroxIndexedMeshLODResourceType(Brov::PString(FerroxIndexedMeshLODResource::kTypeName), Brov::UId(),
                                       Brov::UId());
}

std::vector<std::string>& LogLines() {
  static std::vector<std::string> lines;
  return lines;
}

// The library on the tests' templates with its own mesh loaders, a software render kernel and
// a resource system; the asset is "mine" in a database of the test's own.
class LoadedMeshTest : public ::testing::Test {
 protected:
  // The template folder the library starts on; the tests' own unless a test says otherwise.
  virtual void WriteTemplates() {
    oveltest::WriteFile(fixture_.Templates("stringtable.txt"), oveltest::ValidationStringTable());
  }
  void SetUp() override {
    LogLines().clear();
    previous_ = Ferrox::SetLogChannelHook([](const char*, int, const char* text) { LogLines().push_back(text ? text : ""); });
    WriteTemplates();
    std::filesystem::create_directories(fixture_.Root() + "/bin");
    Brov::PluginSystem::SetProgramFolder((fixture_.Root() + "/bin").c_str());
    Brov::PluginSystem::AddModulePlugins(MakeMeshTypes);
    ASSERT_TRUE(kernel_.Init(nullptr, nullptr));
    options_.Parse("");
    system_.Init(&options_);
    // Databases are cached by name for the process: each test has one of its own.
    static int serial = 0;
    folder_ = fixture_.Root() + "/inspect" + std::to_string(++serial) + "/mine";
    std::filesystem::create_directories(folder_);
    OvelLib::StartupRecord record;
    record.renderKernel = &kernel_;
    record.resourceSystem = &system_;
    ASSERT_TRUE(fixture_.Start(record));
    fixture_.Messages().SetEcho(false);
    fixture_.Store().SetAssetFolder("", folder_.c_str());
  }
  void TearDown() override {
    OvelLib::Shutdown();
    Brov::PluginSystem::RemoveModulePlugins(MakeMeshTypes);
    Brov::PluginSystem::SetProgramFolder(nullptr);
    Ferrox::SetLogChannelHook(previous_);
  }
  void WriteMesh(const std::string& name, const OldMeshFileOptions& options) {
    const std::vector<uint8_t> bytes = fixtures::BuildOldMeshFile(options);
    std::ofstream(folder_ + "/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const OvelLib::ErrorEntry* e : fixture_.Messages().GetEntries())
      out.push_back(std::to_string(e->severity) + " " + Text(e->message));
    return out;
  }

  oveltest::OvelFixture fixture_;
  Brov::RenderKernel kernel_{nullptr, 8.0f};
  Brov::Options options_;
  Brov::ResourceSystem system_;
  std::string folder_;
  Ferrox::LogChannelHook previous_ = nullptr;
};

TEST_F(LoadedMeshTest, AMissingMeshIsReportedOnlyForAContainerOutsideAnAlias) {
  Container container;
  struct Case {
    bool withContainer, alias;
    std::vector<std::string> messages;
    size_t logLines;
  } cases[] = {
      {true, false, {"3 m131 tree.im"}, 1},
      {false, false, {}, 0},
      {true, true, {}, 0},
  };
  for (const Case& c : cases) {
    fixture_.Messages().Clear();
    LogLines().clear();
    fixture_.Store().SetAlias(c.alias);
    MeshData mesh;
    EXPECT_FALSE(mesh.Init("mine/tree.im", c.withContainer ? &container : nullptr));
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(LogLines().size(), c.logLines);
    mesh.LoadAnimation("walk.kin");
    if (c.withContainer) {
      EXPECT_EQ(Messages().back(), "3 m143 walk.kin");
    }
  }
  fixture_.Store().SetAlias(false);
}

TEST_F(LoadedMeshTest, AMeshThatCannotBeReadIsRefusedWithMessage132) {
  oveltest::WriteFile(folder_ + "/bad.im", "not a mesh at all");
  Container container;
  EXPECT_EQ(fixture_.Store().LoadMeshForInspection("mine/bad.im", &container), nullptr);
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 m132 bad.im"});
  // The log names the mesh.
  EXPECT_NE(std::find(LogLines().begin(), LogLines().end(), "bad.im"), LogLines().end())
      << testing::PrintToString(LogLines());
  EXPECT_TRUE(fixture_.Store().HasMeshProblem());
}

TEST_F(LoadedMeshTest, AMeshNamingItselfWithConversionsStaysLiteral) {
  fixture_.Messages().Clear();
  oveltest::WriteFile(fixture_.Templates("stringtable.txt"), "");
  Container container;
  MeshData mesh;
  EXPECT_FALSE(mesh.Init("mine/%s%n.im", &container));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "3 m131 %s%n.im");
}

TEST_F(LoadedMeshTest, ALoadedMeshListsItsPointsAndChecksItsTextures) {
  OldMeshFileOptions tree;
  tree.chunkCount = 2;
  tree.attachments = true;
  tree.attachmentNames = {"a/b/a.exit0", "a.light0"};
  tree.textureName = "wall.texture";
  WriteMesh("tree.im", tree);
  // The description names its image in another case; the image is not there.
  oveltest::WriteFile(folder_ + "/wall.texture.txt", "Primary=Wall.tga\r\nTile=st\r\n");
  Container container;
  MeshData* mesh = fixture_.Store().LoadMeshForInspection("mine/tree.im", &container);
  ASSERT_NE(mesh, nullptr) << testing::PrintToString(Messages());
  EXPECT_TRUE(mesh->IsLoaded());
  ASSERT_EQ(mesh->GetAttachmentRecords().size(), 2u);
  EXPECT_EQ(Text(mesh->GetAttachmentRecords()[0].name), "a.exit0");
  EXPECT_EQ(Text(mesh->GetAttachmentRecords()[1].name), "a.light0");
  EXPECT_FLOAT_EQ(mesh->GetAttachmentRecords()[0].transform[9], 4.0f);
  EXPECT_TRUE(mesh->GetBones().empty());
  EXPECT_GT(mesh->GetFaceCount(), 0u);
  EXPECT_NE(mesh->GetInstance(), nullptr);
  const std::vector<std::string> messages = Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "3 m133 " + folder_ + "/wall.tga"), messages.end())
      << testing::PrintToString(messages);

  // An animation that is not there, on a mesh without bones.
  fixture_.Messages().Clear();
  mesh->LoadAnimation("mine/walk.kin");
  ASSERT_EQ(Messages().size(), 1u);
  // The animator answers a name it cannot find before it asks for a skeleton.
  EXPECT_EQ(Messages()[0], "3 m141 mine/walk.kin");
  EXPECT_TRUE(mesh->GetAnimations().empty());

  // What the asset database reads before the meshes are released.
  std::vector<KELLoadedMesh> loaded;
  KELGetValidationLibrary()->GetLoadedMeshes(loaded);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].polygons, static_cast<int32_t>(mesh->GetFaceCount()));
  EXPECT_EQ(loaded[0].attachmentPoints, 2);
  EXPECT_EQ(loaded[0].bones, 0);
  EXPECT_EQ(loaded[0].materialTextureCounts, (std::vector<int32_t>{1, 1}));
  ASSERT_EQ(loaded[0].textures.size(), 2u);
  // Material textures are named below the database.
  EXPECT_EQ(loaded[0].textures[0].first, "mine/wall.texture");
  fixture_.Store().ReleaseMeshes();
  KELGetValidationLibrary()->GetLoadedMeshes(loaded);
  EXPECT_TRUE(loaded.empty());
}

TEST_F(LoadedMeshTest, NamesLeavingTheDatabaseCountAsMissing) {
  // An image named by a description, outside the asset's folder, is not looked for even
  // where a file of that name exists.
  OldMeshFileOptions tree;
  tree.textureName = "wall.texture";
  WriteMesh("tree.im", tree);
  oveltest::WriteFile(folder_ + "/wall.texture.txt", "Primary=../../x.tga\n");
  oveltest::WriteFile(fixture_.Root() + "/x.tga", "x");
  Container container;
  ASSERT_NE(fixture_.Store().LoadMeshForInspection("mine/tree.im", &container), nullptr);
  std::vector<std::string> messages = Messages();
  EXPECT_NE(std::find(messages.begin(), messages.end(), "3 m133 " + folder_ + "/../../x.tga"), messages.end())
      << testing::PrintToString(messages);

  // A material texture that leaves the database is one the mesh could not load.
  fixture_.Messages().Clear();
  tree.textureName = "../../x.texture";
  WriteMesh("bush.im", tree);
  ASSERT_NE(fixture_.Store().LoadMeshForInspection("mine/bush.im", &container), nullptr);
  messages = Messages();
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0].rfind("2 m144 ", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("mine/bush.im"), std::string::npos) << messages[0];
}

TEST_F(LoadedMeshTest, BonesAreListedDepthFirstBelowTheRootAndAnimationsPlayOnThem) {
  OldMeshFileOptions rig;
  rig.tail = OldMeshFileOptions::kSkeleton;
  // Bones play animations when their names begin with "b.".
  rig.boneNames = {"b.root", "b.arm", "b.hand"};
  WriteMesh("rig.im", rig);
  Container container;
  MeshData* mesh = fixture_.Store().LoadMeshForInspection("mine/rig.im", &container);
  ASSERT_NE(mesh, nullptr) << testing::PrintToString(Messages());
  std::vector<std::string> bones;
  for (const OvelLib::BoneRecord& bone : mesh->GetBones())
    bones.push_back(Text(bone.name) + " " + std::to_string(bone.x) + " " + std::to_string(bone.y) + " " +
                    std::to_string(bone.z));
  EXPECT_EQ(bones, (std::vector<std::string>{"b.arm 0.000000 1.000000 0.000000", "b.hand 0.000000 2.000000 0.000000"}));

  // An animation of the same bones plays on it and is listed with its frame count.
  fixtures::AnimFileLayout walk;
  walk.frameCount = 3;
  walk.root = fixtures::AnimBone{
      "b.root", 0.0f, {fixtures::AnimBone{"b.arm", 0.0f, {fixtures::AnimBone{"b.hand", 0.0f, {}, 100}}, 100}}, 100};
  const std::vector<uint8_t> bytes = fixtures::AnimationFileBuilder::Build(walk);
  std::ofstream(folder_ + "/walk.kin", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  fixture_.Messages().Clear();
  mesh->LoadAnimation("mine/Walk.kin");
  EXPECT_EQ(Messages(), std::vector<std::string>{});
  ASSERT_EQ(mesh->GetAnimations().size(), 1u);
  EXPECT_EQ(Text(mesh->GetAnimations()[0].name), "mine/Walk.kin");
  EXPECT_EQ(mesh->GetAnimations()[0].value, 3u);

  std::vector<KELLoadedMesh> loaded;
  KELGetValidationLibrary()->GetLoadedMeshes(loaded);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0].bones, 2);
  EXPECT_EQ(loaded[0].animations, 1);
}

TEST_F(LoadedMeshTest, ASkinnedMeshIsAcceptedAndInspectedLikeARigidOne) {
  OldMeshFileOptions body;
  // Two bones, "root" at (0, 0, 0) and "arm" below it at (0, 1, 0), each holding two vertices.
  body.tail = OldMeshFileOptions::kInfluences;
  body.attachments = true;
  body.attachmentNames = {"a.exit0"};
  WriteMesh("body.im", body);
  Container container;
  MeshData* mesh = fixture_.Store().LoadMeshForInspection("mine/body.im", &container);
  ASSERT_NE(mesh, nullptr) << testing::PrintToString(Messages());
  EXPECT_TRUE(mesh->IsLoaded());
  // The skinned kind of instance, taken as the simulator's mesh instance it derives from.
  EXPECT_NE(dynamic_cast<FerroxDynamicIndexedMeshInstance*>(mesh->GetInstance()), nullptr);
  ASSERT_EQ(mesh->GetAttachmentRecords().size(), 1u);
  EXPECT_EQ(Text(mesh->GetAttachmentRecords()[0].name), "a.exit0");
  std::vector<std::string> bones;
  for (const OvelLib::BoneRecord& bone : mesh->GetBones())
    bones.push_back(Text(bone.name) + " " + std::to_string(bone.x) + " " + std::to_string(bone.y) + " " +
                    std::to_string(bone.z));
  EXPECT_EQ(bones, std::vector<std::string>{"arm 0.000000 1.000000 0.000000"});
  // One chunk, a quad of two triangles.
  EXPECT_EQ(mesh->GetFaceCount(), 2u);
}

TEST_F(LoadedMeshTest, AnLODMeshCountsTheFacesOfItsCurrentLevel) {
  // Three chunks of two faces at the first level, one at the second.
  fixtures::LODMeshFileOptions gate;
  gate.levels = {fixtures::LODMeshLevel{10.0f, 3, {}}, fixtures::LODMeshLevel{20.0f, 1, {}}};
  gate.materialName = "m.onetex";
  const std::vector<uint8_t> bytes = fixtures::BuildLODMeshFile(gate);
  std::ofstream(folder_ + "/gate.lm", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  Container container;
  MeshData* mesh = fixture_.Store().LoadMeshForInspection("mine/gate.lm", &container);
  ASSERT_NE(mesh, nullptr) << testing::PrintToString(Messages());
  EXPECT_NE(dynamic_cast<OvelLib::LODMeshData*>(mesh), nullptr);
  // A new instance stands at its last level (no level is named "collision"): one chunk, of the
  // eight faces of both levels.
  EXPECT_EQ(mesh->GetFaceCount(), 2u);
}

TEST_F(LoadedMeshTest, AnLODMeshFindsItsTexturesBesideIt) {
  // The file names its material's texture without a folder, or with one of another place: it
  // is looked for beside the mesh either way, as a mesh's are.
  for (const char* stored : {"t0.texture", "elsewhere/t0.texture"}) {
    SCOPED_TRACE(stored);
    fixtures::LODMeshFileOptions gate;
    gate.materialName = "m.onetex";
    const std::vector<uint8_t> built = fixtures::BuildLODMeshFile(gate);
    FerroxLODMeshFile file;
    ASSERT_EQ(file.Read(built.data(), static_cast<uint32_t>(built.size())), 0);
    ASSERT_EQ(file.materials.size(), 1u);
    ASSERT_EQ(file.materials[0].textures.size(), 1u);
    file.materials[0].textures[0].fileName = stored;
    {
      Brov::File out;
      ASSERT_FALSE(out.Open((folder_ + "/gate.lm").c_str(), Brov::File::kModeWrite).Failed());
      ASSERT_EQ(file.Write(out), 0);
      out.Close();
    }
    const std::string texture =
        fixtures::DemoTextureFile(fixtures::DemoPicture(2, 2, 0xFF336699u), false, false, folder_ + "/scratch");
    oveltest::WriteFile(folder_ + "/t0.texture", texture);
    fixture_.Messages().Clear();
    Container container;
    ASSERT_NE(fixture_.Store().LoadMeshForInspection("mine/gate.lm", &container), nullptr)
        << testing::PrintToString(Messages());
    EXPECT_EQ(Messages(), std::vector<std::string>{});
    std::vector<KELLoadedMesh> loaded;
    KELGetValidationLibrary()->GetLoadedMeshes(loaded);
    ASSERT_EQ(loaded.size(), 1u);
    // Named below the database, and loaded: 2 x 2 pixels at four bytes a pixel.
    ASSERT_EQ(loaded[0].textures.size(), 1u);
    EXPECT_EQ(loaded[0].textures[0].first, "mine/t0.texture");
    EXPECT_EQ(loaded[0].textures[0].second, 16);
    fixture_.Store().ReleaseMeshes();
  }
}

// Access to the class check of the instance a resource made.
template <class Mesh>
struct Adopting : Mesh {
  using Mesh::AdoptInstance;
};

TEST_F(LoadedMeshTest, AnInstanceOfTheWrongClassIsRefusedAndDeleted) {
  // Under the address sanitizer a refused instance left alive shows as a leak.
  Adopting<MeshData> plain;
  EXPECT_EQ(plain.AdoptInstance(new Brov::Particle), nullptr);
  Adopting<OvelLib::LODMeshData> lod;
  EXPECT_EQ(lod.AdoptInstance(new FerroxIndexedMeshInstance(&kernel_)), nullptr);
  auto* instance = new FerroxIndexedMeshInstance(&kernel_);
  EXPECT_EQ(plain.AdoptInstance(instance), instance);
  delete instance;
}

// The shipped template folder, and an asset as the asset database checks it.
class ShippedTemplatesTest : public LoadedMeshTest {
 protected:
  void WriteTemplates() override {
    for (const auto& entry : std::filesystem::directory_iterator(OVELLIB_DATA_DIR))
      std::filesystem::copy_file(entry.path(), fixture_.Templates(entry.path().filename().string()),
                                 std::filesystem::copy_options::overwrite_existing);
  }
  void WriteAsset(const char* meshName) {
    OldMeshFileOptions tree;
    tree.attachments = true;
    tree.attachmentNames = {"a.light0"};
    tree.textureName = "wall.texture";
    WriteMesh("tree.im", tree);
    oveltest::WriteFile(folder_ + "/wall.texture.txt", "Primary=wall.tga\r\n");
    // An uncompressed 24-bit TGA of 64 x 64, written byte by byte.
    std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 24, 0};
    tga += std::string(64 * 64 * 3, '\x40');
    oveltest::WriteFile(folder_ + "/wall.tga", tga);
    oveltest::WriteFile(folder_ + "/config.txt",
                        std::string("kind \"scenery\"\nkuid <kuid:1234:50>\nusername \"Tree\"\nferrox-build 2.8\n"
                                    "mesh-table\n{\n  default\n  {\n    mesh \"") +
                            meshName + "\"\n    auto-create 1\n  }\n}\n");
  }
  std::vector<std::string> Entries(const ResultsLog& log) {
    std::vector<std::string> out;
    ResultsLog::Entry entry;
    for (uint32_t i = 0; log.GetEntry(i, entry); ++i) out.push_back(std::to_string(entry.type) + " " + entry.text.Text());
    return out;
  }
};

TEST_F(ShippedTemplatesTest, AnAssetWithItsMeshPassesTheDatabasesCheck) {
  WriteAsset("tree.im");
  ResultsLog log;
  EXPECT_TRUE(KELValidateAsset(Brov::PString(), folder_.c_str(), log)) << testing::PrintToString(Entries(log));
  EXPECT_EQ(log.ErrorCount(), 0) << testing::PrintToString(Entries(log));

  // The meshes are there to count between the validation and their release.
  KELValidationLibrary* link = KELGetValidationLibrary();
  OvelLib::Container* container = link->CreateContainer();
  ResultsLog again;
  ASSERT_TRUE(link->ValidateAsset(nullptr, (folder_ + "/config.txt").c_str(), again, *container));
  std::vector<KELLoadedMesh> meshes;
  link->GetLoadedMeshes(meshes);
  ASSERT_EQ(meshes.size(), 1u);
  EXPECT_GT(meshes[0].polygons, 0);
  EXPECT_EQ(meshes[0].attachmentPoints, 1);
  EXPECT_EQ(meshes[0].bones, 0);
  EXPECT_EQ(meshes[0].materialTextureCounts, std::vector<int32_t>{1});
  link->DestroyContainer(container);
  link->ReleaseMeshes();
}

TEST_F(ShippedTemplatesTest, AMisspeltMeshFailsTheCheckWithMessage131) {
  WriteAsset("tre.im");
  ResultsLog log;
  EXPECT_FALSE(KELValidateAsset(Brov::PString(), folder_.c_str(), log));
  const std::vector<std::string> entries = Entries(log);
  ASSERT_FALSE(entries.empty());
  bool named = false;
  for (const std::string& entry : entries) named = named || (entry.rfind("3 ", 0) == 0 && entry.find("tre.im") != std::string::npos);
  EXPECT_TRUE(named) << testing::PrintToString(entries);
  EXPECT_FALSE(LogLines().empty());
}

}  // namespace
