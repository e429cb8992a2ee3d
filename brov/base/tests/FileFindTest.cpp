/*
 * Tests wildcard searches over plain folders, folders bound to a name, and archives bound to a
 * name. Each test lays out files or builds an archive in a temporary folder, binds it with
 * File::Subst where needed, and then walks File::Find from Open through Next. Open already
 * delivers the first match and answers false when there is none. Several bindings of one name are
 * searched together, newest first. The last test repeats the work with folder names whose second
 * byte equals the separator.
 */
#include "brov/base/files/FileFind.h"

#include <algorithm>
#include <filesystem>

#include "ArchiveTestSupport.h"
#include "platform/CodePage.h"

using Brov::File;
using namespace archive_test;

namespace {

class FileFindTest : public TempFolder {
 protected:
  // Holds copies of the match's fields, because the next step of the search changes them.
  struct Found {
    std::string name;
    uint32_t size;
    uint16_t attrib;
    bool operator==(const Found&) const = default;
  };
  // Every match of the search, "." and ".." left out.
  static std::vector<Found> All(File::Find& find, bool first) {
    std::vector<Found> out;
    // The first match is already in find when Open answers true, so it is read before Next is
    // called; calling Next first would lose it.
    for (bool more = first; more; more = find.Next())
      if (std::string(find.name) != "." && std::string(find.name) != "..") out.push_back({find.name, find.size, find.attrib});
    return out;
  }
  static std::vector<std::string> Names(const std::vector<Found>& found) {
    std::vector<std::string> out;
    for (const Found& f : found) out.push_back(f.name);
    // Sorting frees the checks from the order in which a search delivers its matches.
    std::sort(out.begin(), out.end());
    return out;
  }
};

TEST_F(FileFindTest, ArchiveFoldersComeFromEntryNames) {
  ArchiveBuilder a;
  a.Plain("a.tga", "aaaa");
  a.Plain("maps/b.tga", "b");
  a.Plain("maps/c.tga", "c");
  // The index is written after the last entry, and the bytes are saved to disk once it is in
  // place.
  a.Index();
  Put("f.ja", a.bytes);
  File::Subst(name, P("f.ja").c_str(), false);
  File::Find find;
  std::vector<Found> all = All(find, find.Open(N("*").c_str()));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (Found{"a.tga", 4, 0}));
  // No entry was added for the folder itself. It is derived from the two names that start with
  // maps/ and must appear once, not twice.
  EXPECT_EQ(all[1].name, "maps");
  EXPECT_EQ(all[1].attrib, 0x11);
  // This pattern asks for a dot in the name, so the folder maps is left out.
  EXPECT_EQ(Names(All(find, find.Open(N("*.*").c_str()))), std::vector<std::string>{"a.tga"});
  EXPECT_EQ(Names(All(find, find.Open(N("maps/*.tga").c_str()))), (std::vector<std::string>{"b.tga", "c.tga"}));
  // A name without wildcards is a valid search for that one file, and the path reported is
  // relative to the binding.
  ASSERT_TRUE(find.Open(N("maps/b.tga").c_str()));
  EXPECT_STREQ(find.GetNameAndPath(), "maps/b.tga");
  EXPECT_FALSE(find.Open(N("m*/b.tga").c_str())) << "wildcards in the folder part";
}

// Bindings are searched newest first: a shadowed name is reported as Open reads it.
TEST_F(FileFindTest, ShadowedNamesAreReportedOnceFromTheNewestBinding) {
  ArchiveBuilder a;
  a.Plain("Shared.txt", "from the archive");
  a.Plain("arch.txt", "a");
  a.Index();
  Put("f.ja", a.bytes);
  ASSERT_EQ(::mkdir(P("top").c_str(), 0755), 0);
  Put("top/shared.TXT", B("top"));
  Put("top/top.txt", B("t"));
  File::Subst(name, P("f.ja").c_str(), false);
  // This later binding takes precedence. Its shared.TXT hides the archive's Shared.txt, since
  // names are compared without regard to case.
  File::Subst(name, P("top/").c_str(), false);
  File::Find find;
  std::vector<Found> all = All(find, find.Open(N("*.txt").c_str()));
  EXPECT_EQ(Names(all), (std::vector<std::string>{"arch.txt", "shared.TXT", "top.txt"}));
  for (const Found& f : all)
    if (f.name == "shared.TXT") {
      // 3 is the length of the folder's file; the archive's entry has 16 bytes, so the size shows
      // which binding the match came from.
      EXPECT_EQ(f.size, 3u);
    }
  // The same through the explicit form.
  EXPECT_EQ(Names(All(find, find.Open("*.txt", name))).size(), 3u);
  // An unknown binding is an error with its own text, not a search without matches.
  EXPECT_EQ(Reason([&] { find.Open("*.txt", Brov::PString("nosuchname")); }), "Open() Subst not found");
}

TEST_F(FileFindTest, ReopeningStartsAFreshSearch) {
  ASSERT_EQ(::mkdir(P("d").c_str(), 0755), 0);
  Put("d/one.txt", B("1"));
  File::Subst(name, P("d/").c_str(), false);
  File::Find find;
  ASSERT_TRUE(find.Open(N("*.txt").c_str()));
  // The search must be run to its end first, so that one.txt is among the names already reported.
  // If Open kept those names, the second search would skip the file as a duplicate.
  EXPECT_FALSE(find.Next());
  ASSERT_TRUE(find.Open(N("*.txt").c_str())) << "names of the previous search are forgotten";
  EXPECT_STREQ(find.name, "one.txt");
}

