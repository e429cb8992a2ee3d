// The content-creator tool's rule over a host that hands work back to its window thread: the
// rule answers at once from the answers kept, the configurations it does not know are read on
// the reader's thread, and their answers arrive on the window thread, where they update the
// command's entries. Over the generated installation in the real asset database; the test's
// thread is the window thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "CommandInstallation.h"
#include "CommandTestHost.h"
#include "GantrelTestEnv.h"
#include "commands/CommandIds.h"
#include "commands/CommandInFlight.h"
#include "commands/CommandRouter.h"
#include "commands/CommandTable.h"
#include "commands/DatabaseAssetFiles.h"
#include "commands/FrameCommands.h"
#include "database/KELFolderDatabases.h"
#include "lifecycle/KELValidateAsset.h"

namespace {

using namespace gantrel;
using namespace fixtures::cmdasset;

// A validation library that knows the kind "scenery" while it is told to; any thread may ask.
struct SwitchableSceneryKinds : KELValidationLibrary {
  std::atomic<bool> knowsScenery{true};
  bool IsKnownKind(const char* kind) override { return knowsScenery.load() && std::string(kind) == "scenery"; }
  OvelLib::Container* CreateContainer() override { return nullptr; }
  void DestroyContainer(OvelLib::Container*) override {}
  void SetAssetFolder(const char*, const char*, const char*) override {}
  bool ValidateAsset(const char*, const char*, ResultsLog&, OvelLib::Container&) override { return false; }
  bool ExportContainer(OvelLib::Container&, ResultsLog&) override { return false; }
  void ReleaseMeshes() override {}
  void SetMeshesLoaded(bool) override {}
};

// The database's answers, with each asset read and the thread that read it noted; any thread.
class ThreadNotingFiles : public DatabaseAssetFiles {
 public:
  bool ValidateConfig(const KUID& kuid) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      reads_.push_back({kuid, std::this_thread::get_id()});
    }
    return DatabaseAssetFiles::ValidateConfig(kuid);
  }
  std::vector<KUID> Read() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<KUID> kuids;
    for (const auto& [kuid, thread] : reads_) kuids.push_back(kuid);
    return kuids;
  }
  bool AnyReadOn(std::thread::id thread) {
    std::lock_guard<std::mutex> hold(lock_);
    for (const auto& [kuid, by] : reads_)
      if (by == thread) return true;
    return false;
  }

 private:
  std::mutex lock_;
  std::vector<std::pair<KUID, std::thread::id>> reads_;
};

// The frame's side with a window thread: work posted waits in a queue until the test runs it on
// its own thread, as the window's event loop would; the commands whose states changed are noted.
class PostingHost : public gantrel_test::RecordingHost {
 public:
  ThreadNotingFiles notingFiles;
  std::vector<std::vector<int>> statesChanged;

  AssetFileQueries& Files() override { return notingFiles; }
  bool PostsToWindow() override { return true; }
  void PostToWindow(std::function<void()> work) override {
    {
      std::lock_guard<std::mutex> hold(lock_);
      posted_.push_back(std::move(work));
    }
    arrived_.notify_all();
  }
  void CommandStatesChanged(const std::vector<int>& ids) override { statesChanged.push_back(ids); }

  // Waits for work posted (generously) and runs all that is queued; false when none came.
  bool RunPosted() {
    std::deque<std::function<void()>> work;
    {
      std::unique_lock<std::mutex> hold(lock_);
      if (!arrived_.wait_for(hold, std::chrono::seconds(60), [this] { return !posted_.empty(); })) return false;
      work.swap(posted_);
    }
    for (auto& w : work) w();
    return true;
  }
  // Runs what is queued now, without waiting.
  void RunQueued() {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> hold(lock_);
      work.swap(posted_);
    }
    for (auto& w : work) w();
  }

 private:
  std::mutex lock_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> posted_;
};

