// The main asset view's windows: the filter tabs (rows, selection, the search dialog told), the
// view's parts and caption, its columns and stored layout, switching views, the tab menu, the
// frame's panes made through the program's views (the activity panels at the least size among
// them), and pictures of both views.
#include "app/AppProfile.h"
#include "AssetListTestSupport.h"
#include "app/CGantrelApp.h"
#include "CommandTestHost.h"
#include "commands/CommandIds.h"
#include "commands/FrameCommands.h"
#include "lists/AssetListLock.h"
#include "frame/MainFrame.h"
#include "frame/MainFrameLogic.h"
#include "frame/TimerService.h"
#include "commands/HomeViewCommands.h"
#include "search/SearchDialogAccess.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "frame/StatusTexts.h"

#include "frame/CAutoSizingAndScrollingDialog.h"
#include "frame/CCtrlCoolNetworkSpeed.h"
#include "panels/CCtrlHomePanel.h"
#include "search/CCtrlHomeView.h"
#include "lists/CListCtrlAssets.h"
#include "lists/CListViewAssets.h"
#include "search/CSearchFilterTabCtrl.h"
#include "panels/CWndActivity.h"
#include "frame/CWndMain.h"
#include "panels/HostedPanelDialog.h"
#include "panels/PanelDialogFactories.h"
#include "commands/CWndMainCommands.h"
#include "frame/MainWindowFactory.h"
#include "frame/ProgramViews.h"
#include "frame/QtWindowing.h"
#include "QtTestSupport.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QListView>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <typeinfo>

namespace {

using namespace gantrel;
using gantrel::qt::CCtrlHomeView;
using gantrel::qt::CListCtrlAssets;
using gantrel::qt::CListViewAssets;
using gantrel::qt::CSearchFilterTabCtrl;
using gantrel_qt_test::Click;
using gantrel_qt_test::PumpUntil;

struct RecordingSearch : SearchDialogAccess {
  std::vector<std::string> log;
  std::vector<CFilter> GetCriterionRows() const override { return {}; }
  void LoadFilter(int index) override { log.push_back("load " + std::to_string(index)); }
  void SetLoadingFilter(bool on) override { log.push_back(on ? "loading" : "not loading"); }
  void RememberSelection() override { log.push_back("remember"); }
};

class QtHomeViewTest : public gantrel_test::AssetListEnv {
 protected:
  std::unique_ptr<CGantrelApp> app;
  RecordingSearch search;

  // The program's frame factory installs the panels' dialog makers, the asset details' bound to
  // this test's application: they go with it, or the next test's panels would make their dialogs
  // for an application that is gone.
  qt::PanelDialogFactories savedDialogs_;

  void SetUp() override {
    AssetListEnv::SetUp();
    savedDialogs_ = qt::PanelDialogs();
    app = std::make_unique<CGantrelApp>();
    app->CreateDefaultFilters();
    app->SetSearchDialog(&search);
  }
  void TearDown() override {
    qt::PanelDialogs() = savedDialogs_;
    app.reset();
    AssetListEnv::TearDown();
  }
  std::unique_ptr<CCtrlHomeView> MakeView() {
    auto view = std::make_unique<CCtrlHomeView>();
    EXPECT_EQ(view->OnCreate(), 0);
    view->resize(1000, 640);
    view->RebuildFilterTabs(false);
    return view;
  }
  static void Fill(CListCtrlAssets& list, int rows) {
    static const char* const kClasses[] = {"LO", "TC", "BR", "SB"};
    for (int i = 0; i < rows; ++i) {
      auto* item = new CContentLabelItem();
      item->kuid = KUID(1000 + i % 7, i, 0);
      item->info.name = ("Asset " + std::to_string(rows - i)).c_str();
      item->authorText = std::to_string(1000 + i % 7);
      item->info.categoryClass = kClasses[i % 4];
      item->info.size = 1000 * (i + 1);
      item->info.rating = static_cast<uint8_t>(i % 6);
      item->info.firstSeen = 1700000000 + 3600 * i;
      item->info.status = static_cast<uint8_t>(0x08 | (i % 3 == 0 ? 0x10 : 0));
      item->info.valid = true;
      list.AddItem(item, nullptr, false);
    }
    list.Sort();
    list.UpdateItemCount();
  }
  std::vector<std::string> HeaderTitles(CListCtrlAssets& list) {
    std::vector<std::string> titles;
    QHeaderView* header = list.ReportView()->horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual)
      titles.push_back(list.ItemModel()->headerData(header->logicalIndex(visual), Qt::Horizontal).toString().toStdString());
    return titles;
  }
};

