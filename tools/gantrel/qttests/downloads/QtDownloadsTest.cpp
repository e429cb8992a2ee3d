// The downloads panel's dialog on screen: made through the panel factory with its list's
// dependency worker, a download under way with progress, speed and banner, stopped by its
// button; inside the program's frame, the speed bar it feeds and the status images it draws.
// The core's and the database's headers come before Qt's.
#include "AssetListTestSupport.h"
#include "app/CGantrelApp.h"
#include "DownloadsTestSupport.h"
#include "frame/MainFrame.h"
#include "app/StringTable.h"
#include "app/AppProfile.h"
#include "lists/AssetListLock.h"
#include "frame/UserNotifyMessage.h"
#include "frame/MainFrameLogic.h"
#include "platform/Clock.h"
#include "platform/Debug.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <cstdlib>
#include <thread>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>

#include "frame/CCtrlCoolNetworkSpeed.h"
#include "downloads/CDlgDownloads.h"
#include "panels/CListCtrlAssetsPanel.h"
#include "downloads/CQRLBannerDownloader.h"
#include "frame/CWndMain.h"
#include "panels/HostedPanelDialog.h"
#include "frame/MainWindowFactory.h"
#include "panels/PanelDialogFactories.h"
#include "frame/QtAdapters.h"
#include "QtTestSupport.h"
#include "frame/CCtrlCoolUserNotify.h"
#include "frame/QtWindowing.h"

namespace {

using namespace gantrel;
using namespace gantrel::qt;
namespace fs = std::filesystem;

class QtDownloadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("gantrel-downloads-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "registry");
    ::setenv("ZAL_REGISTRY_DIR", (root / "registry").c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("ZAL_REGISTRY_DIR");
    KELSetRootPath("");
    fs::remove_all(root);
  }
  fs::path root;
};

TEST_F(QtDownloadsTest, ThePanelFactoryMakesTheDialogWithItsDependencyWorker) {
  InstallDownloadsPanel();
  QWidget panel;
  DownloadsPanelDialog* dialog = PanelDialogs().downloads(&panel);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->HasExpander());
  ASSERT_NE(dialog->PanelList(), nullptr);
  EXPECT_FALSE(dialog->IsRunning());
  EXPECT_GT(dialog->GetPanelHeight(), 10 * 16 + 48);
  // Without the program's data folder the list draws its own status images.
  auto* list = dynamic_cast<CListCtrlAssetsPanel*>(dialog->PanelList());
  ASSERT_NE(list, nullptr);
  EXPECT_GE(list->StatusImages().Find("archived"), 0);
  dialog->PauseExpander();
  dialog->ResumeExpander();
  delete dialog->Window();  // stops the banner worker and the list's worker
}

// A row of asset <100:content> named "Asset <content>".
CContentLabelItem* DownloadRow(int content) {
  auto* item = new CContentLabelItem();
  item->kuid = KUID(100, content, 0);
  item->info.name = ("Asset " + std::to_string(content)).c_str();
  return item;
}

// The rows of the Remove tests: asset 1, expanded, then 2, 3 and 4 at the top level; the parent.
CContentLabelItem* FillRemoveRows(CListCtrlAssetsPanel& list) {
  CContentLabelItem* parent = DownloadRow(1);
  parent->Expanded = true;
  list.AddItem(parent, nullptr, true);
  for (int content : {2, 3, 4}) list.AddItem(DownloadRow(content), nullptr, true);
  list.UpdateItemCount();
  return parent;
}

