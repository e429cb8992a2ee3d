// The main list's selection in the program's frame checked against a model of the user, over a
// small real installation (the command tests' assets and a second version of one of them) in the
// real database. One seeded random sequence of the user's steps drives the frame, offscreen, and
// the plain model of the list: clicks with and without Ctrl and Shift, Shift+arrows, Ctrl+A, the
// menu's Select None and Invert Selection, the search run again (twice over, the second while the
// first result waits), columns hidden and shown, the thumbnail view, sorts by name, Revert of the
// assets open for edit, Clone (the installation grows back), assets another program adds that the
// search then lists, downloads that finish (the installed asset refreshed in the lists that show
// it), type-ahead, Open for Edit of assets the database refuses, Delete (answered No, or Yes
// after a search's result arrived, or a download finished, while it asked), and the program
// closed and started again. The model reads its rows and their names from the database itself
// and orders them by its own rule (by name, equal names in the database's order). After every
// step the chosen assets, the anchor's asset and the current asset are the model's; after each
// Delete exactly the assets chosen when it was given have left the disk; after each start the
// database holds every asset as it did before the close, none open for edit that was not. The
// tests before it follow single users' ways through the same frame: a command given while rows
// change below it, the choice through what is not the user's choosing, and, over thousands of
// assets, a close right after Ctrl+A, an upload packing while the thumbnails scroll, Ctrl+Shift+C
// reading every configuration while the window runs, and a tab's "Add all local dependencies".
// The engine's and the database's headers come before Qt's, whose keyword macros they trip over.
#include "AssetLifeCycleSupport.h"
#include "CommandInstallation.h"
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "commands/CommandIds.h"
#include "database/KELFolderDatabases.h"
#include "frame/MainFrame.h"
#include "frame/CriticalMessageThread.h"
#include "frame/MainFrameLogic.h"
#include "index/AssetIndex.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KELInstallAssets.h"
#include "lifecycle/KELValidateAsset.h"
#include "lifecycle/KUIDGenerator.h"
#include "downloads/CQRLAssetUploader.h"
#include "lists/AssetListLock.h"
#include "panels/UploadsLogic.h"
#include "lists/FoldedText.h"
#include "lists/ListSelectionModel.h"
#include "packages/ContentPackage.h"
#include "packages/KELAssetPackaging.h"
#include "packages/PackageFolder.h"
#include "search/KELAssetAttributes.h"
#include "search/KELAssetFiles.h"
#include "search/KELDependencyQueries.h"
#include "search/KELSearchCriteria.h"
#include "tags/TagContainer.h"

