// The activity panel column on the offscreen platform: the host, its six panels with small
// test dialogs, the splitter bars, the panels' menus, summaries and list operations, over the
// process's asset index.
// The asset index headers come first: they use a name that Qt defines as a macro.
#include "ProcessIndexTestSupport.h"
#include "files/RootPath.h"
#include "search/KELAssetAttributes.h"

#include <QAction>
#include <QApplication>
#include <QAbstractItemView>
#include <QImage>
#include <QItemSelectionModel>
#include <QTableView>
#include <QMenu>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/AppProfile.h"
#include "lists/AssetListLock.h"
#include "panels/CCtrlHomePanel.h"
#include "app/CGantrelApp.h"
#include "lists/CListCtrlAssets.h"
#include "search/CSearchFilter.h"
#include "frame/CWndMain.h"
#include "panels/CWndActivityArchiver.h"
#include "panels/CWndActivityAssetDetails.h"
#include "downloads/CWndActivityDownloads.h"
#include "panels/CWndActivityPickList.h"
#include "search/CWndActivitySearch.h"
#include "panels/CWndActivitySplitter.h"
#include "panels/CWndActivityUploads.h"
#include "panels/PanelHostServices.h"
#include "frame/QtAdapters.h"
#include "QtTestSupport.h"
#include "frame/QtWindowing.h"
#include "TestPanelDialogs.h"

namespace fs = std::filesystem;
using namespace gantrel;
using namespace gantrel::qt;
using namespace gantrel_qt_test;

namespace {

struct FakeServices : PanelHostServices {
  void PlaySound(const char* name) override { sounds.push_back(name ? name : ""); }
  int CaptionHeight() override { return 25; }
  void ClearUserNotify() override { ++notifyCleared; }
  std::vector<const CContentLabelItem*> MainSelection() override { return selection; }
  int MainSelectionFirstRow() override { return firstRow; }
  void RefreshMainItem(const KUID& kuid) override { refreshed.push_back(kuid); }
  void ReportChangedAssets(const std::vector<KUID>& kuids) override {
    reported.insert(reported.end(), kuids.begin(), kuids.end());
  }
  std::vector<KUID> reported;
  std::vector<std::string> FilterNames() override { return filters; }
  int CurrentFilter() override { return currentFilter; }
  std::vector<std::string> ArchiveNames() override { return archives; }
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  uint32_t MainWindowId() override { return 0; }

