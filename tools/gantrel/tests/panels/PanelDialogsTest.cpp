// The archiver, pick list and dependencies decisions over a generated installation: writing
// archives into the archive table (and putting it back when the file cannot be written),
// installing from them, the pick list's saved form and local dependencies, and the dependency
// window's images, counters and copied text.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "app/AppProfile.h"
#include "panels/ArchiverLogic.h"
#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"
#include "app/CGantrelApp.h"
#include "CommandInstallation.h"
#include "DatabaseTestSupport.h"
#include "panels/DependencyStatus.h"
#include "GantrelTestEnv.h"
#include "database/FerroxResourceDatabase.h"
#include "archives/KELArchiveTable.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAssetInfo.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "packages/KELDataFolders.h"
#include "database/KELFolderDatabases.h"
#include "lifecycle/KUIDGenerator.h"
#include "panels/PickListLogic.h"
#include "panels/ResultsList.h"
#include "ResourceTestSupport.h"
#include "log/ResultsLog.h"
#include "settings/SettingsPages.h"

namespace {

using namespace gantrel;
using namespace fixtures::cmdasset;
namespace fs = std::filesystem;

// Sets up a small generated installation for each fixture case, loads it into the process-wide
// asset index and archive table, and then calls the panels' decision functions directly, with no
// window. Rows are built from KUIDs and handed to the archiver, pick list or dependency functions.
// The outcome is read back from the return value, the archive table, the file on disk and the
// lines of a ResultsList. The index, the table and the user id are shared by the whole process, so
// SetUp and TearDown must bracket each of these cases. The last case needs none of this and runs
// without the fixture.
const KUID UsesBuiltIn(1234, 20, 0);  // needs only the built-in asset
const KUID NeedsMissing(1234, 21, 0); // needs an asset nobody has
// Its config is written like the others; what makes it faulty is the flag SetUp puts on its index
// record.
const KUID Faulty(1234, 22, 0);

struct PanelDialogsTest : gantrel_test::GantrelEnv {
  ResourceTest::TempRoot root;
  AssetIndex& index = KELGetAssetIndex();
  // Read while the fixture is constructed, before SetUp stores 1234, so TearDown can put the
  // earlier value back.
  int32_t savedUser = gLocalUserID.load();
  // Owns the rows made by Row. Held through unique_ptr, so pointers already given out stay valid
  // when the vector grows.
  std::vector<std::unique_ptr<CContentLabelItem>> rows;

