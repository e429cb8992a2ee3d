// The launching commands over the command installation: what is committed before the
// simulator starts, the relaunch request, New without a user, the question above ten rows,
// and the links of the URL protocol.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>
#include <utility>

#include "app/AppProfile.h"
#include "AssetLifeCycleSupport.h"
#include "commands/BatchLoop.h"
#include "commands/CommandInFlight.h"
#include "commands/CommandRouter.h"
#include "commands/CommandIds.h"
#include "CommandInstallation.h"
#include "CommandTestHost.h"
#include "FirstWriteGate.h"
#include "GantrelTestEnv.h"
#include "Wait.h"
#include "packages/ContentPackage.h"
#include "search/KELAssetAttributes.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "packages/KELAssetPackaging.h"
#include "log/ResultsLog.h"
#include "database/KELFolderDatabases.h"
#include "search/KELSearchCriteria.h"
#include "app/StringTable.h"
#include "commands/ToolCommands.h"
#include "commands/ReskinExport.h"
#include "AssetDataRoot.h"
#include "brov/base/files/File.h"
#include <cstring>

namespace {

using namespace gantrel;
using namespace fixtures::cmdasset;
using gantrel_test::RecordingHost;

// Plays the window for the commands under test: each question gets the answer a test has set
// beforehand, and each request is written to a list the test reads afterwards. The frame part is a
// RecordingHost of its own, so list rows, results and batch rounds are reached through frame.
struct FakeToolHost : ToolCommandHost {
  RecordingHost frame;
  CommitAnswer answer = CommitAnswer::Commit;
  bool untick = false;
  int questions = 0;
  bool answerYes = false;
  std::vector<std::string> messages, asked, relaunch, links;
  std::string programFolder, dataFolder;

  FrameCommandHost& Frame() override { return frame; }
  CommitAnswer AskCommitBeforeLaunch(bool& reopenTicked) override {
    ++questions;
    // The reopen box must arrive ticked; untick then plays the user clearing it before answering.
    EXPECT_TRUE(reopenTicked);
    if (untick) reopenTicked = false;
    return answer;
  }
  void ShowMessage(const std::string& text, bool warning) override {
    // The first character keeps the kind of message: "!" for a warning, "i" for information.
    messages.push_back((warning ? "!" : "i") + text);
  }
  std::function<void()> onAsk;  // runs while the question is open
  bool AskYesNoWarning(const std::string& text, const std::string& caption) override {
    asked.push_back(caption + "|" + text);
    // Runs after the question is recorded and before the answer is given, so a test can change the
    // rows while the command is still waiting.
    if (onAsk) onAsk();
    return answerYes;
  }
  void SetRelaunch(const std::string& arguments) override { relaunch.push_back(arguments); }
  std::string ProgramFolder() override { return programFolder; }
  std::string DataFolder() override { return dataFolder; }
  void AddFromWebRequest(const std::string& url, bool clearCart) override {
    links.push_back(url + (clearCart ? " clear" : " keep"));
  }
  void AddKUID(const KUID& kuid) override { links.push_back(kuid.GetString().Text()); }
  std::string DownloadServiceHost() override { return "127.0.0.1:9"; }
  // What AddArchive answers: a positive number is passed on to ShowArchive, and -1 plays a table
  // that refuses the archive.
  int archiveNumber = 1;
  std::vector<std::string> archives, status;
  int AddArchive(const std::string& path) override {
    archives.push_back(path);
    return archiveNumber;
  }
  // What the archiver's install of the archive shown put in.
  std::vector<KUID> archiveInstalls;
  std::vector<KUID> ShowArchive(int number) override {
    // Goes into the same list as the added paths, so one comparison proves that the archive was
    // added before it was shown.
    archives.push_back("show " + std::to_string(number));
    return archiveInstalls;
  }
  void SetStatusText(const std::string& text) override { status.push_back(text); }
  ScriptedFileDialogs dialogs;
  std::string userName;
  FileDialogs& Dialogs() override { return dialogs; }
  std::string UserName() override { return userName; }

  // Starts over for another case (the recording frame keeps pointers into itself: no copies).
  void Reset() {
    // Leaves answerYes, the dialogs, the user name, the two folders and the frame's progress steps
    // as they are. A test that runs several cases with those has to set or clear them itself.
    frame.calls.clear();
    frame.results.Clear();
    frame.shownResults.clear();
    frame.list.rows.clear();
    frame.list.selected.clear();
    frame.userId = 1234;
    answer = CommitAnswer::Commit;
    untick = false;
    questions = 0;
    messages.clear();
    asked.clear();
    relaunch.clear();
    links.clear();
    archives.clear();
    status.clear();
    archiveNumber = 1;
    archiveInstalls.clear();
    onAsk = nullptr;
    // The callbacks capture locals of the case that set them by reference, so one left in place
    // would touch dead variables in the next case.
    frame.duringBatch = nullptr;
  }
};

// Gives each test its own installation on disk with the database opened over it. The index and the
// local user are process-wide, so TearDown has to empty the one and put back the other. host is
// declared before tools, which is built on a reference to it.
struct ToolCommandsTest : gantrel_test::GantrelEnv {
  ResourceTest::TempRoot root;
  FakeToolHost host;
  ToolCommands tools{host};
  // What the commands report changed, as the router collects it.
  ChangedAssets changed;
  AssetIndex& index = KELGetAssetIndex();
  // Read while the fixture is constructed, which is before SetUp stores 1234.
  int32_t savedUser = gLocalUserID.load();

