// Configurations read against the shipped template folder: a well-formed one reads and writes
// cleanly, and generated ones, mutated in their values, names and nesting, are upgraded,
// validated and written back without harm whatever they hold (the sanitizer build catches what
// a plain run would not). The seed is printed; set OVEL_FUZZ_SEED to replay one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Container.h"
#include "DataManager.h"
#include "FakeMeshes.h"
#include "OvelTestSupport.h"
#include "Tag.h"

namespace fs = std::filesystem;

namespace {

using OvelLib::Container;

class Random {
 public:
  explicit Random(uint32_t seed) : state_(seed ? seed : 1) {}
  uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  int Below(int n) { return static_cast<int>(Next() % static_cast<uint32_t>(n)); }
  template <size_t N>
  const char* Pick(const char* const (&items)[N]) {
    return items[Below(static_cast<int>(N))];
  }

 private:
  uint32_t state_;
};

const char* const kNames[] = {
    "kind", "kuid", "username", "ferrox-build", "mesh-table", "thumbnails", "image", "width", "height", "mesh", "att",
    "att-parent", "auto-create", "animation", "category-region", "category-era", "category-region-0",
    "category-region-1", "category-region-2", "category-era-1", "name", "asset-filename", "scriptlibrary", "bogey",
    "bogey-r", "bogey-1", "bogey-1-r", "mode0", "mode1", "track", "road", "attachment", "camera", "soundscript",
    "sound", "effects", "night", "icon-texture", "alias", ".cache", "license", "rem", "description-de",
    "username-de", "smoke0", "file", "rate", "attached-track", "default", "0", "1", "mass", "istrack", "region",
    "auto-animation", "fontcolor", "", "KIND", "a.name0", "%s%n"};
const char* const kKinds[] = {"scenery", "track",  "traincar", "bridge", "Bridge",  "mocrossing", "turntable",
                              "mojunction", "interior", "bogey", "texture", "map", "nosuch", "", "%n%s"};
const char* const kValues[] = {"",           "0",         "-1",      "1, 2, 3",     "%n%s%s",     "%s%n.im",
                               "../../x.tga", "<kuid:1:2>", "<NULL>", "a.front",     "x.im",       "y.lm.txt",
                               "TGA",        "1,,2",      "2.4",     "abc",         "/etc/passwd", "c:\\w\\x.im",
                               "GB;DE",      "1950",      "a/b/c.kin", "-0.0005",   "1e400",      "name"};

void Fill(Random& r, TagContainer& block, int depth) {
  const int count = r.Below(depth == 0 ? 14 : 7);
  for (int i = 0; i < count; ++i) {
    const char* name = r.Pick(kNames);
    const int what = r.Below(10);
    if (what < 2 && depth < 6) {
      TagContainer child;
      child.Create();
      Fill(r, child, depth + 1);
      // Duplicates of a name are kept as the packages may hold them.
      block.GetOrCreateChunk()->InsertSubTag(name, child.GetChunk());
    } else if (what < 3) {
      block.SetInt(name, static_cast<int>(r.Next() % 2000) - 1000);
    } else if (what < 4) {
      TagFloatArray values;
      for (int v = r.Below(6); v > 0; --v) values.Add(static_cast<float>(r.Below(100)) - 50.0f);
      block.SetFloatArray(name, values);
    } else if (what < 5) {
      block.SetString(name, std::string(static_cast<size_t>(200 + r.Below(400)), static_cast<char>('a' + r.Below(26))).c_str());
    } else {
      const std::string value = r.Pick(kValues);
      block.GetOrCreateChunk()->InsertSubTag(
          name, block.GetChunk()->CreateChunk(ACSFormatText, ACSRawData::GetCopy(value.c_str(), static_cast<uint32_t>(value.size() + 1))));
    }
  }
}

class ValidationFuzzTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(OVELLIB_DATA_DIR))
      fs::copy_file(entry.path(), fixture.Templates(entry.path().filename().string()),
                    fs::copy_options::overwrite_existing);
    fakes.meshes.points["mine/mode0.im"] = {"a.road0a", "a.road0b", "a.track0a", "a.track0b"};
    fakes.meshes.points["mine/x.im"] = {"a.name0", "a.name1", "a.front"};
    fakes.meshes.failing.insert("mine/y.lm");
    fs::create_directories(fixture.Root() + "/editing/mine");
    ASSERT_TRUE(fixture.Start());
    fixture.Messages().SetEcho(false);
    fixture.Store().LoadTemplateFile();
    fixture.Store().SetAssetFolder("", (fixture.Root() + "/editing/mine").c_str());
  }
  oveltest::InstalledFakes fakes;
  oveltest::OvelFixture fixture;
};

