// The dependency worker of a panel list: web and local look-ups, the rows they add below the
// topmost row, the service's answers (not logged in, errors, obsolete assets), holding, and
// the requests of the service's pages queued beside a look-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "DownloadsTestSupport.h"
#include "lists/AssetColumns.h"
#include "GantrelTestEnv.h"
#include "Wait.h"
#include "lists/AssetListControl.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "panels/AssetListPanel.h"
#include "panels/CQRLDependencyExpander.h"
#include "platform/Clock.h"

namespace {

using namespace gantrel;
using gantrel_test::ScriptedTransfers;
namespace fs = std::filesystem;

constexpr const char* kHost = "127.0.0.1:8443";

std::string Short(const KUID& k) { return k.GetShortString(':').Text(); }

// Reply files hold a key; the records of each key are scripted.
struct FakeLookups : PanelAssetLookups {
  std::map<std::string, std::vector<DependencyRecord>> replies;
  std::map<std::string, std::vector<KUID>> dependencies;
  std::set<std::string> installed, archived, missing;
  std::string lastKey;

  bool ReadReply(const std::string& path, TagContainer& reply) override {
    lastKey = gantrel_test::ReadFile(path);
    if (lastKey == "not logged in") reply.SetString("not", "LOGGED IN");
    return true;
  }
  void ParseReply(const TagContainer&, std::vector<DependencyRecord>& records) override { records = replies[lastKey]; }
  std::vector<KUID> GetDependencies(const KUID& kuid) override { return dependencies[Short(kuid)]; }
  bool HasMissingDependencies(const KUID& kuid, bool absent) override {
    return missing.count(Short(kuid)) || (absent && !installed.count(Short(kuid)));
  }
  // The database's answers given under the list lock: its lock is never taken under the list's.
  int readsUnderListLock = 0;
  void Read() { readsUnderListLock += AssetListLock::HeldByThisThread(); }
  bool IsInstalled(const KUID& kuid) override {
    Read();
    return installed.count(Short(kuid)) > 0;
  }
  bool IsArchived(const KUID& kuid) override {
    Read();
    return archived.count(Short(kuid)) > 0;
  }
  // As the database's fill: a new row of the asset, ticked.
  void Fill(CContentLabelItem& row, const KUID& kuid) override {
    Read();
    row.kuid = kuid;
    row.info.status = static_cast<uint8_t>((IsInstalled(kuid) ? 0x08 : 0) | (IsArchived(kuid) ? 0x80 : 0));
    row.Checked = true;
  }
};

struct RecordingHost : PanelWorkerHost {
  std::vector<std::string> status, state;
  std::vector<uint32_t> panelMessages, listMessages, problems;
  CQRLDependencyExpander* expander = nullptr;
  void SetStatusText(const std::string& t) override { status.push_back(t); }
  void SetStateText(const std::string& t) override { state.push_back(t); }
  void PostToPanel(uint32_t m, intptr_t) override { panelMessages.push_back(m); }
  void PostToList(uint32_t m, intptr_t) override { listMessages.push_back(m); }
  void RedrawItem(int) override {}
  void UpdateItemCount() override {}
  void RefreshInMainView(const KUID&) override {}
  // The program holds every panel worker after a connection problem.
  void ConnectionProblem(uint32_t id) override {
    problems.push_back(id);
    expander->SetHeld(true);
  }
};

DependencyRecord Record(const KUID& requires_, const KUID& latest, const std::string& path = "",
                        const std::string& banner = "", const std::string& name = "") {
  DependencyRecord r;
  r.requires_ = requires_;
  r.latest = latest;
  if (!path.empty()) r.path.Set(path.c_str());
  if (!banner.empty()) r.banner.Set(banner.c_str());
  r.name = name;
  r.size = 1000;
  return r;
}


// A database that records the assets whose dependencies the worker asked for, from any thread,
// and knows none.
struct AskedLookups : PanelAssetLookups {
  std::mutex lock;
  std::vector<KUID> asked;
  std::vector<KUID> Asked() {
    std::lock_guard<std::mutex> guard(lock);
    return asked;
  }
  std::vector<KUID> GetDependencies(const KUID& kuid) override {
    std::lock_guard<std::mutex> guard(lock);
    asked.push_back(kuid);
    return {};
  }
  bool HasMissingDependencies(const KUID&, bool) override { return false; }
  bool IsInstalled(const KUID&) override { return false; }
  bool IsArchived(const KUID&) override { return false; }
  void Fill(CContentLabelItem& row, const KUID& kuid) override { row.kuid = kuid; }
};

// The list changed under the worker between its look-ups, as the user, the queue and the
// panels change it: rows added at the end and under parents (waiting or not), removed with the
// rows below them, taken out and put back, sorted, and adopted by another row.
class ListChanges {
 public:
  ListChanges(AssetListControl& list, unsigned seed) : list_(list), random_(seed) {
    list_.AddColumn(kColumnKUID, 100);
  }
  void Apply() {
    std::vector<CContentLabelItem*> rows, tops;
    {
      AssetListGuard guard;
      for (int i = 0; i < list_.GetCount(); ++i) {
        rows.push_back(list_.GetItem(i));
        if (!rows.back()->ParentItem) tops.push_back(rows.back());
      }
    }
    auto pick = [&](const std::vector<CContentLabelItem*>& from) {
      return from.empty() ? nullptr : from[random_() % from.size()];
    };
    switch (random_() % 7) {
      case 0:
        Add(nullptr);
        break;
      case 1:
        Add(pick(tops));
        break;
      case 2:
        if (CContentLabelItem* row = pick(rows)) list_.RemoveItem(row, true);
        break;
      case 3: {
        CContentLabelItem* row = pick(tops);
        CContentLabelItem* after = pick(tops);
        if (!row || row == after) break;
        std::vector<CContentLabelItem*> taken = list_.TakeOut(row);
        list_.InsertAfter(after, taken);
        break;
      }
      case 4:
        list_.SetSortState(true, 0, random_() % 2 == 0);
        list_.Sort();
        break;
      case 5: {
        CContentLabelItem* parent = pick(tops);
        CContentLabelItem* row = pick(tops);
        if (parent && row && row != parent && !list_.HasChildren(row)) list_.AdoptRows({row}, parent);
        break;
      }
      default:
        Add(pick(rows));
        break;
    }
  }
  // Rows added so far that waited for their look-up when added (their short KUIDs).
  std::set<std::string> waiting;