  void SetUp() override {
    GantrelEnv::SetUp();
    DatabaseTest::UseOwnIPCNamespace("panels");
    fixtures::MakeCommandInstallation(root.path);
    // The three extra configs must be on disk before OpenAndLoad reads the installation. Written
    // later, they would not be in the index when the cases look them up.
    fixtures::WriteBytes(root.path + "/local/usesbuiltin/config.txt",
                         fixtures::CommandConfig(UsesBuiltIn, "Uses Built In", {"kuid-table", "{", "  0 <kuid:99:10>", "}"}));
    fixtures::WriteBytes(root.path + "/local/needsmissing/config.txt",
                         fixtures::CommandConfig(NeedsMissing, "Needs Missing", {"kuid-table", "{", "  0 <kuid:555:1>", "}"}));
    fixtures::WriteBytes(root.path + "/local/faulty/config.txt", fixtures::CommandConfig(Faulty, "Faulty One"));
    KUIDGenerator::Reset();
    // Matches the first number of the KUIDs declared above, 1234:20 to 1234:22.
    gLocalUserID.store(1234);
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
    KELCreateDataFolders(Brov::File::Path(root.path.c_str()));
    fixtures::FinishCommandInstallation(root.path);
    KELDatabaseLock lock(true);
    // The flag is set on the loaded record, so this has to follow OpenAndLoad. A missing record is
    // passed over here and would show up later, in the dependency image case.
    if (AssetIndexRec* record = index.LookUp(Faulty)) record->flags1.Set(AssetIndexRec::FAULTY);
  }
  void TearDown() override {
    // Rows go first, before the database and the index they were filled from are taken down.
    rows.clear();
    KELGetArchiveTable().Clear();
    KELCloseDatabase();
    index.Clear();
    // Follows Clear, so that the emptied index is handed on marked as unchanged.
    index.SetUnchanged();
    KELReleaseFolderDatabases();
    FlushResourceCache();
    DatabaseTest::RemoveIPCNamespaces();
    KUIDGenerator::Reset();
    gLocalUserID.store(savedUser);
    GantrelEnv::TearDown();
  }
  // Fills a new row from the asset's state at this moment; the row does not follow later changes
  // to the asset. The fixture keeps ownership, and the pointer is good until TearDown. Asking
  // twice for one KUID gives two separate rows.
  CContentLabelItem* Row(const KUID& kuid) {
    rows.push_back(std::make_unique<CContentLabelItem>());
    rows.back()->SetFromKUID(kuid);
    return rows.back().get();
  }
  // Keeps the order and any duplicates, so {Template, Template} becomes two rows of one asset.
  std::vector<const CContentLabelItem*> Rows(const std::vector<KUID>& kuids) {
    std::vector<const CContentLabelItem*> out;
    for (const KUID& k : kuids) out.push_back(Row(k));
    return out;
  }
  static std::vector<KUID> Assets(const KELArchiveIndex& archive) {
    std::vector<KUID> out;
    // The list is held in a local so that Begin and End belong to the same list and it outlives
    // the loop.
    const KUIDList assets = archive.GetAssetList();
    for (auto it = assets.Begin(); it != assets.End(); ++it) out.push_back(*it);
    return out;
  }
  // An asset that is unknown and one that is known but lacks the installed bit both give false, so
  // this answers for a deleted asset either way.
  static bool Installed(const KUID& kuid) {
    KELAssetInfo info;
    return KELGetAssetInfo(kuid, info) && (info.status & KELAssetInfo::STATUS_INSTALLED);
  }
  std::string File(const std::string& name) { return root.path + "/" + name; }
  // Counts error lines only; a result of 0 still allows lines of other kinds.
  static size_t Errors(const ResultsList& results) {
    return static_cast<size_t>(std::count_if(results.Rows().begin(), results.Rows().end(),
                                             [](const ResultRow& row) { return row.kind == kResultError; }));
  }
};

// ---- archiver ----

TEST_F(PanelDialogsTest, ArchiveWrittenRecordedAndReusedForTheSameFile) {
  ResultsList log;
  std::vector<size_t> progress;
  // The callback notes the row's index and then, through the comma operator, returns true so that
  // writing goes on. Two rows therefore give the indexes 0 and 1.
  ASSERT_EQ(WriteUserArchive(Rows({A, B2}), File("one.zala"), log,
                             [&](size_t i, const CContentLabelItem&) { return progress.push_back(i), true; }),
            ArchiveWriteResult::Written);
  EXPECT_EQ(progress, (std::vector<size_t>{0, 1}));
  ASSERT_EQ(KELGetArchiveTable().GetArchives().size(), 1u);
  KELArchiveIndex* archive = CGantrelApp::GetArchiveAt(0);
  // The archive's name is the file's title: "one.zala" in the root folder gives "one".
  EXPECT_STREQ(static_cast<const char*>(archive->GetName()), "one");
  EXPECT_EQ(Assets(*archive), (std::vector<KUID>{A, B2}));
  uint32_t kind = 0;
  std::string path;
  archive->GetArchiveFile(kind, path);
  EXPECT_EQ(path, File("one.zala"));
  EXPECT_EQ(kind, 1u);
  EXPECT_TRUE(fs::exists(path));

  // The same file named with another case and back-slashes: the same archive grows.
  std::string other = File("ONE.ZALA");
  for (char& c : other)
    if (c == '/') c = '\\';
  EXPECT_EQ(FindArchiveByPath(other), archive);
  // The archive holds A and B2 and is given Stock and A. A is already there and is skipped, Stock
  // goes on the end, and the order becomes A, B2, Stock.
  ASSERT_EQ(WriteUserArchive(Rows({Stock, A}), File("one.zala"), log), ArchiveWriteResult::Written);
  ASSERT_EQ(KELGetArchiveTable().GetArchives().size(), 1u);
  // The index takes no duplicate.
  EXPECT_EQ(Assets(*archive), (std::vector<KUID>{A, B2, Stock}));
}

TEST_F(PanelDialogsTest, ArchiveThatCannotBeWrittenLeavesTheTableAndTheOldFile) {
  ResultsList log;
  // An asset open for edit stops everything.
  EXPECT_EQ(WriteUserArchive(Rows({A, Editing}), File("edit.zala"), log), ArchiveWriteResult::OpenForEdit);
  EXPECT_TRUE(KELGetArchiveTable().GetArchives().empty());
  EXPECT_FALSE(fs::exists(File("edit.zala")));
  EXPECT_EQ(WriteUserArchive(Rows({A}), "", log), ArchiveWriteResult::NoPath);
  // An empty list (a list after Clear): no file, no archive, not even over a known archive's file.
  for (const std::vector<const CContentLabelItem*>& none : {std::vector<const CContentLabelItem*>{},
                                                             std::vector<const CContentLabelItem*>{nullptr}}) {
    // The second list has one entry, a null pointer. Nulls do not count as rows, so a list of size
    // 1 can still be empty.
    EXPECT_FALSE(HasRowsToArchive(none));
    EXPECT_EQ(WriteUserArchive(none, File("empty.zala"), log), ArchiveWriteResult::Empty);
  }
  EXPECT_TRUE(HasRowsToArchive(Rows({A})));
  EXPECT_TRUE(KELGetArchiveTable().GetArchives().empty());
  EXPECT_FALSE(fs::exists(File("empty.zala")));

  // A folder that is not there: no index is left behind.
  EXPECT_EQ(WriteUserArchive(Rows({A}), File("missing/x.zala"), log), ArchiveWriteResult::NotOpened);
  EXPECT_TRUE(KELGetArchiveTable().GetArchives().empty());

  // A known archive whose rewrite fails (an asset that cannot be packed) keeps its name, its
  // assets and its file.
  ASSERT_EQ(WriteUserArchive(Rows({A}), File("keep.zala"), log), ArchiveWriteResult::Written);
  // The whole content is kept, so that the later comparison notices a rewritten file and not just
  // a missing one.
  const std::string before = gantrel_test::ReadFile(File("keep.zala"));
  KELArchiveIndex* archive = CGantrelApp::GetArchiveAt(0);
  // Differs from the title "keep" that the path would give, so a name worked out again from the
  // path would fail the check below.
  archive->SetName(Brov::String("kept name"));
  // Stock is new to this archive. If the table were not put back after Damaged fails, the archive
  // would hold more than A.
  EXPECT_EQ(WriteUserArchive(Rows({Stock, Damaged}), File("keep.zala"), log), ArchiveWriteResult::WriteFailed);
  ASSERT_EQ(KELGetArchiveTable().GetArchives().size(), 1u);
  EXPECT_EQ(Assets(*archive), std::vector<KUID>{A});
  EXPECT_STREQ(static_cast<const char*>(archive->GetName()), "kept name");
  EXPECT_EQ(gantrel_test::ReadFile(File("keep.zala")), before);
  EXPECT_GT(Errors(log), 0u);
  EXPECT_EQ(WriteUserArchive({}, File("keep.zala"), log), ArchiveWriteResult::Empty);
  EXPECT_EQ(Assets(*archive), std::vector<KUID>{A});
  EXPECT_EQ(gantrel_test::ReadFile(File("keep.zala")), before);
}

TEST_F(PanelDialogsTest, AssetsLeftOutAreReportedAndAnArchiveOfNoneIsNotWritten) {
  constexpr int32_t kLimit = static_cast<int32_t>(KELArchiveIndex::kMaxArchiveSize);
  {
    // The inner scope lets the lock go before the archiver is called.
    KELDatabaseLock lock(true);
    // Sizes are changed in the index only; the files stay small. A leaves 10 of the limit free, so
    // Stock with 100 does not fit, while B2 with 5 still does and brings the sum to the limit less
    // 5. Template is over the limit by itself.
    index.LookUp(A)->size = kLimit - 10;
    index.LookUp(B2)->size = 5;
    index.LookUp(Stock)->size = 100;
    index.LookUp(Template)->size = kLimit + 1;
  }
  const struct {
    const char* what;
    std::vector<KUID> rows;
    ArchiveWriteResult result;
    std::vector<KUID> held;      // the archive's assets afterwards; none: no archive at all
    std::vector<KUID> leftOut;   // the assets of the results' error lines, in order
  } cases[] = {
      {"one too large for any archive", {Template}, ArchiveWriteResult::HoldsNothing, {}, {Template}},
      {"every row too large", {Template, Template}, ArchiveWriteResult::HoldsNothing, {}, {Template, Template}},
      {"the rest past the limit after the first", {A, Stock, B2, A, Template},
       ArchiveWriteResult::Written, {A, B2}, {Stock, Template}},
  };
  // The cases share one path and one table, so their order matters. The first two expect an empty
  // table and no file; the third writes the archive that the steps after the loop use again.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = File("limit.zala");
    ResultsList results;
    EXPECT_EQ(WriteUserArchive(Rows(c.rows), path, results), c.result);
    // Gathers the refused assets in the order reported. In the third case the second A gives no
    // line, because an asset already held is not an asset left out.
    std::vector<KUID> leftOut;
    for (const ResultRow& row : results.Rows())
      if (row.kind == kResultError) leftOut.push_back(row.kuid);
    EXPECT_EQ(leftOut, c.leftOut);
    // Checks each line whatever its kind, so a line about anything else fails here too.
    for (const ResultRow& row : results.Rows()) EXPECT_NE(row.text.find("was left out of the archive"), std::string::npos);
    EXPECT_EQ(fs::exists(path), !c.held.empty());
    if (c.held.empty()) {
      // Nothing recorded, no record marked archived, and the user is told.
      EXPECT_TRUE(KELGetArchiveTable().GetArchives().empty());
      EXPECT_FALSE(index.LookUp(Template)->flags0.Test(AssetIndexRec::IN_USER_ARCHIVE));
      EXPECT_EQ(ArchiveWriteMessage(c.result), IDS_ARCHIVE_HOLDS_NOTHING);
    } else {
      ASSERT_EQ(KELGetArchiveTable().GetArchives().size(), 1u);
      EXPECT_EQ(Assets(*CGantrelApp::GetArchiveAt(0)), c.held);
      // Zero stands for no message: a written archive needs none, even when some assets were left
      // out.
      EXPECT_EQ(ArchiveWriteMessage(c.result), 0u);
    }
  }
  // The known archive again: what it holds already is no refusal, and it is written again even
  // when every row adds nothing.
  fs::remove(File("limit.zala"));
  ResultsList log;
  // Both rows are already held, so the index does not change, and the order stays A, B2 although
  // the rows come as B2, A. The file was removed just before, so finding it again proves that it
  // was written.
  EXPECT_EQ(WriteUserArchive(Rows({B2, A}), File("limit.zala"), log), ArchiveWriteResult::Written);
  EXPECT_EQ(Errors(log), 0u);
  EXPECT_TRUE(fs::exists(File("limit.zala")));
  EXPECT_EQ(Assets(*CGantrelApp::GetArchiveAt(0)), (std::vector<KUID>{A, B2}));
}