TEST_F(FileFindTest, PlainFolderSearch) {
  Put("x.tga", B("x"));
  Put("y.bmp", B("yy"));
  File::Find find;
  std::vector<std::string> seen;
  // No binding is involved here, and the two dot entries are kept, unlike in the All helper.
  for (bool more = find.Open(P("*").c_str()); more; more = find.Next()) seen.push_back(find.name);
  EXPECT_EQ(seen, (std::vector<std::string>{".", "..", "x.tga", "y.bmp"}));
  ASSERT_TRUE(find.Open(P("*.bmp").c_str()));
  EXPECT_EQ(find.size, 2u);
  // For a plain search the folder part of the pattern comes back in front of the name found.
  EXPECT_EQ(std::string(find.GetNameAndPath()), P("y.bmp"));
  EXPECT_FALSE(find.Open(P("*.none").c_str()));
}

// Page 936: 嘰 and 乗 end in 0x5C, the byte of '\'. Folders named with them, beside one named
// 表, are made, written, found, bound, searched in an archive and pruned through the engine's
// file functions with '\' separators, and hold UTF-8 names on disk.
TEST_F(FileFindTest, FoldersNamedWithCharactersEndingInTheSeparatorByte) {
  const std::string ji = "\x87\x5C";             // 嘰
  const std::string cheng = "\x81\x5C\xB3\xB5";  // 乗车
  const std::string biao = "\xB1\xED";           // 表
  // The page has to be set before the first file call, because it decides how the bytes of a name
  // are split into characters and turned into UTF-8.
  ASSERT_TRUE(platform::SetCodePage(platform::kCodePageSimplifiedChinese));
  struct ResetPage {
    // The page is a setting of the whole process. The destructor puts it back even when an ASSERT
    // leaves the test early, so later tests are not affected.
    ~ResetPage() { platform::SetCodePage(platform::kCodePageWestern); }
  } resetPage;
  const std::string deep = P(ji + "\\" + cheng + "\\Sub");
  // None of the three folder levels exists yet, so Md has to create the parents as well.
  ASSERT_TRUE(File::Md(deep.c_str()));
  ASSERT_TRUE(File::Md(P(biao + "\\Sub").c_str()));
  ASSERT_TRUE(Write(deep + "\\Data.txt", "deep"));
  ASSERT_TRUE(Write(P(biao + "\\Sub\\Data.txt"), "beside"));
  // These checks use std::filesystem with UTF-8 bytes, so an error made alike in the engine's
  // writing and reading would still show.
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "\xE5\x98\xB0/\xE4\xB9\x97\xE8\xBD\xA6/Sub/Data.txt"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "\xE8\xA1\xA8/Sub/Data.txt"));

  EXPECT_EQ(ReadAll(P(ji + "\\" + cheng + "\\SUB\\data.TXT")), "deep");
  EXPECT_FALSE(File::Exists(P(ji + "/" + cheng + "/sub/DATA.txt").c_str()).Failed());
  File::Find find;
  // Names come back in the bytes of the page rather than in UTF-8. The order is that of the first
  // bytes, 0x87 before 0xB1.
  EXPECT_EQ(Names(All(find, find.Open(P("*").c_str()))), (std::vector<std::string>{ji, biao}));
  // A split at each 0x5C byte would cut the folder's character in half and look in a folder that
  // does not exist.
  EXPECT_EQ(Names(All(find, find.Open(P(ji + "\\*").c_str()))), std::vector<std::string>{cheng});
  ASSERT_TRUE(find.Open(P(ji + "\\" + cheng + "\\sub\\*.txt").c_str()));
  EXPECT_STREQ(find.name, "Data.txt");
  // The folder part keeps the spelling of the pattern, sub, while the file name has the spelling
  // on disk.
  EXPECT_EQ(std::string(find.GetNameAndPath()), P(ji + "\\" + cheng + "\\sub\\Data.txt"));

  // A folder binding is a path that ends in a separator; a name that ends in 0x5C is not one.
  File::Subst(name, P(ji + "\\").c_str(), false);
  EXPECT_EQ(ReadAll(N(cheng + "\\sub\\data.txt")), "deep");
  // The folder binding is removed so that the next search can find its matches in the archive
  // alone.
  File::Subst(name, nullptr, false);

  // Names inside an archive.
  ArchiveBuilder a;
  a.Plain(ji + "\\" + cheng + "\\x.tga", "xx");
  a.Index();
  Put("d.ja", a.bytes);
  File::Subst(name, P("d.ja").c_str(), false);
  // The entry was added with backslashes and is read with slashes and other letter case, so
  // archive names must be matched by whole characters too.
  EXPECT_EQ(ReadAll(N(ji + "/" + cheng + "/X.TGA")), "xx");
  EXPECT_EQ(Names(All(find, find.Open(N(ji + "\\" + cheng + "\\*.tga").c_str()))), std::vector<std::string>{"x.tga"});
  // The search is closed before the binding it works on is removed.
  find.Close();
  File::Subst(name, nullptr, false);

  // Prune removes the folder with all that lies below it, and the neighbouring folder must stay
  // untouched.
  EXPECT_TRUE(File::Prune(P(ji).c_str()));
  EXPECT_FALSE(std::filesystem::exists(dir + "\xE5\x98\xB0"));
  EXPECT_TRUE(std::filesystem::is_regular_file(dir + "\xE8\xA1\xA8/Sub/Data.txt"));
}

}  // namespace
