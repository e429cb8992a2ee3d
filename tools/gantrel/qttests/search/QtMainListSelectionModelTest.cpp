// The main list's selection in the program's frame checked against a model of the user, over a
// small real installation (the command tests' assets and a second version of one of them) in the
// real database. One seeded random sequence of the user's steps drives the frame, offscreen, and
// the plain model of the list: clicks with and without Ctrl and Shift, Shift+arrows, Ctrl+A, the
// search run again, Revert of the asset open for edit, and Delete. After every step the chosen
// assets, the anchor's asset and the current asset are the model's; after each Delete exactly
// the chosen assets' folders have left the disk.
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
#include "lists/ListSelectionModel.h"
#include "search/KELAssetAttributes.h"

#include "commands/CWndMainCommands.h"
#include "frame/CWndMain.h"
#include "frame/MainWindowFactory.h"
#include "frame/ProgramViews.h"
#include "frame/QtWindowing.h"
#include "lists/CListCtrlAssets.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/PanelDialogFactories.h"
#include "search/CCtrlHomeView.h"
#include "QtTestSupport.h"
#include "TestSeed.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace gantrel;
using namespace fixtures::cmdasset;
using gantrel::qt::CCtrlHomeView;
using gantrel::qt::CListCtrlAssets;
using gantrel_qt_test::PumpUntil;
using gantrel_test::SelectionModel;

// The second version of Versioned.
const KUID VersionedTwo(1234, 500, 1);

// The assets the test lists first, each with its folder below the installation.
struct FrameModelAsset {
  KUID kuid;
  const char* folder;
};
const FrameModelAsset kFrameModelAssets[] = {{A, "local/a"},         {B, "local/b"},           {B2, "local/b2"},
                        {Stock, "local/stock"}, {Template, "local/template"}, {Editing, "editing/editing"},
                        {Cafe, "local/cafe"},   {Versioned, "local/versioned"}, {VersionedTwo, "local/versioned1"}};

