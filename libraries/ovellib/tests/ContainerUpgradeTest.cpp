/*
 * Checks how a Container rewrites older configurations into the newer layout, counts numbered
 * attachment points and checks texture folders. The upgrade tests parse a configuration text,
 * upgrade it in place and read the result back through paths such as "bogeys/0/bogey". Mesh
 * loading goes to fakes that hold the attachment points and log what was made and deleted, so no
 * model files are needed. The texture tests write small real images and descriptions below the
 * fixture's root, then compare both the returned result and the exact messages. Fakes and messages
 * outlive a table row, so the loops clear them or compare against a starting value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Container.h"
#include "DataManager.h"
#include "ValidationTestSupport.h"

namespace {

using OvelLib::Container;
using oveltest::Text;

// The value at a path of names below the configuration: its text, "{n}" for a container of n
// entries, "-" when absent.
std::string At(const TagContainer& config, const std::string& path) {
  // The path needs at least one name, because names.back() below is undefined on an empty vector.
  // Names are split on '/' alone, so a tag such as "a.wav" stays whole.
  TagContainer current = config;
  std::stringstream parts(path);
  std::string part;
  std::vector<std::string> names;
  while (std::getline(parts, part, '/')) names.push_back(part);
  // Stops before the last name: "bogeys/0/bogey" descends into bogeys and 0, leaving bogey to be
  // read as text or as a container. Writing i + 1 on the left avoids the unsigned wrap of size() -
  // 1. A missing step on the way gives the same "-" as a missing last name.
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    current = current.GetSubContainer(names[i].c_str());
    if (!current.IsValid()) return "-";
  }
  const char* last = names.back().c_str();
  if (!current.HasSubTag(last)) return "-";
  const TagContainer block = current.GetSubContainer(last);
  if (block.IsValid()) return "{" + std::to_string(block.GetSubTagCount()) + "}";
  return Text(current.GetString(last));
}

class ContainerUpgradeTest : public oveltest::ValidationTest {};

// Two rows show the less obvious rules. In "numbered bogeys", bogey, bogey-1-r and bogey-2 become
// entries 0, 1 and 2, the -r one with reversed set to 1; nothing has number 3, so the run ends
// there, bogeys holds {3} and bogey-4 stays where it was. In "interior", attachment a has no
// att-parent and receives "default", while b keeps its own "z".
TEST_F(ContainerUpgradeTest, OlderConfigurationsTakeTheNewerLayout) {
  struct Case {
    const char* label;
    const char* config;
    // Pairs of path and text as At returns it. Paths left out are not checked, so a tag that must
    // disappear has to be listed with "-".
    std::vector<std::pair<std::string, std::string>> expected;
  } cases[] = {
      {"renames", "kind \"scenery\"\nscriptlibrary \"x\"\nclasslibrary \"c\"\nauteur \"Ann\"\nname \"N\"\nvelquin 1\n",
       {{"script", "x"}, {"scriptlibrary", "-"}, {"class", "c"}, {"author", "Ann"}, {"auteur", "-"}, {"name", "-"},
        {"velquin", "-"}}},
      {"bogey with a mesh table", "kind \"bogey\"\nasset-filename \"b\"\nmesh-table\n{\n x\n {\n }\n}\norigin \"o\"\nlight 1\n",
       {{"origin", "o"}, {"light", "1"}, {"mesh-table", "{1}"}, {"asset-filename", "-"}}},
      {"bogey", "kind \"Bogey\"\nasset-filename \"b\"\norigin \"o\"\n",
       {{"mesh-table/default/mesh", "b.pm"}, {"mesh-table/default/auto-create", "1"},
        {"mesh-table/shadow/mesh", "b_shadow/b.pm"}, {"mesh-table/shadow/auto-create", "0"}, {"origin", "-"}}},
      {"bogey-r only", "kind \"traincar\"\nbogey-r <kuid:1:2>\n",
       {{"bogeys", "{1}"}, {"bogeys/0/bogey", "<kuid:1:2>"}, {"bogeys/0/reversed", "1"}, {"bogey-r", "-"}}},
      {"no bogeys", "kind \"traincar\"\n", {{"bogeys", "{0}"}}},
      {"numbered bogeys", "kind \"traincar\"\nbogey <kuid:1:2>\nbogey-1-r <kuid:1:3>\nbogey-2 <kuid:1:4>\nbogey-4 <kuid:1:5>\n",
       {{"bogeys", "{3}"}, {"bogeys/1/bogey", "<kuid:1:3>"}, {"bogeys/1/reversed", "1"}, {"bogeys/2/bogey", "<kuid:1:4>"},
        {"bogey-4", "<kuid:1:5>"}}},
      {"train car meshes", "kind \"traincar\"\nasset-filename \"loco\"\nrunning-numbers\n{\n}\n",
       {{"mesh-table/default/mesh", "loco_body/loco_body.pm"}, {"mesh-table/shadow/mesh", "loco_shadow/loco_shadow.pm"},
        {"running-numbers", "-"}}},
      {"categories", "kind \"scenery\"\ncategory-era \"\"\ncategory-class \"BD\"\n",
       {{"category-era", "1800s"}, {"category-class", "BD"}, {"category-region", "00"}}},
      {"junction", "kind \"mojunction\"\nmode0 \"Left\"\nmode1 \"Right\"\n",
       {{"mesh-table/left/mesh", "Left/Left.im"}, {"mesh-table/left/auto-create", "1"},
        {"mesh-table/right/auto-create", "0"}, {"mode0", "-"}, {"mode1", "-"}}},
      {"icon", "kind \"behavior\"\nicon-texture \"i.tga\"\n",
       {{"thumbnails/0/image", "i.tga"}, {"thumbnails/0/width", "64"}, {"thumbnails/0/height", "64"}, {"icon-texture", "-"}}},
      {"texture", "kind \"texture\"\nasset-filename \"grass\"\nrgb 1\n", {{"texture", "grass.texture"}, {"rgb", "-"}}},
      {"track", "kind \"track\"\nasset-filename \"t\"\nheight 1\nmini \"m\"\n", {{"height", "-"}, {"mini", "-"}}},
      {"interior",
       "kind \"interior\"\nattachment\n{\n a\n {\n  att \"x\"\n }\n b\n {\n  att \"y\"\n  att-parent \"z\"\n }\n}\n"
       "mesh \"m.im\"\ncamera 1,2,3\n",
       {{"mesh-table/a/att-parent", "default"}, {"mesh-table/b/att-parent", "z"}, {"mesh-table/default/mesh", "m.im"},
        {"attachment", "-"}, {"mesh", "-"}, {"cameralist", "{1}"}, {"cameradefault", "0"}}},
      {"effect names", "kind \"scenery\"\nmesh-table\n{\n default\n {\n  effects\n  {\n   sign\n   {\n    kind \"name\"\n   }\n  }\n }\n}\n",
       {{"mesh-table/default/effects/sign/name", "sign"}}},
      {"sounds", "kind \"scenery\"\nsoundscript\n{\n s\n {\n  sound\n  {\n   a.wav \"\"\n   volume 3\n  }\n }\n}\n",
       {{"soundscript/s/sound/0", "a.wav"}, {"soundscript/s/sound/volume", "3"}, {"soundscript/s/sound/a.wav", "-"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TagContainer config = Parse(c.config);
    Container top;
    top.UpgradeOlderConfiguration(config);
    // Expected for each row whatever its kind. The default of 0 makes a missing tag fail, and the
    // float comparison is needed because 2.8 has no exact binary form.
    EXPECT_FLOAT_EQ(config.GetFloat("ferrox-build", 0), 2.8f);
    for (const auto& [path, value] : c.expected) {
      SCOPED_TRACE(path);
      EXPECT_EQ(At(config, path), value);
    }
  }
  // The camera gains two zeros.
  TagContainer config = Parse("kind \"interior\"\ncamera 1,2,3\n");
  Container top;
  top.UpgradeOlderConfiguration(config);
  TagFloatArray camera;
  // The asserts end the test before camera is indexed; a shorter array would otherwise be read
  // past its end. Of the five values, index 2 is the last one from the text and index 4 the last
  // one added.
  ASSERT_TRUE(config.GetSubContainer("cameralist").GetFloatArray("camera0", camera));
  ASSERT_EQ(camera.Count(), 5u);
  EXPECT_EQ(camera[2], 3.0f);
  EXPECT_EQ(camera[4], 0.0f);
}

TEST_F(ContainerUpgradeTest, MeshStepsReadTheAttachmentPointsOfTheAssetsMeshes) {
  // Track points count in pairs of a and b: track0a with track0b, track1a with track1b, which
  // gives the two entries expected of the crossing. The folder in front of a.track1a must not
  // break its pair. Entry names start at one, so track0 becomes track1.
  fakes.meshes.points["mine/mode0.im"] = {"a.road0a", "a.track0a", "a.track0b", "x/a.track1a", "a.track1b"};
  fakes.meshes.points["mine/outer/outer.im"] = {"a.otrack0a", "a.otrack0b"};
  // a.itrack1a has no b partner and adds no entry, so the turntable ends with one outer and one
  // inner track, {2} in all.
  fakes.meshes.points["mine/inner/inner.im"] = {"a.itrack0a", "a.itrack0b", "a.itrack1a"};
  // Number 2 is absent, so name0 and name1 give two effects and name3 gives none; a.light0 has
  // another name and is passed over.
  fakes.meshes.points["mine/tree.im"] = {"a.name0", "a.light0", "a.name1", "a.name3"};
  // With this mesh failing, the turntable still gets its mesh-table, but attached-track is not
  // written and the old track tag remains.
  fakes.meshes.failing.insert("mine/broken/broken.im");
  struct Case {
    const char* label;
    const char* config;
    std::vector<std::pair<std::string, std::string>> expected;
    // The loads expected from the fake, in order. A load that fails is listed too, and an empty
    // list means the step must not attempt one.
    std::vector<std::string> made;
  } cases[] = {
      {"crossing", "kind \"mocrossing\"\ntrack <kuid:1:2>\nroad <kuid:1:9>\nmode0 \"\"\n",
       {{"mesh-table/default/mesh", "mode0.im"}, {"mesh-table/default/anim", "anim.kin"}, {"attached-track", "{2}"},
        {"attached-track/track1/track", "<kuid:1:2>"}, {"attached-track/track1/vertices/0", "a.track0a"},
        {"attached-track/track2/vertices/1", "a.track1b"}, {"attached-track/track2/useadjoiningtracktype", "1"},
        {"track", "-"}, {"road", "-"}, {"mode0", "-"}},
       {"mesh mine/mode0.im"}},
      {"turntable", "kind \"turntable\"\ntrack <kuid:1:2>\nmode0 \"outer\"\nmode1 \"inner\"\n",
       {{"mesh-table/default/mesh", "outer/outer.im"}, {"mesh-table/turntable/mesh", "inner/inner.im"},
        {"attached-track", "{2}"}, {"attached-track/tracko1/track", "<kuid:1:2>"},
        {"attached-track/tracki1/vertices/1", "a.itrack0b"}, {"attached-track/tracki1/useadjoiningtracktype", "0"},
        {"track", "-"}},
       {"mesh mine/outer/outer.im", "mesh mine/inner/inner.im"}},
      {"turntable with a broken mesh", "kind \"turntable\"\ntrack <kuid:1:2>\nmode0 \"outer\"\nmode1 \"broken\"\n",
       {{"mesh-table/turntable/mesh", "broken/broken.im"}, {"attached-track", "-"}, {"track", "<kuid:1:2>"}},
       {"mesh mine/outer/outer.im", "mesh mine/broken/broken.im"}},
      {"scenery", "kind \"scenery\"\nasset-filename \"tree\"\nfontcolor \"255,0,0\"\nnight \"dark\"\nauto-animation 1\n",
       {{"mesh-table/default/mesh", "tree.im"}, {"mesh-table/default/anim", "anim.kin"},
        {"mesh-table/default/effects", "{2}"}, {"mesh-table/default/effects/0/kind", "name"},
        {"mesh-table/default/effects/1/att", "a.name1"}, {"mesh-table/default/effects/1/fontcolor", "255,0,0"},
        {"mesh-table/default/effects/1/fontsize", "-"}, {"mesh-table/default/effects/1/name", "name"},
        {"mesh-table/night/mesh", "dark/dark.im"}, {"mesh-table/night/night-mesh-base", "default"}, {"night", "-"},
        {"fontcolor", "-"}, {"auto-animation", "-"}},
       {"mesh mine/tree.im"}},
      // Names from the configuration that leave the asset's folder load nothing.
      {"crossing outside", "kind \"mocrossing\"\nmode0 \"../..\"\n", {{"attached-track", "-"}}, {}},
      {"scenery outside", "kind \"scenery\"\nasset-filename \"/etc/tree\"\n", {{"mesh-table/default/effects", "-"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fakes.meshes.made.clear();
    // The counter runs on across the rows, so only the difference belongs to this one. The broken
    // turntable makes two meshes and must delete two, the failed one included.
    const int deleted = fakes.meshes.deleted;
    TagContainer config = Parse(c.config);
    Container top;
    top.UpgradeOlderConfiguration(config);
    for (const auto& [path, value] : c.expected) {
      SCOPED_TRACE(path);
      EXPECT_EQ(At(config, path), value);
    }
    EXPECT_EQ(fakes.meshes.made, c.made);
    // The meshes are made for the step only.
    EXPECT_EQ(fakes.meshes.deleted - deleted, static_cast<int>(c.made.size()));
  }
  // The loop does not clear this list, so it covers all rows: only the crossing attaches an
  // animation to a loaded mesh, though the scenery row also writes an anim tag.
  EXPECT_EQ(fakes.meshes.animations, std::vector<std::string>{"mine/mode0.im <- mine/anim.kin"});
  // Neither the failing mesh nor the names outside the folder may report a message.
  EXPECT_TRUE(fixture.Messages().GetEntries().empty());
}

TEST_F(ContainerUpgradeTest, NumberedAttachmentsAreCountedFromZero) {
  // Order and leading folders do not matter: 0, 1 and 2 are found, 3 is absent, so the count is 3
  // and name4 is not reached.
  fakes.meshes.points["mine/tree.im"] = {"a.name1", "a.name0", "a/b/a.name2", "a.name4"};
  fakes.meshes.failing.insert("mine/broken.im");
  Container top;
  EXPECT_EQ(top.CountNumberedAttachments("mine/tree.im", "a.name%d"), 3);
  EXPECT_EQ(top.CountNumberedAttachments("mine/tree.im", "a.sign%d"), 0);
  EXPECT_EQ(top.CountNumberedAttachments("mine/broken.im", "a.name%d"), 0);
}

// Texture descriptions and images in folders of their own.
class TextureCheckTest : public oveltest::ValidationTest {
 protected:
  // An uncompressed 24-bit TGA of that size, written byte by byte.
  static void WriteTga(const std::string& path, int width, int height) {
    std::ofstream out(path, std::ios::binary);
    // Width and height are stored low byte first: 256 becomes 0, 1 and 100 becomes 100, 0.
    const unsigned char header[18] = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                      static_cast<unsigned char>(width & 0xFF), static_cast<unsigned char>(width >> 8),
                                      static_cast<unsigned char>(height & 0xFF), static_cast<unsigned char>(height >> 8),
                                      24, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    // Three bytes a pixel, so 64 by 64 needs 12288. The casts come before the product so that it
    // is computed in size_t, not int.
    const std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3, '\x40');
    out.write(pixels.data(), static_cast<std::streamsize>(pixels.size()));
  }
  // A 4x2 BMP of 24 bits (the loader takes widths that are multiples of 4), byte by byte.
  static void WriteBmp(const std::string& path) {
    // The sizes are worked out by hand and must change together: 14 + 40 bytes of headers put the
    // pixels at 54, two rows of 4 * 3 bytes add 24, and the file is 78 long.
    const unsigned char header[] = {'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
                                    40, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 24, 0, 0, 0,
                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // info header
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    const std::string rows(24, '\x20');  // two rows of four pixels, no padding needed
    out.write(rows.data(), static_cast<std::streamsize>(rows.size()));
  }
  // Creates missing parents and accepts a folder that already exists. Files are not removed, so
  // the table's labels must be distinct and usable as folder names.
  std::string Folder(const std::string& name) {
    const std::string folder = fixture.Root() + "/textures/" + name;
    std::filesystem::create_directories(folder);
    return folder;
  }
};

TEST_F(TextureCheckTest, DescribedImagesMustExistLoadAndHavePowerOfTwoSides) {
  struct Case {
    const char* label;
    const char* description;
    // 256128 means 256 wide and 128 high, so heights must stay below 1000. A negative code writes
    // the fixed 4x2 BMP instead.
    std::vector<std::pair<const char*, int>> images;  // name, side code: w*1000+h; 0 unreadable
    bool sibling;                                       // a ".texture" beside the description
    bool result;
    std::vector<std::string> messages;  // "@" stands for the case's folder
  } cases[] = {
      {"primary", "Primary=Wall.TGA\r\nTile=st\r\n", {{"wall.tga", 64064}}, false, true, {}},
      {"bmp", "Primary=wall.bmp\n", {{"wall.bmp", -1}}, false, true, {}},
      {"sizes differ", "Primary=c.tga\nAlpha=a.tga\n", {{"c.tga", 256128}, {"a.tga", 256256}}, false, false,
       {"3 m189 @/wall.texture.txt"}},
      {"not a power of two", "Primary=c.tga\n", {{"c.tga", 100064}}, false, false, {"3 m190 @/c.tga"}},
      {"alpha missing", "Primary=c.tga\nAlpha=gone.tga\n", {{"c.tga", 64064}}, false, true, {"3 m133 @/gone.tga"}},
      {"unreadable", "Primary=c.tga\nAlpha=a.tga\n", {{"c.tga", 0}, {"a.tga", 64064}}, false, true, {"3 m191 @/c.tga"}},
      {"sibling", "Primary=c.tga\n", {{"c.tga", 64064}}, true, true, {"3 m186 @/wall.texture.txt"}},
      {"bare primary", "Alpha=\nPrimary", {}, false, true, {}},
      {"outside", "Primary=../../x.tga\n", {}, false, true, {"3 m133 @/../../x.tga"}},
  };
  // A file the "outside" case must not reach.
  WriteTga(fixture.Root() + "/x.tga", 64, 64);
  // From textures/outside, "../../x.tga" leads to the image just written, so m133 in that row
  // shows the name was refused and not merely absent.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fixture.Messages().Clear();
    const std::string folder = Folder(c.label);
    oveltest::WriteFile(folder + "/wall.texture.txt", c.description);
    if (c.sibling) oveltest::WriteFile(folder + "/wall.texture", "");
    for (const auto& [name, size] : c.images) {
      const std::string path = folder + "/" + name;
      if (size == 0)
        oveltest::WriteFile(path, "not an image");
      else if (size < 0)
        WriteBmp(path);
      else
        WriteTga(path, size / 1000, size % 1000);
    }
    Container top;
    EXPECT_EQ(top.CheckTextureFiles(folder.c_str()), c.result);
    std::vector<std::string> expected;
    // Takes each message by value because the case is const and replace changes the string. Every
    // expected message needs an '@': without one, find returns npos and replace throws.
    for (std::string message : c.messages) expected.push_back(message.replace(message.find('@'), 1, folder));
    EXPECT_EQ(Messages(), expected);
  }
}

TEST_F(TextureCheckTest, TheWholeTreeIsWalked) {
  const std::string top = Folder("tree");
  const std::string nested = Folder("tree/a/b");
  oveltest::WriteFile(nested + "/wall.texture.txt", "Primary=c.tga\n");
  WriteTga(nested + "/c.tga", 100, 64);
  // Does not end in ".texture.txt", so it must not be read as a description; if it were, the
  // absent none.tga would add a second message.
  oveltest::WriteFile(top + "/other.txt", "Primary=none.tga\n");
  Container container;
  EXPECT_FALSE(container.CheckTextureFiles(top.c_str()));
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 m190 " + nested + "/c.tga"});
  // A folder that does not exist counts as passed.
  EXPECT_TRUE(container.CheckTextureFiles((top + "/missing").c_str()));
}

TEST_F(TextureCheckTest, MessageTextsAndNamesAreNeverFormats) {
  // Message 133 as a hostile table might hold it, and a name full of conversions.
  std::string table = oveltest::ValidationStringTable();
  // 13 is the length of the entry being replaced, quotes included; the new text may have another
  // length.
  table.replace(table.find("133 \"m133 %s\""), 13, "133 \"%n%s%s\"");
  oveltest::WriteFile(fixture.Templates("stringtable.txt"), table);
  // The changed table is written first and the library restarted afterwards, so that the new text
  // is the one in use.
  OvelLib::Shutdown();
  ASSERT_TRUE(fixture.Start());
  fixture.Messages().SetEcho(false);
  const std::string folder = Folder("hostile");
  oveltest::WriteFile(folder + "/wall.texture.txt", "Primary=%s%n.im\n");
  Container container;
  EXPECT_TRUE(container.CheckTextureFiles(folder.c_str()));
  // Only the first %s of the table's text is filled, with the path. The leading %n and the last %s
  // remain as plain characters, and so do the conversions inside the file name.
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 %n" + folder + "/%s%n.im%s"});
}

}  // namespace
