/*
 * Tests the table of user archives: indices of archived KUIDs, the archive files written from them
 * and read back, and their stored form in the asset index file. Files are built byte by byte with
 * U32, StreamKUID and ArchiveBytes, so that the layout is checked apart from the code that writes
 * it and can be damaged at a chosen offset. The Archives fixture opens a database with two local
 * assets and clears the shared table around each test. Adding an asset to an index also marks its
 * record in the asset index, which many tests look at.
 */
#include "archives/KELArchiveTable.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <atomic>
#include <functional>
#include <latch>
#include <thread>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "FileSizeLimit.h"
#include "ResourceTestSupport.h"
#include "files/TFile.h"
#include "packages/ContentPackage.h"
#include "packages/KELAssetPackaging.h"
#include "packages/PackageFolder.h"
#include "platform/FileSystem.h"
#include "search/KELAssetInfo.h"
#include "search/KELAssetAttributes.h"
#include "tags/TDBBinaryFile.h"

namespace {

using namespace LifeCycleTest;
using ResourceTest::MemoryStream;
using ResourceTest::PutU32;

// These two match the configurations that SetUp writes, so they have records and files to pack.
const KUID kFirst(1234, 500, 0);
const KUID kSecond(1234, 501, 0);
const KUID kStranger(77, 9, 2);   // not indexed
const KUID kStranger2(77, 10, 0);  // not indexed

std::vector<uint8_t> U32(uint32_t v) {
  std::vector<uint8_t> out(4);
  PutU32(out, 0, v);
  return out;
}

void Append(std::vector<uint8_t>& to, const std::vector<uint8_t>& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

// A KUID in its stream form: the content id, then the version above the user id's low 25 bits.
std::vector<uint8_t> StreamKUID(const KUID& kuid) {
  std::vector<uint8_t> out = U32(static_cast<uint32_t>(kuid.contentid));
  // KUID(77, 9, 2) gives the words 9 and 2 << 25 | 77 = 0x0400004D, in bytes 09 00 00 00 4D 00 00
  // 04.
  Append(out, U32((static_cast<uint32_t>(kuid.version) << 25) | (static_cast<uint32_t>(kuid.userid) & 0x1FFFFFF)));
  return out;
}

// A package asset's binary container ("ACS$"): "kuid" (of the given KUID) and a kind.
std::vector<uint8_t> PackageBytes(const KUID& kuid) {
  PackageAsset asset;
  asset.GetContainer().SetKUID("kuid", kuid);
  asset.GetContainer().SetString("kind", "scenery");
  MemoryStream out;
  EXPECT_TRUE(TDBBinaryFile::WriteContainer(asset.GetContainer().GetChunk(), out.stream));
  return out.Bytes();
}

// An archive file built byte by byte: the head, one entry per KUID (with its package, or the
// given package bytes), the terminator.
std::vector<uint8_t> ArchiveBytes(uint32_t archiveID, const std::vector<KUID>& kuids,
                                  const std::vector<uint8_t>& package0 = {}) {
  // The head takes 16 bytes: tag, version 0, total length and archive id, so the first entry
  // starts at offset 16.
  std::vector<uint8_t> bytes = {'c', 'r', 'a', 'k'};
  Append(bytes, U32(0));
  Append(bytes, U32(0));  // length, patched below
  Append(bytes, U32(archiveID));
  for (const KUID& kuid : kuids) {
    Append(bytes, StreamKUID(kuid));
    // With package0 given, the same bytes serve each entry, even one whose KUID differs from the
    // package's own.
    const std::vector<uint8_t> package = package0.empty() ? PackageBytes(kuid) : package0;
    // The end offset counts from the start of the file, and the 4 is the field itself. For the
    // first entry the field lies at 24 and the package runs from 28 to the offset stored there.
    Append(bytes, U32(static_cast<uint32_t>(bytes.size() + 4 + package.size())));
    Append(bytes, package);
  }
  // Eight 0xFF bytes stand where the next entry's KUID would be. The length patched in afterwards
  // includes them.
  Append(bytes, std::vector<uint8_t>(8, 0xFF));
  PutU32(bytes, 8, static_cast<uint32_t>(bytes.size()));
  return bytes;
}

uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  // The top byte is made unsigned before the shift, as a value of 0x80 or more shifted by 24 does
  // not fit an int.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// The table is one object shared by the whole process. It is cleared after the database opens, and
// again before LifeCycleRoot closes down, so no archive passes from one test to the next.
struct Archives : LifeCycleRoot {
  KELArchiveTable& table = KELGetArchiveTable();
  void SetUp() override {
    Open({{"local", "first", Config("<kuid:1234:500>", "First"), "", ""},
          {"local", "second", Config("<kuid:1234:501>", "Second"), "", ""}});
    fixtures::WriteBytes(Path("local/first/body.im"), "first body");
    fixtures::WriteBytes(Path("local/second/body.im"), "second body");
    table.Clear();
  }
  void TearDown() override {
    table.Clear();
    LifeCycleRoot::TearDown();
  }
  // An index made the usual way, holding the KUIDs.
  KELArchiveIndex* Made(const std::vector<KUID>& kuids) {
    // EndEditing matters beyond the adds: an index whose editing was never ended is left out of
    // the stored table.
    KELArchiveIndex* index = table.NewArchiveIndex();
    EXPECT_TRUE(index->BeginEditing());
    for (const KUID& kuid : kuids) EXPECT_TRUE(index->AddAsset(kuid));
    index->EndEditing();
    return index;
  }
  uint32_t RecordCount() { return index.GetRecordCount(); }
  // Needs both flags, the archived one and the one saying that the state is known; a KUID without
  // a record counts as not archived.
  bool Archived(const KUID& kuid) {
    const AssetIndexRec* record = Record(kuid);
    return record && record->flags0.Test(AssetIndexRec::IN_USER_ARCHIVE) &&
           record->flags0.Test(AssetIndexRec::ARCHIVE_STATE_KNOWN);
  }
};

// Archive files whose assets the index does not know are added (as Open with a ".zala" does)
// while other threads fill lists under the database lock held shared: the records the archives
// bring join the index without a reader seeing it change under it, and every one is there and
// archived once the adds end.
TEST_F(Archives, ArchivesBringingNewRecordsAreAddedWhileListsAreFilled) {
  constexpr int kReaders = 2;
  constexpr int kFiles = 24;
  // The extra place is for the main thread, so adding starts together with the readers.
  std::latch start(kReaders + 1);
  std::atomic<bool> done{false};
  std::atomic<int> lostFirst{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r) {
    readers.emplace_back([&] {
      start.arrive_and_wait();
      while (!done.load()) {
        KELDatabaseLock lock;
        KELAssetInfo info;
        // kFirst is indexed from the start, so a lookup that misses it means a reader saw the
        // index in the middle of a change.
        if (!KELGetAssetInfoHeld(kFirst, info)) ++lostFirst;
        // The answers are ignored, since a record may or may not have arrived yet; the lookups are
        // there to walk the index while it grows.
        for (int n = 0; n < kFiles; ++n) index.FindAsset(KUID(88, 100 + n, 0));
      }
    });
  }
  start.arrive_and_wait();
  for (int n = 0; n < kFiles; ++n) {
    MemoryStream file(ArchiveBytes(0x5000 + n, {KUID(88, 100 + n, 0)}));
    // An expectation and not an assertion: returning here would leave the readers running and
    // destroy joinable threads, which ends the process. The ids differ because a repeated one
    // would only give back the earlier index.
    EXPECT_NE(table.NewArchiveIndexFromArchive(file.stream), nullptr) << n;
  }
  done = true;
  for (std::thread& t : readers) t.join();
  EXPECT_EQ(lostFirst.load(), 0);
  KELDatabaseLock lock;
  for (int n = 0; n < kFiles; ++n) EXPECT_TRUE(Archived(KUID(88, 100 + n, 0))) << n;
}

TEST_F(Archives, HandBuiltArchiveIsAddedOnceWithItsRecordsMarked) {
  MemoryStream file(ArchiveBytes(0x1234567, {kFirst, kStranger}));
  KELArchiveIndex* index = table.NewArchiveIndexFromArchive(file.stream);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->GetArchiveID(), 0x1234567u);
  EXPECT_FALSE(index->IsDamaged());
  EXPECT_TRUE(index->HasAsset(kFirst));
  EXPECT_TRUE(index->HasAsset(kStranger));
  EXPECT_TRUE(Archived(kFirst));
  EXPECT_TRUE(Archived(kStranger));  // a record was made for it
  EXPECT_TRUE(table.IsArchived(kStranger));
  ASSERT_EQ(table.GetArchives().size(), 1u);

  // The same archive id again: the index already there, nothing added.
  const uint32_t records = RecordCount();
  // Lists a KUID the first archive lacks, so that reading its entries despite the known id would
  // show.
  MemoryStream again(ArchiveBytes(0x1234567, {kStranger2}));
  EXPECT_EQ(table.NewArchiveIndexFromArchive(again.stream), index);
  EXPECT_EQ(table.GetArchives().size(), 1u);
  EXPECT_EQ(RecordCount(), records);
  EXPECT_FALSE(index->HasAsset(kStranger2));
}

TEST_F(Archives, DamagedArchiveFilesAreRefusedWithoutTouchingTheIndex) {
  const std::vector<uint8_t> good = ArchiveBytes(42, {kStranger, kStranger2});
  // The 16-byte head and the 8-byte KUID put it at offset 24.
  const size_t firstEnd = 16 + 8;  // the first entry's end-offset field
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> b = good;
    b.resize(b.size() - 8);  // no terminator, length field still whole
    // The length is made to agree with the shorter file, which leaves the terminator as the one
    // thing wrong.
    PutU32(b, 8, static_cast<uint32_t>(b.size()));
    cases.push_back({"missing terminator", b});
  }
  {
    std::vector<uint8_t> b = good;
    // Here the length field stays as it was and claims three bytes more than the stream has.
    b.resize(b.size() - 3);
    cases.push_back({"truncated", b});
  }
  {
    std::vector<uint8_t> b = good;
    PutU32(b, firstEnd, static_cast<uint32_t>(firstEnd));  // at its own offset field: would loop
    cases.push_back({"end offset at the entry", b});
  }
  {
    std::vector<uint8_t> b = good;
    PutU32(b, firstEnd, static_cast<uint32_t>(b.size() + 100));
    cases.push_back({"end offset past the end", b});
  }
  {
    std::vector<uint8_t> b = good;
    PutU32(b, 8, static_cast<uint32_t>(b.size() + 8));
    cases.push_back({"length field beyond the stream", b});
  }
  {
    std::vector<uint8_t> b = good;
    b[0] = 'x';
    cases.push_back({"tag", b});
  }
  {
    std::vector<uint8_t> b = good;
    PutU32(b, 4, 1);
    cases.push_back({"version", b});
  }
  cases.push_back({"shorter than a head", {'c', 'r', 'a', 'k', 0, 0}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t records = RecordCount();
    MemoryStream file(c.bytes);
    EXPECT_EQ(table.NewArchiveIndexFromArchive(file.stream), nullptr);
    EXPECT_EQ(RecordCount(), records);
    // With the terminator missing, both entries are still whole. No record may exist even then, so
    // the file has to be read to its end before anything is added.
    EXPECT_EQ(Record(kStranger), nullptr);
    EXPECT_TRUE(table.GetArchives().empty());
  }
}

TEST_F(Archives, WrittenArchiveHasTheLayoutAndVerifiesOnlyWhole) {
  KELArchiveIndex* index = Made({kFirst, kSecond});
  MemoryStream file;
  ResultsLog log;
  ASSERT_TRUE(table.WriteArchive(*index, file.stream, log)) << (Entries(log).empty() ? "" : Entries(log)[0].text);
  const std::vector<uint8_t> bytes = file.Bytes();
  // The fixed offsets read below, up to the first end offset at 24, need this many bytes.
  ASSERT_GT(bytes.size(), 40u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "crak");
  EXPECT_EQ(U32At(bytes, 4), 0u);
  EXPECT_EQ(U32At(bytes, 8), bytes.size());
  EXPECT_EQ(U32At(bytes, 12), index->GetArchiveID());
  // Entries: KUID, end offset, an "ACS$" package; then eight 0xFF.
  size_t at = 16;
  // Walks the entries in the order they were added: the KUID at the entry's start, its end offset
  // 8 bytes on, the package 12 bytes on. The end offset is absolute and so gives the next entry's
  // start directly.
  for (const KUID& kuid : {kFirst, kSecond}) {
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 8), StreamKUID(kuid));
    EXPECT_EQ(std::string(bytes.begin() + at + 12, bytes.begin() + at + 16), "ACS$");
    at = U32At(bytes, at + 8);
    ASSERT_LT(at, bytes.size());
  }
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + at, bytes.end()), std::vector<uint8_t>(8, 0xFF));

  // The package holds the asset without its configuration file.
  MemoryStream entry(std::vector<uint8_t>(bytes.begin() + 28, bytes.begin() + U32At(bytes, 24)));
  ContentPackage package;
  ReadPackageFromStream(package, entry.stream);
  const PackageAsset asset(package);
  EXPECT_EQ(asset.GetKUID(), kFirst);
  EXPECT_FALSE(asset.GetFiles().GetRawData("body.im").IsEmpty());
  EXPECT_TRUE(asset.GetFiles().GetRawData("config.txt").IsEmpty());

  file.Rewind();
  EXPECT_TRUE(table.VerifyArchive(file.stream, *index));
  // A fresh index has its own id and no assets, so the file must not pass as its archive.
  KELArchiveIndex* other = table.NewArchiveIndex();
  file.Rewind();
  EXPECT_FALSE(table.VerifyArchive(file.stream, *other));
  MemoryStream truncated(std::vector<uint8_t>(bytes.begin(), bytes.end() - 1));
  EXPECT_FALSE(table.VerifyArchive(truncated.stream, *index));
}

