/*
 * Checks how folders on disk become the file entries of a content package and how those entries
 * are written back out. AddFolderToPackage fills a TagContainer and logs what it objects to,
 * ExtractPackageFiles and ExportFile go the other way and return an error text that is empty on
 * success. The tests build real trees under a temporary root and compare whole trees or bytes, so
 * a stray file shows up as well as a missing one. Several expectations depend on file names that
 * differ only in case, which needs a case-sensitive file system.
 */
#include "packages/PackageFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "FolderTreeSupport.h"
#include "ResourceTestSupport.h"
#include "brov/hub/LZSSCompress.h"
#include "packages/ContentPackage.h"

using ResourceTest::Tree;

namespace {

// The seed fixes the bytes from run to run. Such data hardly compresses, the opposite of the
// repeated letters used beside it.
std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 random(seed);
  std::string out(n, 0);
  for (char& c : out) c = static_cast<char>(random());
  return out;
}

std::vector<std::pair<int32_t, std::string>> LogEntries(const ResultsLog& log) {
  std::vector<std::pair<int32_t, std::string>> out;
  ResultsLog::Entry entry;
  // GetEntry returns false past the last entry, which ends the loop. A null text becomes an empty
  // string, since std::string cannot be built from null.
  for (uint32_t i = 0; log.GetEntry(i, entry); ++i) out.emplace_back(entry.type, entry.text.Text() ? entry.text.Text() : "");
  return out;
}

