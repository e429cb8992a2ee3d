#include "packages/ContentPackage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AssetFolderCorpus.h"
#include "FileSizeLimit.h"
#include "FolderTreeSupport.h"
#include "ResourceTestSupport.h"
#include "packages/KELAssetFolderReader.h"
#include "packages/PackageFolder.h"
#include "tags/TDBBinaryFile.h"
#include "values/KUIDSetContainer.h"

namespace {

PackageAsset MakeAsset(const KUID& kuid, const char* kind = "mesh") {
  PackageAsset asset;
  asset.GetContainer().SetKUID("kuid", kuid);
  asset.GetContainer().SetString("kind", kind);
  return asset;
}

KUIDList Table(const ContentPackage& package, const char* name) {
  KUIDList list;
  ReadKUIDSetFromContainer(package.GetSubContainer(name), list);
  return list;
}

bool Holds(const KUIDList& list, const KUID& kuid) { return list.Find(kuid) != list.End(); }

const KUID kA(1, 10, 0), kB(1, 11, 0), kC(2, 20, 0), kD(2, 21, 3);

// The assets of the packages kept under tests/fixtures/package-adds, whose bytes were written
// by the package code that built the three tables again from every asset on each add. Between
// them they need assets added before and after them and outside assets more than once, declare
// obsolete assets of the package (before and after them) and outside ones, need a KUID they
// declare obsolete themselves, and carry files in folders.
const KUID kP[] = {KUID(31, 1, 0), KUID(31, 2, 0), KUID(31, 3, 0), KUID(31, 4, 1),
                   KUID(31, 5, 0), KUID(31, 6, 0), KUID(31, 7, 0)};
const KUID kX1(40, 1, 0), kX2(40, 2, 0), kX3(40, 3, 0), kO1(41, 1, 0), kO2(41, 2, 0);

TagContainer KUIDTable(std::initializer_list<KUID> kuids) {
  TagContainer table;
  table.Create(false);
  int n = 0;
  for (const KUID& kuid : kuids) table.SetKUID(std::to_string(n++).c_str(), kuid);
  return table;
}

void SetTable(PackageAsset& asset, const char* name, std::initializer_list<KUID> kuids) {
  TagContainer table = KUIDTable(kuids);
  asset.GetContainer().SetSubContainer(name, table);
}

// Files named by path ("textures/a.texture" goes into a folder), each a few bytes of its own.
void SetFiles(PackageAsset& asset, std::initializer_list<const char*> paths) {
  TagContainer files;
  files.Create(false);
  uint8_t seed = 1;
  for (const char* path : paths) {
    std::vector<uint8_t> bytes(24 + seed * 3u);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(seed * 31 + i * 7);
    ++seed;
    const std::string text = path;
    const size_t slash = text.find('/');
    const ACSRawData data = ACSRawData::GetCopy(bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (slash == std::string::npos) {
      files.SetRawData(path, data);
      continue;
    }
    TagContainer folder = files.GetSubContainer(text.substr(0, slash).c_str());
    folder.Create(false);
    folder.SetRawData(text.substr(slash + 1).c_str(), data);
    files.SetSubContainer(text.substr(0, slash).c_str(), folder);
  }
  asset.SetFiles(files);
  asset.SetChecksumID();
}

std::vector<PackageAsset> FixtureAssets() {
  std::vector<PackageAsset> assets;
  PackageAsset a = MakeAsset(kP[0], "traincar");
  a.GetContainer().SetKUID("bogey", kP[2]);
  a.GetContainer().SetKUID("pantograph", kX1);
  SetTable(a, "kuid-table", {kX2, kP[2], kX1});
  SetTable(a, "obsolete-table", {kP[4], kO1});
  a.GetContainer().SetKUID("obsoletes-kuid", kO2);
  SetFiles(a, {"body.im", "textures/a.texture", "textures/b.texture"});
  assets.push_back(a);

  PackageAsset b = MakeAsset(kP[1], "scenery");
  b.GetContainer().SetString("texture", "<kuid:40:3>");
  SetTable(b, "kuid-table", {kP[0], kX2, kO1});
  SetFiles(b, {"scenery.im"});
  assets.push_back(b);

  PackageAsset c = MakeAsset(kP[2], "bogey");
  c.SetCompression("");
  c.GetContainer().SetKUID("track", kX3);
  SetTable(c, "kuid-table", {kX1, kP[5]});
  SetTable(c, "obsolete-table", {kX3});
  SetFiles(c, {});
  assets.push_back(c);

  PackageAsset d = MakeAsset(kP[3], "mesh");
  d.GetContainer().SetKUID("obsoletes-kuid", kP[0]);
  SetTable(d, "kuid-table", {KUID(31, 4, 0)});
  SetFiles(d, {"mesh.im", "mesh.texture.txt"});
  assets.push_back(d);

  PackageAsset e = MakeAsset(kP[4], "scenery");
  SetTable(e, "kuid-table", {kX2});
  SetFiles(e, {"e.im"});
  assets.push_back(e);

  PackageAsset f = MakeAsset(kP[5], "scenery");
  SetTable(f, "obsolete-table", {kO1});
  SetTable(f, "kuid-table", {kP[1]});
  SetFiles(f, {"f.im", "art/f.texture"});
  assets.push_back(f);

  PackageAsset g = MakeAsset(kP[6], "scenery");
  SetTable(g, "kuid-table", {kP[1], kP[3]});
  g.GetContainer().SetKUID("obsoletes-kuid", kP[5]);
  SetFiles(g, {"g.im"});
  assets.push_back(g);
  return assets;
}

std::string FixturePath(const std::string& name) { return std::string(FERROX_PACKAGE_FIXTURES) + "/" + name; }

std::string StreamBytes(const ContentPackage& package) {
  ResourceTest::MemoryStream stream;
  WritePackageToStream(package, stream.stream);
  const std::vector<uint8_t> bytes = stream.Bytes();
  return std::string(bytes.begin(), bytes.end());
}

void ExpectFixtureBytes(const std::string& bytes, const std::string& name) {
  EXPECT_TRUE(bytes == ResourceTest::ReadFile(FixturePath(name))) << name;
}

const char* const kTables[] = {"contents-table", "kuid-table", "obsolete-table"};

// A table's KUIDs in order, as text.
std::vector<std::string> TableTexts(const ContentPackage& package, const char* table) {
  const KUIDList list = Table(package, table);
  std::vector<std::string> texts;
  for (auto it = list.Begin(); it != list.End(); ++it) texts.push_back(it->GetString().Text());
  return texts;
}

void ExpectTablesOf(const ContentPackage& package, const std::string& name) {
  ContentPackage expected;
  ASSERT_EQ(ReadPackageFile(expected, FixturePath(name).c_str()), "") << name;
  for (const char* table : kTables) EXPECT_EQ(TableTexts(package, table), TableTexts(expected, table)) << name << " " << table;
}

}  // namespace

TEST(ContentPackage, ReadRefusalsEmptyThePackage) {
  ResourceTest::TempRoot root;
  struct Case {
    const char* what;
    void (*shape)(ContentPackage&);
    const char* error;
  } cases[] = {
      {"kind in capitals", [](ContentPackage& p) { p.SetString("kind", "ARCHIVE"); }, ""},
      {"kind asset", [](ContentPackage& p) { p.SetString("kind", "asset"); },
       "Content could not be read, as the file is not a valid CDP"},
      {"three entries for two assets",
       [](ContentPackage& p) {
         KUIDList three;
         for (const KUID& k : {kA, kB, kC}) AddKUIDToSet(k, three);
         TagContainer table = WriteKUIDSetToContainer(three);
         p.SetSubContainer("contents-table", table);
       },
       "Content could not be read, as the CDP file is damaged"},
      {"version 2", [](ContentPackage& p) { p.SetInt("package-version", 2); },
       "This content requires a newer Ferrox version"},
      {"no version", [](ContentPackage& p) { p.RemoveSubTag("package-version"); },
       "This content requires a newer Ferrox version"},
  };
  for (const auto& c : cases) {
    ContentPackage package;
    ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kA)), "");
    ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kB)), "");
    c.shape(package);
    const std::string path = root / "p.cdp";
    ASSERT_EQ(WritePackageFile(package, path.c_str()), "") << c.what;
    ContentPackage read;
    const Brov::PString error = ReadPackageFile(read, path.c_str());
    EXPECT_STREQ(error.Length() ? error.Text() : "", c.error) << c.what;
    if (*c.error) {
      EXPECT_TRUE(read.IsNull()) << c.what;
    } else {
      EXPECT_EQ(read.GetAssetCount(), 2) << c.what;
    }
  }
}

