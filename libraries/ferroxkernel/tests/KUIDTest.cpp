/*
 * Checks the KUID value type: parsing, its written forms, the packed two-word form, the stream
 * form, the local user test, and its use in sets and hash tables. One rule runs through parsing,
 * Set and packing: a user id must fit 25 signed bits, -16777216 to 16777215, or the KUID becomes
 * null. The local user tests change the global gLocalUserID and put it back at their end.
 */
#include "values/KUID.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "values/KUIDKey.h"
#include "files/TBuffer.h"
#include "brov/base/HashTable.h"
#include "brov/base/ExceptionHandler.h"

namespace {

// One text with the KUID expected from each mode, chosen by the constructor's second argument:
// false for lenient, true for strict.
struct ParseCase {
  const char* text;
  KUID lenient;
  KUID strict;
};

// A default-built KUID is the null one, which the tables use for "no KUID".
const KUID kNull;

TEST(KUIDParse, TextFormsInBothModes) {
  // A short text without a version gets 0, or 127 when the user id is negative; the long form
  // without one gets 127. The long form refuses negative user ids and versions above 127. Strict
  // mode wants the tag, so "123:456" parses only leniently, where a bare 987 becomes the content
  // id of user -1.
  const ParseCase cases[] = {
      {"<kuid:123:456>", {123, 456, 0}, {123, 456, 0}},
      {"<KUID:-3:17>", {-3, 17, 127}, {-3, 17, 127}},
      {"<kuid2:123:456:2>", {123, 456, 2}, {123, 456, 2}},
      {"<KuId2:7:8>", {7, 8, 127}, {7, 8, 127}},
      {"<kuid2:-3:17:2>", kNull, kNull},
      {"<kuid2:1:2:128>", kNull, kNull},
      {"<kuid2:1:2:-1>", kNull, kNull},
      {"<kuid2:33554432:2:1>", kNull, kNull},
      {"", kNull, kNull},
      {"abc", kNull, kNull},
      {"<NULL>", kNull, kNull},
      {"123:456", {123, 456, 0}, kNull},
      {"<123:456>", {123, 456, 0}, kNull},
      {"<-5:6", {-5, 6, 127}, kNull},
      {"987", {-1, 987, 127}, kNull},
      {"<kuid:1:2>trailing", {1, 2, 0}, {1, 2, 0}},
      {"<kuid:1:x>", {1, -1, 0}, kNull},
      // Numbers that do not fit 32 bits are no KUID.
      {"<kuid:1:4294967296>", kNull, kNull},
      {"<kuid:1:2147483648>", kNull, kNull},
      {"<kuid:1:-2147483648>", {1, INT32_MIN, 0}, kNull},
      {"99999999999", kNull, kNull},
      // A user id outside 25 signed bits.
      {"<kuid:33554432:1>", kNull, kNull},
      {"<kuid:-33554433:1>", kNull, kNull},
      // Nor one the packed form would give back with the other sign.
      {"<kuid:16777215:1>", {16777215, 1, 0}, {16777215, 1, 0}},
      {"<kuid:16777216:1>", kNull, kNull},
      {"<kuid:-16777216:1>", {-16777216, 1, 127}, {-16777216, 1, 127}},
      {"<kuid:-16777217:1>", kNull, kNull},
      {"<kuid2:16777216:2:1>", kNull, kNull},
      {"<kuid2:33554431:2:1>", kNull, kNull},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(KUID(c.text, false), c.lenient) << c.text;
    EXPECT_EQ(KUID(c.text, true), c.strict) << c.text;
  }
  EXPECT_EQ(KUID(nullptr), kNull);
}

TEST(KUIDParse, WrittenTextsParseBack) {
  // KUID(5, 6, 0) and KUID(-5, 6, 127) are written without their version, and parsing must restore
  // it from the sign of the user id.
  const KUID kuids[] = {{5, 6, 0}, {5, 6, 1}, {-5, 6, 127}, {0, 0, 0}, {16777215, 9, 127}};
  for (const KUID& k : kuids) EXPECT_EQ(KUID(k.GetString(), true), k) << k.GetString().Text();
  // The long form carries no negative user id.
  EXPECT_EQ(KUID(KUID(-3, 17, 2).GetString()), kNull);
  EXPECT_EQ(KUID(KUID().GetString()), kNull);
  EXPECT_EQ(KUID(KUID().GetLogString()), kNull);
}

TEST(KUIDText, AllForms) {
  struct Case {
    KUID kuid;
    // The version is left out where parsing would supply the same one: 0 for user 5, 127 for user
    // -5. KUID(-5, 6, 0) therefore needs the long form.
    const char *text, *html, *log, *shortText;
  } cases[] = {
      {{5, 6, 0}, "<kuid:5:6>", "&#60;kuid:5:6&#62;", "kuid 5 6", "5:6"},
      {{5, 6, 1}, "<kuid2:5:6:1>", "&#60;kuid2:5:6:1&#62;", "kuid2 5 6 1", "5:6:1"},
      {{-5, 6, 127}, "<kuid:-5:6>", "&#60;kuid:-5:6&#62;", "kuid -5 6", "-5:6"},
      {{-5, 6, 0}, "<kuid2:-5:6:0>", "&#60;kuid2:-5:6:0&#62;", "kuid2 -5 6 0", "-5:6:0"},
      {KUID(), "<NULL>", "&#60;NULL KUID&#62;", "NULLKUID", "NULLKUID"},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.kuid.GetString().Text(), c.text);
    EXPECT_STREQ(c.kuid.GetHTMLString().Text(), c.html);
    EXPECT_STREQ(c.kuid.GetLogString().Text(), c.log);
    EXPECT_STREQ(c.kuid.GetShortString(':').Text(), c.shortText);
  }
}

