// The frame's commands over a small generated installation in the real asset database, with the
// frame, views and panels recorded by a fake host.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "CommandInstallation.h"
#include "CommandTestHost.h"
#include "FolderTreeSupport.h"
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/StringTable.h"
#include "commands/BatchLoop.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "commands/FrameCommands.h"
#include "database/KELFolderDatabases.h"
#include "lifecycle/KELValidateAsset.h"
#include "search/KELAssetAttributes.h"
#include "search/KELDependencyTable.h"

namespace OvelLib {
class Container {};
}  // namespace OvelLib

namespace {

using namespace gantrel;
using namespace fixtures::cmdasset;
using gantrel_test::RecordingHost;

// A validation library that reports one error and one warning for any configuration, and knows
// the kinds it is told.
struct ReportingValidation : KELValidationLibrary {
  std::vector<std::string> knownKinds;
  std::vector<std::string> asked;
  bool IsKnownKind(const char* kind) override {
    asked.push_back(kind);
    return std::find(knownKinds.begin(), knownKinds.end(), kind) != knownKinds.end();
  }
  OvelLib::Container* CreateContainer() override { return new OvelLib::Container(); }
  void DestroyContainer(OvelLib::Container* container) override { delete container; }
  void SetAssetFolder(const char*, const char*, const char*) override {}
  bool ValidateAsset(const char*, const char*, ResultsLog& log, OvelLib::Container&) override {
    log.AddResult(ResultsLog::kError, ObjectRef(), "missing mesh");
    log.AddResult(ResultsLog::kWarning, ObjectRef(), "odd tag");
    return false;
  }
  bool ExportContainer(OvelLib::Container&, ResultsLog&) override { return true; }
  void ReleaseMeshes() override {}
  void SetMeshesLoaded(bool) override {}
};

struct FrameCommandsTest : gantrel_test::GantrelEnv {
  ResourceTest::TempRoot root;
  RecordingHost host;
  FrameCommands frame{host};
  CommandRouter router;
  AssetIndex& index = KELGetAssetIndex();
  int32_t savedUser = gLocalUserID.load();

