// The main asset view's work over recording fakes: connecting in order, requesting searches,
// collecting a result into the list, the first result showing the main window once, the views,
// single-row refreshes, the dependency listing, the view's commands and context menus, and the
// real search thread end to end over a small asset index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "AssetListTestSupport.h"
#include "commands/CommandIds.h"
#include "commands/CommandTable.h"
#include "commands/HomeViewCommands.h"
#include "database/KELDatabase.h"
#include "lists/AssetListControl.h"
#include "lists/ColumnLayout.h"
#include "lists/KeywordIndex.h"
#include "lists/ResultBlock.h"
#include "panels/HomePanelAccess.h"
#include "search/KELSearchCriteria.h"
#include "search/MainAssetView.h"
#include "search/SearchDialogAccess.h"
#include "search/ThreadSearchWorker.h"
#include "Wait.h"

namespace {

// How often a test asks the search thread's results while it waits for them.
constexpr std::chrono::milliseconds kPoll{5};

using namespace gantrel;
using gantrel_test::AssetListEnv;
using Log = std::vector<std::string>;

std::string Text(const KUID& k) { return std::to_string(k.userid) + ":" + std::to_string(k.contentid); }

struct NullListWindow : AssetListWindow {
  int rows = 0;
  void SetRowCount(int count) override { rows = count; }
  void InvalidateRow(int, RowPart) override {}
  void InsertHeaderColumn(int, const std::string&, int) override {}
  void DeleteHeaderColumn(int) override {}
  int HeaderColumnWidth(int) const override { return 60; }
  void SetHeaderColumnWidth(int, int) override {}
  void SetHeaderVisible(bool) override {}
  int HeaderTextWidth(const std::string& text) const override { return static_cast<int>(text.size()) * 6; }
  void RepaintAll() override {}
  bool IsReportView() const override { return true; }
  void EnableWindow(bool) override {}
};

// A worker that records what the view asks and hands out blocks the test fills.
struct FakeWorker : AssetSearchWorker {
  Log& log;
  bool* deleted;
  bool startable = true;
  bool requested = false;
  bool ready = false;
  ResultBlock* block = nullptr;
  std::unique_ptr<KELSearchCriteria> criteria;
  FakeWorker(Log& l, bool* d) : log(l), deleted(d) {}
  ~FakeWorker() override {
    ResultBlock::Destroy(block);
    if (deleted) *deleted = true;
  }
  bool CreateSuspended() override {
    log.push_back("worker created suspended");
    return startable;
  }
  void SetLowestPriority() override { log.push_back("worker lowest priority"); }
  bool Resume() override {
    log.push_back("worker resumed");
    return true;
  }
  bool RequestSearch() override {
    log.push_back("worker request");
    if (requested) return false;
    requested = true;
    return true;
  }
  void SetCriteria(std::unique_ptr<KELSearchCriteria> c) override {
    log.push_back("worker criteria " + std::string(c ? c->nameText.Text() : "null"));
    criteria = std::move(c);
  }
  bool ResultsReady() const override { return ready; }
  bool IsSearchRequested() const override { return requested; }
  ResultBlock* TakeResults(size_t* count) override {
    ResultBlock* b = std::exchange(block, nullptr);
    *count = b ? b->Count() : 0;
    ready = requested = false;
    return b;
  }
  int GetCategoryImage(const std::string& c) const override { return c.empty() ? -1 : static_cast<int>(c[0]); }
  void Stop() override { log.push_back("worker stopped"); }
  void SetCategoryImages(const KeywordIndex*) override { log.push_back("worker images"); }
  void SetSearchPanelExists(bool exists) override { panelExists = exists; }
  bool panelExists = false;
  // The order asked for, and rows handed over already ordered (when set).
  int orderColumn = -2;
  bool orderAscending = false;
  OrderedResults ordered;
  void SetRowOrder(int columnId, bool ascending) override {
    orderColumn = columnId;
    orderAscending = ascending;
  }
  OrderedResults TakeOrderedRows() override { return std::exchange(ordered, OrderedResults()); }

