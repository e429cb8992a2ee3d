// The panel list's window: its tree, progress and state drawing (pictured), clicks on the
// check box and the name, the Delete key, and the dependency question answered through the
// program's dispatcher after a row went away.
#include "AssetListTestSupport.h"
#include "app/AppProfile.h"
#include "platform/CodePage.h"

#include "QtTestSupport.h"
#include "lists/COleListCtrlDropTarget.h"
#include "panels/CDlgMassYesNo.h"
#include "panels/CListCtrlAssetsPanel.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <QTableView>
#include <gtest/gtest.h>

namespace {

using namespace gantrel;
using gantrel::qt::CListCtrlAssetsPanel;

// Shows a panel list offscreen, feeds it rows, keys, clicks and drops, and checks the picture, the
// rows left and the messages sent to the panel. Each test gets a new list with name, state and
// size columns. Rows go in through Add, but the view's Qt model may catch up only as events run,
// so tests pump events before they count rows or use cell positions.
class QtPanelListTest : public gantrel_test::AssetListEnv {
 protected:
  CListCtrlAssetsPanel list;
  // Messages in order of arrival; tests compare only the newest.
  std::vector<std::pair<uint32_t, intptr_t>> panel;

  void SetUp() override {
    AssetListEnv::SetUp();
    list.SetPanelNotify([this](uint32_t message, intptr_t row) { panel.push_back({message, row}); });
    list.InsertColumn(0, "Name", kColumnName, 0, 170, 0);
    list.InsertColumn(1, "", kColumnPanelState, 0, 22, 1);
    list.InsertColumn(2, "Size", kColumnSize, 0, 70, 2);
    list.Initialise();
    list.resize(300, 220);
    list.show();
  }
  // With no parent the row goes in at the top level. The returned pointer lets a test set more
  // fields once the row is in the list.
  CContentLabelItem* Add(int32_t content, const char* name, CContentLabelItem* parent = nullptr) {
    auto* item = new CContentLabelItem();
    item->kuid = KUID(7, content, 0);
    item->info.name = name;
    item->info.status = 0x08;
    item->info.recordFlags = 0x02;  // enabled
    // Set by hand, so the row counts as admitted; a dropped row gets this only from the check that
    // the drop posts.
    item->UseExtensions = true;
    list.AddItem(item, parent, false);
    list.UpdateItemCount();
    return item;
  }
  // The point is in viewport coordinates, dx pixels from the cell's left edge at half its height.
  // In column 0, 6 hits the check box and 60 the name.
  QPoint CellPoint(int row, int column, int dx) {
    const QRect cell = list.ReportView()->visualRect(list.ItemModel()->index(row, column));
    return QPoint(cell.left() + dx, cell.center().y());
  }
};

TEST_F(QtPanelListTest, DrawsTreeProgressAndStatesAndTakesClicks) {
  CContentLabelItem* route = Add(1, "Long Valley Route");
  // Opened so that the three children count as shown: rows 0 to 7 are then the eight assets in the
  // order added, with the loco at 2 and the failing one at 6.
  route->Expanded = true;
  Add(2, "Station building", route)->ExtraOptions = kRowDone;
  CContentLabelItem* loco = Add(3, "Shunting loco", route);
  loco->ExtraOptions = kRowDownloading;
  loco->PctDoneAmount = 0.6f;
  Add(4, "Signal box", route)->ExtraOptions = kRowFailed;
  Add(5, "Old wagon")->ExtraOptions = kRowNoAddress;
  CContentLabelItem* looking = Add(6, "Looking up");
  looking->NeedsDependantLookup = true;
  CContentLabelItem* broken = Add(7, "Needs another program");
  broken->DontDownloadError = 2;
  Add(8, "Waiting crane");
  list.UpdateItemCount();
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return list.ReportView()->model()->rowCount() == 8; }));
  const QImage shot = list.grab().toImage();
  EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("gantrel-panel-list.png")));
  // The progress row's filled part is in the highlight colour; the error row is tinted red.
  const QRect progress = list.ReportView()->visualRect(list.ItemModel()->index(2, 0));
  // visualRect answers in viewport coordinates while the picture is of the whole list, so the
  // point is mapped first. At 60 percent done, 12 pixels from the left is inside the filled part.
  const QPoint inBar = list.ReportView()->viewport()->mapTo(&list, progress.topLeft() + QPoint(12, progress.height() / 2 + 3));
  const QColor barColour = shot.pixelColor(inBar);
  EXPECT_GT(barColour.blue(), barColour.red()) << "the bar's gradient starts at the highlight";
  const QRect errorRow = list.ReportView()->visualRect(list.ItemModel()->index(6, 2));
  const QColor tint = shot.pixelColor(list.ReportView()->viewport()->mapTo(&list, errorRow.center()));
  // A white or grey background has red equal to green, so a margin of 40 passes only for a real
  // tint.
  EXPECT_GT(tint.red(), tint.green() + 40);

  // A click on the name folds the route's tree; on the check box ticks the row.
  QWidget* viewport = list.ReportView()->viewport();
  gantrel_qt_test::Click(viewport, CellPoint(0, 0, 60));
  EXPECT_FALSE(route->Expanded);
  // Folding hides the three children, 8 - 3 = 5, and row 1 is now "Old wagon".
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return list.ReportView()->model()->rowCount() == 5; }));
  EXPECT_EQ(panel.back(), (std::pair<uint32_t, intptr_t>{WM_USER + 0x7C, -1}));
  gantrel_qt_test::Click(viewport, CellPoint(1, 0, 6));
  EXPECT_TRUE(list.GetRowItem(1)->Checked);
  // Row 1 was clicked, yet the second value is 0: for this message it is not the row number.
  EXPECT_EQ(panel.back(), (std::pair<uint32_t, intptr_t>{WM_USER + 0x7D, 0}));
}