TEST(ContentPackage, DamagedFilesAreRefusedAsNotAPackage) {
  ResourceTest::TempRoot root;
  // A tree deeper than the reader follows: records of a size, a name length, the name, type 0
  // (container) and the nested record.
  std::vector<uint8_t> payload;
  for (int i = 0; i < 10000; ++i) {
    std::vector<uint8_t> record(4);
    ResourceTest::PutU32(record, 0, static_cast<uint32_t>(2 + 2 + payload.size()));
    record.insert(record.end(), {2, 'd', 0, 0});
    record.insert(record.end(), payload.begin(), payload.end());
    payload.swap(record);
  }
  std::vector<uint8_t> deep = ResourceTest::FromHex("41 43 53 24  01 00 00 00  00 00 00 00  00 00 00 00");
  ResourceTest::PutU32(deep, 12, static_cast<uint32_t>(payload.size()));
  deep.insert(deep.end(), payload.begin(), payload.end());
  ResourceTest::WriteFile(root / "deep.cdp", std::string(deep.begin(), deep.end()));
  // A header whose payload size claims 2 GiB in a 16-byte file.
  std::vector<uint8_t> header = ResourceTest::FromHex("41 43 53 24  01 00 00 00  00 00 00 00  ff ff ff 7f");
  ResourceTest::WriteFile(root / "huge.cdp", std::string(header.begin(), header.end()));
  for (const char* name : {"deep.cdp", "huge.cdp", "missing.cdp"}) {
    ContentPackage read;
    EXPECT_EQ(ReadPackageFile(read, (root / name).c_str()), "Content could not be read, as the file is not a valid CDP")
        << name;
    EXPECT_TRUE(read.IsNull());
  }
}

TEST(ContentPackage, AddAndRemoveAssets) {
  ContentPackage package;
  EXPECT_EQ(AddAssetToPackage(package, PackageAsset()), "Unable to add content as it doesnt not contain a valid KUID");
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kD)), "");
  EXPECT_TRUE(package.GetSubContainer("assets").HasSubTag("<kuid2:2:21:3>"));
  EXPECT_EQ(package.GetString("kind"), "archive");
  EXPECT_EQ(package.GetInt("package-version", 0), 1);

  PackageAsset again = MakeAsset(kD, "scenery");
  EXPECT_EQ(AddAssetToPackage(package, again),
            "Unable to add content as an item with KUID <kuid2:2:21:3> is already present");
  EXPECT_EQ(package.GetAssetCount(), 1);
  EXPECT_EQ(package.GetAssetAt(0).GetString("kind"), "mesh");

  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kA)), "");
  EXPECT_EQ(package.FindAsset(kA), 1);
  EXPECT_EQ(RemoveAssetFromPackage(package, 5), "Unable to remove specified asset");
  EXPECT_EQ(RemoveAssetFromPackage(package, 0), "");
  EXPECT_EQ(package.GetAssetCount(), 1);
  EXPECT_EQ(package.FindAsset(kD), -1);
  EXPECT_FALSE(Holds(Table(package, "contents-table"), kD));
}

