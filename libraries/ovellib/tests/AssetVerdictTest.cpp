// Verdicts on whole assets, as a commit and the error list reach them: the shipped template
// folder, real meshes and animations loaded through the asset's database, and the asset
// database's check (KELValidateAsset). One library session checks every asset in turn, an alias
// first, so that nothing one asset leaves behind changes the verdict on the next.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "AnimationFileBuilder.h"
#include "FerroxIndexedMeshResource.h"
#include "MessageText.h"
#include "OldMeshFileBuilder.h"
#include "OvelTestSupport.h"
#include "brov/base/Options.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/hub/PluginSystem.h"
#include "brov/hub/UId.h"
#include "brov/load/ResourceSystem.h"
#include "lifecycle/KELValidateAsset.h"
#include "log/ResultsLog.h"

namespace {

namespace fs = std::filesystem;

void MakeMeshType() {
  MakeFerroxIndexedMeshResourceType(Brov::PString(FerroxIndexedMeshResource::kTypeName), Brov::UId(), Brov::UId());
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A finding expected in the log: its severity, message number and arguments.
struct Finding {
  int severity;
  int message;
  std::vector<std::string> arguments;
};

// A mesh of an asset: its attachment points, and bones when it has a skeleton.
struct Mesh {
  std::vector<std::string> points;
  bool skeleton = false;
};

struct Asset {
  const char* folder;
  std::string config;
  std::map<std::string, Mesh> meshes;
  bool walkAnimation = false;  // walk.kin, of the bones b.root, b.arm and b.hand
  bool passes;
  std::vector<Finding> findings;
};

std::string Header(const char* kind, const char* kuid, const char* name, const char* build = "2.9") {
  std::string text = std::string("kind \"") + kind + "\"\nkuid " + kuid + "\nusername \"" + name + "\"\n";
  if (*build) text += std::string("ferrox-build ") + build + "\n";
  return text;
}

// A mesh table of one entry, "default", holding the lines given.
std::string MeshTable(const std::string& lines) {
  return "mesh-table\n{\n  default\n  {\n" + lines + "  }\n}\n";
}

class AssetVerdictTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(OVELLIB_DATA_DIR))
      fs::copy_file(entry.path(), fixture_.Templates(entry.path().filename().string()),
                    fs::copy_options::overwrite_existing);
    Brov::PluginSystem::AddModulePlugins(MakeMeshType);
    ASSERT_TRUE(kernel_.Init(nullptr, nullptr));
    options_.Parse("");
    system_.Init(&options_);
    OvelLib::StartupRecord record;
    record.renderKernel = &kernel_;
    record.resourceSystem = &system_;
    ASSERT_TRUE(fixture_.Start(record));
    fixture_.Messages().SetEcho(false);
  }
  void TearDown() override {
    OvelLib::Shutdown();
    Brov::PluginSystem::RemoveModulePlugins(MakeMeshType);
  }

  // Writes the asset below the database "verdicts": its configuration, its meshes (each with a
  // texture of the asset's own, described beside it) and its animation.
  std::string Write(const Asset& asset) {
    const std::string folder = fixture_.Root() + "/verdicts/" + asset.folder;
    fs::create_directories(folder);
    oveltest::WriteFile(folder + "/config.txt", asset.config);
    for (const auto& [name, mesh] : asset.meshes) {
      fixtures::OldMeshFileOptions options;
      options.attachments = !mesh.points.empty();
      options.attachmentNames = mesh.points;
      if (mesh.skeleton) {
        options.tail = fixtures::OldMeshFileOptions::kSkeleton;
        options.boneNames = {"b.root", "b.arm", "b.hand"};
      }
      options.textureName = "wall.texture";
      WriteBytes(folder + "/" + name, fixtures::BuildOldMeshFile(options));
    }
    if (!asset.meshes.empty()) {
      oveltest::WriteFile(folder + "/wall.texture.txt", "Primary=wall.tga\r\n");
      // An uncompressed 24-bit TGA of 64 x 64, written byte by byte.
      std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 24, 0};
      tga += std::string(64 * 64 * 3, '\x40');
      oveltest::WriteFile(folder + "/wall.tga", tga);
    }
    if (asset.walkAnimation) {
      fixtures::AnimFileLayout walk;
      walk.frameCount = 3;
      walk.root = fixtures::AnimBone{
          "b.root", 0.0f, {fixtures::AnimBone{"b.arm", 0.0f, {fixtures::AnimBone{"b.hand", 0.0f, {}, 100}}, 100}}, 100};
      WriteBytes(folder + "/walk.kin", fixtures::AnimationFileBuilder::Build(walk));
    }
    return folder;
  }

  static std::vector<std::string> Entries(const ResultsLog& log) {
    std::vector<std::string> out;
    ResultsLog::Entry entry;
    for (uint32_t i = 0; log.GetEntry(i, entry); ++i) out.push_back(std::to_string(entry.type) + " " + entry.text.Text());
    return out;
  }

  static std::vector<std::string> Expected(const std::vector<Finding>& findings) {
    std::vector<std::string> out;
    for (const Finding& finding : findings) {
      Brov::PString text;
      switch (finding.arguments.size()) {
        case 0: text = OvelLib::FormatMessage(finding.message, {}); break;
        case 1: text = OvelLib::FormatMessage(finding.message, {finding.arguments[0].c_str()}); break;
        case 2:
          text = OvelLib::FormatMessage(finding.message, {finding.arguments[0].c_str(), finding.arguments[1].c_str()});
          break;
        default:
          text = OvelLib::FormatMessage(finding.message, {finding.arguments[0].c_str(), finding.arguments[1].c_str(),
                                                          finding.arguments[2].c_str()});
      }
      out.push_back(std::to_string(finding.severity) + " " + (text.Text() ? text.Text() : ""));
    }
    return out;
  }

  oveltest::OvelFixture fixture_;
  Brov::RenderKernel kernel_{nullptr, 8.0f};
  Brov::Options options_;
  Brov::ResourceSystem system_;
};

