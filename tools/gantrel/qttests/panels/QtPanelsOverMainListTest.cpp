// The activity panels over the main list in the program's frame, offscreen, over the command
// tests' generated installation in the real database: "Download" takes the main list's row ticked
// and Start fetches it from the community test server; a delete from the main list reaches the
// Download Helper's and the Archiver's rows of the asset, and Archive of such a row says why it
// writes nothing; every other command that changes an asset reaches the Archiver's row of it, and
// Archive of an asset open for edit asks for no file.
// The engine's and the database's headers come before Qt's, whose keyword macros they trip over.
#include "AssetLifeCycleSupport.h"
#include "CommandInstallation.h"
#include "DownloadsTestSupport.h"
#include "FirstWriteGate.h"
#include "GantrelTestEnv.h"
#include "PanelsFrameTest.h"
#include "NetTestSupport.h"
#include "NetworkSettings.h"
#include "DownloadManager.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/FileDialogs.h"
#include "app/StringTable.h"
#include "commands/CommandIds.h"
#include "database/KELFolderDatabases.h"
#include "frame/MainFrame.h"
#include "frame/MainFrameLogic.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KUIDGenerator.h"
#include "lists/AssetListLock.h"
#include "packages/ContentPackage.h"
#include "packages/PackageFolder.h"
#include "archives/KELArchiveIndex.h"
#include "panels/ArchiverLogic.h"
#include "panels/AssetDetails.h"
#include "panels/AssetListPanel.h"
#include "panels/ResultsList.h"
#include "search/KELAssetAttributes.h"
#include "tags/TagContainer.h"

#include "commands/CWndMainCommands.h"
#include "downloads/CDlgDownloads.h"
#include "downloads/CWndActivityDownloads.h"
#include "frame/CWndMain.h"
#include "frame/MainWindowFactory.h"
#include "frame/ProgramViews.h"
#include "frame/QtAdapters.h"
#include "lists/CListCtrlAssets.h"
#include "panels/CCtrlHomePanel.h"
#include "panels/CDlgArchiver.h"
#include "frame/CDlgPleaseWait.h"
#include "panels/CDlgAssetDetails.h"
#include "panels/CWndActivityAssetDetails.h"
#include "panels/CDlgListCtrlErrWarn.h"
#include "panels/CListCtrlAssetsPanel.h"
#include "panels/CDlgMassYesNo.h"
#include "panels/CWndActivityArchiver.h"
#include "panels/CWndActivityPickList.h"
#include "panels/CWndActivityUploads.h"
#include "commands/CWndMainTools.h"
#include "panels/PanelDialogFactories.h"
#include "search/CCtrlHomeView.h"
#include "QtTestSupport.h"
#include "Wait.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <QTreeWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using namespace gantrel;
using namespace fixtures::cmdasset;
using gantrel::qt::CCtrlHomeView;
using gantrel::qt::CListCtrlAssets;
using gantrel_qt_test::PumpUntil;

