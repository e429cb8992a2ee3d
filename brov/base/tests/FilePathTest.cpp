/*
 * Checks the editing, query, joining and matching functions of Brov::File::Path against literal
 * results. Most tests are tables: a loop builds a new Path per row, applies one operation and
 * compares the whole text, so rows do not influence one another. The code page is the state that
 * outlives a test: the double-byte test switches it through platform::SetCodePage and selects the
 * Western page again at its end.
 */
#include "brov/base/files/FilePath.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/CodePage.h"

using Brov::File;
using Path = Brov::File::Path;

namespace {

// One row: a Path is built from start, edit changes it in place, and expected is the full text
// afterwards, separators included.
struct EditCase {
  const char* start;
  std::function<void(Path&)> edit;
  const char* expected;
};

}  // namespace

// AddPath leaves one separator at the joint: "a/" plus "//x" gives "a/x", and an empty name still
// adds the slash. DelName(true) also drops the separator before the name, but the colon of "data:"
// stays. Del cuts the count to what is there, so Del(4, 10) on "abcdef" removes just "ef". SetExt
// looks for a dot in the last component alone. Normalise keeps a ".." that has no folder to
// cancel: in "/a/../../x" the first ".." removes "a" and the second remains.
TEST(FilePath, EditTable) {
  const EditCase cases[] = {
      {"a", [](Path& p) { p.AddPath(""); }, "a/"},
      {"", [](Path& p) { p.AddPath("/x"); }, "/x"},
      {"a/", [](Path& p) { p.AddPath("//x"); }, "a/x"},
      {"c:", [](Path& p) { p.AddSlash(); }, "c:"},
      {"", [](Path& p) { p.AddSlash(); }, "/"},
      {"c:", [](Path& p) { p.AddPath("x"); }, "c:/x"},
      {"a", [](Path& p) { p.AddPathN("bcdef", 2); }, "a/bc"},
      {"a/b/c.txt", [](Path& p) { p.DelName(false); }, "a/b/"},
      {"a/b/c.txt", [](Path& p) { p.DelName(true); }, "a/b"},
      {"c.txt", [](Path& p) { p.DelName(false); }, ""},
      {"c.txt", [](Path& p) { p.DelName(true); }, ""},
      {"data:x", [](Path& p) { p.DelName(true); }, "data:"},
      {"a/b/c.txt", [](Path& p) { p.DelPath(); }, "c.txt"},
      {"dir/x.tga", [](Path& p) { p.DelFileName(); }, "dir/.tga"},
      {"dir/x", [](Path& p) { p.DelFileName(); }, "dir/"},
      {"abcdef", [](Path& p) { p.Del(1, 2); }, "adef"},
      {"abcdef", [](Path& p) { p.Del(4, 10); }, "abcd"},
      {"abcdef", [](Path& p) { p.Del(6, 1); }, "abcdef"},
      {"dir.d/file", [](Path& p) { p.SetExt("tga"); }, "dir.d/file.tga"},
      {"file.txt", [](Path& p) { p.SetExt(".tga"); }, "file.tga"},
      {"file.txt", [](Path& p) { p.SetExt(nullptr); }, "file"},
      {"a/b/c", [](Path& p) { p.PrevDir(); }, "a/c"},
      {"a/", [](Path& p) { p.PrevDir(); }, ""},
      {"abc", [](Path& p) { p.PrevDir(); }, "abc"},
      {"a/./b/../c", [](Path& p) { p.Normalise(); }, "a/c"},
      {"../x", [](Path& p) { p.Normalise(); }, "../x"},
      {"../../x", [](Path& p) { p.Normalise(); }, "../../x"},
      {"/a/../../x", [](Path& p) { p.Normalise(); }, "/../x"},
      {"c:\\a\\..\\b", [](Path& p) { p.Normalise(); }, "c:/b"},
      {"a/b", [](Path& p) { p.ReplaceForwardSlashes(); }, "a\\b"},
      {"A/B\xC4", [](Path& p) { p.ToLower(); }, "a/b\xE4"},
  };
  for (const auto& c : cases) {
    Path p(c.start);
    c.edit(p);
    // Path converts to const char*, so this compares characters, not pointers. The start text
    // identifies the row, as all rows fail at this same line.
    EXPECT_STREQ(p, c.expected) << "from \"" << c.start << "\"";
  }
}