TEST_F(AssetVerdictTest, RealisticAssetsOfEveryKindPassAndTheirBrokenTwinsFailWithTheirMessages) {
  const Mesh box{{"a.light0"}};
  const std::string boxTable = MeshTable("    mesh \"box.im\"\n    auto-create 1\n");
  const Asset assets[] = {
      // An alias takes its meshes from the asset it names: those missing here are not reported.
      {"alias", Header("scenery", "<kuid:1234:100>", "Shed Alias") + "alias <kuid:1234:101>\n" + boxTable, {}, false,
       true, {{2, 119, {}}}},
      // The same configuration without "alias": the missing mesh is reported.
      {"missing-mesh", Header("scenery", "<kuid:1234:102>", "Shed") + MeshTable("    mesh \"nosuch.im\"\n"), {},
       false, false, {{3, 131, {"nosuch.im"}}}},
      {"bridge-level", Header("bridge", "<kuid:1234:110>", "Level Bridge") + boxTable, {{"box.im", box}}, false, true,
       {}},
      {"bridge-low", Header("bridge", "<kuid:1234:111>", "Low Bridge") + "height -1\n" + boxTable, {{"box.im", box}},
       false, true, {}},
      {"tunnel", Header("bridge", "<kuid:1234:112>", "Tunnel") + "height 5\n" + boxTable, {{"box.im", box}}, false,
       true, {}},
      {"track-chunky", Header("track", "<kuid:1234:120>", "Chunky Track") + "istrack 1\nwidth 4\nchunky_mesh \"chunk\"\n",
       {}, false, true, {}},
      {"track-unit", Header("track", "<kuid:1234:121>", "Unit Track") + "istrack 1\nunit_mesh \"unit\"\n", {}, false,
       true, {}},
      {"track-hybrid", Header("track", "<kuid:1234:122>", "Hybrid Track") + "istrack 1\nhybrid_mesh \"hybrid\"\n", {},
       false, true, {}},
      {"trackside", Header("scenery", "<kuid:1234:130>", "Signal Sign") + "trackside 3.5\n" + boxTable,
       {{"box.im", box}}, false, true, {}},
      {"traincar", Header("traincar", "<kuid:1234:140>", "Box Van") +
                       "engine 0\nmass 20\ncategory-era \"1950s;1960\"\ncategory-region \"IT\"\n"
                       "bogeys\n{\n  0\n  {\n    bogey <kuid:1234:141>\n    reversed 0\n  }\n}\n" +
                       boxTable,
       {{"box.im", box}}, false, true, {}},
      // Written for an older build: upgraded first (bogey list, default era, class and region).
      {"traincar-old", Header("traincar", "<kuid:1234:142>", "", "2.4") + "name \"Old Van\"\nbogey <kuid:1234:141>\n"
                                                                         "bogey-1-r <kuid:1234:143>\nmass 18\n" + boxTable,
       {{"box.im", box}}, false, true, {}},
      // A track without a build: the upgrade's defaults ("1800s", "ZX", "00") are allowed values.
      {"track-old", "kind \"track\"\nkuid <kuid:3:9>\nusername \"T\"\nistrack 1\nwidth 4\n", {}, false, true, {}},
      // A scenery of an older build whose mesh has name points: the upgrade writes name effects.
      {"scenery-old", "kind \"scenery\"\nkuid <kuid:1234:150>\nname \"Station Sign\"\nasset-filename \"sign\"\n"
                      "fontcolor \"255,255,255\"\nfontsize 0.5\n",
       {{"sign.im", Mesh{{"a.name0", "a.name1"}}}}, false, true, {}},
      {"effects", Header("scenery", "<kuid:1234:151>", "Sign") +
                      MeshTable("    mesh \"sign.im\"\n    effects\n    {\n      0\n      {\n        kind \"name\"\n"
                                "        att \"a.name0\"\n        name \"platform\"\n      }\n    }\n"),
       {{"sign.im", Mesh{{"a.name0"}}}}, false, true, {}},
      {"animated", Header("scenery", "<kuid:1234:152>", "Windmill") +
                       MeshTable("    mesh \"mill.im\"\n    anim \"walk.kin\"\n"),
       {{"mill.im", Mesh{{}, true}}}, true, true, {}},
      // Broken twins.
      {"bad-attachment", Header("scenery", "<kuid:1234:160>", "Lamp") +
                             "mesh-table\n{\n  default\n  {\n    mesh \"box.im\"\n  }\n  lamp\n  {\n"
                             "    mesh \"lamp.im\"\n    att \"a.nothere\"\n    att-parent \"default\"\n  }\n}\n",
       {{"box.im", box}, {"lamp.im", Mesh{}}}, false, false,
       {{3, 104, {"att", "lamp", "bad-attachment/box.im"}}}},
      // A path out of the folder is reported, and does not quiet the checks after it.
      {"escape", Header("scenery", "<kuid:1234:161>", "Escape") +
                     "mesh-table\n{\n  default\n  {\n    mesh \"../nowhere/none.im\"\n  }\n  sign\n  {\n"
                     "    mesh \"sign.im\"\n    effects\n    {\n      0\n      {\n        kind \"name\"\n"
                     "        att \"a.nothere\"\n      }\n    }\n  }\n}\n",
       {{"sign.im", Mesh{{"a.name0"}}}}, false, false,
       {{3, 192, {"../nowhere/none.im"}}, {3, 104, {"att", "0", "..."}}}},
      {"no-width", Header("scenery", "<kuid:1234:162>", "Thin") + boxTable +
                       "thumbnails\n{\n  0\n  {\n    image \"thumb.jpg\"\n    height 64\n  }\n}\n",
       {{"box.im", box}}, false, false, {{2, 114, {"width"}}, {3, 193, {}}}},
      {"animation-before-mesh", Header("scenery", "<kuid:1234:163>", "Early") +
                                    MeshTable("    anim \"walk.kin\"\n    mesh \"mill.im\"\n"),
       {{"mill.im", Mesh{{}, true}}}, true, false, {{3, 88, {"animation-before-mesh/walk.kin"}}}},
      {"missing-animation", Header("scenery", "<kuid:1234:164>", "Still") +
                                MeshTable("    mesh \"mill.im\"\n    anim \"walk.kin\"\n"),
       {{"mill.im", Mesh{{}, true}}}, false, false, {{3, 141, {"missing-animation/walk.kin"}}}},
      {"boneless-animation", Header("scenery", "<kuid:1234:165>", "Stiff") +
                                 MeshTable("    mesh \"box.im\"\n    anim \"walk.kin\"\n"),
       {{"box.im", box}}, true, false, {{3, 142, {"boneless-animation/walk.kin"}}}},
      // Two mesh names that differ only in bytes the text form writes as '_' ("n\xC3\xA4me" and
      // "n\xC3\xB6me" in UTF-8): written back, the configuration would keep one of them.
      {"folded-names", Header("scenery", "<kuid:1234:166>", "Twins") +
                           "mesh-table\n{\n  n\xC3\xA4me\n  {\n    mesh \"box.im\"\n  }\n"
                           "  n\xC3\xB6me\n  {\n    mesh \"box.im\"\n  }\n}\n",
       {{"box.im", box}}, false, false, {{3, 194, {"n\xC3\xB6me", "mesh-table"}}}},
      // A mass beyond a float's range would be stored as infinity, which the text form spells
      // "1.#INF" and the next check reads as 1; one within the range passes. (Without a KUID, as
      // such a configuration came: the default one is added with a warning.)
      {"heavy-traincar", "kind \"traincar\"\nusername \"4\"\nmass 1e39\n", {}, false, false,
       {{2, 114, {"kuid"}}, {3, 195, {"1e39", "mass"}}}},
      {"heavy-traincar-held", "kind \"traincar\"\nusername \"4\"\nmass 1e38\n", {}, false, true,
       {{2, 114, {"kuid"}}}},
      // A camera whose member the configuration's reader took as a float too large to hold: the
      // value reaches the check as "1.#INF", which reads as 1.
      {"far-camera", Header("interior", "<kuid:1234:167>", "Cab") + boxTable + "cameralist\n{\n  camera0 0,1" +
                         std::string(40, '0') + ",2\n}\n",
       {{"box.im", box}}, false, false, {{3, 195, {"1.#INF", "camera0"}}}},
  };
  for (const Asset& asset : assets) {
    SCOPED_TRACE(asset.folder);
    const std::string folder = Write(asset);
    ResultsLog log;
    EXPECT_EQ(KELValidateAsset(Brov::PString(), folder.c_str(), log), asset.passes);
    EXPECT_EQ(Entries(log), Expected(asset.findings));
  }
}

TEST_F(AssetVerdictTest, AnimationMessagesSayWhatWentWrong) {
  // Told apart by their texts as the program ships them.
  const auto text = [](int n) {
    const Brov::PString message = OvelLib::MessageText(n);
    return std::string(message.Text() ? message.Text() : "");
  };
  EXPECT_NE(text(141).find("cannot be found"), std::string::npos) << text(141);
  EXPECT_NE(text(142).find("no skeleton"), std::string::npos) << text(142);
}

}  // namespace