TEST_F(QtHomeViewTest, FilterTabsFlowIntoRowsAndAChosenTabLoadsItsFilter) {
  CSearchFilterTabCtrl tabs;
  QWidget focus;
  tabs.SetFocusTarget(&focus);
  tabs.resize(300, 100);
  for (const char* name : {"All", "Installed locally", "Haulmark only", "Modified", "Faulty assets"}) tabs.InsertItem(name);
  EXPECT_EQ(tabs.focusPolicy(), Qt::NoFocus);
  EXPECT_GT(tabs.GetRowCount(), 1);
  EXPECT_EQ(tabs.ItemRect(0).left(), 0);
  EXPECT_EQ(tabs.ItemRect(0).top(), 0);
  // Selecting from the program loads nothing.
  tabs.SetCurSel(2);
  EXPECT_TRUE(search.log.empty());
  EXPECT_EQ(tabs.GetCurSel(), 2);
  // A click on another tab does, and the list would get the focus.
  const QRect fourth = tabs.ItemRect(3);
  Click(&tabs, fourth.center());
  EXPECT_EQ(tabs.GetCurSel(), 3);
  EXPECT_EQ(search.log, (std::vector<std::string>{"loading", "load 3"}));
  EXPECT_EQ(tabs.HitTest(QPoint(tabs.width() - 1, tabs.height() - 1)), -1);
  tabs.SetCurSel(9);
  EXPECT_EQ(tabs.GetCurSel(), -1);
}

TEST_F(QtHomeViewTest, TheBareViewMakesItsListAndTabs) {
  CListViewAssets view;
  ASSERT_EQ(view.OnCreate(), 0);
  view.resize(600, 400);
  ASSERT_NE(view.List(), nullptr);
  ASSERT_NE(view.Tabs(), nullptr);
  EXPECT_EQ(view.focusProxy(), view.List());
  EXPECT_EQ(view.CaptionText(), "Assets (Text View)");
  // No tabs yet: a quarter of a large icon is kept for them.
  EXPECT_EQ(view.List()->geometry().top(), view.CaptionHeight() + 8);
  view.RebuildFilterTabs(false);
  EXPECT_EQ(view.Tabs()->GetItemCount(), static_cast<int>(app->GetFilters().size()));
  EXPECT_EQ(view.List()->geometry().top(), view.CaptionHeight() + view.Tabs()->GetRowCount() * view.Tabs()->RowHeight());
}