  void SetUp() override {
    GantrelEnv::SetUp();
    // Comes before the database is opened, so that the names it shares between processes belong to
    // this test alone.
    DatabaseTest::UseOwnIPCNamespace("tools");
    // The installation is made in two parts: this one has to be on disk before the database loads,
    // the other follows once the data folders exist.
    fixtures::MakeCommandInstallation(root.path);
    KUIDGenerator::Reset();
    gLocalUserID.store(1234);
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
    KELCreateDataFolders(Brov::File::Path(root.path.c_str()));
    fixtures::FinishCommandInstallation(root.path);
    // No desktop program is started by accident.
    AppProfile::WriteString("Settings\\Launch", "Opener", "/bin/true");
    AppProfile::WriteString("Settings\\Launch", "WindowsLauncher", "/bin/true");
  }
  void TearDown() override {
    // The database closes first, while the index and the folder databases it works with are still
    // there; the shared names are removed only after that.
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
  static bool IsOpen(const KUID& kuid) {
    KELAssetInfo info;
    KELGetAssetInfo(kuid, info);
    // editStatus is a set of bits, so the open bit is tested alone and other states do not matter.
    return (info.editStatus & KELAssetInfo::EDIT_OPEN) != 0;
  }
  // Counts what a search with untouched criteria finds. Tests compare the number before and after
  // a command to see that nothing was created or left behind.
  static size_t AssetCount() {
    KELSearchCriteria criteria;
    KUIDList found;
    KELSearchAssets(&criteria, &found);
    size_t n = 0;
    for (auto it = found.Begin(); it != found.End(); ++it) ++n;
    return n;
  }
  bool Closed() const {
    // Exactly one close is wanted: none means that the program stayed, two that the command asked
    // twice.
    return std::count(host.frame.calls.begin(), host.frame.calls.end(), "close") == 1;
  }
};

// Option 0 asks, 1 launches without committing, 2 commits, and 3 commits and opens again. The
// value 7 behaves like 1: it neither asks nor commits. With option 0 the answer decides, and the
// box decides whether the asset is opened again.
TEST_F(ToolCommandsTest, LaunchCommitsWhatTheOptionSays) {
  struct Case {
    int option;
    CommitAnswer answer;
    bool untick;
    bool committed, stillOpen;
  } cases[] = {
      {0, CommitAnswer::Commit, false, true, true},     {0, CommitAnswer::Commit, true, true, false},
      {0, CommitAnswer::DontCommit, false, false, true}, {0, CommitAnswer::Cancel, false, false, true},
      {1, CommitAnswer::Commit, false, false, true},    {2, CommitAnswer::Commit, false, true, false},
      {3, CommitAnswer::Commit, false, true, true},     {7, CommitAnswer::Commit, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.option) + " " + std::to_string(static_cast<int>(c.answer)) +
                 (c.untick ? " unticked" : ""));
    // Every case starts with the asset open for edit.
    if (!IsOpen(Editing)) {
      // Needed after the cases that commit without opening again, such as option 2, which leave
      // the asset closed for the next one.
      ASSERT_TRUE(KELOpenAsset(Editing, true, nullptr).IsValid());
    }
    ASSERT_TRUE(IsOpen(Editing));
    AppProfile::WriteInt("Settings\\Misc", "LaunchFerroxOption", c.option);
    host.Reset();
    host.answer = c.answer;
    host.untick = c.untick;
    tools.OnCommand(cmd::LaunchFerrox, changed);
    EXPECT_EQ(host.questions, c.option == 0 ? 1 : 0);
    EXPECT_EQ(IsOpen(Editing), c.stillOpen);
    // The open state alone cannot show a commit that was followed by a reopen, since the asset is
    // open before and after. The line the commit leaves in the results tells the two apart.
    const std::string row = FormatWithName(LoadString(298), "Editing");
    const auto& rows = host.frame.results.Rows();
    const bool hasRow = std::any_of(rows.begin(), rows.end(), [&](const ResultRow& r) { return r.text == row; });
    EXPECT_EQ(hasRow, c.committed);
    // The launch goes ahead in every case.
    EXPECT_EQ(host.relaunch, std::vector<std::string>{"-zal"});
    EXPECT_TRUE(Closed());
  }
}

TEST_F(ToolCommandsTest, NothingOpenAsksNothingAndViewInNamesTheAsset) {
  AppProfile::WriteInt("Settings\\Misc", "LaunchFerroxOption", 2);
  // With option 2 this launch commits the one asset that was open, which sets up the case that
  // follows: option 0, which would ask, with nothing to ask about.
  tools.OnCommand(cmd::LaunchFerrox, changed);
  ASSERT_FALSE(IsOpen(Editing));
  AppProfile::WriteInt("Settings\\Misc", "LaunchFerroxOption", 0);
  host.Reset();
  host.frame.list.Load({B2, A});
  // Position 1 is A, whose KUID goes into the arguments in front of "-zal" with no space between.
  host.frame.list.Select({1});
  tools.OnCommand(cmd::ViewInDriver, changed);
  EXPECT_EQ(host.questions, 0);
  EXPECT_EQ(host.relaunch, std::vector<std::string>{"-driver=<kuid:1234:1>-zal"});
  EXPECT_TRUE(Closed());
  // Without a row nothing relaunches.
  host.Reset();
  // Reset has emptied the rows and the selection, so the command has no asset to name.
  tools.OnCommand(cmd::ViewInPlotwright, changed);
  EXPECT_TRUE(host.relaunch.empty());
}

TEST_F(ToolCommandsTest, NewNeedsAUserAndManyRowsAskFirst) {
  const size_t before = AssetCount();
  // Zero and a negative number both count as no user; each gives the warning and creates nothing.
  for (int user : {0, -1}) {
    host.Reset();
    host.frame.userId = user;
    tools.OnCommand(cmd::New, changed);
    EXPECT_EQ(host.messages, std::vector<std::string>{"!" + LoadString(378)});
  }
  EXPECT_EQ(AssetCount(), before);

  // Eleven comes first on purpose: answerYes is false, so A stays closed and the check for that
  // holds. Ten rows open A without a question, and after that the check could no longer tell
  // anything.
  for (size_t rows : {11u, 10u}) {
    host.Reset();
    // The same asset in every row is enough, as the limit goes by the number of rows chosen and
    // not by distinct assets.
    host.frame.list.Load(std::vector<KUID>(rows, A));
    host.frame.list.SelectAll();
    tools.OnCommand(cmd::EditInExplorer, changed);
    if (rows == 11) {
      ASSERT_EQ(host.asked.size(), 1u);
      EXPECT_EQ(host.asked[0], "Are you sure?|Are you sure you want to edit 11 asset(s) in Explorer windows?\n"
                               "This will spawn 11 instances of Explorer.");
      EXPECT_FALSE(IsOpen(A));
    } else {
      EXPECT_TRUE(host.asked.empty());
      EXPECT_TRUE(IsOpen(A));
    }
  }
}

// The rows move while the command waits (a sort put in place while the question is open, or
// between two assets of Save to CDP): the command works on the assets that were chosen.
TEST_F(ToolCommandsTest, CommandsThatWaitWorkOnTheAssetsChosenWhenTheRowsMoveMeanwhile) {
  // Save to CDP of Alpha and Bravo Two: the rows turn round between the first two assets.
  const std::string file = (root_ / "moved.cdp2").string();
  // One entry for each dialog shown, and each entry is the list of paths chosen in it.
  host.dialogs.answers = {{file}};
  host.frame.list.Load({A, B2, BuiltIn});
  host.frame.list.Select({0, 1});
  bool moved = false;
  host.frame.duringBatch = [&] {
    // exchange returns the old value, so the rows turn round in the first round only; a second
    // turn would put them back. Turned round, BuiltIn stands at position 0 and A at position 2, so
    // a command that went by position would now meet the built-in row.
    if (!std::exchange(moved, true)) host.frame.list.Reverse();
  };
  tools.OnCommand(cmd::SaveToCDP, changed);
  ASSERT_TRUE(moved);
  ContentPackage package;
  ASSERT_EQ(ReadPackageFile(package, file.c_str()).Length(), 0u);
  EXPECT_EQ(package.GetAssetCount(), 2);
  EXPECT_GE(package.FindAsset(A), 0);
  EXPECT_GE(package.FindAsset(B2), 0);
  // Packing the built-in asset by mistake would leave its refusal here.
  EXPECT_TRUE(host.frame.results.Rows().empty()) << "no built-in row was chosen";

  // Edit in Explorer of Alpha and ten rows of Stock, Template not chosen: eleven rows ask first,
  // and the rows turn round while the question is open.
  host.Reset();
  std::vector<KUID> rows = {A, Template};
  rows.insert(rows.end(), 10, Stock);
  host.frame.list.Load(rows);
  host.frame.list.SelectAll();
  // Twelve rows less Template at position 1 leave eleven, one above the limit. Turned round,
  // Template stands at position 10 and A at 11, so going by the old positions would open Template.
  host.frame.list.selected.erase(1);
  host.answerYes = true;
  host.onAsk = [&] { host.frame.list.Reverse(); };
  tools.OnCommand(cmd::EditInExplorer, changed);
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_TRUE(IsOpen(A));
  EXPECT_TRUE(IsOpen(Stock));
  EXPECT_FALSE(IsOpen(Template)) << "not chosen";
}

TEST_F(ToolCommandsTest, EditInExplorerOpensTheEditingFolder) {
  const std::filesystem::path record = root_ / "record.txt";
  // The opener is replaced by a program that writes its arguments to the record file, one "arg="
  // line for each.
  AppProfile::WriteString("Settings\\Launch", "Opener",
                          std::string(GANTREL_PROGRAM_STANDIN) + " --record=" + record.string());
  host.frame.list.Load({A});
  host.frame.list.SelectAll();
  tools.OnCommand(cmd::EditInExplorer, changed);
  ASSERT_TRUE(IsOpen(A));
  // The opener runs as a process of its own, so the command can return before the record exists.
  testsupport::WaitUntil([&] { return std::filesystem::exists(record); }, testsupport::kPatience,
                         std::chrono::milliseconds(10));
  const std::string lines = gantrel_test::ReadFile(record);
  // The asset is open for edit already; opening it again only gives the handle from which its
  // folder is worked out.
  const AssetRef handle = KELOpenAsset(A, true, nullptr);
  EXPECT_EQ(lines.substr(0, lines.find('\n')), "arg=" + ToolCommands::AssetFolder(handle));
  EXPECT_TRUE(std::filesystem::is_directory(ToolCommands::AssetFolder(handle)));
}

// View Help hands the help file on where there is one, and says that there is none otherwise.
TEST_F(ToolCommandsTest, ViewHelpWithoutAHelpFileSaysSo) {
  const std::filesystem::path folder = root_ / "help";
  std::filesystem::create_directories(folder);
  host.programFolder = folder.string();
  host.dataFolder = folder.string();
  tools.OnCommand(cmd::ViewHelp, changed);
  EXPECT_EQ(host.messages, (std::vector<std::string>{"!The help file Help_ZAL.chm could not be found."}));
  // Only the messages are cleared. The folders stay set, so the second call differs from the first
  // by the help file alone.
  host.messages.clear();
  std::ofstream(folder / "Help_ZAL.chm") << "help";
  tools.OnCommand(cmd::ViewHelp, changed);
  EXPECT_TRUE(host.messages.empty());
}

TEST_F(ToolCommandsTest, WebRequestsReachTheDownloadsPanel) {
  // One text carries two links. The cart link becomes a page address on the host's download
  // service and clears the cart; the other has its %3C and %3E decoded to angle brackets and
  // arrives as a KUID. Both are handled, yet the result is 1.
  EXPECT_EQ(tools.HandleWebRequest("FerroxClassic://install-cart FerroxClassic://x/%3Ckuid:5:6%3E"), 1);
  EXPECT_EQ(host.links, (std::vector<std::string>{
                            "https://127.0.0.1:9/ferrox/HMKT_Search_Text.php?textsearchID=6&Banners=1 clear",
                            "<kuid:5:6>"}));
}

TEST_F(ToolCommandsTest, OpenFileInstallsPackagesAndOpensArchives) {
  // A package of asset A, written by the packing code, then A removed.
  ResultsLog log;
  ContentPackage package;
  const PackageAsset asset = KELCreateAssetPackage(A, log);
  ASSERT_EQ(AddAssetToPackage(package, asset).Length(), 0u);
  // The suffix is in capitals here and in "My.ZALA" below: the kind of file is recognised whatever
  // the case.
  const std::string file = (root_ / "X.CDP").string();
  ASSERT_EQ(WritePackageFile(package, file.c_str()).Length(), 0u);
  ASSERT_TRUE(KELDeleteAsset(A, true));
  ASSERT_FALSE(KELIsAssetInstalled(A));

  EXPECT_TRUE(tools.OpenFile(file, changed));
  EXPECT_TRUE(KELIsAssetInstalled(A));
  EXPECT_EQ(changed.Take(), std::vector<KUID>{A}) << "the asset installed is reported";
  EXPECT_TRUE(host.frame.calls.empty()) << "the command refreshes nothing itself";

  host.Reset();
  // A suffix the commands do not know is turned down silently, with no result row and no archive
  // added.
  EXPECT_FALSE(tools.OpenFile((root_ / "notes.txt").string(), changed));
  EXPECT_TRUE(host.frame.results.Rows().empty());
  EXPECT_TRUE(host.archives.empty());

  // The archiver's install of all of the archive: what it put in is the opening's change.
  host.archiveInstalls = {A, B2, Stock};
  EXPECT_TRUE(tools.OpenFile("/x/My.ZALA", changed));
  EXPECT_EQ(host.archives, (std::vector<std::string>{"/x/My.ZALA", "show 1"}));
  EXPECT_EQ(changed.Take(), (std::vector<KUID>{A, B2, Stock}));
  // An archive the table refuses opens nothing and says so.
  host.Reset();
  host.archiveNumber = -1;
  // No "show" entry follows the path: a negative number ends the opening before the archive is
  // shown, and the error row is all that the user gets.
  EXPECT_FALSE(tools.OpenFile("/x/bad.zala", changed));
  EXPECT_EQ(host.archives, std::vector<std::string>{"/x/bad.zala"});
  ASSERT_EQ(host.frame.results.Rows().size(), 1u);
  EXPECT_EQ(host.frame.results.Rows()[0].kind, kResultError);
}

TEST_F(ToolCommandsTest, DroppedPackagesInstallInOrderWithAStepEach) {
  // Three packages written first, then their assets removed.
  std::vector<std::string> files;
  for (const KUID& kuid : {A, B2, Stock}) {
    ResultsLog log;
    ContentPackage package;
    ASSERT_EQ(AddAssetToPackage(package, KELCreateAssetPackage(kuid, log)).Length(), 0u);
    // The name is built before the file is added, so the count gives p0, p1 and p2.
    files.push_back((root_ / ("p" + std::to_string(files.size()) + ".cdp2")).string());
    ASSERT_EQ(WritePackageFile(package, files.back().c_str()).Length(), 0u);
  }
  // Deleting waits until all packages are written, and leaves the installs below as the only way
  // for the assets to come back.
  for (const KUID& kuid : {A, B2, Stock}) ASSERT_TRUE(KELDeleteAsset(kuid, true));

  host.Reset();
  // Reset does not clear these, and the whole list is compared below.
  host.frame.progressSteps.clear();
  tools.InstallPackages(files, changed);
  for (const KUID& kuid : {A, B2, Stock}) EXPECT_TRUE(KELIsAssetInstalled(kuid));
  EXPECT_EQ(changed.Take(), (std::vector<KUID>{A, B2, Stock}));
  // The range is the number of packages. For each one the file name is shown first and then its
  // position, counted from 0, so the last step is 2 and not 3.
  EXPECT_EQ(host.frame.progressSteps,
            (std::vector<std::string>{"range 0 3", "text " + files[0], "at 0", "text " + files[1], "at 1",
                                      "text " + files[2], "at 2"}));
  // The results follow the last package, then the search runs again.
  ASSERT_FALSE(host.frame.calls.empty());
  EXPECT_EQ(host.frame.calls.back(), "ApplySearch");
}

TEST_F(ToolCommandsTest, ImportOfAFolderWithoutAssetsSaysSo) {
  const std::filesystem::path empty = root_ / "nothing here";
  // The sub-folder makes the walk go down a level before it may say that there is nothing.
  std::filesystem::create_directories(empty / "sub");
  tools.ImportFolder(empty.string(), changed);
  ASSERT_EQ(host.frame.results.Rows().size(), 1u);
  EXPECT_EQ(host.frame.results.Rows()[0].text, "No Content was found in the selected folder.");
  // The line is about the folder as a whole, so it carries no asset.
  EXPECT_TRUE(host.frame.results.Rows()[0].kuid.IsNull());
  // The status text has to be put back to "Ready" on this path too, although nothing was imported.
  EXPECT_EQ(host.status, (std::vector<std::string>{"Importing Directory, please wait...", "Ready"}));
  EXPECT_EQ(host.frame.shownResults.size(), 1u);
  EXPECT_EQ(std::count(host.frame.calls.begin(), host.frame.calls.end(), "ApplySearch"), 1);
}

// Folders dropped together are one import: the results keep the lines of every folder's assets
// (a second walk does not clear the first one's), under one wait dialog and one search.
TEST_F(ToolCommandsTest, ImportOfSeveralFoldersReportsEveryFolder) {
  const std::filesystem::path first = root_ / "drop one", second = root_ / "drop two";
  fixtures::WriteBytes((first / "Shed/config.txt").string(), LifeCycleTest::Config("<kuid:1234:910>", "Shed"));
  // Two folders down, where Shed lies one down: the depth may differ from folder to folder.
  fixtures::WriteBytes((second / "deep/Barn/config.txt").string(), LifeCycleTest::Config("<kuid:1234:911>", "Barn"));
  const KUID shed(1234, 910, 0), barn(1234, 911, 0);
  tools.ImportFolders({first.string(), second.string()}, changed);
  // The order follows the folders as they were given, not the KUIDs or the names.
  EXPECT_EQ(changed.Take(), (std::vector<KUID>{shed, barn}));
  const auto& rows = host.frame.results.Rows();
  for (const KUID& kuid : {shed, barn}) {
    SCOPED_TRACE(kuid.GetString().Text());
    EXPECT_TRUE(KELIsAssetInstalled(kuid));
    EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const ResultRow& r) { return r.kuid == kuid; }))
        << "each folder's asset is in the results";
  }
  EXPECT_EQ(std::count(host.frame.calls.begin(), host.frame.calls.end(), "ApplySearch"), 1);
  EXPECT_EQ(std::count(host.frame.calls.begin(), host.frame.calls.end(), "wait 0"), 1);
  EXPECT_EQ(host.frame.shownResults.size(), 1u);
}