TEST(KUIDValue, PackedFormRoundTrips) {
  uint32_t packed = 0;
  int32_t content = 0;
  KUID(-2, 100, 3).Get64(packed, content);
  // The version fills the top 7 bits and the user id the low 25: 3 << 25 is 0x06000000, and -2 cut
  // to 25 bits is 0x01FFFFFE.
  EXPECT_EQ(packed, 0x07FFFFFEu);
  EXPECT_EQ(content, 100);
  KUID back;
  back.Set64(packed, content);
  EXPECT_EQ(back, KUID(-2, 100, 3));
  // Bit 24 is the sign of the packed user id, so 0x1000000 alone reads back as -16777216.
  const uint32_t words[2] = {(127u << 25) | 0x1000000u, 5};
  back.Set64(words);
  EXPECT_EQ(back, KUID(-16777216, 5, 127));
}

TEST(KUIDValue, SetAndConstructionRefuseWideUserIds) {
  KUID k(1, 2, 3);
  k.Set(0x2000000, 5, 1);
  EXPECT_TRUE(k.IsNull());
  k.Set(-0x2000000, 5, 1);
  EXPECT_TRUE(k.IsNull());
  // Every id that Set keeps comes back unchanged from the packed form; the others are refused.
  for (int32_t user : {16777215, 16777216, 33554431, -16777216, -16777217, -33554432, 0, -1}) {
    // Outside this range the low 25 bits would read back as another user: 16777216 as -16777216,
    // 33554431 as -1, and -16777217 as 16777215.
    const bool kept = user >= -16777216 && user <= 16777215;
    KUID set;
    set.Set(user, 5, 1);
    EXPECT_EQ(set.IsNull(), !kept) << user;
    if (!kept) continue;
    uint32_t words[2];
    set.Get64(words);
    KUID back;
    back.Set64(words);
    EXPECT_EQ(back, set) << user;
  }
  EXPECT_EQ(KUID(44), KUID(-1, 44, 127));
  EXPECT_TRUE(KUID(1, 2, 3).EqualsIgnoringVersion(KUID(1, 2, 9)));
  EXPECT_FALSE(KUID(1, 2, 3).EqualsIgnoringVersion(KUID(1, 3, 3)));

  // Static, so that the hook can count without capturing anything. It is reset because it would
  // keep its count if the test ran again in one process.
  static int asserts;
  asserts = 0;
  const auto previousHook = Brov::ExceptionHandler::SetAssertHook([](const char*, int, const char*, const char* message) {
    if (std::strcmp(message, "KUID> illegal KUID specified") == 0) ++asserts;
    return false;
  });
  EXPECT_TRUE(KUID(0x2000000, 1, 1).IsNull());
  // The earlier hook goes back before the count is checked, so later tests do not report into this
  // one.
  Brov::ExceptionHandler::SetAssertHook(previousHook);
#ifdef BROV_CHECKING
  EXPECT_EQ(asserts, 1);
#endif
}

TEST(KUIDValue, LocalUser) {
  const int32_t saved = gLocalUserID;
  for (int32_t local : {-2, -1, 500}) {
    gLocalUserID = local;
    // User -2 is local whoever is logged in; user 500 only while gLocalUserID is 500.
    EXPECT_TRUE(KUID(-2, 1, 0).IsLocalUser());
    EXPECT_EQ(KUID(500, 1, 0).IsLocalUser(), local == 500);
  }
  // Here -1 means that nobody is logged in, so a KUID of user -1 is not local although the two
  // numbers are equal.
  gLocalUserID = -1;
  EXPECT_FALSE(KUID(-1, 1, 127).IsLocalUser());
  EXPECT_FALSE(KUID(7, 1, 0).IsLocalUser());
  gLocalUserID = saved;
  EXPECT_TRUE(KUID(-2, 1, 0).IsUserMinusTwo());
}

TEST(KUIDValue, LocalUserReadWhileItChanges) {
  // One thread logs in and out while others ask: "no user" (-1) never makes a KUID local.
  const int32_t saved = gLocalUserID;
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000; ++i) gLocalUserID = (i & 1) ? -1 : 500;
    stop = true;
  });
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 2; ++r)
    readers.emplace_back([&] {
      // Its user id equals the "no user" value. A check that read the global twice could see 500
      // when asking whether anyone is logged in and -1 when comparing, and would wrongly answer
      // yes.
      const KUID none(-1, 1, 0);
      while (!stop)
        if (none.IsLocalUser()) ++wrong;
    });
  // The writer sets stop as its last act, so it is joined first. The readers must have ended
  // before the count is read and the global restored.
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(wrong, 0);
  gLocalUserID = saved;
}

