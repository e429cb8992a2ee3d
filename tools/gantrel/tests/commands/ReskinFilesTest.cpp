// The reskin runs' files: the skin table, "skin.dat", the work folder and the copies.
#include <sys/stat.h>
#include <unistd.h>

#include <set>

#include "GantrelTestEnv.h"
#include "commands/ReskinFiles.h"

namespace {

namespace fs = std::filesystem;
using gantrel_test::GantrelEnv;
using gantrel_test::ReadFile;

// Checks the replacement table as a one-step map: 54 distinct old texts, each leading to a new
// text that is not itself replaced, so running the replacement twice gives what one run gives.
TEST(ReskinFiles, SkinTableMovesOldSkinsOnce) {
  const std::vector<std::string> keys = gantrel::SkinReplacementKeys();
  EXPECT_EQ(keys.size(), 54u);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), keys.size());
  EXPECT_EQ(gantrel::ReplaceSkinKUIDText("<KUID:-10:195>"), "<KUID:-13:149000>");
  EXPECT_EQ(gantrel::ReplaceSkinKUIDText("<KUID:-13:1465>"), "<KUID:-13:146500>");
  EXPECT_EQ(gantrel::ReplaceSkinKUIDText("<KUID:-13:131>"), "<KUID:-13:131000>");
  EXPECT_EQ(gantrel::ReplaceSkinKUIDText("<KUID:-10:212>"), "<KUID:-13:179000>");
  // The match is on the exact text: "<kuid:-10:195>" stays although its upper-case form is a key,
  // and the empty text comes back empty.
  for (const char* same : {"<KUID:-13:148>", "<KUID:-10:178>", "<kuid:-10:195>", "<KUID:-3:101>", ""})
    EXPECT_EQ(gantrel::ReplaceSkinKUIDText(same), same);
  for (const std::string& key : keys) {
    const std::string value = gantrel::ReplaceSkinKUIDText(key);
    EXPECT_NE(value, key);
    // Fails as soon as a replacement is also a key, which would make the result depend on how
    // often a skin text passes through the table.
    EXPECT_EQ(gantrel::ReplaceSkinKUIDText(value), value) << key;
  }
}

// The byte limit is met from both sides: "<KUID:1:2>" is 10 bytes, so after 50 filler bytes it
// ends at byte 60 and is cut, while after 40 it ends at byte 50 and counts, with the second KUID
// cut instead. Control characters inside a KUID are dropped, lower-case tags are passed over, and
// a zero byte ends the text.
TEST(ReskinFiles, SkinDatGivesTemplateAndSkin) {
  struct Case {
    std::string bytes, templ, skin;
  } cases[] = {
      {"<KUID:-3:101><KUID:-10:195>", "<KUID:-3:101>", "<KUID:-10:195>"},
      {"name\r\n<KUID:-3:\t101>\r\n\n<KUID:-10\r:195>rest", "<KUID:-3:101>", "<KUID:-10:195>"},
      // Only the first 59 bytes count.
      {std::string(50, 'x') + "<KUID:1:2><KUID:3:4>", "", ""},
      {std::string(40, 'x') + "<KUID:1:2><KUID:3:4>", "<KUID:1:2>", ""},
      {"<kuid:1:2><KUID:3:4>", "<KUID:3:4>", ""},
      {std::string("<KUID:1:2>\0<KUID:3:4>", 21), "<KUID:1:2>", ""},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    const gantrel::SkinDatKUIDs got = gantrel::ParseSkinDat(c.bytes);
    EXPECT_EQ(got.templateText, c.templ) << c.bytes;
    EXPECT_EQ(got.skinText, c.skin) << c.bytes;
  }
}

class ReskinFolders : public GantrelEnv {};

TEST_F(ReskinFolders, WorkFolderIsPrivateAndUnique) {
  Set("TMPDIR", root_.string() + "/");
  const std::string a = gantrel::MakeWorkFolder(), b = gantrel::MakeWorkFolder();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(fs::path(a).parent_path(), root_);
  EXPECT_EQ(fs::path(a).filename().string().substr(0, 3), "ZAL");
  // Three fixed letters and six more characters, the part that differs between two calls.
  EXPECT_EQ(fs::path(a).filename().string().size(), 9u);
  struct stat st {};
  ASSERT_EQ(::stat(a.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask leaves only the permission bits: all rights for the owner, none for group and others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  Set("TMPDIR", (root_ / "missing").string());
  EXPECT_EQ(gantrel::MakeWorkFolder(), "");
}

TEST_F(ReskinFolders, FolderCopyStaysBelowItsRootAndFollowsNoLink) {
  const fs::path src = root_ / "skin", dst = root_ / "out", outside = root_ / "outside";
  fs::create_directories(src / "train" / "deep");
  fs::create_directories(src / ".svn");
  fs::create_directories(outside);
  fs::create_directories(dst);
  std::ofstream(src / "train" / "body.tga") << std::string(200000, 'b');
  std::ofstream(src / "train" / "deep" / "x.txt") << "x";
  std::ofstream(src / ".svn" / "entries") << "s";
  std::ofstream(outside / "secret") << "s";
  fs::create_symlink(outside / "secret", src / "train" / "link");
  fs::create_directory_symlink(outside, src / "train" / "linkdir");
  ASSERT_TRUE(gantrel::CopyPlainFolder((src / "train").string(), dst.string()));
  EXPECT_EQ(ReadFile(dst / "body.tga"), std::string(200000, 'b'));
  EXPECT_EQ(ReadFile(dst / "deep" / "x.txt"), "x");
  // symlink_status looks at the entry itself. A plain exists would follow a copied link and miss
  // one whose target is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "link")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dst / "linkdir")));
  ASSERT_TRUE(gantrel::CopyPlainFolder(src.string(), dst.string()));
  EXPECT_FALSE(fs::exists(dst / ".svn"));
  // A source that cannot be listed copies nothing.
  EXPECT_TRUE(gantrel::CopyPlainFolder((root_ / "none").string(), dst.string()));

  // A destination past the engine's path length ends the walk.
  // (255 characters for the folder itself, wherever the test's folder lies).
  const std::string longName(255 - dst.string().size() - 1, 'd');
  // The slash takes the one extra character: with a dst of 40 characters the name gets 214, and 40
  // + 1 + 214 is 255. Adding "/body.tga" then gives 264.
  const fs::path deepDst = dst / longName;
  fs::create_directories(deepDst);
  EXPECT_FALSE(gantrel::CopyPlainFolder((src / "train").string(), deepDst.string()));

  // A link as the destination file is not written through.
  fs::create_symlink(outside / "secret", dst / "victim");
  std::ofstream(src / "victim") << "new";
  EXPECT_FALSE(gantrel::CopyPlainFile((src / "victim").string(), (dst / "victim").string()));
  EXPECT_EQ(ReadFile(outside / "secret"), "s");

  // Both kinds of slash count as separators on every platform, and the two dot names are refused
  // because they lead to another folder.
  for (const char* bad : {"", ".", "..", "../x", "a/b", "a\\b"}) EXPECT_FALSE(gantrel::IsSingleComponent(bad)) << bad;
  EXPECT_TRUE(gantrel::IsSingleComponent("main_mask.bmp"));

  // Removing a work folder removes links inside it, never what they point to.
  fs::create_symlink(outside, dst / "out-link");
  // By now the tree holds plain files, the 255-character folder and links to a file and to a
  // folder.
  gantrel::RemoveFolderTree(dst.string());
  EXPECT_FALSE(fs::exists(dst));
  EXPECT_EQ(ReadFile(outside / "secret"), "s");
}

}  // namespace