class QtPanelsOverMainList : public gantrel_qt_test::PanelsFrameTest {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    DatabaseTest::UseOwnIPCNamespace("panelsovermain");
    fixtures::MakeCommandInstallation(db_.path);
    KUIDGenerator::Reset();
    gLocalUserID.store(1234);
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(db_.path));
    KELCreateDataFolders(Brov::File::Path(db_.path.c_str()));
    fixtures::FinishCommandInstallation(db_.path);
    // The main list's Delete asks nothing; message boxes are recorded (GantrelEnv).
    AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
    savedSettings_ = GetNetworkSettings();
    savedDialogs_ = qt::PanelDialogs();
  }
  void TearDown() override {
    ReleaseFrame();
    qt::SetFrameViewsSource(nullptr, nullptr);
    SetMainFrameFactory(nullptr);
    // The frame's factory gave the panels dialog makers bound to this test's application.
    qt::PanelDialogs() = savedDialogs_;
    if (manager_) {
      OnlineManager::CloseQuery();
      manager_->FlushDownloads();
      manager_.reset();
    }
    site_.reset();
    gantrel_test::LogOutTestUser();
    OnlineManager::Reset();
    SetNetworkSettings(savedSettings_);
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

  // The community test server plays the download service: its search page answers for `asset`
  // with the asset itself at /files/<content id>.cdp, a package of it that the server serves.
  // The network settings name it before the frame makes the Download Helper's worker.
  void StartService(const KUID& asset, const std::string& name) {
    const NetTest::Certificates& certificates = NetTest::GetCertificates();
    const std::string replies = net_.File("replies.json");
    NetTest::WriteWholeFile(replies, "{}");
    site_ = std::make_unique<NetTest::TestServer>(
        "community_server.py",
        std::vector<std::string>{"--cert", certificates.localCert, "--key", certificates.localKey, "--user", "u",
                                 "--password", "p", "--access-log", net_.File("site.access"), "--replies", replies});
    ASSERT_TRUE(site_->Running());
    const std::string host = "127.0.0.1:" + std::to_string(site_->Port());
    NetworkSettings settings = GetNetworkSettings();
    settings.caFile = certificates.caFile;
    settings.communityProductionHost = host;
    SetNetworkSettings(settings);
    OnlineManager::Reset();
    gantrel_test::LogInTestUser();
    std::filesystem::create_directories(net_.File("cache"));
    manager_ = std::make_unique<DownloadManager>(net_.File("cache").c_str());

    const std::string package = net_.File("package.cdp");
    WritePackage(asset, name, package);
    TagContainer reply;
    reply.Create();
    TagContainer entry;
    entry.Create();
    entry.SetKUID("requires", asset);
    entry.SetKUID("latest-version", asset);
    entry.SetString("latest-version-path",
                    ("https://" + host + "/files/" + std::to_string(asset.contentid) + ".cdp").c_str());
    entry.SetString("asset-name", name.c_str());
    reply.SetSubContainer("0", entry);
    const std::string replyFile = net_.File("search.txt");
    ASSERT_TRUE(reply.Write(nullptr, replyFile.c_str(), "txt"));
    NetTest::WriteWholeFile(replies, "{\"/ferrox/HMKT_Search_Text.php?Banners=1&SearchCriteria=" +
                                         std::string(asset.GetShortString(':').Text()) +
                                         "&textsearchID=1&DependencyLevel=5\": {\"file\": \"" + replyFile +
                                         "\", \"open\": true}, \"/files/" + std::to_string(asset.contentid) +
                                         ".cdp\": {\"file\": \"" + package + "\", \"open\": true}}");
  }
  // A content package holding one scenery asset with one mesh file.
  void WritePackage(const KUID& kuid, const std::string& name, const std::string& path) {
    const std::string source = net_.File("source");
    fixtures::WriteBytes(source + "/body.im", "mesh");
    PackageAsset asset;
    asset.GetContainer().SetKUID("kuid", kuid);
    asset.GetContainer().SetString("kind", "scenery");
    asset.GetContainer().SetString("username", name.c_str());
    TagContainer files;
    files.Create(false);
    ResultsLog log;
    ASSERT_TRUE(AddFolderToPackage(files, Brov::PString(), source.c_str(), asset.GetCompression(), log, 0));
    asset.SetFiles(files);
    ContentPackage package;
    ASSERT_EQ(AddAssetToPackage(package, asset), "");
    ASSERT_EQ(WritePackageFile(package, path.c_str()), "");
  }

  CListCtrlAssets& List() { return *view_->List(); }
  // The frame, its dependency workers paused, listing the assets, each put in the Archiver by
  // its Archive command.
  void FrameWithArchived(const std::vector<KUID>& kuids) {
    MakeFrame();
    if (HasFatalFailure()) return;
    host_->PauseDependencyExpanders();
    Show(kuids);
    for (const KUID& kuid : kuids) {
      Choose(kuid);
      ASSERT_TRUE(Execute(cmd::Archive));
    }
  }
  // The main list shows these assets, read from the database.
  void Show(const std::vector<KUID>& kuids) {
    for (const KUID& kuid : kuids) {
      auto* item = new CContentLabelItem();
      item->SetFromKUID(kuid);
      List().AddItem(item, nullptr, false);
    }
    List().UpdateItemCount();
    QApplication::processEvents();
  }
  // Clicks the asset's row of the main list: it alone is selected.
  void Choose(const KUID& kuid) {
    int row = -1;
    {
      AssetListGuard lock;
      const CContentLabelItem* item = List().FindVersion(kuid);
      const int index = item ? List().PositionOf(item) : -1;
      row = index < 0 ? -1 : List().ItemIndexToRow(index);
    }
    ASSERT_GE(row, 0);
    QTableView* report = List().ReportView();
    const QRect cell = report->visualRect(List().ItemModel()->index(row, List().GetColumnIndex(kColumnName)));
    QTest::mouseClick(report->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_EQ(List().GetSelectedRows(), std::vector<int>{row});
  }
  bool Execute(int command) { return wnd_->Commands()->Router().Execute(command); }
  // Archive is refused with the "commit first" message, before any file is asked for.
  void ExpectArchiveRefusedBeforeAFile() {
    ScriptedFileDialogs files;
    files.answers.push_back({db_.path + "/edit.zala"});
    archiver_->SetFileDialogs(&files);
    gantrel_test::MessageBoxes().clear();
    archiver_->OnArchive();
    archiver_->SetFileDialogs(nullptr);
    ASSERT_EQ(gantrel_test::MessageBoxes().size(), 1u);
    EXPECT_EQ(gantrel_test::MessageBoxes()[0].text, LoadString(IDS_ARCHIVE_NOT_WRITTEN));
    EXPECT_TRUE(files.requests.empty()) << "no file is asked for";
    EXPECT_FALSE(std::filesystem::exists(db_.path + "/edit.zala"));
  }
  // Opens the asset for edit in the database alone: no list is told.
  static void OpenForEditQuietly(const KUID& kuid) {
    ResultsLog log;
    const AssetRef handle = KELOpenAsset(kuid, true, &log);
    log.SetChecked();
    ASSERT_TRUE(handle.IsValid());
  }
  // A copy of a panel list's row of the asset, taken under the list lock; null when none.
  static std::unique_ptr<CContentLabelItem> RowOf(AssetListControl& list, const KUID& kuid) {
    AssetListGuard lock;
    const CContentLabelItem* row = list.FindVersion(kuid);
    return row ? std::make_unique<CContentLabelItem>(*row) : nullptr;
  }

  ResourceTest::TempRoot db_;
  NetTest::TempDir net_;
  int32_t savedUser_ = gLocalUserID.load();
  NetworkSettings savedSettings_;
  qt::PanelDialogFactories savedDialogs_;
  std::unique_ptr<NetTest::TestServer> site_;
  std::unique_ptr<DownloadManager> manager_;
};

// The asset known only to the download service, chosen in the main list and taken by
// "Download": its row comes in ticked as the main list's row is, the worker finds its address
// on the service, and Start fetches and installs it.
TEST_F(QtPanelsOverMainList, StartFetchesTheRowThatDownloadAdded) {
  StartService(Service, "Service");
  MakeFrame();
  ASSERT_FALSE(KELIsAssetInstalled(Service));
  Show({Stock, Service});
  Choose(Service);
  ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Download));
  AssetListControl& rows = *downloads_->PanelList();
  std::unique_ptr<CContentLabelItem> row = RowOf(rows, Service);
  ASSERT_NE(row, nullptr);
  EXPECT_TRUE(row->Checked) << "ticked as the main list's row";
  ASSERT_TRUE(PumpUntil([&] {
    row = RowOf(rows, Service);
    return row && !row->NeedsDependantLookup && row->GetDownloadURI();
  })) << NetTest::ReadWholeFile(net_.File("site.access"));
  ASSERT_FALSE(downloads_->IsRunning());

  auto* start = dynamic_cast<QPushButton*>(qt::FindControl(downloads_, qt::CDlgDownloads::kStart));
  ASSERT_NE(start, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return start->isEnabled(); })) << "the summary enables Start after the look-up";
  start->click();
  EXPECT_TRUE(PumpUntil([&] { return KELIsAssetInstalled(Service) && !downloads_->IsRunning(); }))
      << NetTest::ReadWholeFile(net_.File("site.access"));
  EXPECT_NE(NetTest::ReadWholeFile(net_.File("site.access")).find("/files/11.cdp"), std::string::npos)
      << "the package was fetched";
  row = RowOf(rows, Service);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->ExtraOptions, kRowDone);
}

