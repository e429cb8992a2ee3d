// The author profiles: names of user ids, bindings, look-ups by name, the stored table and the
// requests to the download service.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "DownloadTask.h"
#include "ResourceTestSupport.h"
#include "ServiceTestSupport.h"
#include "database/KELDatabase.h"
#include "gtest/gtest.h"
#include "search/KELAuthorNames.h"
#include "service/KELProfileTable.h"

using ResourceTest::FromHex;
using ResourceTest::MemoryStream;

namespace {

std::string Name(KELProfileTable& table, int32_t id) { return table.GetAuthorName(id).Text(); }

struct Entry {
  std::string name;
  int32_t profileID, userID;
  bool operator==(const Entry& o) const { return name == o.name && profileID == o.profileID && userID == o.userID; }
};

std::vector<Entry> Entries(const KELAuthorTable& table) {
  std::vector<Entry> out;
  for (const KELAuthorEntry& e : table.GetEntries()) out.push_back({e.name, e.profileID, e.userID});
  return out;
}

}  // namespace

TEST(ProfileTable, AuthorNamesOfFixedBoundAndUnknownIds) {
  KELProfileTable table;
  ASSERT_TRUE(table.BindProfileName(5, "railfan", 777));
  const struct {
    int32_t id;
    const char* name;
  } cases[] = {{0, "-"}, {-2, "unknown"}, {-1, "Velquin"}, {-5, "Velquin"}, {777, "railfan"}, {12345, "#12345"}};
  for (const auto& c : cases) EXPECT_EQ(Name(table, c.id), c.name) << c.id;
  // Only the unknown positive id waits for a request, once.
  EXPECT_EQ(Name(table, 12345), "#12345");
  EXPECT_EQ(table.GetRequestQueue(), std::deque<int32_t>{12345});
  EXPECT_TRUE(table.IsRequested(12345));
}

TEST(ProfileTable, FortyUnknownIdsNeverQueueMoreThan33) {
  KELProfileTable table;
  for (int32_t id = 1; id <= 40; ++id) {
    EXPECT_EQ(Name(table, id), "#" + std::to_string(id));
    EXPECT_LE(table.GetRequestQueue().size(), 33u);
  }
  const std::deque<int32_t> queue = table.GetRequestQueue();
  ASSERT_EQ(queue.size(), 33u);
  EXPECT_EQ(queue.front(), 8);
  EXPECT_EQ(queue.back(), 40);
  // A dropped id may be asked for again.
  EXPECT_FALSE(table.IsRequested(1));
  Name(table, 1);
  EXPECT_EQ(table.GetRequestQueue().back(), 1);
}

TEST(ProfileTable, Bindings) {
  KELProfileTable table;
  KELGetAssetIndex().TakePendingChangeFlags();
  ASSERT_TRUE(table.BindProfileName(77, "railfan", 12345));
  EXPECT_NE(KELGetAssetIndex().TakePendingChangeFlags() & 4u, 0u);
  // The same profile again without a user id keeps the one it had.
  ASSERT_TRUE(table.BindProfileName(77, "railfan2", 0));
  EXPECT_EQ(Entries(table), (std::vector<Entry>{{"railfan2", 77, 12345}}));
  // A name another profile holds replaces that entry; the user id moves to the newest binding.
  ASSERT_TRUE(table.BindProfileName(80, "shunter", 500));
  ASSERT_TRUE(table.BindProfileName(81, "RAILFAN2", 12345));
  EXPECT_EQ(Entries(table), (std::vector<Entry>{{"shunter", 80, 500}, {"RAILFAN2", 81, 12345}}));
  EXPECT_EQ(Name(table, 500), "shunter");
  ASSERT_TRUE(table.BindProfileName(82, "other", 500));
  EXPECT_EQ(Entries(table), (std::vector<Entry>{{"shunter", 80, 0}, {"RAILFAN2", 81, 12345}, {"other", 82, 500}}));
  // Author names follow every binding.
  EXPECT_EQ(Name(table, 500), "other");
  EXPECT_EQ(Name(table, 12345), "RAILFAN2");
  // Refused bindings change nothing and mark nothing.
  KELGetAssetIndex().TakePendingChangeFlags();
  EXPECT_FALSE(table.BindProfileName(-1, "x", 1));
  EXPECT_FALSE(table.BindProfileName(90, "", 1));
  EXPECT_EQ(Entries(table).size(), 3u);
  EXPECT_EQ(KELGetAssetIndex().TakePendingChangeFlags(), 0u);
  // A binding ends the wait for its user id.
  Name(table, 4242);
  ASSERT_TRUE(table.BindProfileName(91, "late", 4242));
  EXPECT_TRUE(table.GetRequestQueue().empty());
  EXPECT_FALSE(table.IsRequested(4242));
}