  std::vector<std::string> sounds;
  int notifyCleared = 0;
  std::vector<const CContentLabelItem*> selection;
  int firstRow = -1;
  std::vector<KUID> refreshed;
  std::vector<std::string> filters;
  int currentFilter = -1;
  std::vector<std::string> archives;
  std::vector<std::string> messages;
};

class QtActivityPanel : public ResourceTest::ProcessIndexTest {
 protected:
  void SetUp() override {
    ResourceTest::ProcessIndexTest::SetUp();
    root_ = fs::temp_directory_path() / ("gantrel-panels-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "registry");
    fs::create_directories(root_ / "db");
    ::setenv("ZAL_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    // The index files its dependency answers below the database root.
    KELSetRootPath((root_ / "db").string().append("/").c_str());
    PanelDialogs() = TestPanelDialogFactories(&log_);
  }
  void TearDown() override {
    host_.reset();
    PanelDialogs() = {};
    CWndActivity::PopupRunner() = saved_;
    ::unsetenv("ZAL_REGISTRY_DIR");
    ResourceTest::ProcessIndexTest::TearDown();
    KELSetRootPath("");
    fs::remove_all(root_);
  }

  CCtrlHomePanel& Host(int width = 295, int height = 600) {
    host_ = std::make_unique<CCtrlHomePanel>(services_);
    host_->resize(width, height);
    host_->show();
    host_->CreatePanels();
    return *host_;
  }
  template <typename Dialog>
  static Dialog& DialogOf(const CWndActivity* panel) {
    return *static_cast<Dialog*>(panel->Dialog());
  }
  static CContentLabelItem Item(const KUID& kuid, int32_t size, bool checked = true) {
    CContentLabelItem item;
    item.kuid = kuid;
    item.info.size = size;
    item.Checked = checked;
    return item;
  }
  static void AddRow(AssetListControl& list, const CContentLabelItem& row) {
    list.AddItem(new CContentLabelItem(row), nullptr, false);
    list.UpdateItemCount();
  }
  static intptr_t Send(const CWndActivity* panel, uint32_t message, intptr_t row = 0) {
    return QtWindowing::Instance().GetDispatcher().Send(panel->WindowId(), {message, 0, row});
  }
  // The row count and the names of a panel list's rows.
  static std::vector<std::string> Names(AssetListControl& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) names.emplace_back(static_cast<const char*>(list.GetItem(i)->info.name));
    return names;
  }

  fs::path root_;
  CallLog log_;
  FakeServices services_;
  std::unique_ptr<CCtrlHomePanel> host_;
  CWndActivity::MenuRunner saved_ = CWndActivity::PopupRunner();
};

TEST_F(QtActivityPanel, CreatesTheSixPanelsInColumnOrderAndTheirDialogsInCreationOrder) {
  services_.currentFilter = 2;
  CCtrlHomePanel& host = Host();
  EXPECT_EQ(CCtrlHomePanel::Instance(), &host);
  EXPECT_TRUE(host.IsCreated());
  EXPECT_TRUE(host.SearchPanelExists());

  struct Expected {
    int id;
    const char* title;
    bool collapsed;
    bool action;
  };
  const Expected expected[] = {{140, "Download Helper", false, false}, {139, "Search", false, true},
                               {141, "Asset Details", true, false},    {142, "Uploads", true, false},
                               {143, "Archiver", true, true},          {422, "Pick List", true, false}};
  ASSERT_EQ(host.Panels().size(), 6u);
  ASSERT_EQ(host.Splitters().size(), 6u);
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(expected[i].title);
    const CWndActivity* panel = host.Panels()[i].panel;
    EXPECT_EQ(ControlId(panel), expected[i].id);
    EXPECT_EQ(host.Panels()[i].title, expected[i].title);
    EXPECT_EQ(panel->GetTitle(), expected[i].title);
    EXPECT_EQ(panel->IsCollapsed(), expected[i].collapsed);
    EXPECT_EQ(panel->HasAction(), expected[i].action);
    EXPECT_EQ(panel->TitleIcon(), 260);
    ASSERT_NE(panel->Dialog(), nullptr);
    QWidget* dialog = panel->Dialog()->Window();
    EXPECT_EQ(dialog->parentWidget(), panel);
    EXPECT_EQ(dialog->isVisible(), !expected[i].collapsed);
    if (!expected[i].collapsed) {
      // Below the caption band, one pixel in from the sides and the bottom.
      EXPECT_EQ(dialog->geometry(), QRect(1, 25, panel->width() - 2, panel->height() - 26));
    } else {
      EXPECT_EQ(panel->height(), 25);
    }
  }
  // Collapsed caption bars stack at the bottom; only the bar between the two open panels shows.
  EXPECT_EQ(host.Panels()[5].panel->geometry().bottom(), 599);
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(host.Splitters()[i]->isVisible(), i == 1) << i;
  EXPECT_EQ(host.Splitters()[1]->Upper(), host.Panels()[0].panel);
  EXPECT_EQ(host.Splitters()[1]->Lower(), host.Panels()[1].panel);
  EXPECT_FALSE(host.DrawsFrame());

