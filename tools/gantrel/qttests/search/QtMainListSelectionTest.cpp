// The main asset list in the program's frame, offscreen, over the command tests' generated
// installation in the real database: the user clicks a header and a row and presses Delete, or
// reverts an asset that exists only as an editing copy; the asset that leaves the disk is the
// one the user chose.
// The engine's and the database's headers come before Qt's, whose keyword macros they trip over.
#include "AssetLifeCycleSupport.h"
#include "CommandInstallation.h"
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "commands/CommandIds.h"
#include "database/KELFolderDatabases.h"
#include "frame/MainFrame.h"
#include "frame/MainFrameLogic.h"
#include "lifecycle/KUIDGenerator.h"
#include "lists/AssetListLock.h"
#include "search/KELAssetAttributes.h"

#include "commands/CWndMainCommands.h"
#include "frame/CCtrlCoolMenuBar.h"
#include "frame/CWndMain.h"
#include "frame/MainWindowFactory.h"
#include "frame/ProgramViews.h"
#include "frame/QtWindowing.h"
#include "lists/CListCtrlAssets.h"
#include "panels/PanelDialogFactories.h"
#include "search/CCtrlHomeView.h"
#include "QtTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace gantrel;
using namespace fixtures::cmdasset;
using gantrel::qt::CCtrlHomeView;
using gantrel::qt::CListCtrlAssets;
using gantrel_qt_test::PumpUntil;

class QtMainListSelection : public gantrel_test::GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    DatabaseTest::UseOwnIPCNamespace("mainlistselection");
    fixtures::MakeCommandInstallation(root_.path);
    KUIDGenerator::Reset();
    gLocalUserID.store(1234);
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root_.path));
    KELCreateDataFolders(Brov::File::Path(root_.path.c_str()));
    fixtures::FinishCommandInstallation(root_.path);
    qt::InstallQtMessageBoxPresenter();
    savedDialogs_ = qt::PanelDialogs();
    savedDependencies_ = CCtrlHomeView::DependenciesDialogSource();
    app_ = std::make_unique<CGantrelApp>();
    app_->CreateDefaultFilters();
    qt::RegisterMainWindowFactory();
    qt::InstallProgramViews(*app_);
    frame_ = GetMainFrameFactory()(*app_);
    ASSERT_NE(frame_, nullptr);
    wnd_ = dynamic_cast<qt::CWndMain*>(frame_.get());
    view_ = dynamic_cast<CCtrlHomeView*>(qt::gHomeView);
    ASSERT_NE(wnd_, nullptr);
    ASSERT_NE(view_, nullptr);
    wnd_->resize(900, 600);
    wnd_->Frame().ShowAtFirstResult();
    ASSERT_TRUE(PumpUntil([&] { return view_->isVisible(); }));
  }
  void TearDown() override {
    if (view_) view_->List()->WaitForBackgroundSort();
    frame_.reset();
    // The panels' dialog makers the frame installed hold the application that goes here.
    qt::PanelDialogs() = savedDialogs_;
    CCtrlHomeView::DependenciesDialogSource() = savedDependencies_;
    app_.reset();
    qt::SetFrameViewsSource(nullptr, nullptr);
    SetMainFrameFactory(nullptr);
    platform::SetMessageBoxPresenter(nullptr);
    KELCloseDatabase();
    KELGetAssetIndex().Clear();
    KELGetAssetIndex().SetUnchanged();
    KELReleaseFolderDatabases();
    FlushResourceCache();
    DatabaseTest::RemoveIPCNamespaces();
    KUIDGenerator::Reset();
    gLocalUserID.store(savedUser_);
    GantrelEnv::TearDown();
  }

  CListCtrlAssets& List() { return *view_->List(); }
  // The list shows these assets, read from the database, in this order.
  void Show(const std::vector<KUID>& kuids) {
    for (const KUID& kuid : kuids) {
      auto* item = new CContentLabelItem();
      item->SetFromKUID(kuid);
      List().AddItem(item, nullptr, false);
    }
    List().UpdateItemCount();
    QApplication::processEvents();
  }
  int RowOf(const KUID& kuid) {
    AssetListGuard lock;
    const CContentLabelItem* item = List().FindVersion(kuid);
    const int index = item ? List().PositionOf(item) : -1;
    return index < 0 ? -1 : List().ItemIndexToRow(index);
  }
  void ClickRow(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTableView* report = List().ReportView();
    const QRect cell = report->visualRect(List().ItemModel()->index(row, List().GetColumnIndex(kColumnName)));
    QTest::mouseClick(report->viewport(), Qt::LeftButton, modifiers, cell.center());
  }
  void ClickNameHeader() {
    QHeaderView* header = List().ReportView()->horizontalHeader();
    const int section = List().GetColumnIndex(kColumnName);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                             header->height() / 2));
  }
  // The Delete key in the list, which the frame takes as its Delete command. The question it
  // asks is answered Yes once `beforeYes` (run while the question runs the window's events)
  // holds.
  void PressDelete(const std::function<bool()>& beforeYes) {
    bool asked = false;
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [&asked, beforeYes, poll] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !beforeYes()) return;
      asked = true;
      box->button(QMessageBox::Yes)->click();
      poll->deleteLater();
    });
    poll->start(5);
    wnd_->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return wnd_->isActiveWindow(); }));
    List().ReportView()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == List().ReportView(); }));
    QTest::keyClick(List().ReportView(), Qt::Key_Delete);
    EXPECT_TRUE(PumpUntil([&] { return asked; })) << "the question was asked";
  }
  bool OnDisk(const char* folder) { return std::filesystem::exists(root_.path + "/local/" + folder); }

  // The asset clicked leaves the list (a Revert takes its row away, or Delete deletes it); the
  // view shows it. Then Shift+click on `shiftClick` (Shift+Down when null) and Delete: the assets
  // of the range from the row that took the clicked row's place leave the disk, and only they.
  enum class Leave { Revert, Delete };
  void RangeAfterTheClickedRowLeaves(const std::vector<KUID>& rows, const KUID& clicked, Leave leave, const KUID& taken,
                                     const KUID* shiftClick, const std::vector<const char*>& deleted,
                                     const std::vector<const char*>& kept) {
    Show(rows);
    ClickRow(RowOf(clicked));
    if (leave == Leave::Revert) {
      wnd_->Commands()->Router().Execute(cmd::Revert);
    } else {
      PressDelete([] { return true; });
    }
    ASSERT_TRUE(PumpUntil([&] {
      return RowOf(clicked) < 0 && List().ItemModel()->rowCount() == List().GetVisibleCount() &&
             List().ReportView()->currentIndex().row() == RowOf(taken);
    })) << "the clicked row goes, and the row in its place is current";
    if (shiftClick) {
      ClickRow(RowOf(*shiftClick), Qt::ShiftModifier);
    } else {
      QTest::keyClick(List().ReportView(), Qt::Key_Down, Qt::ShiftModifier);
    }
    PressDelete([] { return true; });
    ASSERT_TRUE(PumpUntil([&] { return List().GetSelectedCount() == 0 && !OnDisk(deleted.back()); }));
    for (const char* folder : deleted) EXPECT_FALSE(OnDisk(folder)) << folder;
    for (const char* folder : kept) EXPECT_TRUE(OnDisk(folder)) << folder;
  }

  ResourceTest::TempRoot root_;
  int32_t savedUser_ = gLocalUserID.load();
  qt::PanelDialogFactories savedDialogs_;
  std::function<DependenciesDialogAccess*(QWidget*)> savedDependencies_;
  std::unique_ptr<CGantrelApp> app_;
  std::unique_ptr<MainFrame> frame_;
  qt::CWndMain* wnd_ = nullptr;
  CCtrlHomeView* view_ = nullptr;
};