TEST(ProfileTable, UserIdsOfTexts) {
  KELProfileTable table;
  table.BindProfileName(1, "Railfan", 321);
  table.BindProfileName(2, "#0", 654);
  const struct {
    const char* text;
    int32_t id;
  } cases[] = {{"", 0}, {"#12345", 12345}, {"railfan", 321}, {"RAILFAN", 321}, {"#0", 654}, {"#", 0}, {"nobody", 0}};
  for (const auto& c : cases) EXPECT_EQ(table.GetUserID(c.text), c.id) << c.text;
  KELProfileTable empty;
  EXPECT_EQ(empty.GetUserID("#0"), 0);
}

// A stored table may hold thousands of names, the same name in several cases among them: a name
// answers the user id of its first entry, and a binding that moves or drops entries is seen by
// the next look-up.
TEST(ProfileTable, UserIdsAmongThousandsOfStoredNames) {
  constexpr uint32_t kEntries = 3000;
  std::vector<uint8_t> stored;
  auto put = [&](uint32_t word) {
    for (int b = 0; b < 4; ++b) stored.push_back(static_cast<uint8_t>(word >> (8 * b)));
  };
  put(0);
  put(kEntries);
  for (uint32_t i = 0; i < kEntries; ++i) {
    // Entry i names author i / 2, the second of each pair in capitals.
    std::string name = "author" + std::to_string(i / 2);
    if (i % 2) name = "AUTHOR" + std::to_string(i / 2);
    put(static_cast<uint32_t>(name.size() + 1));
    stored.insert(stored.end(), name.begin(), name.end());
    stored.push_back(0);
    put(i + 1);       // profile id
    put(1000 + i);    // user id
  }
  KELProfileTable table;
  MemoryStream in(stored);
  ASSERT_TRUE(table.Read(in.stream));
  for (uint32_t a = 0; a < kEntries / 2; ++a)
    ASSERT_EQ(table.GetUserID(("Author" + std::to_string(a)).c_str()), int32_t(1000 + 2 * a)) << a;
  EXPECT_EQ(table.GetUserID("author"), 0);
  EXPECT_EQ(table.GetUserID(("author" + std::to_string(kEntries)).c_str()), 0);

  // Profile 1 (author0's first entry) takes another name: the capital entry answers author0 now.
  ASSERT_TRUE(table.BindProfileName(1, "renamed", 0));
  EXPECT_EQ(table.GetUserID("author0"), 1001);
  EXPECT_EQ(table.GetUserID("RENAMED"), 1000);
  // A new profile of an existing name replaces that name's first entry, at the end of the list.
  ASSERT_TRUE(table.BindProfileName(9999, "Author7", 55));
  EXPECT_EQ(table.GetUserID("author7"), 1015);
}

TEST(ProfileTable, StoredForm) {
  KELProfileTable table;
  table.BindProfileName(77, "ts1", 12345);
  MemoryStream out;
  table.Write(out.stream);
  const std::vector<uint8_t> stored = FromHex(
      "00 00 00 00  01 00 00 00"
      "04 00 00 00 74 73 31 00  4d 00 00 00  39 30 00 00");
  EXPECT_EQ(out.Bytes(), stored);
  KELProfileTable back;
  MemoryStream in(stored);
  ASSERT_TRUE(back.Read(in.stream));
  EXPECT_EQ(Entries(back), (std::vector<Entry>{{"ts1", 77, 12345}}));
  MemoryStream again;
  back.Write(again.stream);
  EXPECT_EQ(again.Bytes(), stored);

  // Refused tables leave the table empty.
  const char* refused[] = {
      "01 00 00 00  00 00 00 00",                                    // another version
      "00 00 00 00  ff ff ff ff  04 00 00 00 74 73 31 00",           // a count the bytes cannot hold
      "00 00 00 00  01 00 00 00  04 00 00 00 74 73 31 00  ff ff ff ff 01 00 00 00",  // profile id -1
      "00 00 00 00  01 00 00 00  00 00 00 00  05 00 00 00 ff ff ff ff",  // no name, user id -1
      "00 00 00 00  01 00 00 00  04 00 00 00 74 73",                 // cut short
  };
  for (const char* hex : refused) {
    KELProfileTable t;
    t.BindProfileName(1, "kept?", 1);
    MemoryStream bad(FromHex(hex));
    EXPECT_FALSE(t.Read(bad.stream)) << hex;
    EXPECT_TRUE(t.GetEntries().empty()) << hex;
  }
}