  // The dialogs come in the creation order; the search dialog then loads the current filter.
  EXPECT_EQ(log_, (CallLog{"search.LoadState", "search.LoadFilter 2", "downloads.LoadState", "details.LoadState",
                           "uploads.LoadState", "archiver.LoadState", "picklist.LoadState"}));
  // A second call makes nothing more.
  host.CreatePanels();
  EXPECT_EQ(host.Panels().size(), 6u);
}

TEST_F(QtActivityPanel, SavedStatesDecideCollapsingAndAreWrittenWhenThePanelsGo) {
  AppProfile::WriteInt("Settings\\Window\\PanelSearch", "Minimized", 1);
  AppProfile::WriteInt("Settings\\Window\\PanelUploads", "Minimized", 0);
  AppProfile::WriteInt("Settings\\Window\\PanelArchiver", "Minimized", 2);  // only 1 collapses
  CCtrlHomePanel& host = Host();
  EXPECT_FALSE(host.Downloads()->IsCollapsed());
  EXPECT_TRUE(host.Search()->IsCollapsed());
  EXPECT_TRUE(host.AssetDetails()->IsCollapsed());
  EXPECT_FALSE(host.Uploads()->IsCollapsed());
  EXPECT_FALSE(host.Archiver()->IsCollapsed());

  host.Downloads()->Toggle();
  host_.reset();
  EXPECT_EQ(CCtrlHomePanel::Instance(), nullptr);
  EXPECT_EQ(AppProfile::GetInt("Settings\\Window\\PanelDownloads", "Minimized", -1), 1);
  EXPECT_EQ(AppProfile::GetInt("Settings\\Window\\PanelSearch", "Minimized", -1), 1);
  EXPECT_EQ(AppProfile::GetInt("Settings\\Window\\PanelArchiver", "Minimized", -1), 0);
  EXPECT_EQ(AppProfile::GetInt("Settings\\Window\\PanelPickList", "Minimized", -1), 1);
}

TEST_F(QtActivityPanel, CaptionButtonsToggleWithSoundsAndExpandOfAnOpenPanelIsSilent) {
  CCtrlHomePanel& host = Host();
  CWndActivity* downloads = host.Downloads();
  Click(downloads, downloads->OpenCloseButtonRect().center());
  EXPECT_TRUE(downloads->IsCollapsed());
  EXPECT_EQ(downloads->height(), 25);
  EXPECT_FALSE(downloads->Dialog()->Window()->isVisible());
  // Only the search panel is open now: it fills the column above the six caption bars' five.
  EXPECT_EQ(host.Search()->geometry().top(), 0);
  EXPECT_EQ(host.Search()->geometry().bottom() + 1, 600 - 5 * 25);
  for (CWndActivitySplitter* bar : host.Splitters()) EXPECT_FALSE(bar->isVisible());

  // A double-click anywhere on the caption band toggles too.
  Mouse(downloads, QEvent::MouseButtonDblClick, QPoint(60, 10), Qt::LeftButton, Qt::LeftButton);
  EXPECT_FALSE(downloads->IsCollapsed());
  EXPECT_TRUE(downloads->Dialog()->Window()->isVisible());

  downloads->Expand();  // already open
  host.Uploads()->Expand();
  EXPECT_FALSE(host.Uploads()->IsCollapsed());
  EXPECT_EQ(services_.sounds, (std::vector<std::string>{"Close Panel", "Open Panel", "Open Panel"}));

  // The base panel's texts, for a panel that gives none of its own.
  CWndActivity bare(FactsOf(PanelKind::Downloads), host, &host);
  EXPECT_EQ(bare.GetTitle(), "Override CWndActivity::GetTitle()");
  bare.PerformAction();
  EXPECT_EQ(services_.messages, (std::vector<std::string>{
                                    "You specified that you want to enable an Action, but you havn't over-ridden "
                                    "PerformAction()!"}));
}

TEST_F(QtActivityPanel, ActionMenusListFiltersAndArchivesOrAGreyedEntry) {
  CCtrlHomePanel& host = Host();
  host.Archiver()->Expand();
  std::vector<std::vector<std::string>> shown;  // per menu: its entries, "-" marking a greyed one, "*" a checked one
  int choice = 0;
  CWndActivity::PopupRunner() = [&](QMenu& menu, QPoint) {
    std::vector<std::string> entries;
    for (QAction* a : menu.actions())
      entries.push_back((a->isEnabled() ? "" : "-") + std::string(a->isChecked() ? "*" : "") + a->text().toStdString());
    shown.push_back(entries);
    return choice;
  };

  // Through the caption's action button: "Action Click", then the menu.
  Click(host.Search(), host.Search()->ActionButtonRect().center());
  EXPECT_EQ(services_.sounds.back(), "Action Click");
  services_.filters = {"Installed", "Mine"};
  services_.currentFilter = 1;
  choice = 1;
  host.Search()->PerformAction();
  choice = 0;  // nothing to choose in a menu of one greyed entry
  host.Archiver()->PerformAction();
  services_.archives = {"old.zala", "new.zala"};
  choice = 2;
  host.Archiver()->PerformAction();
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0], (std::vector<std::string>{"-(no filters)"}));
  EXPECT_EQ(shown[1], (std::vector<std::string>{"Installed", "*Mine"}));
  EXPECT_EQ(shown[2], (std::vector<std::string>{"-(no archives)"}));
  EXPECT_EQ(shown[3], (std::vector<std::string>{"old.zala", "new.zala"}));

  // ShowArchive counts from 1; 0 and below do nothing.
  host.Archiver()->ShowArchive(0);
  host.Archiver()->ShowArchive(-3);
  host.Archiver()->ShowArchive(1);
  CallLog chosen;
  for (const std::string& call : log_)
    if (call.find("LoadState") == std::string::npos && call.find("LoadFilter -1") == std::string::npos)
      chosen.push_back(call);
  EXPECT_EQ(chosen, (CallLog{"search.LoadFilter 0", "search.FocusSave", "archiver.ShowArchive 2",
                             "archiver.ShowArchive 1"}));
}