TEST(ContentPackage, TablesOfMutualAndObsoleteReferences) {
  ContentPackage package;
  PackageAsset a = MakeAsset(kA);
  a.GetContainer().SetKUID("track", kB);       // each needs the other
  a.GetContainer().SetString("texture", "<kuid:4:40>");
  PackageAsset b = MakeAsset(kB);
  b.GetContainer().SetKUID("track", kA);
  b.GetContainer().SetKUID("bogey", kC);       // referenced and declared obsolete
  b.GetContainer().SetKUID("other", kD);
  KUIDList obsolete;
  AddKUIDToSet(kC, obsolete);
  TagContainer table = WriteKUIDSetToContainer(obsolete);
  b.GetContainer().SetSubContainer("obsolete-table", table);
  ASSERT_EQ(AddAssetToPackage(package, a), "");
  ASSERT_EQ(AddAssetToPackage(package, b), "");

  const KUIDList contents = Table(package, "contents-table");
  const KUIDList needed = Table(package, "kuid-table");
  const KUIDList obsoletes = Table(package, "obsolete-table");
  EXPECT_TRUE(Holds(contents, kA) && Holds(contents, kB));
  EXPECT_FALSE(Holds(needed, kA) || Holds(needed, kB));
  EXPECT_TRUE(Holds(obsoletes, kC));
  EXPECT_FALSE(Holds(needed, kC));
  EXPECT_TRUE(Holds(needed, kD));
}

TEST(ContentPackage, MakeConfigCleansAndMergesTheKuidTable) {
  PackageAsset asset = MakeAsset(kA, "Traincar");
  TagContainer& c = asset.GetContainer();
  TagContainer files;
  files.Create(false);
  c.SetSubContainer("files", files);
  c.SetString("hmid", "8:1");
  c.SetString("folder-icon", "x");
  c.SetString(".cache", "y");
  c.SetKUID("bogey", kC);
  c.SetKUID("pantograph", kD);
  TagContainer table;
  table.Create(false);
  table.SetKUID("0", kB);
  table.SetKUID("1", kC);
  table.SetKUID("7", KUID(3, 30, 0));
  table.SetKUID("x", KUID(3, 31, 0));
  c.SetSubContainer("kuid-table", table);

  bool changed = false;
  const TagContainer config = asset.MakeConfig(changed);
  EXPECT_TRUE(changed);
  EXPECT_EQ(config.GetString("kind"), "traincar");
  for (const char* gone : {"files", "hmid", "compression", "folder-icon", ".cache"})
    EXPECT_FALSE(config.HasSubTag(gone)) << gone;
  const TagContainer merged = config.GetSubContainer("kuid-table");
  EXPECT_EQ(merged.GetSubTagCount(), 5);
  EXPECT_EQ(merged.GetAsKUID("8", KUID()), kD);
  EXPECT_FALSE(merged.HasSubTag("9"));
  // The packaged asset keeps its own tags.
  EXPECT_TRUE(asset.GetContainer().HasSubTag("files"));

  // A clean configuration whose table already lists everything stays unchanged.
  PackageAsset clean = MakeAsset(kB);
  clean.GetContainer().SetKUID("track", kA);
  TagContainer listed;
  listed.Create(false);
  listed.SetKUID("0", kA);
  clean.GetContainer().SetSubContainer("kuid-table", listed);
  clean.MakeConfig(changed);
  EXPECT_FALSE(changed);

  // The next number after the largest name is worked out without overflow.
  PackageAsset big = MakeAsset(kB);
  big.GetContainer().SetKUID("track", kA);
  TagContainer high;
  high.Create(false);
  high.SetKUID("2147483647", kC);
  big.GetContainer().SetSubContainer("kuid-table", high);
  const TagContainer bigConfig = big.MakeConfig(changed);
  EXPECT_EQ(bigConfig.GetSubContainer("kuid-table").GetAsKUID("2147483648", KUID()), kA);
}

TEST(ContentPackage, WriteNeedsThePackageExtensionAndKeepsTheOldFileOnFailure) {
  ResourceTest::TempRoot root;
  ContentPackage package;
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kA)), "");
  EXPECT_EQ(WritePackageFile(package, (root / "out.zip").c_str()),
            "Unable to write archive file. Needs to be .cdp file extension");
  EXPECT_FALSE(std::filesystem::exists(root / "out.zip"));
  ResourceTest::WriteFile(root / "keep.cdp", "old");
  EXPECT_EQ(WritePackageFile(package, (root / "nofolder/x.cdp").c_str()), "Unable to write content files to disk");
  Brov::File::SetFaultHook([](Brov::File::FaultPoint, const char* path) { return std::strstr(path, ".tmp") != nullptr; });
  EXPECT_EQ(WritePackageFile(package, (root / "keep.cdp").c_str()), "Unable to write content files to disk");
  Brov::File::SetFaultHook(nullptr);
  EXPECT_EQ(ResourceTest::ReadFile(root / "keep.cdp"), "old");
  EXPECT_EQ(WritePackageFile(package, (root / "keep.cdp").c_str()), "");
  ContentPackage read;
  EXPECT_EQ(ReadPackageFile(read, (root / "keep.cdp").c_str()), "");
  EXPECT_EQ(read.FindAsset(kA), 0);
  for (const auto& entry : std::filesystem::directory_iterator(root.path))
    EXPECT_EQ(entry.path().extension() == ".tmp", false) << entry.path();
}