// A long list sorts in the background. Stock is clicked before the order arrives, and the order
// arrives while the Delete question is open: Stock leaves the disk, Alpha (now in Stock's old
// row) stays.
TEST_F(QtMainListSelection, DeleteAfterTheBackgroundOrderArrivesDeletesTheClickedAsset) {
  List().SetBackgroundSortRows(1);
  Show({Stock, Template, A, B2, Cafe});
  ASSERT_EQ(RowOf(Stock), 0);
  {
    // The sorting thread takes the rows under the list lock: held here, the order cannot be
    // ready before the click.
    AssetListGuard hold;
    ClickNameHeader();
    ASSERT_TRUE(List().IsSortRunning());
    ClickRow(0);
  }
  ASSERT_EQ(List().GetSelectedRows(), std::vector<int>{0});
  PressDelete([&] { return !List().IsSortRunning(); });
  ASSERT_TRUE(PumpUntil([&] { return RowOf(Stock) < 0; })) << "Stock's row goes";
  EXPECT_FALSE(OnDisk("stock"));
  EXPECT_FALSE(KELIsAssetInstalled(Stock));
  for (const char* folder : {"a", "template", "b2", "cafe"}) EXPECT_TRUE(OnDisk(folder)) << folder;
  EXPECT_GE(RowOf(A), 0);
  EXPECT_TRUE(List().GetSelectedRows().empty());
}

