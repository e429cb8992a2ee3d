// The download service's asset-list client: its stored state, the update search and its
// schedule, the asset-list downloads and their failures, against the community test server.
#include <atomic>
#include <string>
#include <thread>

#include "DownloadTask.h"
#include "ResourceTestSupport.h"
#include "ServiceTestSupport.h"
#include "Wait.h"
#include "database/KELDatabase.h"
#include "gtest/gtest.h"
#include "service/KELDescriptionRequester.h"
#include "service/KELHaulmark.h"
#include "text/URI.h"

using ResourceTest::FromHex;
using ResourceTest::MemoryStream;

namespace {

// format 1, "ts1", time 1000, two addresses.
const char* kStored =
    "01 00 00 00  04 00 00 00 74 73 31 00  e8 03 00 00 00 00 00 00  02 00 00 00"
    "10 00 00 00 68 74 74 70 3a 2f 2f 68 2f 61 2e 67 7a 2f 31 00"  // "http://h/a.gz/1"
    "0d 00 00 00 66 74 70 3a 2f 2f 68 2f 62 2e 67 7a 00";           // "ftp://h/b.gz"

}  // namespace

TEST(Haulmark, StoredFormReadsAndWritesTheSameBytes) {
  ServiceTest::FerroxLogWatch log;
  const std::vector<uint8_t> stored = FromHex(kStored);
  MemoryStream in(stored);
  ASSERT_TRUE(KELHaulmark::Read(in.stream));
  EXPECT_EQ(KELHaulmark::GetLastReceivedFile(), "ts1");
  EXPECT_EQ(KELHaulmark::GetLastUpdateTime(), 1000u);
  EXPECT_EQ(KELHaulmark::GetQueue(), (std::vector<std::string>{"http://h/a.gz/1", "ftp://h/b.gz"}));
  EXPECT_TRUE(log.Contains("KELHaulmark::Read> queued urls: 2"));
  EXPECT_TRUE(log.Contains("KELHaulmark::Read> queued url: ftp://h/b.gz"));
  MemoryStream out;
  KELHaulmark::Write(out.stream);
  EXPECT_EQ(out.Bytes(), stored);
  EXPECT_TRUE(log.Contains("KELHaulmark::Write> 2"));

  // Cleared, it writes the empty state.
  KELHaulmark::Clear();
  // The empty state is 21 bytes: format 1, an empty text of length 1 that holds just its zero
  // byte, an eight-byte time of 0 and a count of 0.
  MemoryStream empty;
  KELHaulmark::Write(empty.stream);
  EXPECT_EQ(empty.Bytes(), FromHex("01 00 00 00  01 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00"));
}

// In order, the cases are an unknown format, a time far in the future (2^48 - 1), an address count
// of ffffffff with only four bytes after it, and an address of length 5 with only two bytes left.
// Only the future time is corrected and the state accepted; the others make Read fail. An empty
// `line` means no log text is checked.
TEST(Haulmark, RefusedAndCorrectedStoredStates) {
  const struct {
    const char* hex;
    bool read;
    const char* line;
  } cases[] = {
      {"02 00 00 00  01 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00", false,
       "KELHaulmark::Read> unknown file format version 2"},
      {"01 00 00 00  01 00 00 00 00  ff ff ff ff ff ff 00 00  00 00 00 00", true,
       "KELHaulmark::Read> future-dated timestamp, resetting"},
      {"01 00 00 00  01 00 00 00 00  00 00 00 00 00 00 00 00  ff ff ff ff  05 00 00 00", false, ""},
      {"01 00 00 00  01 00 00 00 00  00 00 00 00 00 00 00 00  02 00 00 00  05 00 00 00 61 62", false, ""},
  };
  for (const auto& c : cases) {
    // Each case starts from a good state with two queued addresses, so an empty queue afterwards
    // shows that Read discarded the old state and not merely that nothing was there.
    MemoryStream seed(FromHex(kStored));
    ASSERT_TRUE(KELHaulmark::Read(seed.stream));
    ServiceTest::FerroxLogWatch log;
    MemoryStream in(FromHex(c.hex));
    EXPECT_EQ(KELHaulmark::Read(in.stream), c.read) << c.hex;
    if (*c.line) {
      EXPECT_TRUE(log.Contains(c.line)) << c.hex;
    }
    EXPECT_TRUE(KELHaulmark::GetQueue().empty()) << c.hex;
    if (c.read) {
      EXPECT_EQ(KELHaulmark::GetLastUpdateTime(), 0u);
    }
  }
  KELHaulmark::Clear();
}