// Stock listed in the Download Helper and the Archiver, then deleted from the main list: both
// rows show it not installed, with no size (the totals follow), the Download Helper's keeps its
// tick, and Archive says why it writes nothing before asking for a file.
TEST_F(QtPanelsOverMainList, PanelRowsFollowADeleteAndArchiveSaysWhyItWritesNothing) {
  MakeFrame();
  host_->PauseDependencyExpanders();
  Show({Template, Stock, A});
  Choose(Stock);
  ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Download));
  ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Archive));
  AssetListControl* lists[] = {downloads_->PanelList(), archiver_->PanelList()};
  for (AssetListControl* list : lists) {
    std::unique_ptr<CContentLabelItem> row = RowOf(*list, Stock);
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->IsInstalled());
    ASSERT_GT(row->info.size, 0);
  }
  auto* archiverTotal = dynamic_cast<QLabel*>(qt::FindControl(archiver_, 1032));
  ASSERT_NE(archiverTotal, nullptr);
  QApplication::processEvents();
  ASSERT_NE(archiverTotal->text().toStdString(), CGantrelApp::FormatSize64(0));

  Choose(Stock);
  ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Delete));
  ASSERT_TRUE(PumpUntil([&] { return !KELIsAssetInstalled(Stock) && List().FindVersion(Stock) == nullptr; }));
  for (AssetListControl* list : lists) {
    std::unique_ptr<CContentLabelItem> row = RowOf(*list, Stock);
    ASSERT_NE(row, nullptr) << "the row stays";
    EXPECT_FALSE(row->IsInstalled());
    EXPECT_LT(row->info.size, 0) << "no size known";
    EXPECT_STREQ(row->info.name.Text(), "Stock") << "the row keeps the asset's name";
  }
  EXPECT_TRUE(RowOf(*lists[0], Stock)->Checked) << "the user's tick stays";
  EXPECT_TRUE(PumpUntil([&] { return archiverTotal->text().toStdString() == CGantrelApp::FormatSize64(0); }))
      << archiverTotal->text().toStdString();

  ScriptedFileDialogs files;
  files.answers.push_back({db_.path + "/gone.zala"});
  archiver_->SetFileDialogs(&files);
  gantrel_test::MessageBoxes().clear();
  archiver_->OnArchive();
  ASSERT_EQ(gantrel_test::MessageBoxes().size(), 1u);
  EXPECT_EQ(gantrel_test::MessageBoxes()[0].text, LoadString(IDS_ARCHIVE_NOT_INSTALLED));
  EXPECT_TRUE(files.requests.empty()) << "no file is asked for";
  EXPECT_FALSE(std::filesystem::exists(db_.path + "/gone.zala"));
  // The results name the asset and why.
  const std::vector<ResultRow>& results = wnd_->Results().Rows().Rows();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].kuid, Stock);
  EXPECT_NE(results[0].text.find("is not installed"), std::string::npos) << results[0].text;
  archiver_->SetFileDialogs(nullptr);
}

