// The uploads, archiver, pick list, dependencies and settings windows on the offscreen
// platform, over a small asset index of the process: what each shows, what its buttons do, and
// pictures of the dependencies window and the settings pages.
// The asset index headers come first: they use a name that Qt defines as a macro.
#include "ProcessIndexTestSupport.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/Clipboard.h"
#include "downloads/CQRLAssetUploader.h"
#include "lifecycle/KUIDGenerator.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "log/ResultsLog.h"
#include "panels/PickListLogic.h"
#include "search/HomeViewAccess.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "QtTestSupport.h"
#include "frame/CBusyAnimation.h"
#include "frame/DialogSupport.h"
#include "frame/QtAdapters.h"
#include "panels/CDlgArchiver.h"
#include "panels/CDlgDependencies.h"
#include "panels/CDlgPickList.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/CDlgUploads.h"
#include "panels/CListCtrlAssetsPanel.h"
#include "panels/HostedPanelDialog.h"
#include "panels/PanelDialogFactories.h"
#include "panels/PanelHostServices.h"
#include "panels/PanelToolDialogs.h"
#include "panels/CWndActivityArchiver.h"
#include "panels/CWndActivityPickList.h"
#include "panels/CWndActivityUploads.h"
#include "frame/QtWindowing.h"
#include "platform/Debug.h"
#include "search/CCtrlHomeView.h"
#include "search/SearchAccess.h"
#include "settings/CDlgSettingsInternet.h"
#include "settings/CDlgSettingsMain.h"
#include "settings/CDlgSettingsMisc.h"

namespace {

namespace fs = std::filesystem;
using namespace gantrel;
using namespace gantrel::qt;

struct RecordingView : HomeViewAccess {
  std::vector<int> iconSizes;
  int rebuilt = 0;
  void UpdateSelectedItems() override {}
  const ColumnListAccess* GetAssetList() const override { return nullptr; }
  void OnSelectAll() override {}
  void OnInvertSelection() override {}
  void EnableSelectionNotify(bool) override {}
  void ClearSelection() override {}
  void SetIconSize(int size) override { iconSizes.push_back(size); }
  void RebuildFilterTabs(bool) override { ++rebuilt; }
};

using gantrel_qt_test::AnswerNo;

class QtToolDialogs : public ResourceTest::ProcessIndexTest {
 protected:
  void SetUp() override {
    ResourceTest::ProcessIndexTest::SetUp();
    root_ = fs::temp_directory_path() / ("gantrel-tooldialogs-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "registry");
    ::setenv("ZAL_REGISTRY_DIR", (root_ / "registry").c_str(), 1);
    platform::SetMessageBoxPresenter(&AnswerNo);
    KUIDGenerator::Reset();
    app_.SetDataFolder(root_.string());
    app_.SetHomeView(&view_);
    Add(KUID(400, 1, 0), "Red brick station");
    Add(KUID(400, 2, 0), "Signal box");
    Depends(KUID(400, 2, 0), {KUID(777, 9, 0)});
    Add(KUID(400, 3, 0), "Goods shed")->flags1.Set(AssetIndexRec::FAULTY);
    Add(KUID(400, 4, 0), "Water tower", ResourceTest::kNoCopy)->flags0.Set(AssetIndexRec::ON_DOWNLOAD_SERVICE);
  }
  void TearDown() override {
    platform::SetMessageBoxPresenter(nullptr);
    KUIDGenerator::Reset();
    ::unsetenv("ZAL_REGISTRY_DIR");
    fs::remove_all(root_);
    ResourceTest::ProcessIndexTest::TearDown();
  }
  template <class T>
  static T* Control(QWidget* dialog, int id) {
    return dynamic_cast<T*>(FindControl(dialog, id));
  }
  static void Shot(QWidget& w, const char* name) {
    const QImage shot = w.grab().toImage();
    EXPECT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath(name)));
  }
  // Once a popup shows, remembers its entries and chooses the one titled `pick` (closes it when
  // none is).
  static void ChooseOnceShown(std::vector<std::string>& shown, const std::string& pick) {
    QTimer::singleShot(0, [&shown, pick] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!popup) return;
      QAction* chosen = nullptr;
      for (QAction* a : popup->actions()) {
        shown.push_back(a->text().toStdString());
        if (a->text().toStdString() == pick) chosen = a;
      }
      if (!chosen) {
        popup->close();
        return;
      }
      popup->setActiveAction(chosen);
      QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(popup, &enter);
    });
  }
  static void AddRows(AssetListControl& list, std::initializer_list<int> contents) {
    for (int c : contents) {
      auto* row = new CContentLabelItem();
      row->SetFromKUID(KUID(400, c, 0));
      list.AddItem(row, nullptr, true);
    }
    list.UpdateItemCount();
  }
  fs::path root_;
  CGantrelApp app_;
  RecordingView view_;
};

