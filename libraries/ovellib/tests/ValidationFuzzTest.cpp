// Configurations read against the shipped template folder: a well-formed one reads and writes
// cleanly, and generated ones, mutated in their values, names and nesting, are upgraded,
// validated and written back without harm whatever they hold (the sanitizer build catches what
// a plain run would not). The seed is printed; set OVEL_FUZZ_SEED to replay one.
#include <gtest/gtest.h>

#include <cctype>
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
    // The asset database clears the mesh-problem flag after each asset; the alias flag is the
    // library's own to reset.
    fixture.Store().SetMeshProblem(false);
    {
      Container top;
      if (top.ReadConfiguration(config)) {
        TagContainer output;
        output.Create();
        if (top.Write(&output)) {
          ++passed;
          // What wrote cleanly reads and writes cleanly again.
          Container again;
          ASSERT_TRUE(again.ReadConfiguration(output));
          TagContainer second;
          second.Create();
          EXPECT_TRUE(again.Write(&second));
        }
        top.RunContainerValidation();
      }
      // Every finding has its text.
      for (const OvelLib::ErrorEntry* entry : fixture.Messages().GetEntries()) ASSERT_NE(entry->message.Text(), nullptr);
    }
    EXPECT_TRUE(fixture.Store().GetMeshCache().empty());
  }
  std::printf("ValidationFuzzTest: %d of 400 configurations wrote cleanly\n", passed);
  // Some do and some do not: the generated configurations reach both verdicts.
  EXPECT_GT(passed, 0);
  EXPECT_LT(passed, 400);

  // Texture descriptions, each in a folder of its own beside images that exist (sides a power
  // of two or not, two sizes) and one that does not load, naming those images or the values
  // above. Each verdict is worked out from what the description names.
  struct Image {
    const char* name;
    int width, height;  // 0: not an image
  };
  const Image images[] = {{"p64.tga", 64, 64}, {"p32.tga", 64, 32}, {"odd.tga", 100, 64}, {"bad.tga", 0, 0}};
  const char* const imageNames[] = {"p64.tga", "P32.TGA", "odd.tga", "bad.tga", "none.tga", "P64.tga"};
  const auto find = [&](std::string name) -> const Image* {
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const Image& image : images)
      if (name == image.name) return &image;
    return nullptr;
  };
  const auto powerOfTwo = [](int n) { return n > 0 && (n & (n - 1)) == 0; };
  // The check's verdict on one description: missing images do not count, an image that does
  // not load ends it, sides must be powers of two and two images of one size.
  const auto holds = [&](const std::string& primary, const std::string& alpha) {
    bool ok = true;
    const Image* loaded[2] = {nullptr, nullptr};
    const std::string names[2] = {primary, alpha};
    for (int i = 0; i < 2; ++i) {
      if (names[i].empty()) continue;
      const Image* image = find(names[i]);
      if (!image) continue;
      if (image->width == 0) return ok;
      loaded[i] = image;
      if (!powerOfTwo(image->width) || !powerOfTwo(image->height)) ok = false;
    }
    if (loaded[0] && loaded[1] && (loaded[0]->width != loaded[1]->width || loaded[0]->height != loaded[1]->height))
      ok = false;
    return ok;
  };
  const std::string textures = fixture.Root() + "/editing/mine/textures";
  bool all = true;
  int held = 0;
  const int descriptions = 40;
  for (int i = 0; i < descriptions; ++i) {
    const std::string folder = textures + "/" + std::to_string(i);
    fs::create_directories(folder);
    for (const Image& image : images) {
      if (image.width == 0) {
        oveltest::WriteFile(folder + "/" + image.name, "x");
        continue;
      }
      // An uncompressed 24-bit TGA, written byte by byte.
      std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
      tga += {static_cast<char>(image.width & 0xFF), static_cast<char>(image.width >> 8),
              static_cast<char>(image.height & 0xFF), static_cast<char>(image.height >> 8), 24, 0};
      tga += std::string(static_cast<size_t>(image.width * image.height * 3), '\x40');
      oveltest::WriteFile(folder + "/" + image.name, tga);
    }
    const auto pick = [&]() -> std::string { return r.Below(3) ? r.Pick(imageNames) : r.Pick(kValues); };
    const std::string primary = r.Below(5) ? pick() : "";
    const std::string alpha = r.Below(2) ? pick() : "";
    std::string text = "Tile=st\n";
    if (!primary.empty()) text += "Primary=" + primary + "\r\n";
    if (!alpha.empty()) text += "Alpha=" + alpha + "\n";
    oveltest::WriteFile(folder + "/t.texture.txt", text);
    SCOPED_TRACE("description " + std::to_string(i) + ": " + text);
    Container container;
    const bool expected = holds(primary, alpha);
    EXPECT_EQ(container.CheckTextureFiles(folder.c_str()), expected);
    all = all && expected;
    held += expected ? 1 : 0;
  }
  // The walk over all of them fails when any fails.
  Container container;
  EXPECT_EQ(container.CheckTextureFiles(textures.c_str()), all);
  EXPECT_GT(held, 0);
  EXPECT_LT(held, descriptions);
}

}  // namespace

namespace {

using oveltest::Text;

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