  void SetUp() override {
    GantrelEnv::SetUp();
    DatabaseTest::UseOwnIPCNamespace("commands");
    fixtures::MakeCommandInstallation(root.path);
    KUIDGenerator::Reset();
    gLocalUserID.store(1234);
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
    KELCreateDataFolders(Brov::File::Path(root.path.c_str()));
    fixtures::FinishCommandInstallation(root.path);
    router.SetChain({&frame});
    router.SetRefresh([this](const std::vector<KUID>& kuids) { host.RefreshAssets(kuids); });
  }
  void TearDown() override {
    KELCloseDatabase();
    index.Clear();
    index.SetUnchanged();
    // The data folders' databases are bound to this root until released.
    KELReleaseFolderDatabases();
    FlushResourceCache();
    DatabaseTest::RemoveIPCNamespaces();
    KUIDGenerator::Reset();
    gLocalUserID.store(savedUser);
    GantrelEnv::TearDown();
  }
  // Runs the command as the frame does: through the router, which refreshes what it changed once
  // it returns.
  void Run(int id) { EXPECT_TRUE(router.Execute(id)) << id; }
  // Lists the assets and selects all of them.
  void Select(const std::vector<KUID>& kuids) {
    host.list.Load(kuids);
    host.list.SelectAll();
  }
  bool Enabled(int id) {
    CommandState state;
    frame.OnUpdate(id, state);
    return state.enabled;
  }
  int Check(int id) {
    CommandState state;
    frame.OnUpdate(id, state);
    return state.check;
  }
  std::vector<std::string> RowTexts() {
    std::vector<std::string> out;
    for (const ResultRow& row : host.results.Rows()) out.push_back(row.text);
    return out;
  }
  static std::string Text(int id, const char* name) { return FormatWithName(LoadString(id), name); }
};

TEST_F(FrameCommandsTest, InstallationIsAsGenerated) {
  KELAssetInfo info;
  ASSERT_TRUE(KELGetAssetInfo(BuiltIn, info));
  EXPECT_TRUE(info.status & KELAssetInfo::STATUS_BUILT_IN);
  EXPECT_TRUE(info.status & KELAssetInfo::STATUS_INSTALLED);
  ASSERT_TRUE(KELGetAssetInfo(Service, info));
  EXPECT_FALSE(info.status & KELAssetInfo::STATUS_INSTALLED);
  ASSERT_TRUE(KELGetAssetInfo(Editing, info));
  EXPECT_TRUE(info.editStatus & KELAssetInfo::EDIT_OPEN);
}

TEST_F(FrameCommandsTest, RulesWithoutSelection) {
  host.list.Load({A, B});
  const int off[] = {cmd::Clone, cmd::OpenForEdit, cmd::DisableEnable, cmd::Delete, cmd::Commit, cmd::Revert,
                     cmd::RevertToOriginal, cmd::Upload, cmd::CreateNewVersion, cmd::ViewInPlotwright,
                     cmd::ViewInDriver, cmd::ViewInStockmere, cmd::ViewDependencies, cmd::ViewDependants,
                     cmd::ViewErrors, cmd::ViewMeshDetails, cmd::CopyToClipboard};
  const int on[] = {cmd::Download, cmd::AssetDetails, cmd::Archive, cmd::SaveToCDP, cmd::EditInExplorer,
                    cmd::EditScript, cmd::EditInContentCreator, cmd::ViewConfigFile};
  for (int id : off) EXPECT_FALSE(Enabled(id)) << id;
  for (int id : on) EXPECT_TRUE(Enabled(id)) << id;
}

TEST_F(FrameCommandsTest, RulesOverTheSelection) {
  struct Case {
    std::vector<KUID> selection;
    int id;
    bool enabled;
  } cases[] = {
      {{BuiltIn}, cmd::Delete, false},
      {{BuiltIn}, cmd::RevertToOriginal, true},
      {{A}, cmd::RevertToOriginal, false},
      {{A}, cmd::Delete, true},
      {{Service}, cmd::Delete, false},
      {{A}, cmd::ViewInPlotwright, true},
      {{A}, cmd::ViewInDriver, false},
      {{A}, cmd::ViewInStockmere, false},
      {{B2}, cmd::ViewInPlotwright, true},
      {{B2}, cmd::ViewInDriver, true},
      {{B2}, cmd::ViewInStockmere, false},
      {{Stock}, cmd::ViewInStockmere, true},
      {{Stock}, cmd::ViewInPlotwright, false},
      {{Template}, cmd::NewReskin, true},
      {{A}, cmd::NewReskin, false},
      {{Reskin}, cmd::EditReskin, true},
      {{Template}, cmd::EditReskin, false},
      {{Damaged}, cmd::EditReskin, false},
      {{A}, cmd::Upload, true},
      {{BuiltIn}, cmd::Upload, false},
      {{BuiltIn, A}, cmd::Upload, true},
      {{Versioned}, cmd::CreateNewVersion, true},
      {{BuiltIn}, cmd::CreateNewVersion, false},
      {{A, B}, cmd::CreateNewVersion, false},
      {{A}, cmd::Clone, true},
      {{A, B}, cmd::Clone, false},
      {{Service}, cmd::Clone, false},
      {{Editing}, cmd::OpenForEdit, false},
      {{Editing, A}, cmd::OpenForEdit, true},
      {{Editing}, cmd::Commit, true},
      {{A}, cmd::Commit, false},
      {{A}, cmd::Revert, false},
      {{Editing}, cmd::SaveToCDP, false},
      {{A}, cmd::SaveToCDP, true},
      {{A}, cmd::ViewDependencies, true},
      {{B2}, cmd::ViewDependencies, false},
      {{B}, cmd::ViewDependants, true},
      {{A}, cmd::ViewDependants, false},
      {{Service}, cmd::ViewMeshDetails, false},
      {{A}, cmd::ViewMeshDetails, true},
      {{Service}, cmd::DisableEnable, false},
      {{Service, A}, cmd::DisableEnable, true},
      {{A}, cmd::CopyToClipboard, true},
      // No validation library knows any kind here: one selected asset of unknown kind is enough.
      {{A}, cmd::EditInContentCreator, false},
      {{A}, cmd::PopupCopy, true},
  };
  for (const Case& c : cases) {
    Select(c.selection);
    EXPECT_EQ(Enabled(c.id), c.enabled) << c.id << " over " << c.selection.front().GetString().Text();
  }
}

TEST_F(FrameCommandsTest, KnownKindsRuleStopsAtTheFirstUnknown) {
  ReportingValidation library;
  library.knownKinds = {"scenery"};
  KELSetValidationLibrary(&library);
  // Without a readable configuration the kind is unknown.
  Select({A, Damaged, B2});
  EXPECT_FALSE(Enabled(cmd::EditInContentCreator));
  EXPECT_EQ(library.asked.size(), 1u);
  Select({A, B2});
  EXPECT_TRUE(Enabled(cmd::EditInContentCreator));
  KELSetValidationLibrary(nullptr);
}

// Each selected asset's configuration is read for the rule of the content-creator tool once for
// the state its row shows, not at each opening of a menu; a row that shows the asset changed,
// an asset open for edit (whose editing copy other programs change) and another validation
// library are asked again.
TEST_F(FrameCommandsTest, KnownKindsAreReadOncePerAssetStateNotAtEachOpening) {
  ReportingValidation library;
  library.knownKinds = {"scenery"};
  KELSetValidationLibrary(&library);
  Select({A, B2});
  EXPECT_TRUE(Enabled(cmd::EditInContentCreator));
  EXPECT_TRUE(Enabled(cmd::EditInContentCreator));
  EXPECT_TRUE(Enabled(cmd::EditInContentCreator));
  EXPECT_EQ(library.asked.size(), 2u) << "one read of each asset, at the first opening";
  host.list.rows[0].info.lastModified += 1;  // the row re-read after the database changed A
  EXPECT_TRUE(Enabled(cmd::EditInContentCreator));
  EXPECT_EQ(library.asked.size(), 3u);

  Select({Editing});
  EXPECT_TRUE(Enabled(cmd::EditInContentCreator));
  EXPECT_TRUE(Enabled(cmd::EditInContentCreator));
  EXPECT_EQ(library.asked.size(), 5u) << "an asset open for edit is read at each opening";

  ReportingValidation other;
  KELSetValidationLibrary(&other);
  Select({A, B2});
  EXPECT_FALSE(Enabled(cmd::EditInContentCreator)) << "the other library knows no kind";
  EXPECT_EQ(other.asked.size(), 1u);
  KELSetValidationLibrary(nullptr);
}

// While the program is idle the frame asks ahead what the content-creator tool's rule will ask
// of a new selection's files, a slice at a time, so that the menu opened next reads none. An
// asset open for edit is left to the rule, an answer of no ends the asking (the rule stops
// there too), an unchanged list is not read again and a batch is left alone.
TEST_F(FrameCommandsTest, KnownKindsAreAskedAheadSoTheNextMenuReadsNoFile) {
  ReportingValidation library;
  library.knownKinds = {"scenery"};
  KELSetValidationLibrary(&library);
  const std::vector<KUID>& validated = host.files.validated;
  using List = std::vector<KUID>;
  const auto none = std::chrono::steady_clock::duration::zero();
  const auto hour = std::chrono::hours(1);
  Select({A, B2, Editing});
  host.list.stamp = 1;
  const int reads = host.list.selectionReads;
  EXPECT_TRUE(frame.AskAhead(none)) << "a slice asks one asset at least";
  EXPECT_EQ(validated, List({A}));
  EXPECT_FALSE(frame.AskAhead(none));
  EXPECT_EQ(validated, List({A, B2})) << "the asset open for edit is the rule's to ask";
  EXPECT_FALSE(frame.AskAhead(hour));
  EXPECT_EQ(validated.size(), 2u) << "nothing new to ask";
  EXPECT_TRUE(Enabled(cmd::EditInContentCreator));
  EXPECT_EQ(validated, List({A, B2, Editing})) << "the menu reads only the asset open for edit";
  EXPECT_EQ(host.list.selectionReads - reads, 1) << "one read of the selection for its stamp";

  Select({A, Damaged, B});
  host.list.stamp = 2;
  EXPECT_FALSE(frame.AskAhead(hour));
  EXPECT_EQ(validated, List({A, B2, Editing, Damaged})) << "A's answer holds; no for Damaged ends the asking";
  EXPECT_FALSE(Enabled(cmd::EditInContentCreator));
  EXPECT_EQ(validated.size(), 4u) << "the kept answers give the menu's";

  Select({B2, A});
  host.list.stamp = 3;
  {
    struct NoProgress : BatchProgress {
      void SetRange(int, int) override {}
      void SetPosition(int) override {}
      void RunPendingEvents() override {}
    } progress;
    const bool cancel = false;
    RunBatch(1, cancel, progress, [&](size_t) { EXPECT_FALSE(frame.AskAhead(hour)); });
    EXPECT_EQ(validated.size(), 4u) << "nothing is asked while a batch runs";
  }
  host.list.rows[0].info.lastModified += 1;  // the row re-read after the database changed B2
  host.list.stamp = 4;
  EXPECT_FALSE(frame.AskAhead(hour));
  EXPECT_EQ(validated.back(), B2);
  EXPECT_EQ(validated.size(), 5u) << "only B2, in its new state";
  EXPECT_TRUE(Enabled(cmd::EditInContentCreator));
  EXPECT_EQ(validated.size(), 5u);
  KELSetValidationLibrary(nullptr);
}

// The rules read the selection once for each state of the list: the tool bar's update on every
// idle pass, and the menus', cost no read while the list's stamp stays; a new stamp is read.
TEST_F(FrameCommandsTest, RulesReadTheSelectionOncePerChangeOfTheList) {
  Select({A, B, Editing});
  host.list.stamp = 7;
  std::vector<int> ids = ToolBarButtons(kMainToolBar);
  const std::vector<int> menu = MenuCommandIds(*LoadProgramMenu(kAssetContextMenu));
  ids.insert(ids.end(), menu.begin(), menu.end());
  const int before = host.list.selectionReads;
  for (int pass = 0; pass < 3; ++pass)
    for (int id : ids)
      if (id != 0) Enabled(id);
  EXPECT_EQ(host.list.selectionReads - before, 1);
  EXPECT_TRUE(Enabled(cmd::Commit));
  EXPECT_TRUE(Enabled(cmd::OpenForEdit));
  EXPECT_TRUE(Enabled(cmd::Upload));
  EXPECT_FALSE(Enabled(cmd::Clone));

  host.list.Select({0});  // A alone, neither open nor built in
  host.list.stamp = 8;
  EXPECT_FALSE(Enabled(cmd::Commit));
  EXPECT_TRUE(Enabled(cmd::Clone));
  host.userId = 99;
  EXPECT_FALSE(Enabled(cmd::Upload)) << "another user's answer is worked out again";
  EXPECT_EQ(host.list.selectionReads - before, 2);
}

// A command's state costs one read of the selection, however many rows the rule looks at: the
// entries of both menus and the tool bar, over five assets none of which is open or built in,
// so that the rules that look for one read every selected row. Copying to the clipboard reads
// it once too.
TEST_F(FrameCommandsTest, EachCommandReadsTheSelectionOnce) {
  Select({A, B, B2, Stock, Template});
  std::vector<int> ids = MenuCommandIds(*LoadProgramMenu(kAssetContextMenu));
  for (int resource : {kMainMenu, kViewModeMenu}) {
    const std::vector<int> more = MenuCommandIds(*LoadProgramMenu(resource));
    ids.insert(ids.end(), more.begin(), more.end());
  }
  for (int id : ToolBarButtons(kMainToolBar)) ids.push_back(id);
  for (int id : ids) {
    if (!frame.Handles(id)) continue;
    host.list.selectionReads = 0;
    Enabled(id);
    EXPECT_LE(host.list.selectionReads, 1) << id;
  }
  host.list.selectionReads = 0;
  Run(cmd::CopyToClipboard);
  EXPECT_EQ(host.list.selectionReads, 1);
  const std::string copied = host.clipboard.GetText();
  EXPECT_EQ(std::count(copied.begin(), copied.end(), '\n'), 5);
}

// The rules read the selected rows alone, the first of them in row order, with rows around them
// that would answer otherwise: none of the list, one, some and all of it.
TEST_F(FrameCommandsTest, RulesReadTheSelectedRowsAlone) {
  host.list.Load({Editing, BuiltIn, Stock, A, Versioned, Service});
  struct Case {
    std::set<size_t> rows;
    int id;
    bool enabled;
  } cases[] = {
      {{}, cmd::SaveToCDP, true},
      {{3}, cmd::Clone, true},
      {{3}, cmd::CreateNewVersion, true},
      {{3}, cmd::Commit, false},
      {{3}, cmd::RevertToOriginal, false},
      {{3}, cmd::SaveToCDP, true},
      {{3}, cmd::ViewInPlotwright, true},
      {{5}, cmd::DisableEnable, false},
      {{5}, cmd::Delete, false},
      {{1, 2}, cmd::ViewInStockmere, false},  // the first selected row is the built-in asset
      {{1, 2}, cmd::RevertToOriginal, true},
      {{1, 2}, cmd::Delete, true},
      {{1, 2}, cmd::Upload, true},
      {{1, 2}, cmd::Commit, false},
      {{1, 2}, cmd::Clone, false},
      {{2, 5}, cmd::ViewInStockmere, true},
      {{3, 5}, cmd::Upload, true},
      {{1, 5}, cmd::Upload, false},
      {{0, 1, 2, 3, 4, 5}, cmd::Commit, true},
      {{0, 1, 2, 3, 4, 5}, cmd::SaveToCDP, false},
      {{0, 1, 2, 3, 4, 5}, cmd::OpenForEdit, true},
      {{0, 1, 2, 3, 4, 5}, cmd::CopyToClipboard, true},
      {{0, 1, 2, 3, 4, 5}, cmd::ViewInPlotwright, false},  // the first is the editing copy
  };
  for (const Case& c : cases) {
    host.list.selected = c.rows;
    EXPECT_EQ(Enabled(c.id), c.enabled) << c.id << " over " << c.rows.size() << " rows from "
                                        << (c.rows.empty() ? -1 : static_cast<long>(*c.rows.begin()));
  }
}

TEST_F(FrameCommandsTest, DependencyRulesAskTheDatabaseEachTime) {
  Select({A});
  EXPECT_TRUE(Enabled(cmd::ViewDependencies));
  {
    KELDatabaseLock lock(true);
    index.GetDependencyTable().SetDependencies(A, KUIDList());
  }
  EXPECT_FALSE(Enabled(cmd::ViewDependencies));
}

TEST_F(FrameCommandsTest, CheckMarks) {
  struct Case {
    bool report, toolBar, statusBar, network;
    int column;
  } cases[] = {{true, true, false, false, 295}, {false, false, true, true, 0}};
  for (const Case& c : cases) {
    host.reportView = c.report;
    host.toolBar = c.toolBar;
    host.statusBar = c.statusBar;
    host.networkSpeed = c.network;
    host.column = c.column;
    EXPECT_EQ(Check(cmd::TextView), c.report ? 1 : 0);
    EXPECT_EQ(Check(cmd::ThumbnailView), c.report ? 0 : 1);
    EXPECT_EQ(Check(cmd::ToolBar), c.toolBar ? 1 : 0);
    EXPECT_EQ(Check(cmd::StatusBar), c.statusBar ? 1 : 0);
    EXPECT_EQ(Check(cmd::NetworkSpeed), c.network ? 1 : 0);
    EXPECT_EQ(Check(cmd::ActivityPanel), c.column != 0 ? 1 : 0);
  }
}

TEST_F(FrameCommandsTest, Settings) {
  struct Case {
    bool ok;
    int dontAutoUpdate;
    bool noUpdate;
    std::vector<std::string> calls;
  } cases[] = {
      {true, 0, false, {"AutoLogIn", "ReleasePanelWorkers", "RequestAssetUpdate"}},
      {true, 0, true, {"AutoLogIn", "ReleasePanelWorkers"}},
      {true, 1, false, {}},
      {false, 0, false, {}},
  };
  for (const Case& c : cases) {
    host.calls.clear();
    host.settingsOk = c.ok;
    host.noUpdate = c.noUpdate;
    AppProfile::WriteInt("Settings\\Misc", "DontAutoUpdate", c.dontAutoUpdate);
    Run(cmd::Settings);
    EXPECT_EQ(host.calls, c.calls);
  }
}

TEST_F(FrameCommandsTest, SimpleCommands) {
  host.column = 180;
  Run(cmd::ActivityPanel);
  EXPECT_EQ(host.column, 0);
  Run(cmd::ActivityPanel);
  EXPECT_EQ(host.column, 295);
  Run(cmd::ToolBar);
  Run(cmd::NetworkSpeed);
  EXPECT_FALSE(host.toolBar);
  EXPECT_TRUE(host.networkSpeed);
  for (int id : {cmd::Refresh, cmd::RefreshAssetView, cmd::TextView, cmd::ThumbnailView, cmd::Download, cmd::Upload,
                 cmd::AssetDetails, cmd::Archive, cmd::EditKeywords, cmd::LaunchFerrox, cmd::Exit})
    Run(id);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"tabs", "tabs", "ApplySearch", "ApplySearch", "SetTextView",
                                                  "SetThumbnailView", "downloads", "uploads", "details", "archiver",
                                                  "keywords", "tool 32841", "close"}));
}