TEST_F(QtActivityPanel, SplitterDragsStopAtMinimumHeightsAndDraggingToTheTopCollapses) {
  CCtrlHomePanel& host = Host();
  CWndActivity* downloads = host.Downloads();
  CWndActivity* search = host.Search();
  CWndActivitySplitter* bar = host.Splitters()[1];
  DialogOf<TestDownloadsDialog>(downloads).minimumHeight = 60;
  DialogOf<TestSearchDialog>(search).minimumHeight = 80;

  auto drag = [&](int toHostY) {
    Mouse(bar, QEvent::MouseButtonPress, QPoint(10, 1), Qt::LeftButton, Qt::LeftButton);
    EXPECT_TRUE(bar->IsDragging());
    Mouse(bar, QEvent::MouseMove, QPoint(10, toHostY - bar->y()), Qt::NoButton, Qt::LeftButton);
    const int stopped = bar->y();
    Mouse(bar, QEvent::MouseButtonRelease, QPoint(10, toHostY - bar->y()), Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(bar->IsDragging());
    return stopped;
  };
  // Upwards it stops at the upper panel's top plus its least height (the caption, the
  // dialog's minimum and the border below it); downwards at the lower panel's bottom less two
  // edges and the lower panel's least height.
  const int upperLeast = 25 + 60 + 1;
  EXPECT_EQ(drag(-500), 0 + upperLeast);
  EXPECT_TRUE(downloads->IsUserSized());
  EXPECT_TRUE(search->IsUserSized());
  EXPECT_EQ(downloads->StoredRect().bottom, upperLeast);
  EXPECT_EQ(search->StoredRect().top, upperLeast + 4);
  EXPECT_EQ(downloads->geometry().height(), upperLeast);
  EXPECT_EQ(downloads->Dialog()->Window()->height(), 60) << "the dialog keeps its minimum";
  const int lowest = search->StoredRect().bottom - 4 - (25 + 80 + 1);
  EXPECT_EQ(drag(5000), lowest);

  // With no minimum, a drag to the upper panel's top collapses it and clears every user size.
  DialogOf<TestDownloadsDialog>(downloads).minimumHeight = 0;
  drag(-500);
  EXPECT_TRUE(downloads->IsCollapsed());
  EXPECT_FALSE(downloads->IsUserSized());
  EXPECT_FALSE(search->IsUserSized());
  EXPECT_EQ(search->geometry().top(), 0);
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(QtActivityPanel, ClosingOrderAndExpandersSkipListsWithoutOne) {
  CCtrlHomePanel& host = Host();
  log_.clear();
  host.PrepareToClose();
  EXPECT_EQ(log_, (CallLog{"downloads.PrepareToClose", "search.PrepareToClose", "details.PrepareToClose",
                           "uploads.PrepareToClose", "archiver.PrepareToClose", "picklist.PrepareToClose"}));
  log_.clear();
  host.PauseDependencyExpanders();
  EXPECT_EQ(services_.notifyCleared, 0);
  host.ResumeDependencyExpanders();
  EXPECT_EQ(log_, (CallLog{"downloads.Pause", "uploads.Pause", "archiver.Pause", "downloads.Resume",
                           "uploads.Resume", "archiver.Resume"}));
  EXPECT_EQ(services_.notifyCleared, 1);
}

TEST_F(QtActivityPanel, ArchiverSummaryAndAddingTheMainSelection) {
  CCtrlHomePanel& host = Host();
  CWndActivityArchiver* archiver = host.Archiver();
  auto& dialog = DialogOf<TestArchiverDialog>(archiver);
  // Right after creation: empty.
  EXPECT_EQ(dialog.summary, "Empty");
  EXPECT_FALSE(dialog.buttons);
  EXPECT_EQ(archiver->TitleIcon(), 260);

  const CContentLabelItem a = Item(KUID(400, 1, 0), 1000), b = Item(KUID(400, 2, 0), 2000);
  const CContentLabelItem aAgain = Item(KUID(400, 1, 3), 5);  // another version of a
  services_.selection = {&a, &b, &aAgain};
  log_.clear();
  host.AddSelectionToArchiver();
  AssetListControl& list = *dialog.PanelList();
  ASSERT_EQ(list.GetCount(), 2);
  EXPECT_TRUE(list.GetItem(0)->PendingCheck);
  EXPECT_TRUE(list.GetItem(1)->PendingCheck);
  EXPECT_NE(list.GetItem(0), &a);  // copies
  EXPECT_EQ(log_, (CallLog{"archiver.CheckNewItems"}));
  EXPECT_EQ(dialog.summary, "2.93 KB");  // 3000 bytes
  EXPECT_TRUE(dialog.buttons);
  EXPECT_EQ(archiver->TitleIcon(), 258);

  // A row still waiting for its lookup holds the buttons off (summary message).
  list.GetItem(1)->NeedsDependantLookup = true;
  Send(archiver, WM_PANEL_SUMMARY);
  EXPECT_FALSE(dialog.buttons);
  list.RemoveAll();
  Send(archiver, WM_PANEL_UPDATE_LIST, -1);
  EXPECT_EQ(dialog.summary, "Empty");
  EXPECT_EQ(archiver->TitleIcon(), 260);
}

TEST_F(QtActivityPanel, DownloadsSummaryAdditionsAndRowUpdates) {
  CCtrlHomePanel& host = Host();
  CWndActivityDownloads* downloads = host.Downloads();
  auto& dialog = DialogOf<TestDownloadsDialog>(downloads);
  AssetListControl& list = *dialog.PanelList();
  Add(KUID(400, 7, 0), "Water tower");

  log_.clear();
  downloads->AddKUID(KUID(400, 7, 0));
  downloads->AddKUID(KUID(400, 7, 2));  // the same asset: nothing more
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"Water tower"}));
  EXPECT_TRUE(list.GetItem(0)->PendingCheck);
  EXPECT_EQ(log_, (CallLog{"downloads.CheckNewItems", "downloads.UpdateState"}));
  // The row went through UpdateList(0): redrawn, and the main view read it again.
  ASSERT_EQ(services_.refreshed.size(), 1u);
  EXPECT_EQ(services_.refreshed[0], KUID(400, 7, 0));

  // "%s of %s": checked rows of known size against all of known size; "Scan Complete" when
  // the buttons come on, not again while they stay on, never while running.
  list.GetItem(0)->info.size = 2048;
  AddRow(list, Item(KUID(400, 8, 0), 1024, false));
  AddRow(list, Item(KUID(400, 9, 0), -1));
  dialog.buttons = false;
  services_.sounds.clear();
  Send(downloads, WM_PANEL_SUMMARY);
  EXPECT_EQ(dialog.summary, "2.00 KB of 3.00 KB");  // 2048 of 3072 bytes
  EXPECT_TRUE(dialog.buttons);
  Send(downloads, WM_PANEL_SUMMARY);
  dialog.buttons = false;
  dialog.running = true;
  Send(downloads, WM_PANEL_SUMMARY);
  EXPECT_EQ(services_.sounds, (std::vector<std::string>{"Scan Complete"}));

  // A row waiting for its look-up keeps the buttons off; once that look-up failed (the service
  // could not be reached) the row waits only for a retry, and the buttons come on.
  dialog.running = false;
  list.GetItem(1)->NeedsDependantLookup = true;
  dialog.buttons = false;
  Send(downloads, WM_PANEL_SUMMARY);
  EXPECT_FALSE(dialog.buttons);
  list.GetItem(1)->LookupFailed = true;
  Send(downloads, WM_PANEL_SUMMARY);
  EXPECT_TRUE(dialog.buttons);

  list.RemoveAll();
  log_.clear();
  Send(downloads, WM_PANEL_SUMMARY);
  EXPECT_EQ(dialog.summary, "Empty");
  EXPECT_FALSE(dialog.buttons);
  EXPECT_EQ(log_, (CallLog{"downloads.ResetState"}));

  log_.clear();
  host.AddSelectionToDownloads();
  downloads->AddFromWebRequest("cart=1", 1);
  EXPECT_EQ(log_, (CallLog{"downloads.AddSelectedItems", "downloads.ResetState", "downloads.AddFromWebRequest cart=1 1"}));
}