TEST(ContentPackage, WriteKeepsTheOldFileWhenTheNewOneIsCutShort) {
  ResourceTest::TempRoot root;
  ContentPackage package;
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kA)), "");
  ASSERT_EQ(WritePackageFile(package, (root / "keep.cdp").c_str()), "");
  const std::string good = ResourceTest::ReadFile(root / "keep.cdp");
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kB)), "");
  {
    fixtures::FileSizeLimit limit(good.size());  // the larger package does not fit
    ASSERT_TRUE(limit.Active());
    EXPECT_EQ(WritePackageFile(package, (root / "keep.cdp").c_str()), "Unable to write content files to disk");
  }
  EXPECT_EQ(ResourceTest::ReadFile(root / "keep.cdp"), good);
  for (const auto& entry : std::filesystem::directory_iterator(root.path))
    EXPECT_EQ(entry.path().filename(), "keep.cdp");
}

TEST(ContentPackage, StreamFormsRoundTrip) {
  ContentPackage package;
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kA)), "");
  ResourceTest::MemoryStream stream;
  WritePackageToStream(package, stream.stream);
  stream.Rewind();
  ContentPackage read;
  ReadPackageFromStream(read, stream.stream);
  EXPECT_EQ(read.FindAsset(kA), 0);
  ResourceTest::MemoryStream junk(std::vector<uint8_t>{1, 2, 3});
  ReadPackageFromStream(read, junk.stream);
  EXPECT_TRUE(read.IsNull());
  // An empty container comes back as one.
  ContentPackage empty;
  empty.Create();
  ResourceTest::MemoryStream emptyStream;
  WritePackageToStream(empty, emptyStream.stream);
  emptyStream.Rewind();
  ReadPackageFromStream(read, emptyStream.stream);
  EXPECT_TRUE(read.IsValid());
  EXPECT_EQ(read.GetSubTagCount(), 0);
}

TEST(ContentPackage, GeneratedFoldersRoundTripThroughAPackageFile) {
  ResourceTest::TempRoot root;
  const fixtures::AssetFolderCorpus corpus = fixtures::MakeAssetFolderCorpus(root / "src", 6, 5);
  ContentPackage package;
  for (const std::string& name : corpus.folders) {
    const std::string folder = root / ("src/" + name);
    TagContainer config;
    ASSERT_TRUE(config.Read(nullptr, (folder + "/config.txt").c_str()));
    PackageAsset asset;
    asset.SetConfig(config);
    EXPECT_EQ(asset.GetCompression(), "LZSS");
    ResultsLog log;
    TagContainer files;
    files.Create(false);
    ASSERT_TRUE(AddFolderToPackage(files, "", folder.c_str(), asset.GetCompression(), log, 0));
    KELRemoveConfigEntries(files);
    asset.SetFiles(files);
    ASSERT_EQ(AddAssetToPackage(package, asset), "");
  }
  // Each asset needs the next one, and the package holds them all.
  EXPECT_EQ(package.GetSubContainer("kuid-table").GetSubTagCount(), 0);
  ASSERT_EQ(WritePackageFile(package, (root / "all.cdp2").c_str()), "");

  ContentPackage read;
  ASSERT_EQ(ReadPackageFile(read, (root / "all.cdp2").c_str()), "");
  ASSERT_EQ(read.GetAssetCount(), 6);
  for (int i = 0; i < read.GetAssetCount(); ++i) {
    const PackageAsset asset = read.GetAssetAt(i);
    const std::string out = root / ("out/" + corpus.folders[i]);
    EXPECT_EQ(ExtractPackageFiles(asset.GetFiles(), out.c_str(), asset.GetCompression()), "");
    bool changed = true;
    const TagContainer config = asset.MakeConfig(changed);
    EXPECT_FALSE(changed);
    EXPECT_EQ(config.GetString("username"), corpus.folders[i].c_str());
    ResourceTest::Tree source = ResourceTest::ReadTree(root / ("src/" + corpus.folders[i]));
    source.erase("config.txt");
    EXPECT_EQ(ResourceTest::ReadTree(out), source);
  }
}

TEST(ContentPackage, AddsOneAtATimeWriteTheFixturePackagesByteForByte) {
  ResourceTest::TempRoot root;
  const std::vector<PackageAsset> assets = FixtureAssets();
  // Read between adds, as a check of the dependencies or a view of the tables would.
  ContentPackage watched;
  // Read only once written, as "Save to CDP" does.
  ContentPackage written;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "add-" + std::to_string(i + 1) + ".cdp";
    ASSERT_EQ(AddAssetToPackage(watched, assets[i]), "");
    ASSERT_EQ(AddAssetToPackage(written, assets[i]), "");
    ExpectTablesOf(watched, name);
    ExpectFixtureBytes(StreamBytes(watched), name);
    for (int j = 0; j < 7; ++j) EXPECT_EQ(watched.FindAsset(kP[j]), j <= i ? j : -1) << i << " " << j;
  }
  EXPECT_EQ(AddAssetToPackage(watched, assets[2]),
            "Unable to add content as an item with KUID <kuid:31:3> is already present");
  ExpectFixtureBytes(StreamBytes(watched), "add-6.cdp");

  // A copy shares the tree: written first, while the original's tables wait to be written
  // again, it writes what the original writes.
  const ContentPackage copy = written;
  ExpectFixtureBytes(StreamBytes(copy), "add-6.cdp");
  ExpectFixtureBytes(StreamBytes(written), "add-6.cdp");

  written.SetString("username", "fixture");
  const std::string path = root / "all.cdp2";
  ASSERT_EQ(WritePackageFile(written, path.c_str()), "");
  ExpectFixtureBytes(ResourceTest::ReadFile(path), "all.cdp2");

  // Read back, the package finds its assets and keeps its tables; an asset taken out and
  // another added build them again.
  ContentPackage read;
  ASSERT_EQ(ReadPackageFile(read, path.c_str()), "");
  ExpectTablesOf(read, "all.cdp2");
  for (int j = 0; j < 7; ++j) EXPECT_EQ(read.FindAsset(kP[j]), j < 6 ? j : -1) << j;
  ASSERT_EQ(RemoveAssetFromPackage(read, 1), "");
  EXPECT_EQ(read.FindAsset(kP[1]), -1);
  EXPECT_EQ(read.FindAsset(kP[2]), 1);
  ASSERT_EQ(AddAssetToPackage(read, assets[6]), "");
  EXPECT_EQ(read.FindAsset(kP[6]), 5);
  ExpectTablesOf(read, "read-remove-add.cdp");
  ExpectFixtureBytes(StreamBytes(read), "read-remove-add.cdp");
}