// Editing exists only as an editing copy: Revert takes its row away. The selection is Stock
// still, not Template that moved into Stock's row, and the next Delete deletes Stock.
TEST_F(QtMainListSelection, AfterRevertRemovesARowDeleteActsOnTheAssetStillSelected) {
  Show({Editing, Stock, Template});
  ClickRow(RowOf(Editing));
  ClickRow(RowOf(Stock), Qt::ControlModifier);
  wnd_->Commands()->Router().Execute(cmd::Revert);
  ASSERT_TRUE(PumpUntil([&] { return RowOf(Editing) < 0; })) << "the editing copy's row goes";
  EXPECT_EQ(List().GetSelectedRows(), std::vector<int>{RowOf(Stock)});
  const QModelIndexList shown = List().ReportView()->selectionModel()->selectedRows();
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0].row(), RowOf(Stock)) << "the view shows the same selection";
  PressDelete([] { return true; });
  ASSERT_TRUE(PumpUntil([&] { return RowOf(Stock) < 0; }));
  EXPECT_FALSE(OnDisk("stock"));
  EXPECT_TRUE(OnDisk("template"));
  EXPECT_TRUE(KELIsAssetInstalled(Template));
}

// Alpha clicked, "Sto" typed quickly (the capital with Shift): Stock is chosen, not Template,
// which a "t" looked for alone from Stock finds. Delete deletes Stock; Template and Alpha stay.
TEST_F(QtMainListSelection, TypeAheadOfALongerTextDeletesTheAssetItNames) {
  Show({A, Stock, Template, B2});
  ClickRow(RowOf(A));
  QTableView* report = List().ReportView();
  QTest::keyClick(report, 'S', Qt::ShiftModifier);
  QTest::keyClicks(report, "to");
  ASSERT_EQ(List().GetSelectedRows(), std::vector<int>{RowOf(Stock)});
  PressDelete([] { return true; });
  ASSERT_TRUE(PumpUntil([&] { return RowOf(Stock) < 0; })) << "Stock's row goes";
  EXPECT_FALSE(OnDisk("stock"));
  for (const char* folder : {"a", "template", "b2"}) EXPECT_TRUE(OnDisk(folder)) << folder;
}

// A range runs from the asset last clicked, wherever the rows moved it since: the rows are sorted
// (at once, or in the background), or a Revert takes a row above it away, and then Shift+click or
// Shift+Down extends the selection. The rows the commands act on, and the rows the view shows
// selected, are the range from that asset.
TEST_F(QtMainListSelection, ARangeRunsFromTheAssetLastClickedAfterTheRowsMoved) {
  enum class Change { Sort, BackgroundSort, Revert };
  const struct {
    const char* name;
    std::vector<KUID> rows;
    std::vector<KUID> clicks;  // a click, then Ctrl+clicks
    Change change;
    const KUID* shiftClick;  // null: Shift+Down
    std::vector<KUID> selected;
  } cases[] = {
      // Stock, Template, Alpha sorted: Alpha, Stock, Template.
      {"sort, Shift+click", {Stock, Template, A}, {Stock}, Change::Sort, &Template, {Stock, Template}},
      {"background sort, Shift+click", {Stock, Template, A}, {Stock}, Change::BackgroundSort, &Template,
       {Stock, Template}},
      {"sort, Shift+Down", {Stock, Template, A}, {Stock}, Change::Sort, nullptr, {Stock, Template}},
      // Editing's row goes with the Revert; Stock, clicked last, moves up a row.
      {"Revert above, Shift+click", {Editing, Stock, Template, A}, {Editing, Stock}, Change::Revert, &A,
       {Stock, Template, A}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    List().RemoveAll();
    List().SetBackgroundSortRows(c.change == Change::BackgroundSort ? 1 : AssetListControl::kBackgroundSortRows);
    // Marked as sorted by name descending, so that the header's click sorts ascending.
    List().SetSortState(true, List().GetColumnIndex(kColumnName), false);
    Show(c.rows);
    for (size_t i = 0; i < c.clicks.size(); ++i) ClickRow(RowOf(c.clicks[i]), i ? Qt::ControlModifier : Qt::NoModifier);
    const KUID& clicked = c.clicks.back();
    const int before = RowOf(clicked);
    if (c.change == Change::Revert) {
      wnd_->Commands()->Router().Execute(cmd::Revert);
    } else {
      ClickNameHeader();
    }
    ASSERT_TRUE(PumpUntil([&] {
      return !List().IsSortRunning() && RowOf(clicked) != before &&
             List().ReportView()->currentIndex().row() == RowOf(clicked);
    })) << "the clicked asset moved, and the view shows it";
    if (c.shiftClick) {
      ClickRow(RowOf(*c.shiftClick), Qt::ShiftModifier);
    } else {
      QTest::keyClick(List().ReportView(), Qt::Key_Down, Qt::ShiftModifier);
    }
    std::vector<int> rows;
    for (const KUID& kuid : c.selected) rows.push_back(RowOf(kuid));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(List().GetSelectedRows(), rows) << "the rows the commands act on";
    std::vector<int> shown;
    for (const QModelIndex& index : List().ReportView()->selectionModel()->selectedRows()) shown.push_back(index.row());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, rows) << "the rows the view shows selected";
  }
}