// Reads that wait at a gate until the test opens it, noting how many began and whether one is
// under way; any thread.
class GatedFiles : public ThreadNotingFiles {
 public:
  bool ValidateConfig(const KUID& kuid) override {
    {
      std::unique_lock<std::mutex> hold(lock_);
      ++entered_;
      inside_ = true;
      changed_.notify_all();
      changed_.wait(hold, [this] { return open_; });
    }
    const bool known = ThreadNotingFiles::ValidateConfig(kuid);
    std::lock_guard<std::mutex> hold(lock_);
    inside_ = false;
    return known;
  }
  // Waits (generously) until a read began; false when none did.
  bool WaitEntered() {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::seconds(60), [this] { return entered_ > 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> hold(lock_);
    open_ = true;
    changed_.notify_all();
  }
  int Entered() {
    std::lock_guard<std::mutex> hold(lock_);
    return entered_;
  }
  bool Inside() {
    std::lock_guard<std::mutex> hold(lock_);
    return inside_;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int entered_ = 0;
  bool inside_ = false;
  bool open_ = false;
};

class GatedHost : public PostingHost {
 public:
  GatedFiles gated;
  AssetFileQueries& Files() override { return gated; }
};

struct ConfigKindReadingTest : gantrel_test::GantrelEnv {
  ResourceTest::TempRoot root;
  SwitchableSceneryKinds library;
  AssetIndex& index = KELGetAssetIndex();
  int32_t savedUser = gLocalUserID.load();
  const std::thread::id windowThread = std::this_thread::get_id();

  void SetUp() override {
    GantrelEnv::SetUp();
    DatabaseTest::UseOwnIPCNamespace("kindreading");
    fixtures::MakeCommandInstallation(root.path);
    KUIDGenerator::Reset();
    gLocalUserID.store(1234);
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
    KELCreateDataFolders(Brov::File::Path(root.path.c_str()));
    fixtures::FinishCommandInstallation(root.path);
    KELSetValidationLibrary(&library);
  }
  void TearDown() override {
    KELSetValidationLibrary(nullptr);
    KELCloseDatabase();
    index.Clear();
    index.SetUnchanged();
    KELReleaseFolderDatabases();
    FlushResourceCache();
    DatabaseTest::RemoveIPCNamespaces();
    KUIDGenerator::Reset();
    gLocalUserID.store(savedUser);
    GantrelEnv::TearDown();
  }
  static void Select(gantrel_test::FakeAssetList& list, const std::vector<KUID>& kuids, uint64_t stamp) {
    list.Load(kuids);
    list.SelectAll();
    list.stamp = stamp;
  }
  static bool Enabled(FrameCommands& frame) {
    CommandState state;
    frame.OnUpdate(cmd::EditInContentCreator, state);
    return state.enabled;
  }
  // The rule's answer when every configuration is read on the spot, as a host without a window
  // thread has it.
  static bool ReadInFull(const std::vector<KUID>& kuids) {
    gantrel_test::RecordingHost host;
    FrameCommands frame(host);
    Select(host.list, kuids, 1);
    return Enabled(frame);
  }
};

// The first question over a new selection reads nothing on the window thread and leaves the
// command disabled; the reader reads the assets in the rule's order, stopping at the first
// whose kind is unknown; once the answers arrived the command's entries are updated, and the
// rule answers as the full read does.
TEST_F(ConfigKindReadingTest, RuleAnswersAtOnceAndItsAnswersArriveOffTheWindowThread) {
  struct Case {
    std::vector<KUID> selected;
    std::vector<KUID> read;  // by the reader, in order
  };
  const Case cases[] = {
      {{A, B2, Cafe}, {A, B2, Cafe}},
      {{A, Damaged, B2}, {A, Damaged}},
      {{Editing, A}, {Editing, A}},
      {{Damaged}, {Damaged}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.selected.size()) + " selected, first " + c.selected.front().GetString().Text());
    PostingHost host;
    FrameCommands frame(host);
    Select(host.list, c.selected, 1);
    EXPECT_FALSE(Enabled(frame)) << "unknown until read";
    ASSERT_TRUE(host.RunPosted());
    EXPECT_EQ(host.notingFiles.Read(), c.read);
    EXPECT_FALSE(host.notingFiles.AnyReadOn(windowThread));
    ASSERT_EQ(host.statesChanged.size(), 1u);
    EXPECT_EQ(host.statesChanged[0], std::vector<int>{cmd::EditInContentCreator});
    EXPECT_EQ(Enabled(frame), ReadInFull(c.selected));
    // An asset open for edit is read again by that question: its answer arrives unchanged.
    if (c.selected.front() == Editing) {
      ASSERT_TRUE(host.RunPosted());
    }
    EXPECT_EQ(host.statesChanged.size(), 1u) << "no answer changed";
  }
}

// A kept answer of no settles the rule at once, whatever the assets before it: nothing is read.
// The answers kept for a selection serve the next ones, and asking ahead while idle reads a new
// selection's assets on the reader's thread too (those open for edit are left to the rule).
TEST_F(ConfigKindReadingTest, KeptAnswersDecideAndAskingAheadReadsOffTheWindowThread) {
  PostingHost host;
  FrameCommands frame(host);
  Select(host.list, {Damaged}, 1);
  EXPECT_FALSE(Enabled(frame));
  ASSERT_TRUE(host.RunPosted());

  Select(host.list, {B2, Cafe, Damaged, A}, 2);
  EXPECT_FALSE(Enabled(frame)) << "Damaged's kept answer settles it";
  Select(host.list, {Stock, Editing}, 3);
  EXPECT_FALSE(frame.AskAhead(std::chrono::hours(1))) << "nothing is left to ask on the window thread";
  ASSERT_TRUE(host.RunPosted());
  EXPECT_EQ(host.notingFiles.Read(), std::vector<KUID>({Damaged, Stock})) << "B2, Cafe and A were never read";
  EXPECT_FALSE(host.notingFiles.AnyReadOn(windowThread));
  EXPECT_FALSE(Enabled(frame)) << "Editing is not known yet";
  ASSERT_TRUE(host.RunPosted());
  EXPECT_TRUE(Enabled(frame));
  ASSERT_TRUE(host.RunPosted());  // the read again of Editing that question asked
  EXPECT_EQ(host.notingFiles.Read(), std::vector<KUID>({Damaged, Stock, Editing, Editing}));
}

// An asset open for edit answers with its last answer and is read again at each question; an
// answer that changed updates the entries again, and the rule follows it.
TEST_F(ConfigKindReadingTest, AssetOpenForEditIsReadAgainAndAChangedAnswerUpdatesTheEntries) {
  PostingHost host;
  FrameCommands frame(host);
  Select(host.list, {A, Editing}, 1);
  EXPECT_FALSE(Enabled(frame));
  ASSERT_TRUE(host.RunPosted());
  EXPECT_TRUE(Enabled(frame));
  ASSERT_TRUE(host.RunPosted());
  EXPECT_EQ(host.statesChanged.size(), 1u);

  // Its editing copy now has a kind the library does not know (here the library forgets it).
  library.knowsScenery = false;
  EXPECT_TRUE(Enabled(frame)) << "its last answer, until read again";
  ASSERT_TRUE(host.RunPosted());
  EXPECT_EQ(host.statesChanged.size(), 2u);
  EXPECT_FALSE(Enabled(frame));
  EXPECT_EQ(Enabled(frame), ReadInFull({A, Editing}));
  host.RunQueued();
  EXPECT_FALSE(host.notingFiles.AnyReadOn(windowThread));
}

// The command's key acts on its first press over a selection whose answers are not kept yet,
// whether or not a question of the menus set the reader going: the key reads there and then what
// the command needs, and runs it exactly when the full read enables it. The answers it read are
// kept, so the menus then answer at once.
TEST_F(ConfigKindReadingTest, KeyRunsTheCommandOnItsFirstPressWhileAnswersAreUnknown) {
  struct Case {
    std::vector<KUID> selected;
    bool menuAskedFirst;
  };
  const Case cases[] = {
      {{A, B2, Cafe}, false}, {{A, B2, Cafe}, true},   {{A, Damaged, B2}, false},
      {{Damaged}, true},      {{Editing, A}, false},   {{Editing, A}, true},
  };
  const int key = 'C';
  ASSERT_EQ(CommandForKey(key, true, true, false), cmd::EditInContentCreator);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.selected.size()) + " selected, first " + c.selected.front().GetString().Text() +
                 (c.menuAskedFirst ? ", menu asked first" : ""));
    const bool expected = ReadInFull(c.selected);
    PostingHost host;
    FrameCommands frame(host);
    CommandRouter router;
    router.SetChain({&frame});
    Select(host.list, c.selected, 1);
    if (c.menuAskedFirst) {
      EXPECT_FALSE(Enabled(frame)) << "the menu waits for the reader";
    }
    EXPECT_EQ(router.OnKey(key, true, true, false, KeyFocus::MainArea), expected ? cmd::EditInContentCreator : 0);
    const std::string ran = "tool " + std::to_string(cmd::EditInContentCreator);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), ran), expected ? 1 : 0);
    if (!c.menuAskedFirst) {
      // Nothing else read them: the key read each asset up to the one that settles it, in order.
      std::vector<KUID> upTo;
      for (const KUID& kuid : c.selected) {
        upTo.push_back(kuid);
        if (kuid == Damaged) break;
      }
      EXPECT_EQ(host.notingFiles.Read(), upTo);
      EXPECT_TRUE(host.notingFiles.AnyReadOn(windowThread));
      const bool anyOpen = std::find(c.selected.begin(), c.selected.end(), Editing) != c.selected.end();
      if (!anyOpen) {
        EXPECT_EQ(Enabled(frame), expected) << "the menus find the key's answers kept";
      }
    }
    host.RunQueued();
  }
}