 private:
  void Add(CContentLabelItem* parent) {
    auto* row = new CContentLabelItem;
    row->kuid = KUID(300, next_++, 0);
    row->NeedsDependantLookup = random_() % 3 != 0;
    row->PerformLocalDependantLookup = true;
    if (row->NeedsDependantLookup) waiting.insert(Short(row->kuid));
    AssetListControl::AddOutcome outcome = AssetListControl::AddOutcome::Refused;
    list_.AddItem(row, parent, true, &outcome);
    if (outcome != AssetListControl::AddOutcome::Added) {
      waiting.erase(Short(row->kuid));
      delete row;
    }
  }

  AssetListControl& list_;
  std::mt19937 random_;
  int next_ = 0;
};

// The first row of the list that waits for its look-up, read along the rows.
KUID FirstWaiting(const AssetListControl& list) {
  AssetListGuard guard;
  for (int i = 0; i < list.GetCount(); ++i)
    if (list.GetItem(i)->NeedsDependantLookup) return list.GetItem(i)->kuid;
  return KUID();
}

// Each asset asked for once, and each of them one that waited.
void ExpectEachAskedOnce(const std::vector<KUID>& asked, const ListChanges& changes, const std::string& what) {
  std::set<std::string> seen;
  for (const KUID& kuid : asked) {
    EXPECT_TRUE(seen.insert(Short(kuid)).second) << what << ": " << Short(kuid) << " asked twice";
    EXPECT_EQ(changes.waiting.count(Short(kuid)), 1u) << what << ": " << Short(kuid) << " never waited";
  }
}

class DependencyWorkerRowsTest : public gantrel_test::GantrelEnv {};

// Between two look-ups the rows are added, removed, moved and sorted, and nobody wakes the
// worker: each look-up still takes the first row that waits, so every waiting row is looked up
// once, and none is missed.
TEST_F(DependencyWorkerRowsTest, EachLookupTakesTheFirstWaitingRowWhileTheListChanges) {
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::string what = "seed " + std::to_string(seed);
    AssetListControl list;
    ScriptedTransfers transfers;
    AskedLookups lookups;
    RecordingHost host;
    CQRLDependencyExpander expander(host, transfers, lookups, kHost);
    host.expander = &expander;
    expander.AttachList(&list);
    // The wake of the attachment is spent on the empty list.
    ASSERT_EQ(expander.Step(), CQRLDependencyExpander::kWaitForWork);
    ListChanges changes(list, seed);
    for (int i = 0; i < 40; ++i) changes.Apply();
    for (int step = 0; step < 400; ++step) {
      for (int i = 0; i < 3; ++i) changes.Apply();
      const KUID expected = FirstWaiting(list);
      const size_t before = lookups.Asked().size();
      expander.Step();
      const std::vector<KUID> asked = lookups.Asked();
      if (expected.IsNull()) {
        ASSERT_EQ(asked.size(), before) << what << " step " << step;
      } else {
        ASSERT_EQ(asked.size(), before + 1) << what << " step " << step;
        ASSERT_EQ(asked.back(), expected) << what << " step " << step;
      }
    }
    while (expander.Step() != CQRLDependencyExpander::kWaitForWork) {}
    EXPECT_TRUE(FirstWaiting(list).IsNull()) << what;
    ExpectEachAskedOnce(lookups.Asked(), changes, what);
    expander.DetachList();
    list.RemoveAll();
  }
}