TEST_F(QtHomeViewTest, TheViewLaysOutCaptionTabsAndListAndStartsWithDefaultColumns) {
  auto view = MakeView();
  CListCtrlAssets& list = *view->List();
  // Shown with the name after the kind; the header positions keep their order (Name third).
  EXPECT_EQ(HeaderTitles(list),
            (std::vector<std::string>{"Type", "Name", "Status", "Author ID", "Asset KUID", "Installation Time",
                                      "Modification Time", "Region", "Era", "Size", "Rating"}));
  EXPECT_EQ(view->GetColumnOrder(), (std::vector<int>{0, 2, 1, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(list.ReportView()->columnWidth(0), 50);
  EXPECT_EQ(list.ReportView()->columnWidth(1), 240);
  EXPECT_EQ(view->GetSortColumn(), 3);
  EXPECT_TRUE(view->IsSortAscending());
  EXPECT_EQ(app->GetHomeView(), view.get());

  // One tab per filter, the current one selected.
  CSearchFilterTabCtrl& tabs = *view->Tabs();
  ASSERT_EQ(tabs.GetItemCount(), static_cast<int>(app->GetFilters().size()));
  EXPECT_EQ(tabs.GetItemText(0), app->GetFilters()[0]->name);
  ASSERT_TRUE(app->SetCurrentFilter(1));
  view->RebuildFilterTabs(true);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  EXPECT_EQ(search.log.back(), "load 1");

  // Caption at the top, tabs below it, the list 5 pixels inside below the tabs.
  EXPECT_EQ(tabs.geometry().top(), view->CaptionHeight());
  EXPECT_EQ(tabs.width(), view->width());
  EXPECT_EQ(list.geometry().top(), tabs.geometry().bottom() + 1);
  EXPECT_EQ(list.geometry().left(), 5);
  EXPECT_EQ(list.geometry().right(), view->width() - 6);
  EXPECT_EQ(view->CaptionText(), "Assets (Text View)");
  view->SetThumbnailView();
  EXPECT_EQ(view->CaptionText(), "Assets (Thumbnail View)");
  EXPECT_EQ(list.GetView(), CListCtrlAssets::View::Icon);
  EXPECT_FALSE(view->IsReportView());
  view->SetTextView();
  EXPECT_EQ(list.GetView(), CListCtrlAssets::View::Report);

  // Narrow and low, as in the smallest frame: the tabs flow into more rows than fit, and the
  // list keeps room for its header and rows; the tabs show the chosen tab and scroll.
  view->show();
  view->resize(100, 170);
  QApplication::processEvents();
  ASSERT_GT(tabs.GetRowCount() * tabs.RowHeight(), tabs.height()) << "more rows of tabs than shown";
  const int rowHeight = list.ReportView()->verticalHeader()->defaultSectionSize();
  EXPECT_GE(list.height(), list.ReportView()->horizontalHeader()->height() + 2 * rowHeight);
  EXPECT_TRUE(tabs.rect().contains(tabs.ItemRect(tabs.GetCurSel()))) << "the chosen tab shows";
  tabs.ScrollToRow(0);
  QWheelEvent wheel(QPointF(10, 10), tabs.mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&tabs, &wheel);
  EXPECT_EQ(tabs.FirstShownRow(), 1) << "the wheel scrolls the rows";
}

TEST_F(QtHomeViewTest, IconSizeAndStartingViewComeFromTheSettings) {
  const struct {
    int iconSize, defaultView;
    int size;
    bool report;
  } cases[] = {{1, 0, 16, true}, {0, 1, 32, false}, {2, 2, 32, true}};
  for (const auto& c : cases) {
    AppProfile::WriteInt("Settings\\Misc", "IconSize", c.iconSize);
    AppProfile::WriteInt("Settings\\Misc", "DefaultView", c.defaultView);
    auto view = MakeView();
    EXPECT_EQ(view->GetIconSize(), c.size);
    EXPECT_EQ(view->List()->GetStatusIconSize(), c.size);
    EXPECT_EQ(view->IsReportView(), c.report);
    EXPECT_EQ(view->List()->GetView() == CListCtrlAssets::View::Report, c.report);
  }
}

// The icon size changed from the settings while the search thread runs: the rows collected
// afterwards still find their kind's picture, looked up in the status and category list as it
// is now (the list made for the old size is gone).
TEST_F(QtHomeViewTest, AnIconSizeChangeWithASearchCollectedAfterIt) {
  app->SetDataFolder(std::string(GANTREL_DATA_DIR) + "/");
  AppProfile::WriteInt("Settings\\Misc", "DontAutoUpdate", 1);
  Add(KUID(400, 1, 0), "Depot", "BD");
  Add(KUID(400, 2, 0), "Siding", "TK");
  auto view = MakeView();
  view->ConnectToDatabase();
  const auto collect = [&] {
    const int before = view->Steps().Collections();
    EXPECT_TRUE(PumpUntil(
        [&] {
          view->CollectSearchResults();
          return view->Steps().Collections() != before;
        },
        20000));
    std::vector<int> images;
    for (int row = 0; row < view->ListRowCount(); ++row) images.push_back(view->List()->GetRowItem(row)->categoryImage);
    return images;
  };
  const std::vector<int> first = collect();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_GE(first[0], 0);
  EXPECT_GE(first[1], 0);
  EXPECT_NE(first[0], first[1]);

  view->SetIconSize(16);
  EXPECT_EQ(view->List()->GetStatusIconSize(), 16);
  bool requested = false;
  EXPECT_TRUE(PumpUntil([&] { return requested = requested || view->RequestSearch(); }, 20000));
  EXPECT_EQ(collect(), first);
  view->StopAssetThread();
}

// Two searches asked for at once (a filter applied twice quickly, Refresh twice): the second is
// never left to the search dialog's auto-apply timer, which would empty the list again seconds
// later. The worker takes it, or keeps it for after the search pending.
TEST_F(QtHomeViewTest, ASearchAskedForWhileOneIsPendingIsTakenByTheWorker) {
  app->SetDataFolder(std::string(GANTREL_DATA_DIR) + "/");
  AppProfile::WriteInt("Settings\\Misc", "DontAutoUpdate", 1);
  Add(KUID(400, 1, 0), "Depot", "BD");
  auto view = MakeView();
  view->ConnectToDatabase();
  const auto collect = [&] {
    const int before = view->Steps().Collections();
    return PumpUntil(
        [&] {
          view->CollectSearchResults();
          return view->Steps().Collections() != before;
        },
        20000);
  };
  ASSERT_TRUE(collect());
  EXPECT_TRUE(view->RequestSearch());
  EXPECT_TRUE(view->RequestSearch()) << "the second request is the worker's, pending or not";
  // One search, or two when the first had read its criteria before the second came.
  EXPECT_TRUE(collect());
  EXPECT_TRUE(PumpUntil(
      [&] {
        view->CollectSearchResults();
        return view->Steps().IsSearchIdle();
      },
      20000));
  EXPECT_EQ(view->ListRowCount(), 1);
  view->StopAssetThread();
}

TEST_F(QtHomeViewTest, StoredLayoutHidesColumnsAndOrdersTheHeaderAndSavesBack) {
  AppProfile::WriteInt("Settings\\Columns\\Era", "Visible", 0);
  AppProfile::WriteInt("Settings\\Columns\\Size", "Width", 77);
  AppProfile::WriteInt("Settings\\Columns", "SortColumn", 1);
  AppProfile::WriteInt("Settings\\Columns", "Ascending", 0);
  AppProfile::WriteString("Settings\\Columns", "Order", "2,0,1,3,4,5,6,7,8,9");
  AppProfile::WriteInt("Settings\\Columns", "OrderCount", 10);
  auto view = MakeView();
  CListCtrlAssets& list = *view->List();
  EXPECT_EQ(HeaderTitles(list),
            (std::vector<std::string>{"Name", "Type", "Status", "Author ID", "Asset KUID", "Installation Time",
                                      "Modification Time", "Region", "Size", "Rating"}));
  EXPECT_FALSE(view->IsColumnVisible(kColumnEra));
  EXPECT_EQ(view->GetColumnWidth(kColumnSize), 77);
  EXPECT_EQ(view->GetSortColumn(), 1);
  EXPECT_FALSE(view->IsSortAscending());
  EXPECT_EQ(view->GetColumnOrder(), (std::vector<int>{2, 0, 1, 3, 4, 5, 6, 7, 8, 9}));

  // The column commands show Era again at the end of the header.
  CommandTarget* commands = view->GetCommandTarget();
  ASSERT_NE(commands, nullptr);
  ChangedAssets unchanged;
  commands->OnCommand(32811, unchanged);
  EXPECT_TRUE(view->IsColumnVisible(kColumnEra));
  EXPECT_EQ(HeaderTitles(list).back(), "Era");
}

TEST_F(QtHomeViewTest, SelectionCommandsAndTheTabMenusRemove) {
  auto view = MakeView();
  Fill(*view->List(), 6);
  CommandTarget* commands = view->GetCommandTarget();
  ChangedAssets unchanged;
  commands->OnCommand(cmd::ViewSelectAll, unchanged);
  EXPECT_EQ(view->SelectedCount(), 6);
  view->Deselect(0);
  commands->OnCommand(cmd::ViewInvertSelection, unchanged);
  EXPECT_EQ(view->SelectedRows(), (std::vector<size_t>{0}));
  EXPECT_EQ(view->GetFirstSelectedItem(), view->List()->GetRowItem(0));
  commands->OnCommand(cmd::ViewSelectNone, unchanged);
  EXPECT_EQ(view->SelectedCount(), 0);
  EXPECT_EQ(view->GetFirstSelectedItem(), nullptr);

  // Selection changes reach the search dialog only while notification is on; WM_USER+0x46
  // turns it back on. A selection command changes the rows quietly and then has the dialog
  // remember the outcome once (a search run again puts back what the dialog remembers).
  search.log.clear();
  view->EnableSelectionNotify(false);
  commands->OnCommand(cmd::ViewSelectAll, unchanged);  // on again afterwards
  EXPECT_EQ(search.log, (std::vector<std::string>{"remember"}));
  search.log.clear();
  view->EnableSelectionNotify(false);
  view->Deselect(1);
  EXPECT_TRUE(search.log.empty());
  qt::QtWindowing::Instance().GetDispatcher().Send(view->WindowId(), {WM_SELECTION_DONE, 0, 0});
  view->Deselect(2);
  EXPECT_EQ(search.log, (std::vector<std::string>{"remember"}));
  commands->OnCommand(cmd::ViewSelectNone, unchanged);

  // A right click on a tab: its menu without "View in main list"; Remove deletes that filter.
  view->show();
  CSearchFilterTabCtrl& tabs = *view->Tabs();
  const std::string name = tabs.GetItemText(2);
  const size_t before = app->GetFilters().size();
  std::vector<std::string> shown;
  QTimer::singleShot(0, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    for (QAction* a : popup->actions()) shown.push_back(a->text().toStdString());
    popup->setActiveAction(popup->actions().first());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(popup, &enter);
  });
  const QPoint at = tabs.ItemRect(2).center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tabs.mapToGlobal(at));
  QApplication::sendEvent(&tabs, &menu);
  EXPECT_EQ(shown, (std::vector<std::string>{"&Remove", "Add all local dependencies"}));
  EXPECT_EQ(app->GetFilters().size(), before - 1);
  for (const auto& f : app->GetFilters()) EXPECT_NE(f->name, name);
  EXPECT_EQ(tabs.GetItemCount(), static_cast<int>(before - 1));
  view->hide();
}

// The frame's rules over the view's own rows, as the menus ask them: the selection is read from
// the rows as they stand, the first selected row in row order, with selections of none, one,
// some and all of the rows; after a sort the same assets are read in their new order.
TEST_F(QtHomeViewTest, TheFrameRulesReadTheSelectionFromTheViewsRows) {
  auto view = MakeView();
  CListCtrlAssets& list = *view->List();
  Fill(list, 6);
  // By name: row r holds Fill's asset 5 - r ("Asset r+1"); assets 0 and 3 are built in. Asset 4
  // (row 1) is open for edit.
  {
    AssetListGuard lock;
    list.GetRowItem(1)->info.editStatus = KELAssetInfo::EDIT_OPEN;
  }
  struct ViewHost : gantrel_test::RecordingHost {
    CommandAssetList* view = nullptr;
    CommandAssetList& AssetList() override { return *view; }
  } host;
  host.view = view.get();
  host.userId = 1002;  // the author of asset 2 (row 3)
  FrameCommands frame(host);
  auto enabled = [&](int id) {
    CommandState state;
    frame.OnUpdate(id, state);
    return state.enabled;
  };
  auto select = [&](std::vector<int> rows) {
    list.SelectAllRows(false);
    for (int row : rows) list.SelectRow(row, true);
  };
  auto assets = [&] {
    std::vector<int32_t> ids;
    for (const SelectedAssets::Asset& asset : view->ReadSelection().assets) ids.push_back(asset.kuid.contentid);
    return ids;
  };
  struct Case {
    std::vector<int> rows;
    std::vector<int32_t> assets;
    // Clone, Commit, Revert to Original, Save to CDP, Upload, Delete, Copy.
    bool clone, commit, revertToOriginal, saveToCDP, upload, remove, copy;
  } cases[] = {
      {{}, {}, false, false, false, true, false, false, false},
      {{3}, {2}, true, false, false, true, true, true, true},
      {{2, 1}, {4, 3}, false, true, true, false, false, true, true},
      {{5}, {0}, true, false, true, true, false, false, true},
      {{0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, false, true, true, false, true, true, true},
  };
  for (const Case& c : cases) {
    select(c.rows);
    const std::string rows = std::to_string(c.rows.size()) + " rows";
    EXPECT_EQ(assets(), c.assets) << rows;
    EXPECT_EQ(enabled(cmd::Clone), c.clone) << rows;
    EXPECT_EQ(enabled(cmd::Commit), c.commit) << rows;
    EXPECT_EQ(enabled(cmd::RevertToOriginal), c.revertToOriginal) << rows;
    EXPECT_EQ(enabled(cmd::SaveToCDP), c.saveToCDP) << rows;
    EXPECT_EQ(enabled(cmd::Upload), c.upload) << rows;
    EXPECT_EQ(enabled(cmd::Delete), c.remove) << rows;
    EXPECT_EQ(enabled(cmd::CopyToClipboard), c.copy) << rows;
  }
  // Rows 1 and 2 chosen, then sorted the other way: the same two assets, read in their new rows.
  select({1, 2});
  const SelectedAssets before = view->ReadSelection();
  EXPECT_EQ(before.first.kuid, KUID(1004, 4, 0));
  EXPECT_EQ(std::string(before.first.info.name.Text()), "Asset 2");
  EXPECT_EQ(before.first.info.editStatus, KELAssetInfo::EDIT_OPEN);
  list.ColumnClick(list.GetColumnIndex(kColumnName));
  ASSERT_FALSE(view->IsSortAscending());
  EXPECT_EQ(assets(), (std::vector<int32_t>{3, 4}));
  EXPECT_EQ(frame.SelectionCopyText(), "Asset 3,<kuid:1003:3>\r\nAsset 2,<kuid:1004:4>\r\n");
  EXPECT_TRUE(enabled(cmd::Commit));
  EXPECT_FALSE(enabled(cmd::SaveToCDP));
  list.SelectAllRows(false);
}

// In the thumbnail view a click, Shift and Ctrl clicks and the arrow keys select whole assets,
// as in the text view: the selection counts and the first selected item follow them.
TEST_F(QtHomeViewTest, TheThumbnailViewSelectsAssetsAsTheTextViewDoes) {
  auto view = MakeView();
  Fill(*view->List(), 6);
  view->SetThumbnailView();
  view->show();
  QListView* icons = view->List()->IconView();
  ASSERT_TRUE(PumpUntil([&] { return icons->visualRect(view->List()->ItemModel()->index(5, 0)).isValid(); }));
  auto click = [&](int row, Qt::KeyboardModifiers modifiers) {
    const QPoint at = icons->visualRect(view->List()->ItemModel()->index(row, 0)).center();
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent e(type, QPointF(at), QPointF(icons->viewport()->mapToGlobal(at)), Qt::LeftButton,
                    type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, modifiers);
      QApplication::sendEvent(icons->viewport(), &e);
    }
  };
  auto key = [&](Qt::Key k, Qt::KeyboardModifiers modifiers) {
    QKeyEvent e(QEvent::KeyPress, k, modifiers);
    QApplication::sendEvent(icons, &e);
  };
  click(1, Qt::NoModifier);
  EXPECT_EQ(view->SelectedRows(), (std::vector<size_t>{1}));
  EXPECT_EQ(view->SelectedCount(), 1);
  EXPECT_EQ(view->GetFirstSelectedItem(), view->List()->GetRowItem(1));
  click(2, Qt::ShiftModifier);
  EXPECT_EQ(view->SelectedRows(), (std::vector<size_t>{1, 2}));
  click(4, Qt::ControlModifier);
  EXPECT_EQ(view->SelectedRows(), (std::vector<size_t>{1, 2, 4}));
  click(1, Qt::ControlModifier);
  EXPECT_EQ(view->SelectedRows(), (std::vector<size_t>{2, 4}));
  key(Qt::Key_Home, Qt::NoModifier);
  EXPECT_EQ(view->SelectedRows(), (std::vector<size_t>{0}));
  key(Qt::Key_Right, Qt::ShiftModifier);
  EXPECT_EQ(view->SelectedRows(), (std::vector<size_t>{0, 1}));
  // The text view shows the same selection.
  view->SetTextView();
  EXPECT_EQ(view->SelectedCount(), 2);
  view->hide();
}

// The status bar sets the shown rows against the index as it is now: after a delete took an
// asset out of both, an unfiltered list still shows all items.
TEST_F(QtHomeViewTest, AfterADeleteTheStatusBarCountsTheIndexAsItIsNow) {
  app->SetDataFolder(std::string(GANTREL_DATA_DIR) + "/");
  AppProfile::WriteInt("Settings\\Misc", "DontAutoUpdate", 1);
  for (int i = 0; i < 3; ++i) Add(KUID(400, i, 0), ("Depot " + std::to_string(i)).c_str(), "BD");
  auto view = MakeView();
  view->ConnectToDatabase();
  const int before = view->Steps().Collections();
  ASSERT_TRUE(PumpUntil(
      [&] {
        view->CollectSearchResults();
        return view->Steps().Collections() != before;
      },
      20000));
  const auto summary = [&] {
    return SelectionSummary(view->SelectedCount(), view->ListRowCount(), view->IndexAssetCount());
  };
  ASSERT_EQ(view->ListRowCount(), 3);
  EXPECT_EQ(summary(), "No items selected. All items displayed.");
  // What the delete command does for an asset the service does not know: erased, its row gone.
  const CContentLabelItem* last = view->List()->GetRowItem(2);
  ASSERT_NE(last, nullptr);
  ASSERT_TRUE(KELDeleteAsset(last->kuid, true));
  view->RemoveRow(2);
  view->UpdateRowCount();
  EXPECT_EQ(view->ListRowCount(), 2);
  EXPECT_EQ(summary(), "No items selected. All items displayed.");
  view->StopAssetThread();
}

TEST_F(QtHomeViewTest, TheProgramsFrameShowsTheHomeViewInItsRightPane) {
  qt::RegisterMainWindowFactory();
  qt::InstallProgramViews(*app);
  {
    std::unique_ptr<MainFrame> frame = GetMainFrameFactory()(*app);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CCtrlHomeView*>(qt::gHomeView);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(app->GetHomeView(), view);
    EXPECT_EQ(view->window(), dynamic_cast<qt::CWndMain*>(frame.get()));
    // The left pane is the program's panel host, which the application reaches.
    auto* panels = dynamic_cast<qt::CCtrlHomePanel*>(qt::gHomePanel);
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(app->GetHomePanel(), static_cast<HomePanelAccess*>(panels));
    // The frame's views answer from the home view.
    auto* wnd = dynamic_cast<qt::CWndMain*>(frame.get());
    Fill(*view->List(), 3);
    EXPECT_EQ(wnd->Views().RowCount(), 3);
    EXPECT_EQ(wnd->Views().SelectedCount(), 0);
    // The view's commands come first in the frame's chain.
    wnd->Commands()->Router().Execute(cmd::ViewSelectAll);
    EXPECT_EQ(view->SelectedCount(), 3);
    EXPECT_EQ(wnd->Commands()->Router().StateOf(32807).enabled, false);
    EXPECT_EQ(CCtrlHomeView::Current(), view);

    // The caption's button opens menu 129, whose commands go to the main window.
    wnd->Frame().ShowAtFirstResult();
    ASSERT_TRUE(PumpUntil([&] { return view->isVisible() && !view->ButtonRect().isEmpty(); }));
    // In the window's default size the list shows whole names beside the kinds.
    wnd->resize(640, 640);
    QApplication::processEvents();
    QTableView* report = view->List()->ReportView();
    QHeaderView* header = report->horizontalHeader();
    const int name = view->List()->GetColumnIndex(kColumnName);
    EXPECT_LE(header->sectionViewportPosition(name) + header->sectionSize(name), report->viewport()->width())
        << "the name column ends outside the list";
    for (const char* text : {"Branch Line Track", "Station Platform", "Main Line Track"})
      EXPECT_GE(header->sectionSize(name), QFontMetrics(report->font()).horizontalAdvance(text) + 6) << text;
    std::vector<std::string> shown;
    QTimer::singleShot(0, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup) return;
      for (QAction* a : popup->actions()) shown.push_back(a->text().toStdString());
      popup->setActiveAction(popup->actions().last());
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(popup, &enter);
    });
    Click(view, view->ButtonRect().center());
    EXPECT_EQ(shown, (std::vector<std::string>{"&Text View", "T&humbnail View"}));
    EXPECT_FALSE(view->IsReportView());
    EXPECT_EQ(view->CaptionText(), "Assets (Thumbnail View)");
    wnd->hide();
  }
  EXPECT_EQ(CCtrlHomeView::Current(), nullptr);
  EXPECT_EQ(app->GetHomeView(), nullptr);
  qt::SetFrameViewsSource(nullptr, nullptr);
  SetMainFrameFactory(nullptr);
}