TEST_F(QtToolDialogs, DependenciesWindowCountsCopiesAndShows) {
  CDlgDependencies dialog(app_);
  MemoryClipboard clipboard;
  dialog.SetClipboard(&clipboard);
  dialog.ShowModeless();
  for (int id : {1081, 1082, 1083, 1084, 1085, 1086})
    EXPECT_EQ(dialog.Summary(id)->text().left(2), "0 ") << id;

  for (int c : {1, 2, 3, 4}) dialog.AddAsset(KUID(400, c, 0));
  dialog.AddAsset(KUID(555, 5, 0));
  ASSERT_EQ(dialog.GetCount(), 5);
  dialog.Show();
  // Its rows come in parts between the window's events (a slow build may need more than one).
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return dialog.isVisible() && !dialog.Filling(); }));
  EXPECT_EQ(dialog.List()->topLevelItemCount(), 5);
  EXPECT_EQ(dialog.Summary(1081)->text(), "1 broken.");
  EXPECT_EQ(dialog.Summary(1082)->text(), "1 missing dependencies.");
  EXPECT_EQ(dialog.Summary(1084)->text(), "1 on haulmark.");
  EXPECT_EQ(dialog.Summary(1085)->text(), "1 unknown.");
  EXPECT_EQ(dialog.Summary(1086)->text(), "5 total.");
  EXPECT_TRUE(dialog.Summary(1086)->font().bold());
  EXPECT_EQ(dialog.List()->topLevelItem(0)->toolTip(0), "Not faulty");
  EXPECT_EQ(dialog.List()->topLevelItem(1)->text(1), "<kuid:400:2>");
  Shot(dialog, "gantrel-dependencies.png");

  dialog.List()->topLevelItem(1)->setSelected(true);
  dialog.List()->topLevelItem(2)->setSelected(true);
  dialog.OnCopy();
  EXPECT_EQ(clipboard.GetText(), "Missing dependencies: Signal box\r\nFaulty Goods shed\r\n");

  // View in main list closes the window.
  dialog.OnViewInMainList();
  EXPECT_FALSE(dialog.isVisible());
}

// The rows are made in parts between the window's events (here one row a part): the window
// shows at once with its first row, the rest follow in order with the summary counting them;
// closed midway it makes no more, and shown again it starts over and ends with every row.
TEST_F(QtToolDialogs, DependenciesWindowMakesItsRowsInPartsThatStopWhenItCloses) {
  constexpr int kRows = 40;
  CDlgDependencies dialog(app_);
  dialog.SetFillPart(std::chrono::steady_clock::duration::zero());
  for (int c = 1; c <= kRows; ++c) dialog.AddAsset(KUID(400, c, 0));
  dialog.Show();
  EXPECT_EQ(dialog.List()->topLevelItemCount(), 1);
  EXPECT_TRUE(dialog.Filling());
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return dialog.List()->topLevelItemCount() >= 3; }));
  dialog.close();
  EXPECT_FALSE(dialog.Filling());
  const int made = dialog.List()->topLevelItemCount();
  EXPECT_LT(made, kRows);
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(dialog.List()->topLevelItemCount(), made) << "no row after the close";

  dialog.Show();
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return !dialog.Filling(); }));
  ASSERT_EQ(dialog.List()->topLevelItemCount(), kRows);
  for (int row = 0; row < kRows; ++row)
    EXPECT_EQ(dialog.List()->topLevelItem(row)->text(1).toStdString(), KUID(400, row + 1, 0).GetString().Text());
  EXPECT_EQ(dialog.Summary(1086)->text(), QString("%1 total.").arg(kRows));
  dialog.close();
}