TEST(ProfileTable, WithoutADownloadManagerOnlyTheRequestStepIsIdle) {
  ASSERT_EQ(gDownloadManager, nullptr);
  KELProfileTable table;
  Name(table, 99);
  table.Idle();
  EXPECT_EQ(table.GetRequest(), nullptr);
  EXPECT_EQ(table.GetRequestQueue().size(), 1u);
  table.Clear();
  EXPECT_TRUE(table.GetRequestQueue().empty());
  EXPECT_FALSE(table.IsRequested(99));
}

namespace {
class ProfileRequests : public ServiceTest::ServiceTest {};

std::string ProfilePath(int32_t id) {
  return "/games/gamefiles/ferrox/scripts/profile_details.php?SearchCriteria=" + std::to_string(id);
}
}  // namespace

TEST_F(ProfileRequests, RepliesBindNamesOneRequestAtATime) {
  KELProfileTable& table = KELGetProfileTable();
  SetReply(ProfilePath(12345), ::ServiceTest::Body("0\n{\n  result \"\"\n  profileid 77\n  userid 12345\n  username \"railfan\"\n}\n"));
  SetReply(ProfilePath(222), ::ServiceTest::Body("error \"no such user\"\n0\n{\n  result \"\"\n  profileid 9\n  userid 222\n  username \"x\"\n}\n"));
  SetReply(ProfilePath(333), ::ServiceTest::Body("oops", 500));
  EXPECT_EQ(Name(table, 12345), "#12345");
  EXPECT_EQ(Name(table, 222), "#222");
  EXPECT_EQ(Name(table, 333), "#333");

  // Look-ups on another thread while the idle step runs the requests.
  std::atomic<bool> stop{false};
  std::thread reader([&] {
    for (int32_t i = 0; !stop; i = (i + 1) % 10) {
      table.GetAuthorName(1000 + i);
      table.GetUserID("railfan");
    }
  });
  const bool bound = TickUntil([&] {
    return Name(table, 12345) == "railfan" && Requests("SearchCriteria=333").size() == 1 && !table.GetRequest();
  });
  stop = true;
  reader.join();
  ASSERT_TRUE(bound);
  EXPECT_EQ(table.GetUserID("RailFan"), 12345);
  // The database's author queries are answered by the same table.
  Brov::PString author;
  EXPECT_TRUE(KELGetAuthorName(12345, author));
  EXPECT_STREQ(author.Text(), "railfan");
  int32_t id = 0;
  EXPECT_TRUE(KELGetAuthorID(Brov::PString("RAILFAN"), id));
  EXPECT_EQ(id, 12345);
  // The "error" reply bound nothing; failed ids are not asked again until the table is cleared.
  EXPECT_EQ(Name(table, 222), "#222");
  EXPECT_EQ(Name(table, 333), "#333");
  ASSERT_TRUE(TickUntil([&] { return table.GetRequestQueue().empty() && !table.GetRequest(); }));
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Requests("SearchCriteria=222").size(), 1u);
  EXPECT_EQ(Requests("SearchCriteria=12345").size(), 1u);
  EXPECT_EQ(Requests("SearchCriteria=12345")[0], ProfilePath(12345));
  // Every request was closed: the manager retires all its tasks.
  EXPECT_TRUE(NetTest::WaitFor([&] {
    manager->Idle();
    return manager->GetTaskCount() == 0;
  }));
}