// The same on the worker's own thread, the list changed meanwhile from this one.
TEST_F(DependencyWorkerRowsTest, TheWorkersThreadLooksUpEveryWaitingRowOnceWhileTheListChanges) {
  AssetListControl list;
  ScriptedTransfers transfers;
  AskedLookups lookups;
  RecordingHost host;
  auto expander = std::make_unique<CQRLDependencyExpander>(host, transfers, lookups, kHost);
  host.expander = expander.get();
  expander->AttachList(&list);
  ASSERT_TRUE(expander->Start());
  ListChanges changes(list, 9);
  for (int i = 0; i < 30; ++i) {
    changes.Apply();
    if (i % 10 == 0) expander->Wake();
    platform::SleepMilliseconds(5);
  }
  EXPECT_TRUE(testsupport::WaitUntil([&] { return FirstWaiting(list).IsNull(); }, testsupport::kPatience,
                                     std::chrono::milliseconds(10)));
  expander.release()->StopAndDelete();
  ExpectEachAskedOnce(lookups.Asked(), changes, "threaded");
  list.RemoveAll();
}

class DependencyExpanderTest : public gantrel_test::GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    expander = std::make_unique<CQRLDependencyExpander>(host, transfers, lookups, kHost);
    host.expander = expander.get();
    expander->AttachList(&list);
  }
  void TearDown() override {
    expander.reset();
    GantrelEnv::TearDown();
  }
  CContentLabelItem* AddRow(const KUID& kuid, bool lookup, CContentLabelItem* parent = nullptr) {
    auto* row = new CContentLabelItem;
    row->kuid = kuid;
    row->NeedsDependantLookup = lookup;
    list.AddItem(row, parent, true);
    return row;
  }
  // The search for the KUID answers the records (or, with key alone, that reply text).
  void ServeSearch(const KUID& kuid, std::vector<DependencyRecord> records, const std::string& key = "") {
    ServeAddress(expander->SearchAddress(kuid), key.empty() ? Short(kuid) : key, std::move(records));
  }
  void ServeAddress(const std::string& address, const std::string& key, std::vector<DependencyRecord> records,
                    bool running = false) {
    const fs::path file = root_ / "replies" / std::to_string(files++);
    gantrel_test::WriteFile(file, key);
    lookups.replies[key] = std::move(records);
    transfers.Script(address, {file.string(), 0, running, 0});
  }
  void Steps(int n) {
    for (int i = 0; i < n; ++i) expander->Step();
  }
  CContentLabelItem* Find(const KUID& kuid) {
    for (int i = 0; i < list.GetCount(); ++i)
      if (list.GetItem(i)->kuid.EqualsIgnoringVersion(kuid)) return list.GetItem(i);
    return nullptr;
  }
  std::vector<std::string> Requests() {
    std::vector<std::string> out;
    for (const auto& r : transfers.requests) out.push_back(r.address);
    return out;
  }

  AssetListControl list;
  ScriptedTransfers transfers;
  FakeLookups lookups;
  RecordingHost host;
  std::unique_ptr<CQRLDependencyExpander> expander;
  int files = 0;
};