// The first write fails on an asset without files and must leave the target as it was. Once that
// asset is taken out, the same index replaces the file.
TEST_F(Archives, RewritingKeepsTheOldFileWhenAnAssetCannotBePacked) {
  const std::string target = Path("user.zala");
  fixtures::WriteBytes(target, "old archive bytes");
  KELArchiveIndex* index = Made({kFirst, kStranger});  // kStranger has no copy to pack
  ResultsLog log;
  EXPECT_FALSE(table.WriteArchiveFile(*index, target.c_str(), log));
  EXPECT_EQ(DatabaseTest::ReadFile(target), "old archive bytes");
  EXPECT_TRUE(HasKey(log, "$kel_unable_to_open"));

  index->RemoveAsset(kStranger);
  EXPECT_TRUE(table.WriteArchiveFile(*index, target.c_str(), log));
  TFile stream(target.c_str(), Brov::File::kModeRead);
  EXPECT_TRUE(table.VerifyArchive(stream, *index));
  // Nothing but the archive is left beside it.
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root.path.c_str(), entries));
  for (const auto& e : entries) EXPECT_EQ(e.name.find(".T"), std::string::npos) << e.name;
}

TEST_F(Archives, RewritingKeepsTheOldFileWhenTheNewOneIsCutShort) {
  const std::string target = Path("user.zala");
  KELArchiveIndex* index = Made({kFirst, kSecond});
  ResultsLog log;
  ASSERT_TRUE(table.WriteArchiveFile(*index, target.c_str(), log));
  const std::string good = DatabaseTest::ReadFile(target);
  {
    // The same index is written again, so a limit 100 bytes below the good size stops it close to
    // the end, with most of the archive already written. The limit ends with the block.
    fixtures::FileSizeLimit limit(good.size() - 100);
    ASSERT_TRUE(limit.Active());
    EXPECT_FALSE(table.WriteArchiveFile(*index, target.c_str(), log));
  }
  EXPECT_EQ(DatabaseTest::ReadFile(target), good);
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root.path.c_str(), entries));
  for (const auto& e : entries) EXPECT_EQ(e.name.find(".T"), std::string::npos) << e.name;
}

