// The application object's services for the views: titles, kind texts, sizes, caption height
// and the asset lists' lock.
#include "GantrelTestEnv.h"
#include "app/CGantrelApp.h"
#include "app/DriveKind.h"
#include "app/FileDialogs.h"
#include "frame/RecordingPainter.h"
#include "lists/AssetListLock.h"
#include "panels/HomePanelAccess.h"
#include "search/HomeViewAccess.h"

#include "archives/KELArchiveTable.h"
#include "lifecycle/KUIDGenerator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using gantrel::CGantrelApp;

// Kinds 2, 11 and 13 lie among the titled ones and yet have an empty title, the same answer as for
// -1. An empty text therefore doesn't tell a column without a title from a kind outside the range.
TEST(AppServices, ColumnTitlesByKind) {
  const struct {
    int kind;
    const char* title;
  } cases[] = {{0, "Type"},  {1, "Status"},   {2, ""},     {3, "Name"},  {4, "Author ID"},
               {5, "Asset KUID"}, {6, "Installation Time"}, {7, "Modification Time"},
               {8, "Region"}, {9, "Era"},     {10, "Size"}, {11, ""},    {12, "Rating"},
               {13, ""},     {-1, ""}};
  for (const auto& c : cases) EXPECT_EQ(CGantrelApp::GetColumnTitle(c.kind), c.title) << c.kind;
}

// The function writes its text only when the keyword matches as a whole and in its exact case:
// "building" gives "Buildings", while "Building", "buildings" and the empty keyword leave the text
// alone.
TEST(AppServices, KindTextsAreExactKeywordsOnly) {
  const struct {
    const char* keyword;
    const char* text;
  } cases[] = {{"building", "Buildings"},   {"tintrytemplate", "Favorite Locos"},
               {"road", "Road"},            {"misc", "Miscellaneous"},
               {"texturenonenv", "Textures (Non-Environment)"},
               {"vehicle", "Vehicle"},      {"Building", "unchanged"},
               {"", "unchanged"},           {"buildings", "unchanged"}};
  for (const auto& c : cases) {
    // A known starting text is what makes an untouched result visible; a fresh empty string could
    // not be told from one that the call had cleared.
    std::string text = "unchanged";
    CGantrelApp::GetKindText(text, c.keyword);
    EXPECT_EQ(text, c.text) << c.keyword;
  }
}

// The unit moves up only when the value is greater than 1024, not when it reaches it: 1024 stays
// "1024.00 bytes" and 1025 becomes 1025 / 1024 = "1.00 KB". Of the negative sizes here, -1 means
// unknown, while -2 is formatted like a number.
TEST(AppServices, SizesAsText) {
  const struct {
    int64_t size;
    const char* text;
  } cases[] = {{0, "0.00 bytes"},         {1024, "1024.00 bytes"},   {1025, "1.00 KB"},
               {1536, "1.50 KB"},         {1048576, "1024.00 KB"},   {1048577, "1.00 MB"},
               {2147483647, "2.00 GB"},   {-1, "unknown"},           {-2, "-2.00 bytes"}};
  for (const auto& c : cases)
    EXPECT_EQ(CGantrelApp::FormatSize(static_cast<int32_t>(c.size)), c.text) << c.size;
  // The 64-bit form for sums; past GB the unit stays GB.
  EXPECT_EQ(CGantrelApp::FormatSize64(3LL << 30), "3.00 GB");
  // 5 * 2^40 bytes divided by 2^30 is 5120, shown in GB since no larger unit follows.
  EXPECT_EQ(CGantrelApp::FormatSize64(5LL << 40), "5120.00 GB");
  EXPECT_EQ(CGantrelApp::FormatSize64(-1), "unknown");
}

// The height is points * dpi / 72, rounded to the nearest pixel with halves going away from zero:
// 8 * 96 / 72 = 10.67 gives 11, and 3 * 12 / 72 = 0.5 gives 1. The sign is kept, so -8 points give
// -11.
TEST(AppServices, FontPixelHeights) {
  const struct {
    int points, dpi, pixels;
  } cases[] = {{8, 96, 11}, {9, 72, 9}, {10, 120, 17}, {3, 12, 1}, {0, 96, 0}, {-8, 96, -11}};
  for (const auto& c : cases) EXPECT_EQ(CGantrelApp::FontPixelHeight(c.points, c.dpi), c.pixels) << c.points;
}

// The height is 0 until it is first updated, so a view that asks earlier gets no caption space.
// Current() answers this object although the test never registers it.
TEST(AppServices, CaptionHeightFromTheSystemsSizes) {
  CGantrelApp app;
  EXPECT_EQ(app.GetCaptionHeight(), 0);
  gantrel::FakeSystemMetrics metrics;
  app.UpdateCaptionHeight(metrics);
  EXPECT_EQ(app.GetCaptionHeight(), 25);
  EXPECT_EQ(CGantrelApp::Current(), &app);
}

