/*
 * Checks the tag container from setting and converting values in memory, through the text and
 * binary file forms, to the safe replacement of a file below a set root. The file tests work in a
 * temporary folder of their own and mostly go in a circle: fill a container, write it, read it
 * into another handle and compare. That second handle often starts with a tag of its own, so the
 * checks can tell a handle that was replaced or emptied from one left alone. The safe read and
 * write resolve their folder against a root that lives outside the container, so it has to be set
 * before they are called. Damaged files are built by hand or cut short, and there the answer of
 * Read and the validity of the handle are checked separately, because they can differ.
 */
#include "tags/TagContainer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "AddressSpaceCap.h"
#include "CheckCapture.h"
#include "FileSizeLimit.h"
#include "KernelTestSupport.h"
#include "TempFolder.h"
#include "files/RootPath.h"
#include "tags/ACSConvert.h"
#include "tags/TDBContainerTag.h"

namespace {

struct TempDir {
  explicit TempDir(const char* name) : folder(std::string("tagcontainer-") + name), path(folder.Path()) {}
  std::string File(const char* name) const { return path + "/" + name; }
  // Must stay declared before path: members are initialised in this order, and path is taken from
  // folder.
  testsupport::TempFolder folder;
  std::string path;
};

// A file that cannot be opened gives an empty string, the same as an empty file; Exists tells the
// two apart.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A folder counts as existing too, which the ReadSafely test relies on when it puts a folder in
// the target's place.
bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

void SetText(TagContainer& c, const char* name, const char* text) { c.SetString(name, text); }

// Shows which reads fall back to the caller's default and which convert. A missing name, a
// container and a text that is not wholly a number ("12abc") give the default 7 from GetInt, while
// the text "12" converts to 12.
TEST(TagContainerGetters, Table) {
  TagContainer c;
  SetText(c, "twelve", "12");
  SetText(c, "junk", "12abc");
  c.SetFloat("half", 2.5f);
  TagFloatArray three;
  three.Add(1.0f);
  three.Add(2.0f);
  three.Add(3.0f);
  c.SetFloatArray("v", three);
  SetText(c, "abc", "abc");
  c.SetInt("five", 5);
  TagContainer box;
  box.SetInt("x", 1);
  c.SetSubContainer("box", box);
  const int32_t ints[2] = {1, 2};
  // The 8 is a length in bytes: two int32_t values of four bytes.
  ACSChunkRef list = c.GetChunk()->CreateChunk(ACSFormatInt, ACSRawData::GetCopy(ints, 8));
  c.GetChunk()->InsertSubTag("ints", list);

  EXPECT_EQ(c.GetInt("a", 7), 7);
  EXPECT_EQ(c.GetInt("twelve", 7), 12);
  EXPECT_EQ(c.GetInt("junk", 7), 7);
  // A float converts instead of falling back: 2.5 gives 2, not 7.
  EXPECT_EQ(c.GetInt("half", 7), 2);
  EXPECT_EQ(c.GetInt("box", 7), 7);
  EXPECT_TRUE(c.GetBool("five", false));

  // A list of three is not taken as its first value: the answer is the default 0.25, not 1.0.
  EXPECT_EQ(c.GetFloat("v", 0.25f), 0.25f);
  TagFloatArray out;
  ASSERT_TRUE(c.GetFloatArray("v", out));
  ASSERT_EQ(out.Count(), 3u);
  EXPECT_EQ(out[2], 3.0f);
  // A failed read also empties the output, which still held the three values from the call above.
  EXPECT_FALSE(c.GetFloatArray("box", out));
  EXPECT_EQ(out.Count(), 0u);

  const KUID fallback(1, 2, 3);
  // The fallback covers only a missing tag or a container here. A text or float that makes no KUID
  // gives NULLKUID instead, and the integer 5 becomes KUID(-1, 5, 127).
  EXPECT_EQ(c.GetAsKUID("abc", fallback), NULLKUID);
  EXPECT_EQ(c.GetAsKUID("half", fallback), NULLKUID);
  EXPECT_EQ(c.GetAsKUID("five", fallback), KUID(-1, 5, 127));
  EXPECT_EQ(c.GetAsKUID("box", fallback), fallback);
  EXPECT_EQ(c.GetAsKUID("none", fallback), fallback);

  EXPECT_STREQ(c.GetString("ints").Text(), "1,2");
  EXPECT_EQ(c.GetString("box").Length(), 0u);
  c.SetKUID("k", KUID(123, 456, 0));
  // A third number of 0 is left out of the printed form.
  EXPECT_STREQ(c.GetString("k").Text(), "<kuid:123:456>");
}

// Setting a name again replaces its value without adding a second tag, so three calls leave two
// tags.
TEST(TagContainerSetters, OrderEmptyValuesAndNames) {
  TagContainer c;
  c.SetInt("b", 1);
  c.SetInt("a", 2);
  c.SetInt("a", 3);
  ASSERT_EQ(c.GetSubTagCount(), 2);
  EXPECT_STREQ(c.GetSubTagName(0).Text(), "b");
  EXPECT_STREQ(c.GetSubTagName(1).Text(), "a");
  EXPECT_EQ(c.GetInt("a", 0), 3);

  c.SetString("s", "");
  EXPECT_TRUE(c.HasSubTag("s"));
  EXPECT_EQ(c.GetString("s").Length(), 0u);

  TagFloatArray values;
  values.Add(1.0f);
  c.SetFloatArray("f", values);
  EXPECT_TRUE(c.HasSubTag("f"));
  // An empty list removes the tag altogether. The index check is needed as well, since HasSubTag
  // alone is also false for a null tag that is still there.
  c.SetFloatArray("f", TagFloatArray());
  EXPECT_FALSE(c.HasSubTag("f"));
  EXPECT_EQ(c.GetSubTagIndex("f"), -1);

  // A null tag takes a place in the order, here the last one, although HasSubTag denies it.
  c.SetNull("n");
  EXPECT_FALSE(c.HasSubTag("n"));
  EXPECT_EQ(c.GetSubTagIndex("n"), c.GetSubTagCount() - 1);

  TagContainer numbers;
  for (const char* name : {"0", "1", "3"}) numbers.SetInt(name, 0);
  // The lowest free number is chosen, so the gap at 2 is filled before 4 is used.
  EXPECT_STREQ(numbers.GetUnusedNumericName().Text(), "2");
}

// InsertSubTag lets two tags share the name "d". Index 1 is the container, but GetSubContainerAt
// goes from the index to the name and looks that up, which finds the integer at index 0, so the
// handle it answers is not valid.
TEST(TagContainerSetters, SubContainerAtLooksTheNameUpAgain) {
  TagContainer c;
  c.Create();
  ACSChunkRef number = c.GetChunk()->CreateChunk(ACSFormatInt, ACSRawData());
  ACSChunkRef box = c.GetChunk()->CreateChunk(ACSFormatSoup, ACSRawData());
  c.GetChunk()->InsertSubTag("d", number);
  c.GetChunk()->InsertSubTag("d", box);
  EXPECT_FALSE(c.GetSubContainerAt(1).IsValid());
  EXPECT_FALSE(c.GetSubContainer("d").IsValid());
}

TEST(TagContainerHelpers, ExtensionCaseAndEscapes) {
  // The extension runs from the last dot to the end, even when that dot belongs to a folder:
  // "folder.old/file" gives "old/file". Case is kept, and an extension passed in wins over the one
  // in the path, losing its leading dot.
  struct Case {
    const char* path;
    const char* ext;
    const char* answer;
    bool found;
  } cases[] = {{"a/config.TXT", nullptr, "TXT", true},    {"x.tar.gz", nullptr, "gz", true},
               {"folder.old/file", nullptr, "old/file", true}, {"noext", nullptr, "", false},
               {"a.txt", ".chump", "chump", true}};
  for (const Case& c : cases) {
    // Both input and output: it carries the wanted extension in and the chosen one out, so it is
    // built afresh for each row.
    Brov::PString ext(c.ext ? c.ext : "");
    EXPECT_EQ(GetExtension(c.path, ext), c.found) << c.path;
    // EXPECT_STREQ holds a null pointer and "" to be different, so a null text is turned into ""
    // first.
    EXPECT_STREQ(ext.Text() ? ext.Text() : "", c.answer) << c.path;
  }
  EXPECT_TRUE(EqualsNoCase("ChUmP", "chump"));
  // Two different control characters compare equal. "[" and "{" below differ only in bit 0x20, as
  // the two cases of a letter do, yet stay distinct.
  EXPECT_TRUE(EqualsNoCase("a\x01", "a\x1f"));
  EXPECT_FALSE(EqualsNoCase("cdp", "cdp2"));
  EXPECT_FALSE(EqualsNoCase("[", "{"));

  Brov::PString text("a \"b\"^\r\nc");
  EscapeText(text, true);
  // Piece by piece: the space becomes "_", each quote "^Q", the caret "^^" and the CR LF pair
  // "^M". Unescaping restores all but the space, which stays an underscore.
  EXPECT_STREQ(text.Text(), "a_^Qb^Q^^^Mc");
  UnescapeText(text);
  EXPECT_STREQ(text.Text(), "a_\"b\"^\r\nc");
}

TEST(TagContainerFiles, ReadAndWriteChooseTheFormByExtension) {
  TempDir dir("forms");
  TagContainer c;
  c.SetInt("a", 5);
  c.SetString("t", "hello");
  for (const char* name : {"c.TXT", "c.chump", "c.cdp", "c.cdp2"}) {
    const std::string path = dir.File(name);
    ASSERT_TRUE(c.Write(nullptr, path.c_str())) << name;
    TagContainer back;
    // Read must replace what the handle held, not merge into it, so this tag has to be gone
    // afterwards.
    back.SetInt("stale", 1);
    ASSERT_TRUE(back.Read(nullptr, path.c_str())) << name;
    EXPECT_EQ(back.GetInt("a", 0), 5) << name;
    EXPECT_STREQ(back.GetString("t").Text(), "hello") << name;
    EXPECT_FALSE(back.HasSubTag("stale")) << name;
  }
  EXPECT_EQ(Slurp(dir.File("c.chump")).substr(0, 4), "ACS$");
  EXPECT_EQ(Slurp(dir.File("c.TXT")).substr(0, 3), "\xEF\xBB\xBF");

  // Unknown extensions: false, no file touched, the handle unchanged (and a check in the
  // checking build).
  CheckCapture checks;
  for (const char* name : {"x.tar.gz", "folder.old/file"}) {
    const std::string path = dir.File(name);
    EXPECT_FALSE(c.Write(nullptr, path.c_str())) << name;
    EXPECT_FALSE(Exists(path)) << name;
    TagContainer keep;
    keep.SetInt("k", 1);
    EXPECT_FALSE(keep.Read(nullptr, path.c_str())) << name;
    EXPECT_EQ(keep.GetInt("k", 0), 1);
  }
  // A failed open leaves the handle as it was.
  TagContainer keep;
  keep.SetInt("k", 1);
  EXPECT_FALSE(keep.Read(nullptr, dir.File("missing.txt").c_str()));
  EXPECT_EQ(keep.GetInt("k", 0), 1);
}

TEST(TagContainerFiles, EmptyHandleAndBrokenBinary) {
  TempDir dir("empty");
  const std::string path = dir.File("e.chump");
  TagContainer empty;
  ASSERT_TRUE(empty.Write(nullptr, path.c_str()));
  const std::string bytes = Slurp(path);
  ASSERT_EQ(bytes.size(), 16u);
  // The length is given because the literal holds zero bytes; without it the string would end
  // after five characters.
  EXPECT_EQ(bytes, std::string("ACS$\x01\0\0\0\0\0\0\0\0\0\0\0", 16));
  // It reads back as the empty container it stands for.
  TagContainer back;
  back.SetInt("x", 1);
  EXPECT_TRUE(back.Read(nullptr, path.c_str()));
  EXPECT_TRUE(back.IsValid());
  EXPECT_EQ(back.GetSubTagCount(), 0);

  // A broken binary file still answers true with an empty handle, and says why in the log.
  {
    std::ofstream out(path, std::ios::binary);
    out << "NOPE and more bytes";
  }
  FerroxTest::LogCapture log;
  back.SetInt("x", 1);
  // A true answer does not mean there is a container: callers have to check IsValid as well. The
  // empty file above gives a valid handle without tags, this one an invalid handle.
  EXPECT_TRUE(back.Read(nullptr, path.c_str()));
  EXPECT_FALSE(back.IsValid());
  bool logged = false;
  for (const auto& m : log.messages()) logged |= m.text.find("TDBBinaryFile::Read>") != std::string::npos;
  EXPECT_TRUE(logged);
}

// A name of 255 characters is too long for the binary form. Its tag is skipped and Write answers
// false, but the file is still produced with the remaining tag in it.
TEST(TagContainerFiles, TooLongNameFailsTheWrite) {
  TempDir dir("longname");
  TagContainer c;
  c.SetInt(std::string(255, 'n').c_str(), 1);
  c.SetInt("ok", 2);
  FerroxTest::LogCapture log;
  EXPECT_FALSE(c.Write(nullptr, dir.File("l.chump").c_str()));
  bool logged = false;
  for (const auto& m : log.messages()) logged |= m.text == "TDBBinaryFile::WriteTag> Name too long! Tag not written.";
  EXPECT_TRUE(logged);
  TagContainer back;
  ASSERT_TRUE(back.Read(nullptr, dir.File("l.chump").c_str()));
  EXPECT_EQ(back.GetSubTagCount(), 1);
  EXPECT_EQ(back.GetInt("ok", 0), 2);
}

// Sets the root for the safe reads and writes of one scope. The destructor sets "" and does not
// restore an earlier root, so guards should not be nested.
struct RootGuard {
  explicit RootGuard(const std::string& root) { KELSetRootPath(root.c_str()); }
  ~RootGuard() { KELSetRootPath(""); }
};

TEST(TagContainerFiles, WriteSafelyNeverLeavesTheTargetMissing) {
  TempDir dir("safe");
  RootGuard root(dir.path);
  ::mkdir(dir.File("db").c_str(), 0777);
  const std::string target = dir.path + "/db/config.txt";
  TagContainer first;
  first.SetInt("v", 1);
  ASSERT_TRUE(first.WriteSafely("db", "config.txt"));
  // Position 5 follows the three bytes of the UTF-8 mark and the CR LF after it; seven tabs part
  // the name from the value at the top level.
  EXPECT_EQ(Slurp(target).find("v\t\t\t\t\t\t\t1"), 5u);

  // A leftover temporary file is replaced; a watcher never sees the target missing.
  { std::ofstream(dir.path + "/db/config.tmp") << "junk"; }
  // Both flags are shared with the watcher thread, hence atomic. Once set, missing stays set, so a
  // single gap seen in any round is enough to fail.
  std::atomic<bool> stop{false}, missing{false};
  std::thread watcher([&] {
    while (!stop) missing = missing || !Exists(target);
  });
  for (int i = 0; i < 50; ++i) {
    TagContainer next;
    next.SetInt("v", i);
    ASSERT_TRUE(next.WriteSafely("db", "config.txt"));
  }
  // Has to come before the join, since the watcher loops until it sees the flag.
  stop = true;
  watcher.join();
  EXPECT_FALSE(missing);
  EXPECT_FALSE(Exists(dir.path + "/db/config.tmp"));
  TagContainer back;
  ASSERT_TRUE(back.ReadSafely("db", "config.txt"));
  EXPECT_EQ(back.GetInt("v", -1), 49);

  // A write that cannot happen leaves the target as it was.
  CheckCapture checks;
  const std::string before = Slurp(target);
  // The extension "bad" names no known form, so the write is refused.
  EXPECT_FALSE(first.WriteSafely("db", "config.bad"));
  EXPECT_EQ(Slurp(target), before);
}

// The old content must survive a write that starts but cannot finish, in the text form and the
// binary one. The limit is the size of the small file, and a hundred tags need more than that.
TEST(TagContainerFiles, WriteSafelyKeepsTheTargetWhenTheNewFileIsCutShort) {
  TempDir dir("cut");
  RootGuard root(dir.path);
  ::mkdir(dir.File("db").c_str(), 0777);
  TagContainer small, large;
  small.SetInt("v", 1);
  for (int i = 0; i < 100; ++i) large.SetInt(("value" + std::to_string(i)).c_str(), i);
  for (const char* name : {"config.txt", "config.chump"}) {
    SCOPED_TRACE(name);
    const std::string target = dir.path + "/db/" + name;
    ASSERT_TRUE(small.WriteSafely("db", name));
    const std::string before = Slurp(target);
    {
      fixtures::FileSizeLimit limit(before.size());  // the larger container does not fit
      // Without a working limit the large write would succeed, and the test would not reach the
      // case it is about.
      ASSERT_TRUE(limit.Active());
      EXPECT_FALSE(large.WriteSafely("db", name));
    }
    EXPECT_EQ(Slurp(target), before);
    EXPECT_FALSE(Exists(dir.path + "/db/config.tmp"));
  }
}

// A text file whose tag name would not read back (a tag named "{" after one without a value
// reads as that tag's block; two names the writer spells alike read back as one tag) is
// refused by the file writers; the safe writer keeps the old file.
TEST(TagContainerFiles, ATextFileWithANameThatWouldNotReadBackIsNotWritten) {
  // In the last two rows the names clash only once spelled in text: both bytes of the accented
  // letter are written as "_", so the second row gives "n__me" twice and the third "a_" twice.
  const struct {
    const char* name;
    const char* sibling;  // the name of the tag after it, "after" when it stands alone
  } rows[] = {{"{", "after"}, {"n\xC3\xA4me", "n\xC3\xB6me"}, {"a\x01", "a\x02"}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir("brace");
    RootGuard root(dir.path);
    ::mkdir(dir.File("db").c_str(), 0777);
    TagContainer good;
    good.SetString("kind", "scenery");
    ASSERT_TRUE(good.WriteSafely("db", "config.txt"));
    const std::string before = Slurp(dir.path + "/db/config.txt");
    TagContainer bad;
    bad.SetString("kind", "scenery");
    // The tag without a value that a following "{" would be read as the block of.
    bad.SetNull("x");
    bad.SetString(row.name, "c");
    bad.SetString(row.sibling, "z");
    EXPECT_FALSE(bad.WriteSafely("db", "config.txt"));
    EXPECT_EQ(Slurp(dir.path + "/db/config.txt"), before);
    EXPECT_FALSE(Exists(dir.path + "/db/config.tmp"));
    EXPECT_FALSE(bad.Write(nullptr, dir.File("plain.txt").c_str()));
    EXPECT_FALSE(bad.WriteSafelyOwnerOnly(dir.File("owner.txt").c_str()));
    EXPECT_FALSE(Exists(dir.File("owner.txt")));
    // The binary form holds such names.
    EXPECT_TRUE(bad.Write(nullptr, dir.File("config.chump").c_str()));
  }
}

// Goes through three states: only an unreadable target, that target with a temporary file beside
// it, and the temporary file alone. Only in the last does the temporary file take the target's
// name.
TEST(TagContainerFiles, ReadSafelyKeepsAnUnreadableTarget) {
  TempDir dir("readsafe");
  RootGuard root(dir.path);
  ::mkdir(dir.File("db").c_str(), 0777);
  const std::string target = dir.path + "/db/config.chump";
  // A target that exists but cannot be opened for reading.
  ::mkdir(target.c_str(), 0777);
  TagContainer c;
  EXPECT_FALSE(c.ReadSafely("db", "config.chump"));
  EXPECT_TRUE(Exists(target));
  // With a readable temporary file beside it, that is read and the target still kept.
  TagContainer pending;
  pending.SetInt("v", 3);
  // The form is named outright because the extension "tmp" stands for none; it has to match the
  // target's, in whose form the temporary file is read.
  ASSERT_TRUE(pending.Write(nullptr, (dir.path + "/db/config.tmp").c_str(), "chump"));
  EXPECT_TRUE(c.ReadSafely("db", "config.chump"));
  EXPECT_EQ(c.GetInt("v", 0), 3);
  EXPECT_TRUE(Exists(target));
  ::unlink((dir.path + "/db/config.tmp").c_str());

  // Only the temporary file: it is read and takes the target's name.
  ::rmdir(target.c_str());
  TagContainer saved;
  saved.SetInt("v", 4);
  ASSERT_TRUE(saved.Write(nullptr, (dir.path + "/db/config.tmp").c_str(), "chump"));
  // The handle still holds 3 from the read above, so the 4 can only come from the new temporary
  // file.
  ASSERT_TRUE(c.ReadSafely("db", "config.chump"));
  EXPECT_EQ(c.GetInt("v", 0), 4);
  EXPECT_TRUE(Exists(target));
}

// Every file below a folder except those under skip, with their contents.
std::map<std::string, std::string> Snapshot(const std::string& folder, const std::string& skip) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string path = entry.path().string();
    // Compares plain characters, not path parts: with skip ending in "/root", a neighbour named
    // "root2" would be left out too.
    if (path.compare(0, skip.size(), skip) == 0) continue;
    // Folders are recorded as well, so one created by an escaping write shows up in the
    // comparison.
    files[path] = entry.is_regular_file() ? Slurp(path) : std::string("<folder>");
  }
  return files;
}