// The Asset Details, Download, Upload and Archive commands each open the panel they fill; a
// selection change only tells the details panel and leaves it as it is.
TEST_F(QtActivityPanel, EachSelectionCommandOpensThePanelItFills) {
  CCtrlHomePanel& host = Host();
  const CContentLabelItem a = Item(KUID(400, 1, 0), 10);
  services_.selection = {&a};
  services_.firstRow = 0;
  const struct {
    const char* name;
    CWndActivity* panel;
    void (CCtrlHomePanel::*command)();
    const char* call;
  } cases[] = {
      {"details", host.AssetDetails(), &CCtrlHomePanel::OpenSelectionDetails, "details.UpdateFromSelection 1 0 item"},
      {"downloads", host.Downloads(), &CCtrlHomePanel::AddSelectionToDownloads, "downloads.AddSelectedItems"},
      {"uploads", host.Uploads(), &CCtrlHomePanel::AddSelectionToUploads, "uploads.AddSelectedItems"},
      {"archiver", host.Archiver(), &CCtrlHomePanel::AddSelectionToArchiver, "archiver.CheckNewItems"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.panel->IsCollapsed()) c.panel->Toggle();
    ASSERT_TRUE(c.panel->IsCollapsed());
    log_.clear();
    (host.*c.command)();
    EXPECT_FALSE(c.panel->IsCollapsed());
    EXPECT_TRUE(c.panel->Dialog()->Window()->isVisible());
    EXPECT_GT(c.panel->height(), 25);
    EXPECT_NE(std::find(log_.begin(), log_.end(), c.call), log_.end());
  }
  host.AssetDetails()->Toggle();
  host.ShowSelectionDetails();
  EXPECT_TRUE(host.AssetDetails()->IsCollapsed());
}