TEST_F(QtToolDialogs, SettingsPagesOpenSaveAndCancel) {
  app_.CreateDefaultFilters();
  app_.GetUserSettings()->password = "kept";
  {
    CDlgSettingsMain dialog(app_);
    dialog.SetStartPage(2);
    dialog.show();
    ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return dialog.isVisible(); }));
    EXPECT_EQ(dialog.Tabs()->currentIndex(), 2);
    EXPECT_EQ(dialog.Tabs()->tabText(2), "Internet");
    EXPECT_EQ(dialog.Tabs()->tabText(3), "Miscellaneous");
    const char* names[4] = {"gantrel-settings-archives.png", "gantrel-settings-filters.png",
                            "gantrel-settings-internet.png", "gantrel-settings-misc.png"};
    for (int page = 0; page < 4; ++page) {
      dialog.Tabs()->setCurrentIndex(page);
      QApplication::processEvents();
      Shot(dialog, names[page]);
    }

    CDlgSettingsInternet* internet = dialog.InternetPage();
    EXPECT_EQ(internet->Password()->echoMode(), QLineEdit::Password);
    // The edit takes at most 32 characters (33 typed leave 32); the warning shows at 32.
    const struct {
      int typed;
      int kept;
      bool warned;
    } passwords[] = {{31, 31, false}, {32, 32, true}, {33, 32, true}, {0, 0, false}};
    for (const auto& p : passwords) {
      internet->Password()->setText(QString(p.typed, 'x'));
      EXPECT_EQ(internet->Password()->text().size(), p.kept);
      EXPECT_EQ(internet->Warning()->isVisibleTo(internet), p.warned) << p.typed;
    }
    internet->Password()->setText("kept");
    Control<QRadioButton>(internet, 1047)->click();
    EXPECT_FALSE(Control<QLineEdit>(internet, 1049)->isEnabled());
    Control<QRadioButton>(internet, 1048)->click();
    EXPECT_TRUE(Control<QLineEdit>(internet, 1049)->isEnabled());
    Control<QLineEdit>(internet, 1022)->setText("changed");
    dialog.MiscPage()->IconSize()->setCurrentIndex(1);
    dialog.reject();
  }
  // Cancel stored nothing.
  EXPECT_EQ(app_.GetUserSettings()->userName, "");
  EXPECT_EQ(AppProfile::GetInt("Settings\\Misc", "IconSize", -1), -1);
  EXPECT_TRUE(view_.iconSizes.empty());

  CDlgSettingsMain dialog(app_);
  Control<QLineEdit>(dialog.InternetPage(), 1022)->setText("driver");
  dialog.MiscPage()->IconSize()->setCurrentIndex(1);
  dialog.OnOK();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(app_.GetUserSettings()->userName, "driver");
  EXPECT_EQ(app_.GetUserSettings()->password, "kept");
  EXPECT_EQ(AppProfile::GetInt("Settings\\Misc", "IconSize", -1), 1);
  EXPECT_EQ(view_.iconSizes, std::vector<int>{16});
  EXPECT_EQ(view_.rebuilt, 1);
}