TEST(FilePath, QueriesAndExtraction) {
  // A dot in a folder name is no extension, and the answer is then a null pointer, not an empty
  // string.
  EXPECT_EQ(Path("dir.d/file").GetExt(), nullptr);
  EXPECT_STREQ(Path("a/b.c.tga").GetExt(), "tga");
  EXPECT_TRUE(Path("x.TGA").IsExt("tga"));
  EXPECT_TRUE(Path("x.TGA").IsExt(".tga"));
  EXPECT_FALSE(Path("x.d/y").IsExt("d"));
  // A null argument asks whether the path has no extension.
  EXPECT_TRUE(Path("").IsExt(nullptr));
  EXPECT_FALSE(Path("x.txt").IsExt(nullptr));
  EXPECT_STREQ(Path::GetFileName("data:a\\b/c.txt"), "c.txt");
  EXPECT_STREQ(Path::GetFileName("c:x"), "x");
  EXPECT_STREQ(Path("data:x/y").SkipPrefix(), "x/y");
  // The count stops at the limit: 4 of the 6 characters here, but 2 for "ab", which ends earlier.
  EXPECT_EQ(Brov::StringLengthN("abcdef", 4), 4u);
  EXPECT_EQ(Brov::StringLengthN("ab", 4), 2u);

  // ExtractFirstPath returns the first component and also removes it from the path, together with
  // the separators around it. A "data:" prefix is dropped and appears in neither part. An empty
  // path yields an empty component, so repeated calls end cleanly.
  Path p("/a/b/c");
  EXPECT_STREQ(p.ExtractFirstPath(), "a");
  EXPECT_STREQ(p, "b/c");
  Path q("data:x/y");
  EXPECT_STREQ(q.ExtractFirstPath(), "x");
  EXPECT_STREQ(q, "y");
  EXPECT_STREQ(q.ExtractFirstPath(), "y");
  EXPECT_STREQ(q, "");
  EXPECT_STREQ(q.ExtractFirstPath(), "");
}

// The object is the base folder and is overwritten with the route to the argument. From "a/b/" to
// "a/c/x.txt" the shared part is "a/", the leftover "b" becomes "../", and "c/x.txt" follows. A
// file name at the end of the base does not count as a folder, and case is ignored when comparing.
TEST(FilePath, MakeRelativeTo) {
  struct Case {
    const char* base;
    const char* path;
    bool ok;
    const char* result;
  } cases[] = {
      {"a/b/", "a/c/x.txt", true, "../c/x.txt"},
      {"c:/a/", "d:/a/x.txt", false, "c:/a/"},
      {"a/b/", "a/b/x.txt", true, "x.txt"},
      {"a/b/c/", "a/x.txt", true, "../../x.txt"},
      {"a/", "a/", false, "a/"},
      {"a/b/", "A/B/sub/", true, "sub"},
      {"a/b/file.ext", "a/d", true, "../d"},
      {"", "a/x.txt", false, ""},
      {"data:x/", "data:x/y/z.tga", true, "y/z.tga"},
  };
  for (const auto& c : cases) {
    Path base(c.base);
    EXPECT_EQ(base.MakeRelativeTo(c.path), c.ok) << c.base << " -> " << c.path;
    // Rows that fail repeat the base as their result, which proves that a refused call leaves the
    // object unchanged.
    EXPECT_STREQ(base, c.result) << c.base << " -> " << c.path;
  }
}

// Join treats the base's last component as a file name and replaces it, so "dir/file.txt" gives
// "dir/other". A bare "data", "." or ".." and a drive are kept as folders instead.
TEST(FilePath, Join) {
  struct Case {
    const char* base;
    const char* rel;
    const char* result;
  } cases[] = {
      {"", "x/y", "x/y"},
      {"dir/file.txt", "/other", "dir/other"},
      {"data", "x", "data:/x"},
      {".", "x", "./x"},
      {"..", "x", "../x"},
      {"c:", "x", "c:/x"},
  };
  for (const auto& c : cases) {
    Path dst;
    Path::Join(dst, c.base, c.rel);
    EXPECT_STREQ(dst, c.result) << c.base << " + " << c.rel;
  }
}