// Two versions of one asset listed, as a search lists them: a click on each shows that version
// in the details panel, and a rating from the menu reaches the row of the version chosen while
// the other version's row keeps its own.
TEST_F(QtPanelsOverMainList, EachVersionIsARowOfItsOwn) {
  const KUID second(Versioned.userid, Versioned.contentid, 1);
  {
    ResultsLog log;
    AssetRef created = KELCloneAsset(Versioned, true, &log);
    ASSERT_TRUE(created.IsValid());
  }
  KELSetAssetDisplayName(second, "Versioned Two");
  KELSetAssetLocalRating(Versioned, 1);
  MakeFrame();
  Show({Stock, Versioned, second});
  auto* details = dynamic_cast<qt::CDlgAssetDetails*>(host_->AssetDetails()->Dialog());
  ASSERT_NE(details, nullptr);
  auto* name = dynamic_cast<QLineEdit*>(qt::FindControl(details, details::kName));
  ASSERT_NE(name, nullptr);
  for (const auto& [kuid, shown] : {std::pair{Versioned, "Versioned"}, std::pair{second, "Versioned Two"},
                                    std::pair{Versioned, "Versioned"}}) {
    Choose(kuid);
    EXPECT_TRUE(PumpUntil([&, shown = shown] { return name->text().toStdString() == shown; }))
        << kuid.GetString().Text() << " shows \"" << name->text().toStdString() << "\"";
    EXPECT_FALSE(name->isHidden()) << "the panel's fields show";
  }

  Choose(second);
  ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Rating0 + 3));
  ASSERT_EQ(KELGetAssetLocalRating(second), 3);
  ASSERT_EQ(KELGetAssetLocalRating(Versioned), 1);
  for (const auto& [kuid, rating] : {std::pair{second, 3}, std::pair{Versioned, 1}}) {
    std::unique_ptr<CContentLabelItem> row = RowOf(List(), kuid);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kuid, kuid);
    EXPECT_EQ(row->info.rating, rating) << kuid.GetString().Text();
  }
}

// A name with a letter outside ASCII reaches the user as the database keeps it: in the
// Archiver's question about the dependencies of the rows it takes, and in the results line of
// Archive once the asset is deleted.
TEST_F(QtPanelsOverMainList, ANameOutsideAsciiReadsTheSameInTheDependencyBoxAndTheResults) {
  const std::string name = "Cr\xC3\xA8me Halt";  // "Crème Halt" in UTF-8
  KELSetAssetDisplayName(Stock, Brov::String(name.c_str()));
  MakeFrame();
  host_->PauseDependencyExpanders();
  Show({Template, Stock, A});
  Choose(Stock);
  ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Archive));
  qt::CDlgMassYesNo* question = archiver_->List()->QuestionDialog();
  ASSERT_NE(question, nullptr) << "the Archiver asks which rows bring their dependencies";
  ASSERT_TRUE(PumpUntil([&] { return question->List()->topLevelItemCount() == 1; }));
  EXPECT_EQ(question->List()->topLevelItem(0)->text(0).toStdString(), name);
  question->hide();

  Choose(Stock);
  ASSERT_TRUE(wnd_->Commands()->Router().Execute(cmd::Delete));
  ASSERT_TRUE(PumpUntil([&] { return !KELIsAssetInstalled(Stock); }));
  ScriptedFileDialogs files;
  files.answers.push_back({db_.path + "/gone.zala"});
  archiver_->SetFileDialogs(&files);
  archiver_->OnArchive();
  archiver_->SetFileDialogs(nullptr);
  const std::vector<ResultRow>& results = wnd_->Results().Rows().Rows();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].kuid, Stock);
  EXPECT_EQ(results[0].text.rfind(name + " (<kuid:1234:4>) is not installed", 0), 0u) << results[0].text;
}

