// The activity panels' lists driven as a user drives them, offscreen: a click on a row, a click
// on the "Name" header (the rows move under the selection), the Delete key. The rows that go are
// the assets the user chose, in the Download Helper, Uploads, Archiver and Pick List alike.
// The asset index headers come first: they use a name that Qt defines as a macro.
#include "ProcessIndexTestSupport.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "lifecycle/KUIDGenerator.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "search/HomeViewAccess.h"

#include <QApplication>
#include <QHeaderView>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "QtTestSupport.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/CListCtrlAssetsPanel.h"
#include "panels/CWndActivity.h"
#include "panels/CWndActivityArchiver.h"
#include "panels/CWndActivityPickList.h"
#include "panels/CWndActivityUploads.h"
#include "downloads/CDlgDownloads.h"
#include "downloads/CWndActivityDownloads.h"
#include "panels/HostedPanelDialog.h"
#include "panels/PanelDialogFactories.h"
#include "panels/PanelHostServices.h"
#include "panels/PanelToolDialogs.h"
#include "platform/Debug.h"
#include "search/CCtrlHomeView.h"

namespace {

namespace fs = std::filesystem;
using namespace gantrel;
using namespace gantrel::qt;

struct QuietView : HomeViewAccess {
  void UpdateSelectedItems() override {}
  const ColumnListAccess* GetAssetList() const override { return nullptr; }
  void OnSelectAll() override {}
  void OnInvertSelection() override {}
  void EnableSelectionNotify(bool) override {}
  void ClearSelection() override {}
};

class QtPanelSelection : public ResourceTest::ProcessIndexTest {
 protected:
  void SetUp() override {
    ResourceTest::ProcessIndexTest::SetUp();
    root_ = fs::temp_directory_path() / ("gantrel-panelselection-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "registry");
    ::setenv("ZAL_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    KUIDGenerator::Reset();
    app_.SetDataFolder(root_.string());
    app_.SetHomeView(&view_);
    AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
    Add(KUID(400, 1, 0), "Signal box");
    Add(KUID(400, 2, 0), "Alpha yard");
    Add(KUID(400, 3, 0), "Goods shed");
  }
  void TearDown() override {
    KUIDGenerator::Reset();
    ::unsetenv("ZAL_REGISTRY_DIR");
    fs::remove_all(root_);
    ResourceTest::ProcessIndexTest::TearDown();
  }
  // The shown row of an asset, -1 when it is not shown.
  static int RowOf(CListCtrlAssetsPanel& list, int content) {
    AssetListGuard lock;
    const CContentLabelItem* item = list.FindVersion(KUID(400, content, 0));
    const int index = item ? list.PositionOf(item) : -1;
    return index < 0 ? -1 : list.ItemIndexToRow(index);
  }
  static std::set<int> Listed(CListCtrlAssetsPanel& list) {
    AssetListGuard lock;
    std::set<int> contents;
    for (int i = 0; i < list.GetCount(); ++i) contents.insert(list.GetItem(i)->kuid.contentid);
    return contents;
  }
  static void ClickRow(CListCtrlAssetsPanel& list, int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTableView* report = list.ReportView();
    const int name = list.GetColumnIndex(kColumnName);
    const QRect cell = report->visualRect(list.ItemModel()->index(row, name));
    QTest::mouseClick(report->viewport(), Qt::LeftButton, modifiers, QPoint(cell.right() - 4, cell.center().y()));
  }
  static void ClickHeader(CListCtrlAssetsPanel& list, int columnId) {
    QHeaderView* header = list.ReportView()->horizontalHeader();
    const int section = list.GetColumnIndex(columnId);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(header->sectionViewportPosition(section) + header->sectionSize(section) / 2,
                             header->height() / 2));
  }

  fs::path root_;
  CGantrelApp app_;
  QuietView view_;
};

// Each list: Goods shed selected, the list sorted by name both ways, then Delete: Goods shed
// goes, whichever row it moved to; then the same with a Ctrl+click choice of two rows.
TEST_F(QtPanelSelection, DeleteAfterASortRemovesTheChosenAssetsInEveryList) {
  const PanelDialogFactories saved = PanelDialogs();
  const auto savedSource = CCtrlHomeView::DependenciesDialogSource();
  InstallPanelToolDialogs(app_);
  InstallDownloadsPanel();
  AppPanelHostServices services(app_);
  {
    CCtrlHomePanel host(services);
    host.resize(295, 900);
    host.CreatePanels();
    host.show();
    const struct {
      const char* name;
      CWndActivity* panel;
    } cases[] = {
        {"download helper", host.Downloads()},
        {"uploads", host.Uploads()},
        {"archiver", host.Archiver()},
        {"pick list", host.PickList()},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.panel->IsCollapsed()) c.panel->Toggle();
      ASSERT_NE(c.panel->Dialog(), nullptr);
      auto* list = dynamic_cast<CListCtrlAssetsPanel*>(c.panel->Dialog()->PanelList());
      ASSERT_NE(list, nullptr);
      list->RemoveAll();
      for (int content : {1, 2, 3}) {
        auto* row = new CContentLabelItem();
        row->SetFromKUID(KUID(400, content, 0));
        list->AddItem(row, nullptr, true);
      }
      list->UpdateItemCount();
      ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return list->ReportView()->isVisible(); }));
      QApplication::processEvents();
      ASSERT_GE(list->GetColumnIndex(kColumnName), 0);
      ASSERT_EQ(RowOf(*list, 3), 2);