// The popup's Remove while the dependency worker, on its own thread, puts a row in under a parent
// above the chosen row and takes it out again, as fast as it can: each time the chosen asset
// leaves and no other row does.
TEST_F(QtDownloadsTest, RemoveTakesTheChosenRowWhileTheWorkerPutsRowsInAbove) {
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 0);
  CDlgDownloads* dialog = CDlgDownloads::CreateChild(nullptr);
  auto* list = dynamic_cast<CListCtrlAssetsPanel*>(dialog->PanelList());
  ASSERT_NE(list, nullptr);
  list->StopWorkers();
  CContentLabelItem* parent = FillRemoveRows(*list);
  std::atomic<bool> stop{false};
  std::atomic<int> moves{0};
  std::thread worker([&] {
    while (!stop.load()) {
      // Taken as soon as it is let go: the worker comes in between any two holds of the window.
      while (!AssetListLock::TryLock()) {
      }
      if (CContentLabelItem* found = list->FindVersion(KUID(100, 9, 0)))
        list->RemoveRows({found}, true);
      else
        list->AddItem(DownloadRow(9), parent, true);
      AssetListLock::Unlock();
      ++moves;
    }
  });
  auto listed = [&](int content) {
    AssetListGuard lock;
    return list->FindVersion(KUID(100, content, 0)) != nullptr;
  };
  int wrong = 0;
  for (int round = 0; round < 20; ++round) {
    // Each round runs while the worker is at work.
    for (const int seen = moves.load(); moves.load() == seen;) std::this_thread::yield();
    {
      AssetListGuard lock;
      if (!list->FindVersion(KUID(100, 3, 0))) list->AddItem(DownloadRow(3), nullptr, true);
      list->SelectAllRows(false);
      list->AssetListControl::SelectRow(list->ItemIndexToRow(list->PositionOf(list->FindVersion(KUID(100, 3, 0)))), true);
    }
    dialog->OnRemoveSelected();
    if (listed(3) || !listed(2) || !listed(4)) ++wrong;
  }
  stop = true;
  worker.join();
  EXPECT_EQ(wrong, 0) << "rounds that removed another row";
  delete dialog;
}

using gantrel_qt_test::RunAndAnswerYes;
using gantrel_qt_test::WhileAsked;

// While Remove asks, a chosen row leaves and a row of its asset comes back, the worker puts a
// row in above, and the user chooses other rows: the rows chosen when Remove was given that are
// still rows leave, and nothing that came or was chosen meanwhile.
TEST_F(QtDownloadsTest, RemoveTakesTheRowsChosenWhenItIsGivenWhateverChangesWhileItAsks) {
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 1);
  CDlgDownloads* dialog = CDlgDownloads::CreateChild(nullptr);
  auto* list = dynamic_cast<CListCtrlAssetsPanel*>(dialog->PanelList());
  ASSERT_NE(list, nullptr);
  list->StopWorkers();
  CContentLabelItem* parent = FillRemoveRows(*list);
  auto choose = [&](std::initializer_list<int> contents) {
    list->SelectAllRows(false);
    for (int content : contents) list->AssetListControl::SelectRow(list->RowOfAsset(KUID(100, content, 0)), true);
  };
  choose({2, 3});
  int asked = 0;
  WhileAsked() = [&] {
    ++asked;
    AssetListGuard lock;
    list->RemoveRows({list->FindVersion(KUID(100, 3, 0))}, true);
    list->AddItem(DownloadRow(3), nullptr, true);
    list->AddItem(DownloadRow(9), parent, true);
    list->UpdateItemCount();
    choose({3, 4, 9});
  };
  platform::SetMessageBoxPresenter(&RunAndAnswerYes);
  dialog->OnRemoveSelected();
  platform::SetMessageBoxPresenter(nullptr);
  WhileAsked() = nullptr;
  EXPECT_EQ(asked, 1);
  std::vector<int> listed;
  {
    AssetListGuard lock;
    for (int i = 0; const CContentLabelItem* item = list->GetItem(i); ++i) listed.push_back(item->kuid.contentid);
  }
  EXPECT_EQ(listed, (std::vector<int>{1, 9, 4, 3}));
  delete dialog;
}