// An asset added by KUID while the dependency worker puts a row in under a parent above it (as
// the panel's summary is brought up to date): the main view reads again the asset added, not
// the asset of the row now at its number.
TEST_F(QtActivityPanel, AnAssetAddedByKUIDHasItsOwnRowReadAgainWhenTheWorkerPutsARowInAbove) {
  CCtrlHomePanel& host = Host();
  CWndActivityDownloads* downloads = host.Downloads();
  auto& dialog = DialogOf<TestDownloadsDialog>(downloads);
  AssetListControl& list = *dialog.PanelList();
  AddRow(list, Item(KUID(400, 90, 0), 0));
  AddRow(list, Item(KUID(400, 92, 0), 0));
  CContentLabelItem* parent = list.GetItem(0);
  Add(KUID(400, 7, 0), "Water tower");
  bool found = false;
  dialog.onUpdateState = [&] {
    if (std::exchange(found, true)) return;
    AssetListGuard lock;
    list.AddItem(new CContentLabelItem(Item(KUID(400, 91, 0), 0)), parent, true);
  };
  services_.refreshed.clear();
  downloads->AddKUID(KUID(400, 7, 0));
  ASSERT_TRUE(found);
  EXPECT_EQ(services_.refreshed, std::vector<KUID>{KUID(400, 7, 0)});
}