  // A block of rows named as given, with class texts ("Locomotive", "Traincar" or none); every
  // row's category-class list is the same search expression, which no picture is named by.
  void Finish(const std::vector<std::pair<std::string, std::string>>& rows) {
    static const char* const kClassTexts[] = {"Locomotive", "Traincar"};
    block = ResultBlock::Create(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      (*block)[i].kuid = KUID(5, static_cast<int>(i + 1), 0);
      (*block)[i].info.name = rows[i].first.c_str();
      (*block)[i].info.categoryClass = "BD;RRD";
      for (const char* text : kClassTexts)
        if (rows[i].second == text) (*block)[i].info.classText = text;
    }
    ready = true;
  }
};

struct FakePanels : HomePanelAccess {
  Log& log;
  bool searchPanel = true;
  explicit FakePanels(Log& l) : log(l) {}
  void PrepareToClose() override {}
  void PauseDependencyExpanders() override {}
  void ResumeDependencyExpanders() override {}
  void ShowSelectionDetails() override {}
  bool SearchPanelExists() const override { return searchPanel; }
  void SetSearchPanelIcon(int icon) override { log.push_back("panel icon " + std::to_string(icon)); }
  void RefreshAsset(const KUID& k) override { log.push_back("panel rows " + Text(k)); }
  void RefreshAssetDetails() override { log.push_back("details reread"); }
  void RefreshAssetThumbnail(const KUID& k) override { log.push_back("details picture " + Text(k)); }
};

struct FakeSearchDialog : SearchDialogAccess {
  Log& log;
  explicit FakeSearchDialog(Log& l) : log(l) {}
  std::vector<CFilter> GetCriterionRows() const override { return {}; }
  void RestoreSelection() override { log.push_back("search restore selection"); }
  void StopAnimation() override { log.push_back("search stop animation"); }
  void RepaintAnimation() override { log.push_back("search repaint animation"); }
  void SuspendAnimation() override { log.push_back("search suspend"); }
  void ContinueAnimation() override { log.push_back("search continue"); }
};

struct FakeDependencies : DependenciesDialogAccess {
  Log& log;
  int count = 0;
  explicit FakeDependencies(Log& l) : log(l) {}
  void RemoveAll() override {
    count = 0;
    log.push_back("deps cleared");
  }
  void AddAsset(const KUID& k) override {
    ++count;
    log.push_back("dep " + Text(k));
  }
  int GetCount() const override { return count; }
  void Show() override { log.push_back("deps shown"); }
};

struct FakeViewHost : MainViewHost {
  Log log;
  bool noUpdate = false, dontAutoUpdate = false;
  bool makeWorker = true, workerStarts = true;
  bool workerDeleted = false;
  FakeWorker* worker = nullptr;
  FakePanels panels{log};
  FakeSearchDialog search{log};
  bool withSearch = true;
  FakeDependencies dependencies{log};
  std::map<std::string, std::vector<KUID>> dependsOn;
  std::map<std::string, KUID> successor;
  std::vector<KUID> pending;
  std::map<std::string, int> previews;