TEST_F(QtToolDialogs, PickListKeepsItsRowsAfterTheWindowIsGone) {
  QWidget panel;
  {
    auto* dialog = new CDlgPickList(app_, &panel);
    EXPECT_EQ(Control<QLabel>(dialog, 1011)->text(), "Pick List");
    EXPECT_GT(dialog->GetPanelHeight(), 10 * 16);
    for (int c : {1, 2}) {
      auto* row = new CContentLabelItem();
      row->SetFromKUID(KUID(400, c, 0));
      dialog->PanelList()->AddItem(row, nullptr, true);
    }
    dialog->PanelList()->UpdateItemCount();
    delete dialog;
  }
  EXPECT_EQ(AppProfile::GetInt(kPickListSection, "Count", 0), 2);
  auto* again = new CDlgPickList(app_, &panel);
  again->LoadState();
  EXPECT_EQ(again->PanelList()->GetCount(), 2);
  again->OnClear();
  EXPECT_EQ(again->PanelList()->GetCount(), 0);
  delete again;
}

// "View in main list" of the selected rows names the assets of the rows the user selected, also
// below a collapsed row (whose hidden rows are items with numbers of their own).
TEST_F(QtToolDialogs, PickListViewsTheSelectedAssetsBelowACollapsedRow) {
  struct Search : SearchAccess {
    std::vector<std::string> texts;
    void SearchByKUID(const std::string& text) override { texts.push_back(text); }
  } search;
  app_.SetSearch(&search);
  QWidget panel;
  auto* dialog = new CDlgPickList(app_, &panel);
  AssetListControl& list = *dialog->PanelList();
  AddRows(list, {1});
  auto* hidden = new CContentLabelItem();
  hidden->SetFromKUID(KUID(400, 2, 0));
  list.AddItem(hidden, list.GetItem(0), true);
  AddRows(list, {3});
  ASSERT_EQ(list.GetVisibleCount(), 2) << "the row below the collapsed one is hidden";
  list.SelectRow(1, true);
  dialog->OnViewInMainList(true);
  EXPECT_EQ(search.texts, std::vector<std::string>{"<kuid:400:3>"});
  dialog->OnClear();
  delete dialog;
  app_.SetSearch(nullptr);
}

using gantrel_qt_test::RunAndAnswerYes;
using gantrel_qt_test::WhileAsked;

