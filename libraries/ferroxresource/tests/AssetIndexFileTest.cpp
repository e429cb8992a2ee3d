/*
 * Pins down the asset index file byte by byte: what is written, what is read back and which files
 * are refused. FillSmallIndex and the listing kSmallIndexHex describe the same index, one in
 * memory and one on disk, so a change to either needs the other and the offsets below it. Tests
 * pass bytes through Written and Read, and patch copies of the listing with PutU32 or Inserted to
 * reach a single rule. Tests that need an index make their own PrivateIndex.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"
#include "search/KELDependencyTable.h"
#include "tags/TDBBinaryFile.h"

namespace {

using ResourceTest::FromHex;
using ResourceTest::MemoryStream;
using ResourceTest::NewRecord;
using ResourceTest::PutU32;
using ResourceTest::TempRoot;
using ResourceTest::PrivateIndex;

// kShed and kOldShed differ in the third number alone, which the file keeps from bit 25 of the
// second word up: 3 gives 06000001 and 0 gives 00000001.
const KUID kShed(1, 2, 3);
const KUID kOldShed(1, 2, 0);
const KUID kRoof(4, 5, 6);

// One record with every field set, one obsolete entry, one dependency pair.
void FillSmallIndex(AssetIndex& index) {
  AssetIndexRec* r = NewRecord(kShed, "Stn", "BD");
  r->region = "UK";
  r->era = "1950";
  r->keywords = "old";
  r->originalPath = "o";
  r->originalArchive = "w";
  r->localPath = "local/l";
  // A negative first number is cut to its low 25 bits: -2 becomes 01FFFFFE, stored as FE FF FF 01.
  r->mapKUID = KUID(-2, 5, 0);
  // Each bit of flags0 and flags1 takes a byte, lowest bit first: 0x25 has bits 0, 2 and 5 set, so
  // the first, third and sixth of its eight bytes are 01.
  r->flags0.Set(0x25);
  r->flags1.Set(0xC9);
  r->flags2.Set(0x01);
  r->size = 1000;
  r->build = 3.5f;
  r->rating = 4;
  r->firstSeen = 0x0102030405060708ull;
  r->lastModified = 0x10;
  r->description = "d";
  index.InsertRecord(r);
  index.GetObsoleteTable().AddObsoletion(kOldShed, kShed);
  KUIDList roof;
  roof.Add(kRoof);
  index.GetDependencyTable().SetDependencies(kShed, roof);
}

// The same index as it lies on disk.
const char* const kSmallIndexHex = R"(
  DB A2 EB CE  13 00 00 00  0E 01 00 00  01 00 00 00   # magic, version 19, 270 bytes, 1 record
  02 00 00 00  01 00 00 06                             # kuid 1:2:3 (content id, then 3 << 25 | 1)
  03 00 00 00  42 44 00                                # categoryClass "BD"
  04 00 00 00  53 74 6E 00                             # userName "Stn"
  03 00 00 00  55 4B 00                                # region "UK"
  05 00 00 00  31 39 35 30 00                          # era "1950"
  04 00 00 00  6F 6C 64 00                             # keywords "old"
  01 00 00 00  00                                      # editingPath, empty
  02 00 00 00  6F 00                                   # originalPath "o"
  02 00 00 00  77 00                                   # originalArchive "w"
  08 00 00 00  6C 6F 63 61 6C 2F 6C 00                 # localPath "local/l"
  05 00 00 00  FE FF FF 01                             # mapKUID -2:5:0
  01 00 01 00 00 01 00 00                              # flags0 0x25, bit by bit
  01 00 00 01 00 00 01 01                              # flags1 0xC9
  01                                                   # flags2
  E8 03 00 00  00 00 60 40  04                         # size 1000, build 3.5, rating 4
  08 07 06 05 04 03 02 01  10 00 00 00 00 00 00 00     # firstSeen, lastModified
  02 00 00 00  64 00                                   # description "d"
  01 00 00 00  00                                      # overrideName, empty
  00 00 00 00                                          # obsolete table, version 0
  02 00 00 00  01 00 00 06  02 00 00 00  01 00 00 00   # 1:2:3 replaces 1:2:0
  FF FF FF FF  FF FF FF FF                             # end of the obsolete table
  00 00 00 00  01 00 00 00                             # dependency table, version 0, one pair
  02 00 00 00  01 00 00 06  05 00 00 00  04 00 00 0C   # 1:2:3 needs 4:5:6
  00 00 00 00  00 00 00 00                             # profile table, empty
  41 43 53 24  01 00 00 00  00 00 00 00  00 00 00 00   # asset cache container, empty
  00 00 00 00  00 00 00 00                             # archive table, empty
  01 00 00 00  01 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00  # download client
  00 00 00 00  00 00 00 00  00 00 00 00                # three trailing words
)";

// Offsets into the listing above.
constexpr size_t kObsoleteEnd = 16 + 137 + 4 + 16;  // the null KUID closing the obsolete table
// 173 + 8 + 8 = 189: past the closing null KUID, then past the version and count words.
constexpr size_t kDependencyPair = kObsoleteEnd + 8 + 8;
constexpr size_t kProfileTable = kDependencyPair + 16;

std::vector<uint8_t> Written(AssetIndex& index) {
  MemoryStream file;
  EXPECT_TRUE(index.WriteDatabase(file.stream));
  return file.Bytes();
}

// Inserts bytes and corrects the length word.
std::vector<uint8_t> Inserted(std::vector<uint8_t> bytes, size_t at, const std::vector<uint8_t>& more) {
  bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), more.begin(), more.end());
  // The length word at offset 8 must equal the file's size, or the read would be refused for that
  // and not for the inserted bytes.
  PutU32(bytes, 8, static_cast<uint32_t>(bytes.size()));
  return bytes;
}

bool Read(AssetIndex& index, const std::vector<uint8_t>& bytes) {
  MemoryStream file(bytes);
  return index.ReadDatabase(file.stream);
}

TEST(AssetIndexFile, SmallIndexByteForByte) {
  PrivateIndex p;
  FillSmallIndex(p.index);
  const std::vector<uint8_t> expected = FromHex(kSmallIndexHex);
  // Checked first, so that a slip in the listing is not blamed on the writer.
  ASSERT_EQ(expected.size(), 270u);
  EXPECT_EQ(Written(p.index), expected);
}

TEST(AssetIndexFile, FreshRecordForm) {
  // Only the KUID is set, so the bytes show a new record's defaults. An empty text is stored as
  // length 1 and a zero byte, whereas originalArchive starts with no text and is stored as length
  // 0 alone.
  AssetIndexRec fresh;
  fresh.kuid = kShed;
  MemoryStream out;
  WriteAssetIndexRec(out.stream, fresh);
  EXPECT_EQ(out.Bytes(), FromHex(R"(
    02000000 01000006                                       # kuid
    01000000 00  01000000 00  01000000 00  01000000 00      # empty texts: a zero byte each
    01000000 00  01000000 00  01000000 00
    00000000                                                # no originalArchive at all
    01000000 00                                             # localPath
    FFFFFFFF FFFFFFFF                                       # mapKUID null
    00 01 00 00 00 01 00 00  00 00 00 00 00 00 01 01  01    # flags 0x22, 0xC0, 0x01
    FFFFFFFF 00000000 FF                                    # size -1, build 0, rating none
    0000000000000000 0000000000000000                       # never seen, never modified
    01000000 00  01000000 00                                # description, overrideName)"));
  out.Rewind();
  AssetIndexRec back;
  ASSERT_TRUE(ReadAssetIndexRec(out.stream, back));
  EXPECT_EQ(back.originalArchive.Length(), 0u);
  EXPECT_EQ(back.flags1.Get(), 0xC0);
  EXPECT_EQ(back.size, -1);
  // The first read used up the stream, so the second meets its end and must fail.
  EXPECT_FALSE(ReadAssetIndexRec(out.stream, back));  // nothing left
}

TEST(AssetIndexFile, RoundTripKeepsEveryStoredField) {
  PrivateIndex p;
  ASSERT_TRUE(Read(p.index, FromHex(kSmallIndexHex)));
  ASSERT_EQ(p.index.GetRecordCount(), 1u);
  const AssetIndexRec* r = p.index.FindAsset(kShed);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->categoryClass.Text(), "BD");
  EXPECT_STREQ(r->userName.Text(), "Stn");
  EXPECT_STREQ(r->region.Text(), "UK");
  EXPECT_STREQ(r->era.Text(), "1950");
  EXPECT_STREQ(r->keywords.Text(), "old");
  EXPECT_STREQ(r->editingPath.Text(), "");
  EXPECT_STREQ(r->originalPath.Text(), "o");
  EXPECT_STREQ(r->originalArchive.Text(), "w");
  EXPECT_STREQ(r->localPath.Text(), "local/l");
  EXPECT_EQ(r->mapKUID, KUID(-2, 5, 0));
  EXPECT_EQ(r->flags0.Get(), 0x25);  // bit 2 included
  EXPECT_EQ(r->flags1.Get(), 0xC9);
  EXPECT_EQ(r->flags2.Get(), 0x01);
  EXPECT_EQ(r->size, 1000);
  EXPECT_EQ(r->build, 3.5f);
  EXPECT_EQ(r->rating, 4);
  EXPECT_EQ(r->firstSeen, 0x0102030405060708ull);
  EXPECT_EQ(r->lastModified, 0x10u);
  EXPECT_STREQ(r->description.Text(), "d");
  EXPECT_STREQ(r->overrideName.Text(), "");
  EXPECT_STREQ(r->GetSearchWords().Text(), "old;stn");  // rebuilt, never stored
  EXPECT_EQ(p.index.GetSortedCount(), 1u);
  EXPECT_EQ(p.index.GetObsoleteTable().FindReplacement(kOldShed), kShed);
  KUIDList roof;
  p.index.GetDependencyTable().GetDependencies(kShed, roof);
  ASSERT_EQ(roof.Count(), 1u);
  EXPECT_EQ(roof[0], kRoof);
  EXPECT_EQ(Written(p.index), FromHex(kSmallIndexHex));

  // Any non-zero flag byte reads as a set bit.
  std::vector<uint8_t> loud = FromHex(kSmallIndexHex);
  // The header takes 16 bytes; the KUID, nine texts and mapKUID take the next 84, which brings
  // flags0 to offset 100.
  loud[16 + 84] = 0x7F;  // flags0 bit 0
  ASSERT_TRUE(Read(p.index, loud));
  ASSERT_NE(p.index.FindAsset(kShed), nullptr);
  EXPECT_EQ(p.index.FindAsset(kShed)->flags0.Get(), 0x25);
}

TEST(AssetIndexFile, EmptyIndexWritesEveryTable) {
  PrivateIndex p;
  // An index with no records still writes its tables: 16 bytes of header, 12 for the obsolete
  // table, 8 each for dependencies and profiles, 16 for the cache, 8 for archives, 21 for the
  // download client and 12 trailing make 101, or 65 hexadecimal.
  const std::vector<uint8_t> bytes = Written(p.index);
  EXPECT_EQ(bytes, FromHex(R"(
    DB A2 EB CE  13 00 00 00  65 00 00 00  00 00 00 00
    00 00 00 00  FF FF FF FF FF FF FF FF
    00 00 00 00  00 00 00 00
    00 00 00 00  00 00 00 00
    41 43 53 24  01 00 00 00  00 00 00 00  00 00 00 00
    00 00 00 00  00 00 00 00
    01 00 00 00  01 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00
    00 00 00 00  00 00 00 00  00 00 00 00)"));
  // Filled first, so that the zero counts show that a read replaces the old contents and does not
  // add to them.
  FillSmallIndex(p.index);
  EXPECT_TRUE(Read(p.index, bytes));
  EXPECT_EQ(p.index.GetRecordCount(), 0u);
  EXPECT_EQ(p.index.GetObsoleteTable().Count(), 0u);
  EXPECT_EQ(p.index.GetDependencyTable().PairCount(), 0u);
}

TEST(AssetIndexFile, RefusedFilesLeaveAnEmptyIndex) {
  const std::vector<uint8_t> good = FromHex(kSmallIndexHex);
  std::vector<std::pair<const char*, std::vector<uint8_t>>> cases;
  {
    auto b = good;
    b[0] = 0xDC;
    cases.emplace_back("wrong magic", b);
  }
  {
    auto b = good;
    PutU32(b, 8, static_cast<uint32_t>(b.size() - 1));
    cases.emplace_back("fileSize one byte short", b);
  }
  {
    auto b = good;
    PutU32(b, 4, 18);
    cases.emplace_back("version 18", b);
  }
  {
    auto b = good;
    PutU32(b, 12, 0x7FFFFFFF);
    cases.emplace_back("recordCount past the bytes", b);
  }
  {
    auto b = good;
    // A count that is off by one puts the obsolete table's bytes where a second record should be.
    PutU32(b, 12, 2);
    cases.emplace_back("recordCount one too many", b);
  }
  {
    std::vector<uint8_t> b(good.begin(), good.begin() + 100);
    // The length word is set to match, so the length check passes and the record itself must be
    // found short: the cut falls after 84 of its 137 bytes, just before flags0.
    PutU32(b, 8, 100);
    cases.emplace_back("cut inside the record", b);
  }
  // 1:2:0 replaced by 1:2:3 and then 1:2:3 by 1:2:0.
  cases.emplace_back("circular obsolete entry",
                     Inserted(good, kObsoleteEnd, FromHex("02000000 01000000  02000000 01000006")));
  // The pair holds the replacement first. A null KUID in that first place ends the table; in the
  // second place it makes the file invalid.
  cases.emplace_back("null obsolete KUID", Inserted(good, kObsoleteEnd, FromHex("02000000 01000006 FFFFFFFF FFFFFFFF")));
  {
    auto b = good;
    std::memset(b.data() + kDependencyPair + 8, 0xFF, 8);
    cases.emplace_back("null KUID in a dependency pair", b);
  }
  {
    auto b = good;
    // The version word lies 8 bytes before the pair, ahead of the count.
    PutU32(b, kDependencyPair - 8, 1);
    cases.emplace_back("dependency table version 1", b);
  }
  // One entry follows the version and count: the text "A", profile id -1 and user id 7. The empty
  // table's 8 bytes stay behind it, but the read ends at the id.
  cases.emplace_back("profile with id -1",
                     Inserted(good, kProfileTable, FromHex("00000000 01000000  02000000 4100 FFFFFFFF 07000000")));
  {
    auto b = good;
    // 205 + 8 + 12 = 225 is the last word of the cache container's 16-byte header, its length;
    // 65536 is more than the whole file.
    PutU32(b, kProfileTable + 8 + 12, 0x10000);
    cases.emplace_back("asset cache larger than the file", b);
  }
  {
    auto b = good;
    PutU32(b, kProfileTable + 8 + 16 + 4, 1);
    cases.emplace_back("archive table count past the bytes", b);
  }
  {
    std::vector<uint8_t> b(good.begin(), good.end() - 4);
    // Two of the three trailing words remain and the length word agrees, so only the missing word
    // can refuse the file.
    PutU32(b, 8, static_cast<uint32_t>(b.size()));
    cases.emplace_back("trailing words cut short", b);
  }

  for (const auto& [what, bytes] : cases) {
    PrivateIndex p;
    // A good file is read first, so the zero counts below prove that a refused read empties the
    // index and does not leave the old contents.
    ASSERT_TRUE(Read(p.index, good));
    EXPECT_FALSE(Read(p.index, bytes)) << what;
    EXPECT_EQ(p.index.GetRecordCount(), 0u) << what;
    EXPECT_EQ(p.index.GetSortedCount(), 0u) << what;
    EXPECT_EQ(p.index.GetObsoleteTable().Count(), 0u) << what;
    EXPECT_EQ(p.index.GetDependencyTable().PairCount(), 0u) << what;
    EXPECT_EQ(p.index.FindAsset(kShed), nullptr) << what;
  }
}

TEST(AssetIndexFile, ObsoleteTableVersionOneKeepsTheThirdKUID) {
  std::vector<uint8_t> bytes = FromHex(kSmallIndexHex);
  // 20 bytes back from the end of the pairs lies the table's version word: one pair of 16 bytes
  // and the word's own 4. Version 1 has a third KUID after each pair, which the next line
  // supplies.
  PutU32(bytes, kObsoleteEnd - 20, 1);
  bytes = Inserted(bytes, kObsoleteEnd, FromHex("09000000 01000000"));  // declared 1:9:0
  PrivateIndex p;
  ASSERT_TRUE(Read(p.index, bytes));
  const ObsoleteAssetHash::Entry* entry = p.index.GetObsoleteTable().FindEntry(kOldShed);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->replacement, kShed);
  EXPECT_EQ(entry->declared, KUID(1, 9, 0));
  // Written back in today's form: version 0, two KUIDs an entry.
  EXPECT_EQ(Written(p.index), FromHex(kSmallIndexHex));
}

// Records read back have their search words worked out from the texts read: the override name's
// words where there is one, and the words of their class.
TEST(AssetIndexFile, ReadRecordsGetTheirSearchWords) {
  PrivateIndex p;
  AssetIndexRec* shed = NewRecord(kShed, "Stn", "BD");
  shed->keywords = "old";
  p.index.InsertRecord(shed);
  AssetIndexRec* engine = NewRecord(kRoof, "Tank Engine", "LOCO");
  engine->keywords = "steam;gwr";
  engine->overrideName = "Blue Pannier";
  engine->description = "A small engine";
  p.index.InsertRecord(engine);
  const std::vector<uint8_t> bytes = Written(p.index);
  ASSERT_TRUE(Read(p.index, bytes));
  const AssetIndexRec* s = p.index.FindAsset(kShed);
  const AssetIndexRec* e = p.index.FindAsset(kRoof);
  ASSERT_TRUE(s && e);
  EXPECT_STREQ(s->GetSearchWords().Text(), "old;stn");
  // The override name's words stand in for the user name's, so "tank" and "engine" are missing;
  // the class LOCO adds "locomotive".
  EXPECT_STREQ(e->GetSearchWords().Text(), "steam;gwr;blue;pannier;locomotive");
  EXPECT_STREQ(e->userName.Text(), "Tank Engine");
  EXPECT_STREQ(e->overrideName.Text(), "Blue Pannier");
  EXPECT_STREQ(e->description.Text(), "A small engine");
  EXPECT_STREQ(e->localPath.Text(), "");
  // The names sort the list: "Blue Pannier" before "Stn".
  ASSERT_EQ(p.index.GetSortedCount(), 2u);
  // By user name "Stn" would come before "Tank Engine", so this order shows that the override name
  // decides.
  EXPECT_EQ(p.index.GetSorted(0), e);
  EXPECT_EQ(Written(p.index), bytes);
}

// Records read with the same kind, region and era hold those texts alike; a change to one
// record's text leaves the others' as they were.
TEST(AssetIndexFile, TextsHeldAlikeChangeApart) {
  PrivateIndex p;
  for (const KUID& kuid : {kShed, kRoof}) {
    AssetIndexRec* r = NewRecord(kuid, "Stn", "BD");
    r->region = "AU";
    r->era = "1950s";
    p.index.InsertRecord(r);
  }
  const std::vector<uint8_t> bytes = Written(p.index);
  ASSERT_TRUE(Read(p.index, bytes));
  AssetIndexRec* shed = p.index.FindAsset(kShed);
  AssetIndexRec* roof = p.index.FindAsset(kRoof);
  ASSERT_TRUE(shed && roof);
  shed->categoryClass.AssignCounted("TR;LOC", 6);
  // As long as the old text, so a change made in place in shared memory would show up in the other
  // record.
  shed->region.AssignCounted("UK", 2);
  shed->era = "1960s";
  EXPECT_STREQ(shed->categoryClass.Text(), "TR;LOC");
  EXPECT_STREQ(roof->categoryClass.Text(), "BD");
  EXPECT_STREQ(roof->region.Text(), "AU");
  EXPECT_STREQ(roof->era.Text(), "1950s");
  EXPECT_STREQ(shed->region.Text(), "UK");
  EXPECT_STREQ(shed->era.Text(), "1960s");
}

TEST(AssetIndexFile, TextLengths) {
  PrivateIndex p;
  AssetIndexRec* r = NewRecord(kShed);
  // The closing zero counts towards the stored length: 65534 letters make 65535, the longest that
  // is kept, while 65535 letters make 65536 and come back empty.
  r->description = std::string(65534, 'a').c_str();
  r->keywords = std::string(65535, 'b').c_str();
  p.index.InsertRecord(r);
  const std::vector<uint8_t> bytes = Written(p.index);
  ASSERT_TRUE(Read(p.index, bytes));
  r = p.index.FindAsset(kShed);
  // In the record, description comes after keywords, so its full length shows that the read kept
  // its place past the oversized text.
  EXPECT_EQ(std::strlen(r->description.Text()), 65534u);
  EXPECT_STREQ(r->keywords.Text(), "");
  EXPECT_STREQ(r->overrideName.Text(), "");

  // A stored length of 65536 or more is skipped and reads as empty; a text ends at its first zero.
  MemoryStream stream;
  stream.stream.WriteUInt(0x10000);
  const std::vector<char> filler(0x10000, 'x');
  stream.stream.Write(filler.data(), 0x10000);
  stream.stream.WriteUInt(4);
  stream.stream.Write("a\0b\0", 4);
  stream.Rewind();
  // Not empty beforehand, so the test sees that an oversized text clears it.
  std::string text = "stale";
  const uint32_t end = stream.stream.GetLength();
  EXPECT_TRUE(KELReadIndexText(stream.stream, end, text));
  EXPECT_EQ(text, "");
  // This read gives "a" only if the 65536 bytes before it were skipped in full.
  EXPECT_TRUE(KELReadIndexText(stream.stream, end, text));
  EXPECT_EQ(text, "a");
  EXPECT_FALSE(KELReadIndexText(stream.stream, end, text));
}

TEST(AssetIndexFile, LaterTablesKeepWhatTheyRead) {
  std::vector<uint8_t> bytes = FromHex(kSmallIndexHex);
  // Replace the empty profile, cache, archive and download-client forms by filled ones.
  bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(kProfileTable), bytes.end() - 12);
  const std::vector<uint8_t> profiles = FromHex("00000000 01000000  04000000 416E6E00 07000000 2A000000");
  MemoryStream cache;
  TagContainer container;
  container.Create();
  container.SetInt("kept", 7);
  TDBBinaryFile::WriteContainer(container.GetChunk(), cache.stream);
  const std::vector<uint8_t> archives = FromHex(R"(
    00000000 01000000                       # version, one archive
    01000000 01 02000000                    # index version 1, damaged, drive kind 2
    02000000 6100  02000000 6200            # path "a", name "b"
    05000000 02000000                       # archive id 5, two KUIDs
    02000000 01000006  FFFFFFFF FFFFFFFF    # 1:2:3 and a null KUID
    654E4941)");
  const std::vector<uint8_t> client = FromHex(R"(
    01000000 02000000 7400 2A00000000000000   # format 1, last file "t", time 42
    01000000 04000000 752F7500)");
  // The tables must be joined in the order in which the file holds them: profiles, cache,
  // archives, download client.
  std::vector<uint8_t> tables = profiles;
  const std::vector<uint8_t> cacheBytes = cache.Bytes();
  tables.insert(tables.end(), cacheBytes.begin(), cacheBytes.end());
  tables.insert(tables.end(), archives.begin(), archives.end());
  tables.insert(tables.end(), client.begin(), client.end());
  bytes = Inserted(bytes, kProfileTable, tables);

  PrivateIndex p;
  ASSERT_TRUE(Read(p.index, bytes));
  auto* cacheSlot = static_cast<KELAssetCacheTable*>(p.tables.Get().slots[KEL_SLOT_ASSET_CACHE]);
  EXPECT_EQ(cacheSlot->GetContainer().GetInt("kept", 0), 7);
  auto* archiveSlot = static_cast<KELArchiveTableSlot*>(p.tables.Get().slots[KEL_SLOT_ARCHIVES]);
  EXPECT_TRUE(archiveSlot->IsArchived(kShed));
  EXPECT_FALSE(archiveSlot->IsArchived(kRoof));
  EXPECT_FALSE(archiveSlot->IsArchived(KUID()));
  // The same bytes again: the null KUID and the damaged mark are kept on writing, though
  // IsArchived passes over the first.
  EXPECT_EQ(Written(p.index), bytes);

  // A download-client state of another format is left out; the index reads all the same.
  std::vector<uint8_t> otherFormat = bytes;
  // Counting back over the trailing words and the client's own bytes finds its first word, the
  // format, which goes from 1 to 2.
  PutU32(otherFormat, otherFormat.size() - 12 - client.size(), 2);
  ASSERT_TRUE(Read(p.index, otherFormat));
  EXPECT_EQ(p.index.GetRecordCount(), 1u);

  // Clearing the index empties the tables: they write their empty forms again.
  p.index.Clear();
  EXPECT_FALSE(archiveSlot->IsArchived(kShed));
  EXPECT_FALSE(cacheSlot->GetContainer().IsValid());
  FillSmallIndex(p.index);
  // The refilled index matches the small listing, whose later tables are empty, so nothing of the
  // earlier contents is left over.
  EXPECT_EQ(Written(p.index), FromHex(kSmallIndexHex));
}

TEST(AssetIndexFile, FilesOnDisk) {
  TempRoot root;
  PrivateIndex p;
  FillSmallIndex(p.index);
  EXPECT_TRUE(p.index.WriteDatabase((root / "assets.tdx").c_str()));
  // On Linux /dev/full opens but fails each write for lack of space, so errors after opening must
  // be reported too.
  EXPECT_FALSE(p.index.WriteDatabase("/dev/full"));
  EXPECT_FALSE(p.index.WriteDatabase((root / "missing/assets.tdx").c_str()));

  PrivateIndex q;
  EXPECT_TRUE(q.index.ReadDatabase((root / "assets.tdx").c_str()));
  EXPECT_NE(q.index.FindAsset(kShed), nullptr);
  // A file that cannot be opened is not read at all.
  EXPECT_FALSE(q.index.ReadDatabase((root / "none.tdx").c_str()));
  // The record read before is still there: a missing file leaves the index alone, whereas a file
  // refused for its contents empties it.
  EXPECT_EQ(q.index.GetRecordCount(), 1u);
}

}  // namespace