// The Edit in commands open their assets one at a time through the batch loop: commands wait
// while it runs, and its Cancel stops before the next asset, after those already handed on.
TEST_F(ToolCommandsTest, EditInGoesThroughTheBatchLoopAndStopsAtCancel) {
  for (int id : {cmd::EditInExplorer, cmd::EditScript, cmd::EditInContentCreator}) {
    SCOPED_TRACE(id);
    // Assets left open by the command before are reverted, or A would count as opened without this
    // command having done anything.
    for (const KUID& kuid : {A, B2, Stock})
      if (IsOpen(kuid)) KELRevertAssetEdits(KELOpenAsset(kuid, true, nullptr));
    host.Reset();
    // Empties the list of what the reverts and earlier rounds reported, so the comparison at the
    // end sees this command alone.
    changed.Take();
    host.frame.list.Load({A, B2, Stock});
    host.frame.list.SelectAll();
    int rounds = 0;
    bool batchRunning = true;
    host.frame.duringBatch = [&] {
      // Once false it stays false, so a single round outside the batch loop is enough to fail the
      // check.
      batchRunning = batchRunning && BatchRunning();
      // The rounds come between the assets: by the second one A has been opened and B2 has not, so
      // a Cancel here leaves exactly one asset done.
      if (++rounds == 2) *host.frame.cancelFlag = true;
    };
    tools.OnCommand(id, changed);
    EXPECT_EQ(std::count(host.frame.calls.begin(), host.frame.calls.end(), "wait 330"), 1);
    EXPECT_TRUE(batchRunning);
    EXPECT_TRUE(IsOpen(A));
    EXPECT_FALSE(IsOpen(B2)) << "cancelled before it";
    EXPECT_FALSE(IsOpen(Stock));
    EXPECT_EQ(changed.Take(), std::vector<KUID>{A});
  }
}