  void ShowCriticalMessage(int id, const std::string& text) override {
    log.push_back("show message " + std::to_string(id) + " " + text);
  }
  void HideCriticalMessage(int id) override { log.push_back("hide message " + std::to_string(id)); }
  void DetectProduct() override { log.push_back("detect product"); }
  std::string dataFolder = "/sim/";
  std::string DataFolder() override { return dataFolder; }
  void ChangeCurrentFolder(const std::string& f) override { log.push_back("current folder " + f); }
  void CreateDataFolders(const std::string& root) override { log.push_back("data folders " + root); }
  void InitLanguageTags() override { log.push_back("language tags"); }
  void OpenDatabase(const KELDatabaseParams& p) override { log.push_back(std::string("open database ") + p.rootPath); }
  bool NoUpdateSwitch() override { return noUpdate; }
  bool DontAutoUpdate() override { return dontAutoUpdate; }
  void AutoLogIn() override { log.push_back("log in"); }
  void RequestAssetUpdate() override { log.push_back("asset update"); }
  std::unique_ptr<AssetSearchWorker> MakeSearchWorker() override {
    if (!makeWorker) return nullptr;
    auto w = std::make_unique<FakeWorker>(log, &workerDeleted);
    w->startable = workerStarts;
    worker = w.get();
    return w;
  }
  void BuildSearchCriteria(KELSearchCriteria& c) override { c.nameText = "rows"; }
  void SetStatusText(const std::string& t) override { log.push_back("status " + t); }
  void PlaySound(const char* e) override { log.push_back(std::string("sound ") + e); }
  void ShowSelectionDetails() override { log.push_back("details told"); }
  void ShowMainWindow() override { log.push_back("main window shown"); }
  HomePanelAccess* Panels() override { return &panels; }
  SearchDialogAccess* SearchDialog() override { return withSearch ? &search : nullptr; }
  std::vector<KUID>& PendingThumbnails() override { return pending; }
  int LoadAssetPreview(const KUID& k) override {
    log.push_back("preview " + Text(k));
    return previews[Text(k)];
  }
  bool GetAssetDependencies(const KUID& k, KUIDList& list) override {
    const auto found = dependsOn.find(Text(k));
    if (found == dependsOn.end()) return false;
    for (const KUID& d : found->second) list.Add(d);
    return true;
  }
  void ResolveObsoleteKUIDs(KUIDList& list) override {
    for (auto it = list.Begin(); it != list.End(); ++it) {
      const auto found = successor.find(Text(*it));
      if (found != successor.end()) *it = found->second;
    }
  }
  DependenciesDialogAccess* DependenciesDialog() override { return &dependencies; }
};

struct FakeViewWindow : MainViewWindow {
  Log& log;
  bool hasList = true;
  std::function<bool()> probe;  // whether selection changes are notified right now
  explicit FakeViewWindow(Log& l) : log(l) {}
  void Changed(const char* what) {
    log.push_back(what);
    if (probe) log.push_back(probe() ? "loud" : "quiet");
  }
  void SelectAllRows() override { Changed("select all"); }
  void SelectNoRows() override { Changed("select none"); }
  void InvertSelection() override { Changed("invert"); }
  void ScrollToTop() override { log.push_back("scroll top"); }
  void ClearImageLists() override { log.push_back("clear images"); }
  void SetReportStyle(bool report) override { log.push_back(report ? "report style" : "icon style"); }
  void InstallHeaderArrows() override { log.push_back("header arrows"); }
  void RepaintCaption() override { log.push_back("caption"); }
  const KeywordIndex* RebuildStatusImages(int size) override {
    log.push_back("status images " + std::to_string(size));
    return nullptr;
  }
  void InstallImageLists() override { log.push_back("install images"); }
  bool HasListWindow() const override { return hasList; }
  void RepaintList() override { log.push_back("repaint list"); }
};

// The list records whether selection notifications reach it.
class MainViewTest : public AssetListEnv {
 protected:
  NullListWindow listWindow;
  AssetListControl list{&listWindow};
  FakeViewHost host;
  FakeViewWindow window{host.log};
  std::unique_ptr<MainAssetView> view;
  int notified = 0;

  void SetUp() override {
    AssetListEnv::SetUp();
    list.AddColumn(kColumnType, 50);
    list.AddColumn(kColumnName, -2);
    list.SetSortState(true, 1, true);
    list.SetSelectionListener([this] { ++notified; });
    view = std::make_unique<MainAssetView>(list, host, window);
  }
  void TearDown() override {
    view.reset();
    list.RemoveAll();
    FreeDeferredBlocks();
    AssetListEnv::TearDown();
  }
  void Connect() {
    view->ConnectToDatabase();
    host.log.clear();
  }
  bool NotificationsOn() {
    const int before = notified;
    list.SelectionChanged();
    return notified != before;
  }
  std::vector<std::string> RowNames() {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetItem(i)->info.name.Text());
    return names;
  }
};