TEST_F(FrameCommandsTest, DisableEnable) {
  Select({A, B, B2});
  Run(cmd::DisableEnable);
  EXPECT_TRUE(host.shownResults.empty());
  EXPECT_FALSE(KELIsAssetEnabled(A));
  EXPECT_EQ(RowTexts()[0], "Sucessfully Disabled 'Alpha'.");

  Select({A, Service, B});
  Run(cmd::DisableEnable);
  ASSERT_EQ(host.shownResults.size(), 1u);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{Text(311, "Alpha"), Text(310, "Service"), Text(311, "Bravo")}));
  EXPECT_EQ(RowTexts()[0], "Successfully Enabled 'Alpha'.");
  EXPECT_TRUE(KELIsAssetEnabled(A));
}

TEST_F(FrameCommandsTest, DeleteAsksOnlyWhenConfirmDeletesIsOne) {
  for (int confirm : {1, 0, 2}) {
    host.questions = 0;
    AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", confirm);
    host.answerYes = false;
    Select({Stock});
    Run(cmd::Delete);
    EXPECT_EQ(host.questions, confirm == 1 ? 1 : 0);
    EXPECT_EQ(KELIsAssetInstalled(Stock), confirm == 1) << confirm;
    if (confirm == 1) {
      EXPECT_EQ(host.calls.back(), "ask " + LoadString(272));
    }
  }
}