// Stock rated from the menu, then Template disabled and enabled again: no copy of Stock's row
// taken for the rating is written back over it later, and its row shows the database's rating.
TEST_F(QtMainListSelection, ARatingStaysThroughACommandOnAnotherRow) {
  KELSetAssetLocalRating(Stock, 2);
  Show({Stock, Template, A});
  const auto rating = [&](const KUID& kuid) {
    AssetListGuard lock;
    const CContentLabelItem* row = List().FindVersion(kuid);
    return row ? int{row->info.rating} : -1;
  };
  ASSERT_EQ(rating(Stock), 2);
  ClickRow(RowOf(Stock));
  ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Rating0 + 5));
  ASSERT_EQ(KELGetAssetLocalRating(Stock), 5);
  EXPECT_EQ(rating(Stock), 5);
  ClickRow(RowOf(Template));
  ASSERT_EQ(List().GetSelectedRows(), std::vector<int>{RowOf(Template)});
  for (bool enabled : {false, true}) {
    ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::DisableEnable));
    ASSERT_EQ(KELIsAssetEnabled(Template), enabled);
    EXPECT_EQ(rating(Stock), 5) << "the database's rating, after Template was " << (enabled ? "enabled" : "disabled");
  }
  // The rows were written as they changed: Template's shows it enabled, Stock's its rating.
  AssetListGuard lock;
  const CContentLabelItem* row = List().FindVersion(Template);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->IsEnabled());
}

// Stock, Bravo Two, Editing, Café, Template: Editing clicked, reverted (its row goes), Template
// Shift+clicked: Café and Template are deleted, Stock and Bravo Two stay.
TEST_F(QtMainListSelection, AfterRevertTakesTheClickedRowARangeRunsFromTheRowInItsPlace) {
  RangeAfterTheClickedRowLeaves({Stock, B2, Editing, Cafe, Template}, Editing, Leave::Revert, Cafe, &Template,
                                {"cafe", "template"}, {"stock", "b2"});
}

// The same with Shift+Down from the row in the reverted row's place.
TEST_F(QtMainListSelection, AfterRevertTakesTheClickedRowShiftDownRunsFromTheRowInItsPlace) {
  RangeAfterTheClickedRowLeaves({Stock, B2, Editing, Cafe, Template}, Editing, Leave::Revert, Cafe, nullptr,
                                {"cafe", "template"}, {"stock", "b2"});
}

// Bravo Two, Stock, Café, Template, Alpha: Stock clicked and deleted, Template Shift+clicked: Café
// and Template are deleted with Stock, Bravo Two and Alpha stay.
TEST_F(QtMainListSelection, AfterDeleteOfTheClickedAssetARangeRunsFromTheRowInItsPlace) {
  RangeAfterTheClickedRowLeaves({B2, Stock, Cafe, Template, A}, Stock, Leave::Delete, Cafe, &Template,
                                {"stock", "cafe", "template"}, {"b2", "a"});
}

// A change of view given from the frame's menu bar leaves the keyboard in the list: the bar that
// took the click gives it to the view shown, where the chosen rows show as chosen with the focus.
TEST_F(QtMainListSelection, AViewChangeFromTheMenuBarLeavesTheFocusInTheList) {
  Show({B2, Stock, Cafe});
  wnd_->activateWindow();
  ASSERT_TRUE(PumpUntil([&] { return wnd_->isActiveWindow(); }));
  ClickRow(RowOf(Stock));
  ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == List().ReportView(); }));
  ASSERT_TRUE(List().HasFocus());
  for (int command : {cmd::ThumbnailView, cmd::TextView}) {
    SCOPED_TRACE(command);
    // The click on the menu bar takes the focus, as the click that opens a menu does.
    QWidget* bar = wnd_->MenuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(bar->width() - 2, bar->height() / 2));
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == bar; }));
    EXPECT_FALSE(List().HasFocus());
    wnd_->Commands()->Router().Execute(command);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), List().CurrentView());
    EXPECT_TRUE(List().HasFocus());
  }
  EXPECT_EQ(List().GetView(), CListCtrlAssets::View::Report);
}

}  // namespace