TEST_F(MainViewTest, ConnectingRunsItsStepsInOrderAndEitherFlagSkipsTheUpdate) {
  const Log opening = {"show message 5 Connecting to the Ferrox Asset Database. Please wait...",
                       "detect product", "current folder /sim/", "data folders /sim/", "language tags",
                       "open database /sim/"};
  const Log starting = {"worker created suspended", "worker lowest priority", "worker criteria rows",
                        "repaint list", "worker request", "worker resumed"};
  const struct {
    bool noUpdate, dontAutoUpdate, updates;
  } cases[] = {{false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
  for (const auto& c : cases) {
    FakeViewHost h;
    h.noUpdate = c.noUpdate;
    h.dontAutoUpdate = c.dontAutoUpdate;
    FakeViewWindow w{h.log};
    list.AddItem(new CContentLabelItem, nullptr, false);
    MainAssetView v(list, h, w);
    v.ConnectToDatabase();
    Log expected = opening;
    if (c.updates) expected.insert(expected.end(), {"log in", "asset update"});
    expected.insert(expected.end(), starting.begin(), starting.end());
    EXPECT_EQ(h.log, expected) << c.noUpdate << c.dontAutoUpdate;
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(list.IsBusy());
    EXPECT_TRUE(v.HasWorker());
    EXPECT_TRUE(h.worker->panelExists);
    // Connecting again keeps the worker it has.
    h.log.clear();
    v.ConnectToDatabase();
    EXPECT_EQ(std::count(h.log.begin(), h.log.end(), "worker created suspended"), 0);
    list.SetBusy(false);
  }
}

TEST_F(MainViewTest, WithoutASimulatorFolderNoDataFoldersAreMadeAndNoDatabaseOpens) {
  host.dataFolder.clear();
  view->ConnectToDatabase();
  EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "language tags"), 1);
  for (const std::string& line : host.log) {
    EXPECT_EQ(line.rfind("data folders", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("open database", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("current folder", 0), std::string::npos) << line;
  }
  EXPECT_TRUE(view->HasWorker());
}

TEST_F(MainViewTest, AWorkerThatCannotStartIsDeletedAndTheViewRunsWithoutSearches) {
  host.workerStarts = false;
  view->ConnectToDatabase();
  EXPECT_TRUE(host.workerDeleted);
  EXPECT_FALSE(view->HasWorker());
  EXPECT_TRUE(view->IsSearchIdle());
  EXPECT_FALSE(view->RequestSearch());
  host.log.clear();
  view->CollectSearchResults();
  EXPECT_TRUE(host.log.empty());
  view->StopAssetThread();
  // No worker could be made at all: the same.
  FakeViewHost none;
  none.makeWorker = false;
  FakeViewWindow w{none.log};
  MainAssetView v(list, none, w);
  v.ConnectToDatabase();
  EXPECT_FALSE(v.HasWorker());
  EXPECT_FALSE(v.RequestSearch());
}

TEST_F(MainViewTest, ASearchRequestHandsNewCriteriaAndIsRefusedWhilePending) {
  Connect();
  list.EnableSelectionNotify(true);
  list.SetBusy(false);
  EXPECT_FALSE(view->RequestSearch());  // the connect's request is still pending
  EXPECT_FALSE(NotificationsOn());
  EXPECT_TRUE(list.IsBusy());
  EXPECT_EQ(host.log, (Log{"worker criteria rows", "repaint list", "worker request"}));
  ASSERT_NE(host.worker->criteria, nullptr);
  EXPECT_FALSE(view->IsSearchIdle());
  host.worker->Finish({});
  view->CollectSearchResults();
  EXPECT_TRUE(view->IsSearchIdle());
  EXPECT_TRUE(view->RequestSearch());
}

TEST_F(MainViewTest, CollectingMovesTheBlockIntoTheSortedListAndShowsTheWindowOnce) {
  Connect();
  view->CollectSearchResults();
  EXPECT_TRUE(host.log.empty());  // nothing until the result is ready
  bool hooked = false;
  view->SetFirstResultHook([&] {
    EXPECT_EQ(host.log.back(), "main window shown");
    hooked = true;
  });

  host.worker->Finish({{"Coal", "Locomotive"}, {"Ash", ""}, {"Bell", "Traincar"}});
  view->CollectSearchResults();
  EXPECT_EQ(host.log, (Log{"hide message 5", "repaint list", "status Ready", "sound Filter Applied",
                           "search restore selection", "panel icon 256", "search stop animation",
                           "main window shown", "search repaint animation"}));
  EXPECT_TRUE(hooked);
  EXPECT_TRUE(view->FirstResultShown());
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"Ash", "Bell", "Coal"}));
  EXPECT_FALSE(list.IsBusy());
  EXPECT_EQ(listWindow.rows, 3);
  for (int i = 0; i < 3; ++i) {
    const CContentLabelItem* item = list.GetItem(i);
    EXPECT_TRUE(item->Checked);
    // The category picture is looked up by the kind's keyword, not by the class list.
    const std::string c = item->info.classText ? item->info.classText : "";
    EXPECT_EQ(item->categoryImage, c.empty() ? -1 : std::tolower(c[0]));
  }

  // Later results replace the rows; the window is not shown again. Without a search dialog
  // the view turns notification on and tells the details panel itself.
  host.withSearch = false;
  host.log.clear();
  hooked = false;
  list.EnableSelectionNotify(false);
  host.worker->Finish({{"Dust", ""}});
  view->CollectSearchResults();
  EXPECT_EQ(host.log, (Log{"hide message 5", "repaint list", "status Ready", "sound Filter Applied",
                           "details told", "panel icon 256"}));
  EXPECT_FALSE(hooked);
  EXPECT_TRUE(NotificationsOn());
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"Dust"}));

  // An empty result still shows the (already shown) window's list empty.
  host.worker->Finish({});
  view->CollectSearchResults();
  EXPECT_EQ(list.GetCount(), 0);
}