// A panel's list shows names in Cyrillic, Greek and CJK as the database keeps them, whatever the
// program's code page.
TEST_F(QtPanelListTest, NamesOfEveryScriptAreShownAsTheyAre) {
  const uint32_t codePage = platform::GetCodePage();
  // Code page 1252 has no Cyrillic, capital omega or CJK, so a name passed through it would come
  // out changed.
  ASSERT_TRUE(platform::SetCodePage(1252));
  const char* const names[] = {
      "\xd0\x94\xd0\xb5\xd0\xbf\xd0\xbe \xd0\xaf",  // Депо Я
      "\xce\xa9mega Halt",                          // Ωmega Halt
      "\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85",              // 大阪駅
  };
  for (int i = 0; i < static_cast<int>(std::size(names)); ++i) Add(i + 1, names[i]);
  QAbstractItemModel* model = list.ItemModel();
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return model->rowCount() == static_cast<int>(std::size(names)); }));
  for (int i = 0; i < static_cast<int>(std::size(names)); ++i)
    EXPECT_EQ(model->data(model->index(i, 0)).toString(), QString::fromUtf8(names[i])) << names[i];
  // The code page belongs to the whole program, so the earlier one is put back for later tests.
  platform::SetCodePage(codePage);
}

TEST_F(QtPanelListTest, DeleteKeyRemovesTheSelectionWithoutAskingWhenTurnedOff) {
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
  Add(1, "a");
  Add(2, "b");
  list.SelectRow(0);
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
  // sendEvent delivers the key before it returns, so the count can be checked without pumping.
  QApplication::sendEvent(list.ReportView(), &press);
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_STREQ(list.GetItem(0)->info.name.Text(), "b");
}

TEST_F(QtPanelListTest, DependencyAnswerArrivesThroughTheDispatcherAndSkipsRowsGone) {
  list.Panel().askAboutDependencies = true;
  Add(1, "a")->PendingCheck = true;
  Add(2, "b")->PendingCheck = true;
  list.CheckNewItems();
  ASSERT_NE(list.QuestionDialog(), nullptr);
  EXPECT_TRUE(list.QuestionDialog()->isVisible());
  // With "a" gone, "b" moves from index 1 to 0, so an answer applied by old position would miss
  // it.
  list.RemoveItemWithChildren(0);
  list.QuestionDialog()->OnOK();  // both ticked
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return list.GetItem(0)->NeedsDependantLookup; }));
  EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace

namespace {

using gantrel::qt::CListCtrlAssets;

TEST_F(QtPanelListTest, DropTargetTakesRowsFromTheMainListAndFilesFromTheDesktop) {
  CListCtrlAssets main;
  main.InsertColumn(0, "Name", kColumnName, 0, 170, 0);
  for (int32_t content : {1, 2}) {
    auto* item = new CContentLabelItem();
    item->kuid = KUID(7, content, 0);
    // The two rows differ in status as well as name, and only "loco" is expected to reach the
    // panel list.
    item->info.name = content == 1 ? "loco" : "built in";
    item->info.status = content == 1 ? 0x08 : 0x18;
    main.AddItem(item, nullptr, false);
  }
  main.UpdateItemCount();
  QMimeData rows;
  const std::string payload = main.BeginDrag({0, 1});
  // The length is passed explicitly, so a zero byte in the payload would not cut it short.
  rows.setData(kAssetRowsMimeType, QByteArray(payload.data(), static_cast<int>(payload.size())));
  // For rows, the last argument turns the offered effect from Move to Copy; Drop then reports
  // Copy.
  EXPECT_EQ(list.DropTarget()->DragOver(QPoint(5, 5), &rows, false), DropEffect::Move);
  EXPECT_EQ(list.DropTarget()->DragOver(QPoint(5, 5), &rows, true), DropEffect::Copy);
  EXPECT_EQ(list.DropTarget()->Drop(QPoint(5, 5), &rows), DropEffect::Copy);
  main.EndDrag();
  // The copy was admitted by the check the drop posted.
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] {
    // Runs the posted check on each pass. The row's presence alone is not enough, as UseExtensions
    // shows that the check has accepted it.
    gantrel::qt::QtWindowing::Instance().GetDispatcher().RunPending();
    return list.GetCount() == 1 && list.GetItem(0)->UseExtensions;
  }));
  EXPECT_STREQ(list.GetItem(0)->info.name.Text(), "loco");
  EXPECT_EQ(panel.back(), (std::pair<uint32_t, intptr_t>{WM_USER + 0x7C, -1}));

  std::vector<std::string> installed;
  PanelListServices::MainWindowHooks hooks;
  // The hook writes to a local vector, so the hooks are cleared before the test ends.
  hooks.installPackages = [&](const std::vector<std::string>& paths) { installed = paths; };
  PanelListServices::SetMainWindowHooks(hooks);
  QMimeData files;
  // One URL passes, its extension in capitals; the web address and the .txt file are left out.
  files.setUrls({QUrl::fromLocalFile("/tmp/one.CDP2"), QUrl("http://127.0.0.1/two.cdp"), QUrl::fromLocalFile("/tmp/t.txt")});
  EXPECT_EQ(list.DropTarget()->DragOver(QPoint(5, 5), &files, false), DropEffect::Copy);
  EXPECT_EQ(list.DropTarget()->Drop(QPoint(5, 5), &files), DropEffect::Copy);
  EXPECT_EQ(installed, std::vector<std::string>{"/tmp/one.CDP2"}) << "only local files count";
  PanelListServices::SetMainWindowHooks({});
  // Dropped files go to the install hook and add no row, so "loco" is still the only one.
  EXPECT_EQ(list.GetCount(), 1);
}

}  // namespace