// A reply is taken as a whole or not at all: the first case lists a file, yet without a timestamp
// nothing is queued. The last case passes its length explicitly because the bytes include a zero,
// which would otherwise end the text early.
TEST(Haulmark, SearchRepliesThatChangeNothing) {
  ResourceTest::TempRoot root;
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"no timestamp", "files\n{\n  0 \"http://h/x.gz\"\n}\n"},
      {"timestamp too long to send back", "timestamp \"" + std::string(151, 't') + "\"\n"},
      {"not a reply", std::string("\x1f\x8b\x08\x00", 4)},
  };
  for (const auto& c : cases) {
    // The client's state is shared by the whole program, so each case clears what an earlier one
    // or another test may have left.
    KELHaulmark::Clear();
    const std::string path = root / "reply.php";
    NetTest::WriteWholeFile(path, c.text);
    ServiceTest::FerroxLogWatch log;
    KELHaulmark::ParseSearchResults("reply.php", path.c_str());
    EXPECT_TRUE(log.Contains("KELHaulmark::ParseSearchResults> bad data in '" + path + "'")) << c.name;
    EXPECT_EQ(KELHaulmark::GetLastUpdateTime(), 0u) << c.name;
    EXPECT_TRUE(KELHaulmark::GetQueue().empty()) << c.name;
  }
}

TEST(Haulmark, WithoutADownloadManagerTheStepsAndRequestsDoNothing) {
  // The test rests on this: with a manager left over from another test, the calls below could
  // start real transfers.
  ASSERT_EQ(gDownloadManager, nullptr);
  EXPECT_FALSE(KELHaulmark::RequestAssetUpdate());
  KELHaulmark::Idle();
  KELHaulmark::BeginAssetUpdateSearch();
  EXPECT_EQ(KELHaulmark::GetUpdateSearchTask(), nullptr);
  KELHaulmark::Close();
  EXPECT_EQ(KELHaulmark::GetAssetListTask(), nullptr);
  // The requesters ask nothing and reset as usual.
  KELDescriptionRequester requester;
  requester.Request(KUID("<kuid:100:1>", true));
  requester.Idle();
  EXPECT_EQ(requester.GetQueryTask(), nullptr);
  // A request that could not be sent is not counted as asked, so the same KUID may still be
  // requested later.
  EXPECT_FALSE(requester.WasRequested(KUID("<kuid:100:1>", true)));
  requester.Reset();
}

namespace {

// The value after "=" is empty for a client that has received nothing yet, so the first search
// uses this path as it stands; later ones append the escaped timestamp.
constexpr const char* kSearch = "/games/gamefiles/ferrox/scripts/RecordManager/client.php?LASTRECEIVEDFILE=";

// Runs the client against the test server with an open database. The static helpers build replies
// and read the index; the two Done methods read the client's shared state.
class HaulmarkService : public ServiceTest::ServiceTest {
 protected:
  // A search reply with the timestamp and these addresses.
  static std::string SearchReply(const std::string& timestamp, const std::vector<std::string>& files) {
    std::string text = "timestamp \"" + timestamp + "\"\nfiles\n{\n";
    for (size_t i = 0; i < files.size(); ++i) text += "  " + std::to_string(i) + " \"" + files[i] + "\"\n";
    return text + "}\n";
  }
  // An asset list of one asset, served without the log-in.
  std::string ServeList(const std::string& name, const std::string& kuid) {
    const std::string path = WriteGzip(name, kuid + " BR 1200 Asset " + name + "\n");
    SetReply("/lists/" + name, ::ServiceTest::Reply{200, "", path, true});
    return Site("/lists/" + name);
  }
  // False both for an asset that is not in the index and for one whose record lacks the
  // download-service flag.
  static bool OnService(const char* kuid) {
    AssetIndexRec* record = KELGetAssetIndex().LookUp(KUID(kuid, true));
    return record && (record->flags0.Get() & AssetIndexRec::ON_DOWNLOAD_SERVICE);
  }
  // Also true before a search has started, as ListsDone is before anything is queued. Waits
  // therefore pair them with an effect of the work, such as a new timestamp or an asset in the
  // index.
  bool SearchDone() { return !KELHaulmark::GetUpdateSearchTask(); }
  bool ListsDone() { return KELHaulmark::GetQueue().empty() && !KELHaulmark::GetAssetListTask(); }
};

}  // namespace