// A stream that keeps no bytes and starts near the end of what 32-bit offsets can name.
class FarStream : public TStream {
 public:
  explicit FarStream(uint64_t start) : m_position(start) {}
  void Clear() override {}
  // The position itself is kept in 64 bits and can pass the 32-bit end, while Tell gives just the
  // low 32 bits.
  uint32_t Tell() override { return static_cast<uint32_t>(m_position); }
  bool IsOpen() override { return true; }
  void HardWrite(const void*, uint32_t count) override { m_position += count; }
  uint32_t HardRead(void*, uint32_t) override { return 0; }
  // Moves from the start or from the current position; a seek from the end changes nothing.
  void HardSeek(int64_t offset, int origin) override {
    if (origin == 0) m_position = static_cast<uint64_t>(offset);
    if (origin == 1) m_position += offset;
  }
  bool HardEof() override { return true; }

 private:
  uint64_t m_position;
};

TEST_F(Archives, RewritingKeepsTheArchivesPermissions) {
  const std::string target = Path("user.zala");
  KELArchiveIndex* index = Made({kFirst, kSecond});
  ResultsLog log;
  // Two modes, since one alone might be what a new file gets anyway under the process's umask.
  for (const mode_t mode : {mode_t(0644), mode_t(0640)}) {
    SCOPED_TRACE(mode);
    fixtures::WriteBytes(target, "old archive bytes");
    ASSERT_EQ(::chmod(target.c_str(), mode), 0);
    ASSERT_TRUE(table.WriteArchiveFile(*index, target.c_str(), log));
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

TEST_F(Archives, AnArchiveThatWouldPassThirtyTwoBitOffsetsFails) {
  KELArchiveIndex* index = Made({kFirst});
  ResultsLog log;
  // Leaves 100 bytes before the last 32-bit offset, too few for this archive. The same index
  // written from position 0 succeeds, so it is the position that makes the first write fail, not a
  // stream that keeps nothing.
  FarStream near(0xFFFFFFFFull - 100);
  EXPECT_FALSE(table.WriteArchive(*index, near, log));
  FarStream start(0);
  EXPECT_TRUE(table.WriteArchive(*index, start, log));
}

TEST_F(Archives, AddingRemovingAndClearingAssets) {
  KELArchiveIndex* index = table.NewArchiveIndex();
  EXPECT_FALSE(index->AddAsset(KUID()));
  EXPECT_TRUE(index->AddAsset(kFirst));
  EXPECT_FALSE(index->AddAsset(kFirst));
  EXPECT_TRUE(Archived(kFirst));
  EXPECT_TRUE(index->AddAsset(kStranger));  // no record: counts 1 MiB
  ASSERT_NE(Record(kFirst), nullptr);
  // A record with a negative size counts 1 MiB, the same as an asset without a record.
  EXPECT_EQ(index->GetTotalSize(), static_cast<uint64_t>(Record(kFirst)->size < 0 ? 0x100000 : Record(kFirst)->size) + 0x100000);

  // The limit: an asset that would take the total above 0x7D000000 is refused; up to it is not.
  ASSERT_NE(Record(kSecond), nullptr);
  // Takes the total to one byte above the limit of 0x7D000000, which is 2000 MiB; one byte less
  // then fits exactly. With the total at the limit, even an asset without a record is refused, for
  // the 1 MiB it counts.
  Record(kSecond)->size = static_cast<int32_t>(0x7D000000 - index->GetTotalSize() + 1);
  EXPECT_FALSE(index->AddAsset(kSecond));
  Record(kSecond)->size -= 1;
  EXPECT_TRUE(index->AddAsset(kSecond));
  EXPECT_EQ(index->GetTotalSize(), 0x7D000000u);
  EXPECT_FALSE(index->AddAsset(kStranger2));

  index->RemoveAsset(kSecond);
  EXPECT_FALSE(index->HasAsset(kSecond));
  // Removal does not mark the asset as not archived: the state becomes unknown.
  EXPECT_FALSE(Record(kSecond)->flags0.Test(AssetIndexRec::ARCHIVE_STATE_KNOWN));
  EXPECT_LT(index->GetTotalSize(), 0x7D000000u);  // worked out again
  index->Clear();
  EXPECT_FALSE(Record(kFirst)->flags0.Test(AssetIndexRec::ARCHIVE_STATE_KNOWN));
  EXPECT_EQ(index->GetTotalSize(), 0u);
  KUIDList list;
  index->GetAssets(list);
  EXPECT_TRUE(list.IsEmpty());
}

// The total is counted when assets are added and kept until one leaves, whatever the records'
// sizes become meanwhile; a total of 0 (empty assets) is kept as any other.
TEST_F(Archives, TheTotalSizeIsKeptUntilAnAssetLeaves) {
  // With size 0 the total is 0 and must stay so after a record grows, which tells a counted total
  // of 0 from one not yet counted. With size 7 it goes 14, then 14 + 1 MiB, then 114.
  for (const int32_t size : {0, 7}) {
    SCOPED_TRACE(size);
    KELArchiveIndex* index = table.NewArchiveIndex();
    Record(kFirst)->size = size;
    Record(kSecond)->size = size;
    EXPECT_TRUE(index->AddAsset(kFirst));
    EXPECT_TRUE(index->AddAsset(kSecond));
    EXPECT_EQ(index->GetTotalSize(), 2u * size);
    Record(kFirst)->size = size + 100;
    EXPECT_EQ(index->GetTotalSize(), 2u * size);
    EXPECT_TRUE(index->AddAsset(kStranger));
    // Adding puts just the new asset's 1 MiB on top; the 100 bytes kFirst gained meanwhile are not
    // noticed yet.
    EXPECT_EQ(index->GetTotalSize(), 2u * size + 0x100000);
    index->RemoveAsset(kStranger);
    EXPECT_EQ(index->GetTotalSize(), 2u * size + 100);  // counted again
    table.DeleteArchiveIndex(index);
  }
}

TEST_F(Archives, ChangesThatMustReachTheIndexFileMarkItChanged) {
  KELArchiveIndex* index = table.NewArchiveIndex();
  struct Step {
    const char* what;
    std::function<void()> run;
  };
  // The steps share one index and run in this order, with the deletion last because the index is
  // gone after it.
  const std::vector<Step> steps = {
      {"SetArchiveFile", [&] { index->SetArchiveFile(2, "/media/stick/a.zala"); }},
      {"EndEditing", [&] { index->EndEditing(); }},
      {"DeleteArchiveIndex", [&] { table.DeleteArchiveIndex(index); }},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // Cleared before each step, so the mark found afterwards is that step's own.
    KELGetAssetIndex().SetUnchanged();
    s.run();
    EXPECT_TRUE(KELGetAssetIndex().IsChanged());
  }
  EXPECT_TRUE(table.GetArchives().empty());
  table.DeleteArchiveIndex(index);  // no longer in the table: ignored
}

TEST_F(Archives, StoredTableRoundTripsThroughTheIndexFile) {
  KELArchiveIndex* done = Made({kFirst, kStranger});
  done->SetName("Holiday");
  done->SetArchiveFile(2, "/media/stick/holiday.zala");
  KELArchiveIndex* editing = Made({kSecond});
  // Editing ended once in Made and starts again here, so this index is stored, but as one whose
  // writing was not finished.
  ASSERT_TRUE(editing->BeginEditing());  // saved while being written
  table.NewArchiveIndex();                // never ended: not stored
  const std::string file = Path("assets-copy.tdx");
  {
    KELDatabaseLock lock(true);
    ASSERT_TRUE(KELGetAssetIndex().WriteDatabase(file.c_str()));
  }
  // The stored form of the first index, as laid out.
  MemoryStream stored;
  // The stored form starts with version 1 in four bytes, a flag byte at 4 and the drive at 5, and
  // closes with a four-letter tag.
  done->Write(stored.stream);
  const std::vector<uint8_t> b = stored.Bytes();
  EXPECT_EQ(U32At(b, 0), 1u);
  EXPECT_EQ(b[4], 0);
  EXPECT_EQ(U32At(b, 5), 2u);
  EXPECT_EQ(std::string(b.end() - 4, b.end()), "eNIA");

  {
    KELDatabaseLock lock(true);
    ASSERT_TRUE(KELGetAssetIndex().ReadDatabase(file.c_str()));
  }
  // Reading replaces the table's content, so the indices are fetched from it again and the earlier
  // pointers are not used. The one never ended is missing.
  ASSERT_EQ(table.GetArchives().size(), 2u);
  KELArchiveIndex* first = table.GetArchives()[0];
  EXPECT_STREQ(first->GetName().Text(), "Holiday");
  uint32_t drive = 0;
  std::string path;
  first->GetArchiveFile(drive, path);
  EXPECT_EQ(drive, 2u);
  EXPECT_EQ(path, "/media/stick/holiday.zala");
  EXPECT_TRUE(first->IsValid());
  EXPECT_FALSE(first->IsDamaged());
  EXPECT_TRUE(first->HasAsset(kStranger));
  KELArchiveIndex* second = table.GetArchives()[1];
  // Saved while being edited, it comes back damaged, no longer editing and closed to further
  // editing. Its asset still counts as archived.
  EXPECT_TRUE(second->IsDamaged());
  EXPECT_FALSE(second->IsEditing());
  EXPECT_FALSE(second->BeginEditing());
  KELAssetInfo info;
  ASSERT_TRUE(KELGetAssetInfo(kSecond, info));
  EXPECT_TRUE(info.status & KELAssetInfo::STATUS_IN_USER_ARCHIVE);
}

// Covers what the stored table may hold and what makes it refused as a whole, with a path length
// tried on both sides of its limit.
TEST_F(Archives, StoredTableReadRefusals) {
  // One index: version 1, flag 0, drive 1, path "p", name "n", id 5, KUIDs, "eNIA".
  auto indexBytes = [](const std::vector<KUID>& kuids, const std::string& path = "p") {
    std::vector<uint8_t> b = U32(1);
    b.push_back(0);
    Append(b, U32(1));
    // Text lengths count the closing zero, so "p" is stored with length 2.
    Append(b, U32(static_cast<uint32_t>(path.size() + 1)));
    b.insert(b.end(), path.begin(), path.end());
    b.push_back(0);
    Append(b, U32(2));
    b.push_back('n');
    b.push_back(0);
    Append(b, U32(5));
    Append(b, U32(static_cast<uint32_t>(kuids.size())));
    for (const KUID& k : kuids) Append(b, StreamKUID(k));
    // Low byte first, this number is the text "eNIA".
    Append(b, U32(0x41494E65));
    return b;
  };
  auto tableBytes = [](const std::vector<std::vector<uint8_t>>& indices) {
    std::vector<uint8_t> b = U32(0);
    Append(b, U32(static_cast<uint32_t>(indices.size())));
    for (const auto& i : indices) Append(b, i);
    return b;
  };
  {
    MemoryStream s(tableBytes({indexBytes({kFirst, KUID(), kSecond})}));
    ASSERT_TRUE(table.Read(s.stream));
    KUIDList list;
    table.GetArchives()[0]->GetAssets(list);
    EXPECT_EQ(list.Count(), 2u);  // the null KUID dropped
  }
  std::vector<uint8_t> badTag = indexBytes({kFirst});
  badTag.back() = 'X';
  std::vector<uint8_t> hugeCount = tableBytes({indexBytes({kFirst})});
  // Offset 33, the KUID count: 8 bytes of table head, then version 4, flag 1, drive 4, path 6,
  // name 6 and id 4. The count is raised while the bytes behind it stay one KUID.
  PutU32(hugeCount, 8 + 4 + 1 + 4 + 6 + 6 + 4, 0x10000000);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"one bad index", tableBytes({indexBytes({kFirst}), badTag})},
      {"KUID count beyond the bytes", hugeCount},
      {"path over 259 characters", tableBytes({indexBytes({kFirst}, std::string(260, 'a'))})},
      {"table version", [&] { auto b = tableBytes({}); PutU32(b, 0, 1); return b; }()},
      {"index count beyond the bytes", [&] { auto b = tableBytes({}); PutU32(b, 4, 1000); return b; }()},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    MemoryStream s(c.bytes);
    EXPECT_FALSE(table.Read(s.stream));
    // One bad index refuses the whole table: the good index read before it is not kept either.
    EXPECT_TRUE(table.GetArchives().empty());
  }
  // 259 characters is the longest path accepted.
  MemoryStream limit(tableBytes({indexBytes({kFirst}, std::string(259, 'a'))}));
  EXPECT_TRUE(table.Read(limit.stream));
}