// A row listed before its asset was deleted still shows the asset installed. The database is
// asked: nothing is written, the user is told why, and the results name the asset.
TEST_F(PanelDialogsTest, AnAssetDeletedSinceItsRowWasListedStopsTheArchiveAndIsNamed) {
  // The rows must be made before the deletion, as they carry the state the asset had when listed.
  const std::vector<const CContentLabelItem*> listed = Rows({A, Stock});
  ASSERT_TRUE(listed[1]->IsInstalled());
  ASSERT_TRUE(KELDeleteAsset(Stock, true));
  ResultsList results;
  // One missing asset stops the whole archive, although A could have been packed, and only the
  // missing one gets a line.
  EXPECT_EQ(WriteUserArchive(listed, File("gone.zala"), results), ArchiveWriteResult::NotInstalled);
  EXPECT_EQ(ArchiveWriteMessage(ArchiveWriteResult::NotInstalled), IDS_ARCHIVE_NOT_INSTALLED);
  EXPECT_FALSE(fs::exists(File("gone.zala")));
  EXPECT_TRUE(KELGetArchiveTable().GetArchives().empty());
  ASSERT_EQ(results.Rows().size(), 1u);
  EXPECT_EQ(results.Rows()[0].kind, kResultError);
  EXPECT_EQ(results.Rows()[0].kuid, Stock);
  EXPECT_NE(results.Rows()[0].text.find("Stock (<kuid:1234:4>) is not installed"), std::string::npos)
      << results.Rows()[0].text;
  // The rows of installed assets alone are written.
  ResultsList again;
  // The same path works after the refusal, so the failed attempt left nothing in the way.
  EXPECT_EQ(WriteUserArchive(Rows({A}), File("gone.zala"), again), ArchiveWriteResult::Written);
  EXPECT_EQ(Errors(again), 0u);
}