const KUID kA(100, 200, 3), kB(100, 201, 0), kC(100, 202, 0), kD(100, 203, 0), kE(100, 204, 0);

TEST_F(DependencyExpanderTest, WebLookupAddsTheFoundAssetsBelowTheTopmostRow) {
  CContentLabelItem* a = AddRow(kA, true);
  CContentLabelItem* d = AddRow(KUID(100, 203, 1), false);  // listed already, another version
  ServeSearch(kA, {Record(kA, kB, "", "http://127.0.0.1/Banners/b.jpg", "Asset B"),
                   Record(kA, kC, "http://127.0.0.1/files/c.cdp", "", "Asset C"),
                   Record(kA, KUID(), "http://127.0.0.1/files/null.cdp"),
                   Record(kA, KUID(-2, 5, 0), "http://127.0.0.1/files/minus.cdp"),
                   Record(kA, kD, "http://127.0.0.1/files/d.cdp", "http://127.0.0.1/Banners/d.jpg", "Asset D")});
  // B has no address, so it is looked up next; its own need lands below A as well.
  ServeSearch(kB, {Record(kB, kE, "http://127.0.0.1/files/e.cdp")});
  Steps(1);
  ASSERT_EQ(transfers.requests.size(), 1u);
  EXPECT_EQ(transfers.requests[0].address,
            "https://127.0.0.1:8443/ferrox/HMKT_Search_Text.php?Banners=1&SearchCriteria=100:200:3&textsearchID=1&"
            "DependencyLevel=5");
  EXPECT_EQ(transfers.requests[0].options, 2u);
  Steps(4);
  ASSERT_EQ(list.GetCount(), 5);
  CContentLabelItem* b = Find(kB);
  CContentLabelItem* c = Find(kC);
  CContentLabelItem* e = Find(kE);
  ASSERT_TRUE(b && c && e);
  EXPECT_EQ(b->ParentItem, a);
  EXPECT_EQ(c->ParentItem, a);
  EXPECT_EQ(e->ParentItem, a);  // the topmost ancestor, not B
  EXPECT_FALSE(c->NeedsDependantLookup);
  EXPECT_FALSE(b->NeedsDependantLookup);
  EXPECT_TRUE(b->Checked && b->UseExtensions);
  EXPECT_STREQ(b->info.name.Text(), "Asset B");
  ASSERT_TRUE(b->GetBannerURI());
  EXPECT_EQ(Find(kD), d);  // the listed row took the record's address, banner and name
  EXPECT_FALSE(d->Checked);  // and kept the tick the user left off
  ASSERT_TRUE(d->GetDownloadURI() && d->GetBannerURI());
  EXPECT_STREQ(d->GetDownloadURI()->GetString().Text(), "http://127.0.0.1/files/d.cdp");
  EXPECT_STREQ(d->info.name.Text(), "Asset D");
  EXPECT_EQ(d->ParentItem, nullptr);
  EXPECT_FALSE(a->NeedsDependantLookup);
  EXPECT_EQ(lookups.readsUnderListLock, 0);
  EXPECT_EQ(transfers.openCount.load(), 0);
  for (const char* text : {"Opening connection to Haulmark...", "Searching for dependecies for 100:200:3",
                           "Sorting found dependencies for 100:200:3...", "Ready"})
    EXPECT_NE(std::find(host.status.begin(), host.status.end(), text), host.status.end()) << text;
  ASSERT_GE(host.state.size(), 2u);
  EXPECT_EQ(host.state[0], "SEARCHING");
  EXPECT_EQ(host.state[1], "IDLE");
}

