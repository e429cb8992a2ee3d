// The downloads panel's dialog on screen: made through the panel factory with its list's
// dependency worker, a download under way with progress, speed and banner, stopped by its
// button.
// The core's and the database's headers come before Qt's.
#include "DownloadsTestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "CDlgDownloads.h"
#include "CListCtrlAssetsPanel.h"
#include "CQRLBannerDownloader.h"
#include "HostedPanelDialog.h"
#include "PanelDialogFactories.h"
#include "QtAdapters.h"
#include "QtTestSupport.h"

namespace {

using namespace gantrel;
using namespace gantrel::qt;
namespace fs = std::filesystem;

// Drives the downloads dialog through its real widgets. One test has the panel factory make the
// dialog and deletes it again; the other fills the list by hand, presses the start button, raises
// the byte count of a scripted transfer by the clock while the event loop runs, and presses the
// same button to stop. Both find their registry folder through ZAL_REGISTRY_DIR, which is set
// before a dialog exists.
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
  dialog->PauseExpander();
  dialog->ResumeExpander();
  delete dialog->Window();  // stops the banner worker and the list's worker
}

TEST_F(QtDownloadsTest, ADownloadUnderWayShowsProgressSpeedAndBanner) {
  gantrel_test::ScriptedTransfers transfers;
  const fs::path banner = root / "served" / "banner.jpg";
  gantrel_test::WriteFile(banner, gantrel_test::JpegBytes(516, 96));
  transfers.Script("http://127.0.0.1/Banners/b.jpg", {banner.string(), 0, false, 0});
  // Names no file to serve: the test moves this transfer's byte count itself, further down.
  transfers.Script("http://127.0.0.1/files/b.cdp", {"", 0, true, 0});

  // Declared after `transfers`, so it is destroyed first and its pointer to them stays valid.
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
    // The rows get b.cdp, c.cdp and d.cdp; only the first is scripted, as the test stops during
    // the first download.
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
  // Three rows of 400000 bytes make 1200000, and divided by 1048576 that is 1.14 MB.
  dialog.SetSummaryText("3 items, 1.14 MB");
  dialog.Queue().SetState(0);
  auto* start = qobject_cast<QPushButton*>(FindControl(&dialog, CDlgDownloads::kStart));
  ASSERT_NE(start, nullptr);
  EXPECT_TRUE(start->isEnabled());
  start->click();
  ASSERT_TRUE(dialog.Queue().IsRunning());
  EXPECT_EQ(start->text().toStdString(), "&Stop");

  // Bytes arrive while the step timer polls; the banner worker fetches the banner meanwhile.
  uint32_t bytes = 0;
  QElapsedTimer clock;
  clock.start();
  auto* speed = qobject_cast<QLabel*>(FindControl(&dialog, CDlgDownloads::kSpeedValue));
  ASSERT_NE(speed, nullptr);
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] {
    // Milliseconds times 100 gives 150000 bytes after 1.5 seconds, where the wait can end. The cap
    // of 180000 keeps the 400000-byte file unfinished: 0.375 to 0.45 of it, inside the limits
    // checked below.
    bytes = std::min<uint32_t>(static_cast<uint32_t>(clock.elapsed()) * 100, 180000);  // 100 KB a second
    // There may be no transfer yet in the first rounds, so the pointer is tested each time.
    if (auto* open = transfers.Last()) open->answer.bytes = bytes;
    return speed->text() != "0.00 KBps" && bytes >= 150000;
  }));
  ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] {
    // Called by hand in every round, so the banner shows as soon as its worker has delivered it,
    // without waiting for a timer.
    dialog.Queue().OnBannerTimer();
    auto* picture = qobject_cast<QLabel*>(FindControl(&dialog, CDlgDownloads::kBanner));
    return picture && picture->isVisible();
  }));
  QApplication::processEvents();
  auto* state = qobject_cast<QLabel*>(FindControl(&dialog, CDlgDownloads::kStateText));
  EXPECT_EQ(state->text().toStdString(), "DOWNLOADING");
  EXPECT_TRUE(speed->isVisible());
  const CContentLabelItem* current = dialog.List().GetItem(0);
  EXPECT_GT(current->PctDoneAmount, 0.3f);
  EXPECT_LT(current->PctDoneAmount, 0.5f);
  const QImage shot = dialog.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString(BROV_TEST_BINARY_DIR) + "/gantrel-downloads.png"));

  // The button reads "&Stop" by now, so this click ends the run.
  start->click();
  EXPECT_FALSE(dialog.Queue().IsRunning());
  EXPECT_EQ(current->ExtraOptions, kRowFailed);
  EXPECT_TRUE(current->Checked);
  EXPECT_EQ(state->text().toStdString(), "IDLE");
  // Checked while the dialog still lives, so it is the stop and not the destructor that must have
  // closed the transfers.
  EXPECT_EQ(transfers.openCount.load(), 0);
}

}  // namespace