// Hosted as its panel hosts it (made, shown, then given the room below the caption): at the
// column's width and a wider one, at the panel's least height and a usual one, the state line,
// the list, the speed lines and both buttons show whole, and the list takes the room between.
TEST_F(QtDownloadsTest, TheDialogShowsWholeInItsPanelAndTheListTakesTheRoom) {
  using gantrel_qt_test::kColumnWidth;
  constexpr int kCaption = 25;
  for (int width : {kColumnWidth, 420}) {
    QWidget panel;
    CDlgDownloads* dialog = CDlgDownloads::CreateChild(&panel);
    for (int height : {dialog->MinimumHeight() + kCaption + 1, 320}) {
      SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
      panel.resize(width, height);
      panel.show();
      dialog->show();
      dialog->setGeometry(1, kCaption, width - 2, height - kCaption - 1);
      dialog->Queue().SetState(4);  // "DOWNLOADING", the widest state text, with the speed lines
      dialog->SetSummaryText("1023.99 MB of 1023.99 MB");
      QApplication::processEvents();
      EXPECT_EQ(dialog->geometry(), QRect(1, kCaption, width - 2, height - kCaption - 1))
          << "held larger than its panel";
      EXPECT_EQ(gantrel_qt_test::ControlsOutside(*dialog), std::vector<std::string>{});
      EXPECT_EQ(gantrel_qt_test::CutTexts(*dialog), std::vector<std::string>{});
      // The size column holds the widest size whole, and the columns fit the list.
      auto* rows = dynamic_cast<CListCtrlAssets*>(FindControl(dialog, CDlgDownloads::kList));
      ASSERT_NE(rows, nullptr);
      for (const char* size : {"158.00 KB", "1023.99 MB", "1024.00 bytes"})
        EXPECT_EQ(gantrel_qt_test::CutColumns(*rows->ReportView(), 2, size), std::vector<std::string>{});
      const QRect list = FindControl(dialog, CDlgDownloads::kList)->geometry();
      EXPECT_EQ(list.right(), dialog->width() - 5) << "the list stretches to the panel";
      for (int id : {CDlgDownloads::kStart, CDlgDownloads::kClear, CDlgDownloads::kSpeedCaption,
                     CDlgDownloads::kSpeedValue}) {
        const QRect control = FindControl(dialog, id)->geometry();
        EXPECT_FALSE(list.intersects(control)) << id;
        EXPECT_GE(control.height(), dialog->fontMetrics().height()) << id << " holds a whole line";
        if (id != CDlgDownloads::kSpeedCaption) {
          EXPECT_LE(dialog->height() - 1 - control.bottom(), 8) << id << " keeps to the bottom";
        }
      }
      EXPECT_LE(FindControl(dialog, CDlgDownloads::kSpeedCaption)->geometry().bottom(),
                FindControl(dialog, CDlgDownloads::kSpeedValue)->y())
          << "the speed's caption stands above its value";
    }
    delete dialog;
  }
}