// Import Content walks the tree off the window thread: the window's events run while an asset
// two folders down is being imported, commands wait meanwhile, and a Cancel given then ends the
// walk after that asset, which stays imported and is reported; the others are not imported.
TEST_F(ToolCommandsTest, ImportContentKeepsTheWindowAnsweringAndStopsAtCancel) {
  const std::filesystem::path tree = root_ / "import";
  const KUID assets[] = {KUID(1234, 900, 0), KUID(1234, 901, 0), KUID(1234, 902, 0)};
  fixtures::WriteBytes((tree / "a/x/config.txt").string(), LifeCycleTest::Config("<kuid:1234:900>", "X"));
  fixtures::WriteBytes((tree / "a/y/config.txt").string(), LifeCycleTest::Config("<kuid:1234:901>", "Y"));
  fixtures::WriteBytes((tree / "b/deep/z/config.txt").string(), LifeCycleTest::Config("<kuid:1234:902>", "Z"));
  bool batchRunning = true, eventsDuringWrite = false;
  {
    // Holds the walk in its first write until Release. The block ends its life before the results
    // are looked at.
    gantrel_test::FirstWriteGate gate;
    // The Cancel is given in the round of events that finds the walk in its write, and the write
    // goes on only in the next round, when the window has passed the Cancel on to the walk: a
    // walk let go at once could finish its asset and start the next before the Cancel reached it.
    host.frame.duringBatch = [&] {
      batchRunning = batchRunning && BatchRunning();
      // Tested before Waiting, so the round that gives the Cancel can never be the one that
      // releases the write. The order of the two branches is what keeps them a round apart.
      if (eventsDuringWrite) {
        gate.Release();
      } else if (gate.Waiting()) {
        eventsDuringWrite = true;
        *host.frame.cancelFlag = true;
      }
    };
    tools.ImportFolder(tree.string(), changed);
  }
  EXPECT_TRUE(eventsDuringWrite) << "the window's events ran while the walk wrote";
  EXPECT_TRUE(batchRunning);
  // Which of the three comes first depends on the order in which the folder is listed, so the test
  // accepts any one and compares the others with it.
  const std::vector<KUID> imported = changed.Take();
  ASSERT_EQ(imported.size(), 1u) << "the walk ended after the asset it was importing";
  for (const KUID& kuid : assets) {
    KELAssetInfo info;
    // Both are needed: the index may have an entry for the KUID that is not a valid asset.
    const bool known = KELGetAssetInfo(kuid, info) && info.valid;
    EXPECT_EQ(known, kuid == imported[0]) << kuid.GetString().Text();
  }
  const auto& rows = host.frame.results.Rows();
  EXPECT_TRUE(std::any_of(rows.begin(), rows.end(), [&](const ResultRow& r) { return r.kuid == imported[0]; }))
      << "the import is in the results";
  // The message for an empty folder must not appear merely because the walk was stopped early.
  EXPECT_TRUE(std::none_of(rows.begin(), rows.end(), [](const ResultRow& r) {
    return r.text == "No Content was found in the selected folder.";
  }));
  EXPECT_EQ(host.status, (std::vector<std::string>{"Importing Directory, please wait...", "Ready"}));
  EXPECT_EQ(std::count(host.frame.calls.begin(), host.frame.calls.end(), "ApplySearch"), 1);
}

