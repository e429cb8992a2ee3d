// The downloads panel's workers over the real asset database and the real network layer: in a
// database root an installed asset needs two absent ones; the community test server plays the
// download service (search reply, the two assets as content packages written by the package
// writer, one banner); the dependency worker looks the queued asset up with the database's own
// reply parser and dependency queries, the queue fetches both packages and installs them
// through the database's package installer, and the banner worker fetches the banner.
#include <filesystem>
#include <string>
#include <vector>

#include "AssetLifeCycleSupport.h"
#include "DownloadTestSupport.h"
#include "DownloadsEndToEndSupport.h"
#include "DownloadsTestSupport.h"
#include "database/KELFolderDatabases.h"
#include "downloads/CQRLBannerDownloader.h"
#include "downloads/DownloadQueue.h"
#include "downloads/Transfers.h"
#include "lifecycle/KELInstallAssets.h"
#include "lists/AssetListControl.h"
#include "packages/ContentPackage.h"
#include "packages/PackageFolder.h"
#include "panels/AssetListPanel.h"
#include "panels/CQRLDependencyExpander.h"
#include "panels/PanelAssetLookups.h"
#include "search/KELAssetAttributes.h"
#include "tags/TagContainer.h"

namespace {

using namespace gantrel;

// The program's own answers from the database: packages go through the installer and rows are
// filled and checked from the index; the rest is recorded as by the other queue tests.
struct DatabaseServices : gantrel_test::FakeServices {
  int32_t InstallPackage(const std::string& path, ResultsLog& log, std::vector<KUID>& installed) override {
    bool pruneFailed = false;
    return KELInstallPackageFile(path.c_str(), log, 6, pruneFailed, &installed);
  }
  bool IsAssetInstalled(const KUID& kuid) override { return KELIsAssetInstalled(kuid); }
  void Fill(CContentLabelItem& row, const KUID& kuid) override { row.SetFromKUID(kuid); }
};

// The panel list's control: new rows are checked by the panel, as the panel list window does.
struct PanelListControl : AssetListControl {
  AssetListPanel* panel = nullptr;
  void CheckNewItems() override {
    if (panel) panel->CheckNewItems();
  }
};

using gantrel_test::QuietHost;

class DownloadsInstallEndToEnd : public gantrel_test::DependencySiteTest {
 protected:
  ResourceTest::TempRoot database;
  int32_t savedUser = gLocalUserID.load();

  void TearDown() override {
    KELCloseDatabase();
    KELGetAssetIndex().Clear();
    KELGetAssetIndex().SetUnchanged();
    // The data folders' databases give their uses back, so the flush deletes them and the
    // next test binds its own root.
    KELReleaseFolderDatabases();
    FlushResourceCache();
    DatabaseTest::RemoveIPCNamespaces();
    KUIDGenerator::Reset();
    gLocalUserID.store(savedUser);
    DependencySiteTest::TearDown();
  }
  void OpenDatabase(const std::vector<fixtures::AssetFolder>& assets) {
    DatabaseTest::UseOwnIPCNamespace("downloads");
    fixtures::MakeAssetDataRoot(database.path, assets);
    fixtures::WriteBytes(database / "data/interfacetext.txt",
                         fixtures::ConfigText({LifeCycleTest::kInterfaceTexts}));
    KUIDGenerator::Reset();
    gLocalUserID.store(1234);
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(database.path));
    KELCreateDataFolders(Brov::File::Path(database.path.c_str()));
  }
  // A content package holding one scenery asset with one mesh file.
  void WritePackage(const KUID& kuid, const std::string& name, const std::string& path) {
    const std::string source = root.File("source/" + std::to_string(kuid.contentid));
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
};

TEST_F(DownloadsInstallEndToEnd, MissingDependenciesAreDownloadedAndInstalledInTheDatabase) {
  OpenDatabase({{"local", "a",
                 LifeCycleTest::Config("<kuid2:100:200:3>", "Asset A",
                                       "kuid-table\n{\n  0 <kuid:100:201>\n  1 <kuid:100:202>\n}"),
                 "", ""}});
  ASSERT_TRUE(KELIsAssetInstalled(a));
  ASSERT_FALSE(KELIsAssetInstalled(b));
  ASSERT_FALSE(KELIsAssetInstalled(c));
  ASSERT_TRUE(PanelAssetLookups::Database().HasMissingDependencies(a, true));

  const std::string host = StartDependencySite(
      0, [this](const KUID& kuid, const std::string& name, const std::string& path) { WritePackage(kuid, name, path); });
  ASSERT_TRUE(site->Running());

  DatabaseServices services;
  PanelListControl list;
  AssetListPanel panel(list, services);
  list.panel = &panel;
  gantrel_test::RecordingView view;
  DownloadQueue queue(panel, view, services, Transfers::Network());
  CQRLBannerDownloader banners(Transfers::Network(), root.File("banners"));
  queue.SetBannerWorker(&banners);
  QuietHost workerHost;
  CQRLDependencyExpander expander(workerHost, Transfers::Network(), PanelAssetLookups::Database(), host);
  expander.AttachList(&list);

  // A as the main list's selection joins the queue.
  CContentLabelItem selected;
  selected.SetFromKUID(a);
  queue.AddItems({&selected});
  ASSERT_EQ(list.GetCount(), 1);
  CContentLabelItem* row = list.GetItem(0);
  ASSERT_TRUE(row->NeedsDependantLookup);
  ASSERT_TRUE(NetTest::WaitFor([&] {
    expander.Step();
    return !row->NeedsDependantLookup && expander.OpenTransfers() == 0;
  })) << NetTest::ReadWholeFile(LogOf("site")) << " problems " << workerHost.problems.size();
  ASSERT_EQ(list.GetCount(), 3) << NetTest::ReadWholeFile(LogOf("site"));
  EXPECT_TRUE(workerHost.problems.empty());

  queue.OnStartStop();
  ASSERT_TRUE(NetTest::WaitFor([&] {
    queue.OnStepTimer();
    return !queue.IsRunning();
  }));
  EXPECT_TRUE(KELIsAssetInstalled(b));
  EXPECT_TRUE(KELIsAssetInstalled(c));
  EXPECT_FALSE(PanelAssetLookups::Database().HasMissingDependencies(a, true));
  for (const KUID& k : {b, c}) {
    const CContentLabelItem* fetched = list.FindVersion(k);
    ASSERT_NE(fetched, nullptr);
    EXPECT_EQ(fetched->ExtraOptions, kRowDone);
  }
  EXPECT_EQ(services.sounds.back(), "Download Complete");

  gantrel_test::ExpectTheBannerAndOneSearchTwoPackages(queue, banners, view, LogOf("site"));
}

}  // namespace