TEST_F(QtDownloadsTest, ADownloadUnderWayShowsProgressSpeedAndBanner) {
  gantrel_test::ScriptedTransfers transfers;
  const fs::path banner = root / "served" / "banner.jpg";
  gantrel_test::WriteFile(banner, gantrel_test::JpegBytes(516, 96));
  transfers.Script("http://127.0.0.1/Banners/b.jpg", {banner.string(), 0, false, 0});
  transfers.Script("http://127.0.0.1/files/b.cdp", {"", 0, true, 0});

  // The fetched banner is cached below the database's root.
  KELSetRootPath((root / "db").c_str());
  CDlgDownloads dialog(nullptr, &transfers);
  dialog.show();
  for (int i = 0; i < 3; ++i) {
    auto* row = new CContentLabelItem;
    row->kuid = KUID(100, 201 + i, 0);
    row->info.name = i == 0 ? "Signal gantry" : (i == 1 ? "Station canopy" : "Platform lamps");
    row->info.size = 400000;
    row->info.recordFlags = 0x02;  // enabled
    row->Checked = true;
    row->UseExtensions = true;
    URI address;
    address.Set(("http://127.0.0.1/files/" + std::string(1, static_cast<char>('b' + i)) + ".cdp").c_str());
    row->SetDownloadURI(address);
    if (i == 0) {
      URI image;
      image.Set("http://127.0.0.1/Banners/b.jpg");
      row->SetBannerURI(image);
    }
    dialog.List().AddItem(row, nullptr, true);
  }
  dialog.List().UpdateItemCount();
  dialog.SetSummaryText("3 items, 1.14 MB");
  dialog.Queue().SetState(0);
  auto* start = qobject_cast<QPushButton*>(FindControl(&dialog, CDlgDownloads::kStart));
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start->isEnabled());
  start->click();
  ASSERT_TRUE(dialog.Queue().IsRunning());
  EXPECT_EQ(start->text().toStdString(), "&Stop");

  // Bytes arrive as the step timer polls, 5,000 more at each look, up to 180,000 (45% of the
  // row); the banner worker fetches the banner meanwhile.
  uint32_t bytes = 0;
  auto* speed = qobject_cast<QLabel*>(FindControl(&dialog, CDlgDownloads::kSpeedValue));
  ASSERT_NE(speed, nullptr);
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] {
    if (auto* open = transfers.Last()) {
      bytes = std::min<uint32_t>(static_cast<uint32_t>(open->reads.load()) * 5000, 180000);
      open->answer.bytes = bytes;
    }
    return speed->text() != "0.00 KBps" && bytes == 180000;
  }));
  // Polled once more with the last count: the row shows 45% done.
  const int reads = transfers.Last()->reads.load();
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return transfers.Last()->reads.load() > reads; }));
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] {
    dialog.Queue().OnBannerTimer();
    auto* picture = qobject_cast<QLabel*>(FindControl(&dialog, CDlgDownloads::kBanner));
    return picture && picture->isVisible();
  }));
  QApplication::processEvents();
  auto* state = qobject_cast<QLabel*>(FindControl(&dialog, CDlgDownloads::kStateText));
  EXPECT_EQ(state->text().toStdString(), "DOWNLOADING");
  EXPECT_TRUE(speed->isVisible());
  const CContentLabelItem* current = dialog.List().GetItem(0);
  EXPECT_FLOAT_EQ(current->PctDoneAmount, 0.45f);
  const QImage shot = dialog.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("gantrel-downloads.png")));

  start->click();
  EXPECT_FALSE(dialog.Queue().IsRunning());
  EXPECT_EQ(current->ExtraOptions, kRowFailed);
  EXPECT_TRUE(current->Checked);
  EXPECT_EQ(state->text().toStdString(), "IDLE");
  EXPECT_EQ(transfers.openCount.load(), 0);
}