// While the popup's Remove asks, a chosen row leaves and a row of its asset comes back, a row is
// put in, and the user chooses other rows: the rows chosen when the popup opened that are still
// rows leave, and nothing that came or was chosen meanwhile.
TEST_F(QtToolDialogs, PopupRemoveTakesTheRowsChosenWhenTheMenuOpens) {
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 1);
  QWidget panel;
  CDlgUploads uploads(app_, &panel, new CQRLAssetUploader([](const KUIDList&, ResultsLog&) {}));
  CDlgPickList pick(app_, &panel);
  const struct {
    const char* what;
    CListCtrlAssetsPanel* list;
    std::function<void()> rightClick;
  } cases[] = {
      {"uploads", uploads.List(), [&] { uploads.OnListRightClick(QPoint(10, 10)); }},
      {"pick list", pick.List(), [&] { pick.OnListRightClick(QPoint(10, 10)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CListCtrlAssetsPanel& list = *c.list;
    AddRows(list, {1, 2, 3, 4});
    auto choose = [&](std::initializer_list<int> contents) {
      list.SelectAllRows(false);
      for (int content : contents) list.AssetListControl::SelectRow(list.RowOfAsset(KUID(400, content, 0)), true);
    };
    choose({2, 3});
    int asked = 0;
    WhileAsked() = [&] {
      ++asked;
      AssetListGuard lock;
      list.RemoveRows({list.FindVersion(KUID(400, 3, 0))}, true);
      AddRows(list, {3, 5});
      choose({3, 4, 5});
    };
    platform::SetMessageBoxPresenter(&RunAndAnswerYes);
    std::vector<std::string> shown;
    ChooseOnceShown(shown, "&Remove");
    c.rightClick();
    platform::SetMessageBoxPresenter(nullptr);
    WhileAsked() = nullptr;
    EXPECT_EQ(asked, 1);
    std::vector<int> listed;
    {
      AssetListGuard lock;
      for (int i = 0; const CContentLabelItem* item = list.GetItem(i); ++i) listed.push_back(item->kuid.contentid);
    }
    EXPECT_EQ(listed, (std::vector<int>{1, 4, 3, 5}));
  }
  pick.OnClear();
}

TEST_F(QtToolDialogs, PanelListPopupsComeFromTheCommandTable) {
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
  QWidget panel;
  std::vector<std::string> shown;
  {
    CDlgUploads uploads(app_, &panel, new CQRLAssetUploader([](const KUIDList&, ResultsLog&) {}));
    AddRows(*uploads.PanelList(), {1, 2});
    // Nothing selected: no popup.
    ChooseOnceShown(shown, "");
    uploads.OnListRightClick(QPoint(10, 10));
    QApplication::processEvents();
    EXPECT_TRUE(shown.empty());
    // The rows' popup without "Add all local dependencies"; Remove takes the selected row.
    uploads.List()->SelectRow(0);
    ChooseOnceShown(shown, "&Remove");
    uploads.OnListRightClick(QPoint(10, 10));
    EXPECT_EQ(shown, (std::vector<std::string>{"&Remove", "&View in main list"}));
    ASSERT_EQ(uploads.PanelList()->GetCount(), 1);
    EXPECT_EQ(uploads.PanelList()->GetItem(0)->kuid, KUID(400, 2, 0));
  }
  {
    shown.clear();
    CDlgPickList pick(app_, &panel);
    AddRows(*pick.PanelList(), {1, 2});
    pick.List()->SelectRow(1);
    ChooseOnceShown(shown, "&Remove");
    pick.OnListRightClick(QPoint(10, 10));
    EXPECT_EQ(shown, (std::vector<std::string>{"&Remove", "&View in main list", "Add all local dependencies"}));
    ASSERT_EQ(pick.PanelList()->GetCount(), 1);
    EXPECT_EQ(pick.PanelList()->GetItem(0)->kuid, KUID(400, 1, 0));
    pick.OnClear();
  }
  {
    shown.clear();
    CDlgArchiver archiver(app_, &panel);
    AddRows(*archiver.PanelList(), {1});
    archiver.List()->SelectRow(0);
    ChooseOnceShown(shown, "");
    archiver.OnListRightClick(QPoint(10, 10));
    EXPECT_EQ(shown, (std::vector<std::string>{"&Install"}));
    EXPECT_EQ(archiver.PanelList()->GetCount(), 1);
  }
}

TEST_F(QtToolDialogs, ArchiverShowsNewArchiveAndItsHeight) {
  QWidget panel;
  CDlgArchiver dialog(app_, &panel);
  EXPECT_EQ(dialog.Title(), "New Archive");
  EXPECT_GT(dialog.GetPanelHeight(), 10 * 16);
  dialog.SetSummaryText("3 MB");
  EXPECT_EQ(Control<QLabel>(&dialog, 1032)->text(), "3 MB");
  dialog.ShowArchive(1);  // no archives: nothing changes
  EXPECT_EQ(dialog.Title(), "New Archive");
  dialog.OnClear();
  EXPECT_EQ(dialog.Title(), "New Archive");
}

// The three list panels' dialogs as the program makes and hosts them: made through the panel
// factories, shown and placed below the caption while the window is still hidden, then shown
// with it; at the column's width and a wider one, and at the panel's least and a usual height,
// every control shows whole, the list takes the width and the height between the top line and
// the buttons, and no text is cut.
TEST_F(QtToolDialogs, ListPanelDialogsShowWholeInTheirPanelAndTheListTakesTheRoom) {
  using gantrel_qt_test::kColumnWidth;
  constexpr int kCaption = 25;
  const PanelDialogFactories saved = PanelDialogs();
  const auto savedSource = CCtrlHomeView::DependenciesDialogSource();
  InstallPanelToolDialogs(app_);
  const struct {
    const char* name;
    std::function<HostedPanelDialog*(QWidget*)> make;
    int list;
    std::vector<int> buttons;
  } cases[] = {
      {"archiver", PanelDialogs().archiver, 1036, {1040, 1005}},
      {"uploads", PanelDialogs().uploads, 1033, {1095, 1005}},
      {"pick list", PanelDialogs().pickList, 1016, {1076, 1005}},
  };
  for (const auto& c : cases) {
    for (int width : {kColumnWidth, 420}) {
      QWidget panel;
      HostedPanelDialog* hosted = c.make(&panel);
      QWidget* dialog = hosted->Window();
      dialog->show();  // the window is not shown yet: nothing shows
      for (int height : {hosted->MinimumHeight() + kCaption + 1, 320}) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(width) + "x" + std::to_string(height));
        panel.resize(width, height);
        dialog->setGeometry(1, kCaption, width - 2, height - kCaption - 1);
        panel.show();
        QApplication::processEvents();
        EXPECT_EQ(dialog->geometry(), QRect(1, kCaption, width - 2, height - kCaption - 1))
            << "held larger than its panel";
        EXPECT_EQ(gantrel_qt_test::ControlsOutside(*dialog), std::vector<std::string>{});
        EXPECT_EQ(gantrel_qt_test::CutTexts(*dialog), std::vector<std::string>{});
        // The size column holds the widest size whole, and the columns fit the list.
        auto* rows = dynamic_cast<CListCtrlAssets*>(FindControl(dialog, c.list));
        ASSERT_NE(rows, nullptr);
        for (const char* size : {"158.00 KB", "1023.99 MB", "1024.00 bytes"})
          EXPECT_EQ(gantrel_qt_test::CutColumns(*rows->ReportView(), 2, size), std::vector<std::string>{});
        const QRect list = FindControl(dialog, c.list)->geometry();
        EXPECT_EQ(list.left(), 4);
        EXPECT_EQ(list.right(), dialog->width() - 5) << "the list stretches to the panel";
        for (int id : c.buttons) {
          const QRect button = FindControl(dialog, id)->geometry();
          EXPECT_FALSE(list.intersects(button)) << id;
          EXPECT_LE(dialog->height() - 1 - button.bottom(), 8) << id << " keeps to the bottom";
        }
      }
    }
  }
  PanelDialogs() = saved;
  CCtrlHomeView::DependenciesDialogSource() = savedSource;
  // The archiver's total shows the widest size its formatter writes.
  QWidget panel;
  CDlgArchiver archiver(app_, &panel);
  panel.resize(kColumnWidth, 220);
  panel.show();
  archiver.show();
  archiver.setGeometry(1, kCaption, kColumnWidth - 2, 220 - kCaption - 1);
  for (const char* total : {"155.00 bytes", "1024.00 bytes", "1023.99 MB"}) {
    archiver.SetSummaryText(total);
    EXPECT_EQ(gantrel_qt_test::CutTexts(archiver), std::vector<std::string>{}) << total;
  }
}