TEST(ContentPackage, AddsAfterOutsideChangesStillWriteTheFixturePackage) {
  const std::vector<PackageAsset> assets = FixtureAssets();
  struct Case {
    const char* what;
    // Between the third add and the fourth; answers the package the adds go on with.
    ContentPackage& (*change)(ContentPackage& package, ContentPackage& other);
  } cases[] = {
      {"nothing", [](ContentPackage& p, ContentPackage&) -> ContentPackage& { return p; }},
      {"a table replaced",
       [](ContentPackage& p, ContentPackage&) -> ContentPackage& {
         TagContainer junk = KUIDTable({kX1, kX2});
         p.SetSubContainer("kuid-table", junk);
         return p;
       }},
      {"a table taken out",
       [](ContentPackage& p, ContentPackage&) -> ContentPackage& {
         p.RemoveSubTag("obsolete-table");
         return p;
       }},
      {"the assets copied into a block of their own",
       [](ContentPackage& p, ContentPackage&) -> ContentPackage& {
         TagContainer copy;
         copy.CopyFrom(p.GetSubContainer("assets"));
         p.SetSubContainer("assets", copy);
         return p;
       }},
      {"the package copied, the copy going on",
       [](ContentPackage& p, ContentPackage& other) -> ContentPackage& {
         other = p;
         return other;
       }},
      {"an asset of another KUID put under the name of the next one's",
       [](ContentPackage& p, ContentPackage&) -> ContentPackage& {
         TagContainer assets = p.GetSubContainer("assets");
         TagContainer stranger;
         stranger.Create(false);
         stranger.SetKUID("kuid", kX1);
         assets.SetSubContainer(kP[3].GetString(), stranger);
         return p;
       }},
      {"the package read again from its bytes",
       [](ContentPackage& p, ContentPackage&) -> ContentPackage& {
         ResourceTest::MemoryStream stream;
         WritePackageToStream(p, stream.stream);
         stream.Rewind();
         ReadPackageFromStream(p, stream.stream);
         return p;
       }},
  };
  for (const Case& c : cases) {
    ContentPackage package, other;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(AddAssetToPackage(package, assets[i]), "") << c.what;
    ContentPackage& going = c.change(package, other);
    for (int i = 3; i < 6; ++i) ASSERT_EQ(AddAssetToPackage(going, assets[i]), "") << c.what;
    ExpectTablesOf(going, "add-6.cdp");
    ExpectFixtureBytes(StreamBytes(going), "add-6.cdp");
  }
}

TEST(ContentPackage, ATableTakenFromThePackageKeepsWhatItHeld) {
  const std::vector<PackageAsset> assets = FixtureAssets();
  ContentPackage package;
  for (int i = 0; i < 2; ++i) ASSERT_EQ(AddAssetToPackage(package, assets[i]), "");
  // Handed out, as a fresh table was: later adds leave it as it was.
  TagContainer kept[3];
  for (int t = 0; t < 3; ++t) kept[t] = package.GetSubContainer(kTables[t]);
  for (int i = 2; i < 6; ++i) ASSERT_EQ(AddAssetToPackage(package, assets[i]), "");
  ContentPackage two;
  ASSERT_EQ(ReadPackageFile(two, FixturePath("add-2.cdp").c_str()), "");
  for (int t = 0; t < 3; ++t) {
    ContentPackage holder;
    holder.Create(false);
    holder.SetSubContainer(kTables[t], kept[t]);
    EXPECT_EQ(TableTexts(holder, kTables[t]), TableTexts(two, kTables[t])) << kTables[t];
  }
  ExpectFixtureBytes(StreamBytes(package), "add-6.cdp");
}

