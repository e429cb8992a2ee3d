#include "brov/base/files/FileSubArchive.h"

#include <sys/wait.h>

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "ArchiveTestSupport.h"
#include "ChosenNames.h"
#include "FileSizeLimit.h"
#include "brov/base/Crc32.h"
#include "brov/base/files/FileSubst.h"

using Brov::File;
using namespace archive_test;

namespace {

class FileSubArchiveTest : public TempFolder {
 protected:
  void TearDown() override {
    Brov::FileSubArchive::SetStoreFaultHook(nullptr);
    TempFolder::TearDown();
  }
  void Bind(const std::string& archive, bool writable) { File::Subst(name, P(archive).c_str(), writable); }
  void Unbind() { File::Subst(name, nullptr, false); }
  // A compressed file's bytes as the file layer writes them ("CFIL", 0x101, size, blocks).
  Bytes Cfil(const std::string& data, bool fullHeader) {
    Bytes out;
    PutTag(out, "CFIL");
    if (fullHeader) {
      Put32(out, 0x101);
      Put32(out, static_cast<uint32_t>(data.size()));
    }
    for (size_t at = 0; at < data.size(); at += File::kBlockSize) {
      const int n = static_cast<int>(std::min<size_t>(File::kBlockSize, data.size() - at));
      Bytes coded(File::kBlockSize);
      const int c = File::CompressBlock(coded.data(), data.data() + at, n);
      const uint16_t h = c == n ? static_cast<uint16_t>(n | 0x8000) : static_cast<uint16_t>(c);
      out.push_back(static_cast<uint8_t>(h));
      out.push_back(static_cast<uint8_t>(h >> 8));
      out.insert(out.end(), coded.begin(), coded.begin() + c);
    }
    return out;
  }
  static std::string Repeated(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i / 7) % 5);
    return s;
  }
};

TEST(Crc32Test, CheckValueOfTheArchiveVariant) {
  EXPECT_EQ(Brov::Crc32::Of("123456789", 9), 0xFC891918u);
  EXPECT_EQ(Brov::Crc32::Of("", 0), 0u);
  Brov::Crc32 split;
  split.Update("1234", 4);
  split.Update("56789", 5);
  EXPECT_EQ(split.Value(), 0xFC891918u);
}

TEST_F(FileSubArchiveTest, MissingArchiveIsCreatedAndGainsAnEmptyIndex) {
  Bind("ro.ja", false);
  EXPECT_TRUE(File::Exists(N("x").c_str()).Failed());
  Unbind();
  EXPECT_EQ(Listing().size(), 0u) << "a read-only binding creates nothing";

  Bind("new.ja", true);
  Bytes expect;
  PutTag(expect, "ARCH");
  PutTag(expect, "INFO");
  Put32(expect, 32);
  expect.insert(expect.end(), {0x30, 0x43, 0x52, 0x41, 0x02, 0x01, 0, 0});
  expect.resize(44, 0);
  EXPECT_EQ(Get("new.ja"), expect);
  Unbind();
  PutTag(expect, "IDX ");
  Put32(expect, 0);
  expect[24] = 44;  // the INFO record's index offset
  EXPECT_EQ(Get("new.ja"), expect);

  // An empty file bound writable becomes an archive; a short foreign one is invalid.
  Put("empty.ja", {});
  Bind("empty.ja", true);
  EXPECT_EQ(Get("empty.ja").size(), 44u);
  Unbind();
  Put("short.ja", B("ARCH"));
  Bind("short.ja", true);
  EXPECT_FALSE(Write(N("x"), "data"));
  Unbind();
  EXPECT_EQ(Get("short.ja"), B("ARCH"));
}