// The stored form of one index holding the KUIDs (version 1, no flag, drive 1, path "p", name
// "n", id 5).
std::vector<uint8_t> StoredIndexBytes(const std::vector<KUID>& kuids) {
  // The count covers the list as given, repeats and null KUIDs included, so the reader has to drop
  // them itself.
  std::vector<uint8_t> b = U32(1);
  b.push_back(0);
  Append(b, U32(1));
  Append(b, U32(2));
  b.push_back('p');
  b.push_back(0);
  Append(b, U32(2));
  b.push_back('n');
  b.push_back(0);
  Append(b, U32(5));
  Append(b, U32(static_cast<uint32_t>(kuids.size())));
  for (const KUID& k : kuids) Append(b, StreamKUID(k));
  Append(b, U32(0x41494E65));
  return b;
}

// Thousands of KUIDs as a file may list them: repeats near and far, other versions, null KUIDs.
std::vector<KUID> ManyArchivedKUIDs(int count) {
  std::vector<KUID> kuids;
  for (int i = 0; i < count; ++i) {
    // Index 0 falls into this case, so the next one copies an earlier element each time: at i = 6
    // it repeats element 2, at i = 600 element 200.
    if (i % 101 == 0) kuids.push_back(KUID());
    else if (i % 6 == 0) kuids.push_back(kuids[static_cast<size_t>(i / 3)]);
    else kuids.push_back(KUID(600 + i % 5, i / 2, i % 2));
  }
  return kuids;
}