// Stock listed in the Archiver, then opened for edit from the main list: the Archiver's row says
// open for edit, and Archive refuses before it asks for a file. Reverted from the main list, the
// row says so again; an asset opened for edit where no list hears of it is refused the same way.
TEST_F(QtPanelsOverMainList, ArchiverRowFollowsOpenForEditAndArchiveAsksForNoFile) {
  MakeFrame();
  host_->PauseDependencyExpanders();
  Show({Template, Stock, A});
  Choose(Stock);
  ASSERT_TRUE(Execute(cmd::Archive));
  AssetListControl& rows = *archiver_->PanelList();
  ASSERT_NE(RowOf(rows, Stock), nullptr);
  ASSERT_FALSE(RowOf(rows, Stock)->IsOpenForEdit());

  Choose(Stock);
  ASSERT_TRUE(Execute(cmd::OpenForEdit));
  KELAssetInfo info;
  ASSERT_TRUE(KELGetAssetInfo(Stock, info));
  ASSERT_TRUE(info.editStatus & KELAssetInfo::EDIT_OPEN);
  EXPECT_TRUE(RowOf(rows, Stock)->IsOpenForEdit()) << "the Archiver's row says open for edit";
  ExpectArchiveRefusedBeforeAFile();

  Choose(Stock);
  ASSERT_TRUE(Execute(cmd::Revert));
  EXPECT_FALSE(RowOf(rows, Stock)->IsOpenForEdit());
  Choose(A);
  ASSERT_TRUE(Execute(cmd::Archive));
  OpenForEditQuietly(A);
  ASSERT_FALSE(RowOf(rows, A)->IsOpenForEdit()) << "the row was not told";
  ExpectArchiveRefusedBeforeAFile();
}

// An archive opened as the shell hands a file over, with Yes to installing all of it: the
// Archiver's rows and the main list's rows of every asset installed say installed, whatever the
// selection (none here) when the install ended.
TEST_F(QtPanelsOverMainList, InstallingAllOfAnOpenedArchiveShowsEveryAssetInstalled) {
  ASSERT_NO_FATAL_FAILURE(FrameWithArchived({A, B2}));
  const std::string archive = db_.path + "/two.zala";
  ScriptedFileDialogs files;
  files.answers.push_back({archive});
  archiver_->SetFileDialogs(&files);
  archiver_->OnArchive();
  archiver_->SetFileDialogs(nullptr);
  ASSERT_TRUE(std::filesystem::exists(archive));
  // Both leave the installation; the archive still holds them.
  for (const KUID& kuid : {A, B2}) ASSERT_TRUE(KELDeleteAsset(kuid, true));
  wnd_->ReportChangedAssets({A, B2});
  Show({A, B2});
  for (const KUID& kuid : {A, B2}) {
    std::unique_ptr<CContentLabelItem> row = RowOf(List(), kuid);
    ASSERT_NE(row, nullptr) << kuid.GetString().Text();
    ASSERT_FALSE(row->IsInstalled());
  }

  platform::SetMessageBoxPresenter([](const char* text, const char* caption, uint32_t style) {
    gantrel_test::MessageBoxes().push_back({text, caption, style});
    return platform::mb::IdYes;
  });
  const bool opened = wnd_->OpenFile(archive);
  platform::SetMessageBoxPresenter(&gantrel_test::RecordMessageBox);
  ASSERT_TRUE(opened);
  ASSERT_FALSE(gantrel_test::MessageBoxes().empty());
  EXPECT_NE(gantrel_test::MessageBoxes().back().text.find("install all 2 item(s)"), std::string::npos)
      << gantrel_test::MessageBoxes().back().text;
  for (const KUID& kuid : {A, B2}) {
    SCOPED_TRACE(kuid.GetString().Text());
    ASSERT_TRUE(KELIsAssetInstalled(kuid));
    std::unique_ptr<CContentLabelItem> archived = RowOf(*archiver_->PanelList(), kuid);
    ASSERT_NE(archived, nullptr);
    EXPECT_TRUE(archived->IsInstalled()) << "the Archiver's row";
    std::unique_ptr<CContentLabelItem> listed = RowOf(List(), kuid);
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->IsInstalled()) << "the main list's row";
  }
}