TEST_F(FileSubArchiveTest, HandBuiltArchiveReadsAndWriterMatchesIt) {
  const std::string text = "hello archive";
  const std::string big = Repeated(40000);
  ArchiveBuilder a;
  a.Entry("gone.txt", B("old"), 3, 0, 0, "FIL!");
  a.Plain("Dir/Plain.txt", text);
  a.Entry("big.bin", Cfil(big, true), static_cast<uint32_t>(big.size()), 0x80);
  a.Index();
  Put("hand.ja", a.bytes);
  Bind("hand.ja", false);
  EXPECT_EQ(ReadAll(N("dir/plain.TXT")), text);
  EXPECT_EQ(ReadAll(N("/Dir/Plain.txt")), text);
  EXPECT_EQ(ReadAll(N("big.bin")), big);
  EXPECT_EQ(ReadAll(N("big.bin"), 0x20).size(), Cfil(big, true).size()) << "raw reads give the stored bytes";
  EXPECT_EQ(ReadAll(N("gone.txt")), "<fail>");
  EXPECT_FALSE(File::Exists(N("dir").c_str()).Failed()) << "a folder implied by entry names";
  EXPECT_EQ(ReadAll(N("dir")), "<fail>") << "folders do not open";
  Unbind();
  EXPECT_EQ(Get("hand.ja"), a.bytes) << "a read-only binding writes nothing";

  // The writer produces the same bytes for the plain entry, and the matching index record.
  Bind("made.ja", true);
  ASSERT_TRUE(Write(N("Dir/Plain.txt"), text));
  Unbind();
  ArchiveBuilder b;
  b.Entry("Dir/Plain.txt", B(text), static_cast<uint32_t>(text.size()), 0, Brov::Crc32::Of(text.data(), text.size()));
  b.Index();
  EXPECT_EQ(Get("made.ja"), b.bytes);
}

TEST_F(FileSubArchiveTest, CompressedEntriesByVersion) {
  const std::string data = Repeated(20000);
  Bind("c.ja", true);
  ASSERT_TRUE(Write(N("c.bin"), data, 0x102));
  EXPECT_EQ(ReadAll(N("c.bin")), data);
  Unbind();
  Bytes bytes = Get("c.ja");
  const size_t dataAt = 44 + 8 + 288;
  EXPECT_EQ(Bytes(bytes.begin() + dataAt, bytes.begin() + dataAt + 4), B("CFIL"));
  EXPECT_EQ(Get32(bytes, dataAt + 4), 0x101u);
  EXPECT_EQ(Get32(bytes, dataAt + 8), data.size());
  EXPECT_EQ(bytes[44 + 8 + 284], 0x80) << "attrib of a compressed entry";
  EXPECT_EQ(Get32(bytes, 44 + 8 + 268), Brov::Crc32::Of(data.data(), data.size()));
  EXPECT_LT(Get32(bytes, 44 + 8 + 264), data.size()) << "stored size";

  // An 0x101 archive: compressed entries carry the 4-byte mark; compressed writes are plain.
  ArchiveBuilder old(0x101);
  old.Entry("m.bin", Cfil(data, false), static_cast<uint32_t>(data.size()), 0x80);
  old.Index();
  Put("old.ja", old.bytes);
  Bind("old.ja", true);
  EXPECT_EQ(ReadAll(N("m.bin")), data);
  ASSERT_TRUE(Write(N("w.bin"), "plainly", 0x102));
  EXPECT_EQ(ReadAll(N("w.bin")), "plainly");
  Unbind();
  bytes = Get("old.ja");
  const size_t rec = old.bytes.size() - 8 - 296 + 8;  // the new block replaced the old index
  EXPECT_EQ(Bytes(bytes.begin() + static_cast<long>(rec), bytes.begin() + static_cast<long>(rec) + 5), B("w.bin"));
  EXPECT_EQ(bytes[rec + 284], 0);
}