// A refresh of an asset reads its rows in every panel again and leaves their ticks as the user
// set them; a row added by KUID has the main view read its own asset again, not the first row's.
TEST_F(QtActivityPanel, RefreshAssetRereadsEveryPanelRowOfTheAsset) {
  AssetIndexRec* record = Add(KUID(400, 1, 0), "Old name");
  Add(KUID(400, 2, 0), "Other");
  CCtrlHomePanel& host = Host();
  AssetListControl& downloads = *host.Downloads()->Dialog()->PanelList();
  AssetListControl& pickList = *host.PickList()->Dialog()->PanelList();
  AssetListControl& uploads = *host.Uploads()->Dialog()->PanelList();
  AssetListControl& archiver = *host.Archiver()->Dialog()->PanelList();
  host.Downloads()->AddKUID(KUID(400, 2, 0));
  host.Downloads()->AddKUID(KUID(400, 1, 0));
  EXPECT_EQ(services_.refreshed, (std::vector<KUID>{KUID(400, 2, 0), KUID(400, 1, 0)}));
  CContentLabelItem row;
  row.SetFromKUID(KUID(400, 1, 0));
  for (AssetListControl* list : {&pickList, &uploads, &archiver}) AddRow(*list, row);
  ASSERT_EQ(Names(downloads), (std::vector<std::string>{"Other", "Old name"}));

  const struct {
    const char* panel;
    AssetListControl& list;
    bool ticked;
  } cases[] = {{"downloads", downloads, false}, {"pick list", pickList, false}, {"uploads", uploads, true},
               {"archiver", archiver, false}};
  for (const auto& c : cases) c.list.FindVersion(KUID(400, 1, 0))->Checked = c.ticked;
  record->userName = "New name";
  log_.clear();
  host.RefreshAsset(KUID(400, 1, 5));  // found by user and content id
  EXPECT_EQ(Names(downloads), (std::vector<std::string>{"Other", "New name"}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.panel);
    const CContentLabelItem* refreshed = c.list.FindVersion(KUID(400, 1, 0));
    ASSERT_NE(refreshed, nullptr);
    EXPECT_STREQ(refreshed->info.name.Text(), "New name");
    EXPECT_EQ(refreshed->Checked, c.ticked);
  }
  EXPECT_EQ(log_, (CallLog{"details.RefreshAsset"}));
}