TEST_F(DependencyExpanderTest, ConnectionProblemsHoldTheWorkerAndTheRowIsLookedUpAfterRelease) {
  const struct {
    const char* what;
    bool failTransfer;
    uint32_t notice;
  } cases[] = {{"failed transfer", true, 271}, {"not logged in", false, 162}};
  for (const auto& c : cases) {
    list.RemoveAll();
    host.problems.clear();
    transfers.requests.clear();
    CContentLabelItem* a = AddRow(kA, true);
    if (c.failTransfer) {
      transfers.Script(expander->SearchAddress(kA), {"", 2, false, 0});
    } else {
      ServeSearch(kA, {}, "not logged in");
    }
    host.panelMessages.clear();
    Steps(2);
    EXPECT_EQ(host.problems, std::vector<uint32_t>{c.notice}) << c.what;
    EXPECT_TRUE(expander->IsHeld()) << c.what;
    EXPECT_TRUE(a->NeedsDependantLookup) << c.what;
    // The row shows that its look-up failed (no hourglass for ever), and the panel's summary
    // is told, so that the buttons no longer wait for it.
    EXPECT_TRUE(a->LookupFailed) << c.what;
    EXPECT_EQ(AssetListPanel::TreeIconId(*a, false), AssetListPanel::kIconLookupFailed) << c.what;
    EXPECT_EQ(std::count(host.panelMessages.begin(), host.panelMessages.end(), WM_PANEL_SUMMARY), 1) << c.what;
    Steps(3);
    EXPECT_EQ(transfers.requests.size(), 1u) << c.what;  // a held worker picks no row
    ServeSearch(kA, {Record(kA, kB, "http://127.0.0.1/files/b.cdp")});
    expander->SetHeld(false);
    Steps(2);
    EXPECT_EQ(transfers.requests.size(), 2u) << c.what;
    EXPECT_FALSE(a->NeedsDependantLookup) << c.what;
    EXPECT_FALSE(a->LookupFailed) << c.what;
    EXPECT_NE(Find(kB), nullptr) << c.what;
    EXPECT_EQ(transfers.openCount.load(), 0) << c.what;
  }
}

TEST_F(DependencyExpanderTest, AServiceResultMarksTheRowNotToBeDownloaded) {
  const struct {
    const char* result;
    int error;
  } cases[] = {{"Content requires Tintry.", 2}, {"Content withdrawn", 1}};
  for (const auto& c : cases) {
    list.RemoveAll();
    host.status.clear();
    CContentLabelItem* a = AddRow(kA, true);
    DependencyRecord record = Record(kA, kA);
    record.result = c.result;
    ServeSearch(kA, {record}, c.result);
    Steps(2);
    EXPECT_EQ(a->DontDownloadError, c.error) << c.result;
    EXPECT_FALSE(a->NeedsDependantLookup);
    EXPECT_FALSE(a->DisplayCheckbox);
    EXPECT_EQ(a->ExtraOptions, 0);
    const bool toldTintry = std::find(host.status.begin(), host.status.end(),
                                      "Content requires tintry to be installed before downloading.") != host.status.end();
    EXPECT_EQ(toldTintry, c.error == 2) << c.result;
    EXPECT_EQ(transfers.openCount.load(), 0);
  }
}