class QtMainListSelectionModel : public gantrel_test::GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    DatabaseTest::UseOwnIPCNamespace("mainlistselectionmodel");
    fixtures::MakeCommandInstallation(root_.path);
    fixtures::MakeAssetDataRoot(root_.path,
                                {{"local", "versioned1", fixtures::CommandConfig(VersionedTwo, "Versioned"), "", ""}});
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
    // The first layout makes the panels (the search dialog among them), connects and runs the
    // first search, whose result shows the frame: the list holds the database's rows, and
    // Refresh runs the search again as it does for the user.
    wnd_->RestoreLayout(1024, 768);
    wnd_->resize(900, 600);
    auto* host = dynamic_cast<qt::CCtrlHomePanel*>(qt::gHomePanel);
    ASSERT_TRUE(PumpUntil(
        [&] {
          return wnd_->isVisible() && host && host->IsCreated() && app_->GetSearchDialog() &&
                 !List().IsBusy() && !List().IsSortRunning() && ListedAll();
        },
        20000))
        << "the first search lists the installation";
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
  QTableView* Report() { return List().ReportView(); }

  // The model's id of an asset version: one id a version for the whole run.
  int IdOf(const KUID& kuid) {
    const auto at = std::find(versions_.begin(), versions_.end(), kuid);
    if (at != versions_.end()) return static_cast<int>(at - versions_.begin()) + 1;
    versions_.push_back(kuid);
    return static_cast<int>(versions_.size());
  }
  const KUID& KuidOf(int id) const { return versions_[static_cast<size_t>(id - 1)]; }
  std::string NameOf(int id) const { return KuidOf(id).GetString().Text(); }

  // The list's rows in array order, as the model holds them.
  std::vector<SelectionModel::Row> ListRows() {
    AssetListGuard lock;
    std::vector<SelectionModel::Row> rows;
    for (int i = 0; i < List().GetCount(); ++i) {
      const CContentLabelItem* item = List().GetItem(i);
      rows.push_back({IdOf(item->kuid), item->kuid, item->ParentItem ? IdOf(item->ParentItem->kuid) : 0, item->Expanded});
    }
    return rows;
  }
  int IdAtRow(int row) {
    AssetListGuard lock;
    const CContentLabelItem* item = row >= 0 && row < List().GetVisibleCount() ? List().GetRowItem(row) : nullptr;
    return item ? IdOf(item->kuid) : 0;
  }
  // Every asset of kFrameModelAssets is in the list.
  bool ListedAll() {
    AssetListGuard lock;
    for (const FrameModelAsset& asset : kFrameModelAssets)
      if (!List().FindVersion(asset.kuid)) return false;
    return true;
  }
  bool Listed(int id) {
    AssetListGuard lock;
    return List().FindVersion(KuidOf(id)) != nullptr;
  }

  void ClickRow(int row, Qt::KeyboardModifiers modifiers) {
    const QModelIndex index = List().ItemModel()->index(row, List().GetColumnIndex(kColumnName));
    Report()->scrollTo(index);
    QApplication::processEvents();
    QTest::mouseClick(Report()->viewport(), Qt::LeftButton, modifiers, Report()->visualRect(index).center());
  }
  void FocusList() {
    wnd_->activateWindow();
    ASSERT_TRUE(PumpUntil([&] { return wnd_->isActiveWindow(); }));
    Report()->setFocus();
    ASSERT_TRUE(PumpUntil([&] { return QApplication::focusWidget() == Report(); }));
  }
  // The Delete key in the list; every question it asks is answered Yes, until `done` holds.
  void PressDelete(const std::function<bool()>& done) {
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        if (QAbstractButton* yes = box->button(QMessageBox::Yes)) yes->click();
    });
    poll->start(5);
    FocusList();
    QTest::keyClick(Report(), Qt::Key_Delete);
    EXPECT_TRUE(PumpUntil(done)) << "the chosen assets leave the list and the disk";
    delete poll;
  }
  bool OnDisk(const char* folder) { return std::filesystem::exists(root_.path + "/" + folder); }

  // The frame's list and the model agree: the rows shown, the assets chosen, the anchor's asset
  // and the current asset.
  void Compare(const SelectionModel& model) {
    QApplication::processEvents();
    const std::vector<int> shown = model.Shown();
    std::vector<int> listShown;
    for (int row = 0; row < List().GetVisibleCount(); ++row) listShown.push_back(IdAtRow(row));
    ASSERT_EQ(listShown, shown) << "the rows shown";
    std::vector<int> chosen;
    for (int id : shown)
      if (model.chosen.count(id)) chosen.push_back(id);
    std::vector<int> listChosen;
    {
      AssetListGuard lock;
      for (const CContentLabelItem* item : List().GetSelectedItems()) listChosen.push_back(IdOf(item->kuid));
    }
    EXPECT_EQ(listChosen, chosen) << "the assets chosen";
    EXPECT_EQ(IdAtRow(List().GetAnchorRow()), model.anchor) << "the anchor";
    EXPECT_EQ(IdAtRow(List().GetCurrentRow()), model.current) << "the current asset";
  }

  ResourceTest::TempRoot root_;
  int32_t savedUser_ = gLocalUserID.load();
  qt::PanelDialogFactories savedDialogs_;
  std::function<DependenciesDialogAccess*(QWidget*)> savedDependencies_;
  std::unique_ptr<CGantrelApp> app_;
  std::unique_ptr<MainFrame> frame_;
  qt::CWndMain* wnd_ = nullptr;
  CCtrlHomeView* view_ = nullptr;
  std::vector<KUID> versions_;
};