// A collection changes the rows below the user, who chooses nothing: however an earlier search
// left notification (a second search started while this result waited, and the put-back of the
// earlier result turned it on), emptying the list is heard by nobody, so no listener takes the
// empty list for the user's choice; the choice is put back over the new rows.
TEST_F(MainViewTest, ACollectionEmptiesTheListUnheardWhateverSearchTurnedNotificationOn) {
  // A window that tells the listeners when rows leave, as the program's does.
  struct TellingWindow : NullListWindow {
    AssetListControl* list = nullptr;
    void SetRowCount(int count) override {
      rows = count;
      list->SelectionChanged();
    }
  } telling;
  telling.list = &list;
  Connect();
  host.worker->Finish({{"Coal", ""}, {"Ash", ""}});
  view->CollectSearchResults();
  list.SetWindow(&telling);
  std::vector<int> heard;
  list.SetSelectionListener([&] { heard.push_back(list.GetSelectedCount()); });
  // With the search dialog, which puts its remembered choice back (and remembers what the
  // listener tells it), and without it, the view keeping the choice itself.
  const struct {
    bool dialog, notification;
  } cases[] = {{true, true}, {false, true}, {false, false}};
  for (const auto& c : cases) {
    host.withSearch = c.dialog;
    list.TakeViewState();
    list.Click(list.RowOfAsset(KUID(5, 1, 0)));  // Coal
    list.EnableSelectionNotify(c.notification);
    heard.clear();
    host.worker->Finish({{"Coal", ""}, {"Ash", ""}});
    view->CollectSearchResults();
    EXPECT_EQ(std::count(heard.begin(), heard.end(), 0), 0) << c.dialog << c.notification;
    if (c.dialog) continue;
    ASSERT_EQ(list.GetSelectedItems().size(), 1u);
    EXPECT_STREQ(list.GetSelectedItems()[0]->info.name.Text(), "Coal");
  }
  list.SetWindow(&listWindow);
}

// The worker is asked for the list's order; rows it ordered so are shown as they come (the
// view sorts nothing), rows ordered otherwise are sorted by the list.
TEST_F(MainViewTest, RowsTheWorkerOrderedAreShownAsTheyCome) {
  Connect();
  EXPECT_EQ(host.worker->orderColumn, kColumnName);
  EXPECT_TRUE(host.worker->orderAscending);
  const struct {
    int column;
    std::vector<std::string> shown;
  } cases[] = {
      {kColumnName, {"Coal", "Ash", "Bell"}},  // as handed over, though not by name
      {kColumnType, {"Ash", "Bell", "Coal"}},  // sorted again by name
  };
  for (const auto& c : cases) {
    host.worker->Finish({{"Ash", ""}, {"Bell", ""}, {"Coal", ""}});
    ResultBlock& block = *host.worker->block;
    host.worker->ordered.rows = {&block[2], &block[0], &block[1]};
    host.worker->ordered.columnId = c.column;
    host.worker->ordered.ascending = true;
    view->CollectSearchResults();
    EXPECT_EQ(RowNames(), c.shown) << c.column;
  }
}

TEST_F(MainViewTest, TheWorkerWaitsUntilTheSearchPanelExists) {
  host.panels.searchPanel = false;
  view->ConnectToDatabase();
  EXPECT_FALSE(host.worker->panelExists);
  host.panels.searchPanel = true;
  view->CollectSearchResults();
  EXPECT_TRUE(host.worker->panelExists);
}

TEST_F(MainViewTest, StoppingEndsTheWorkerAndEmptiesTheList) {
  Connect();
  host.worker->Finish({{"One", ""}});
  view->CollectSearchResults();
  host.log.clear();
  view->StopAssetThread();
  EXPECT_EQ(host.log, (Log{"worker stopped"}));
  EXPECT_TRUE(host.workerDeleted);
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(view->HasWorker());
}