TEST_F(DependencyExpanderTest, ANewerVersionOnTheServiceMarksTheRowObsoleteWithoutLocalChildren) {
  const struct {
    KUID latest;
    bool obsolete;
  } cases[] = {{KUID(100, 200, 4), true}, {kA, false}};
  for (const auto& c : cases) {
    list.RemoveAll();
    CContentLabelItem* a = AddRow(kA, true);
    lookups.dependencies[Short(kA)] = {kE};
    lookups.missing.insert(Short(kE));
    ServeSearch(kA, {Record(kA, c.latest, "http://127.0.0.1/files/a.cdp")}, c.obsolete ? "newer" : "same");
    Steps(2);
    URI mark;
    mark.Set("obsolete");
    ASSERT_TRUE(a->GetDownloadURI() != nullptr || !c.obsolete);
    EXPECT_EQ(a->GetDownloadURI() && *a->GetDownloadURI() == mark, c.obsolete);
    CContentLabelItem* local = Find(kE);
    EXPECT_EQ(local != nullptr, !c.obsolete);
    if (local) {
      EXPECT_EQ(local->ParentItem, a);
      EXPECT_TRUE(local->NeedsDependantLookup);  // no address: the service is asked for it next
    }
  }
}

TEST_F(DependencyExpanderTest, LocalLookupAddsOnlyInstalledOrArchivedDependencies) {
  CContentLabelItem* a = AddRow(kA, true);
  a->PerformLocalDependantLookup = true;
  lookups.dependencies[Short(kA)] = {kB, kC, kD};
  lookups.installed.insert(Short(kB));
  lookups.archived.insert(Short(kC));
  Steps(1);
  EXPECT_TRUE(transfers.requests.empty());
  EXPECT_FALSE(a->NeedsDependantLookup);
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(Find(kB)->ParentItem, a);
  EXPECT_EQ(Find(kC)->ParentItem, a);
  EXPECT_EQ(Find(kD), nullptr);
  EXPECT_EQ(lookups.readsUnderListLock, 0);
  EXPECT_EQ(host.listMessages, std::vector<uint32_t>{WM_CHECK_NEW_ITEMS});
  EXPECT_EQ(host.status.back(), "Ready");
}

TEST_F(DependencyExpanderTest, ACartRequestEmptiesTheCartAfterEveryLaterReply) {
  const std::string cart = std::string("https://") + kHost + "/ferrox/HMKT_Search_Text.php?textsearchID=6&Banners=1";
  ServeAddress(cart, "cart", {Record(kB, kB, "http://127.0.0.1/files/b.cdp"), Record(kC, kC, "http://127.0.0.1/files/c.cdp")});
  const std::string empty = expander->CartEmptyAddress();
  EXPECT_EQ(empty, "https://127.0.0.1:8443/skyrow/download_cart_removeall.php");
  transfers.Script(empty, {"", 0, false, 0});
  expander->AddFromWebRequest(cart, true);
  Steps(2);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(Find(kB)->ParentItem, nullptr);
  EXPECT_EQ(Requests(), (std::vector<std::string>{cart, empty}));
  EXPECT_EQ(transfers.requests.back().options, 2u);
  AddRow(kA, true);
  ServeSearch(kA, {});
  Steps(3);
  EXPECT_EQ(Requests(), (std::vector<std::string>{cart, empty, expander->SearchAddress(kA), empty}));
  Steps(1);
  EXPECT_EQ(transfers.openCount.load(), 0);
}