// Gives the expected list: each KUID once, at the place of its first occurrence.
std::vector<KUID> FirstSeen(const std::vector<KUID>& kuids) {
  KUIDList set;
  for (const KUID& kuid : kuids) AddKUIDToSet(kuid, set);
  std::vector<KUID> out;
  for (auto it = set.Begin(); it != set.End(); ++it) out.push_back(*it);
  return out;
}

std::vector<KUID> Items(const KUIDList& list) {
  std::vector<KUID> out;
  for (auto it = list.Begin(); it != list.End(); ++it) out.push_back(*it);
  return out;
}

TEST_F(Archives, ManyKUIDsReadKeepFirstSeenOrderAndAnswerHasAsset) {
  // Fewer than 2000 distinct KUIDs: each counts 1 MiB toward the archive's limit of 2000 MiB.
  const std::vector<KUID> listed = ManyArchivedKUIDs(2200);
  const std::vector<KUID> expected = FirstSeen(listed);
  ASSERT_LT(expected.size(), 1999u);
  const struct {
    const char* what;
    std::function<KELArchiveIndex*()> read;
  } sources[] = {
      {"stored index", [&] {
         MemoryStream s(StoredIndexBytes(listed));
         KELArchiveIndex* index = table.NewArchiveIndex();
         EXPECT_TRUE(index->Read(s.stream));
         return index;
       }},
      {"archive file", [&] {
         // Null KUIDs end an archive's entries: the file lists the others.
         std::vector<KUID> entries;
         for (const KUID& kuid : listed)
           if (!kuid.IsNull()) entries.push_back(kuid);
         // One package of kFirst serves thousands of entries: the index takes its KUIDs from the
         // entries, not from the packages.
         MemoryStream file(ArchiveBytes(0x777, entries, PackageBytes(kFirst)));
         return table.NewArchiveIndexFromArchive(file.stream);
       }},
  };
  for (const auto& source : sources) {
    SCOPED_TRACE(source.what);
    KELArchiveIndex* index = source.read();
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(Items(index->GetAssetList()), expected);
    for (const KUID& kuid : expected) EXPECT_TRUE(index->HasAsset(kuid));
    EXPECT_FALSE(index->HasAsset(KUID(600, 1, 1)));  // another version of a listed one
    EXPECT_FALSE(index->HasAsset(KUID()));

    // Taken out, it is not held and may come back, last; the others keep their order.
    const KUID middle = expected[expected.size() / 2];
    index->RemoveAsset(middle);
    EXPECT_FALSE(index->HasAsset(middle));
    // Still held, so it is refused, which shows that taking out another asset left the lookup of
    // the rest intact.
    EXPECT_FALSE(index->AddAsset(expected.front()));
    EXPECT_TRUE(index->AddAsset(middle));
    std::vector<KUID> moved = expected;
    moved.erase(moved.begin() + static_cast<std::ptrdiff_t>(expected.size() / 2));
    moved.push_back(middle);
    EXPECT_EQ(Items(index->GetAssetList()), moved);

    // GetAssets appends what the list lacks, in the archive's order.
    KUIDList list;
    list.Add(moved[5]);
    index->GetAssets(list);
    std::vector<KUID> appended = {moved[5]};
    for (const KUID& kuid : moved)
      if (kuid != moved[5]) appended.push_back(kuid);
    EXPECT_EQ(Items(list), appended);
    table.DeleteArchiveIndex(index);
  }
}