TEST_F(MainViewTest, ViewsSwitchAndIconSizeChangeInOrder) {
  view->SetThumbnailView();
  EXPECT_FALSE(view->IsReportView());
  view->SetTextView();
  EXPECT_TRUE(view->IsReportView());
  Log expected;
  for (const char* style : {"icon style", "report style"}) {
    expected.insert(expected.end(), {"search suspend", "scroll top", "clear images", style, "header arrows",
                                     "caption", "search continue"});
  }
  EXPECT_EQ(host.log, expected);
  host.log.clear();
  view->SetIconSize(16);
  EXPECT_EQ(host.log, (Log{"scroll top", "status images 16", "install images"}));
  EXPECT_EQ(view->GetIconSize(), 16);
  EXPECT_EQ(list.GetStatusIconSize(), 16);
  // With a worker, it is handed the rebuilt list before the lists are installed.
  Connect();
  view->SetIconSize(32);
  EXPECT_EQ(host.log, (Log{"scroll top", "status images 32", "worker images", "install images"}));
}

TEST_F(MainViewTest, RefreshItemTellsThePanelsFirstThenRereadsTheMainRow) {
  Add(KUID(5, 7, 0), "Fresh name");
  auto* item = new CContentLabelItem;
  item->kuid = KUID(5, 7, 0);
  item->info.name = "Old name";
  list.AddItem(item, nullptr, false);

  // Each version is a row of its own: another version of the asset is no row of the main list
  // (the panels are told all the same), and the row listed stays as it was.
  EXPECT_EQ(view->RefreshItem(KUID(5, 7, 3)), nullptr);
  EXPECT_EQ(std::string(item->info.name.Text()), "Old name");
  EXPECT_EQ(host.log, (Log{"panel rows 5:7"}));
  host.log.clear();
  EXPECT_EQ(view->RefreshItem(KUID(5, 7, 0)), item);
  EXPECT_EQ(std::string(item->info.name.Text()), "Fresh name");
  EXPECT_EQ(host.log, (Log{"panel rows 5:7"}));
  host.log.clear();
  EXPECT_EQ(view->RefreshItem(KUID(5, 8, 0)), nullptr);
  EXPECT_EQ(host.log, (Log{"panel rows 5:8"}));
  view->RefreshAssetDetailsPanel();
  EXPECT_EQ(host.log.back(), "details reread");
}

// A search reads the database before its result is collected: an asset that changes meanwhile
// (a download installs it, a command renames or deletes it) and is refreshed then has its row in
// that result read again when it is collected, whether it changed while the search ran or while
// its result waited; a row of an asset the database no longer knows leaves.
TEST_F(MainViewTest, AssetsChangedWhileASearchIsUnderWayAreReadAgainWhenItsResultIsCollected) {
  Add(KUID(5, 1, 0), "Fresh name");
  Add(KUID(5, 3, 0), "Kept");
  Connect();
  const struct {
    const char* what;
    bool whileResultWaits;
  } cases[] = {{"while the search runs", false}, {"while its result waits", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!host.worker->requested) {
      ASSERT_TRUE(view->RequestSearch());
    }
    // The rows as the search read them, before 5:1 was renamed and 5:2 deleted.
    const auto changed = [&] { view->RefreshAssets({KUID(5, 1, 0), KUID(5, 2, 0)}); };
    if (!c.whileResultWaits) changed();
    host.worker->Finish({{"Old name", ""}, {"Deleted", ""}, {"Kept", ""}});
    if (c.whileResultWaits) changed();
    view->CollectSearchResults();
    EXPECT_EQ(RowNames(), (std::vector<std::string>{"Fresh name", "Kept"}));
    EXPECT_EQ(listWindow.rows, 2);
  }
}

TEST_F(MainViewTest, DependenciesComeBeforeTheirAssetAndTheDialogShowsOnlyWithRows) {
  view->ShowDependencies();
  EXPECT_EQ(host.log, (Log{"deps cleared"}));

  for (int content : {1, 2}) {
    auto* item = new CContentLabelItem;
    item->kuid = KUID(5, content, 0);
    list.AddItem(item, nullptr, false);
  }
  host.dependsOn["5:1"] = {KUID(7, 1, 0), KUID(7, 2, 0)};
  host.successor["7:2"] = KUID(7, 3, 0);  // obsolete: its successor is listed
  host.log.clear();
  view->ShowDependencies();
  EXPECT_EQ(host.log, (Log{"deps cleared", "dep 7:1", "dep 7:3", "dep 5:1", "dep 5:2", "deps shown"}));
}

TEST_F(MainViewTest, APendingThumbnailThatArrivesRedrawsItsRowAndTheDetailsPicture) {
  host.pending = {KUID(1, 1, 0), KUID(1, 2, 0), KUID(1, 3, 0)};
  host.previews["1:3"] = -1;  // still being fetched
  host.previews["1:2"] = 1;
  view->ProcessPendingThumbnails();
  EXPECT_EQ(host.log, (Log{"preview 1:3", "preview 1:2", "details picture 1:2"}));
  ASSERT_EQ(host.pending.size(), 2u);
  EXPECT_EQ(Text(host.pending[0]), "1:1");
}