      ClickRow(*list, RowOf(*list, 3));
      ClickHeader(*list, kColumnName);
      ASSERT_EQ(RowOf(*list, 3), 1) << "sorted by name";
      ClickHeader(*list, kColumnName);
      ASSERT_EQ(RowOf(*list, 3), 1) << "and back";
      ClickHeader(*list, kColumnName);
      EXPECT_EQ(list->GetSelectedRows(), std::vector<int>{RowOf(*list, 3)});
      QTest::keyClick(list->ReportView(), Qt::Key_Delete);
      EXPECT_TRUE(gantrel_qt_test::PumpUntil([&] { return Listed(*list) == std::set<int>{1, 2}; }))
          << "Goods shed alone is removed";

      // Signal box and Alpha yard, then the order turned: Delete takes both.
      auto* row = new CContentLabelItem();
      row->SetFromKUID(KUID(400, 3, 0));
      list->AddItem(row, nullptr, true);
      list->UpdateItemCount();
      QApplication::processEvents();
      ClickRow(*list, RowOf(*list, 1));
      ClickRow(*list, RowOf(*list, 2), Qt::ControlModifier);
      ClickHeader(*list, kColumnName);
      QTest::keyClick(list->ReportView(), Qt::Key_Delete);
      EXPECT_TRUE(gantrel_qt_test::PumpUntil([&] { return Listed(*list) == std::set<int>{3}; }))
          << "Goods shed stays";
      list->RemoveAll();
      list->UpdateItemCount();
    }
  }
  PanelDialogs() = saved;
  CCtrlHomeView::DependenciesDialogSource() = savedSource;
}

// The dependency worker puts a row in under Signal box; before the list shows the move, the user
// clicks Alpha yard's box where it is shown. Alpha yard is ticked, not the new row now at that
// number.
TEST_F(QtPanelSelection, ABoxClickedBeforeAWorkersMoveIsShownIsTheBoxUnderThePointer) {
  const PanelDialogFactories saved = PanelDialogs();
  const auto savedSource = CCtrlHomeView::DependenciesDialogSource();
  InstallPanelToolDialogs(app_);
  AppPanelHostServices services(app_);
  {
    CCtrlHomePanel host(services);
    host.resize(295, 900);
    host.CreatePanels();
    host.show();
    CWndActivity* panel = host.Archiver();
    if (panel->IsCollapsed()) panel->Toggle();
    ASSERT_NE(panel->Dialog(), nullptr);
    auto* list = dynamic_cast<CListCtrlAssetsPanel*>(panel->Dialog()->PanelList());
    ASSERT_NE(list, nullptr);
    list->RemoveAll();
    for (int content : {1, 2, 3}) {
      auto* row = new CContentLabelItem();
      row->SetFromKUID(KUID(400, content, 0));
      list->AddItem(row, nullptr, true);
    }
    list->UpdateItemCount();
    ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return list->ReportView()->isVisible(); }));
    QApplication::processEvents();
    ASSERT_EQ(RowOf(*list, 2), 1);
    bool alphaYardTicked;
    {
      AssetListGuard lock;
      list->FindVersion(KUID(400, 1, 0))->Expanded = true;  // the rows put in below it show
      alphaYardTicked = list->FindVersion(KUID(400, 2, 0))->Checked;
    }
    CContentLabelItem* added = new CContentLabelItem();
    added->kuid = KUID(400, 9, 0);
    added->info.name = "Signal box's dependency";
    std::thread worker([&] { list->AddItem(added, list->FindVersion(KUID(400, 1, 0)), false); });
    worker.join();
    ASSERT_EQ(RowOf(*list, 2), 2);
    QTableView* report = list->ReportView();
    const QRect cell = report->visualRect(list->ItemModel()->index(1, 0));
    QTest::mouseClick(report->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(cell.left() + 8, cell.center().y()));
    {
      AssetListGuard lock;
      EXPECT_EQ(list->FindVersion(KUID(400, 2, 0))->Checked, !alphaYardTicked) << "Alpha yard's box, as shown";
      EXPECT_FALSE(added->Checked);
    }
    list->RemoveAll();
    list->UpdateItemCount();
  }
  PanelDialogs() = saved;
  CCtrlHomeView::DependenciesDialogSource() = savedSource;
}

}  // namespace