TEST_F(FrameCommandsTest, DeleteKeepsBuiltInAndServiceRows) {
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
  {
    KELDatabaseLock lock(true);
    index.LookUp(B)->flags0.Set(AssetIndexRec::ON_DOWNLOAD_SERVICE);
  }
  host.list.Load({BuiltIn, A, B, Stock});
  host.list.Select({0, 1, 2});
  // Results arriving meanwhile cannot start a command: the batch holds the frame.
  std::vector<bool> running;
  host.duringBatch = [&] { running.push_back(BatchRunning()); };
  Run(cmd::Delete);
  EXPECT_EQ(running, (std::vector<bool>{true, true, true}));
  ASSERT_EQ(host.list.rows.size(), 3u);
  EXPECT_EQ(host.list.rows[0].kuid, BuiltIn);
  EXPECT_EQ(host.list.rows[1].kuid, B);
  EXPECT_EQ(host.list.rows[2].kuid, Stock);
  EXPECT_TRUE(host.list.selected.empty());
  EXPECT_FALSE(host.list.rows[1].info.status & KELAssetInfo::STATUS_INSTALLED);
  EXPECT_TRUE(host.list.rows[1].info.valid);
  EXPECT_EQ(index.LookUp(A), nullptr);
  EXPECT_TRUE(KELIsAssetInstalled(BuiltIn));
  EXPECT_EQ(host.results.Count(), 0u);
  EXPECT_TRUE(host.shownResults.empty());
  // The rows of both assets elsewhere (the activity panels') follow: the one whose row went and
  // the one whose row stays, in one refresh once the batch is done.
  std::vector<std::string> refreshes;
  std::copy_if(host.calls.begin(), host.calls.end(), std::back_inserter(refreshes),
               [](const std::string& call) { return call.rfind("refresh", 0) == 0; });
  EXPECT_EQ(refreshes, std::vector<std::string>{"refresh <kuid:1234:1> <kuid:1234:2>"});
}