TEST_F(QtMainListSelectionModel, TheFramesSelectionIsTheModelsThroughEveryStep) {
  const unsigned seed = testsupport::TestSeed("ZAL_FRAME_SELECTION_MODEL_SEED", "frame selection model");
  const char* many = std::getenv("ZAL_FRAME_SELECTION_MODEL_STEPS");
  // Two thousand steps a run; the thread sanitizer's run, there for the threads, takes fewer.
#ifdef __SANITIZE_THREAD__
  const int usual = 200;
#else
  const int usual = 2000;
#endif
  const int steps = many ? std::max(1, std::atoi(many)) : usual;
  std::mt19937 random(seed);
  const auto chance = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  FocusList();
  SelectionModel model;
  model.rows = ListRows();
  model.current = IdAtRow(List().GetCurrentRow());
  model.anchor = IdAtRow(List().GetAnchorRow());
  Compare(model);
  // The folders of the assets deleted or reverted: gone from the disk.
  std::set<std::string> gone;
  const auto folderOf = [&](int id) -> const char* {
    for (const FrameModelAsset& asset : kFrameModelAssets)
      if (asset.kuid == KuidOf(id)) return asset.folder;
    return nullptr;
  };

  std::vector<std::string> history;
  for (int step = 0; step < steps && !HasFailure(); ++step) {
    const int kind = chance(100);
    std::string what;
    const std::vector<int> shown = model.Shown();
    if (kind < 45) {
      if (shown.empty()) continue;
      const int row = chance(static_cast<int>(shown.size()));
      const int id = shown[static_cast<size_t>(row)];
      const int how = chance(10);
      const Qt::KeyboardModifiers modifiers = how < 4   ? Qt::NoModifier
                                              : how < 6 ? Qt::ControlModifier
                                              : how < 9 ? Qt::ShiftModifier
                                                        : Qt::ShiftModifier | Qt::ControlModifier;
      what = "click " + std::to_string(how) + " on " + NameOf(id);
      ClickRow(row, modifiers);
      model.ClickWith(id, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier);
    } else if (kind < 70) {
      // Up or Down, with Shift mostly.
      const int at = SelectionModel::Position(shown, model.current);
      if (at < 0) continue;
      const bool down = chance(2) == 0;
      const int target = down ? at + 1 : at - 1;
      if (target < 0 || target >= static_cast<int>(shown.size())) continue;
      const bool shift = chance(4) != 0;
      what = std::string(down ? "Down" : "Up") + (shift ? " with Shift" : "");
      QTest::keyClick(Report(), down ? Qt::Key_Down : Qt::Key_Up, shift ? Qt::ShiftModifier : Qt::NoModifier);
      model.MoveCurrent(shown[static_cast<size_t>(target)], shift, false);
    } else if (kind < 76) {
      what = "Ctrl+A";
      QTest::keyClick(Report(), Qt::Key_A, Qt::ControlModifier);
      model.SelectAll();
    } else if (kind < 88) {
      // The search runs again: the rows come from the database; the model keeps its choice, and
      // a Shift range afterwards adds to the choice put back.
      what = "Refresh";
      const int collected = view_->Steps().Collections();
      ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Refresh)) << what;
      ASSERT_TRUE(PumpUntil([&] {
        return view_->Steps().Collections() != collected && !List().IsBusy() && !List().IsSortRunning();
      }, 20000)) << what;
      QApplication::processEvents();
      model.NewRows(ListRows());
    } else if (kind < 93) {
      // The asset open for edit reverted, chosen by a click or with Ctrl added to the choice.
      const int editing = IdOf(Editing);
      if (SelectionModel::Position(shown, editing) < 0) continue;
      if (!model.chosen.count(editing)) {
        const bool ctrl = chance(2) == 0;
        ClickRow(SelectionModel::Position(shown, editing), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        ctrl ? model.CtrlClick(editing) : model.Click(editing);
      }
      what = "Revert";
      wnd_->Commands()->Router().Execute(cmd::Revert);
      ASSERT_TRUE(PumpUntil([&] { return !Listed(editing); })) << what;
      model.Remove(editing);
      gone.insert(folderOf(editing));
    } else {
      // Delete of the chosen assets, when they are all ones this installation can delete.
      if (model.chosen.empty()) continue;
      std::vector<int> chosen(model.chosen.begin(), model.chosen.end());
      bool deletable = true;
      for (int id : chosen) deletable = deletable && folderOf(id) && KuidOf(id) != Editing;
      if (!deletable) continue;
      what = "Delete";
      for (int id : chosen) what += " " + NameOf(id);
      PressDelete([&] {
        for (int id : chosen)
          if (Listed(id) || OnDisk(folderOf(id))) return false;
        return true;
      });
      for (int id : chosen) {
        gone.insert(folderOf(id));
        model.Remove(id);
      }
      for (const FrameModelAsset& asset : kFrameModelAssets)
        EXPECT_EQ(OnDisk(asset.folder), !gone.count(asset.folder)) << what << ": " << asset.folder;
    }
    // The steps before this one, which a failure usually needs to be understood.
    history.push_back("step " + std::to_string(step) + ": " + what);
    std::string recent;
    for (size_t i = history.size() > 6 ? history.size() - 6 : 0; i < history.size(); ++i) recent += "\n  " + history[i];
    SCOPED_TRACE(recent);
    Compare(model);
  }
}

}  // namespace