TEST(KUIDStream, ContentIdFirstAndNullOnShortRead) {
  auto* buffer = new Brov::DynamicBuffer(0, 512);
  TBuffer stream(buffer, true);
  stream.Write(KUID(-2, 5, 127));
  stream.Write(KUID());
  // Each KUID is the content id and then the packed word, low byte first. KUID(-2, 5, 127) packs
  // to 0xFFFFFFFE, and the null KUID is eight 0xFF bytes.
  const uint8_t expected[16] = {0x05, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  ASSERT_EQ(buffer->GetSize(), 16u);
  EXPECT_EQ(std::memcmp(buffer->GetData(), expected, 16), 0);

  // A KUID in the last eight bytes is read in full.
  stream.Seek(0, 0);
  KUID a, b, c;
  stream.Read(a);
  stream.Read(b);
  EXPECT_EQ(a, KUID(-2, 5, 127));
  EXPECT_TRUE(b.IsNull());
  EXPECT_TRUE(stream.Eof());
  // Nothing is left to read, and the result is the null KUID.
  stream.Read(c);
  EXPECT_TRUE(c.IsNull());

  // One KUID alone, and seven bytes.
  Brov::DynamicBuffer one(0, 512);
  TBuffer oneStream(&one, false);
  oneStream.Write(KUID(12, 34, 5));
  oneStream.Seek(0, 0);
  KUID read;
  oneStream.Read(read);
  EXPECT_EQ(read, KUID(12, 34, 5));
  // Ending exactly at the last byte does not count as a short read.
  EXPECT_FALSE(oneStream.HadShortRead());

  Brov::DynamicBuffer seven(0, 512);
  TBuffer sevenStream(&seven, false);
  sevenStream.Write(expected, 7);
  sevenStream.Seek(0, 0);
  // The variable still holds 12:34:5 from the stream before, so this also shows that a short read
  // overwrites its target with null.
  sevenStream.Read(read);
  EXPECT_TRUE(read.IsNull());
  EXPECT_TRUE(sevenStream.HadShortRead());
}

}  // namespace

#include "values/KUIDSet.h"

namespace {

TEST(KUIDSet, AddsEachNonNullKUIDOnce) {
  KUIDList list;
  // Of the four adds the null and the repeat are dropped. Version 1 stays as an item of its own,
  // after version 0.
  AddKUIDToSet(KUID(1, 2, 0), list);
  AddKUIDToSet(KUID(), list);
  AddKUIDToSet(KUID(1, 2, 1), list);
  AddKUIDToSet(KUID(1, 2, 0), list);
  ASSERT_EQ(list.Count(), 2u);
  auto it = list.Begin();
  EXPECT_EQ(*it.item, KUID(1, 2, 0));
  ++it;
  EXPECT_EQ(*it.item, KUID(1, 2, 1));
}

}  // namespace

namespace {

// The table holds pointers to these records and takes the key from the member named in KUIDKey.
struct KUIDRecord {
  KUID kuid;
};

TEST(KUIDKey, HashAndBucketsOfTheEngineTable) {
  // Worked out by hand: (id << 5) ^ user ^ version, in 32 bits.
  EXPECT_EQ(KUIDHash(KUID(1, 2, 0)), 65u);                 // 64 ^ 1
  EXPECT_EQ(KUIDHash(KUID(-1, -1, 127)), 0x60u);           // 0xFFFFFFE0 ^ 0xFFFFFFFF = 0x1F, ^ 0x7F
  // Negative user ids mix in as their unsigned form.
  EXPECT_EQ(KUIDHash(KUID(-2, 0, 1)), 0xFFFFFFFFu);        // 0xFFFFFFFE ^ 1

  using Table = Brov::HashTable<KUIDRecord*, KUIDKey<KUIDRecord, &KUIDRecord::kuid>>;
  // With 97 buckets a hash of 65 is also the bucket number. The record that differs in version
  // hashes to 64, the twin to 65 again.
  Table table(97);
  KUIDRecord a{KUID(1, 2, 0)}, sameButVersion{KUID(1, 2, 1)}, twin{KUID(1, 2, 0)};
  EXPECT_EQ(table.Insert(&a).GetBucket(), 65u);
  table.Insert(&sameButVersion);
  table.InsertGrouped(&twin);
  // Two records now share this key, and Find gives the one that InsertGrouped added last.
  EXPECT_EQ(*table.Find(KUID(1, 2, 0)), &twin);
  EXPECT_EQ(*table.Find(KUID(1, 2, 1)), &sameButVersion);
  EXPECT_TRUE(table.Find(KUID(2, 2, 0)) == table.End());
}

}  // namespace