// A later start hands its file over while the Archiver writes an archive, from among the wait
// box's events: the request is not taken under Archive (the later start is answered "not now"
// and hands it over again), the archive is written whole, and the request is taken once Archive
// has ended.
TEST_F(QtPanelsOverMainList, ALaterStartDuringArchiveIsTakenOnceTheArchiveIsWrittenWhole) {
  ASSERT_NO_FATAL_FAILURE(FrameWithArchived({A, B2}));
  const std::string archive = db_.path + "/later.zala";
  ScriptedFileDialogs files;
  files.answers.push_back({archive});
  archiver_->SetFileDialogs(&files);
  std::vector<int> answers;
  QTimer later;
  QObject::connect(&later, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* wait = dynamic_cast<qt::CDlgPleaseWait*>(widget); wait && wait->isVisible() && answers.empty())
        answers.push_back(wnd_->OnSecondInstance());
  });
  later.start(1);
  gantrel_test::MessageBoxes().clear();
  archiver_->OnArchive();
  later.stop();
  archiver_->SetFileDialogs(nullptr);
  EXPECT_EQ(answers, std::vector<int>{0}) << "the request came during Archive and waited";
  EXPECT_TRUE(gantrel_test::MessageBoxes().empty()) << gantrel_test::MessageBoxes().front().text;
  EXPECT_EQ(wnd_->OnSecondInstance(), 1) << "taken once Archive has ended";
  wnd_->Results().hide();
  // Whole: both assets come back from it once they have left the installation.
  for (const KUID& kuid : {A, B2}) ASSERT_TRUE(KELDeleteAsset(kuid, true));
  wnd_->ReportChangedAssets({A, B2});
  platform::SetMessageBoxPresenter([](const char*, const char*, uint32_t) { return platform::mb::IdYes; });
  const bool opened = wnd_->OpenFile(archive);
  platform::SetMessageBoxPresenter(&gantrel_test::RecordMessageBox);
  ASSERT_TRUE(opened);
  for (const KUID& kuid : {A, B2}) EXPECT_TRUE(KELIsAssetInstalled(kuid)) << kuid.GetString().Text();
}

// Logging out while the Archiver writes an archive of two assets, as it reaches the second: the
// close is the wait box's Cancel. Nothing of the close runs under Archive (the database stays
// open below it), the archive is written with the asset added before the close, and the close
// comes once Archive has ended.
TEST_F(QtPanelsOverMainList, ALogOutDuringArchiveWritesWhatWasAddedAndClosesAfter) {
  ASSERT_NO_FATAL_FAILURE(FrameWithArchived({A, B2}));
  const std::string archive = db_.path + "/out.zala";
  ScriptedFileDialogs files;
  files.answers.push_back({archive});
  archiver_->SetFileDialogs(&files);
  bool loggedOut = false;
  bool closedUnderArchive = false;
  QTimer logOut;
  QObject::connect(&logOut, &QTimer::timeout, [&] {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      auto* wait = dynamic_cast<qt::CDlgPleaseWait*>(widget);
      auto* bar = wait && wait->isVisible() ? dynamic_cast<QProgressBar*>(qt::FindControl(wait, 1074)) : nullptr;
      if (loggedOut || !bar || bar->value() != 1) continue;
      // What the session's end does (TerminationSignals), among the wait box's events.
      loggedOut = true;
      wnd_->OnClose();
      closedUnderArchive = wnd_->Frame().IsClosing();
    }
  });
  logOut.start(1);
  gantrel_test::MessageBoxes().clear();
  archiver_->OnArchive();
  logOut.stop();
  archiver_->SetFileDialogs(nullptr);
  ASSERT_TRUE(loggedOut) << "the close came while the second asset was next";
  EXPECT_FALSE(closedUnderArchive);
  EXPECT_TRUE(wnd_->Frame().IsClosing()) << "the close came once Archive had ended";
  EXPECT_TRUE(gantrel_test::MessageBoxes().empty()) << gantrel_test::MessageBoxes().front().text;
  EXPECT_TRUE(std::filesystem::exists(archive));
  KELArchiveIndex* index = FindArchiveByPath(archive);
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(int(index->HasAsset(A)) + int(index->HasAsset(B2)), 1) << "the asset added before the close";
}