TEST_F(FrameCommandsTest, Commit) {
  Select({A, B});
  Run(cmd::Commit);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{Text(332, "Alpha"), Text(332, "Bravo")}));
  EXPECT_EQ(host.shownResults.size(), 1u);
  EXPECT_EQ(host.questions, 0);

  // A built-in asset asks once; No changes nothing.
  host.answerYes = false;
  Select({BuiltIn, Editing, BuiltIn});
  Run(cmd::Commit);
  EXPECT_EQ(host.questions, 1);
  EXPECT_TRUE(host.results.Rows().empty());
  KELAssetInfo info;
  KELGetAssetInfo(Editing, info);
  EXPECT_TRUE(info.editStatus & KELAssetInfo::EDIT_OPEN);

  host.answerYes = true;
  Select({Editing});
  Run(cmd::Commit);
  KELGetAssetInfo(Editing, info);
  EXPECT_FALSE(info.editStatus & KELAssetInfo::EDIT_OPEN);
  EXPECT_TRUE(info.status & KELAssetInfo::STATUS_INSTALLED);
}

// A command acts on the assets chosen when the user gave it. While its question is open the
// window's events run: a search's result arrives and lists other rows, with another version or
// another asset chosen in place of the one the user chose. Yes acts on the user's choice alone;
// an asset that left the database meanwhile (another program deleted it) is passed over and named.
TEST_F(FrameCommandsTest, QuestionsLeaveTheAssetsTakenWhenTheCommandWasGiven) {
  const auto installed = [](const KUID& kuid) { return KELIsAssetInstalled(kuid); };
  const auto open = [](const KUID& kuid) {
    KELAssetInfo info;
    return KELGetAssetInfo(kuid, info) && (info.editStatus & KELAssetInfo::EDIT_OPEN) != 0;
  };
  const struct {
    const char* what;
    int command;
    std::vector<KUID> listed;
    std::set<size_t> chosen;
    // What arrives while the question is open: the rows listed and chosen then.
    std::vector<KUID> relisted;
    std::set<size_t> rechosen;
    KUID goneMeanwhile;
    std::function<bool(const KUID&)> acted;  // whether the command acted on an asset
    std::vector<KUID> actedOn, leftAlone;
    std::vector<std::string> results;
  } cases[] = {
      {"delete, the result lists another asset chosen", cmd::Delete, {A, Stock}, {0}, {Stock}, {0}, NULLKUID,
       [&](const KUID& k) { return !installed(k); }, {A}, {Stock}, {}},
      {"delete, the list emptied", cmd::Delete, {Template, Versioned}, {0, 1}, {}, {}, NULLKUID,
       [&](const KUID& k) { return !installed(k); }, {Template, Versioned}, {}, {}},
      {"delete, one chosen asset deleted by another program", cmd::Delete, {Stock, Cafe, Damaged}, {0, 1},
       {Damaged}, {0}, Cafe, [&](const KUID& k) { return !installed(k); }, {Stock}, {Damaged},
       {Text(IDS_ASSET_GONE_SKIPPED, "Caf\xC3\xA9")}},
      {"commit with a built-in asset, the result chooses another", cmd::Commit, {BuiltIn, Editing, B}, {0, 1}, {B},
       {0}, NULLKUID, [&](const KUID& k) { return !open(k); }, {Editing}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.list.Load(c.listed);
    host.list.selected = c.chosen;
    std::vector<KUID> chosenThen;
    for (size_t row : c.chosen) chosenThen.push_back(c.listed[row]);
    host.duringQuestion = [&] {
      host.list.Load(c.relisted);
      host.list.selected = c.rechosen;
      if (!c.goneMeanwhile.IsNull()) KELDeleteAsset(c.goneMeanwhile, true);
    };
    host.questions = 0;
    Run(c.command);
    EXPECT_EQ(host.questions, 1);
    for (const KUID& kuid : c.actedOn) EXPECT_TRUE(c.acted(kuid)) << kuid.GetString().Text();
    for (const KUID& kuid : c.leftAlone) EXPECT_FALSE(c.acted(kuid)) << kuid.GetString().Text();
    // Every line of the results names an asset chosen when the command was given.
    for (const ResultRow& row : host.results.Rows()) {
      if (row.kuid.IsNull()) continue;
      EXPECT_NE(std::find(chosenThen.begin(), chosenThen.end(), row.kuid), chosenThen.end()) << row.text;
    }
    if (c.command == cmd::Delete) {
      EXPECT_EQ(RowTexts(), c.results);
    }
  }
}

// The batch's rows run the window's events between them: an asset another program deletes
// meanwhile is passed over and named, and the others are rated.
TEST_F(FrameCommandsTest, BatchPassesOverAnAssetThatLeftTheDatabase) {
  for (const KUID& kuid : {A, Stock, Template}) KELSetAssetLocalRating(kuid, 4);
  Select({A, Stock, Template});
  host.duringBatch = [&] {
    if (KELIsAssetInstalled(Stock)) KELDeleteAsset(Stock, true);
  };
  Run(cmd::Rating0 + 1);
  EXPECT_EQ(KELGetAssetLocalRating(A), 1);
  EXPECT_EQ(KELGetAssetLocalRating(Template), 1);
  EXPECT_EQ(RowTexts(), std::vector<std::string>{Text(IDS_ASSET_GONE_SKIPPED, "Stock")});
  EXPECT_EQ(host.shownResults.size(), 1u);
  EXPECT_EQ(host.list.Find(Stock), -1) << "its row left with the refresh";
}

TEST_F(FrameCommandsTest, OpenForEditAndRevert) {
  Select({A, Service});
  Run(cmd::OpenForEdit);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{Text(284, "Alpha"), Text(223, "Service")}));
  EXPECT_EQ(host.shownResults.size(), 1u);
  KELAssetInfo info;
  KELGetAssetInfo(A, info);
  EXPECT_TRUE(info.editStatus & KELAssetInfo::EDIT_OPEN);

  Select({A, B});
  Run(cmd::Revert);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{Text(297, "Alpha"), Text(288, "Bravo")}));
  KELGetAssetInfo(A, info);
  EXPECT_FALSE(info.editStatus & KELAssetInfo::EDIT_OPEN);
  EXPECT_EQ(host.list.rows[0].kuid, A);
  EXPECT_FALSE(host.list.rows[0].info.editStatus & KELAssetInfo::EDIT_OPEN);
}