TEST_F(MainViewTest, SelectionCommandsChangeTheSelectionQuietlyThenTellTheDetailsPanelOnce) {
  HomeViewCommands commands(*view, list, {});
  const struct {
    int id;
    const char* change;
  } cases[] = {{cmd::ViewSelectAll, "select all"}, {cmd::ViewSelectNone, "select none"},
               {cmd::ViewInvertSelection, "invert"}};
  // Whether notification is on while the window changes the selection.
  window.probe = [this] { return NotificationsOn(); };
  for (const auto& c : cases) {
    list.EnableSelectionNotify(true);
    host.log.clear();
    ASSERT_TRUE(commands.Handles(c.id));
    commands.OnCommand(c.id);
    EXPECT_EQ(host.log, (Log{c.change, "quiet", "details told"})) << c.id;
    EXPECT_TRUE(NotificationsOn());
  }
  host.log.clear();
  list.EnableSelectionNotify(false);
  view->OnSelectionDone();
  EXPECT_EQ(host.log, (Log{"details told", "panel icon 256"}));
  EXPECT_TRUE(NotificationsOn());
}

TEST_F(MainViewTest, ColumnTogglesAreCheckedWhileShownAndTypeAndNameStayFixed) {
  HomeViewCommands commands(*view, list, {});
  list.AddColumn(kColumnStatus, 240);
  const struct {
    int id;
    int column;
  } toggles[] = {{32806, kColumnStatus}, {32808, kColumnAuthor},      {32809, kColumnKUID},
                 {32810, kColumnRegion}, {32811, kColumnEra},         {32812, kColumnSize},
                 {32848, kColumnRating}, {32889, kColumnInstallTime}, {32890, kColumnModifyTime}};
  for (const auto& t : toggles) {
    ASSERT_TRUE(commands.Handles(t.id));
    EXPECT_EQ(ColumnOfToggle(t.id), t.column);
    CommandState state;
    const bool shown = list.GetColumnIndex(t.column) >= 0;
    commands.OnUpdate(t.id, state);
    EXPECT_EQ(state.check, shown ? 1 : 0) << t.id;
    commands.OnCommand(t.id);
    EXPECT_EQ(list.GetColumnIndex(t.column) >= 0, !shown) << t.id;
    CommandState after;
    commands.OnUpdate(t.id, after);
    EXPECT_EQ(after.check, shown ? 0 : 1) << t.id;
    EXPECT_TRUE(after.enabled);
  }
  for (int id : {32805, 32807}) {
    CommandState state;
    commands.OnUpdate(id, state);
    EXPECT_EQ(state.check, 1);
    EXPECT_FALSE(state.enabled);
  }
  EXPECT_FALSE(commands.Handles(cmd::Delete));
  // Every entry of the column menu is one of these commands.
  for (int id : MenuCommandIds(*LoadProgramMenu(kColumnMenu))) EXPECT_TRUE(commands.Handles(id)) << id;
}

TEST_F(MainViewTest, ContextMenusByPlaceAndTheTabMenusRemoveRebuildsWithApply) {
  const struct {
    ViewMenuPlace place;
    int selected;
    int menu, leaveOut;
  } cases[] = {{ViewMenuPlace::Header, 0, 279, 0},
               {ViewMenuPlace::FilterTab, 0, 280, 32891},
               {ViewMenuPlace::Rows, 2, 155, 0},
               {ViewMenuPlace::Rows, 0, 0, 0},
               {ViewMenuPlace::Nothing, 3, 0, 0}};
  for (const auto& c : cases) {
    const ViewMenuChoice choice = ChooseViewMenu(c.place, c.selected);
    EXPECT_EQ(choice.menu, c.menu);
    EXPECT_EQ(choice.popup, 0);
    EXPECT_EQ(choice.leaveOut, c.leaveOut);
  }
  Log tabs;
  HomeViewCommands commands(*view, list,
                            {[&](const std::string& name) { tabs.push_back("delete " + name); },
                             [&](bool apply) { tabs.push_back(apply ? "rebuild apply" : "rebuild"); }});
  commands.OnTabMenuCommand(cmd::PopupRemove, "Trains");
  EXPECT_EQ(tabs, (Log{"delete Trains", "rebuild apply"}));
  commands.OnTabMenuCommand(cmd::PopupAddLocalDependencies, "Trains");
  EXPECT_EQ(host.log, (Log{"deps cleared"}));
}