TEST_F(Archives, FilterChoosesArchivesByHowManyWantedAssetsTheyHold) {
  const KUID k1(1, 1, 0), k2(1, 2, 0), k3(1, 3, 0), k4(1, 4, 0), k9(1, 9, 0);
  KELArchiveIndex* a = Made({k1, k2, k3});
  KELArchiveIndex* b = Made({k3, k4});
  {
    KUIDList wanted;
    for (const KUID& k : {k1, k3, k4}) wanted.Add(k);
    KELArchiveTable::ArchiveList chosen;
    // Both hold two of the three. The first archive is chosen first and covers k1 and k3, which
    // leaves k4 to bring in the second.
    table.FilterArchivedAssets(wanted, chosen);
    EXPECT_EQ(chosen, (KELArchiveTable::ArchiveList{a, b}));
    EXPECT_TRUE(wanted.IsEmpty());
  }
  {
    // Held by no archive: stays; an archive already listed counts first.
    KUIDList wanted;
    for (const KUID& k : {k3, k4, k9}) wanted.Add(k);
    // The archive listed beforehand covers k3 and k4, so the other one is not added although it
    // holds k3 too.
    KELArchiveTable::ArchiveList chosen = {b};
    table.FilterArchivedAssets(wanted, chosen);
    EXPECT_EQ(chosen, (KELArchiveTable::ArchiveList{b}));
    ASSERT_EQ(wanted.Count(), 1u);
    EXPECT_EQ(wanted[0], k9);
  }
}