namespace {

// A small deterministic generator (the same numbers on every standard library).
struct Steps {
  uint64_t state;
  explicit Steps(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  uint32_t Below(uint32_t n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33) % n;
  }
};

constexpr int kPool = 9;

KUID PoolKUID(int k) { return KUID(60, k, k % 4 == 3 ? 2 : 0); }

// Asset k of the pool of seed: it needs assets of the pool (held or not, before or after it)
// and outside ones, through its KUID table and a tag of its own, and may declare assets of the
// pool and outside ones obsolete, so that adds and removes take entries from the middle of the
// tables.
PackageAsset PoolAsset(uint64_t seed, int k) {
  Steps pick(seed * 131 + static_cast<uint64_t>(k));
  PackageAsset asset = MakeAsset(PoolKUID(k), "scenery");
  auto any = [&pick]() {
    const uint32_t n = pick.Below(kPool + 3);
    return n < kPool ? PoolKUID(static_cast<int>(n)) : KUID(61, static_cast<int>(n), 0);
  };
  TagContainer needs;
  needs.Create(false);
  for (uint32_t i = 0, n = pick.Below(4); i < n; ++i) needs.SetKUID(std::to_string(i).c_str(), any());
  asset.GetContainer().SetSubContainer("kuid-table", needs);
  if (pick.Below(3) == 0) asset.GetContainer().SetKUID("track", any());
  if (pick.Below(2) == 0) {
    TagContainer obsolete;
    obsolete.Create(false);
    for (uint32_t i = 0, n = 1 + pick.Below(2); i < n; ++i) obsolete.SetKUID(std::to_string(i).c_str(), any());
    asset.GetContainer().SetSubContainer("obsolete-table", obsolete);
  }
  if (pick.Below(4) == 0) asset.GetContainer().SetKUID("obsoletes-kuid", any());
  SetFiles(asset, {"a.im"});
  return asset;
}

// An add whose tables are then built again from every asset in turn.
bool AddRebuildingTables(ContentPackage& package, const PackageAsset& asset) {
  const bool added = AddAssetToPackage(package, asset).Length() == 0;
  package.UpdateTables();
  return added;
}

// The bytes of the record of "assets" before its first asset: its size, name and type.
constexpr size_t kAssetsHeader = 4 + 1 + 7 + 1;

// The package's tags as it writes them, in order: each name with its record's bytes.
std::vector<std::pair<std::string, std::string>> Tags(const ContentPackage& package) {
  const std::string bytes = StreamBytes(package);
  std::vector<std::pair<std::string, std::string>> tags;
  for (size_t at = 16; at + 5 <= bytes.size();) {
    uint32_t size = 0;
    std::memcpy(&size, bytes.data() + at, 4);
    const std::string record = bytes.substr(at, 4 + size);
    tags.emplace_back(record.substr(5, static_cast<uint8_t>(record[4])).c_str(), record);
    at += 4 + size;
  }
  return tags;
}

// The bytes the package writes for each of its tags, by name. The order of the tags of a
// package read from a file follows the history of its changes since the read, which the twin
// in the test below does not share.
std::map<std::string, std::string> TagBytes(const ContentPackage& package) {
  std::map<std::string, std::string> tags;
  for (auto& [name, record] : Tags(package)) tags[name] = record;
  return tags;
}

void ReadBack(ContentPackage& package) {
  ResourceTest::MemoryStream stream;
  WritePackageToStream(package, stream.stream);
  stream.Rewind();
  ReadPackageFromStream(package, stream.stream);
}

// The names of the package's tags as it writes them, in order.
std::vector<std::string> TagNames(const ContentPackage& package) {
  std::vector<std::string> names;
  for (const auto& tag : Tags(package)) names.push_back(tag.first);
  return names;
}

// The KUIDs of the package's assets, in order.
std::vector<KUID> AssetKUIDs(const ContentPackage& package) {
  std::vector<KUID> kuids;
  for (int i = 0; i < package.GetAssetCount(); ++i) kuids.push_back(package.GetAssetAt(i).GetKUID());
  return kuids;
}

// The file a package read from bytes is a view of, with a reference of the caller's.
TDBBinaryFile* HeldFile(const ContentPackage& package) {
  const auto* root = dynamic_cast<const TDBBinarySoup*>(package.TagContainer::GetChunk().Get());
  if (!root) return nullptr;
  root->GetFile()->AddReference();
  return root->GetFile();
}

}  // namespace

