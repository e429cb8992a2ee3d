// Uploading assets against the community test server playing the download service: the form
// the service receives, its answers, the refusals that send nothing, and the transfer's ends.
#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "AssetDataRoot.h"
#include "ServiceTestSupport.h"
#include "Wait.h"
#include "database/KELDatabase.h"
#include "files/TFile.h"
#include "gtest/gtest.h"
#include "log/ResultsLog.h"
#include "packages/ContentPackage.h"
#include "packages/KELAssetPackaging.h"
#include "properties/FerroxPropertyAssetID.h"

namespace {

constexpr const char* kUpload = "/games/gamefiles/ferrox/scripts/HMK_CDP_upload.php";
// The first number is the user: 1234 is made the local user in SetUp, so kOthers, with 77, stands
// for somebody else's asset. The second number matches the kuid text given to Asset.
const KUID kMine(1234, 500, 0);
const KUID kMine2(1234, 501, 0);
const KUID kBuiltIn(1234, 502, 0);
const KUID kOthers(77, 503, 0);

// One result of an upload. The context is the asset the entry is about, or a null KUID when the
// entry names none.
struct LogEntry {
  int32_t type;
  std::string text;
  KUID context;
};

// Gives each test four indexed assets: two plain ones of the local user, one flagged as built in
// and one of another user. A test sets the server's behaviour with Behave, uploads with Run, and
// then checks both the returned entries and the files the server left in the test folder.
class Upload : public ServiceTest::ServiceTest {
 protected:
  void SetUp() override {
    ServiceTest::SetUp();
    // A fatal assertion in the base SetUp ends only that function, so it has to be asked about
    // here before the database is used.
    if (HasFatalFailure()) return;
    savedUser = gLocalUserID.load();
    gLocalUserID.store(1234);
    Asset("mine", "<kuid:1234:500>");
    Asset("mine2", "<kuid:1234:501>");
    Asset("builtin", "<kuid:1234:502>");
    Asset("others", "<kuid:77:503>");
    // The same holds for the assertion inside Asset: without this check a failed parse would go on
    // to the look-up below.
    if (HasFatalFailure()) return;
    KELDatabaseLock lock(true);
    AssetIndexRec* builtIn = KELGetAssetIndex().LookUp(kBuiltIn);
    ASSERT_NE(builtIn, nullptr);
    // The flag is set in the index record itself; the asset's folder and config.txt look like
    // those of the others.
    builtIn->flags1.Put(AssetIndexRec::BUILT_IN, true);
  }
  void TearDown() override {
    gLocalUserID.store(savedUser);
    ServiceTest::TearDown();
  }
  void Asset(const std::string& folder, const std::string& kuid) {
    const std::string path = DataRoot() + "/local/" + folder;
    fixtures::WriteBytes(path + "/config.txt",
                         fixtures::ConfigText({"kuid " + kuid, "kind scenery", "username \"" + folder + "\""}));
    fixtures::WriteBytes(path + "/body.im", folder + " body");
    // The files are written first and the lock is taken just for the parse, which puts the folder
    // into the index.
    KELDatabaseLock lock(true);
    ASSERT_TRUE(KELGetAssetIndex().ParseAsset(nullptr, ("local/" + folder).c_str(), 1));
  }
  void Behave(const std::string& json) { NetTest::WriteWholeFile(root.File("upload.json"), json); }
  // Uploads the assets in the given order and returns the log entries in the order they were
  // reported. The entries are read as soon as KELUploadAsset returns, so the call is expected to
  // last until the transfer has ended.
  std::vector<LogEntry> Run(const std::vector<KUID>& kuids) {
    KUIDList list;
    for (const KUID& k : kuids) list.Add(k);
    ResultsLog results;
    KELUploadAsset(list, results);
    std::vector<LogEntry> out;
    for (uint32_t i = 0; i < results.GetEntryCount(); ++i) {
      ResultsLog::Entry e;
      results.GetEntry(i, e);
      // The cast gives null for an entry without an asset object, which then gets the null KUID.
      auto* asset = dynamic_cast<FerroxPropertyAssetID*>(e.object.Get());
      out.push_back({e.type, e.text.Text(), asset ? asset->GetKUID() : KUID()});
    }
    return out;
  }
  // The fields of the n-th upload the server saw: name, file name, value (or size).
  std::vector<std::vector<std::string>> Fields(int n) {
    std::ifstream in(root.File("upload-" + std::to_string(n) + ".txt"));
    std::vector<std::vector<std::string>> out;
    for (std::string line; std::getline(in, line);) {
      std::vector<std::string> columns;
      std::stringstream split(line);
      for (std::string c; std::getline(split, c, '\t');) columns.push_back(c);
      // Splitting drops an empty last column: "UL_File", a tab and "upload.cdp" give two columns.
      // Filling up to three lets tests index and compare every row alike.
      columns.resize(3);
      out.push_back(columns);
    }
    return out;
  }
  // The server's record of the n-th upload, counted from 1, shows that the post arrived.
  bool Sent(int n) { return std::filesystem::exists(root.File("upload-" + std::to_string(n) + ".txt")); }
  size_t Count(const std::vector<LogEntry>& entries, const std::string& key) {
    size_t n = 0;
    // Searching backwards from position 0 can match only at the start, so this counts the entries
    // that begin with the key.
    for (const LogEntry& e : entries) n += e.text.rfind(key, 0) == 0;
    return n;
  }
  int32_t savedUser = 0;
};

TEST_F(Upload, OnePostWithTheFormAndOneCompletionPerAsset) {
  Behave(R"({"status": 200, "body": "message \"thanks\"\r\n"})");
  // Listed against the order of their numbers, so the context checks below show that completions
  // follow the list.
  const std::vector<LogEntry> entries = Run({kMine2, kMine});
  ASSERT_EQ(entries.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(entries[i].type, ResultsLog::kInformation);
    EXPECT_EQ(entries[i].text.rfind("$kel_upload_complete", 0), 0u) << entries[i].text;
  }
  EXPECT_EQ(entries[0].context, kMine2);
  EXPECT_EQ(entries[1].context, kMine);
  EXPECT_EQ(Requests(kUpload).size(), 1u);
  // Both assets travel in one post, so there is no second record.
  EXPECT_FALSE(Sent(2));