// A record is never taken on its word for a folder: Delete and Revert of an asset whose record
// names another asset's folder (as a damaged index may) leave that folder, and the results say
// which asset and which folder.
TEST_F(FrameCommandsTest, DeleteAndRevertLeaveAFolderThatHoldsAnotherAsset) {
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
  const struct {
    const char* command;
    int id;
    KUID asset;
    const char* folder;
    KUID holder;
  } cases[] = {{"delete", cmd::Delete, A, "local/b", B}, {"revert", cmd::Revert, Stock, "editing/editing", Editing}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const ResourceTest::Tree before = ResourceTest::ReadTree(root / c.folder);
    {
      KELDatabaseLock lock(true);
      AssetIndexRec* record = index.LookUp(c.asset);
      ASSERT_NE(record, nullptr);
      (c.id == cmd::Delete ? record->localPath : record->editingPath) = Brov::String(c.folder);
    }
    Select({c.asset});
    Run(c.id);
    EXPECT_EQ(ResourceTest::ReadTree(root / c.folder), before);
    const std::string line = std::string(c.asset.GetString().Text()) + ": the folder '" + c.folder + "' holds " +
                             c.holder.GetString().Text() + ", not this asset; it was not removed.";
    const std::vector<std::string> rows = RowTexts();
    EXPECT_NE(std::find(rows.begin(), rows.end(), line), rows.end()) << ::testing::PrintToString(rows);
  }
  KELAssetInfo info;
  ASSERT_TRUE(KELGetAssetInfo(Stock, info));
  EXPECT_FALSE(info.editStatus & KELAssetInfo::EDIT_OPEN);  // claims the folder no more
  EXPECT_TRUE(info.status & KELAssetInfo::STATUS_INSTALLED);
  ASSERT_TRUE(KELGetAssetInfo(Editing, info));
  EXPECT_TRUE(info.editStatus & KELAssetInfo::EDIT_OPEN);
  ASSERT_TRUE(KELGetAssetInfo(B, info));
  EXPECT_TRUE(info.status & KELAssetInfo::STATUS_INSTALLED);
}