// A download finishes while the program closes. The close stops the panel's workers before the
// database closes: from then on the queue's timers neither run nor start again, so the finished
// download is not installed into a database on its way out (the list saved before keeps its row
// for the next start), and the banner worker has ended.
TEST_F(QtDownloadsTest, ADownloadFinishingWhileTheProgramClosesIsNotInstalled) {
  platform::ManualClock clock;
  platform::SetClock(&clock);
  gantrel_test::ScriptedTransfers transfers;
  transfers.Script("http://127.0.0.1/files/b.cdp", {"", 0, true, 0});
  KELSetRootPath((root / "db").c_str());
  {
    CDlgDownloads dialog(nullptr, &transfers);
    dialog.show();
    auto* row = new CContentLabelItem;
    row->kuid = KUID(100, 201, 0);
    row->info.name = "Signal gantry";
    row->info.size = 400000;
    row->info.recordFlags = 0x02;  // enabled
    row->Checked = true;
    row->UseExtensions = true;
    URI address;
    address.Set("http://127.0.0.1/files/b.cdp");
    row->SetDownloadURI(address);
    dialog.List().AddItem(row, nullptr, true);
    dialog.List().UpdateItemCount();
    dialog.Queue().SetState(0);
    auto* start = qobject_cast<QPushButton*>(FindControl(&dialog, CDlgDownloads::kStart));
    ASSERT_NE(start, nullptr);
    start->click();
    ASSERT_TRUE(dialog.Queue().IsRunning());
    ASSERT_NE(transfers.Last(), nullptr);
    // Under way, the step timer polls the transfer.
    uint64_t now = 0;
    const auto elapse = [&](uint64_t ms) {
      now += ms * 1000000u;
      clock.SetMonotonicNanoseconds(now);
      QtWindowing::Instance().Timers().RunDue();
      QApplication::processEvents();
    };
    int reads = transfers.Last()->reads.load();
    elapse(100);
    EXPECT_GT(transfers.Last()->reads.load(), reads);

    // The close's second stage, then the download finishes and time passes.
    dialog.StopWorkers();
    EXPECT_EQ(dialog.BannerWorker(), nullptr);
    const fs::path package = root / "served" / "b.cdp";
    gantrel_test::WriteFile(package, "a package that must not be installed");
    transfers.Last()->answer = {package.string(), 0, false, 400000};
    reads = transfers.Last()->reads.load();
    for (int i = 0; i < 20; ++i) elapse(500);
    EXPECT_EQ(transfers.Last()->reads.load(), reads) << "nothing steps the queue any more";
    dialog.StartBannerTimer();
    elapse(10000);
    EXPECT_EQ(transfers.Last()->reads.load(), reads) << "no timer starts again";
  }
  platform::SetClock(nullptr);
}

class QtDownloadsInFrameTest : public gantrel_test::AssetListEnv {
 protected:
  void SetUp() override {
    AssetListEnv::SetUp();
    platform::SetClock(&clock);
    savedDialogs_ = PanelDialogs();
    app = std::make_unique<CGantrelApp>();
  }
  void TearDown() override {
    SetMainFrameFactory(nullptr);
    // The frame factory installed the panels' dialog makers, the asset details' bound to this
    // test's application, which goes now.
    PanelDialogs() = savedDialogs_;
    app.reset();
    platform::SetClock(nullptr);
    AssetListEnv::TearDown();
  }
  platform::ManualClock clock;
  PanelDialogFactories savedDialogs_;
  std::unique_ptr<CGantrelApp> app;
};