// Clear in each list panel, hosted as the program hosts it: the list empties, the archiver's
// total reads "Empty" and its title "New Archive", and the panel's buttons are off until a row
// comes back (Archive or Upload of the empty list cannot be pressed).
TEST_F(QtToolDialogs, ClearLeavesAnEmptyPanelWithItsButtonsOff) {
  const PanelDialogFactories saved = PanelDialogs();
  const auto savedSource = CCtrlHomeView::DependenciesDialogSource();
  InstallPanelToolDialogs(app_);
  AppPanelHostServices services(app_);
  {
    CCtrlHomePanel host(services);
    host.resize(295, 700);
    host.CreatePanels();
    host.show();
    const struct {
      const char* name;
      CWndActivity* panel;
      int action;
      const char* picture;  // the emptied panel
    } cases[] = {
        {"archiver", host.Archiver(), 1040, "gantrel-archiver-cleared.png"},
        {"uploads", host.Uploads(), 1095, "gantrel-uploads-cleared.png"},
        {"pick list", host.PickList(), 1076, "gantrel-picklist-cleared.png"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      if (c.panel->IsCollapsed()) c.panel->Toggle();
      QWidget* dialog = c.panel->Dialog()->Window();
      auto* action = Control<QPushButton>(dialog, c.action);
      auto* clear = Control<QPushButton>(dialog, 1005);
      AddRows(*c.panel->Dialog()->PanelList(), {1, 2});
      QtWindowing::Instance().GetDispatcher().Send(c.panel->WindowId(), {WM_PANEL_UPDATE_LIST, 0, -1});
      ASSERT_TRUE(action->isEnabled());
      ASSERT_TRUE(clear->isEnabled());
      auto* total = Control<QLabel>(dialog, 1032);
      if (total) {
        EXPECT_NE(total->text(), "Empty");
      }

      clear->click();
      EXPECT_EQ(c.panel->Dialog()->PanelList()->GetCount(), 0);
      EXPECT_FALSE(action->isEnabled());
      EXPECT_FALSE(clear->isEnabled());
      if (total) {
        EXPECT_EQ(total->text(), "Empty");
        EXPECT_EQ(Control<QLabel>(dialog, 1035)->text(), "New Archive");
      }
      QApplication::processEvents();
      Shot(*dialog, c.picture);
      // A row removed by the list itself (the Delete key) reaches the panel as well.
      AddRows(*c.panel->Dialog()->PanelList(), {1});
      QtWindowing::Instance().GetDispatcher().Send(c.panel->WindowId(), {WM_PANEL_UPDATE_LIST, 0, -1});
      ASSERT_TRUE(action->isEnabled());
      AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
      auto* list = dynamic_cast<CListCtrlAssetsPanel*>(c.panel->Dialog()->PanelList());
      ASSERT_NE(list, nullptr);
      list->SelectRow(0);
      list->Panel().DeleteSelected();
      ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return !action->isEnabled(); }));
      if (total) {
        EXPECT_EQ(total->text(), "Empty");
      }
    }
  }
  PanelDialogs() = saved;
  CCtrlHomeView::DependenciesDialogSource() = savedSource;
}