TEST(TagContainerFiles, SafeReadAndWriteStayBelowTheRoot) {
  TempDir dir("escape");
  const std::string rootPath = dir.path + "/root";
  ::mkdir(rootPath.c_str(), 0777);
  ::mkdir((rootPath + "/db").c_str(), 0777);
  ::mkdir((rootPath + "/db/a").c_str(), 0777);
  ::mkdir(dir.File("work").c_str(), 0777);
  // Files an escaping path would read, replace or rename, relative paths taken from work/.
  TagContainer outside;
  outside.SetInt("v", 7);
  for (const char* name : {"x.txt", "x.tmp", "abs.txt", "abs.tmp"})
    ASSERT_TRUE(outside.Write(nullptr, dir.File(name).c_str(), "txt"));
  // The working folder belongs to the whole process, so it is kept here and put back after the
  // cases.
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(dir.File("work").c_str()), 0);
  // Needs a name of its own: the table below keeps only the pointer to its text.
  const std::string absolute = dir.File("abs.txt");

  struct Case {
    bool rootSet;
    const char* folder;
    const char* path;
  };
  // From root/db, "a/../../../x.txt" climbs from a to db, to root, and out to the x.txt beside
  // root. Backslashes count as separators, a drive letter is refused, and without a root even the
  // plain "x.txt" is.
  const Case cases[] = {
      {true, "", "../x.txt"},       {true, "db", "../../x.txt"},     {true, "db", "a/../../../x.txt"},
      {true, "", absolute.c_str()}, {true, "", "c:/x.txt"},          {true, "../..", "x.txt"},
      {true, "db", "..\\..\\x.txt"}, {false, "", "../x.txt"},      {false, "db", "x.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " | " + c.path + (c.rootSet ? "" : " (no root)"));
    RootGuard root(c.rootSet ? rootPath : std::string());
    // The root is left out because only changes outside it matter here.
    const auto before = Snapshot(dir.path, rootPath);
    FerroxTest::LogCapture log;
    TagContainer written;
    written.SetInt("v", 1);
    EXPECT_FALSE(written.WriteSafely(c.folder, c.path));
    TagContainer read;
    // Where the path leads to x.txt or abs.txt, a readable file is really there, so the failure
    // comes from refusing the path and not from a missing file.
    EXPECT_FALSE(read.ReadSafely(c.folder, c.path));
    EXPECT_FALSE(read.IsValid());
    EXPECT_FALSE(log.messages().empty());
    EXPECT_EQ(Snapshot(dir.path, rootPath), before);
  }
  ASSERT_EQ(::chdir(previous), 0);

  // A plain path below the root's folder works.
  RootGuard root(rootPath);
  TagContainer written;
  written.SetInt("v", 5);
  ASSERT_TRUE(written.WriteSafely("db", "a/b.txt"));
  EXPECT_TRUE(Exists(rootPath + "/db/a/b.txt"));
  TagContainer back;
  // A "." part is accepted and leads to the same file as "a/b.txt".
  ASSERT_TRUE(back.ReadSafely("db", "a/./b.txt"));
  EXPECT_EQ(back.GetInt("v", 0), 5);
}

}  // namespace