#include "commands/CWndMainCommands.h"
#include "frame/CWndMain.h"
#include "frame/MainWindowFactory.h"
#include "frame/ProgramViews.h"
#include "frame/QtWindowing.h"
#include "lists/CListCtrlAssets.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/CDlgDependencies.h"
#include "panels/CDlgListCtrlErrWarn.h"
#include "panels/PanelDialogFactories.h"
#include "search/CCtrlHomeView.h"
#include "search/CDlgSearch.h"
#include "search/CSearchFilterTabCtrl.h"
#include "QtTestSupport.h"
#include "TestSeed.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <tuple>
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
// The options the downloads panel installs a finished download's package with.
constexpr uint32_t kDownloadInstallOptions = 6;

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
    // An installation of thousands where a test asks for one: scenery of this user's, whose names
    // put them first in the list.
    std::vector<fixtures::AssetFolder> more;
    for (int i = 0; i < extraAssets_; ++i)
      more.push_back({"local", "many" + std::to_string(i),
                      fixtures::CommandConfig(KUID(1234, 10000 + i, 0), "A many " + std::to_string(i)), "", ""});
    if (!more.empty()) fixtures::MakeAssetDataRoot(root_.path, more);
    KUIDGenerator::Reset();
    gLocalUserID.store(1234);
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root_.path));
    KELCreateDataFolders(Brov::File::Path(root_.path.c_str()));
    fixtures::FinishCommandInstallation(root_.path);
    qt::InstallQtMessageBoxPresenter();
    savedDialogs_ = qt::PanelDialogs();
    savedDependencies_ = CCtrlHomeView::DependenciesDialogSource();
    StartProgram();
  }
  // The program's frame over the open database, as a start makes it.
  void StartProgram() {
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
    const size_t known = KnownCount();
    ASSERT_TRUE(PumpUntil(
        [&] {
          return wnd_->isVisible() && host && host->IsCreated() && app_->GetSearchDialog() &&
                 !List().IsBusy() && !List().IsSortRunning() && static_cast<size_t>(List().GetCount()) == known;
        },
        60000))
        << "the first search lists the installation";
  }
  // How many assets the database knows.
  static size_t KnownCount() {
    KELSearchCriteria everything;
    KUIDList found;
    KELSearchAssets(&everything, &found);
    size_t n = 0;
    for (auto it = found.Begin(); it != found.End(); ++it) ++n;
    return n;
  }
  // The user closes the program with the close box and starts it again. The close runs as in the
  // program: the frame's first stage, then at its timer every worker of the frame and its panels
  // stopped and the database written and closed on the closing worker, and the frame goes. The
  // new start opens the database afresh and lists it.
  void CloseAndStartAgain() {
    bool exited = false;
    wnd_->SetExitHandler([&] { exited = true; });
    wnd_->close();
    ASSERT_TRUE(PumpUntil([&] { return exited; }, 30000)) << "the program closes";
    CriticalMessageThread::HideAll();
    frame_.reset();
    app_.reset();
    wnd_ = nullptr;
    view_ = nullptr;
    KELReleaseFolderDatabases();
    FlushResourceCache();
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root_.path));
    StartProgram();
  }
  // What the database says of every asset it knows: installed and open for edit or not.
  using AssetStates = std::map<std::tuple<int, int, int>, std::pair<bool, bool>>;
  static AssetStates DatabaseStates() {
    KELSearchCriteria everything;
    KUIDList found;
    KELSearchAssets(&everything, &found);
    AssetStates states;
    for (auto it = found.Begin(); it != found.End(); ++it) {
      KELAssetInfo info;
      KELGetAssetInfo(*it, info);
      states[{it->userid, it->contentid, it->version}] = {(info.status & KELAssetInfo::STATUS_INSTALLED) != 0,
                                                          (info.editStatus & KELAssetInfo::EDIT_OPEN) != 0};
    }
    return states;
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

  // The name the database gives an asset, as the model reads it.
  static std::string DatabaseName(const KUID& kuid) {
    KELAssetInfo info;
    return KELGetAssetInfo(kuid, info) && info.name.Text() ? info.name.Text() : "";
  }
  // A name for an asset that comes later: words of one spelling each (no two differ in case
  // alone), and a number.
  std::string NewName() {
    static const char* const words[] = {"Apron", "beacon", "Culvert", "depot", "Embankment", "ferry", "Gantry",
                                        "halt",  "Incline", "junction", "Kiosk", "lamp", "Mast", "pier",
                                        "Quay",  "ramp",  "Signal", "tunnel", "Underpass", "viaduct", "Wharf"};
    ++named_;
    return std::string(words[named_ * 7 % std::size(words)]) + " " + std::to_string(named_);
  }
  // A content package of one scenery asset, as the download service hands one out.
  std::string WritePackage(const KUID& kuid, const std::string& name) {
    const std::string source = packages_.path + "/source/" + std::to_string(kuid.userid) + "-" + std::to_string(kuid.contentid);
    fixtures::WriteBytes(source + "/body.im", "mesh");
    PackageAsset asset;
    asset.GetContainer().SetKUID("kuid", kuid);
    asset.GetContainer().SetString("kind", "scenery");
    asset.GetContainer().SetString("username", name.c_str());
    TagContainer files;
    files.Create(false);
    ResultsLog log;
    EXPECT_TRUE(AddFolderToPackage(files, Brov::PString(), source.c_str(), asset.GetCompression(), log, 0));
    asset.SetFiles(files);
    ContentPackage package;
    EXPECT_EQ(AddAssetToPackage(package, asset), "");
    const std::string path = source + ".cdp";
    EXPECT_EQ(WritePackageFile(package, path.c_str()), "");
    return path;
  }
  // The download service's listing learns of an asset that is not installed.
  static void FileServiceRecord(const KUID& kuid, const std::string& name) {
    KELDatabaseLock lock(true);
    if (AssetIndexRec* record = KELGetAssetIndex().CreateAsset(kuid)) {
      record->userName = name.c_str();
      record->flags0.Set(AssetIndexRec::ON_DOWNLOAD_SERVICE);
    }
  }
  // A finished download as the downloads panel handles it for the download queue: the package
  // installed with the panel's options, and what it installed handed to the main window, which
  // refreshes it in every list that shows it.
  std::vector<KUID> FinishDownload(const std::string& package) {
    ResultsLog log;
    bool pruneFailed = false;
    std::vector<KUID> installed;
    KELInstallPackageFile(package.c_str(), log, kDownloadInstallOptions, pruneFailed, &installed);
    wnd_->ReportChangedAssets(installed);
    return installed;
  }

  // The model's own reading of what the search lists: every asset the database holds, by name (the
  // list's sort column), ascending or not, equal names in the database's order.
  static std::string SortName(const KUID& kuid) {
    KELAssetInfo info;
    std::string name = KELGetAssetInfo(kuid, info) && info.name.Text() ? info.name.Text() : "";
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
  }
  void SortByName(std::vector<SelectionModel::Row>& rows, bool ascending) {
    std::stable_sort(rows.begin(), rows.end(), [&](const SelectionModel::Row& a, const SelectionModel::Row& b) {
      const std::string x = SortName(a.kuid), y = SortName(b.kuid);
      return ascending ? x < y : y < x;
    });
  }
  std::vector<SelectionModel::Row> DatabaseRows(bool ascending) {
    KELSearchCriteria everything;
    KUIDList found;
    KELSearchAssets(&everything, &found);
    std::vector<SelectionModel::Row> rows;
    for (auto it = found.Begin(); it != found.End(); ++it) rows.push_back({IdOf(*it), *it, 0, false});
    SortByName(rows, ascending);
    return rows;
  }

  // The assets chosen in the list, in row order, and the rows Qt's selection shows chosen.
  std::vector<KUID> Chosen() {
    AssetListGuard lock;
    std::vector<KUID> chosen;
    for (const CContentLabelItem* item : List().GetSelectedItems()) chosen.push_back(item->kuid);
    return chosen;
  }
  std::vector<int> PictureRows() {
    QApplication::processEvents();
    std::set<int> rows;
    for (const QItemSelectionRange& range : Report()->selectionModel()->selection())
      for (int row = range.top(); row <= range.bottom(); ++row) rows.insert(row);
    return {rows.begin(), rows.end()};
  }
  KUID KuidAtRow(int row) {
    AssetListGuard lock;
    return List().GetRowItem(row)->kuid;
  }
  bool Settled() { return !List().IsBusy() && !List().IsSortRunning() && view_->Steps().IsSearchIdle(); }
  // Runs a command as the menu or the key does, and waits until the list settles after it.
  void Command(int id, int collectionsAfter = 0) {
    const int collected = view_->Steps().Collections();
    ASSERT_TRUE(wnd_->Commands()->Router().Execute(id)) << id;
    ASSERT_TRUE(PumpUntil([&] { return view_->Steps().Collections() >= collected + collectionsAfter && Settled(); },
                          20000))
        << id;
    QApplication::processEvents();
  }
  // Refresh, and Refresh again while the first result waits to be collected (or at once).
  void RefreshTwice(bool whileTheResultWaits) {
    const int collected = view_->Steps().Collections();
    ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Refresh));
    if (whileTheResultWaits) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!view_->Steps().ResultWaiting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(view_->Steps().ResultWaiting()) << "the first result waits to be collected";
    }
    ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Refresh));
    // The second Refresh's search runs after the first (two results), or is the first itself when
    // that search had not read its criteria yet (one): either way the list settles with no
    // search left to run.
    ASSERT_TRUE(PumpUntil([&] { return view_->Steps().Collections() > collected && Settled(); }, 20000));
    QApplication::processEvents();
  }
  // Answers the next question Yes (or No), after `during` ran while it was open and `ready` held.
  struct Answerer {
    QTimer poll;
    bool asked = false;
  };
  std::unique_ptr<Answerer> AnswerNextQuestion(bool yes, std::function<void()> during, std::function<bool()> ready) {
    auto answerer = std::make_unique<Answerer>();
    Answerer* a = answerer.get();
    QObject::connect(&a->poll, &QTimer::timeout, &a->poll, [a, yes, during, ready] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      if (!a->asked) {
        a->asked = true;
        if (during) during();
        return;
      }
      if (ready && !ready()) return;
      if (QAbstractButton* button = box->button(yes ? QMessageBox::Yes : QMessageBox::No)) button->click();
    });
    a->poll.start(5);
    return answerer;
  }

  // The model's ids with their assets, for a failure's message.
  std::string Names(const std::vector<int>& ids) const {
    std::string names;
    for (int id : ids) names += std::to_string(id) + "=" + NameOf(id) + " ";
    return names;
  }
  // The frame's list and the model agree: the rows shown, the assets chosen, the anchor's asset
  // and the current asset.
  void Compare(const SelectionModel& model) {
    QApplication::processEvents();
    const std::vector<int> shown = model.Shown();
    std::vector<int> listShown;
    for (int row = 0; row < List().GetVisibleCount(); ++row) listShown.push_back(IdAtRow(row));
    ASSERT_EQ(listShown, shown) << "the rows shown: " << Names(listShown) << "\nthe model's: " << Names(shown);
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

  int extraAssets_ = 0;
  ResourceTest::TempRoot root_;
  int32_t savedUser_ = gLocalUserID.load();
  qt::PanelDialogFactories savedDialogs_;
  std::function<DependenciesDialogAccess*(QWidget*)> savedDependencies_;
  std::unique_ptr<CGantrelApp> app_;
  std::unique_ptr<MainFrame> frame_;
  qt::CWndMain* wnd_ = nullptr;
  CCtrlHomeView* view_ = nullptr;
  std::vector<KUID> versions_;
  ResourceTest::TempRoot packages_;
  int named_ = 0;
  // The time the type-ahead's keys carry, as a keyboard stamps its events: keys go together by
  // these times, however long a loaded machine takes to handle them.
  uint64_t typedMs_ = 1000;
};