TEST_F(HaulmarkService, ASearchQueuesNewListsAndEachIsParsedInTurn) {
  // The timestamp holds what a query value cannot carry as it stands.
  const std::string stamp = "a b&c#d%e";
  const std::string one = ServeList("one.gz", "<kuid:100:1>");
  const std::string two = ServeList("two.gz", "<kuid:100:2>");
  // Four entries, of which two are to be fetched: `one` appears twice and the last is a local
  // file. The log still counts all 4.
  SetReply(kSearch, ::ServiceTest::Body(SearchReply(stamp, {one, two, one, "file:///etc/passwd"})));

  // The result tells whether a search is running: false here, where the request is only noted, and
  // true below once the task exists.
  EXPECT_FALSE(KELHaulmark::RequestAssetUpdate());
  ASSERT_TRUE(TickUntil([] { return KELHaulmark::GetUpdateSearchTask() != nullptr; }));
  EXPECT_TRUE(KELHaulmark::RequestAssetUpdate());
  ASSERT_TRUE(TickUntil([&] { return SearchDone() && ListsDone() && OnService("<kuid:100:2>"); }));
  EXPECT_TRUE(OnService("<kuid:100:1>"));
  EXPECT_TRUE(log->Contains("KELHaulmark::ParseSearchResults> 4 files"));
  EXPECT_EQ(KELHaulmark::GetLastReceivedFile(), stamp);
  EXPECT_EQ(KELHaulmark::GetLastUpdateTime(), kNow);
  // One list at a time, oldest first, the repeated address once, the local file never.
  EXPECT_EQ(Requests("/lists/"), (std::vector<std::string>{"/lists/one.gz", "/lists/two.gz"}));
  EXPECT_TRUE(log->Contains("KELHaulmark::Idle> Parsing asset list '" + one + "'."));

  // Within six hours another request starts no search.
  EXPECT_FALSE(KELHaulmark::RequestAssetUpdate());
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_TRUE(log->Contains("KELHaulmark::BeginAssetUpdateSearch> too soon for auto-update"));
  EXPECT_EQ(Requests("client.php").size(), 1u);
  EXPECT_EQ(Requests("client.php")[0], kSearch);

  // Six hours later the next search sends the timestamp, encoded.
  const std::string again = std::string(kSearch) + URIEscapeAll(stamp.c_str()).Text();
  // Unescaped, the "&" in the stamp would end the query value and the "#" would end the query, so
  // the server would see only part of the timestamp.
  SetReply(again, ::ServiceTest::Body(SearchReply("ts2", {})));
  running->clock.SetCalendarSeconds(kNow + KELHaulmark::kUpdateInterval);
  KELHaulmark::RequestAssetUpdate();
  // SearchDone holds even before the new search begins; the change to "ts2" is what proves that
  // its reply was parsed.
  ASSERT_TRUE(TickUntil([&] { return SearchDone() && KELHaulmark::GetLastReceivedFile() == "ts2"; }));
  ASSERT_EQ(Requests("client.php").size(), 2u);
  EXPECT_EQ(Requests("client.php")[1], again);
}

TEST_F(HaulmarkService, FailuresAreRetriedAfterTwoMinutes) {
  SetReply(kSearch, ::ServiceTest::Body("error", 500));
  KELHaulmark::RequestAssetUpdate();
  // A retry time above zero shows that the step has seen the failure and scheduled the next
  // attempt.
  ASSERT_TRUE(TickUntil([] { return KELHaulmark::GetRetryTime() > 0.0f; }));
  EXPECT_TRUE(log->Contains("KELHaulmark::Idle> Asset update failed '" + Site(kSearch) +
                            "'. Retrying in 2 minutes."));
  // The request outlives the failure, so the retry needs no new call to RequestAssetUpdate.
  EXPECT_TRUE(KELHaulmark::IsUpdateRequested());

  // No new search before the two minutes are over; then a reply without a timestamp.
  SetReply(kSearch, ::ServiceTest::Body("files\n{\n  0 \"" + Site("/lists/x.gz") + "\"\n}\n"));
  // 119 seconds is one short of the delay, and five steps must send nothing; the 2 seconds added
  // below make 121 and let the search go.
  running->Wait(119);
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Requests("client.php").size(), 1u);
  running->Wait(2);
  // The server logs a request before the client has handled its reply, so the count alone would
  // let the checks below run too early.
  ASSERT_TRUE(TickUntil([&] { return Requests("client.php").size() == 2 && SearchDone(); }));
  EXPECT_TRUE(log->Contains("KELHaulmark::ParseSearchResults> bad data in '"));
  EXPECT_TRUE(KELHaulmark::GetQueue().empty());
  EXPECT_EQ(KELHaulmark::GetLastUpdateTime(), 0u);

  // A list that fails stays at the head of the queue until it is fetched.
  const std::string good = ServeList("good.gz", "<kuid:200:1>");
  const std::string missing = Site("/lists/missing.gz");
  SetReply(kSearch, ::ServiceTest::Body(SearchReply("t", {missing, good})));
  running->clock.SetCalendarSeconds(kNow);
  KELHaulmark::RequestAssetUpdate();
  ASSERT_TRUE(TickUntil([&] { return log->Contains("KELHaulmark::Idle> Failed download of '" + missing); }));
  EXPECT_TRUE(log->Contains("'. Retrying in 2 minutes."));
  // The failed list keeps its place and holds back the one behind it; the single list request
  // counted below shows that `good` was not fetched ahead of it.
  EXPECT_EQ(KELHaulmark::GetQueue(), (std::vector<std::string>{missing, good}));
  for (int i = 0; i < 5; ++i) Tick();
  EXPECT_EQ(Requests("/lists/").size(), 1u);
  ServeList("missing.gz", "<kuid:200:2>");
  running->Wait(121);
  // Lists are handled in order, so once the asset of `good` is in the index, the list before it
  // has been parsed too.
  ASSERT_TRUE(TickUntil([&] { return ListsDone() && OnService("<kuid:200:1>"); }));
  EXPECT_TRUE(OnService("<kuid:200:2>"));
  EXPECT_EQ(Requests("/lists/"),
            (std::vector<std::string>{"/lists/missing.gz", "/lists/missing.gz", "/lists/good.gz"}));
}