TEST_F(FrameCommandsTest, RevertToOriginalKeepsNonAsciiNames) {
  Select({BuiltIn, Cafe});
  Run(cmd::RevertToOriginal);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"Successfully reverted 'Built In' to its original state.",
                                                  "Could not revert 'Caf\xC3\xA9' to its original state. The asset is "
                                                  "not built in."}));
  EXPECT_EQ(host.shownResults.size(), 1u);
  EXPECT_TRUE(KELIsAssetInstalled(BuiltIn));
}

TEST_F(FrameCommandsTest, RatingStoresAndRefreshesEachRow) {
  for (const KUID& kuid : {A, B, B2}) KELSetAssetLocalRating(kuid, 4);
  Select({A, B, B2});
  Run(cmd::Rating0);
  for (const KUID& kuid : {A, B, B2}) EXPECT_EQ(KELGetAssetLocalRating(kuid), 0);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"wait 329", "wait closed",
                                                  "refresh <kuid:1234:1> <kuid:1234:2> <kuid:1234:3>"}));
  EXPECT_TRUE(host.results.Rows().empty());
}

// A batch works on the assets selected when it starts: the wait dialog runs the window's events
// between two rows, and a sort that reverses the rows meanwhile moves none of the work to
// another asset.
TEST_F(FrameCommandsTest, RatingRatesTheChosenAssetsWhileTheirRowsMove) {
  for (const KUID& kuid : {A, B, B2, Stock}) KELSetAssetLocalRating(kuid, 4);
  host.list.Load({A, B, B2, Stock});
  host.list.Select({0, 1});
  host.duringBatch = [&] { host.list.Reverse(); };
  Run(cmd::Rating0 + 2);
  for (const KUID& kuid : {A, B}) EXPECT_EQ(KELGetAssetLocalRating(kuid), 2) << kuid.GetString().Text();
  for (const KUID& kuid : {B2, Stock}) EXPECT_EQ(KELGetAssetLocalRating(kuid), 4) << kuid.GetString().Text();
  EXPECT_EQ(host.calls, (std::vector<std::string>{"wait 329", "wait closed", "refresh <kuid:1234:1> <kuid:1234:2>"}));
}