namespace {

// Reads the binary file through the substitution name with the process's memory capped
// 512 MiB above what it has: 0 when nothing was refused for want of memory (under the address
// sanitizer, a read beyond the cap ends the process with 2).
int ReadUnderACap(const char* subst, const char* name) {
  // The cap holds for the whole process, so this function is meant for a child process that ends
  // right after it.
  fixtures::CapMemoryGrowth(uint64_t{512} << 20);
  FerroxTest::LogCapture log;
  TagContainer c;
  c.Read(subst, name);
  // The damaged file must not give a container, so a valid handle has its own exit code, apart
  // from the 1 for memory refused.
  if (c.IsValid()) return 2;
  for (const auto& m : log.messages())
    if (m.text.find("Out of memory") != std::string::npos) return 1;
  return 0;
}

TEST(TagContainerFiles, ACodedFilesClaimedSizeDoesNotBackAPayload) {
  TempDir dir("cfilclaim");
  // A binary header claiming a 1 GiB payload and 300,000 bytes of it, coded; then the coded
  // file's header claims 0xF0000000 bytes.
  const std::string path = dir.File("claim.chump");
  {
    std::ofstream out(path, std::ios::binary);
    // On a little-endian machine the first word is stored as "ACS$", the mark a binary file starts
    // with. The fourth is the claimed payload, 1u << 30 or 1 GiB, twice what the cap allows, so
    // reserving it on trust would be refused.
    const uint32_t header[5] = {0x24534341, 1, 0, 1u << 30, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
    out << std::string(300000, 'p');
  }
  ASSERT_TRUE(Brov::File::ConvertToCompressed(path.c_str()));
  std::string coded = Slurp(path);
  ASSERT_EQ(coded.substr(0, 4), "CFIL");
  const uint32_t claim = 0xF0000000u;
  // The claim, about 3.75 GiB, is larger than the inner 1 GiB, so comparing the two sizes alone
  // would not expose the inner one. Only the bytes really present can.
  std::memcpy(&coded[8], &claim, 4);
  std::ofstream(path, std::ios::binary).write(coded.data(), std::streamsize(coded.size()));
  Brov::File::Subst(Brov::PString("tagclaim"), (dir.path + "/").c_str(), false);
  // Runs in a child process, which keeps the memory cap away from the other tests; _Exit ends it
  // without running static destructors.
  EXPECT_EXIT(std::_Exit(ReadUnderACap("tagclaim", "claim.chump")), ::testing::ExitedWithCode(0), "");
  Brov::File::Subst(Brov::PString("tagclaim"), nullptr, false);
}

TEST(TagContainerFiles, CompressedBinaryReadsThroughASubstitution) {
  TempDir dir("cfil");
  TagContainer c;
  for (int i = 0; i < 200; ++i) c.SetInt(("n" + std::to_string(i)).c_str(), i);
  const std::string path = dir.File("c.chump");
  ASSERT_TRUE(c.Write(nullptr, path.c_str()));
  ASSERT_TRUE(Brov::File::ConvertToCompressed(path.c_str()));
  // Shows that the file was really recoded in place, so the read below has to decode it.
  EXPECT_NE(Slurp(path).substr(0, 4), "ACS$");
  Brov::File::Subst(Brov::PString("tagcfil"), (dir.path + "/").c_str(), false);
  TagContainer back;
  EXPECT_TRUE(back.Read("tagcfil", "c.chump"));
  EXPECT_EQ(back.GetInt("n199", 0), 199);

  // The same files cut short: damage, answered without an exception and without leaks.
  TagContainer text;
  for (int i = 0; i < 2000; ++i) text.SetInt(("t" + std::to_string(i)).c_str(), i);
  ASSERT_TRUE(text.Write(nullptr, dir.File("c.txt").c_str()));
  ASSERT_TRUE(Brov::File::ConvertToCompressed(dir.File("c.txt").c_str()));
  for (const char* name : {"c.chump", "c.txt"}) {
    const std::string whole = Slurp(dir.File(name));
    ASSERT_GT(whole.size(), 100u);
    { std::ofstream(dir.File(name), std::ios::binary).write(whole.data(), std::streamsize(whole.size() / 2)); }
    TagContainer cut;
    cut.SetInt("x", 1);
    // The two forms answer differently for the same damage: the binary one true, the text one
    // false. In both the handle ends up empty, and the tag set before is gone.
    EXPECT_EQ(cut.Read("tagcfil", name), std::string(name) == "c.chump") << name;
    EXPECT_FALSE(cut.IsValid()) << name;
  }
  Brov::File::Subst(Brov::PString("tagcfil"), nullptr, false);

  // A 20-byte file whose header claims 1 GiB: refused, an empty handle.
  const std::string claim = dir.File("claim.chump");
  {
    std::ofstream out(claim, std::ios::binary);
    // Five words of four bytes make up the whole file, so nothing backs the 1 GiB claimed in the
    // fourth.
    const uint32_t header[5] = {0x24534341, 1, 0, 1u << 30, 0};
    out.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  TagContainer none;
  none.SetInt("x", 1);
  EXPECT_TRUE(none.Read(nullptr, claim.c_str()));
  EXPECT_FALSE(none.IsValid());
}

}  // namespace