// Two versions of an asset are listed and the user chooses one and presses Delete; while "delete?"
// is open, a search's result arrives that lists only the other version (a criterion edited just
// before). Yes deletes the version chosen, and the other, never chosen, stays on the disk.
TEST_F(QtMainListSelectionModel, DeleteDeletesTheVersionChosenWhateverArrivesWhileItAsks) {
  FocusList();
  ClickRow(List().RowOfAsset(VersionedTwo), Qt::NoModifier);
  ASSERT_EQ(Chosen(), std::vector<KUID>{VersionedTwo});
  auto* search = dynamic_cast<qt::CDlgSearch*>(app_->GetSearchDialog());
  ASSERT_NE(search, nullptr);
  const int collected = view_->Steps().Collections();
  bool otherListedAlone = false;
  auto answerer = AnswerNextQuestion(
      true, [&] { search->SearchByKUID(Versioned.GetString().Text()); },
      [&] {
        if (view_->Steps().Collections() == collected || !Settled()) return false;
        otherListedAlone = Listed(IdOf(Versioned)) && !Listed(IdOf(VersionedTwo));
        return true;
      });
  QTest::keyClick(Report(), Qt::Key_Delete);
  ASSERT_TRUE(PumpUntil([&] { return !OnDisk("local/versioned1"); }, 20000)) << "the version chosen is deleted";
  EXPECT_TRUE(answerer->asked);
  EXPECT_TRUE(otherListedAlone) << "the result listed the other version alone while the question was open";
  EXPECT_TRUE(OnDisk("local/versioned")) << "the version never chosen stays";
  for (const FrameModelAsset& asset : kFrameModelAssets) {
    if (asset.kuid == VersionedTwo) continue;
    EXPECT_TRUE(OnDisk(asset.folder)) << asset.folder;
  }
}

// The choice survives everything that is not the user choosing: columns hidden, shown, moved and
// resized, the thumbnail view and back, sorts, and searches that overlap. The picture Qt draws
// is the choice, and Delete afterwards deletes exactly the assets chosen.
TEST_F(QtMainListSelectionModel, TheChoiceSurvivesWhatIsNotTheUsersChoosing) {
  FocusList();
  const int nameColumn = List().GetColumnIndex(kColumnName);
  const struct {
    const char* what;
    std::function<void()> happen;
  } cases[] = {
      {"the KUID column hidden and shown again", [&] { Command(32809); Command(32809); }},
      {"the author column hidden", [&] { Command(32808); }},
      {"a column moved and resized", [&] {
         Report()->horizontalHeader()->moveSection(0, 2);
         Report()->horizontalHeader()->resizeSection(1, 150);
       }},
      {"the thumbnail view and back", [&] { Command(cmd::ThumbnailView); Command(cmd::TextView); }},
      {"a sort by name and back", [&] {
         List().ColumnClick(nameColumn);
         ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
         List().ColumnClick(nameColumn);
         ASSERT_TRUE(PumpUntil([&] { return Settled(); }));
       }},
      {"Refresh twice at once", [&] { RefreshTwice(false); }},
      {"Refresh, and again while the first result waits", [&] { RefreshTwice(true); }},
      {"the author column shown again", [&] { Command(32808); }},
  };
  std::vector<KUID> chosen;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    // A new choice for each: a click, Ctrl+clicks, a Shift range.
    const int rows = List().GetVisibleCount();
    ASSERT_GE(rows, 8);
    ClickRow(static_cast<int>(i) % 3, Qt::NoModifier);
    ClickRow(3 + static_cast<int>(i) % 2, Qt::ControlModifier);
    ClickRow(6, Qt::ShiftModifier | Qt::ControlModifier);
    std::vector<KUID> before = Chosen();
    ASSERT_GE(before.size(), 4u);
    const KUID anchor = KuidAtRow(List().GetAnchorRow()), current = KuidAtRow(List().GetCurrentRow());
    c.happen();
    if (HasFailure()) return;
    std::vector<KUID> after = Chosen();
    const auto byText = [](const KUID& a, const KUID& b) {
      return std::string(a.GetString().Text()) < std::string(b.GetString().Text());
    };
    std::sort(before.begin(), before.end(), byText);
    std::sort(after.begin(), after.end(), byText);
    EXPECT_EQ(after, before);
    EXPECT_EQ(List().GetSelectedCount(), static_cast<int>(before.size()));
    EXPECT_EQ(KuidAtRow(List().GetAnchorRow()), anchor);
    EXPECT_EQ(KuidAtRow(List().GetCurrentRow()), current);
    EXPECT_EQ(PictureRows(), List().GetSelectedRows()) << "Qt paints the choice";
    chosen = after;
  }
  // Delete deletes the last choice, all of it; only the deletable of them are chosen for it.
  ClickRow(List().RowOfAsset(Stock), Qt::NoModifier);
  ClickRow(List().RowOfAsset(Template), Qt::ControlModifier);
  ClickRow(List().RowOfAsset(Cafe), Qt::ControlModifier);
  Command(32809);
  EXPECT_EQ(List().GetSelectedCount(), 3);
  PressDelete([&] { return !OnDisk("local/stock") && !OnDisk("local/template") && !OnDisk("local/cafe"); });
  EXPECT_TRUE(OnDisk("local/a"));
}