TEST(FilePath, JoinUnderRefusesEscapes) {
  Path dst;
  EXPECT_TRUE(Path::JoinUnder(dst, "root/dir", "sub/file.txt"));
  EXPECT_STREQ(dst, "root/dir/sub/file.txt");
  // A ".." component is refused even where the result would stay below the root, as in "a\..\b".
  // Refusal also empties dst, which still holds the earlier success when the first of these runs.
  for (const char* bad : {"/etc/passwd", "\\x", "c:x", "data:y", "../x", "a/../../x", "a\\..\\b", ""}) {
    EXPECT_FALSE(Path::JoinUnder(dst, "root", bad)) << bad;
    EXPECT_STREQ(dst, "") << bad;
  }
  // Dots inside a longer component are ordinary characters; just a component that is exactly ".."
  // is refused.
  EXPECT_TRUE(Path::JoinUnder(dst, "root", "a..b/..c"));
}

// A star stops at separators, ';' separates alternative patterns, and both slash kinds are equal.
// "*." accepts a name without extension. "abcabd" against "*abd" needs the star to be retried with
// a longer run, since the first "ab" is followed by 'c'.
TEST(FilePath, IsSame) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"Sky.TGA", "*.tga", true},
      {"maps/sky.tga", "*.tga", false},
      {"a.bmp", "*.tga;*.bmp", true},
      {"a.png", "*.tga;*.bmp", false},
      {"./a.txt", "a.TXT", true},
      {"maps\\sub\\a.tga", "maps/sub/*.tga", true},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abc", "*", true},
      {"abc", "*.", true},
      {"\xC4.txt", "\xE4.TXT", true},
      {"abcabd", "*abd", true},
      {"x/y", "?/y", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Path::IsSame(c.name, c.pattern), c.match) << c.name << " ~ " << c.pattern;

  // On a mismatch the third argument receives the end of the leading folder that the pattern does
  // cover: here the separator after "maps/sub", at offset 8.
  const char* name = "maps/sub/a.tga";
  const char* dirEnd = nullptr;
  EXPECT_FALSE(Path::IsSame(name, "maps/*", &dirEnd));
  ASSERT_NE(dirEnd, nullptr);
  EXPECT_EQ(dirEnd, name + 8);

  const char* name2 = "maps/a.tga";
  EXPECT_FALSE(Path::IsSame(name2, "maps/", &dirEnd));
  EXPECT_EQ(dirEnd, name2 + 4);
}

// The first append gives 4 + 1 + 200 = 205 characters and fits; the second would need 406. The
// path then becomes empty and ignores further edits, so a truncated name cannot be built up again
// from later pieces.
TEST(FilePath, OverlongResultEmptiesAndSticks) {
  std::string longName(200, 'n');
  Path p("root");
  p.AddPath(longName.c_str());
  EXPECT_FALSE(p.IsTooLong());
  p.AddPath(longName.c_str());
  EXPECT_TRUE(p.IsTooLong());
  EXPECT_STREQ(p, "");
  p.AddPath("x");
  p.AddSlash();
  p.SetExt("txt");
  EXPECT_STREQ(p, "");
  EXPECT_TRUE(p.IsTooLong());

  Path q(std::string(300, 'q').c_str());
  EXPECT_TRUE(q.IsTooLong());
  EXPECT_STREQ(q, "");
  // Assigning a new text is what clears the too-long state.
  q = "fresh";
  EXPECT_FALSE(q.IsTooLong());
  EXPECT_STREQ(q, "fresh");

  std::string almost(259, 'a');
  Path r(almost.c_str());
  EXPECT_FALSE(r.IsTooLong());
  EXPECT_EQ(r.Length(), 259);
}