// A close asked for while a command runs (the session's end among the wait dialog's events,
// between two rows or while the walk writes an asset) cancels the command as its Cancel does and
// comes once the command has returned through the router; the close then writes and closes the
// database. The next start finds what each command finished and nothing more: no asset half
// deleted, imported or packed, none open for edit that a command did not open.
TEST_F(ToolCommandsTest, ACloseWhileACommandRunsComesAfterItAndKeepsWhatItFinished) {
  namespace fs = std::filesystem;
  const fs::path tree = root_ / "import", out = root_ / "out";
  const KUID walked[] = {KUID(1234, 900, 0), KUID(1234, 901, 0), KUID(1234, 902, 0)};
  fixtures::WriteBytes((tree / "a/x/config.txt").string(), LifeCycleTest::Config("<kuid:1234:900>", "X"));
  fixtures::WriteBytes((tree / "a/y/config.txt").string(), LifeCycleTest::Config("<kuid:1234:901>", "Y"));
  fixtures::WriteBytes((tree / "b/z/config.txt").string(), LifeCycleTest::Config("<kuid:1234:902>", "Z"));
  fs::create_directories(out);
  const std::string package = (out / "chosen.cdp2").string();

  // Works on the same recording frame as the tools, so list, results and rounds are shared by both
  // kinds of command.
  FrameCommands frame(host.frame);
  CommandRouter router;
  // What the database must hold after each restart. The cases run one after another over one
  // installation, so both lists grow with every case and earlier results are checked again.
  std::vector<KUID> open = {Editing}, gone;
  const auto has = [](const std::vector<KUID>& kuids, const KUID& kuid) {
    return std::find(kuids.begin(), kuids.end(), kuid) != kuids.end();
  };
  std::vector<KUID> imported;
  struct Case {
    const char* what;
    int id;
    std::vector<KUID> chosen;
    int closeAt;  // the round of events the close comes in; -1: while the walk writes
    std::vector<KUID> opened, deleted;
  };
  // With the close in round 2, counted from 0, two of the three chosen assets are finished and the
  // third is untouched: A and B2 are opened, Cafe is not. The cases build on each other: Reskin,
  // left alone by Edit in Explorer, is deleted by the next case.
  const Case cases[] = {
      {"Open for Edit", cmd::OpenForEdit, {A, B2, Cafe}, 2, {A, B2}, {}},
      {"Edit in Explorer", cmd::EditInExplorer, {Stock, Versioned, Reskin}, 2, {Stock, Versioned}, {}},
      {"Delete", cmd::Delete, {Template, Reskin, Cafe}, 2, {}, {Template, Reskin}},
      {"Save to CDP", cmd::SaveToCDP, {A, Stock}, 1, {}, {}},
      {"Import Content", cmd::ImportContent, {}, -1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.Reset();
    host.dialogs.requests.clear();
    // Import Content gets the folder to walk; for Save to CDP the answer is there although it must
    // never be used.
    host.dialogs.answers = {{c.id == cmd::ImportContent ? tree.string() : package}};
    host.frame.list.Load(c.chosen);
    host.frame.list.SelectAll();
    bool ended = false, closed = false, closedAfterTheCommand = false;
    int round = 0;
    std::unique_ptr<gantrel_test::FirstWriteGate> gate;
    // Only the import needs the write held; the other cases are stopped by counting rounds.
    if (c.closeAt < 0) gate = std::make_unique<gantrel_test::FirstWriteGate>();
    bool asked = false;
    // What the frame's close does while a command runs (MainFrameLogic::OnClose), the database's
    // close of its second stage following at once.
    const auto close = [&] {
      asked = true;
      // The cancel is asked for first, then the close is left to run when the command has ended.
      // Closing the database right here would take it away from a command that is still using it.
      CommandInFlight::RequestCancel();
      CommandInFlight::WhenEnded(&closed, [&] {
        closed = true;
        // ended is set as the last act inside the router's run, so it is true here only if the
        // command has already returned.
        closedAfterTheCommand = ended;
        KELCloseDatabase();
      });
    };
    host.frame.duringBatch = [&] {
      const int now = round++;
      if (gate) {
        // The same two steps as in the import test above: the close is asked for in one round and
        // the write released in a later one, so the cancel reaches the walk before it can begin
        // another asset.
        if (asked)
          gate->Release();
        else if (gate->Waiting())
          close();
      } else if (now == c.closeAt) {
        close();
      }
    };
    router.Run([&](ChangedAssets& changed) {
      // Two of the commands belong to the frame and the rest to the tools; both run inside the
      // router, which is what makes them commands in flight.
      if (c.id == cmd::OpenForEdit || c.id == cmd::Delete)
        frame.OnCommand(c.id, changed);
      else
        tools.OnCommand(c.id, changed);
      // Taken here because the list belongs to the router's run and cannot be reached after it.
      if (c.id == cmd::ImportContent) imported = changed.Take();
      ended = true;
    });
    // Removes the gate before the database is opened again, so that it is not in place for the
    // writes of the next start.
    gate.reset();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(closedAfterTheCommand) << "the close came once the command had returned";
    // The state is shared by the whole process: a running mark or a cancel left over would stop
    // the next case before it began.
    EXPECT_FALSE(CommandInFlight::Running());
    EXPECT_FALSE(CommandInFlight::CancelRequested());

    // The next start.
    KELReleaseFolderDatabases();
    FlushResourceCache();
    // Loads from disk what the close wrote, so the checks below read stored state and not what was
    // still in memory.
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
    open.insert(open.end(), c.opened.begin(), c.opened.end());
    gone.insert(gone.end(), c.deleted.begin(), c.deleted.end());
    // Goes through assets no case has chosen as well, such as B, to catch a change that reached
    // further than the selection.
    for (const KUID& kuid : {A, B, B2, Stock, Template, Reskin, Editing, Cafe, Versioned}) {
      KELAssetInfo info;
      const bool known = KELGetAssetInfo(kuid, info) && info.valid;
      EXPECT_EQ(known, !has(gone, kuid)) << kuid.GetString().Text();
      // A deleted asset has no open state to compare.
      if (known) {
        EXPECT_EQ(IsOpen(kuid), has(open, kuid)) << kuid.GetString().Text();
      }
    }
    if (c.id == cmd::SaveToCDP) {
      // The dialog comes after the packing rounds, so a close in round 1 ends the command before
      // it is reached.
      EXPECT_TRUE(host.dialogs.requests.empty()) << "nothing is asked once the program closes";
      EXPECT_FALSE(fs::exists(package)) << "no package is written";
    }
    if (c.id == cmd::ImportContent) {
      ASSERT_EQ(imported.size(), 1u) << "the walk ended after the asset it was writing";
      for (const KUID& kuid : walked) {
        KELAssetInfo info;
        EXPECT_EQ(KELGetAssetInfo(kuid, info) && info.valid, kuid == imported[0]) << kuid.GetString().Text();
      }
    }
  }
}

// One built-in row refuses the whole command before a file is asked for, even with user assets
// beside it. Otherwise the file is written only if the dialog is not cancelled.
TEST_F(ToolCommandsTest, SaveToCDPPacksUserAssetsOnly) {
  namespace fs = std::filesystem;
  fs::create_directories(root_ / "out");
  struct Case {
    const char* what;
    std::vector<KUID> rows;
    std::vector<std::string> answer;  // the save dialog's; empty cancels
    std::string user;
    bool saveAsked;
    bool written;
    std::string firstRow;  // the results' first row, empty when none
  };
  const std::string good = (root_ / "out" / "two.cdp2").string();
  const std::string missing = (root_ / "no such folder" / "x.cdp2").string();
  const Case cases[] = {
      {"a built-in row", {A, Stock, BuiltIn}, {good}, "", false, false,
       "You cannot add the item 'Built In' as it is a built-in item."},
      {"cancelled", {A, Stock}, {}, "", true, false, ""},
      {"two user assets, no name", {A, Stock}, {good}, "", true, true, ""},
      {"two user assets, a name", {A, Stock}, {good}, "pat", true, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.Reset();
    host.dialogs.requests.clear();
    host.dialogs.answers = {c.answer};
    host.userName = c.user;
    // Removes the package of the case before, so that its existence speaks for this case only.
    fs::remove(good);
    host.frame.list.Load(c.rows);
    host.frame.list.SelectAll();
    tools.OnCommand(cmd::SaveToCDP, changed);
    EXPECT_EQ(host.dialogs.requests.size(), c.saveAsked ? 1u : 0u);
    EXPECT_EQ(fs::exists(good), c.written);
    if (c.firstRow.empty()) {
      // Rows of other kinds are allowed here; only an error would contradict the case.
      for (const auto& row : host.frame.results.Rows()) EXPECT_NE(row.kind, kResultError) << row.text;
    } else {
      ASSERT_FALSE(host.frame.results.Rows().empty());
      EXPECT_EQ(host.frame.results.Rows().back().text, c.firstRow);
      EXPECT_EQ(host.frame.results.Rows().back().kuid, BuiltIn);
      EXPECT_EQ(host.frame.shownResults.size(), 1u);
    }
    if (c.saveAsked) {
      const FileDialogRequest& r = host.dialogs.requests[0];
      EXPECT_EQ(r.filters, std::vector<std::string>{"CDP file|*.cdp2"});
      EXPECT_EQ(r.defaultSuffix, "cdp2");
    }
    if (c.written) {
      ContentPackage package;
      ASSERT_EQ(ReadPackageFile(package, good.c_str()).Length(), 0u);
      EXPECT_EQ(package.GetAssetCount(), 2);
      EXPECT_GE(package.FindAsset(A), 0);
      EXPECT_GE(package.FindAsset(Stock), 0);
      // An empty user name is written as "unknown", not as an empty text.
      EXPECT_STREQ(package.GetString("username").Text(), c.user.empty() ? "unknown" : c.user.c_str());
    }
  }

  // A write that fails says so in the results.
  host.Reset();
  host.dialogs.answers = {{missing}};
  host.frame.list.Load({A});
  host.frame.list.SelectAll();
  tools.OnCommand(cmd::SaveToCDP, changed);
  // The missing folder is not created for the sake of the file; the write fails and the reason
  // goes to the results.
  EXPECT_FALSE(fs::exists(missing));
  ASSERT_FALSE(host.frame.results.Rows().empty());
  EXPECT_EQ(host.frame.results.Rows().back().kind, kResultError);
  EXPECT_EQ(host.frame.shownResults.size(), 1u);
}

TEST_F(ToolCommandsTest, TheImportAndSaveDialogsKeepTheirFoldersApart) {
  namespace fs = std::filesystem;
  const fs::path out = root_ / "out", nothing = root_ / "nothing";
  fs::create_directories(out);
  fs::create_directories(nothing);
  const std::string file = (out / "one.cdp2").string();
  // Six dialogs in the order in which the commands below show them: save, import, import, folder,
  // folder, save. An empty entry is a cancelled dialog. The host is not reset in between, so all
  // six requests stay in one list.
  host.dialogs.answers = {{file}, {file}, {}, {nothing.string()}, {}, {}};
  host.frame.list.Load({A});
  host.frame.list.SelectAll();
  tools.OnCommand(cmd::SaveToCDP, changed);
  ASSERT_TRUE(fs::exists(file));
  // Deleted so that the import below has something to bring back.
  ASSERT_TRUE(KELDeleteAsset(A, true));

  tools.OnCommand(cmd::ImportCDPs, changed);  // installs the saved package
  EXPECT_TRUE(KELIsAssetInstalled(A));
  tools.OnCommand(cmd::ImportCDPs, changed);  // cancelled
  tools.OnCommand(cmd::ImportContent, changed);
  ASSERT_FALSE(host.frame.results.Rows().empty());
  EXPECT_EQ(host.frame.results.Rows()[0].text, "No Content was found in the selected folder.");
  tools.OnCommand(cmd::ImportContent, changed);  // cancelled
  host.frame.list.Load({Stock});
  host.frame.list.SelectAll();
  tools.OnCommand(cmd::SaveToCDP, changed);  // cancelled: the package stays as it was
  const auto& r = host.dialogs.requests;
  ASSERT_EQ(r.size(), 6u);
  // Where each dialog started: save, import, import, folder, folder, save.
  const std::vector<std::string> starts = {r[0].folder, r[1].folder, r[2].folder,
                                           r[3].folder, r[4].folder, r[5].folder};
  // The first import starts nowhere although a save has just used "out", so the save folder is not
  // shared. The second import starts in "out" because the first one chose its file there. The
  // content folders go the same way, and the last save returns to its own "out".
  EXPECT_EQ(starts, (std::vector<std::string>{"", "", out.string(), "", nothing.string(), out.string()}));
  // Import takes both suffixes, while the save dialog offers only cdp2.
  EXPECT_EQ(r[1].filters, std::vector<std::string>{"CDP file|*.cdp;*.cdp2"});
  EXPECT_TRUE(r[1].multiple);
  EXPECT_EQ(r[3].title, "Choose a folder to import content from (includes sub-folders)");
}

// The paint tool's runs: a stand-in tool records what it got and, when asked, writes its result
// into the new asset's folder.
struct ReskinHost : FakeToolHost {
  // minimised is a balance: one up when the frame is minimised, one down when it is restored. Zero
  // after a run means that each minimise was undone.
  int steps = 0, minimised = 0;
  std::vector<std::string> searched;
  void ReskinWaitStep() override { ++steps; }
  void MinimiseFrame(bool on) override { minimised += on ? 1 : -1; }
  void SearchByKUID(const std::string& text) override { searched.push_back(text); }
};

// Runs the same installation with a host and tools of its own, which also count the waiting steps
// and the searches. Temporary files are sent to a folder of the test, so anything a run leaves
// behind shows as an entry in tmp.
struct ReskinTest : ToolCommandsTest {
  ReskinHost reskinHost;
  ToolCommands reskinTools{reskinHost};
  std::filesystem::path record, tmp, out;
  std::string savedTmp;

  void SetUp() override {
    ToolCommandsTest::SetUp();
    record = root_ / "record.txt";
    tmp = root_ / "tmp";
    out = root_ / "out";
    std::filesystem::create_directories(tmp);
    std::filesystem::create_directories(out);
    // Copied into a string at once, as the setenv below may invalidate the pointer. Unset and
    // empty both end up empty here, and TearDown then removes the variable.
    if (const char* t = std::getenv("TMPDIR")) savedTmp = t;
    setenv("TMPDIR", tmp.c_str(), 1);
    reskinHost.programFolder = (root_ / "program").string();
    std::filesystem::create_directories(reskinHost.programFolder);
    // The launcher is replaced by a program that records its arguments and files and copies the
    // contents of out as its result. The delay of 50 ms keeps it running long enough for the
    // host's waiting steps to be counted.
    AppProfile::WriteString("Settings\\Launch", "WindowsLauncher",
                            std::string(GANTREL_PROGRAM_STANDIN) + " --record=" + record.string() +
                                " --copy=" + out.string() + " --delay-ms=50");
    reskinHost.frame.userId = 1234;
  }
  void TearDown() override {
    if (savedTmp.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", savedTmp.c_str(), 1);
    ToolCommandsTest::TearDown();
  }
  // Opened without edit, so asking for the folder does not change the state the test is about.
  static std::string Folder(const KUID& kuid) { return ToolCommands::AssetFolder(KELOpenAsset(kuid, false, nullptr)); }
  std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    std::istringstream in(gantrel_test::ReadFile(record));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  static std::string Value(const std::vector<std::string>& lines, const std::string& key) {
    for (const std::string& line : lines)
      if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return {};
  }
};

TEST_F(ReskinTest, NewReskinCommitsWhatTheToolWroteElseLeavesNothing) {
  // Only names of the "_mask.bmp" kind go to the tool; the second file is there to be left out.
  std::ofstream(Folder(Template) + "/main_mask.bmp") << "mask";
  std::ofstream(Folder(Template) + "/main.bmp") << "not a mask";
  const size_t before = AssetCount();
  for (const bool toolSaves : {false, true}) {
    SCOPED_TRACE(toolSaves);
    // What the program copies is whatever lies in out, so an emptied folder plays a user who
    // leaves the tool without saving.
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    std::filesystem::remove(record);
    if (toolSaves) {
      // One KUID only: it names the template, and the missing second one leaves the skin entry of
      // the new asset null.
      std::ofstream(out / "skin.dat") << "<KUID:1234:5>";
      // The config claims another KUID. The new asset keeps its own, and 77:1 ends up as its
      // alias.
      std::ofstream(out / "config.txt") << "kuid <kuid:77:1>\r\nkind \"traincar\"\r\nusername \"Painted\"\r\n";
    }
    reskinHost.steps = 0;
    reskinHost.searched.clear();
    changed.Take();
    reskinHost.frame.list.Load({Template});
    reskinHost.frame.list.SelectAll();
    ASSERT_TRUE(reskinTools.OnCommand(cmd::NewReskin, changed));
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 4u);
    // The launcher's first argument is the program it is to start; the options for that program
    // follow.
    EXPECT_EQ(lines[0], "arg=" + reskinHost.programFolder + "/WPX2006.exe");
    EXPECT_EQ(lines[1], "arg=-lang=US");
    const std::string work = Value(lines, "arg=-new=");
    const std::string folder = Value(lines, "arg=-out=");
    // The work folder is made below TMPDIR, which is why an empty tmp after the run proves that it
    // was removed.
    EXPECT_EQ(std::filesystem::path(work).parent_path(), tmp);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "file=main_mask.bmp"), lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "file=main.bmp"), lines.end());
    // Idle work ran while the tool ran; the frame came back; the work folder is gone.
    EXPECT_GT(reskinHost.steps, 0);
    EXPECT_EQ(reskinHost.minimised, 0);
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
    if (!toolSaves) {
      // The asset is created before the tool starts, since its folder is passed as "-out=".
      // Without a result both the asset and that folder have to go again.
      EXPECT_EQ(AssetCount(), before);
      EXPECT_FALSE(std::filesystem::exists(folder));
      EXPECT_TRUE(reskinHost.searched.empty());
      continue;
    }
    ASSERT_EQ(reskinHost.searched.size(), 1u);
    // The search text is where the test learns the KUID, which was generated during the run.
    const KUID k(reskinHost.searched[0].c_str());
    EXPECT_EQ(changed.Take(), std::vector<KUID>{k}) << "the new asset is reported";
    // Committed as well as created: the user does not find the new asset open for edit.
    EXPECT_FALSE(IsOpen(k));
    EXPECT_EQ(AssetCount(), before + 1);
    const TagContainer config = KELGetAssetConfig(k);
    EXPECT_EQ(config.GetAsKUID("kuid", KUID()), k);
    EXPECT_EQ(config.GetAsKUID("alias", KUID()), KUID(77, 1, 0));
    EXPECT_EQ(config.GetAsKUID("tintry-template-used", KUID()), Template);
    EXPECT_TRUE(config.GetAsKUID("tintry-skin-used", KUID()).IsNull());
  }
}