// Past its moment on the window thread, the key reads off it under the wait dialog (text 330,
// its range the assets to read), while the window's events run; the command then acts on the
// assets the key took, whatever was chosen meanwhile, and the answers read are kept for the menus.
// The dialog's Cancel, or a close asked for meanwhile, ends the read and the command does not
// run; the close goes on once the key has ended.
TEST_F(ConfigKindReadingTest, KeyReadsOffTheWindowThreadAndActsOnTheAssetsItTook) {
  const std::string ran = "tool " + std::to_string(cmd::EditInContentCreator);
  enum class During { Choose, Cancel, Close };
  struct Case {
    const char* what;
    std::vector<KUID> selected;
    During during;
    bool runs;
  };
  const Case cases[] = {
      {"all known, others chosen meanwhile", {A, B2, Cafe, Stock}, During::Choose, true},
      {"an unknown kind", {A, Damaged, B2}, During::Choose, false},
      {"Cancel", {A, B2, Cafe, Stock}, During::Cancel, false},
      {"a close", {A, B2, Cafe, Stock}, During::Close, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PostingHost host;
    FrameCommands frame(host);
    frame.SetKeyReadBudget(std::chrono::steady_clock::duration::zero());
    CommandRouter router;
    router.SetChain({&frame});
    Select(host.list, c.selected, 1);
    int closes = 0;
    size_t callsAtClose = 0;
    host.duringBatch = [&] {
      switch (c.during) {
        case During::Choose: Select(host.list, {Reskin}, 2); break;
        case During::Cancel: *host.cancelFlag = true; break;
        case During::Close:
          CommandInFlight::RequestCancel();
          CommandInFlight::WhenEnded(&host, [&] {
            ++closes;
            callsAtClose = host.calls.size();
          });
          break;
      }
    };
    const int answer = router.OnKey('C', true, true, false, KeyFocus::MainArea);
    EXPECT_EQ(answer, c.runs ? cmd::EditInContentCreator : 0);
    EXPECT_FALSE(host.notingFiles.AnyReadOn(windowThread));
    EXPECT_FALSE(CommandInFlight::Running());
    ASSERT_FALSE(host.progressSteps.empty());
    EXPECT_EQ(host.progressSteps.front(), "range 0 " + std::to_string(c.selected.size()));
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "wait 330"), 1);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), ran), c.runs ? 1 : 0);
    if (c.runs) {
      EXPECT_EQ(host.toolTaken, c.selected) << "the assets chosen when the key was pressed";
      Select(host.list, c.selected, 3);
      EXPECT_TRUE(Enabled(frame)) << "the menus find the key's answers kept";
    }
    if (c.during == During::Choose && !c.runs) {
      EXPECT_EQ(host.notingFiles.Read(), std::vector<KUID>({A, Damaged})) << "read up to the unknown kind";
    }
    if (c.during == During::Close) {
      EXPECT_EQ(closes, 1);
      EXPECT_EQ(callsAtClose, host.calls.size()) << "nothing ran after the close";
    }
    host.RunQueued();
  }
}