TEST(AppServices, AssetListLockIsRecursiveAndExcludesOtherThreads) {
  EXPECT_FALSE(gantrel::AssetListLock::HeldByThisThread());
  {
    gantrel::AssetListGuard outer;
    {
      gantrel::AssetListGuard inner;  // the same thread takes it again
    }
    EXPECT_TRUE(gantrel::AssetListLock::HeldByThisThread()) << "the outer hold stands";
    // Both start with values that the expectations below refuse, so a thread that never stored its
    // results could not pass for a good one.
    std::atomic<int> tried{-1};
    std::atomic<bool> heldThere{true};
    std::thread other([&] {
      heldThere = gantrel::AssetListLock::HeldByThisThread();
      const bool got = gantrel::AssetListLock::TryLock();
      // A lock taken here by surprise is given back, as the thread would otherwise end while
      // holding it and block the checks that follow.
      if (got) gantrel::AssetListLock::Unlock();
      tried = got ? 1 : 0;
    });
    // The join stands inside the outer guard's scope: the other thread has to make its attempt
    // while the lock is held, and it writes to locals of this block.
    other.join();
    EXPECT_EQ(tried.load(), 0);
    EXPECT_FALSE(heldThere.load()) << "another thread's hold is not its own";
  }
  EXPECT_FALSE(gantrel::AssetListLock::HeldByThisThread());
  // With both guards gone the lock is free again, so the attempt succeeds. A successful TryLock
  // counts as a hold and needs its own Unlock.
  ASSERT_TRUE(gantrel::AssetListLock::TryLock());
  EXPECT_TRUE(gantrel::AssetListLock::HeldByThisThread());
  gantrel::AssetListLock::Unlock();
  EXPECT_FALSE(gantrel::AssetListLock::HeldByThisThread());
}

// ---- user id, commands, files ----

TEST(AppServices, UserIdThroughTheKUIDGenerator) {
  // No user id yet, whatever an earlier test of the program (a log-in) left: the generator takes
  // the process's user id as its base.
  const int32_t savedUser = gLocalUserID.exchange(-1);
  KUIDGenerator::Reset();
  EXPECT_EQ(CGantrelApp::GetUserIdText(), "");  // none yet (-1)
  const struct {
    int number;
    // In these cases a negative number gets 127 as the last part of its base and a positive one
    // gets 0. The last two numbers are 2^25 and -2^25 - 1, just outside a signed 26-bit range, and
    // leave the base null.
    KUID base;
  } cases[] = {{-5, KUID(-5, 100000, 127)}, {42, KUID(42, 100000, 0)}, {33554432, KUID()}, {-33554433, KUID()}};
  for (const auto& c : cases) {
    // Without the reset, a refused number could still show the base that the case before it had
    // set, such as the one of 42.
    KUIDGenerator::Reset();
    CGantrelApp::SetUserId(c.number);
    EXPECT_EQ(KUIDGenerator::GetBaseKUID(), c.base) << c.number;
  }
  KUIDGenerator::Reset();
  CGantrelApp::SetUserId(42);
  EXPECT_EQ(CGantrelApp::GetUserIdText(), "42");
  // No reset comes before this call: a later user id replaces the one already set.
  CGantrelApp::SetUserId(-12);
  EXPECT_EQ(CGantrelApp::GetUserIdText(), "-12");
  KUIDGenerator::Reset();
  // The user id belongs to the whole process, so the value found at the start goes back for the
  // tests that run after this one.
  gLocalUserID.store(savedUser);
}

// One object plays both the view and the panel and writes to a single list, so the order of calls
// across the two interfaces can be compared as well.
class RecordingViews : public gantrel::HomeViewAccess, public gantrel::HomePanelAccess {
 public:
  std::vector<std::string> calls;
  void UpdateSelectedItems() override { calls.push_back("UpdateSelectedItems"); }
  // There is no list to hand out, so the commands tested with this object have to work without
  // one.
  const gantrel::ColumnListAccess* GetAssetList() const override { return nullptr; }
  void OnSelectAll() override { calls.push_back("OnSelectAll"); }
  void OnInvertSelection() override { calls.push_back("OnInvertSelection"); }
  void EnableSelectionNotify(bool on) override { calls.push_back(on ? "NotifyOn" : "NotifyOff"); }
  void ClearSelection() override { calls.push_back("ClearSelection"); }
  void PrepareToClose() override { calls.push_back("PrepareToClose"); }
  void PauseDependencyExpanders() override { calls.push_back("Pause"); }
  void ResumeDependencyExpanders() override { calls.push_back("Resume"); }
  void ShowSelectionDetails() override { calls.push_back("ShowSelectionDetails"); }
};