TEST_F(ReskinTest, EditReskinTakesItsSourcesFromSkinDatAndCommits) {
  std::ofstream(Folder(Template) + "/front_mask.bmp") << "mask";
  // Both KUIDs end at byte 39, inside the part of the file that counts: 9 bytes for the first
  // line, 13 and 2 for the second, 1 for the tab and 14 for the skin. The name, line ends and tab
  // are passed over.
  std::ofstream(Folder(Reskin) + "/skin.dat") << "Painted\r\n<KUID:1234:5>\r\n\t<KUID:-10:195>\r\n";
  reskinHost.frame.list.Load({Reskin});
  reskinHost.frame.list.SelectAll();
  ASSERT_TRUE(reskinTools.OnCommand(cmd::EditReskin, changed));
  const std::vector<std::string> lines = Lines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines[1], "arg=-lang=US");
  EXPECT_EQ(lines[3], "arg=-name=Reskin");
  // The mask exists only in the template's folder, so finding it shows that the template was taken
  // from the first KUID of "skin.dat".
  for (const char* file : {"file=front_mask.bmp", "file=skin.dat", "file=config.txt"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), file), lines.end()) << file;
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  EXPECT_FALSE(IsOpen(Reskin));
  const TagContainer config = KELGetAssetConfig(Reskin);
  EXPECT_EQ(config.GetAsKUID("tintry-template-used", KUID()), Template);
  // The old skin -10:195 is stored under its replacement from the skin table.
  EXPECT_EQ(config.GetAsKUID("tintry-skin-used", KUID()), KUID("<KUID:-13:149000>"));
  // The reskin is reported for the lists to read again; the search does not run again.
  EXPECT_EQ(changed.Take(), std::vector<KUID>{Reskin});
  EXPECT_EQ(std::count(reskinHost.frame.calls.begin(), reskinHost.frame.calls.end(), "ApplySearch"), 0);
}