TEST_F(QtToolDialogs, UploadsRunOnTheWorkerAndComeBackIdle) {
  QWidget panel;
  std::vector<std::string> opened;
  auto* uploader = new CQRLAssetUploader([](const KUIDList&, ResultsLog& log) {
    log.AddResult(ResultsLog::kInformation, ObjectRef(), "uploaded");
  });
  auto* dialog = new CDlgUploads(app_, &panel, uploader);
  dialog->SetURLOpener([&](const std::string& url) { opened.push_back(url); });
  EXPECT_EQ(dialog->StateText(), "IDLE");
  auto* row = new CContentLabelItem();
  row->SetFromKUID(KUID(400, 1, 0));
  dialog->PanelList()->AddItem(row, nullptr, true);
  dialog->PanelList()->UpdateItemCount();

  dialog->SetAgreement([] { return false; });
  dialog->OnUpload();
  EXPECT_EQ(dialog->StateText(), "IDLE");
  EXPECT_FALSE(dialog->Animation()->IsRunning());

  dialog->SetAgreement([] { return true; });
  dialog->OnUpload();
  EXPECT_EQ(dialog->StateText(), "UPLOADING");
  EXPECT_FALSE(Control<QPushButton>(dialog, 1095)->isEnabled());
  EXPECT_TRUE(dialog->Animation()->IsRunning());
  EXPECT_FALSE(dialog->Animation()->pixmap().toImage().isNull());
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return !dialog->IsUploading(); }));
  EXPECT_EQ(dialog->StateText(), "IDLE");
  EXPECT_FALSE(dialog->Animation()->IsRunning());
  EXPECT_TRUE(Control<QPushButton>(dialog, 1095)->isEnabled());
  delete dialog;
}

}  // namespace