// The header's menu in the program's frame shows which columns are on; Type and Name are
// always on and cannot be chosen.
TEST_F(QtHomeViewTest, TheHeaderMenuChecksTheShownColumnsAndGreysTypeAndName) {
  qt::RegisterMainWindowFactory();
  qt::InstallProgramViews(*app);
  {
    std::unique_ptr<MainFrame> frame = GetMainFrameFactory()(*app);
    ASSERT_NE(frame, nullptr);
    auto* view = dynamic_cast<CCtrlHomeView*>(qt::gHomeView);
    ASSERT_NE(view, nullptr);
    Fill(*view->List(), 3);
    ChangedAssets unchanged;
    view->GetCommandTarget()->OnCommand(32811, unchanged);  // Era off
    auto* wnd = dynamic_cast<qt::CWndMain*>(frame.get());
    wnd->Frame().ShowAtFirstResult();
    QHeaderView* header = view->List()->ReportView()->horizontalHeader();
    ASSERT_TRUE(PumpUntil([&] { return header->isVisible(); }));
    std::vector<std::string> shown;
    QTimer::singleShot(0, [&] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup) return;
      for (QAction* a : popup->actions())
        shown.push_back(std::string(a->isEnabled() ? "" : "!") + (a->isChecked() ? "*" : "") + a->text().toStdString());
      popup->close();
    });
    const QPoint at(20, header->height() / 2);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, header->mapToGlobal(at));
    QApplication::sendEvent(header, &menu);
    EXPECT_EQ(shown, (std::vector<std::string>{"!*Type", "*Status", "!*Name", "*Author ID", "*Asset KUID",
                                               "*Installation Time", "*Modification Time", "*Region", "Era", "*Size",
                                               "*Rating"}));
    EXPECT_FALSE(view->IsColumnVisible(kColumnEra));
    wnd->hide();
  }
  qt::SetFrameViewsSource(nullptr, nullptr);
  SetMainFrameFactory(nullptr);
}