TEST_F(ReskinTest, AFailedCreateEndsTheRunAndRemovesTheWorkFolder) {
  // The index has no KUID generator: the new asset is not created.
  index.SetKUIDSource(nullptr);
  const size_t before = AssetCount();
  reskinHost.frame.list.Load({Template});
  reskinHost.frame.list.SelectAll();
  // True means that the command was recognised, not that it succeeded: it is returned here
  // although nothing could be created.
  ASSERT_TRUE(reskinTools.OnCommand(cmd::NewReskin, changed));
  EXPECT_FALSE(std::filesystem::exists(record));  // the tool never started
  EXPECT_TRUE(std::filesystem::is_empty(tmp));
  EXPECT_EQ(AssetCount(), before);
}

// A skin held in a ".ja" archive gives its images and its "train" tree like a folder does.
struct ArchivedSkinTest : gantrel_test::GantrelEnv {
  ResourceTest::TempRoot root;
  const KUID skin{1234, 20, 0};

  void SetUp() override {
    GantrelEnv::SetUp();
    DatabaseTest::UseOwnIPCNamespace("archived");
    fixtures::MakeAssetDataRoot(root.path, {{"world/skins.ja", "grp/skin", fixtures::CommandConfig(skin, "Skin"), "", ""}});
    // Binds a name to the archive so that files can be written into it by path; the call with
    // nullptr below takes the name away again, before the database opens the same archive.
    const Brov::PString name("fixtures-archive");
    Brov::File::Subst(name, (root.path + "/world/skins.ja").c_str(), true);
    for (const char* file : {"main.bmp", "front.txt", "train/a.txt", "train/sub/b.txt"}) {
      Brov::File out;
      if (!out.Open((std::string("fixtures-archive:grp/skin/") + file).c_str(), Brov::File::kModeWrite).Failed()) {
        // Each file holds its own path as text, without the closing zero, so reading a copy also
        // tells which entry it came from.
        out.Write(file, 1, static_cast<uint32_t>(std::strlen(file)));
        out.Close();
      }
    }
    Brov::File::Subst(name, nullptr, false);
    KUIDGenerator::Reset();
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
  }
  void TearDown() override {
    // The database goes first here too, before the index and the shared names it uses.
    KELCloseDatabase();
    KELGetAssetIndex().Clear();
    KELGetAssetIndex().SetUnchanged();
    KELReleaseFolderDatabases();
    FlushResourceCache();
    DatabaseTest::RemoveIPCNamespaces();
    KUIDGenerator::Reset();
    GantrelEnv::TearDown();
  }
};