TEST_F(HaulmarkService, AnInterruptedUpdateResumesAfterARestart) {
  const std::string one = ServeList("1.gz", "<kuid:300:1>");
  const std::string two = Site("/lists/2.gz");
  const std::string three = Site("/lists/3.gz");
  // Only the first list has a reply set; 2.gz and 3.gz get theirs after the restart, which is what
  // makes the update stop halfway.
  SetReply(kSearch, ::ServiceTest::Body(SearchReply("t3", {one, two, three})));
  KELHaulmark::RequestAssetUpdate();
  // The first list is parsed, the second fails: the program closes then.
  ASSERT_TRUE(TickUntil([&] { return log->Contains("Failed download of '" + two); }));
  EXPECT_TRUE(OnService("<kuid:300:1>"));
  KELCloseDatabase();
  // Closing empties the queue in memory. The unfinished part was stored with the database, as the
  // reopened one shows by returning `two` and `three` without the parsed `one`.
  EXPECT_TRUE(KELHaulmark::GetQueue().empty());

  ServeList("2.gz", "<kuid:300:2>");
  ServeList("3.gz", "<kuid:300:3>");
  DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(DataRoot()));
  EXPECT_EQ(KELHaulmark::GetQueue(), (std::vector<std::string>{two, three}));
  EXPECT_EQ(KELHaulmark::GetLastReceivedFile(), "t3");
  // Longer than the two-minute retry delay, so the fetch may start whether or not that delay
  // outlived the close.
  running->Wait(121);
  ASSERT_TRUE(TickUntil([&] { return ListsDone() && OnService("<kuid:300:3>"); }));
  EXPECT_EQ(Requests("/lists/"),
            (std::vector<std::string>{"/lists/1.gz", "/lists/2.gz", "/lists/2.gz", "/lists/3.gz"}));
}

// Another thread holds the database lock while the step runs. The step must return without waiting
// for it: this thread sets `release` only after its five calls, so a step that blocked would hang
// the test.
TEST_F(HaulmarkService, TheStepWaitsForTheDatabase) {
  SetReply(kSearch, ::ServiceTest::Body(SearchReply("t", {})));
  std::atomic<bool> held{false}, release{false};
  std::thread holder([&] {
    KELDatabaseLock lock(true, false);
    held = true;
    while (!release) platform::SleepMilliseconds(1);
  });
  // FAIL returns from the test, and destroying a thread that is still joinable ends the program.
  // The holder is therefore released and joined first, which also keeps the locals it uses by
  // reference alive.
  if (!testsupport::WaitUntil([&] { return held.load(); })) {
    release = true;
    holder.join();
    FAIL() << "the database lock was not taken";
  }
  KELHaulmark::RequestAssetUpdate();
  for (int i = 0; i < 5; ++i) KELHaulmark::Idle();
  EXPECT_EQ(KELHaulmark::GetUpdateSearchTask(), nullptr);
  release = true;
  holder.join();
  // No second request is made: the one noted while the lock was held is carried out once the lock
  // is free.
  ASSERT_TRUE(TickUntil([] { return KELHaulmark::GetLastReceivedFile() == "t"; }));
}