// An empty part is found in every text, so passing "" asks whether there is an entry of that type
// at all.
bool AnyHas(const std::vector<std::pair<int32_t, std::string>>& entries, int32_t type, const std::string& part) {
  for (const auto& e : entries)
    if (e.first == type && e.second.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace

TEST(PackageFolder, NamePredicates) {
  struct Case {
    const char* name;
    bool valid;
  } names[] = {{"a b.txt", true},      {"x(1).tga", true},     {"$&'+,-._~.txt", true}, {"~temp.txt", false},
               {".hidden.txt", false}, {"trail.txt ", false},  {" lead.txt", false},    {"", false},
               {"a/b.txt", false},     {"..\\x.txt", false},   {"caf\xe9.txt", false},  {"semi;colon.txt", false}};
  // A tilde is accepted inside a name but not at its start. Names with a leading dot, a space at
  // either end, a separator or a byte outside ASCII are refused.
  for (const auto& c : names) EXPECT_EQ(IsValidPackageFileName(c.name), c.valid) << c.name;

  // The extension is compared without regard to case and as a whole: B.TGA passes, a.tgax does
  // not.
  for (const char* type : {"a.txt", "B.TGA", "m.texture", "s.wmv", "x.jpeg"}) EXPECT_TRUE(IsPackageFileType(type)) << type;
  for (const char* type : {"readme.doc", "noext", "a.tgax"}) EXPECT_FALSE(IsPackageFileType(type)) << type;

  for (const char* skipped : {"Thumbs.db", "PSPBRWSE.JBF", "x.imw", "y.gmw"}) EXPECT_TRUE(IsSkippedPackageFile(skipped));
  // The .imw extension is matched with its case, and thumbs.dbx shows that a name merely starting
  // like a skipped one is kept.
  for (const char* kept : {"x.IMW", "thumbs.dbx"}) EXPECT_FALSE(IsSkippedPackageFile(kept));

  struct PathCase {
    const char* path;
    bool safe;
  } paths[] = {{"a/b.txt", true}, {"a.b/c", true},  {"/abs", false},  {"\\abs", false}, {"a//b", false},
               {"../x", false},   {"..\\x", false}, {"a/../b", false}, {"..", false},   {"...", false}};
  // Both slashes count as separators. An empty part, as in a//b, and a part made of dots are
  // refused, while a dot within a name, as in a.b/c, is fine.
  for (const auto& c : paths) EXPECT_EQ(IsSafePackagePath(c.path), c.safe) << c.path;
}

TEST(PackageFolder, FolderRoundTripsToIdenticalBytesAndAlwaysPacksTheSame) {
  ResourceTest::TempRoot root;
  // Picks the awkward shapes: an empty file, 70000 bytes of noise, a long run of one letter, a
  // file mixing both, nested folders and a folder with nothing in it, which must survive too.
  const Tree tree = {
      {"config.txt", "kuid <kuid:1:2>\n"},
      {"empty.txt", ""},
      {"noise.tga", RandomBytes(70000, 7)},
      {"text.txt", std::string(100000, 'z')},
      {"sub/deeper/mesh.pm", RandomBytes(300, 8) + std::string(3000, 'q')},
      {"sub/b.wav", "b"},
      {"emptyfolder/", ""},
  };
  ResourceTest::MakeTree(root / "src", tree);
  for (const char* compression : {"LZSS", ""}) {
    ResultsLog log;
    TagContainer files;
    files.Create(false);
    ASSERT_TRUE(AddFolderToPackage(files, "", (root / "src").c_str(), compression, log, 0)) << compression;
    EXPECT_EQ(log.GetEntryCount(), 0u);
    // Without this the second pass would find the first pass's files and could match without
    // writing any.
    std::filesystem::remove_all(root / "out");
    EXPECT_EQ(ExtractPackageFiles(files, (root / "out").c_str(), compression), "") << compression;
    EXPECT_EQ(ResourceTest::ReadTree(root / "out"), ResourceTest::ReadTree(root / "src")) << compression;
  }

  // Packs the folder from scratch on each call, so that equal bytes below mean nothing that varies
  // between runs, such as a time, gets into the package.
  auto pack = [&](const char* name) {
    ResultsLog log;
    PackageAsset asset;
    asset.GetContainer().SetKUID("kuid", KUID(1, 2, 0));
    TagContainer files;
    files.Create(false);
    EXPECT_TRUE(AddFolderToPackage(files, "", (root / "src").c_str(), "LZSS", log, 0));
    asset.SetFiles(files);
    // Set once the kuid and the files are in the asset; the copy read back at the end must still
    // verify against it.
    asset.SetChecksumID();
    ContentPackage package;
    EXPECT_EQ(AddAssetToPackage(package, asset), "");
    EXPECT_EQ(WritePackageFile(package, (root / name).c_str()), "");
    return ResourceTest::ReadFile(root / name);
  };
  EXPECT_EQ(pack("one.cdp"), pack("two.cdp"));
  ContentPackage read;
  ASSERT_EQ(ReadPackageFile(read, (root / "one.cdp").c_str()), "");
  EXPECT_TRUE(read.GetAssetAt(0).VerifyChecksumID());
}

// Pins the stored form of a compressed file: a 4-byte length, then the block. The expected bytes
// are made with the coder directly, so a change of level or layout in the package code shows here.
TEST(PackageFolder, StoredFileIsLengthAndLevelNineBlockUnderALowerCaseName) {
  ResourceTest::TempRoot root;
  const std::string text = "hello hello hello hello hello";
  ResourceTest::MakeTree(root / "src", {{"Texture.TGA", text}, {"Empty.txt", ""}});
  ResultsLog log;
  TagContainer files;
  files.Create(false);
  ASSERT_TRUE(AddFolderToPackage(files, "", (root / "src").c_str(), "LZSS", log, 0));
  EXPECT_FALSE(files.HasSubTag("Texture.TGA"));
  for (const std::string& bytes : {text, std::string()}) {
    const ACSRawData data = files.GetRawData(bytes.empty() ? "empty.txt" : "texture.tga");
    // Four bytes for the length and a block of up to one byte more than the input. The
    // 29-character text gets 34 bytes and the empty file 5, cut below to what the coder used.
    std::vector<uint8_t> expected(bytes.size() + 5);
    Brov::LZSSCompress coder;
    const unsigned n = coder.CompressBlock(expected.data() + 4, static_cast<unsigned>(bytes.size() + 1), bytes.data(),
                                           static_cast<unsigned>(bytes.size()), 9);
    ResourceTest::PutU32(expected, 0, static_cast<uint32_t>(bytes.size()));
    expected.resize(n + 4);
    ASSERT_EQ(data.GetLength(), expected.size());
    EXPECT_EQ(std::vector<uint8_t>(data.GetData(), data.GetData() + data.GetLength()), expected);
  }
}

// An offence must not end the walk: the good file is still added and the later offences are still
// logged, so a user sees the full list at once.
TEST(PackageFolder, FolderRulesReportEveryOffenceInOnePass) {
  ResourceTest::TempRoot root;
  ResourceTest::MakeTree(root / "src", {{"Thumbs.db", "t"},
                                        {"x.imw", "i"},
                                        {"readme.doc", "d"},
                                        {"~temp.txt", "t"},
                                        {".hidden.txt", "h"},
                                        {"blank.txt ", "b"},
                                        {"good.txt", "g"},
                                        {"sub/other.doc", "o"}});
  const std::string src = root / "src";
  {
    ResultsLog log;
    TagContainer files;
    files.Create(false);
    EXPECT_FALSE(AddFolderToPackage(files, "", src.c_str(), "LZSS", log, 0));
    const auto entries = LogEntries(log);
    // Thumbs.db and x.imw are skipped without an entry, so they do not count here.
    EXPECT_EQ(entries.size(), 5u);  // three names, two types
    EXPECT_TRUE(AnyHas(entries, ResultsLog::kWarning, "readme.doc"));
    EXPECT_TRUE(AnyHas(entries, ResultsLog::kWarning, "other.doc"));
    EXPECT_TRUE(AnyHas(entries, ResultsLog::kError, "~temp.txt"));
    EXPECT_TRUE(files.HasSubTag("good.txt"));
    EXPECT_FALSE(files.HasSubTag("thumbs.db") || files.HasSubTag("x.imw") || files.HasSubTag("readme.doc"));
  }
  {
    ResultsLog log;
    EXPECT_FALSE(ValidatePackageFolder("", src.c_str(), log));
    const auto entries = LogEntries(log);
    EXPECT_EQ(entries.size(), 5u);
    // The same wrong types that are warnings when packing are errors when validating.
    EXPECT_TRUE(AnyHas(entries, ResultsLog::kError, "readme.doc"));
    EXPECT_TRUE(AnyHas(entries, ResultsLog::kError, "other.doc"));
    EXPECT_FALSE(AnyHas(entries, ResultsLog::kWarning, ""));
  }
  for (const char* bad : {"~temp.txt", ".hidden.txt", "blank.txt "}) std::filesystem::remove(root / ("src/" + std::string(bad)));
  {
    ResultsLog log;
    TagContainer files;
    files.Create(false);
    // readme.doc and sub/other.doc are still in the folder. With 1 as the last argument they leave
    // no log entry and do not fail the call; the bad names had to be removed first.
    EXPECT_TRUE(AddFolderToPackage(files, "", src.c_str(), "LZSS", log, 1));
    EXPECT_EQ(log.GetEntryCount(), 0u);
  }
  {
    ResultsLog log;
    TagContainer files;
    files.Create(false);
    EXPECT_FALSE(AddFolderToPackage(files, "", (root / "missing").c_str(), "LZSS", log, 1));
    EXPECT_FALSE(AddFolderToPackage(files, "", src.c_str(), "zip", log, 1));
    EXPECT_FALSE(ValidatePackageFolder("", (root / "missing").c_str(), log));
    // The three calls share one log, so their errors add up.
    EXPECT_EQ(log.ErrorCount(), 3);  // two missing folders, one unknown compression (good.txt)
  }
  {
    // A file whose length the package's 4-byte field could not carry (sparse, so cheap).
    ResourceTest::WriteFile(root / "big/huge.dat", "");
    std::filesystem::resize_file(root / "big/huge.dat", 0x7D000001u);
    ResultsLog log;
    TagContainer files;
    files.Create(false);
    EXPECT_FALSE(AddFolderToPackage(files, "", (root / "big").c_str(), "LZSS", log, 0));
    EXPECT_TRUE(AnyHas(LogEntries(log), ResultsLog::kError, "huge.dat"));
    EXPECT_FALSE(files.HasSubTag("huge.dat"));
  }
}

// A package lower-cases its names, the copy of an asset folder keeps them; either way two names
// of one folder that differ only in case cannot both be carried, and the list says which.
TEST(PackageFolder, NamesKeepTheirCaseInAFolderCopyAndNamesThatDifferOnlyInCaseAreRefused) {
  ResourceTest::TempRoot root;
  ResourceTest::MakeTree(root / "src", {{"Body.TGA", "upper"}, {"Art/Draft.txt", "d"}, {"notes.txt", "n"}});
  for (const uint32_t flags : {0u, kPackageEveryFile}) {
    SCOPED_TRACE(flags);
    ResultsLog log;
    TagContainer files;
    files.Create(false);
    ASSERT_TRUE(AddFolderToPackage(files, "", (root / "src").c_str(), "", log, flags));
    // The flag decides the case of folder names as well as file names, and extraction below is
    // told the same choice.
    const bool kept = flags == kPackageEveryFile;
    EXPECT_TRUE(files.HasSubTag(kept ? "Body.TGA" : "body.tga"));
    EXPECT_TRUE(files.GetSubContainer(kept ? "Art" : "art").HasSubTag(kept ? "Draft.txt" : "draft.txt"));
    const std::string out = root / ("out" + std::to_string(flags));
    EXPECT_EQ(ExtractPackageFiles(files, out.c_str(), "", kept), "");
    const Tree expected = kept ? Tree{{"Body.TGA", "upper"}, {"Art/", ""}, {"Art/Draft.txt", "d"}, {"notes.txt", "n"}}
                               : Tree{{"body.tga", "upper"}, {"art/", ""}, {"art/draft.txt", "d"}, {"notes.txt", "n"}};
    EXPECT_EQ(ResourceTest::ReadTree(out), expected);
  }
  // added is the file that makes the clash, named is the text the error must contain, and removed
  // is what to delete afterwards. The second row clashes as folders, art beside Art, so the whole
  // new folder goes; the third clashes inside Art.
  const struct {
    const char* added;
    const char* named;
    const char* removed;
  } clashes[] = {{"body.tga", "body.tga", "body.tga"}, {"art/x.txt", "art", "art"},
                 {"Art/draft.TXT", "draft.TXT", "Art/draft.TXT"}};
  for (const auto& clash : clashes) {
    for (const uint32_t flags : {0u, kPackageEveryFile}) {
      SCOPED_TRACE(std::string(clash.added) + " " + std::to_string(flags));
      // Written anew for each flag value, because the end of the loop body removes it to leave the
      // folder as it was.
      ResourceTest::WriteFile(root / ("src/" + std::string(clash.added)), "lower");
      ResultsLog log;
      TagContainer files;
      files.Create(false);
      EXPECT_FALSE(AddFolderToPackage(files, "", (root / "src").c_str(), "", log, flags));
      EXPECT_TRUE(AnyHas(LogEntries(log), ResultsLog::kError, clash.named));
      std::filesystem::remove_all(root / ("src/" + std::string(clash.removed)));
    }
  }
}

// Entry names come from the package, so names that lead elsewhere must be dropped, while the good
// entries around them are still written.
TEST(PackageFolder, ExtractionStaysBelowItsFolder) {
  ResourceTest::TempRoot root;
  TagContainer files;
  files.Create(true);
  const ACSRawData plain = ACSRawData::GetCopy("x", 1);
  files.SetRawData("..\\x.txt", plain);
  files.SetRawData("a/b.txt", plain);
  files.SetRawData("ok.txt", plain);
  TagContainer dots;
  dots.Create(true);
  dots.SetRawData("x.txt", plain);
  files.SetSubContainer("..", dots);
  TagContainer sub;
  sub.Create(true);
  // 250 letters and the extension make a 254-character name, which the test expects to fail on
  // writing; short.txt beside it must still arrive.
  sub.SetRawData(std::string(250, 'n').append(".txt").c_str(), plain);
  sub.SetRawData("short.txt", plain);
  files.SetSubContainer("sub", sub);
  files.SetRawData("wrong.doc", plain);
  // A string where file data is expected. This gives the error returned below, although the long
  // name in sub fails as well.
  files.SetString("text.txt", "not a file");

  // The target lies two folders down and the tree is read from the root, so a file that climbed
  // out by .. would appear in the comparison.
  const std::string target = root / "a/b/target";
  const Brov::PString error = ExtractPackageFiles(files, target.c_str(), "");
  EXPECT_EQ(error, "Unknown data type encountered. Content package may be damaged");
  const Tree tree = ResourceTest::ReadTree(root.path);
  const Tree expected = {{"a/", ""},          {"a/b/", ""},          {"a/b/target/", ""},
                         {"a/b/target/ok.txt", "x"}, {"a/b/target/sub/", ""}, {"a/b/target/sub/short.txt", "x"}};
  EXPECT_EQ(tree, expected);

  // Holds just the sub folder, so the write failure is reported with no other error to hide it.
  TagContainer tooLong;
  tooLong.Create(true);
  tooLong.SetSubContainer("sub", sub);
  EXPECT_EQ(ExtractPackageFiles(tooLong, (root / "t2").c_str(), ""), "Unable to write content files to disk");
}

TEST(PackageFolder, EveryEntryOfARepeatedNameIsWrittenInOrder) {
  ResourceTest::TempRoot root;
  // Entries go into "files" as they come, so one name may come twice.
  auto add = [](TagContainer& to, const char* name, const std::string& bytes) {
    // Inserts into the chunk directly, which is how two entries of one name get in.
    ACSChunkRef chunk = to.GetChunk();
    chunk->InsertSubTag(name, chunk->CreateChunk(ACSFormatRaw, ACSRawData::GetCopy(bytes.data(), bytes.size())));
  };
  TagContainer files, first, second;
  files.Create(true);
  first.Create(true);
  second.Create(true);
  add(files, "notes.txt", "first");
  add(files, "notes.txt", "second");
  add(first, "a.txt", "a");
  add(second, "b.txt", "b");
  files.GetChunk()->InsertSubTag("sub", first.GetChunk());
  files.GetChunk()->InsertSubTag("sub", second.GetChunk());
  // Two notes.txt and two sub: confirms that the repeats were kept, without which the rest would
  // prove nothing.
  ASSERT_EQ(files.GetSubTagCount(), 4);
  // The later entry of a name is written after the earlier one, so its bytes stay.
  const Tree expected = {{"notes.txt", "second"}, {"sub/", ""}, {"sub/a.txt", "a"}, {"sub/b.txt", "b"}};

  // As built in memory, and as read back from the binary form a package file holds.
  ASSERT_TRUE(files.Write(nullptr, (root / "files.chump").c_str()));
  TagContainer read;
  ASSERT_TRUE(read.Read(nullptr, (root / "files.chump").c_str()));
  // Two sub entries must merge into one folder on disk, with a.txt and b.txt side by side,
  // whichever form the container came from.
  const struct {
    const char* label;
    const TagContainer& files;
  } rows[] = {{"in memory", files}, {"read back", read}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    const std::string out = root / row.label;
    EXPECT_EQ(ExtractPackageFiles(row.files, out.c_str(), ""), "");
    EXPECT_EQ(ResourceTest::ReadTree(out), expected);
  }
}

// The stored length and the block must agree exactly; too much output, too little, or a length out
// of proportion is an error.
TEST(PackageFolder, ExportRefusesLengthsTheDataCannotHold) {
  ResourceTest::TempRoot root;
  Brov::LZSSCompress coder;
  const std::string text(1000, 'a');
  std::vector<uint8_t> good(text.size() + 5);
  const unsigned n = coder.CompressBlock(good.data() + 4, 1001, text.data(), 1000, 9);
  good.resize(n + 4);
  ResourceTest::PutU32(good, 0, 1000);
  std::vector<uint8_t> past = good;
  ResourceTest::PutU32(past, 0, 999);  // decodes past the stored length
  std::vector<uint8_t> shortfall = good;
  // The block decodes to 1000 bytes, one short of the 1001 now claimed.
  ResourceTest::PutU32(shortfall, 0, 1001);
  // The first four bytes read as 0x7fffffff, or 2,147,483,647, with six bytes of block behind
  // them.
  std::vector<uint8_t> huge = ResourceTest::FromHex("ff ff ff 7f 00 01 02 03 04 05");

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* compression;
    const char* error;
  } cases[] = {
      {"good", good, "LZSS", ""},
      {"past the length", past, "LZSS", "Failed to decompress data. Content package may be damaged"},
      {"short of the length", shortfall, "LZSS", "Failed to decompress data. Content package may be damaged"},
      {"2 GiB in 10 bytes", huge, "LZSS", "Failed to decompress data. Content package may be damaged"},
      {"under 4 bytes", {1, 0}, "LZSS", "Failed to decompress data. Content package may be damaged"},
      {"lower-case name", good, "lzss", "Unknown compression type encountered. Content package may be damaged"},
  };
  for (const auto& c : cases) {
    const std::string path = root / "f.txt";
    const Brov::PString error =
        ExportFile(ACSRawData::GetCopy(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), path.c_str(), c.compression);
    // EXPECT_STREQ treats a null pointer and an empty string as different, so an empty result is
    // turned into "" first.
    EXPECT_STREQ(error.Length() ? error.Text() : "", c.error) << c.what;
    // Only the row without an error has its output read back; what a refused row leaves at the
    // path is not checked.
    if (!*c.error) {
      EXPECT_EQ(ResourceTest::ReadFile(path), text);
    }
  }
  // ExportFile does not make the parent folder, unlike ExtractPackageFiles, which creates the path
  // to its target.
  EXPECT_EQ(ExportFile(ACSRawData(), (root / "missing/f.txt").c_str(), ""), "Unable to write content files to disk");
}