// Follows two assets into an archive and one of them back: what was extracted leaves the wanted
// list, and what the archive does not hold stays on it.
TEST_F(Archives, ExtractInstallsWantedAssetsOnly) {
  // An archive of the two local assets, which then leave the live folders.
  KELArchiveIndex* index = Made({kFirst, kSecond});
  MemoryStream file;
  ResultsLog written;
  ASSERT_TRUE(table.WriteArchive(*index, file.stream, written));
  // Without this the live copies would still be there and their files would prove nothing about
  // the extraction.
  ASSERT_TRUE(KELDeleteAsset(kFirst, true));
  ASSERT_TRUE(KELDeleteAsset(kSecond, true));

  KUIDList wanted;
  wanted.Add(kFirst);
  wanted.Add(kStranger);
  ResultsLog log;
  bool pruneFailed = false;
  file.Rewind();
  table.ExtractArchive(wanted, file.stream, log, pruneFailed);
  ASSERT_EQ(wanted.Count(), 1u);
  EXPECT_EQ(wanted[0], kStranger);
  const AssetIndexRec* record = Record(kFirst);
  ASSERT_NE(record, nullptr);
  EXPECT_TRUE(record->localPath.Text()[0]);  // committed
  // An empty editing path shows that the asset was installed as finished, not left open for
  // editing.
  EXPECT_FALSE(record->editingPath.Text()[0]);
  EXPECT_TRUE(Exists(std::string(record->localPath.Text()) + "/body.im"));
  // Either no record is left or one without a local path; both mean that the asset was not
  // installed.
  EXPECT_FALSE(Record(kSecond) && Record(kSecond)->localPath.Text()[0]);  // not wanted
}