TEST_F(QtDownloadsInFrameTest, TheSpeedReachesTheFramesBarAndTheListDrawsTheProgramsStatusImages) {
  const QColor blue(0, 90, 200);
  const fs::path status = root_ / "program" / "zaldata" / "status";
  fs::create_directories(status);
  QImage archived(16, 16, QImage::Format_RGB32);
  archived.fill(blue);
  ASSERT_TRUE(archived.save(QString::fromStdString((status / "archived.bmp").string()), "BMP"));
  app->SetDataFolder((root_ / "program").string());

  gantrel_test::ScriptedTransfers transfers;
  transfers.Script("http://127.0.0.1/files/a.cdp", {"", 0, true, 0});
  qt::RegisterMainWindowFactory();
  std::unique_ptr<MainFrame> frame = GetMainFrameFactory()(*app);
  auto* wnd = dynamic_cast<CWndMain*>(frame.get());
  ASSERT_NE(wnd, nullptr);
  // Hosted as the panel host hosts it: a child widget of the frame.
  auto dialog = std::make_unique<CDlgDownloads>(wnd, &transfers);
  dialog->setWindowFlags(Qt::Widget);
  ASSERT_TRUE(dialog->OnInitDialog());
  ASSERT_EQ(dialog->window(), wnd);

  // The status column shows the folder's bitmap for an archived row, not a drawn one.
  const CKeywordImageList& images = dialog->List().StatusImages();
  ASSERT_GE(images.Find("archived"), 0);
  EXPECT_LT(images.Find("local"), 0);
  auto* row = new CContentLabelItem;
  row->kuid = KUID(100, 1, 0);
  row->info.name = "Signal gantry";
  row->info.size = 10000;
  row->info.recordFlags = 0x02;  // enabled
  row->info.status = 0x80;       // archived
  row->Checked = true;
  row->UseExtensions = true;
  URI address;
  address.Set("http://127.0.0.1/files/a.cdp");
  row->SetDownloadURI(address);
  dialog->List().AddItem(row, nullptr, true);
  dialog->List().UpdateItemCount();
  QImage cell(32, 20, QImage::Format_RGB32);
  cell.fill(Qt::white);
  {
    QPainter painter(&cell);
    dialog->List().DrawReportItem(painter, QRect(0, 0, 32, 20), 0, kColumnStatus, false);
  }
  bool drawn = false;
  for (int y = 0; y < cell.height() && !drawn; ++y)
    for (int x = 0; x < cell.width() && !drawn; ++x) drawn = cell.pixelColor(x, y) == blue;
  EXPECT_TRUE(drawn);
  row->info.status = 0;  // downloaded, not read from an archive

  // A second of transfer at 3000 bytes a second: the bar's current slot is the mean of the
  // sample and its empty start.
  dialog->Queue().OnStartStop();
  ASSERT_TRUE(dialog->Queue().IsRunning());
  ASSERT_NE(transfers.Last(), nullptr);
  transfers.Last()->answer.bytes = 3000;
  clock.SetMonotonicNanoseconds(clock.MonotonicNanoseconds() + 1'000'000'000);
  dialog->Queue().OnStepTimer();
  EXPECT_DOUBLE_EQ(wnd->SpeedBar()->Graph().Sample(NetworkSpeedGraph::kSamples - 1), 1500.0);
  dialog->Queue().OnStartStop();
  EXPECT_FALSE(dialog->Queue().IsRunning());
  dialog.reset();
  wnd->hide();
}

// A download that cannot reach its server: the frame shows the connection notification as its
// notification message, whose 30-second timer then releases the held panel workers (shown
// directly, nothing would ever release them and looked-up rows would wait for ever).
TEST_F(QtDownloadsInFrameTest, AConnectionErrorNotifiesThroughTheFramesTimedNotification) {
  gantrel_test::ScriptedTransfers transfers;  // the address is not scripted: it fails at once
  qt::RegisterMainWindowFactory();
  std::unique_ptr<MainFrame> frame = GetMainFrameFactory()(*app);
  auto* wnd = dynamic_cast<CWndMain*>(frame.get());
  ASSERT_NE(wnd, nullptr);
  ASSERT_TRUE(wnd->Create());
  auto dialog = std::make_unique<CDlgDownloads>(wnd, &transfers);
  dialog->setWindowFlags(Qt::Widget);
  ASSERT_TRUE(dialog->OnInitDialog());
  auto* row = new CContentLabelItem;
  row->kuid = KUID(100, 2, 0);
  row->info.name = "Station canopy";
  row->info.size = 10000;
  row->info.recordFlags = 0x02;  // enabled
  row->Checked = true;
  row->UseExtensions = true;
  URI address;
  address.Set("http://127.0.0.1/files/unreachable.cdp");
  row->SetDownloadURI(address);
  dialog->List().AddItem(row, nullptr, true);
  dialog->List().UpdateItemCount();

  EXPECT_FALSE(QtWindowing::Instance().Timers().IsSet(wnd->WindowId(), kTimerNotify));
  dialog->Queue().OnStartStop();
  dialog->Queue().OnStepTimer();
  EXPECT_FALSE(dialog->Queue().IsRunning());
  EXPECT_EQ(wnd->NotifyBar()->Band().Text(), LoadString(IDS_NOTIFY_CONNECTION_FAILED));
  EXPECT_TRUE(QtWindowing::Instance().Timers().IsSet(wnd->WindowId(), kTimerNotify))
      << "the release of the held workers is on its way";
  EXPECT_EQ(LiveNotifyTexts(), 0);
  dialog.reset();
  wnd->hide();
}

}  // namespace