TEST_F(PanelDialogsTest, CollectedKUIDsBringHiddenDependencyRowsOnce) {
  CContentLabelItem* parent = Row(A);
  CContentLabelItem* child = Row(B2);
  // The link is set by hand because no list control is involved; CollectKUIDs works from the
  // ParentItem and Expanded values alone.
  child->ParentItem = parent;
  CContentLabelItem* other = Row(Stock);
  // A collapsed parent stands for the rows hidden under it, so selecting A brings B2 as well. Once
  // expanded, B2 is a visible row and counts only if selected itself. In the last case B2 is
  // selected but hidden under an unselected parent, so only Stock is taken.
  const struct {
    const char* what;
    bool expanded;
    bool selectedOnly;
    std::vector<bool> selected;
    std::vector<KUID> expected;
  } cases[] = {
      {"collapsed, all", false, false, {false, false, false}, {A, B2, Stock}},
      {"expanded, all", true, false, {false, false, false}, {A, B2, Stock}},
      {"collapsed, parent selected", false, true, {true, false, false}, {A, B2}},
      {"expanded, parent selected", true, true, {true, false, false}, {A}},
      {"expanded, both selected", true, true, {true, true, false}, {A, B2}},
      {"hidden child selected", false, true, {false, true, true}, {Stock}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    parent->Expanded = c.expanded;
    const std::vector<ArchiverRow> list = {{parent, c.selected[0]}, {child, c.selected[1]}, {other, c.selected[2]}};
    EXPECT_EQ(CollectKUIDs(list, c.selectedOnly), c.expected);
  }
}

// Plays the user's part in an installation: it answers the question about a missing archive file
// and counts the calls made to it.
struct FakeInstallHost : ArchiveInstallHost {
  std::string located;  // the path the user gives; empty declines
  int asked = 0;
  int results = 0;
  bool LocateArchive(std::string& name, std::string& path, KELArchiveIndex& archive) override {
    // Counted before the answer is decided, so a declined question counts as well.
    ++asked;
    if (located.empty()) return false;
    path = located;
    name = ArchiveTitle(located);
    // The new place is recorded in the archive itself as well as returned through path.
    archive.SetArchiveFile(1, located.c_str());
    return true;
  }
  bool Progress(size_t, size_t) override { return true; }
  void AddResults(const ResultsLog&) override { ++results; }
};

TEST_F(PanelDialogsTest, ArchivedAssetsDeletedAndInstalledBackFromTheArchive) {
  ResultsList log;
  ASSERT_EQ(WriteUserArchive(Rows({A, B2}), File("both.zala"), log), ArchiveWriteResult::Written);
  ASSERT_TRUE(KELDeleteAsset(A, false));
  ASSERT_TRUE(KELDeleteAsset(B2, false));
  ASSERT_FALSE(Installed(A));
  ASSERT_FALSE(Installed(B2));

  // The archive as shown: its KUIDs, all installed.
  std::vector<KUID> shown = Assets(*CGantrelApp::GetArchiveAt(0));
  EXPECT_EQ(shown, (std::vector<KUID>{A, B2}));
  FakeInstallHost host;
  // Two assets come back from one archive and the result is 1, so it does not count assets.
  EXPECT_EQ(InstallFromArchives(shown, host), 1u);
  // The file is still where the table says, so there is no reason to ask the user.
  EXPECT_EQ(host.asked, 0);
  EXPECT_EQ(host.results, 1);
  EXPECT_TRUE(Installed(A));
  EXPECT_TRUE(Installed(B2));

  // A row that showed the asset archived takes the fresh installed state.
  CContentLabelItem row;
  row.kuid = A;
  // Only the archived bit is set, so the row starts out as not installed. The refresh has to bring
  // the installed state from the fresh row without losing the archived one.
  row.info.status = 0x80;
  CContentLabelItem fresh;
  fresh.SetFromKUID(A);
  RefreshRowAfterInstall(row, fresh);
  EXPECT_TRUE(row.IsInstalled());
  EXPECT_TRUE(row.IsArchived());
  EXPECT_EQ(row.ExtraOptions, 0);
}

TEST_F(PanelDialogsTest, AMovedArchiveIsLocatedOrSkipped) {
  ResultsList log;
  ASSERT_EQ(WriteUserArchive(Rows({Stock}), File("moved.zala"), log), ArchiveWriteResult::Written);
  ASSERT_TRUE(KELDeleteAsset(Stock, false));
  fs::create_directories(File("elsewhere"));
  fs::rename(File("moved.zala"), File("elsewhere/moved.zala"));

  FakeInstallHost host;
  // With located left empty the host declines: it is asked once, nothing is installed and the
  // result is 0.
  EXPECT_EQ(InstallFromArchives({Stock}, host), 0u);
  EXPECT_EQ(host.asked, 1);
  EXPECT_FALSE(Installed(Stock));

  host.located = File("elsewhere/moved.zala");
  // The declined attempt has not spoiled the archive's entry; the same request succeeds once the
  // host gives the new path.
  EXPECT_EQ(InstallFromArchives({Stock}, host), 1u);
  EXPECT_TRUE(Installed(Stock));
}

TEST_F(PanelDialogsTest, SettingsRemoveTheSelectedArchiveOfTwoWithOneName) {
  // Two folders allow two files with the same title. Archives are matched by path, so the second
  // write adds an entry of its own instead of growing the first.
  fs::create_directories(File("first"));
  fs::create_directories(File("second"));
  ResultsList log;
  ASSERT_EQ(WriteUserArchive(Rows({A}), File("first/a.zala"), log), ArchiveWriteResult::Written);
  ASSERT_EQ(WriteUserArchive(Rows({Stock}), File("second/a.zala"), log), ArchiveWriteResult::Written);
  EXPECT_EQ(ArchiveNames(), (std::vector<std::string>{"a", "a"}));
  // With equal names only the position tells the two apart. Removing position 1 leaves one entry
  // at position 0, so the same call finds nothing the second time.
  EXPECT_TRUE(RemoveArchiveAt(1));
  EXPECT_FALSE(RemoveArchiveAt(1));
  ASSERT_EQ(ArchiveNames(), std::vector<std::string>{"a"});
  uint32_t kind = 0;
  std::string path;
  CGantrelApp::GetArchiveAt(0)->GetArchiveFile(kind, path);
  EXPECT_EQ(path, File("first/a.zala"));
  EXPECT_TRUE(UpdateArchiveFileAt(0, File("second/a.zala")));
  CGantrelApp::GetArchiveAt(0)->GetArchiveFile(kind, path);
  EXPECT_EQ(path, File("second/a.zala"));
}

// ---- pick list ----

TEST_F(PanelDialogsTest, PickListRoundTripsThroughTheRegistry) {
  AssetListControl list;
  CContentLabelItem* parent = new CContentLabelItem();
  parent->SetFromKUID(A);
  list.AddItem(parent, nullptr, true);
  auto* child = new CContentLabelItem();
  child->SetFromKUID(B2);
  child->Checked = true;
  list.AddItem(child, parent, true);
  // A row whose parent is not in the list any more.
  CContentLabelItem gone;
  gone.SetFromKUID(Template);
  auto* orphan = new CContentLabelItem();
  orphan->SetFromKUID(Stock);
  orphan->ParentItem = &gone;
  list.AddItem(orphan, nullptr, true);
  // Set again because AddItem was given a null parent; the row has to point at a parent outside
  // the list when it is saved.
  orphan->ParentItem = &gone;
  ASSERT_EQ(list.GetCount(), 3);
  SavePickList(list);
  EXPECT_EQ(AppProfile::GetInt(kPickListSection, "Count", 0), 3);

  AssetListControl loaded;
  EXPECT_EQ(LoadPickList(loaded), 3);
  ASSERT_EQ(loaded.GetCount(), 3);
  EXPECT_EQ(loaded.GetItem(0)->kuid, A);
  EXPECT_EQ(loaded.GetItem(1)->kuid, B2);
  EXPECT_EQ(loaded.GetItem(1)->ParentItem, loaded.GetItem(0));
  EXPECT_TRUE(loaded.GetItem(1)->Checked);
  EXPECT_EQ(loaded.GetItem(2)->kuid, Stock);
  // The saved parent is not among the loaded rows, so the row comes back at the top level instead
  // of being dropped.
  EXPECT_EQ(loaded.GetItem(2)->ParentItem, nullptr);

  // Saving again replaces the old rows: an emptied list loads empty.
  AssetListControl empty;
  SavePickList(empty);
  AssetListControl none;
  EXPECT_EQ(LoadPickList(none), 0);
  // A count past the rows written stops at the first missing row.
  AppProfile::WriteInt(kPickListSection, "Count", 1000000000);
  // Zero also shows that saving the empty list erased the three earlier rows. Had they only been
  // hidden by a count of 0, the large count would bring them back.
  EXPECT_EQ(LoadPickList(none), 0);
}

TEST_F(PanelDialogsTest, PickListKUIDTextAndLocalDependencies) {
  AssetListControl list;
  EXPECT_EQ(JoinKUIDTexts(list), "");
  for (const KUID& k : {A, UsesBuiltIn}) {
    auto* row = new CContentLabelItem();
    row->SetFromKUID(k);
    list.AddItem(row, nullptr, true);
  }
  // A row whose KUID was never set. It stays in the list but adds neither text nor a stray comma
  // to the joined string.
  auto* null = new CContentLabelItem();
  list.AddItem(null, nullptr, false);
  EXPECT_EQ(JoinKUIDTexts(list), "<kuid:1234:1>,<kuid:1234:20>");
  list.SelectRow(1, true);
  EXPECT_EQ(JoinKUIDTexts(list, true), "<kuid:1234:20>");

  // Only built-in dependencies: nothing.
  EXPECT_EQ(AddLocalDependencies(list), 0);
  // A needs B, which B2 made obsolete: B2 is added once.
  list.SelectAllRows(false);
  list.SelectRow(0, true);
  EXPECT_EQ(AddLocalDependencies(list), 1);
  // The rows are now A, UsesBuiltIn, the row without a KUID, and B2 at the end.
  ASSERT_EQ(list.GetCount(), 4);
  EXPECT_EQ(list.GetItem(3)->kuid, B2);
  EXPECT_TRUE(list.GetItem(3)->UseExtensions);
  // Marks the row as new, still to go through a panel's admission check, which clears the mark on
  // rows it admits.
  EXPECT_TRUE(list.GetItem(3)->PendingCheck);
  // A is still selected, but B2 is in the list by now, so a repeated call adds nothing.
  EXPECT_EQ(AddLocalDependencies(list), 0);
}

// ---- dependencies window ----

TEST_F(PanelDialogsTest, DependencyImagesCountersAndCopiedText) {
  const struct {
    KUID kuid;
    DependencyImage image;
  } cases[] = {
      {KUID(4242, 1, 0), DependencyImage::Unknown},
      {NeedsMissing, DependencyImage::MissingDependencies},
      {Faulty, DependencyImage::Broken},
      {Service, DependencyImage::Haulmark},
      {Stock, DependencyImage::None},
  };
  // One set of counters is carried through the loop, because ClassifyDependency adds to it as well
  // as returning the image.
  DependencyCounts counts;
  std::vector<CopiedItem> copied;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kuid.GetString().Text());
    EXPECT_EQ(ClassifyDependency(*Row(c.kuid), counts), c.image);
    copied.push_back({c.image, "n"});
  }
  EXPECT_EQ(counts.unknown, 1);
  EXPECT_EQ(counts.missingDependencies, 1);
  EXPECT_EQ(counts.broken, 1);
  EXPECT_EQ(counts.brokenDependencies, 0);
  EXPECT_EQ(counts.onService, 1);
  // Each row adds to the total, including Stock, which has no image and no counter of its own: 1 +
  // 1 + 1 + 1 + Stock makes 5.
  EXPECT_EQ(counts.total, 5);
  // One line for each item in the order given, each ended by a carriage return and line feed. The
  // wording must match exactly, including the faulty label, which has no colon.
  EXPECT_EQ(DependencyCopyText(copied),
            "Unknown Location: n\r\nMissing dependencies: n\r\nFaulty n\r\nHaulmark: n\r\nNot faulty: n\r\n");

  // A faulty asset on the service and not installed counts twice and shows the service.
  CContentLabelItem* both = Row(Faulty);
  // Changes this row's copy of the status and not the index record. A status of 0x08, for example,
  // becomes 0x40.
  both->info.status = static_cast<uint8_t>((both->info.status | 0x40) & ~0x08);
  DependencyCounts twice;
  // The service image wins over the broken one, while both counters go up.
  EXPECT_EQ(ClassifyDependency(*both, twice), DependencyImage::Haulmark);
  EXPECT_EQ(twice.broken, 1);
  EXPECT_EQ(twice.onService, 1);
}