// File > Import Content of a tree with assets at several depths: while the walk imports its
// first asset the window's timers fire and the wait dialog shows, and its Cancel, clicked then,
// ends the walk after that asset, which stays installed; the others are not imported.
TEST_F(QtPanelsOverMainList, ImportContentKeepsTheWindowAnsweringAndItsCancelStopsTheWalk) {
  MakeFrame();
  host_->PauseDependencyExpanders();
  const std::string tree = db_.path + "/import";
  const KUID assets[] = {KUID(1234, 900, 0), KUID(1234, 901, 0), KUID(1234, 902, 0)};
  fixtures::WriteBytes(tree + "/a/x/config.txt", LifeCycleTest::Config("<kuid:1234:900>", "X"));
  fixtures::WriteBytes(tree + "/a/y/config.txt", LifeCycleTest::Config("<kuid:1234:901>", "Y"));
  fixtures::WriteBytes(tree + "/b/deep/z/config.txt", LifeCycleTest::Config("<kuid:1234:902>", "Z"));
  ScriptedFileDialogs chooser;
  chooser.answers.push_back({tree});
  wnd_->Commands()->Tools()->SetFileDialogs(&chooser);
  bool cancelClicked = false;
  QTimer timer;
  timer.setInterval(5);
  {
    gantrel_test::FirstWriteGate gate;
    // Cancel is clicked when the timer finds the walk in its write, and the write goes on only
    // at the timer's next tick, once the window has passed the Cancel on to the walk: a walk let
    // go at once could finish its asset and start the next before the Cancel reached it.
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (cancelClicked) {
        gate.Release();
        return;
      }
      if (!gate.Waiting()) return;
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* wait = dynamic_cast<qt::CDlgPleaseWait*>(widget);
        if (!wait || !wait->isVisible()) continue;
        auto* cancel = dynamic_cast<QPushButton*>(qt::FindControl(wait, 1002));
        if (!cancel) continue;
        cancel->click();
        cancelClicked = true;
      }
    });
    timer.start();
    ASSERT_TRUE(Execute(cmd::ImportContent));
    timer.stop();
  }
  wnd_->Commands()->Tools()->SetFileDialogs(nullptr);
  EXPECT_TRUE(cancelClicked) << "the wait dialog was up and its Cancel was clicked during the walk";
  int imported = 0;
  for (const KUID& kuid : assets) {
    KELAssetInfo info;
    if (KELGetAssetInfo(kuid, info) && info.valid) ++imported;
  }
  EXPECT_EQ(imported, 1) << "the walk ended after the asset it was importing";
}

// Every command of the command table that changes an asset, run on a main-list row through the
// frame's command path (and a package file opened as the shell hands it over), with the asset it
// changes listed in the main list and in every panel: afterwards each list shows what the
// database holds of the asset. The main list's row of an asset the database no longer knows
// leaves it; a panel's row stays and shows the asset gone.
struct CommandCase {
  const char* name;
  int command;   // 0: the package file is opened, as the shell hands it to the program
  KUID chosen;   // the main list's row the command runs on
  KUID watched;  // the asset listed everywhere, which the command changes
  bool changes;  // whether what a row shows of it changes (a clone leaves its source as it was)
  // Whether the main list lets its rows go (a search run again to bring new assets' rows, the
  // frame closing for a launch): a row it keeps must show the database, but it may keep none.
  bool mainRowsGo = false;
};

void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

std::vector<CommandCase> CommandCases() {
  return {
      {"OpenForEdit", cmd::OpenForEdit, Stock, Stock, true},
      {"Revert", cmd::Revert, Editing, Editing, true},
      {"Commit", cmd::Commit, Editing, Editing, true},
      {"DisableEnable", cmd::DisableEnable, A, A, true},
      {"Rating", cmd::Rating0 + 3, B, B, true},
      {"Delete", cmd::Delete, Stock, Stock, true},
      {"RevertToOriginal", cmd::RevertToOriginal, BuiltIn, BuiltIn, true},
      {"Clone", cmd::Clone, Stock, Stock, false, true},
      {"CreateNewVersion", cmd::CreateNewVersion, Versioned, Versioned, false, true},
      {"EditInExplorer", cmd::EditInExplorer, A, A, true},
      {"EditScript", cmd::EditScript, A, A, true},
      {"EditInContentCreator", cmd::EditInContentCreator, A, A, true},
      // The launches commit what is open for edit first, whatever row is chosen.
      {"LaunchFerrox", cmd::LaunchFerrox, A, Editing, true, true},
      {"ViewInPlotwright", cmd::ViewInPlotwright, A, Editing, true, true},
      {"ViewInDriver", cmd::ViewInDriver, B2, Editing, true, true},
      {"ViewInStockmere", cmd::ViewInStockmere, Stock, Editing, true, true},
      {"New", cmd::New, Stock, Stock, false},
      {"NewReskin", cmd::NewReskin, Template, Template, false},
      {"EditReskin", cmd::EditReskin, Reskin, Reskin, true},
      // The asset comes back from a package or a folder: it is gone from the database when listed.
      {"ImportCDPs", cmd::ImportCDPs, A, Stock, true, true},
      {"ImportContent", cmd::ImportContent, A, Stock, true, true},
      {"OpenPackageFile", 0, A, Stock, true},
  };
}