// Click, Shift+click six rows down, Refresh, Shift+click two rows down: the three rows from the
// anchor are chosen, as without the Refresh.
TEST_F(QtMainListSelectionModel, ShiftRangeAfterRefreshActsAsWithoutIt) {
  FocusList();
  std::vector<KUID> rows;
  for (int row = 0; row < 6; ++row) rows.push_back(KuidAtRow(row));
  ClickRow(0, Qt::NoModifier);
  ClickRow(5, Qt::ShiftModifier);
  ASSERT_EQ(Chosen(), rows);
  Command(cmd::Refresh, 1);
  ASSERT_EQ(Chosen(), rows) << "the choice put back";
  ClickRow(List().RowOfAsset(rows[2]), Qt::ShiftModifier);
  EXPECT_EQ(Chosen(), std::vector<KUID>(rows.begin(), rows.begin() + 3));
}

// Thousands of assets: the user chooses them all (Ctrl+A), the menu's rule of the content-creator
// tool has the reader read their configurations off the window thread, and the user closes the
// program at once. Every worker of the frame and its panels is stopped and joined before the
// database closes, so nothing reads the index the close clears (which the sanitizers would
// report); the next start finds every asset as it was, none open for edit but the one that was.
class QtMainWindowOverThousands : public QtMainListSelectionModel {
 protected:
  QtMainWindowOverThousands() { extraAssets_ = 2000; }
};

// A validation library that knows the kind "scenery" and takes a millisecond to say so (while its
// pause is on), as reading a big installation's configurations takes its time; any thread may ask.
struct UnhurriedSceneryKinds : KELValidationLibrary {
  std::atomic<bool> pause{true};
  bool IsKnownKind(const char* kind) override {
    if (pause) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return std::string(kind) == "scenery";
  }
  OvelLib::Container* CreateContainer() override { return nullptr; }
  void DestroyContainer(OvelLib::Container*) override {}
  void SetAssetFolder(const char*, const char*, const char*) override {}
  bool ValidateAsset(const char*, const char*, ResultsLog&, OvelLib::Container&) override { return false; }
  bool ExportContainer(OvelLib::Container&, ResultsLog&) override { return false; }
  void ReleaseMeshes() override {}
  void SetMeshesLoaded(bool) override {}
};