// The real search thread over the process's index: the first collected result fills the list
// and shows the window; stopping ends the thread.
// The status and category list is made anew at another icon size; the search worker then looks
// each collected row's category image up in the list that is there now, not in the one replaced.
TEST_F(MainViewTest, AnIconSizeChangeHandsTheSearchThreadTheRebuiltImageList) {
  Add(KUID(5, 1, 0), "Depot", "BD");
  Add(KUID(5, 2, 0), "Siding", "TK");
  struct ImagesWindow : FakeViewWindow {
    using FakeViewWindow::FakeViewWindow;
    // Every list made; a replaced one is kept, so a stale look-up gives a wrong answer here
    // rather than reading freed memory. Each size orders the pictures its own way.
    std::vector<std::unique_ptr<KeywordIndex>> made;
    const KeywordIndex* RebuildStatusImages(int size) override {
      auto images = std::make_unique<KeywordIndex>();
      for (const char* keyword : size == 16 ? std::vector<const char*>{"track", "building"}
                                            : std::vector<const char*>{"building", "track"})
        images->Add(keyword);
      made.push_back(std::move(images));
      return made.back().get();
    }
  };
  struct ThreadHost : FakeViewHost {
    ImagesWindow* window = nullptr;
    std::unique_ptr<AssetSearchWorker> MakeSearchWorker() override {
      return std::make_unique<ThreadSearchWorker>(nullptr, 0, 0, window->RebuildStatusImages(32));
    }
    void OpenDatabase(const KELDatabaseParams&) override {}
    void BuildSearchCriteria(KELSearchCriteria&) override {}  // every asset
  } threadHost;
  ImagesWindow w{threadHost.log};
  threadHost.window = &w;
  MainAssetView v(list, threadHost, w);
  v.ConnectToDatabase();
  ASSERT_TRUE(v.HasWorker());
  const auto collect = [&] {
    const int before = v.Collections();
    testsupport::StepUntil([&] { v.CollectSearchResults(); }, [&] { return v.Collections() != before; },
                           testsupport::kPatience, kPoll);
    std::vector<std::string> rows;
    for (int i = 0; i < list.GetCount(); ++i)
      rows.push_back(list.GetItem(i)->info.name.Text() + std::string(" ") + std::to_string(list.GetItem(i)->categoryImage));
    return rows;
  };
  EXPECT_EQ(collect(), (std::vector<std::string>{"Depot 0", "Siding 1"}));
  v.SetIconSize(16);
  // The thread takes a new request once it has marked the last one done.
  ASSERT_TRUE(testsupport::WaitUntil([&] { return v.RequestSearch(); }, testsupport::kPatience, kPoll));
  EXPECT_EQ(collect(), (std::vector<std::string>{"Depot 1", "Siding 0"}));
  v.StopAssetThread();
}

TEST_F(MainViewTest, TheSearchThreadFillsTheListEndToEnd) {
  Add(KUID(5, 2, 0), "Bravo");
  Add(KUID(5, 1, 0), "Alpha");
  Add(KUID(3, 9, 0), "Charlie");
  struct ThreadHost : FakeViewHost {
    std::unique_ptr<AssetSearchWorker> MakeSearchWorker() override {
      return std::make_unique<ThreadSearchWorker>(nullptr, 0, 0, nullptr);
    }
    void OpenDatabase(const KELDatabaseParams&) override {}
    void BuildSearchCriteria(KELSearchCriteria&) override {}  // every asset
  } threadHost;
  FakeViewWindow w{threadHost.log};
  MainAssetView v(list, threadHost, w);
  v.ConnectToDatabase();
  ASSERT_TRUE(v.HasWorker());
  // The worker may still be finishing its turn when the first rows show: wait for both.
  testsupport::StepUntil([&] { v.CollectSearchResults(); }, [&] { return v.FirstResultShown() && v.IsSearchIdle(); },
                         testsupport::kPatience, kPoll);
  ASSERT_TRUE(v.FirstResultShown());
  EXPECT_TRUE(v.IsSearchIdle());
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"Alpha", "Bravo", "Charlie"}));
  v.StopAssetThread();
  EXPECT_FALSE(v.HasWorker());
  EXPECT_EQ(list.GetCount(), 0);
}

}  // namespace