  const std::vector<std::vector<std::string>> expected = {
      {"UL_LanguageID", "", "EN"}, {"UL_PreviewArea", "", "1"}, {"Agreetotext", "", "1"}, {"UL_ProductID", "", "5"},
      {"UL_UploadType", "", "INSERT"}, {"ProfileGroupID", "", "0"}};
  const std::vector<std::vector<std::string>> fields = Fields(1);
  // The package file and the six plain fields; the comparison below also fixes the order of those
  // six.
  ASSERT_EQ(fields.size(), 7u);
  EXPECT_EQ(fields[0][0], "UL_File");
  EXPECT_EQ(fields[0][1], "upload.cdp");
  EXPECT_EQ(std::vector<std::vector<std::string>>(fields.begin() + 1, fields.end()), expected);

  // The file is a package of the listed assets.
  TFile file(root.File("upload-1-UL_File.bin").c_str(), Brov::File::kModeRead);
  ContentPackage package;
  ReadPackageFromStream(package, file);
  ASSERT_EQ(package.GetAssetCount(), 2);
  EXPECT_GE(package.FindAsset(kMine), 0);
  EXPECT_GE(package.FindAsset(kMine2), 0);
  EXPECT_FALSE(package.GetAssetAt(package.FindAsset(kMine)).GetFiles().GetRawData("body.im").IsEmpty());
}