TEST_F(ValidationFuzzTest, MutatedConfigurationsValidateAndExportWithoutHarm) {
  const char* fromEnvironment = std::getenv("OVEL_FUZZ_SEED");
  const uint32_t seed = fromEnvironment ? static_cast<uint32_t>(std::strtoul(fromEnvironment, nullptr, 10)) : 20261213u;
  std::printf("ValidationFuzzTest seed %u\n", seed);
  Random r(seed);
  int passed = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + " seed " + std::to_string(seed));
    TagContainer config;
    config.Create();
    Fill(r, config, 0);
    config.SetString("kind", r.Pick(kKinds));
    if (r.Below(2)) config.SetFloat("ferrox-build", r.Below(2) ? 2.4f : 3.5f);
    if (r.Below(3) == 0) config.SetString("asset-filename", r.Below(2) ? "x" : "../y");
    fixture.Messages().Clear();
    fixture.Store().SetAlias(false);
    fixture.Store().SetMeshProblem(false);
    {
      Container top;
      if (top.ReadConfiguration(config)) {
        TagContainer output;
        if (top.Write(&output)) ++passed;
        top.RunContainerValidation();
      }
      // Every finding has its text.
      for (const OvelLib::ErrorEntry* entry : fixture.Messages().GetEntries()) ASSERT_NE(entry->message.Text(), nullptr);
    }
    EXPECT_TRUE(fixture.Store().GetMeshCache().empty());
  }
  std::printf("ValidationFuzzTest: %d of 400 configurations wrote cleanly\n", passed);
  // Texture descriptions made of the same values.
  const std::string folder = fixture.Root() + "/editing/mine/textures";
  fs::create_directories(folder);
  for (int i = 0; i < 20; ++i)
    oveltest::WriteFile(folder + "/t" + std::to_string(i) + ".texture.txt",
                        std::string("Primary=") + r.Pick(kValues) + "\nAlpha=" + r.Pick(kValues) + "\nPrimary");
  Container container;
  EXPECT_TRUE(container.CheckTextureFiles(folder.c_str()));
}

}  // namespace

namespace {

std::string Text(const Brov::PString& text) { return text.Text() ? text.Text() : ""; }

TEST_F(ValidationFuzzTest, AWellFormedSceneryReadsAndWritesCleanly) {
  const std::string path = fixture.Root() + "/config.txt";
  oveltest::WriteFile(path,
                      "kind \"scenery\"\nkuid <kuid:1:2>\nusername \"Shed\"\nferrox-build 2.9\ncategory-region \"GB\"\n"
                      "mesh-table\n{\n default\n {\n  mesh \"shed.im\"\n  auto-create 1\n }\n}\n"
                      "thumbnails\n{\n 0\n {\n  image \"thumb.jpg\"\n  width 240\n  height 180\n }\n}\n");
  TagContainer config;
  ASSERT_TRUE(config.Read(nullptr, path.c_str()));
  Container top;
  ASSERT_TRUE(top.ReadConfiguration(config));
  TagContainer output;
  EXPECT_TRUE(top.Write(&output));
  EXPECT_TRUE(fixture.Messages().GetEntries().empty());
  EXPECT_EQ(fakes.meshes.made, std::vector<std::string>{"mesh mine/shed.im"});
  EXPECT_EQ(Text(output.GetString("kind")), "scenery");
  EXPECT_EQ(Text(output.GetSubContainer("mesh-table").GetSubContainer("default").GetString("mesh")), "shed.im");
  EXPECT_EQ(output.GetSubContainer("thumbnails").GetSubContainer("0").GetInt("width", 0), 240);
}

}  // namespace