class QtPanelsFollowCommands : public QtPanelsOverMainList, public ::testing::WithParamInterface<CommandCase> {
 protected:
  // What a row shows of the asset's state.
  static std::vector<int> StateOf(const KELAssetInfo& info) {
    return {info.status, info.editStatus, info.rating, info.recordFlags};
  }
  static std::string NameOf(const KELAssetInfo& info) { return info.name.Text() ? info.name.Text() : ""; }
  // The lists of the panels that have one.
  std::vector<AssetListControl*> PanelLists() {
    std::vector<AssetListControl*> lists;
    for (qt::CWndActivity* panel : {static_cast<qt::CWndActivity*>(host_->Downloads()),
                                    static_cast<qt::CWndActivity*>(host_->Uploads()),
                                    static_cast<qt::CWndActivity*>(host_->Archiver()),
                                    static_cast<qt::CWndActivity*>(host_->PickList()),
                                    static_cast<qt::CWndActivity*>(host_->AssetDetails())})
      if (AssetListControl* list = panel && panel->Dialog() ? panel->Dialog()->PanelList() : nullptr)
        lists.push_back(list);
    return lists;
  }
  // A row of the asset, read from the database, in every panel's list.
  void ListInEveryPanel(const KUID& kuid) {
    for (AssetListControl* list : PanelLists()) {
      auto* item = new CContentLabelItem();
      item->SetFromKUID(kuid);
      list->AddItem(item, nullptr, false);
      list->UpdateItemCount();
    }
  }
};

TEST_P(QtPanelsFollowCommands, EveryListShowsWhatTheDatabaseHolds) {
  const CommandCase& c = GetParam();
  // No desktop program is started; the launches commit without asking.
  AppProfile::WriteString("Settings\\Launch", "Opener", "/bin/true");
  AppProfile::WriteString("Settings\\Launch", "WindowsLauncher", "/bin/true");
  AppProfile::WriteInt("Settings\\Misc", "LaunchFerroxOption", 2);
  const std::string package = db_.path + "/returning.cdp";
  const std::string folder = db_.path + "/import";
  ScriptedFileDialogs files;
  if (c.command == 0 || c.command == cmd::ImportCDPs || c.command == cmd::ImportContent) {
    WritePackage(c.watched, "Returning", package);
    fixtures::WriteBytes(folder + "/returning/config.txt",
                         "kuid " + std::string(c.watched.GetString().Text()) +
                             "\r\nkind \"scenery\"\r\nusername \"Returning\"\r\n");
    fixtures::WriteBytes(folder + "/returning/body.im", "mesh");
    ASSERT_TRUE(KELDeleteAsset(c.watched, true));
    ASSERT_FALSE(KELIsAssetInstalled(c.watched));
    files.answers.push_back({c.command == cmd::ImportContent ? folder : package});
  }
  MakeFrame();
  host_->PauseDependencyExpanders();
  wnd_->Commands()->Tools()->SetFileDialogs(&files);
  Show(c.chosen == c.watched ? std::vector<KUID>{c.chosen} : std::vector<KUID>{c.chosen, c.watched});
  ListInEveryPanel(c.watched);
  ASSERT_GE(PanelLists().size(), 4u);
  std::unique_ptr<CContentLabelItem> row = RowOf(List(), c.watched);
  ASSERT_NE(row, nullptr);
  const std::vector<int> before = StateOf(row->info);

  Choose(c.chosen);
  // The menus' rules are read before the command, as the tool bar's update reads them.
  (void)wnd_->Commands()->Router().StateOf(cmd::Commit);
  const bool ran = c.command == 0 ? wnd_->OpenFile(package) : Execute(c.command);
  ASSERT_TRUE(ran);
  wnd_->Commands()->Tools()->SetFileDialogs(nullptr);
  // The lists are read at once: the refresh ended the command, before any event ran.
  CContentLabelItem fresh;
  fresh.SetFromKUID(c.watched);
  const std::vector<int> now = StateOf(fresh.info);
  if (c.changes) {
    ASSERT_NE(now, before) << "the command changed the asset";
  }
  row = RowOf(List(), c.watched);
  if (fresh.info.valid && (row || !c.mainRowsGo)) {
    ASSERT_NE(row, nullptr) << "main list";
    EXPECT_EQ(StateOf(row->info), now) << "main list";
    EXPECT_EQ(NameOf(row->info), NameOf(fresh.info)) << "main list";
  } else {
    EXPECT_EQ(row, nullptr) << "the main list's row of an asset the database no longer knows leaves it";
  }
  // The menus' rules read what the row shows now: Commit is on while the chosen asset is open.
  if (row && c.chosen == c.watched && !List().GetSelectedRows().empty()) {
    EXPECT_EQ(wnd_->Commands()->Router().StateOf(cmd::Commit).enabled,
              (fresh.info.editStatus & KELAssetInfo::EDIT_OPEN) != 0);
  }
  for (AssetListControl* list : PanelLists()) {
    row = RowOf(*list, c.watched);
    ASSERT_NE(row, nullptr) << "a panel's row stays";
    EXPECT_EQ(StateOf(row->info), now) << "panel list " << list;
    if (fresh.info.valid) {
      EXPECT_EQ(NameOf(row->info), NameOf(fresh.info)) << "panel list " << list;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, QtPanelsFollowCommands, ::testing::ValuesIn(CommandCases()),
                         [](const ::testing::TestParamInfo<CommandCase>& info) { return std::string(info.param.name); });

}  // namespace