// Every command that changes the selected assets ends in one refresh of the assets it handled,
// after its batch: the main list's rows and the panels' follow the database, however many assets.
TEST_F(FrameCommandsTest, EachChangeEndsInOneRefreshOfTheAssetsItHandled) {
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
  const auto name = [](const KUID& kuid) { return std::string(kuid.GetString().Text()); };
  const struct {
    const char* what;
    int command;
    std::vector<KUID> selected, refreshed;
  } cases[] = {
      {"open for edit", cmd::OpenForEdit, {A, B}, {A, B}},
      {"revert", cmd::Revert, {A}, {A}},
      {"commit", cmd::Commit, {B}, {B}},
      {"revert to original", cmd::RevertToOriginal, {BuiltIn, Cafe}, {BuiltIn, Cafe}},
      {"disable, and a row that cannot be", cmd::DisableEnable, {A, Service}, {A}},
      {"rating", cmd::Rating0 + 2, {A, B}, {A, B}},
      {"delete", cmd::Delete, {Stock, Template}, {Stock, Template}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Select(c.selected);
    host.calls.clear();
    Run(c.command);
    std::vector<std::string> refreshes;
    std::copy_if(host.calls.begin(), host.calls.end(), std::back_inserter(refreshes),
                 [](const std::string& call) { return call.rfind("refresh", 0) == 0; });
    std::string expected = "refresh";
    for (const KUID& kuid : c.refreshed) expected += " " + name(kuid);
    EXPECT_EQ(refreshes, std::vector<std::string>{expected});
    // The rows left show what the database holds now.
    for (const AssetListItem& row : host.list.rows) {
      KELAssetInfo info;
      ASSERT_TRUE(KELGetAssetInfo(row.kuid, info)) << name(row.kuid);
      EXPECT_EQ(row.info.status, info.status) << name(row.kuid);
      EXPECT_EQ(row.info.editStatus, info.editStatus) << name(row.kuid);
      EXPECT_EQ(row.info.rating, info.rating) << name(row.kuid);
      EXPECT_EQ(row.info.recordFlags, info.recordFlags) << name(row.kuid);
    }
  }
  EXPECT_TRUE(host.list.rows.empty()) << "the deleted assets' rows left";
}

TEST_F(FrameCommandsTest, CreateNewVersion) {
  Select({Versioned});
  Run(cmd::CreateNewVersion);
  KELAssetInfo info;
  ASSERT_TRUE(KELGetAssetInfo(KUID(1234, 500, 1), info));
  EXPECT_TRUE(info.editStatus & KELAssetInfo::EDIT_OPEN);
  // The search brings the new version's row; the refresh reads its rows elsewhere.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"ApplySearch", "refresh <kuid2:1234:500:1>"}));
}

TEST_F(FrameCommandsTest, ViewDependenciesListsReplacements) {
  Select({A});
  Run(cmd::ViewDependencies);
  ASSERT_TRUE(host.dependenciesShown);
  ASSERT_EQ(host.dependencies.size(), 1u);
  EXPECT_EQ(host.dependencies[0].kuid, B2);
  EXPECT_STREQ(host.dependencies[0].info.name.Text(), "Bravo Two");

  host.dependenciesShown = false;
  Select({Stock});
  Run(cmd::ViewDependencies);
  Run(cmd::ViewDependants);
  EXPECT_FALSE(host.dependenciesShown);
}

TEST_F(FrameCommandsTest, ViewErrorsCopiesTheValidation) {
  ReportingValidation library;
  KELSetValidationLibrary(&library);
  Select({A});
  Run(cmd::ViewErrors);
  EXPECT_EQ(RowTexts(), (std::vector<std::string>{"missing mesh", "odd tag"}));
  EXPECT_EQ(host.shownResults.size(), 1u);

  // Without a configuration the validation adds nothing, and nothing is shown.
  std::filesystem::remove(root / "local/stock/config.txt");
  Select({Stock});
  Run(cmd::ViewErrors);
  EXPECT_TRUE(host.results.Rows().empty());
  EXPECT_EQ(host.shownResults.size(), 1u);
  KELSetValidationLibrary(nullptr);
}

TEST_F(FrameCommandsTest, ViewConfigFile) {
  Select({Reskin});
  Run(cmd::ViewConfigFile);
  ASSERT_TRUE(host.configShown);
  // The configuration as its text file holds it: a UTF-8 mark, CR LF line ends, each value
  // after tabs at column 56, texts quoted.
  EXPECT_EQ(host.configText,
            "\xEF\xBB\xBF\r\n"
            "kuid\t\t\t\t\t\t\t<kuid:1234:6>\r\n"
            "kind\t\t\t\t\t\t\t\"scenery\"\r\n"
            "username\t\t\t\t\t\t\"Reskin\"\r\n"
            "product-id\t\t\t\t\t\t\"tintry\"\r\n"
            "product-type\t\t\t\t\t\t\"reskin\"\r\n");

  // An unreadable configuration shows nothing; nor does an asset that is not installed.
  for (const KUID& kuid : {Damaged, Service}) {
    host.configShown = false;
    Select({kuid});
    Run(cmd::ViewConfigFile);
    EXPECT_FALSE(host.configShown);
  }
}

// An asset that validates without meshes shows zero counts; one whose details cannot be read
// shows why in place of counts.
TEST_F(FrameCommandsTest, ViewMeshDetailsShowsTheCountsOrWhyThereAreNone) {
  ReportingValidation library;
  KELSetValidationLibrary(&library);
  const std::string editing = root / "editing";
  const struct {
    const char* name;
    std::function<void()> before, after;
    std::string expected;
  } cases[] = {
      {"validated, no meshes", [] {}, [] {},
       "Poly Count: 0\nRaw Texture Size: ~0 byte(s)\nNumber Of Meshes: 0\nNumber Of Textures: 0\n"
       "Number Of Attachment Points: 0\nNumber Of Animations: 0\nNumber Of Bones: 0\n"},
      {"not permitted to edit", [this] { index.LookUp(A)->flags1.Put(AssetIndexRec::PERMIT_EDIT, false); },
       [this] { index.LookUp(A)->flags1.Put(AssetIndexRec::PERMIT_EDIT, true); },
       LoadString(IDS_MESH_DETAILS_EDIT_NOT_PERMITTED)},
      // A file where the editing folder belongs, as on an installation that cannot be written.
      {"read-only installation",
       [&] {
         std::filesystem::rename(editing, editing + ".away");
         fixtures::WriteBytes(editing, "not a folder");
       },
       [&] {
         std::filesystem::remove(editing);
         std::filesystem::rename(editing + ".away", editing);
       },
       LoadString(IDS_MESH_DETAILS_NO_EDITING_COPY)},
      {"no validation library", [] { KELSetValidationLibrary(nullptr); },
       [&library] { KELSetValidationLibrary(&library); }, LoadString(IDS_MESH_DETAILS_NOT_VALIDATED)},
  };
  Select({A});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.messageText.clear();
    c.before();
    Run(cmd::ViewMeshDetails);
    c.after();
    EXPECT_EQ(host.messageCaption, "Asset Info");
    EXPECT_EQ(host.messageText, c.expected);
    EXPECT_EQ(host.messageText.find("Poly Count") == std::string::npos, std::string(c.name) != "validated, no meshes");
    EXPECT_STREQ(index.LookUp(A)->editingPath.Text(), "") << "no editing copy left behind";
  }
  KELSetValidationLibrary(nullptr);
  EXPECT_EQ(FrameCommands::MeshDetailsUnreadText(KELCheckResult::NotInstalled), LoadString(IDS_MESH_DETAILS_NOT_INSTALLED));
  for (uint32_t id : {IDS_MESH_DETAILS_NOT_INSTALLED, IDS_MESH_DETAILS_EDIT_NOT_PERMITTED,
                      IDS_MESH_DETAILS_NO_EDITING_COPY, IDS_MESH_DETAILS_NOT_VALIDATED})
    EXPECT_FALSE(LoadString(id).empty()) << id;
}

TEST_F(FrameCommandsTest, CopyItemsToClipboard) {
  host.list.rows.resize(3);
  host.list.rows[0].kuid = KUID(1, 2, 0);
  host.list.rows[0].info.name = "A";
  host.list.rows[1].kuid = KUID(9, 9, 0);
  host.list.rows[1].info.name = "skipped";
  host.list.rows[2].kuid = KUID(3, 4, 1);
  host.list.rows[2].info.name = "B";
  host.clipboard.SetText("before");
  Run(cmd::CopyToClipboard);
  EXPECT_EQ(host.clipboard.GetText(), "before");
  host.list.Select({2, 0});
  Run(cmd::CopyToClipboard);
  EXPECT_EQ(host.clipboard.GetText(), "A,<kuid:1:2>\r\nB,<kuid2:3:4:1>\r\n");

  Select({Cafe});
  Run(cmd::CopyToClipboard);
  EXPECT_EQ(host.clipboard.GetText(), "Caf\xC3\xA9,<kuid:1234:8>\r\n");
}

}  // namespace