// Any order of adds, removals (down to none), adds of an asset the package held (taken out and
// added back, as an undo does), finds, reads of the tables, copies, writes and reads from bytes
// between any of them. After each step the package holds the assets of a model, in its order
// (an add goes last), each with the bytes it was added with; its tables are those a build from
// its own assets gives, and it writes what a twin that builds them again on every add writes.
TEST(ContentPackage, AnyOrderOfChangesWritesWhatBuildingTheTablesFromEveryAssetWrites) {
  ResourceTest::TempRoot root;
  const std::string path = root / "p.cdp";
  for (uint64_t seed = 1; seed <= 10; ++seed) {
    Steps steps(seed);
    std::vector<PackageAsset> pool;
    // Each asset's record in "assets", as a package of it alone writes it.
    std::vector<std::string> records;
    for (int k = 0; k < kPool; ++k) {
      pool.push_back(PoolAsset(seed, k));
      ContentPackage alone;
      ASSERT_EQ(AddAssetToPackage(alone, pool[k]), "");
      const std::string assets = TagBytes(alone)["assets"];
      records.push_back(assets.substr(kAssetsHeader));
    }
    // The packages the changes go to, and beside each a twin that takes the same changes with
    // its tables built again from every asset each time. A copy of the package in use shares
    // its tree, and the sequence may go on with either.
    ContentPackage packages[2], twins[2];
    int current = 0;
    // The pool's assets the package holds, in its order.
    std::vector<int> model;
    const auto holds = [&model](int k) { return std::find(model.begin(), model.end(), k) != model.end(); };
    // The steps so far, for a failure's message.
    std::string trace = "seed " + std::to_string(seed) + ":";
    for (int step = 0; step < 32; ++step) {
      trace += " |";
      for (uint32_t n = 1 + steps.Below(3); n > 0; --n) {
        ContentPackage& package = packages[current];
        ContentPackage& twin = twins[current];
        const int count = package.GetAssetCount();
        const uint32_t what = steps.Below(24);
        if (what < 7) {
          const int k = static_cast<int>(steps.Below(kPool));
          trace += " add " + std::to_string(k);
          const bool fresh = !holds(k);
          EXPECT_EQ(AddAssetToPackage(package, pool[k]).Length() == 0, fresh) << trace;
          EXPECT_EQ(AddRebuildingTables(twin, pool[k]), fresh) << trace;
          if (fresh) model.push_back(k);
        } else if (what < 10) {
          const int index = static_cast<int>(steps.Below(static_cast<uint32_t>(count + 1)));
          trace += " remove " + std::to_string(index);
          ASSERT_EQ(RemoveAssetFromPackage(package, index).Length() == 0, index < count) << trace;
          RemoveAssetFromPackage(twin, index);
          if (index < count) model.erase(model.begin() + index);
        } else if (what < 12) {
          if (count == 0) continue;
          const int index = static_cast<int>(steps.Below(static_cast<uint32_t>(count)));
          trace += " take and add back " + std::to_string(index);
          const PackageAsset taken = package.GetAssetAt(index), twinTaken = twin.GetAssetAt(index);
          ASSERT_EQ(RemoveAssetFromPackage(package, index), "") << trace;
          ASSERT_EQ(RemoveAssetFromPackage(twin, index), "") << trace;
          if (steps.Below(2) == 0) {
            trace += " (read back between)";
            ReadBack(package);
            ReadBack(twin);
          }
          EXPECT_EQ(AddAssetToPackage(package, taken), "") << trace;
          EXPECT_TRUE(AddRebuildingTables(twin, twinTaken)) << trace;
          model.push_back(model[index]);
          model.erase(model.begin() + index);
        } else if (what < 13) {
          trace += " empty";
          for (int left = count; left > 0; --left) {
            const int index = static_cast<int>(steps.Below(static_cast<uint32_t>(left)));
            ASSERT_EQ(RemoveAssetFromPackage(package, index), "") << trace;
            ASSERT_EQ(RemoveAssetFromPackage(twin, index), "") << trace;
            if (steps.Below(3) == 0) {
              ReadBack(package);
              ReadBack(twin);
            }
          }
          model.clear();
        } else if (what < 15) {
          const int k = static_cast<int>(steps.Below(kPool));
          trace += " find " + std::to_string(k);
          const int index = package.FindAsset(PoolKUID(k));
          EXPECT_EQ(index >= 0, holds(k)) << trace;
          if (index >= 0) {
            EXPECT_EQ(package.GetAssetAt(index).GetKUID(), PoolKUID(k)) << trace;
          }
        } else if (what < 17) {
          const char* table = kTables[steps.Below(3)];
          trace += std::string(" read ") + table;
          EXPECT_EQ(TableTexts(package, table), TableTexts(twin, table)) << trace;
        } else if (what < 19) {
          trace += " copy";
          packages[1 - current] = package;
          twins[1 - current] = twin;
          // The copy is written first, while the original's tables may wait to be written.
          EXPECT_TRUE(StreamBytes(packages[1 - current]) == StreamBytes(package)) << trace;
          current = static_cast<int>(steps.Below(2));
        } else if (what < 21) {
          trace += " write";
          ASSERT_EQ(WritePackageFile(package, path.c_str()), "") << trace;
          // Read as a file from outside is: whole, and not refused as damaged.
          ContentPackage read;
          const bool tables = package.HasSubTag("kind");  // a package no asset went into has none
          EXPECT_EQ(ReadPackageFile(read, path.c_str()).Length() == 0, tables) << trace;
          if (tables) {
            EXPECT_EQ(AssetKUIDs(read), AssetKUIDs(package)) << trace;
          }
        } else {
          trace += " read back";
          ReadBack(package);
          ReadBack(twin);
        }
      }
      const ContentPackage& package = packages[current];
      ASSERT_EQ(package.GetAssetCount(), static_cast<int>(model.size())) << trace;
      // The model's assets in its order, each under its KUID's name with the tags it was added
      // with, and the tables a build of the package's own assets gives.
      std::string assets;
      ContentPackage built;
      for (int i = 0; i < static_cast<int>(model.size()); ++i) {
        assets += records[model[i]];
        EXPECT_EQ(package.GetAssetAt(i).GetKUID(), PoolKUID(model[i])) << trace << " at " << i;
        EXPECT_EQ(package.FindAsset(PoolKUID(model[i])), i) << trace;
        TagContainer copy;
        copy.CopyFrom(package.GetAssetAt(i).GetContainer());
        ASSERT_EQ(AddAssetToPackage(built, PackageAsset(copy)), "") << trace;
      }
      built.UpdateTables();
      for (const char* table : kTables) EXPECT_EQ(TableTexts(package, table), TableTexts(built, table)) << trace << " " << table;
      const std::vector<std::pair<std::string, std::string>> tags = Tags(package);
      int named = 0;
      for (const auto& [name, record] : tags) {
        if (name != "assets") continue;
        ++named;
        EXPECT_TRUE(record.substr(kAssetsHeader) == assets) << trace;
      }
      // One "assets", or none in a package no asset went into yet.
      EXPECT_EQ(named, model.empty() ? std::min(named, 1) : 1) << trace;
      std::map<std::string, std::string> bytes;
      for (const auto& [name, record] : tags) bytes[name] = record;
      ASSERT_TRUE(bytes == TagBytes(twins[current])) << trace;
    }
  }
}

TEST(ContentPackage, APackageReadFromBytesAndAddedToFreesTheFileItWasReadFrom) {
  ContentPackage written;
  ASSERT_EQ(AddAssetToPackage(written, MakeAsset(kA)), "");
  ResourceTest::MemoryStream stream;
  WritePackageToStream(written, stream.stream);
  TDBBinaryFile* file = nullptr;
  {
    stream.Rewind();
    ContentPackage read;
    ReadPackageFromStream(read, stream.stream);
    const auto* root = dynamic_cast<const TDBBinarySoup*>(read.TagContainer::GetChunk().Get());
    ASSERT_TRUE(root);
    file = root->GetFile();
    file->AddReference();
    ASSERT_EQ(AddAssetToPackage(read, MakeAsset(kB)), "");
    ASSERT_EQ(AddAssetToPackage(read, MakeAsset(kC)), "");
    ASSERT_EQ(RemoveAssetFromPackage(read, 0), "");
    EXPECT_EQ(read.FindAsset(kC), 1);
    // Read into again, as a package that already holds assets.
    stream.Rewind();
    ReadPackageFromStream(read, stream.stream);
    EXPECT_EQ(read.FindAsset(kA), 0);
  }
  // Only the reference taken above is left.
  EXPECT_EQ(file->GetReferenceCount(), 1);
  file->Release();
}