TEST_F(Upload, RefusalsAndFailedTransfersReportOnceForTheWholeUpload) {
  // Keeps the silent server case short, as that one ends by the timeout.
  SetSettings([](NetworkSettings& settings) { settings.ioTimeoutSeconds = 1; });
  const struct {
    const char* what;
    std::string behaviour;
    std::string key;
    std::string argument;
  } cases[] = {
      {"refused as duplicate", R"({"body": "result \"duplicate\"\r\n"})", "$kel_upload_failed_generic", "duplicate"},
      {"server error", R"({"status": 500, "body": "oops"})", "$kel_upload_failed_network", ""},
      {"silent server", R"({"silent": true})", "$kel_upload_failed_network", "7"},
      {"oversize reply", R"({"oversize": 70000})", "$kel_upload_failed_network", "7"},
  };
  // The server numbers its records on through the whole test, so the four cases look for uploads 1
  // to 4.
  int sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Behave(c.behaviour);
    const std::vector<LogEntry> entries = Run({kMine, kMine2});
    EXPECT_TRUE(Sent(++sent));
    // Two assets but one entry: a failure of the transfer concerns the upload as a whole, hence
    // also the null context below.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, ResultsLog::kError);
    EXPECT_EQ(entries[0].text.rfind(c.key, 0), 0u) << entries[0].text;
    EXPECT_TRUE(entries[0].context.IsNull());
    // The argument is the last word of the text, behind its last space.
    const std::string argument = entries[0].text.substr(entries[0].text.rfind(' ') + 1);
    // An empty expectation leaves the exact code open and asks only that it is not 0.
    if (c.argument.empty())
      EXPECT_NE(argument, "0");
    else
      EXPECT_EQ(argument, c.argument);
    EXPECT_EQ(Count(entries, "$kel_upload_complete"), 0u);
  }
  // Every transfer was closed.
  manager->Idle();
}

TEST_F(Upload, RefusedAssetsSendNothing) {
  Behave(R"({"body": ""})");
  const struct {
    const char* what;
    std::vector<KUID> kuids;
    KUID refused;
    std::string key;
  } cases[] = {
      {"built in beside a valid one", {kBuiltIn, kMine}, kBuiltIn, "$kel_asset_not_built_in"},
      {"listed twice", {kMine, kMine}, kMine, "$kel_upload_read_error"},
      {"another user's", {kOthers}, kOthers, "$kel_upload_asset_not_local"},
      {"not in the index", {KUID(1234, 999, 0)}, KUID(1234, 999, 0), "$kel_asset_not_local"},
  };
  // An empty list reports nothing at all.
  EXPECT_TRUE(Run({}).empty());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<LogEntry> entries = Run(c.kuids);
    // One entry even for the built-in asset beside a valid one: the refusal stops the whole
    // upload, and kMine gets neither a completion nor an error.
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].text.rfind(c.key, 0), 0u) << entries[0].text;
    EXPECT_EQ(entries[0].context, c.refused);
  }
  // Checked after the loop, so it covers all the cases and the empty list together.
  EXPECT_FALSE(Sent(1));
  EXPECT_TRUE(Requests(kUpload).empty());
}

TEST_F(Upload, NoDatabaseLockIsHeldWhileWaiting) {
  // The delayed answer keeps the upload waiting long enough for the lock to be tried in the
  // meantime.
  Behave(R"({"delay": 2, "body": "message \"thanks\"\r\n"})");
  std::atomic<bool> finished{false};
  std::vector<LogEntry> entries;
  // Run blocks until the answer is in, so it needs a thread of its own. Only the atomic flag is
  // read while it runs.
  std::thread worker([&] {
    entries = Run({kMine});
    finished = true;
  });
  // Once the service has the request, another thread takes the database exclusively.
  testsupport::WaitUntil([&] { return Sent(1); }, testsupport::kPatience, std::chrono::milliseconds(50));
  ASSERT_TRUE(Sent(1));
  {
    KELDatabaseLock lock(true, true);
    EXPECT_TRUE(lock.IsHeld());
    // Shows that the lock was won during the wait; had the upload held its own lock to the end,
    // this thread would get the database only after the transfer.
    EXPECT_FALSE(finished.load());
  }
  // The entries are a plain vector filled by the worker, so they may be read only after the join.
  worker.join();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].text.rfind("$kel_upload_complete", 0), 0u) << entries[0].text;
}

}  // namespace