// Index damage of every kind leaves the archive to a scan from offset 4, which also finds an
// entry appended after the index.
TEST_F(FileSubArchiveTest, DamagedOrMissingIndexFallsBackToScanning) {
  struct Case {
    const char* what;
    void (*damage)(ArchiveBuilder&, uint32_t index);
  };
  const Case cases[] = {
      {"no index", [](ArchiveBuilder& a, uint32_t) { a.SetIndex(0, 0); }},
      {"wrong tag", [](ArchiveBuilder& a, uint32_t at) { a.bytes[at] = 'X'; }},
      {"count too large", [](ArchiveBuilder& a, uint32_t at) { a.SetIndex(100000000, at); }},
      {"offset outside", [](ArchiveBuilder& a, uint32_t at) { a.SetIndex(2, 0x7FFFFFF0u); (void)at; }},
      {"record outside", [](ArchiveBuilder& a, uint32_t at) {
         a.bytes[at + 8] = 0xFF;
         a.bytes[at + 11] = 0x7F;
       }},
      {"unterminated name", [](ArchiveBuilder& a, uint32_t at) { std::memset(&a.bytes[at + 8 + 8], 'n', 260); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveBuilder a;
    a.Plain("one.txt", "first");
    a.Plain("two.txt", "second");
    const uint32_t index = a.Index();
    c.damage(a, index);
    a.Plain("late.txt", "appended");
    Put("d.ja", a.bytes);
    Bind("d.ja", false);
    EXPECT_EQ(ReadAll(N("TWO.txt")), "second");
    EXPECT_EQ(ReadAll(N("one.txt")), "first");
    EXPECT_EQ(ReadAll(N("late.txt")), "appended");
    Unbind();
  }
  // Damaged blocks end the scan; what came before stays readable.
  for (uint32_t length : {10u, 0x7FFFFFF0u}) {
    ArchiveBuilder a;
    a.Plain("ok.txt", "fine");
    PutTag(a.bytes, "FIL ");
    Put32(a.bytes, length);
    a.bytes.resize(a.bytes.size() + 300, 0);
    Put("s.ja", a.bytes);
    Bind("s.ja", false);
    EXPECT_EQ(ReadAll(N("ok.txt")), "fine");
    EXPECT_TRUE(File::Exists(N("other.txt").c_str()).Failed());
    Unbind();
  }
}

TEST_F(FileSubArchiveTest, BackslashNamesAreFoundWithAndWithoutIndex) {
  for (bool withIndex : {true, false}) {
    ArchiveBuilder a;
    a.Plain("a\\b.tga", "tga");
    if (withIndex) a.Index();
    Put("b.ja", a.bytes);
    Bind("b.ja", false);
    EXPECT_EQ(ReadAll(N("a/b.tga")), "tga") << withIndex;
    EXPECT_EQ(ReadAll(N("A\\B.TGA")), "tga") << withIndex;
    Unbind();
  }
}

TEST_F(FileSubArchiveTest, ReplacingTagsTheOldBlockAndTheIndexListsOnlyTheNew) {
  Bind("r.ja", true);
  ASSERT_TRUE(Write(N("x.txt"), "first version"));
  ASSERT_TRUE(Write(N("y.txt"), "other"));
  Unbind();
  const size_t before = Get("r.ja").size();
  Bind("r.ja", true);
  ASSERT_TRUE(Write(N("X.TXT"), "second"));
  EXPECT_EQ(ReadAll(N("x.txt")), "second");
  Unbind();
  Bytes bytes = Get("r.ja");
  EXPECT_EQ(Bytes(bytes.begin() + 44, bytes.begin() + 48), B("FIL!"));
  const uint32_t index = Get32(bytes, 24);
  EXPECT_EQ(Get32(bytes, 20), 2u);
  EXPECT_EQ(Get32(bytes, index + 4), 2u * 296);
  EXPECT_EQ(bytes.size(), index + 8 + 2 * 296) << "nothing stale after the index";
  // The new block took the old index's place.
  EXPECT_EQ(bytes.size(), before - (8 + 2 * 296) + (8 + 288 + 6) + (8 + 2 * 296));
  Bind("r.ja", false);
  EXPECT_EQ(ReadAll(N("x.txt")), "second");
  EXPECT_EQ(ReadAll(N("y.txt")), "other");
  Unbind();
}

TEST_F(FileSubArchiveTest, DeletingShrinksTheIndexWithoutStaleRecords) {
  Bind("u.ja", true);
  for (const char* n : {"a", "b", "c"}) ASSERT_TRUE(Write(N(n), n));
  Unbind();
  Bind("u.ja", true);
  EXPECT_TRUE(File::Unlink(N("b").c_str()));
  EXPECT_FALSE(File::Unlink(N("b").c_str()));
  EXPECT_EQ(ReadAll(N("b")), "<fail>");
  Unbind();
  Bytes bytes = Get("u.ja");
  const uint32_t index = Get32(bytes, 24);
  EXPECT_EQ(bytes.size(), index + 8 + 2 * 296);
  // A scan from offset 4 sees the same two entries.
  bytes[24] = bytes[25] = bytes[26] = bytes[27] = 0;
  Put("u.ja", bytes);
  Bind("u.ja", false);
  EXPECT_EQ(ReadAll(N("a")), "a");
  EXPECT_EQ(ReadAll(N("b")), "<fail>");
  EXPECT_EQ(ReadAll(N("c")), "c");
  Unbind();
}

// An archive whose entry names all fall in one bucket under the standard library's fixed string
// hash (found in a moment for the bucket count the name table reaches) is read with its names
// spread: no look-up walks a long bucket, and every entry is still found.
TEST_F(FileSubArchiveTest, NamesChosenAgainstAFixedHashStaySpread) {
  constexpr size_t kNames = 2000;
  std::unordered_map<std::string, int> sized;
  for (size_t i = 0; i < kNames; ++i) sized.emplace(std::to_string(i), 0);
  const size_t buckets = sized.bucket_count();
  const std::vector<std::string> names = chosen_names::Sharing(kNames, "entry-", [buckets](const char* name, size_t n) {
    return std::hash<std::string_view>()(std::string_view(name, n)) % buckets;
  });
  ASSERT_EQ(names.size(), kNames);
  ArchiveBuilder a;
  for (const std::string& n : names) a.Plain(n, "");
  a.Index();
  Put("chosen.ja", a.bytes);
  Brov::FileSubArchive archive(P("chosen.ja").c_str(), false);
  ASSERT_TRUE(archive.IsValid());
  EXPECT_EQ(archive.EntryCount(), static_cast<int>(kNames));
  EXPECT_LT(archive.LargestNameBucket(), 16u) << "under the fixed hash one bucket would hold all " << kNames;
  Brov::PString where;
  for (const std::string& n : names) EXPECT_TRUE(archive.Exists(where, n.c_str())) << n;
  EXPECT_FALSE(archive.Exists(where, "entry-absent"));
}

// Folders implied by entry names come and go with the entries below them.
TEST_F(FileSubArchiveTest, ImpliedFoldersFollowTheEntries) {
  Bind("f.ja", true);
  for (const char* n : {"Top/Mid/one.txt", "top/mid/two.txt", "top/three.txt"}) ASSERT_TRUE(Write(N(n), n));
  struct Case {
    const char* path;
    bool exists;
  };
  const auto check = [&](std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(!File::Exists(N(c.path).c_str()).Failed(), c.exists) << c.path;
  };
  check({{"top", true}, {"TOP/MID", true}, {"top\\mid", true}, {"top/mid/one.txt", true},
         {"to", false}, {"top/mi", false}, {"mid", false}, {"top/mid/one.txt/x", false},
         {"./top/MID/One.txt", true}, {"top//mid", true}, {"top/x/../mid/two.txt", true}, {"top/mid/", true}});
  EXPECT_TRUE(File::Unlink(N("top/mid/one.txt").c_str()));
  check({{"top/mid", true}});
  EXPECT_TRUE(File::Unlink(N("top/mid/two.txt").c_str()));
  check({{"top/mid", false}, {"top", true}});
  Unbind();
  Bind("f.ja", false);
  check({{"top/mid", false}, {"top", true}, {"top/three.txt", true}});
  Unbind();
}

TEST_F(FileSubArchiveTest, UnlinkTagsOnlyTheEntrysOwnBlock) {
  ArchiveBuilder a;
  a.Plain("keep.bin", std::string(600, 'k'));
  const uint32_t victim = a.Plain("victim.txt", "v");
  a.Index();
  // The index sends victim.txt into the middle of keep.bin's data.
  const uint32_t index = Get32(a.bytes, 24);
  Bytes wrong;
  Put32(wrong, 44 + 8 + 288 + 400);
  std::copy(wrong.begin(), wrong.end(), a.bytes.begin() + index + 8 + 296);
  (void)victim;
  Put("w.ja", a.bytes);
  Bind("w.ja", true);
  EXPECT_TRUE(File::Unlink(N("victim.txt").c_str()));
  EXPECT_EQ(ReadAll(N("keep.bin")), std::string(600, 'k'));
  Unbind();
  Bind("w.ja", false);
  EXPECT_EQ(ReadAll(N("keep.bin")), std::string(600, 'k'));
  Unbind();
}

TEST_F(FileSubArchiveTest, FailedStoreKeepsTheOldEntryAndLeavesNoTemporaryFile) {
  Bind("f.ja", true);
  ASSERT_TRUE(Write(N("x.txt"), "old text"));
  Unbind();
  const Bytes before = Get("f.ja");
  for (int failAt : {0, 1, 3}) {
    SCOPED_TRACE(failAt);
    Bind("f.ja", true);
    static std::atomic<int> writes;
    static int limit;
    writes = 0;
    limit = failAt;
    Brov::FileSubArchive::SetStoreFaultHook([] { return writes++ >= limit; });
    File f;
    ASSERT_FALSE(f.Open(N("x.txt").c_str(), 0x101).Failed());
    f.Write(std::string(50000, 'n').data(), 1, 50000);
    EXPECT_NE(Reason([&] { f.Close(); }), "<no exception>");
    Brov::FileSubArchive::SetStoreFaultHook(nullptr);
    EXPECT_EQ(ReadAll(N("x.txt")), "old text");
    EXPECT_EQ(Listing(), std::vector<std::string>{"f.ja"});
    Unbind();
    Bind("f.ja", false);
    EXPECT_EQ(ReadAll(N("x.txt")), "old text");
    Unbind();
  }
  EXPECT_EQ(Get("f.ja"), before);
  // A successful store removes its temporary file too.
  Bind("f.ja", true);
  ASSERT_TRUE(Write(N("x.txt"), "new"));
  EXPECT_EQ(Listing(), std::vector<std::string>{"f.ja"});
  Unbind();
}

// Writing into an archive honours the creation field as a file on disk does: an entry that is
// opened, appended to or overwritten in part starts from its own bytes (decoded when it was
// stored compressed), and a new-only open of an existing entry is refused.
TEST_F(FileSubArchiveTest, CreationFieldOfWritesIntoAnEntry) {
  const std::string big = Repeated(40000);
  struct Case {
    const char* what;
    uint32_t firstMode;  // how the entry is stored first; 0: no entry
    std::string first;
    uint32_t mode;
    File::Results opened;
    std::string after;  // the entry afterwards; "<fail>" when there is none
  } cases[] = {
      {"append", 0x101, "0123456789", 0x201, File::RES_OK, "0123456789AB"},
      {"write into", 0x101, "0123456789", 0x001, File::RES_OK, "AB23456789"},
      {"write into a long entry", 0x101, big, 0x001, File::RES_OK, "AB" + big.substr(2)},
      {"truncate", 0x101, "0123456789", 0x101, File::RES_OK, "AB"},
      {"new only", 0x101, "0123456789", 0x301, File::RES_FILEALREADYEXISTS, "0123456789"},
      {"append to compressed", 0x102, big, 0x201, File::RES_OK, big + "AB"},
      {"append compressed to compressed", 0x102, big, 0x202, File::RES_OK, big + "AB"},
      {"existing only, missing", 0, "", 0x001, File::RES_FILENOTFOUND, "<fail>"},
      {"append, missing", 0, "", 0x201, File::RES_OK, "AB"},
      {"new only, missing", 0, "", 0x301, File::RES_OK, "AB"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string archive = "c" + std::to_string(n++) + ".ja";
    Bind(archive, true);
    if (c.firstMode) {
      ASSERT_TRUE(Write(N("e.txt"), c.first, c.firstMode));
    }
    File f;
    const File::Result r = f.Open(N("e.txt").c_str(), c.mode);
    EXPECT_EQ(r.Code(), c.opened);
    if (!r.Failed()) {
      EXPECT_EQ(f.Write("AB", 2, 1), 2u);
      f.Close();
    }
    EXPECT_EQ(ReadAll(N("e.txt")), c.after);
    Unbind();
    Bind(archive, false);
    EXPECT_EQ(ReadAll(N("e.txt")), c.after) << "as stored";
    Unbind();
    EXPECT_EQ(Listing().size(), static_cast<size_t>(n)) << "no temporary file is left";
  }
  // An 0x101 archive marks compressed data with "CFIL" alone.
  ArchiveBuilder old(0x101);
  old.Entry("m.bin", Cfil(big, false), static_cast<uint32_t>(big.size()), 0x80);
  old.Index();
  Put("old.ja", old.bytes);
  Bind("old.ja", true);
  ASSERT_TRUE(Write(N("m.bin"), "AB", 0x201));
  EXPECT_EQ(ReadAll(N("m.bin")), big + "AB");
  Unbind();
}

// The last bytes of a file fail to go out when it closes: the binding still finishes the file
// (its count of open files falls, so the name can go and an archive writes its index) and the
// failure is reported. An archive keeps the entry that was whole and leaves no temporary file.
TEST_F(FileSubArchiveTest, FailedLastWriteStillFinishesTheFile) {
  for (const char* target : {"f.ja", "d/"}) {
    SCOPED_TRACE(target);
    const bool archive = target[1] == '.';
    Bind(target, true);
    ASSERT_TRUE(Write(N("x.txt"), "old text"));
    ASSERT_TRUE(Write(N("y.txt"), "y"));
    File f;
    ASSERT_FALSE(f.Open(N("x.txt").c_str(), 0x101).Failed());
    const std::string data(3000, 'n');
    EXPECT_EQ(f.Write(data.data(), 3000, 1), 3000u);
    std::string reason;
    {
      fixtures::FileSizeLimit limit(1000);
      ASSERT_TRUE(limit.Active());
      reason = Reason([&] { f.Close(); });
    }
    EXPECT_EQ(reason, "WriteBuffer(void) Writing failed");
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(Brov::FileSubstList::Get().OpenCount(name), 0);
    if (archive) {
      EXPECT_EQ(ReadAll(N("x.txt")), "old text");
      EXPECT_EQ(Listing(), std::vector<std::string>{"f.ja"});
    }
    Unbind();
    if (archive) {
      const Bytes bytes = Get("f.ja");
      const uint32_t index = Get32(bytes, 24);
      ASSERT_GT(index, 44u);
      ASSERT_LE(index + 8u, bytes.size());
      EXPECT_EQ(Bytes(bytes.begin() + index, bytes.begin() + index + 4), B("IDX ")) << "the index is written";
      EXPECT_EQ(Get32(bytes, 20), 2u);
    }
  }
}

// An open that a binding served and the file layer then refuses (a plain file read as
// compressed only, a compressed one opened to write) gives the file back to the binding.
TEST_F(FileSubArchiveTest, RefusedOpensGiveTheFileBack) {
  for (const char* target : {"f.ja", "d/"}) {
    SCOPED_TRACE(target);
    Bind(target, true);
    ASSERT_TRUE(Write(N("plain.txt"), "plain"));
    ASSERT_TRUE(Write(N("packed.bin"), Repeated(100), 0x102));
    File f;
    EXPECT_EQ(f.Open(N("plain.txt").c_str(), 0x30).Code(), File::RES_NOTCOMPRESSED);
    if (target[1] == '/') {
      EXPECT_EQ(f.Open(N("packed.bin").c_str(), 0x11).Code(), File::RES_CANTWRITECOMPRESSED);
    }
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(Brov::FileSubstList::Get().OpenCount(name), 0);
    EXPECT_EQ(ReadAll(N("packed.bin")), Repeated(100));
    Unbind();
  }
  EXPECT_NE(Get32(Get("f.ja"), 24), 0u) << "the archive wrote its index";
}

TEST_F(FileSubArchiveTest, ReadWriteModesDoNotOpenEntries) {
  Bind("m.ja", true);
  ASSERT_TRUE(Write(N("a.txt"), "aaaa"));
  ASSERT_TRUE(Write(N("b.txt"), "bbbb"));
  Unbind();
  const Bytes before = Get("m.ja");
  Bind("m.ja", true);
  File f;
  EXPECT_TRUE(f.Open(N("a.txt").c_str(), 0x11).Failed());
  Unbind();
  EXPECT_EQ(Get("m.ja"), before);
}

TEST_F(FileSubArchiveTest, RemovingTheNameWaitsForOpenFiles) {
  Bind("o.ja", true);
  ASSERT_TRUE(Write(N("x"), std::string(40000, 'x')));
  File f;
  ASSERT_FALSE(f.Open(N("x").c_str(), 0x10).Failed());
  Unbind();
  EXPECT_EQ(Get("o.ja").size(), 44u + 8 + 288 + 40000) << "the index waits for the last file";
  std::string got(50000, 0);
  EXPECT_EQ(f.Read(got.data(), 50000, 1), 40000u);
  EXPECT_EQ(got.substr(0, 40000), std::string(40000, 'x'));
  f.Close();
  EXPECT_EQ(Get("o.ja").size(), 44u + 8 + 288 + 40000 + 8 + 296);
}

TEST_F(FileSubArchiveTest, ReadersShareTheHandleWhileAWriterStores) {
  Bind("t.ja", true);
  std::vector<std::string> contents;
  for (int i = 0; i < 8; ++i) {
    contents.push_back(std::string(20000 + i * 1000, static_cast<char>('a' + i)));
    ASSERT_TRUE(Write(N("r" + std::to_string(i)), contents.back(), i % 2 ? 0x102 : 0x101));
  }
  std::atomic<bool> stop{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (int round = 0; round < 30; ++round) {
        const int i = (t + round) % 8;
        if (ReadAll(N("r" + std::to_string(i))) != contents[static_cast<size_t>(i)]) ++bad;
      }
    });
  std::thread writer([&] {
    for (int i = 0; i < 20 && !stop; ++i) Write(N("w" + std::to_string(i)), std::string(5000, 'w'));
  });
  for (auto& r : readers) r.join();
  stop = true;
  writer.join();
  EXPECT_EQ(bad.load(), 0);
  Unbind();
  Bind("t.ja", false);
  EXPECT_EQ(ReadAll(N("r7")), contents[7]);
  Unbind();
}

// Offsets are 32 bits: a store that would end past them changes nothing. The archive is a
// sparse file whose one deleted block runs up to just below the limit.
TEST_F(FileSubArchiveTest, StorePastTheOffsetLimitFails) {
  ArchiveBuilder a;
  const uint32_t end = 0xFFFFFF00u;
  PutTag(a.bytes, "FIL!");
  Put32(a.bytes, end - 44 - 8);
  Put("big.ja", a.bytes);
  ASSERT_EQ(::truncate(P("big.ja").c_str(), end), 0);
  Bind("big.ja", true);
  File f;
  ASSERT_FALSE(f.Open(N("x").c_str(), 0x101).Failed());
  f.Write("0123456789", 10, 1);
  EXPECT_NE(Reason([&] { f.Close(); }), "<no exception>");
  EXPECT_TRUE(File::Exists(N("x").c_str()).Failed());
  Unbind();
  struct stat st;
  ASSERT_EQ(::stat(P("big.ja").c_str(), &st), 0);
  EXPECT_EQ(static_cast<uint64_t>(st.st_size), end);
  EXPECT_EQ(Listing(), std::vector<std::string>{"big.ja"});
}

// At exit the names are removed before the string table goes, so archives write their index.
TEST_F(FileSubArchiveTest, ArchivesWriteTheirIndexAtExit) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    File::Subst(name, P("exit.ja").c_str(), true);
    Write(N("x"), "x");
    std::exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const Bytes bytes = Get("exit.ja");
  ASSERT_EQ(bytes.size(), 44u + 8 + 288 + 1 + 8 + 296);
  EXPECT_EQ(Get32(bytes, 20), 1u);
  EXPECT_EQ(Bytes(bytes.begin() + 44 + 8 + 288 + 1, bytes.begin() + 44 + 8 + 288 + 5), B("IDX "));
}

}  // namespace