TEST_F(ArchivedSkinTest, ImagesAndTrainTreeAreReadFromTheArchive) {
  const std::filesystem::path work = root_ / "work", train = root_ / "train";
  std::filesystem::create_directories(work);
  std::filesystem::create_directories(train);
  const AssetRef handle = KELOpenAsset(skin, false, nullptr);
  ASSERT_TRUE(handle.IsValid());
  // Images go to the first folder. The contents of "train" go to the second without that name in
  // front, so "train/sub/b.txt" arrives as "sub/b.txt".
  ExportReskinImages(handle, work.string(), train.string());
  EXPECT_EQ(gantrel_test::ReadFile(work / "main.bmp"), "main.bmp");
  EXPECT_EQ(gantrel_test::ReadFile(work / "front.txt"), "front.txt");
  // An image the skin does not have leaves no file, not even an empty one.
  EXPECT_FALSE(std::filesystem::exists(work / "top.bmp"));
  EXPECT_EQ(gantrel_test::ReadFile(train / "a.txt"), "train/a.txt");
  EXPECT_EQ(gantrel_test::ReadFile(train / "sub" / "b.txt"), "train/sub/b.txt");
  // An unbound handle copies nothing.
  const std::filesystem::path empty = root_ / "empty";
  std::filesystem::create_directories(empty);
  ExportReskinImages(AssetRef(), empty.string(), empty.string());
  EXPECT_TRUE(std::filesystem::is_empty(empty));
}

}  // namespace