// Before the database closes the frame stops its reader while it reads: StopReading returns once
// the reader's thread has ended, and no question after it reads a configuration or posts an
// answer; the database then closes under no reader.
TEST_F(ConfigKindReadingTest, StopReadingJoinsTheReaderBeforeTheDatabaseCloses) {
  GatedHost host;
  FrameCommands frame(host);
  Select(host.list, {A, B2, Cafe, Stock, Template}, 1);
  EXPECT_FALSE(Enabled(frame));
  ASSERT_TRUE(host.gated.WaitEntered()) << "the reader reads";
  host.gated.Open();
  frame.StopReading();
  EXPECT_FALSE(host.gated.Inside());
  const int read = host.gated.Entered();
  host.RunQueued();
  const size_t changed = host.statesChanged.size();

  Select(host.list, {Reskin, Damaged}, 2);
  EXPECT_FALSE(Enabled(frame));
  EXPECT_FALSE(frame.AskAhead(std::chrono::hours(1)));
  KELCloseDatabase();
  host.RunQueued();
  EXPECT_EQ(host.gated.Entered(), read) << "nothing is read after the stop";
  EXPECT_EQ(host.statesChanged.size(), changed);
  EXPECT_FALSE(host.gated.AnyReadOn(windowThread));
}

// A frame that goes while its reader reads: the reader ends, and work it posted does nothing.
TEST_F(ConfigKindReadingTest, FrameMayGoWhileItsReaderReads) {
  PostingHost host;
  {
    FrameCommands frame(host);
    Select(host.list, {A, B2, Cafe, Stock, Template, Reskin}, 1);
    EXPECT_FALSE(Enabled(frame));
  }
  host.RunQueued();
  EXPECT_TRUE(host.statesChanged.empty());
}

}  // namespace