TEST_F(DependencyExpanderTest, AWebRequestDuringALookupWaitsAndBothRepliesAreRead) {
  CContentLabelItem* a = AddRow(kA, true);
  ServeAddress(expander->SearchAddress(kA), "a", {Record(kA, kB, "http://127.0.0.1/files/b.cdp")}, true);
  const std::string pack = std::string("https://") + kHost + "/ferrox/HMKT_Search_Text.php?SearchCriteria=pack";
  ServeAddress(pack, "pack", {Record(kC, kC, "http://127.0.0.1/files/c.cdp")});
  Steps(1);
  expander->AddFromWebRequest(pack, false);
  Steps(2);
  EXPECT_EQ(transfers.requests.size(), 1u);  // the look-up's transfer stays the one out
  EXPECT_EQ(expander->PendingRequests(), 1u);
  transfers.Last()->answer.running = false;
  Steps(3);
  EXPECT_EQ(Requests(), (std::vector<std::string>{expander->SearchAddress(kA), pack}));
  EXPECT_EQ(Find(kB)->ParentItem, a);
  ASSERT_NE(Find(kC), nullptr);
  EXPECT_EQ(Find(kC)->ParentItem, nullptr);
  EXPECT_EQ(transfers.openCount.load(), 0);
  EXPECT_EQ(expander->PendingRequests(), 0u);
}

// A worker with nothing to do asks to sleep until it is woken; while anything waits for it (a
// row, a request, an open transfer) it steps again after its pause.
TEST_F(DependencyExpanderTest, AnIdleWorkerWaitsToBeWokenAndStepsWhileWorkIsOpen) {
  constexpr uint32_t kIdle = CQRLDependencyExpander::kWaitForWork;
  EXPECT_EQ(expander->Step(), kIdle) << "empty list";
  AddRow(kD, false);
  EXPECT_EQ(expander->Step(), kIdle) << "only settled rows";

  CContentLabelItem* a = AddRow(kA, true);
  expander->SetHeld(true);
  EXPECT_EQ(expander->Step(), kIdle) << "held with a row waiting";
  expander->DetachList();
  expander->SetHeld(false);
  EXPECT_EQ(expander->Step(), kIdle) << "no list";
  expander->AttachList(&list);

  ServeAddress(expander->SearchAddress(kA), "a", {}, true);
  EXPECT_EQ(expander->Step(), 100u) << "look-up opened";
  EXPECT_EQ(expander->Step(), 100u) << "its transfer still running";
  transfers.Last()->answer.running = false;
  EXPECT_EQ(expander->Step(), 100u) << "reply read";
  EXPECT_FALSE(a->NeedsDependantLookup);
  EXPECT_EQ(expander->Step(), kIdle) << "done";

  const std::string pack = std::string("https://") + kHost + "/ferrox/HMKT_Search_Text.php?SearchCriteria=pack";
  ServeAddress(pack, "pack", {});
  expander->AddFromWebRequest(pack, false);
  EXPECT_EQ(expander->Step(), 100u) << "request opened and its reply read";
  EXPECT_EQ(expander->Step(), kIdle) << "done again";
}

// On its own thread the idle worker sleeps, and a row marked for a look-up is taken once the
// worker is woken.
TEST_F(DependencyExpanderTest, TheWorkersThreadTakesARowWhenWoken) {
  lookups.dependencies[Short(kA)] = {kB};
  lookups.installed.insert(Short(kB));
  ASSERT_TRUE(expander->Start());
  CContentLabelItem* a = AddRow(kA, false);
  {
    AssetListGuard guard;
    a->PerformLocalDependantLookup = true;
    a->NeedsDependantLookup = true;
  }
  expander->Wake();
  EXPECT_TRUE(testsupport::WaitUntil(
      [&] {
        AssetListGuard guard;
        return !a->NeedsDependantLookup && list.GetCount() == 2;
      },
      testsupport::kPatience, std::chrono::milliseconds(10)));
  expander.release()->StopAndDelete();
}

}  // namespace