// Clearing the selection (32817) switches the notifications off around the change and shows the
// details once afterwards, instead of reacting to each item. The unknown id 32819 is reported as
// not handled and calls nothing.
TEST(AppServices, CommandsAndPanelWorkers) {
  using Calls = std::vector<std::string>;
  const struct {
    uint32_t id;
    bool handled;
    Calls calls;
  } cases[] = {{57664, true, {"about"}},
               {32816, true, {"OnSelectAll"}},
               {32817, true, {"NotifyOff", "ClearSelection", "NotifyOn", "ShowSelectionDetails"}},
               {32818, true, {"OnInvertSelection"}},
               {32819, false, {}}};
  for (const auto& c : cases) {
    CGantrelApp app;
    RecordingViews views;
    app.SetHomeView(&views);
    app.SetHomePanel(&views);
    // The about box is no view method, so it is recorded into the same list by hand to fit the
    // table's comparison.
    app.SetAboutBox([&views] { views.calls.push_back("about"); });
    EXPECT_EQ(app.OnCommand(c.id), c.handled) << c.id;
    EXPECT_EQ(views.calls, c.calls) << c.id;
  }
  CGantrelApp app;
  RecordingViews views;
  app.HoldPanelWorkers();  // nothing to pause yet
  app.SetHomePanel(&views);
  app.HoldPanelWorkers();
  app.ReleasePanelWorkers();
  // The hold made before the panel was set is not caught up later and does not keep back the
  // resume: two holds and one release give one call of each kind.
  EXPECT_EQ(views.calls, (Calls{"Pause", "Resume"}));
}

class AppFiles : public gantrel_test::GantrelEnv {};

// The path goes in as the asset's folder and comes out as the file found. When neither file exists
// the answer is false and the path keeps the folder.
TEST_F(AppFiles, ConfigFileIsTheTextOneFirstElseTheChump) {
  namespace fs = std::filesystem;
  const fs::path asset = root_ / "asset";
  fs::create_directories(asset);
  std::string path = asset.string();
  EXPECT_FALSE(CGantrelApp::FindConfigFile("", path));
  EXPECT_EQ(path, asset.string());
  std::ofstream(asset / "config.chump") << "x";
  EXPECT_TRUE(CGantrelApp::FindConfigFile("", path));
  EXPECT_EQ(path, (asset / "config.chump").string());
  std::ofstream(asset / "config.txt") << "x";
  // The earlier success replaced the folder with a file name, so it is set anew. The trailing
  // slash must not lead to a doubled separator in the result.
  path = asset.string() + "/";
  EXPECT_TRUE(CGantrelApp::FindConfigFile("", path));
  EXPECT_EQ(path, (asset / "config.txt").string());
}

TEST_F(AppFiles, DriveKindFromTheMountTableAndBlockDevices) {
  namespace fs = std::filesystem;
  gantrel::DriveProbeRoots roots{(root_ / "mounts").string(), (root_ / "block").string()};
  std::ofstream(roots.mounts) << "/dev/sda1 / ext4 rw 0 0\n"
                                 "/dev/sdb1 /media/stick vfat rw 0 0\n"
                                 "/dev/sr0 /media/disc iso9660 ro 0 0\n"
                                 "/dev/mmcblk0p1 /media/My\\040Card vfat rw 0 0\n"
                                 "tmpfs /media/stick/tmp tmpfs rw 0 0\n";
  // The flags belong to whole disks while the table names partitions: /dev/sdb1 has to lead to
  // sdb, and /dev/mmcblk0p1 to mmcblk0. The disc drive sr0 gets no flag here and still counts as
  // kind 2.
  for (const auto& [disk, removable] : {std::pair{"sda", "0"}, {"sdb", "1"}, {"mmcblk0", "1"}}) {
    fs::create_directories(root_ / "block" / disk);
    std::ofstream(root_ / "block" / disk / "removable") << removable << "\n";
  }
  // The deepest mount point that holds the path decides, compared by whole folder names:
  // "/media/stickier" is not below "/media/stick", and "/media/stick/tmp" belongs to the tmpfs
  // mounted there. The "\040" of the table stands for the blank in "My Card".
  const struct {
    const char* path;
    int kind;
  } cases[] = {{"/home/user/a.zala", 1},         {"/media/stick/a.zala", 2},  {"/media/stickier/a.zala", 1},
               {"/media/disc/x/a.zala", 2},      {"/media/My Card/a.zala", 2}, {"/media/stick/tmp/a.zala", 1},
               {"relative.zala", 1}};
  for (const auto& c : cases) EXPECT_EQ(gantrel::GetDriveKind(c.path, roots), c.kind) << c.path;
  // When the mount table can't be read, the answer is the ordinary kind 1.
  EXPECT_EQ(gantrel::GetDriveKind("/x", {(root_ / "none").string(), roots.sysBlock}), 1);
}