TEST_F(QtActivityPanel, SelectionDetailsTitleIconAndButtonsOfListPanels) {
  CCtrlHomePanel& host = Host();
  const CContentLabelItem a = Item(KUID(400, 1, 0), 10), b = Item(KUID(400, 2, 0), 20);
  services_.selection = {&a, &b};
  services_.firstRow = 3;
  log_.clear();
  host.ShowSelectionDetails();
  host.AssetDetails()->Expand();  // brings the dialog up to date first
  EXPECT_EQ(log_, (CallLog{"details.UpdateFromSelection 2 3 item", "details.UpdateFromSelection 2 3 item"}));
  EXPECT_EQ(services_.sounds, (std::vector<std::string>{"Open Panel"}));

  host.SetSearchPanelIcon(261);
  EXPECT_EQ(host.Search()->TitleIcon(), 261);
  // A search for a KUID opens the search panel first.
  host.Search()->Toggle();
  log_.clear();
  host.SearchByKUID("<kuid:400:1>");
  EXPECT_FALSE(host.Search()->IsCollapsed());
  EXPECT_EQ(log_, (CallLog{"search.SearchByKUID <kuid:400:1>"}));
  EXPECT_EQ(services_.sounds, (std::vector<std::string>{"Open Panel", "Close Panel", "Open Panel"}));

  // The uploads and pick-list buttons follow whether their lists have rows.
  for (CWndActivity* panel : {static_cast<CWndActivity*>(host.Uploads()), static_cast<CWndActivity*>(host.PickList())}) {
    HostedPanelDialog& dialog = *panel->Dialog();
    Send(panel, WM_PANEL_UPDATE_LIST, -1);
    EXPECT_FALSE(dialog.ActionButtonsEnabled());
    AddRow(*dialog.PanelList(), a);
    Send(panel, WM_PANEL_UPDATE_LIST, -1);
    EXPECT_TRUE(dialog.ActionButtonsEnabled());
  }
}

// The program's services read the main view's list selection in row order and the
// application's saved filters.
TEST_F(QtActivityPanel, ProgramServicesReadTheMainListAndTheApplication) {
  CGantrelApp app;
  AppPanelHostServices services(app);
  EXPECT_TRUE(services.MainSelection().empty());  // no main view
  EXPECT_EQ(services.MainSelectionFirstRow(), -1);

  QWidget view;
  CListCtrlAssets* list = new CListCtrlAssets(&view);
  list->setObjectName("MainAssetList");
  list->AddColumn(kColumnName, 100);
  list->AddColumn(kColumnSize, 60);
  for (int i = 1; i <= 4; ++i) list->AddItem(new CContentLabelItem(Item(KUID(400, i, 0), i)), nullptr, false);
  list->UpdateItemCount();
  QWidget* saved = gHomeView;
  gHomeView = &view;
  QItemSelectionModel* selection = list->ReportView()->selectionModel();
  for (int row : {3, 1})
    selection->select(list->ItemModel()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const std::vector<const CContentLabelItem*> items = services.MainSelection();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0], list->GetRowItem(1));
  EXPECT_EQ(items[1], list->GetRowItem(3));
  EXPECT_EQ(services.MainSelectionFirstRow(), 1);
  gHomeView = saved;

  app.GetFilters().push_back(std::make_unique<CSearchFilter>("Mine"));
  app.GetFilters().push_back(std::make_unique<CSearchFilter>("Faulty"));
  app.SetCurrentFilter(1);
  EXPECT_EQ(services.FilterNames(), (std::vector<std::string>{"Mine", "Faulty"}));
  EXPECT_EQ(services.CurrentFilter(), 1);
  EXPECT_EQ(services.MainWindowId(), 0u);
  services.ClearUserNotify();  // without a frame: nothing
}

// The panel column with the downloads and search panels open, as a picture to look at.
TEST_F(QtActivityPanel, PanelColumnPicture) {
  CCtrlHomePanel& host = Host(295, 520);
  AddRow(*host.Downloads()->Dialog()->PanelList(), Item(KUID(400, 1, 0), 1000));
  host.Archiver()->UpdateSummary();
  QApplication::processEvents();
  const QImage shot = host.grab().toImage();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("gantrel-panel-column.png")));
  // The caption band of an open panel is not the colour of a collapsed one.
  EXPECT_NE(shot.pixelColor(40, 12), shot.pixelColor(40, 520 - 12));
}

}  // namespace