TEST(DependencySummary, TextsByControlAndAllZeroWhenEmpty) {
  const std::vector<SummaryText> texts = DependencySummary(DependencyCounts{});
  // Compared by position, so the order of the controls is part of what is checked, and it does not
  // follow their numbers.
  const std::vector<std::pair<int, std::string>> expected = {
      {1081, "0 broken."}, {1083, "0 broken dependencies."}, {1085, "0 unknown."},
      {1082, "0 missing dependencies."}, {1084, "0 on haulmark."}, {1086, "0 total."}};
  // Has to stop the case on a mismatch, since the loop below uses one index for both lists.
  ASSERT_EQ(texts.size(), expected.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i].controlId, expected[i].first);
    EXPECT_EQ(texts[i].text, expected[i].second);
  }
  // Paired by position with the images below: None has tip 219, Broken 220, and
  // MissingDependencies 218. Both arrays must be changed together.
  const uint32_t tips[] = {219, 220, 221, 218, 363, 364};
  const DependencyImage images[] = {DependencyImage::None, DependencyImage::Broken, DependencyImage::BrokenDependency,
                                    DependencyImage::MissingDependencies, DependencyImage::Haulmark,
                                    DependencyImage::Unknown};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(DependencyTipId(images[i]), tips[i]);
}

}  // namespace