TEST_F(QtMainWindowOverThousands, SelectAllThenCloseAtOnce) {
  const AssetStates before = DatabaseStates();
  ASSERT_GT(before.size(), 2000u);
  FocusList();
  QTest::keyClick(Report(), Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(Chosen().size(), before.size());
  // The menu opens: its rule asks, and the reader reads what it does not know, longer than the
  // close's first stage lasts.
  UnhurriedSceneryKinds kinds;
  KELSetValidationLibrary(&kinds);
  wnd_->Commands()->Router().StateOf(cmd::EditInContentCreator);
  CloseAndStartAgain();
  KELSetValidationLibrary(nullptr);
  EXPECT_EQ(DatabaseStates(), before);
}

// Ctrl+Shift+C over the thousands chosen, whose configurations the menus have not read and each
// take a while to read: the key reads them while the window's events run (the choice emptied
// meanwhile is not the command's), and the question comes once, counting every asset chosen when
// the key was pressed. Answered No, nothing is opened for edit.
TEST_F(QtMainWindowOverThousands, EditKeyReadsWhileTheWindowRunsAndAsksOverEveryAssetChosen) {
  UnhurriedSceneryKinds kinds;
  kinds.pause = false;
  KELSetValidationLibrary(&kinds);
  const AssetStates before = DatabaseStates();
  FocusList();
  QTest::keyClick(Report(), Qt::Key_A, Qt::ControlModifier);
  // An asset of a kind the library does not know would settle the rule at once: those leave the
  // choice.
  for (const KUID& kuid : Chosen())
    if (!KELValidateAssetConfig(kuid)) ClickRow(List().RowOfAsset(kuid), Qt::ControlModifier);
  const size_t chosen = Chosen().size();
  ASSERT_GT(chosen, 2000u);
  kinds.pause = true;
  std::string question;
  auto answerer = AnswerNextQuestion(
      false,
      [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
          question = box->text().toStdString();
      },
      nullptr);
  bool inKey = false, emptiedInKey = false;
  QTimer::singleShot(0, [&] {
    List().ChooseAllRows(false);
    emptiedInKey = inKey;
  });
  inKey = true;
  QTest::keyClick(Report(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
  inKey = false;
  KELSetValidationLibrary(nullptr);
  EXPECT_TRUE(emptiedInKey) << "the window's events ran while the key read";
  EXPECT_TRUE(answerer->asked);
  EXPECT_NE(question.find("edit " + std::to_string(chosen) + " asset(s)"), std::string::npos) << question;
  EXPECT_TRUE(Chosen().empty());
  EXPECT_EQ(DatabaseStates(), before);
}

// "Add all local dependencies" on a tab over the thousands listed: the Dependencies window makes
// its rows between the window's events and ends with a row for every listed asset, each after
// its dependencies (an obsolete one as its replacement), in the list's order; a program closed
// while it makes them closes as ever.
TEST_F(QtMainWindowOverThousands, TabsAddAllLocalDependenciesListsEveryRow) {
  std::vector<KUID> listed;
  {
    AssetListGuard lock;
    for (int i = 0; i < List().GetCount(); ++i) listed.push_back(List().GetItem(i)->kuid);
  }
  ASSERT_GT(listed.size(), 2000u);
  std::vector<std::string> expected;
  for (const KUID& asset : listed) {
    KUIDList dependencies;
    if (KELGetAssetDependencies(asset, dependencies)) {
      KELResolveObsoleteKUIDs(dependencies);
      for (auto it = dependencies.Begin(); it != dependencies.End(); ++it) expected.push_back(it->GetString().Text());
    }
    expected.push_back(asset.GetString().Text());
  }
  ASSERT_GT(expected.size(), listed.size()) << "some asset has a dependency";
  qt::CSearchFilterTabCtrl& tabs = *view_->Tabs();
  ASSERT_GT(tabs.GetItemCount(), 0);
  bool chose = false;
  QTimer::singleShot(0, [&] {
    auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!popup) return;
    for (QAction* a : popup->actions())
      if (a->text() == "Add all local dependencies") {
        popup->setActiveAction(a);
        chose = true;
      }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(popup, &enter);
  });
  const QPoint at = tabs.ItemRect(0).center();
  QContextMenuEvent menu(QContextMenuEvent::Mouse, at, tabs.mapToGlobal(at));
  QApplication::sendEvent(&tabs, &menu);
  ASSERT_TRUE(chose);
  // The frame's dialogs, this one found by its C++ class (it declares no meta-object of its own).
  std::vector<qt::CDlgDependencies*> dialogs;
  for (QDialog* d : wnd_->findChildren<QDialog*>())
    if (auto* dependencies = dynamic_cast<qt::CDlgDependencies*>(d)) dialogs.push_back(dependencies);
  ASSERT_EQ(dialogs.size(), 1u);
  qt::CDlgDependencies* dialog = dialogs.front();
  ASSERT_TRUE(PumpUntil([&] { return dialog->isVisible() && !dialog->Filling(); }, 60000));
  ASSERT_EQ(dialog->GetCount(), static_cast<int>(expected.size()));
  ASSERT_EQ(dialog->List()->topLevelItemCount(), static_cast<int>(expected.size()));
  std::vector<std::string> shown;
  for (int row = 0; row < dialog->List()->topLevelItemCount(); ++row)
    shown.push_back(dialog->List()->topLevelItem(row)->text(1).toStdString());
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(dialog->Summary(1086)->text().toStdString(), std::to_string(expected.size()) + " total.");

  // Shown again and making its rows one a part, it is still making them when the program closes:
  // the close goes on, and the database is as it was.
  const AssetStates before = DatabaseStates();
  dialog->SetFillPart(std::chrono::steady_clock::duration::zero());
  dialog->Show();
  ASSERT_TRUE(dialog->Filling());
  CloseAndStartAgain();
  EXPECT_EQ(DatabaseStates(), before);
}

// An upload packs the user's thousands of assets on the uploader's thread while the user pages
// through the thumbnail view (its pictures read from the database at the idle steps) and the
// details panel reads each asset chosen: the threads meet in the database only under its locks.
TEST_F(QtMainWindowOverThousands, AnUploadPacksWhileTheThumbnailsScrollAndTheDetailsRead) {
  auto* uploader = new CQRLAssetUploader([](const KUIDList& kuids, ResultsLog& log) {
    for (auto it = kuids.Begin(); it != kuids.End(); ++it) KELCreateAssetPackage(*it, log);
  });
  ASSERT_TRUE(uploader->CreateThread(true));
  ASSERT_TRUE(uploader->ResumeThread());
  size_t mine = 0;
  for (const auto& [key, state] : DatabaseStates()) {
    const auto& [user, content, version] = key;
    if (user != 1234 || !state.first) continue;
    uploader->AddKUID(KUID(user, content, version));
    ++mine;
  }
  ASSERT_GT(mine, 2000u);
  Command(cmd::AssetDetails);
  Command(cmd::ThumbnailView);
  QAbstractItemView* icons = List().IconView();
  ASSERT_NE(icons, nullptr);
  icons->setFocus();
  ASSERT_TRUE(uploader->StartUpload());
  int pages = 0;
  const bool packed = PumpUntil(
      [&] {
        QTest::keyClick(icons, ++pages % 25 == 0 ? Qt::Key_Home : Qt::Key_PageDown);
        return !uploader->IsBusy();
      },
      300000);
  StopAndDeleteUploader(uploader);
  EXPECT_TRUE(packed) << "the upload ends";
  Command(cmd::TextView);
}

TEST_F(QtMainListSelectionModel, TheFramesSelectionIsTheModelsThroughEveryStep) {
  const unsigned seed = testsupport::TestSeed("ZAL_FRAME_SELECTION_MODEL_SEED", "frame selection model");
  const char* many = std::getenv("ZAL_FRAME_SELECTION_MODEL_STEPS");
  // Eight hundred steps a run; the thread sanitizer's run, there for the threads, takes fewer.
#ifdef __SANITIZE_THREAD__
  const int usual = 200;
#else
  const int usual = 800;
#endif
  const int steps = many ? std::max(1, std::atoi(many)) : usual;
  std::mt19937 random(seed);
  const auto chance = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

  FocusList();
  // The list is sorted by name, ascending, as a new installation's settings have it.
  bool ascending = true;
  SelectionModel model;
  model.rows = DatabaseRows(ascending);
  model.current = IdAtRow(List().GetCurrentRow());
  model.anchor = IdAtRow(List().GetAnchorRow());
  Compare(model);
  std::set<KUID, bool (*)(const KUID&, const KUID&)> first([](const KUID& a, const KUID& b) {
    return std::tie(a.userid, a.contentid, a.version) < std::tie(b.userid, b.contentid, b.version);
  });
  for (const SelectionModel::Row& row : model.rows) first.insert(row.kuid);
  // The folders of the assets deleted or reverted: gone from the disk.
  std::set<std::string> gone;
  const auto folderOf = [&](int id) -> const char* {
    for (const FrameModelAsset& asset : kFrameModelAssets)
      if (asset.kuid == KuidOf(id)) return asset.folder;
    return nullptr;
  };
  // Assets this run may delete: the listed ones of the generated installation but the one open
  // for edit, and the assets the run made or installed, but those the download service offers
  // (their rows stay after a delete, for the download).
  std::set<int> offeredByService;
  const auto deletable = [&](int id) {
    return ((folderOf(id) && KuidOf(id) != Editing) || !first.count(KuidOf(id))) && KELIsAssetInstalled(KuidOf(id)) &&
           !offeredByService.count(id);
  };
  const auto searched = [&] { model.NewRows(DatabaseRows(ascending)); };
  auto* search = dynamic_cast<qt::CDlgSearch*>(app_->GetSearchDialog());
  ASSERT_NE(search, nullptr);

  std::vector<std::string> history;
  int deletes = 0, clones = 0, added = 0, downloads = 0, listedDownloads = 0, typeAheads = 0, found = 0, refused = 0;
  long rowsSeen = 0;
  int restarts = 0;
  for (int step = 0; step < steps && !HasFailure(); ++step) {
    // Now and then the user closes the program and starts it again: the next start finds every
    // asset as the database had it (nothing half-made, nothing lost, none open for edit that was
    // not), the folders as the run left them, nothing chosen, and the rows in the order kept.
    if (chance(60) == 0) {
      const AssetStates before = DatabaseStates();
      CloseAndStartAgain();
      if (HasFatalFailure()) break;
      const std::string what = "close and start again";
      EXPECT_EQ(DatabaseStates(), before) << what;
      for (const FrameModelAsset& asset : kFrameModelAssets)
        EXPECT_EQ(OnDisk(asset.folder), !gone.count(asset.folder)) << what << ": " << asset.folder;
      search = dynamic_cast<qt::CDlgSearch*>(app_->GetSearchDialog());
      ASSERT_NE(search, nullptr);
      FocusList();
      bool sorted = false;
      int column = 0;
      List().GetSortState(sorted, column, ascending);
      model = SelectionModel();
      model.rows = DatabaseRows(ascending);
      model.current = IdAtRow(List().GetCurrentRow());
      model.anchor = IdAtRow(List().GetAnchorRow());
      history.push_back("step " + std::to_string(step) + ": " + what);
      ++restarts;
      Compare(model);
      continue;
    }
    int kind = chance(100);
    // Deletes use the installation up: clones make it grow back, so that the runs stay deep.
    if (model.rows.size() < 14 && chance(3) == 0) kind = 69;
    std::string what;
    const std::vector<int> shown = model.Shown();
    rowsSeen += static_cast<long>(shown.size());
    if (kind < 32) {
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
    } else if (kind < 47) {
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
    } else if (kind < 50) {
      what = "Ctrl+A";
      QTest::keyClick(Report(), Qt::Key_A, Qt::ControlModifier);
      model.SelectAll();
    } else if (kind < 53) {
      const bool none = chance(2) == 0;
      what = none ? "Select None" : "Invert Selection";
      Command(none ? cmd::ViewSelectNone : cmd::ViewInvertSelection);
      none ? model.SelectNone() : model.Invert();
    } else if (kind < 59) {
      // The search runs again, once or twice over (the second while the first result waits to be
      // collected): the rows come from the database; the model keeps its choice, and a Shift
      // range afterwards adds to what it added to before.
      const bool twice = chance(3) == 0;
      what = twice ? "Refresh twice" : "Refresh";
      if (twice) RefreshTwice(chance(2) == 0);
      else Command(cmd::Refresh, 1);
      searched();
    } else if (kind < 61) {
      // A column hidden or shown (the View menu): the rows and their choice stay.
      what = "toggle the author column";
      Command(32808);
    } else if (kind < 63) {
      // The thumbnail view, looked at, and back.
      what = "thumbnail view and back";
      Command(cmd::ThumbnailView);
      SCOPED_TRACE("in the thumbnail view");
      Compare(model);
      Command(cmd::TextView);
      FocusList();
    } else if (kind < 66) {
      // A click on the name's header turns the order over; equal names keep their order.
      what = "sort by name";
      List().ColumnClick(List().GetColumnIndex(kColumnName));
      ASSERT_TRUE(PumpUntil([&] { return Settled(); })) << what;
      ascending = !ascending;
      SortByName(model.rows, ascending);
    } else if (kind < 69) {
      // The asset open for edit reverted, chosen by a click or with Ctrl added to the choice.
      const int editing = IdOf(Editing);
      if (SelectionModel::Position(shown, editing) < 0) continue;
      if (!model.chosen.count(editing)) {
        const bool ctrl = chance(2) == 0;
        ClickRow(SelectionModel::Position(shown, editing), ctrl ? Qt::ControlModifier : Qt::NoModifier);
        ctrl ? model.CtrlClick(editing) : model.Click(editing);
      }
      // Every chosen asset open for edit is reverted: one never committed (the asset of the
      // editing folder, a clone) leaves the database, and its row the list.
      what = "Revert";
      const std::vector<int> reverted(model.chosen.begin(), model.chosen.end());
      wnd_->Commands()->Router().Execute(cmd::Revert);
      const auto known = [&](int id) {
        KELAssetInfo info;
        return KELGetAssetInfo(KuidOf(id), info);
      };
      ASSERT_TRUE(PumpUntil([&] {
        return std::none_of(reverted.begin(), reverted.end(), [&](int id) { return !known(id) && Listed(id); });
      })) << what;
      EXPECT_FALSE(known(editing)) << what;
      for (int id : reverted)
        if (!known(id)) model.Remove(id);
      gone.insert(folderOf(editing));
    } else if (kind < 75) {
      // Clone of an asset of this user, chosen alone: the installation grows back, and the search
      // that follows lists the new asset.
      std::vector<int> sources;
      for (int id : shown) {
        const KUID kuid = KuidOf(id);
        if (kuid.userid == 1234 && kuid != Editing && kuid != Damaged && KELIsAssetInstalled(kuid)) sources.push_back(id);
      }
      if (sources.empty()) continue;
      const int id = sources[static_cast<size_t>(chance(static_cast<int>(sources.size())))];
      what = "Clone " + NameOf(id);
      ClickRow(SelectionModel::Position(shown, id), Qt::NoModifier);
      model.Click(id);
      Command(cmd::Clone, 1);
      searched();
      ++clones;
    } else if (kind < 78) {
      // Another program adds an asset (installs a package of a new one, or clones one), and the
      // list's search, run again by Refresh or by the search panel, brings it in: the choice stays,
      // and the new row stands where the order by name puts it.
      if (chance(2) == 0) {
        const KUID kuid(1234, 2000 + named_, 0);
        const std::string name = NewName();
        what = "another program installs " + name + " and the search lists it";
        ResultsLog log;
        bool pruneFailed = false;
        std::vector<KUID> installed;
        KELInstallPackageFile(WritePackage(kuid, name).c_str(), log, kDownloadInstallOptions, pruneFailed, &installed);
        ASSERT_TRUE(KELIsAssetInstalled(kuid)) << what;
      } else {
        std::vector<KUID> sources;
        for (int id : shown)
          if (KuidOf(id).userid == 1234 && KuidOf(id) != Editing && KuidOf(id) != Damaged && KELIsAssetInstalled(KuidOf(id)))
            sources.push_back(KuidOf(id));
        if (sources.empty()) continue;
        const KUID source = sources[static_cast<size_t>(chance(static_cast<int>(sources.size())))];
        // (An asset open for edit, a clone never committed, is not cloned: nothing comes.)
        const bool cloned = KELCloneAsset(source, false, nullptr).IsValid();
        what = "another program clones " + std::string(source.GetString().Text()) + (cloned ? "" : " (refused)") +
               " and the search runs";
      }
      if (chance(2) == 0) {
        Command(cmd::Refresh, 1);
      } else {
        const int collected = view_->Steps().Collections();
        search->ApplySearch();
        ASSERT_TRUE(PumpUntil([&] { return view_->Steps().Collections() > collected && Settled(); }, 20000)) << what;
      }
      searched();
      ++added;
    } else if (kind < 82) {
      // A download finishes: the downloads panel installs its package and has the main view
      // refresh what it installed, as the download queue has it do. The asset is a listed one
      // the download service offers (installed under the name it was listed with), or one the
      // list does not show, which only a search lists later. The rows, their order and the
      // choice stay.
      std::vector<int> offered;
      for (int id : shown)
        if (!KELIsAssetInstalled(KuidOf(id))) offered.push_back(id);
      KUID kuid;
      std::string name;
      const int how = chance(4);
      if (how == 0 || (how == 1 && offered.empty())) {
        // The download service's listing learns of an asset, and the search lists it.
        kuid = KUID(77, 3000 + named_, 0);
        name = NewName();
        FileServiceRecord(kuid, name);
        offeredByService.insert(IdOf(kuid));
        Command(cmd::Refresh, 1);
        searched();
        ASSERT_TRUE(Listed(IdOf(kuid))) << "the asset the download service offers is listed";
        SCOPED_TRACE("the download service offers " + name);
        Compare(model);
      } else if (how == 1) {
        kuid = KuidOf(offered[static_cast<size_t>(chance(static_cast<int>(offered.size())))]);
        name = DatabaseName(kuid);
      } else {
        kuid = KUID(77, 3000 + named_, 0);
        name = NewName();
      }
      what = "a download of " + name + " " + kuid.GetString().Text() + " finishes";
      // Sometimes while the result of a Refresh, read before the download finished, waits to be
      // collected: that result lists what the database held then.
      const bool whileResultWaits = chance(3) == 0;
      std::vector<SelectionModel::Row> listedThen;
      const int collected = view_->Steps().Collections();
      if (whileResultWaits) {
        what += " while a Refresh's result waits";
        ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Refresh));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!view_->Steps().ResultWaiting() && std::chrono::steady_clock::now() < deadline)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_TRUE(view_->Steps().ResultWaiting()) << what;
        listedThen = DatabaseRows(ascending);
      }
      const std::vector<KUID> installed = FinishDownload(WritePackage(kuid, name));
      ASSERT_TRUE(KELIsAssetInstalled(kuid)) << what;
      EXPECT_EQ(installed, std::vector<KUID>{kuid}) << what;
      if (whileResultWaits) {
        ASSERT_TRUE(PumpUntil([&] { return view_->Steps().Collections() > collected && Settled(); }, 20000)) << what;
        model.NewRows(listedThen);
      }
      const int id = IdOf(kuid);
      ASSERT_TRUE(PumpUntil([&] {
        if (!Settled()) return false;
        AssetListGuard lock;
        const CContentLabelItem* row = List().FindVersion(kuid);
        return !row || (row->info.status & KELAssetInfo::STATUS_INSTALLED) != 0;
      }, 20000)) << what << ": its row shows it installed";
      EXPECT_EQ(Listed(id), model.Find(id) != nullptr) << what;
      ++downloads;
      listedDownloads += Listed(id) ? 1 : 0;
    } else if (kind < 88) {
      // Type-ahead: the user types the start of a name listed (in either case, a capital with
      // Shift), or a text no name starts with. Each key looks, from the row after the current
      // one, for the first row whose name starts with it; the keys after it, for the text typed so
      // far from the row it found (a key typed again and again moves on a row each time). The row
      // found becomes the only choice and current, whatever Shift says; with none, nothing
      // changes. Names compare as folded Unicode text.
      if (shown.empty()) continue;
      std::string typed = "xq";
      if (chance(6) != 0) {
        const std::string name = DatabaseName(KuidOf(shown[static_cast<size_t>(chance(static_cast<int>(shown.size())))]));
        typed = name.substr(0, name.find(' '));
      }
      // Whole characters (UTF-8), one to four of them, each a key.
      std::vector<std::string> keys;
      for (size_t at = 0; at < typed.size() && keys.size() < 4;) {
        const unsigned char lead = static_cast<unsigned char>(typed[at]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        keys.push_back(typed.substr(at, length));
        at += length;
      }
      keys.resize(static_cast<size_t>(1 + chance(static_cast<int>(keys.size()))));
      what = "type";
      // A pause since the keys of the last type-ahead: this text starts anew.
      typedMs_ += static_cast<uint64_t>(QApplication::keyboardInputInterval()) + 100;
      FocusList();
      std::string firstKey, text;
      bool sameKey = true;
      for (size_t i = 0; i < keys.size(); ++i) {
        const QString key = QString::fromStdString(keys[i]);
        const bool capital = chance(2) == 0;
        const QString sent = capital ? key.toUpper() : key.toLower();
        // A Latin-1 letter's key is its capital's code point.
        const QChar letter = key.toUpper().at(0);
        const Qt::Key code = letter.unicode() <= 0xFF ? static_cast<Qt::Key>(letter.unicode()) : Qt::Key_unknown;
        what += " " + sent.toStdString();
        // Typed quickly, one key 20 ms after the other.
        const Qt::KeyboardModifiers modifiers = capital ? Qt::ShiftModifier : Qt::NoModifier;
        QKeyEvent press(QEvent::KeyPress, code, modifiers, sent);
        press.setTimestamp(typedMs_ += 20);
        QApplication::sendEvent(Report(), &press);
        QKeyEvent release(QEvent::KeyRelease, code, modifiers, sent);
        release.setTimestamp(typedMs_);
        QApplication::sendEvent(Report(), &release);
        // The model: the text to look for, and from where.
        text += sent.toStdString();
        if (i == 0) firstKey = sent.toStdString();
        sameKey = sameKey && FoldedText::Fold(sent.toStdString()) == FoldedText::Fold(firstKey);
        const std::u32string wanted = FoldedText::Fold(sameKey ? firstKey : text);
        const bool fromNext = sameKey;
        const std::vector<int> now = model.Shown();
        const int at = SelectionModel::Position(now, model.current);
        const int count = static_cast<int>(now.size());
        int start = at < 0 ? 0 : at + (fromNext ? 1 : 0);
        if (start >= count) start = 0;
        for (int n = 0; n < count; ++n) {
          const int id = now[static_cast<size_t>((start + n) % count)];
          if (FoldedText::Fold(DatabaseName(KuidOf(id))).starts_with(wanted)) {
            model.Click(id);
            ++found;
            break;
          }
        }
      }
      ++typeAheads;
    } else if (kind < 91) {
      // A command the database refuses: Open for Edit (Ctrl+E) of a built-in asset, of one whose
      // configuration cannot be read, or of both; or Ctrl+M, Commit, of them, none open for edit.
      // Each refused asset gets its line in the results; nothing else changes, and the choice
      // stays.
      const int builtIn = IdOf(BuiltIn), damaged = IdOf(Damaged);
      if (SelectionModel::Position(shown, builtIn) < 0 || SelectionModel::Position(shown, damaged) < 0) continue;
      const int how = chance(3);
      const int one = how == 1 ? damaged : builtIn;
      ClickRow(SelectionModel::Position(shown, one), Qt::NoModifier);
      model.Click(one);
      if (how == 2) {
        ClickRow(SelectionModel::Position(shown, damaged), Qt::ControlModifier);
        model.CtrlClick(damaged);
      }
      const bool commit = chance(3) == 0;
      what = std::string(commit ? "Commit" : "Open for Edit") + " of " + (how == 2 ? "both" : NameOf(one));
      const auto states = [&] {
        std::vector<std::tuple<int, int, bool>> all;
        for (int id : model.Shown()) {
          KELAssetInfo info;
          const bool known = KELGetAssetInfo(KuidOf(id), info);
          all.emplace_back(info.status, info.editStatus, known);
        }
        return all;
      };
      const auto before = states();
      wnd_->ClearResults();
      FocusList();
      QTest::keyClick(Report(), commit ? Qt::Key_M : Qt::Key_E, Qt::ControlModifier);
      ASSERT_TRUE(PumpUntil([&] { return Settled(); })) << what;
      EXPECT_EQ(static_cast<int>(wnd_->Results().Rows().Count()), commit ? 0 : static_cast<int>(model.chosen.size()))
          << what << ": a line for each asset refused";
      EXPECT_EQ(states(), before) << what << ": the assets as they were";
      ++refused;
    } else {
      // Delete of the chosen assets, when they are all ones this run can delete: answered Yes, No,
      // or Yes once a search's result arrived, or a download finished, while the question was open.
      if (model.chosen.empty()) continue;
      std::vector<int> chosen(model.chosen.begin(), model.chosen.end());
      if (!std::all_of(chosen.begin(), chosen.end(), deletable)) continue;
      const int how = chance(4);
      what = how == 0   ? "Delete"
             : how == 1 ? "Delete, answered No"
             : how == 2 ? "Delete, a search's result arriving meanwhile"
                        : "Delete, a download finishing meanwhile";
      for (int id : chosen) what += " " + NameOf(id);
      if (how == 0) {
        PressDelete([&] {
          for (int id : chosen)
            if (Listed(id) || KELIsAssetInstalled(KuidOf(id))) return false;
          return true;
        });
      } else {
        const int collected = view_->Steps().Collections();
        // The rows the search lists are read when it ran, before the deletion.
        std::vector<SelectionModel::Row> listedThen;
        // Meanwhile another program adds an asset (a clone of one not chosen, when there is
        // one), and the search lists it.
        KUID source = NULLKUID;
        for (int id : shown)
          if (!model.chosen.count(id) && KuidOf(id).userid == 1234 && KuidOf(id) != Editing && KuidOf(id) != Damaged &&
              KELIsAssetInstalled(KuidOf(id)))
            source = KuidOf(id);
        // Or a download finishes: of a row listed that the download service offers, when there
        // is one, else of an asset not listed. Its row, if any, is refreshed where it stands.
        KUID downloaded(77, 3000 + named_, 0);
        std::string downloadedName;
        for (int id : shown) {
          if (KELIsAssetInstalled(KuidOf(id))) continue;
          downloaded = KuidOf(id);
          downloadedName = DatabaseName(downloaded);
        }
        if (downloadedName.empty()) downloadedName = NewName();
        if (how == 3) what += " (" + downloadedName + ")";
        auto answerer = AnswerNextQuestion(
            how != 1,
            [&] {
              if (how == 3) FinishDownload(WritePackage(downloaded, downloadedName));
              if (how != 2) return;
              if (!source.IsNull()) KELCloneAsset(source, false, nullptr);
              search->ApplySearch();
            },
            [&] {
              if (how == 3) return Settled();
              if (how != 2) return true;
              if (view_->Steps().Collections() == collected || !Settled()) return false;
              listedThen = DatabaseRows(ascending);
              return true;
            });
        FocusList();
        QTest::keyClick(Report(), Qt::Key_Delete);
        ASSERT_TRUE(answerer->asked) << what;
        ASSERT_TRUE(PumpUntil([&] {
          if (how == 1) return Settled();
          for (int id : chosen)
            if (Listed(id) || KELIsAssetInstalled(KuidOf(id))) return false;
          return true;
        }, 20000)) << what;
        if (how == 2) model.NewRows(listedThen);
        if (how == 3) {
          EXPECT_TRUE(KELIsAssetInstalled(downloaded)) << what;
        }
      }
      if (how != 1) {
        ++deletes;
        for (int id : chosen) {
          if (const char* folder = folderOf(id)) gone.insert(folder);
          model.Remove(id);
        }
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
  std::fprintf(stderr,
               "frame selection model: %d steps, %d deletes, %d clones, %d assets added by another program, %d downloads "
               "(%d of listed rows), %d type-aheads (%d keys found a row), %d refused commands, %d closes and starts, "
               "%ld rows listed on average, %d at the end\n",
               steps, deletes, clones, added, downloads, listedDownloads, typeAheads, found, refused, restarts,
               rowsSeen / std::max(steps, 1), static_cast<int>(model.rows.size()));
}

}  // namespace