// Emptied, written and read back, a package keeps one "assets" tag, and an asset added then is
// found, also after another write and read. Its "assets" ends the package here: an add after a
// removal from a package read from bytes sets the assets again after the tables.
TEST(ContentPackage, AnEmptiedPackageReadBackKeepsWhatIsAddedToIt) {
  ContentPackage package;
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kA)), "");
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kB)), "");
  ReadBack(package);
  ASSERT_EQ(RemoveAssetFromPackage(package, 0), "");
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kC)), "");
  ASSERT_EQ(TagNames(package).back(), "assets");
  while (package.GetAssetCount() > 0) ASSERT_EQ(RemoveAssetFromPackage(package, 0), "");
  ReadBack(package);
  const auto one = [](const ContentPackage& p) {
    const std::vector<std::string> names = TagNames(p);
    return std::count(names.begin(), names.end(), "assets") == 1;
  };
  EXPECT_TRUE(one(package));
  EXPECT_EQ(package.GetAssetCount(), 0);
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kD)), "");
  for (const char* step : {"added", "read back"}) {
    SCOPED_TRACE(step);
    EXPECT_TRUE(one(package));
    EXPECT_EQ(package.GetAssetCount(), 1);
    EXPECT_EQ(package.FindAsset(kD), 0);
    EXPECT_EQ(TableTexts(package, "contents-table"), std::vector<std::string>{kD.GetString().Text()});
    ReadBack(package);
  }
}

// An asset of a package read from bytes, taken out and added again (as an undo does), is the
// package's like any other: it writes its own bytes, and the file is freed with the package.
TEST(ContentPackage, AnAssetTakenOutAndAddedBackLeavesTheFileToBeFreed) {
  for (const int index : {0, 1}) {
    SCOPED_TRACE(index);
    ContentPackage written;
    PackageAsset assets[] = {MakeAsset(kA), MakeAsset(kB, "scenery")};
    SetFiles(assets[1], {"b.im", "art/b.texture"});
    for (const PackageAsset& asset : assets) ASSERT_EQ(AddAssetToPackage(written, asset), "");
    ContentPackage built;
    ASSERT_EQ(AddAssetToPackage(built, assets[1 - index]), "");
    ASSERT_EQ(AddAssetToPackage(built, assets[index]), "");
    TDBBinaryFile* file = nullptr;
    {
      ContentPackage read = written;
      ReadBack(read);
      file = HeldFile(read);
      ASSERT_TRUE(file);
      const PackageAsset taken = read.GetAssetAt(index);
      ASSERT_EQ(RemoveAssetFromPackage(read, index), "");
      ASSERT_EQ(AddAssetToPackage(read, taken), "");
      EXPECT_EQ(read.FindAsset(taken.GetKUID()), 1);
      EXPECT_TRUE(TagBytes(read) == TagBytes(built));
      ReadBack(read);
      EXPECT_TRUE(TagBytes(read) == TagBytes(built));
    }
    // Only the reference taken above is left.
    EXPECT_EQ(file->GetReferenceCount(), 1);
    file->Release();
  }
}

// A block of a package read from bytes set back where it was (one of its tables into the
// package, an asset's files into the asset) is the package's like any other: it reads back
// the same, and the file is freed with the package.
TEST(ContentPackage, ABlockOfAPackageReadFromBytesSetBackLeavesTheFileToBeFreed) {
  ContentPackage written;
  PackageAsset assets[] = {MakeAsset(kA), MakeAsset(kB, "scenery")};
  SetFiles(assets[1], {"b.im", "art/b.texture"});
  SetTable(assets[1], "kuid-table", {kA, kC});
  for (const PackageAsset& asset : assets) ASSERT_EQ(AddAssetToPackage(written, asset), "");
  // The files of the second asset as a file of them alone holds them, and its checksum.
  const auto files = [](const ContentPackage& package) {
    const PackageAsset asset = package.GetAssetAt(1);
    ResourceTest::MemoryStream stream;
    TDBBinaryFile::WriteContainer(asset.GetFiles().GetChunk(), stream.stream);
    const std::vector<uint8_t> bytes = stream.Bytes();
    return std::string(bytes.begin(), bytes.end()) + (asset.VerifyChecksumID() ? "" : " (checksum differs)");
  };
  const struct {
    const char* label;
    std::function<void(ContentPackage&)> set;
  } cases[] = {
      {"a table into the package",
       [](ContentPackage& package) {
         TagContainer table = package.GetSubContainer("kuid-table");
         package.SetSubContainer("kuid-table", table);
       }},
      {"an asset's files into the asset",
       [](ContentPackage& package) {
         PackageAsset asset = package.GetAssetAt(1);
         TagContainer held = asset.GetFiles();
         asset.SetFiles(held);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TDBBinaryFile* file = nullptr;
    {
      ContentPackage read = written;
      ReadBack(read);
      file = HeldFile(read);
      ASSERT_TRUE(file);
      c.set(read);
      for (const char* step : {"set", "read back"}) {
        SCOPED_TRACE(step);
        EXPECT_EQ(TableTexts(read, "kuid-table"), TableTexts(written, "kuid-table"));
        EXPECT_EQ(files(read), files(written));
        ReadBack(read);
      }
    }
    // Only the reference taken above is left.
    EXPECT_EQ(file->GetReferenceCount(), 1);
    file->Release();
  }
}

// An asset added to a package read from bytes goes at the end of its assets, also where an
// asset removed before it was: the order a build that adds them in turn gives.
TEST(ContentPackage, AddsToAPackageReadFromBytesGoLast) {
  ContentPackage package;
  for (const KUID& kuid : {kA, kB, kC}) ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kuid)), "");
  ReadBack(package);
  const KUID kE(3, 30, 0), kF(3, 31, 0);
  ASSERT_EQ(RemoveAssetFromPackage(package, 1), "");  // B, read from the bytes
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kD)), "");
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kE)), "");
  ASSERT_EQ(RemoveAssetFromPackage(package, 2), "");  // D, added since
  ASSERT_EQ(AddAssetToPackage(package, MakeAsset(kF)), "");
  const std::vector<KUID> order = {kA, kC, kE, kF};
  EXPECT_EQ(AssetKUIDs(package), order);
  ReadBack(package);
  EXPECT_EQ(AssetKUIDs(package), order);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(package.FindAsset(order[i]), i);
}
