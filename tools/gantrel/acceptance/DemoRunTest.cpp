// The demonstration installation, and the program run as a whole on a fresh one: offscreen, it
// fills its first asset list, keeps a picture of it, closes as Exit does and leaves the files a
// first run writes; a second run reaches the same list from the index it wrote. A user who has
// chosen the thumbnail view sees the demo's own previews there.
#include "DemoPictures.h"
#include "DemoTestSupport.h"
#include "app/AppProfile.h"
#include "frame/WindowPlacement.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using gantrel_test::ReadFile;

class DemoRun : public gantrel_test::DemoInstallation {
 protected:
  void SetUp() override {
    DemoInstallation::SetUp();
    // A short folder: the single-instance socket lives below the demo's run-time folder, and
    // local socket paths are short.
    char folder[] = "/tmp/zdXXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    short_ = folder;
    demo_ = short_ / "demo";
    ASSERT_EQ(Make(demo_), "");
  }
  void TearDown() override {
    std::error_code ec;
    if (!short_.empty()) fs::remove_all(short_, ec);
    DemoInstallation::TearDown();
  }
  // Runs zal offscreen in the demo with the first-list switch; its exit code, -1 when it had to
  // be ended (with whatever it started) or a signal ended it. Standard output goes to out_. With
  // `endAtLogOut` the switch is left out and the program is sent SIGTERM, as logging out does,
  // once its engine runs.
  int Run(bool endAtLogOut = false) {
    const std::string outFile = (root_ / "stdout.txt").string(), errFile = (root_ / "stderr.txt").string();
    std::vector<std::string> env = {"ZAL_REGISTRY_DIR=" + (demo_ / "registry").string(),
                                    "XDG_CONFIG_HOME=" + (demo_ / "xdg/config").string(),
                                    "XDG_DATA_HOME=" + (demo_ / "xdg/data").string(),
                                    "XDG_RUNTIME_DIR=" + (demo_ / "xdg/runtime").string(),
                                    "ZAL_IPC_NAMESPACE=" + std::string(std::getenv("ZAL_IPC_NAMESPACE")),
                                    "QT_QPA_PLATFORM=offscreen"};
    if (!endAtLogOut) env.push_back("ZAL_FIRST_LIST_PNG=" + Picture().string());
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      if (name != "DISPLAY" && name != "WAYLAND_DISPLAY" && name.rfind("ZAL_", 0) != 0 && name.rfind("XDG_", 0) != 0 &&
          name != "QT_QPA_PLATFORM")
        env.push_back(entry);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, demo_.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = {const_cast<char*>(GANTREL_ZAL), nullptr};
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    // In a process group of its own, so that what it starts (the fatal-error report) goes with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, GANTREL_ZAL, &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    // The program gives up by itself after a minute; past that it is ended here.
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    if (endAtLogOut) {
      while (ReadFile(demo_ / "ZalvoryLog.txt").rfind("Brov v", 0) != 0 && ::waitpid(pid, &status, WNOHANG) == 0 &&
             std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ::kill(pid, SIGTERM);
    }
    while (::waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        // Ended with everything it started: no program of the run is left behind.
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        out_ = ReadFile(outFile);
        err_ = ReadFile(errFile);
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    out_ = ReadFile(outFile);
    err_ = ReadFile(errFile);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path Picture() const { return demo_ / "first-list.png"; }

  fs::path short_, demo_;
  std::string out_, err_;
};

TEST_F(DemoRun, FirstRunShowsTheNineAssetsUnderAllAndASecondRunReadsTheIndex) {
  ASSERT_EQ(Run(), 0) << out_ << err_;
  EXPECT_NE(out_.find("first list: 9 rows\n"), std::string::npos) << out_ << err_;

  // What a first run leaves: the index below the simulator, the user settings, the default
  // filters with "All" chosen, the frame's placement and the engine's log.
  const fs::path sim = demo_ / "ferrox";
  EXPECT_TRUE(fs::is_regular_file(sim / "assets.tdx"));
  // Engine paths name folders without regard to case; the database made "settings" first.
  bool userSettings = false;
  for (const auto& entry : fs::directory_iterator(sim))
    if (QString::fromStdString(entry.path().filename().string()).compare("Settings", Qt::CaseInsensitive) == 0)
      userSettings = userSettings || fs::is_regular_file(entry.path() / "userd.txt");
  EXPECT_TRUE(userSettings);
  ::setenv("ZAL_REGISTRY_DIR", (demo_ / "registry").c_str(), 1);
  // The twelve built-in filters, then the search panel's rows, stored as "Current Search" when
  // the panel closes.
  EXPECT_EQ(gantrel::AppProfile::GetInt("Filters", "FilterCount", -1), 13);
  EXPECT_EQ(gantrel::AppProfile::GetString("Filters\\Filter12", "FilterName", ""), "Current Search");
  // "All" is chosen; when the first search was still pending as the panel loaded it, the
  // retry applies it as the current search, which is then chosen with All's criteria.
  const int chosenIndex = gantrel::AppProfile::GetInt("Filters", "LastFilterIndex", -1);
  const std::string chosen = "Filters\\Filter" + std::to_string(chosenIndex);
  const std::string chosenName = gantrel::AppProfile::GetString(chosen.c_str(), "FilterName", "");
  EXPECT_TRUE(chosenName == "All" || chosenName == "Current Search") << chosenName;
  EXPECT_EQ(gantrel::AppProfile::GetString("Filters\\Filter0", "FilterName", ""), "All");
  for (const char* key : {"FilterPrimary0", "FilterSecondary0"})
    EXPECT_EQ(gantrel::AppProfile::GetString(chosen.c_str(), key, "?"),
              gantrel::AppProfile::GetString("Filters\\Filter0", key, "?")) << key;
  for (const char* key : {"FilterCount", "FilterNot0"})
    EXPECT_EQ(gantrel::AppProfile::GetInt(chosen.c_str(), key, -1),
              gantrel::AppProfile::GetInt("Filters\\Filter0", key, -1)) << key;
  gantrel::WindowPlacement placement;
  ASSERT_TRUE(gantrel::ParseWindowPos(gantrel::AppProfile::GetString("Settings\\Window", "WindowPos", ""), placement));
  const std::string engineLog = ReadFile(demo_ / "ZalvoryLog.txt");
  EXPECT_EQ(engineLog.rfind("Brov v", 0), 0u);
  // The log is buffered; leaving closes it, so the run's lines and the closing line are there.
  EXPECT_NE(engineLog.find("End.\r\n"), std::string::npos) << engineLog;
  // The validation library started and every material of the previews loaded. The engine's
  // lines are echoed on standard error too.
  EXPECT_EQ(engineLog.find("Unable to load"), std::string::npos) << engineLog;
  EXPECT_EQ(err_.find("Unable to load"), std::string::npos) << err_;

  // The picture: the frame's size, with more than a few colours (rows and tabs drawn). It is
  // looked at as the acceptance picture, never compared by pixels.
  QImage picture(QString::fromStdString(Picture().string()));
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.width(), placement.normal.Width());
  EXPECT_EQ(picture.height(), placement.normal.Height());
  std::set<QRgb> colours;
  for (int y = 0; y < picture.height(); y += 3)
    for (int x = 0; x < picture.width(); x += 3) colours.insert(picture.pixel(x, y));
  EXPECT_GT(colours.size(), 16u);

  // Again on the same folder: the index is read, and the same list comes.
  fs::remove(Picture());
  ASSERT_EQ(Run(), 0) << out_ << err_;
  EXPECT_NE(out_.find("first list: 9 rows\n"), std::string::npos) << out_ << err_;
  EXPECT_TRUE(fs::is_regular_file(Picture()));
}

// Logging out ends the program with SIGTERM: it closes as its close box does, so the list's
// sort and the window's placement are saved, the engine's log is closed and the exit is clean.
TEST_F(DemoRun, EndedByLoggingOutTheProgramSavesWhatAClosesSaves) {
  ASSERT_EQ(Run(true), 0) << out_ << err_;
  ::setenv("ZAL_REGISTRY_DIR", (demo_ / "registry").c_str(), 1);
  EXPECT_EQ(gantrel::AppProfile::GetInt("Settings\\Columns", "SortColumn", -1), 3);
  EXPECT_EQ(gantrel::AppProfile::GetInt("Settings\\Columns", "Ascending", -1), 1);
  gantrel::WindowPlacement placement;
  EXPECT_TRUE(gantrel::ParseWindowPos(gantrel::AppProfile::GetString("Settings\\Window", "WindowPos", ""), placement));
  EXPECT_NE(ReadFile(demo_ / "ZalvoryLog.txt").find("End.\r\n"), std::string::npos);
}

// The pixels of the picture within a few steps of the colour (the previews are scaled and some
// are JPEG images).
int PixelsNear(const QImage& picture, QRgb colour) {
  int count = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      const QRgb p = picture.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) <= 6 && std::abs(qGreen(p) - qGreen(colour)) <= 6 &&
          std::abs(qBlue(p) - qBlue(colour)) <= 6)
        ++count;
    }
  return count;
}

TEST_F(DemoRun, TheFirstThumbnailViewShowsTheDemosOwnPreviews) {
  // A first run, then the thumbnail view chosen as the view the list starts in, as the settings
  // dialog stores it: the next run's first list is the thumbnail view at the frame's default size.
  ASSERT_EQ(Run(), 0) << out_ << err_;
  ::setenv("ZAL_REGISTRY_DIR", (demo_ / "registry").c_str(), 1);
  gantrel::AppProfile::WriteInt("Settings\\Misc", "DefaultView", 1);
  fs::remove(Picture());
  ASSERT_EQ(Run(), 0) << out_ << err_;
  EXPECT_NE(out_.find("first list: 9 rows\n"), std::string::npos) << out_ << err_;
  QImage picture(QString::fromStdString(Picture().string()));
  ASSERT_FALSE(picture.isNull());
  // Every demo thumbnail shows its asset under one sky, which neither the placeholder nor the
  // program's own pictures use: the cells in view show previews, not the placeholder. One
  // preview's sky covers some 26000 pixels.
  const int sky = PixelsNear(picture, fixtures::kDemoSky);
  EXPECT_GT(sky, 10000) << Picture();
}

}  // namespace