// Records the paint events of every widget outside the network speed graph, by type and name.
class PaintCounter : public QObject {
 public:
  PaintCounter() { qApp->installEventFilter(this); }
  ~PaintCounter() override { qApp->removeEventFilter(this); }
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType()) {
      bool graph = false;
      for (QObject* o = watched; o && !graph; o = o->parent()) graph = dynamic_cast<qt::CCtrlCoolNetworkSpeed*>(o);
      if (!graph) painted.push_back(std::string(typeid(*watched).name()) + " " + watched->objectName().toStdString());
    }
    return false;
  }
  std::vector<std::string> painted;
};

// Idle: the program's frame on a result, nothing changing. Its timer's steps repaint nothing
// but the network speed graph, which that timer redraws at every step.
TEST_F(QtHomeViewTest, AnIdleFrameRepaintsNothingOverItsTimerSteps) {
  AppProfile::WriteInt("Settings\\Misc", "DontAutoUpdate", 1);
  Add(KUID(400, 1, 0), "Depot", "BD");
  Add(KUID(400, 2, 0), "Siding", "TK");
  qt::RegisterMainWindowFactory();
  qt::InstallProgramViews(*app);
  {
    std::unique_ptr<MainFrame> frame = GetMainFrameFactory()(*app);
    ASSERT_NE(frame, nullptr);
    auto* wnd = dynamic_cast<qt::CWndMain*>(frame.get());
    auto* view = dynamic_cast<CCtrlHomeView*>(qt::gHomeView);
    ASSERT_NE(view, nullptr);
    // The first layout connects, starts the search and the frame's timer; the result shows it.
    wnd->RestoreLayout(1600, 1000);
    ASSERT_TRUE(PumpUntil([&] { return view->ListRowCount() == 2 && wnd->isVisible(); }, 20000));
    // A timer of the test's own, set after the frame's at the same period, counts its steps.
    TimerService& timers = qt::QtWindowing::Instance().Timers();
    const uint32_t counter = qt::QtWindowing::Instance().NewWindowId();
    int steps = 0;
    std::unique_ptr<PaintCounter> paints;
    QEventLoop loop;
    timers.SetTimer(counter, 1, kIdlePeriodMs, [&](uint32_t) {
      ++steps;
      if (steps == 2) paints = std::make_unique<PaintCounter>();  // settled
      if (steps == 10) loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(30000);
    loop.exec();
    timers.KillWindowTimers(counter);
    EXPECT_EQ(steps, 10);
    ASSERT_NE(paints, nullptr);
    EXPECT_EQ(paints->painted, std::vector<std::string>{});
    paints.reset();
    wnd->hide();
  }
  qt::SetFrameViewsSource(nullptr, nullptr);
  SetMainFrameFactory(nullptr);
}

// In the program's frame at its least size and at its default, each activity panel open alone
// (the others' caption bars stacked below it) holds its dialog within its room, and every control
// the dialog shows is there with some size: whole in the list panels' dialogs, whole or brought
// in by the scroll bar in the dialogs that scroll.
TEST_F(QtHomeViewTest, EachPanelOpenAloneHasEveryControlInReachAtTheLeastSize) {
  AppProfile::WriteInt("Settings\\Misc", "DontAutoUpdate", 1);
  Add(KUID(400, 1, 0), "Depot", "BD");
  qt::RegisterMainWindowFactory();
  qt::InstallProgramViews(*app);
  {
    std::unique_ptr<MainFrame> frame = GetMainFrameFactory()(*app);
    ASSERT_NE(frame, nullptr);
    auto* wnd = dynamic_cast<qt::CWndMain*>(frame.get());
    auto* view = dynamic_cast<CCtrlHomeView*>(qt::gHomeView);
    auto* host = dynamic_cast<qt::CCtrlHomePanel*>(qt::gHomePanel);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(host, nullptr);
    wnd->RestoreLayout(1600, 1000);
    ASSERT_TRUE(PumpUntil([&] { return view->ListRowCount() == 1 && wnd->isVisible() && host->IsCreated(); }, 20000));
    ASSERT_EQ(host->Panels().size(), 6u);
    for (const QSize size : {QSize(396, 355), QSize(640, 640)}) {
      wnd->resize(size);
      QApplication::processEvents();
      for (const auto& record : host->Panels()) {
        SCOPED_TRACE(record.title + " at " + std::to_string(size.width()) + "x" + std::to_string(size.height()));
        for (const auto& other : host->Panels()) other.panel->SetCollapsed(other.panel != record.panel);
        host->ClearUserSizes();
        host->Layout();
        QApplication::processEvents();
        qt::CWndActivity* panel = record.panel;
        ASSERT_NE(panel->Dialog(), nullptr);
        QWidget* dialog = panel->Dialog()->Window();
        ASSERT_TRUE(dialog->isVisible());
        EXPECT_TRUE(panel->y() >= 0 && panel->geometry().bottom() < host->height()) << "the panel runs out of its column";
        EXPECT_TRUE(panel->rect().contains(dialog->geometry()))
            << "dialog " << dialog->height() << " high in a panel " << panel->height() << " high";
        // Where the content can move: from the top to the scroll bar's end (0 for a dialog that
        // does not scroll).
        auto* scrolling = dynamic_cast<qt::CAutoSizingAndScrollingDialog*>(dialog);
        const int scroll = scrolling ? scrolling->Scroll().Info().maximum : 0;
        std::vector<std::string> outOfReach;
        for (QWidget* control : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
          if (control->isHidden() || (scrolling && control == static_cast<QWidget*>(scrolling->ScrollBar()))) continue;
          const QRect g = control->geometry();
          // The column's width is fixed: what starts in it counts (a search row runs on under the bar).
          const bool reached = !g.isEmpty() && g.left() >= 0 && g.left() < dialog->width() && g.top() >= 0 &&
                               g.height() <= dialog->height() && g.bottom() - (dialog->height() - 1) <= scroll;
          if (!reached)
            outOfReach.push_back(control->objectName().toStdString() + " " + std::to_string(g.x()) + "," +
                                 std::to_string(g.y()) + " " + std::to_string(g.width()) + "x" +
                                 std::to_string(g.height()));
        }
        EXPECT_EQ(outOfReach, std::vector<std::string>{}) << "in a dialog " << dialog->width() << "x"
                                                          << dialog->height() << " scrolling " << scroll;
      }
    }
    wnd->hide();
  }
  qt::SetFrameViewsSource(nullptr, nullptr);
  SetMainFrameFactory(nullptr);
}

// Pictures of the view in both styles with 20 rows and its tabs (build/check/*.png).
TEST_F(QtHomeViewTest, PicturesOfBothViews) {
  auto view = MakeView();
  Fill(*view->List(), 20);
  view->show();
  QApplication::processEvents();
  const QImage report = view->grab().toImage();
  EXPECT_TRUE(report.save(gantrel_qt_test::PicturePath("gantrel-homeview-report.png")));
  // The caption band is drawn: its middle row is not one colour.
  const int y = view->CaptionHeight() / 2;
  bool varied = false;
  for (int x = 1; x < 300 && !varied; ++x) varied = report.pixelColor(x, y) != report.pixelColor(0, y);
  EXPECT_TRUE(varied);
  view->SetThumbnailView();
  QApplication::processEvents();
  EXPECT_TRUE(view->grab().toImage().save(gantrel_qt_test::PicturePath("gantrel-homeview-thumbnails.png")));
  view->hide();
}

}  // namespace