// ---- user archives ----

std::vector<uint8_t> ArchiveBytes(uint32_t archiveID) {
  std::vector<uint8_t> bytes = {'c', 'r', 'a', 'k', 0, 0, 0, 0, 24, 0, 0, 0};
  // The id is stored low byte first: 0x1111 becomes 11 11 00 00.
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(archiveID >> (8 * i)));
  bytes.insert(bytes.end(), 8, 0xFF);  // the null KUID ends the entries
  return bytes;
}

class AppArchives : public gantrel_test::GantrelEnv {
 protected:
  // The archive table outlives a single test. It is emptied before the base class deletes the
  // folder with the archive files, and the next test can again count positions from 1.
  void TearDown() override {
    KELGetArchiveTable().Clear();
    GantrelEnv::TearDown();
  }
  // The stream is a temporary that closes at the end of its statement, so the file is complete
  // when its path is returned.
  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::string path = (root_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
};

// AddArchive counts positions from 1 and GetArchiveAt from 0, so "Trains", added at position 2, is
// read back at index 1. Adding the same file again gives its old position.
TEST_F(AppArchives, AddingGivesThePositionOfTheFirstOfThatName) {
  const std::string first = Write("Trains.zala", ArchiveBytes(0x1111));
  const std::string other = Write("Other.zala", ArchiveBytes(0x2222));
  EXPECT_EQ(CGantrelApp::AddArchive(other), 1);
  EXPECT_EQ(CGantrelApp::AddArchive(first), 2);
  EXPECT_EQ(CGantrelApp::AddArchive(first), 2);
  const std::string copy = Write("TRAINS.zala", ArchiveBytes(0x3333));
  EXPECT_EQ(CGantrelApp::AddArchive(copy), 2);  // the name, without case, of the first
  ASSERT_NE(CGantrelApp::GetArchiveAt(1), nullptr);
  EXPECT_STREQ(static_cast<const char*>(CGantrelApp::GetArchiveAt(1)->GetName()), "Trains");
  uint32_t drive = 0;
  std::string where;
  CGantrelApp::GetArchiveAt(1)->GetArchiveFile(drive, where);
  // The entry still points to the first file, although the later one differs from it only in the
  // case of its name.
  EXPECT_EQ(where, first);
  EXPECT_EQ(CGantrelApp::GetArchiveAt(3), nullptr);

  // A missing file and one that is no archive both give -1.
  EXPECT_EQ(CGantrelApp::AddArchive((root_ / "missing.zala").string()), -1);
  EXPECT_EQ(CGantrelApp::AddArchive(Write("text.zala", {'n', 'o', 'p', 'e'})), -1);
}

TEST_F(AppArchives, LocatingAsksUntilTheRightFileOrCancel) {
  const std::string right = Write("moved.zala", ArchiveBytes(0x4444));
  const std::string wrong = Write("wrong.zala", ArchiveBytes(0x5555));
  // This entry carries the id 0x4444, which the located file has to match; its own name and place
  // on disk don't matter.
  ASSERT_EQ(CGantrelApp::AddArchive(right), 1);
  KELArchiveIndex& index = *CGantrelApp::GetArchiveAt(0);

  gantrel::ScriptedFileDialogs dialogs;
  // Each answer is one round of the dialog: a file that isn't there, an archive with another id,
  // then the right one. The first two cost one message each, and the third ends the loop.
  dialogs.answers = {{(root_ / "gone.zala").string()}, {wrong}, {right}};
  std::string name = "Old", path = "/old/place/Old.zala";
  EXPECT_TRUE(CGantrelApp::LocateArchive(name, path, index, dialogs));
  EXPECT_EQ(path, right);
  EXPECT_EQ(name, "moved");
  ASSERT_EQ(gantrel_test::MessageBoxes().size(), 2u);
  EXPECT_EQ(gantrel_test::MessageBoxes()[0].text, "File not found, or access denied.");
  EXPECT_EQ(gantrel_test::MessageBoxes()[1].text, "'" + wrong +
                                                       "' is not the same file as the original '/old/place/Old.zala' "
                                                       "file.\nPlease locate the file again.");
  ASSERT_EQ(dialogs.requests.size(), 3u);
  // The third request still offers the original path, not the wrong file chosen just before.
  EXPECT_EQ(dialogs.requests[2].fileName, "/old/place/Old.zala");
  uint32_t drive = 0;
  std::string where;
  index.GetArchiveFile(drive, where);
  EXPECT_EQ(where, right);

  // An empty answer is a cancel: the call returns false and clears the path, even though it held a
  // good one.
  dialogs.answers = {{}};
  EXPECT_FALSE(CGantrelApp::LocateArchive(name, path, index, dialogs));
  EXPECT_EQ(path, "");
}