TEST_F(Archives, ExtractRefusals) {
  // An entry whose package carries another KUID stays wanted.
  const std::vector<uint8_t> mismatched = ArchiveBytes(7, {kStranger}, PackageBytes(kStranger2));

  std::vector<uint8_t> badTag = ArchiveBytes(7, {kStranger});
  badTag[1] = 'R';
  std::vector<uint8_t> version1 = ArchiveBytes(7, {kStranger});
  PutU32(version1, 4, 1);
  std::vector<uint8_t> badOffset = ArchiveBytes(7, {kStranger});
  // The first entry's end offset points at its own field, before the package it should close.
  PutU32(badOffset, 24, 24);
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    std::string entry;  // the one entry expected, empty for none
  } cases[] = {
      {"other kuid", mismatched, ""},
      {"tag", badTag, "$kel_archive_unreadable"},
      {"version", version1, "$kel_archive_version 1"},
      {"end offset at its entry", badOffset, "$kel_archive_unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KUIDList wanted;
    wanted.Add(kStranger);
    ResultsLog log;
    bool pruneFailed = false;
    MemoryStream file(c.bytes);
    table.ExtractArchive(wanted, file.stream, log, pruneFailed);
    EXPECT_EQ(wanted.Count(), 1u);
    const std::vector<Entry> entries = Entries(log);
    if (c.entry.empty()) {
      EXPECT_TRUE(entries.empty());
    } else {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].type, ResultsLog::kError);
      // Finding the text at position 0 means that the entry starts with it; more may follow.
      EXPECT_EQ(entries[0].text.rfind(c.entry, 0), 0u) << entries[0].text;
    }
    // A refused extraction must not leave a record behind for an asset that was not installed.
    EXPECT_EQ(Record(kStranger), nullptr);
  }
}

}  // namespace