// In page 936 the second byte of 嘰 and of 乗 is 0x5C, the byte of '\': every edit and query
// takes such a character whole. The same bytes in the Western page are two characters, the
// second a separator.
TEST(FilePath, DoubleByteCharactersEndingInTheSeparatorByteStayWhole) {
  // 嘰 and 乗 end in the separator byte, while 表 does not and serves as an ordinary two-byte name.
  const std::string ji = "\x87\x5C";             // 嘰
  const std::string cheng = "\x81\x5C\xB3\xB5";  // 乗车
  const std::string biao = "\xB1\xED";           // 表
  struct Case {
    uint32_t page;
    std::string start;
    std::function<void(Path&)> edit;
    std::string expected;
  };
  // Some rows repeat the same bytes under both pages. After 嘰, AddSlash appends '/' in page 936,
  // but in 1252 the text already ends in a separator and stays as it is.
  const Case cases[] = {
      {936, ji, [](Path& p) { p.AddSlash(); }, ji + "/"},
      {1252, ji, [](Path& p) { p.AddSlash(); }, ji},
      {936, "a/" + ji, [](Path& p) { p.AddPath("x"); }, "a/" + ji + "/x"},
      {936, "a/" + ji + "\\", [](Path& p) { p.DelSlash(); }, "a/" + ji},
      {936, "a/" + ji, [](Path& p) { p.DelSlash(); }, "a/" + ji},
      {1252, "a/" + ji, [](Path& p) { p.DelSlash(); }, "a/\x87"},
      {936, ji + "/" + cheng, [](Path& p) { p.DelName(true); }, ji},
      {936, cheng + "\\" + ji, [](Path& p) { p.DelName(false); }, cheng + "\\"},
      {936, "a\\" + ji, [](Path& p) { p.DelPath(); }, ji},
      {1252, "a\\" + ji, [](Path& p) { p.DelPath(); }, ""},
      {936, ji + ".txt", [](Path& p) { p.DelFileName(); }, ".txt"},
      {936, "d.x/" + ji, [](Path& p) { p.SetExt("tga"); }, "d.x/" + ji + ".tga"},
      {936, ji + "/" + cheng + "/x", [](Path& p) { p.PrevDir(); }, ji + "/x"},
      {936, "a\\" + ji + "\\..\\" + cheng + "\\.\\" + biao, [](Path& p) { p.Normalise(); }, "a/" + cheng + "/" + biao},
      {936, "c:" + ji + "\\" + cheng, [&](Path& p) { p.MakeRelativeTo(("c:" + ji + "\\" + biao + "\\f.txt").c_str()); },
       "../" + biao + "/f.txt"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(platform::SetCodePage(c.page));
    Path p(c.start.c_str());
    c.edit(p);
    // PrintToString escapes the non-ASCII bytes, which keeps a failure message readable.
    EXPECT_EQ(std::string(p.Text()), c.expected) << c.page << " from " << testing::PrintToString(c.start);
  }

  ASSERT_TRUE(platform::SetCodePage(936));
  EXPECT_EQ(std::string(Path::GetFileName(("data:a\\" + cheng + "\\" + ji).c_str())), ji);
  EXPECT_EQ(Path((ji + "\\x").c_str()).GetExt(), nullptr);
  EXPECT_TRUE(Path((cheng + ".TGA").c_str()).IsExt("tga"));
  Path first((ji + "\\" + cheng + "\\x").c_str());
  EXPECT_EQ(std::string(first.ExtractFirstPath().Text()), ji);
  EXPECT_EQ(std::string(first.Text()), cheng + "\\x");
  Path joined;
  Path::Join(joined, (ji + "\\" + cheng).c_str(), "x");
  // Join drops 乗車 as the last component but keeps the base's own backslash, so the result is not
  // rewritten with '/'.
  EXPECT_EQ(std::string(joined.Text()), ji + "\\x");
  // A lead byte before '/' is a character of its own and hides no "..".
  EXPECT_FALSE(Path::JoinUnder(joined, "root", "\x87/../x"));
  EXPECT_TRUE(Path::JoinUnder(joined, "root", (ji + "\\..x").c_str()));

  struct Match {
    std::string name, pattern;
    bool match;
  } matches[] = {
      {ji, "*", true},
      {ji + ".txt", "*.txt", true},
      {ji + "/" + cheng + ".txt", ji + "\\*.TXT", true},
      {cheng + "\\a.txt", cheng + "/*", true},
      {cheng, "??", true},  // '?' takes one character, not one byte
      {cheng, "????", false},
      {ji + "/x", "*", false},
      {biao + "\\" + ji, biao + "/?", true},
  };
  for (const auto& m : matches)
    EXPECT_EQ(Path::IsSame(m.name.c_str(), m.pattern.c_str()), m.match)
        << testing::PrintToString(m.name) << " ~ " << testing::PrintToString(m.pattern);
  // The page would otherwise carry over into tests run later; the rows that pair 0xC4 with 0xE4
  // need a single-byte page.
  platform::SetCodePage(platform::kCodePageWestern);
}
