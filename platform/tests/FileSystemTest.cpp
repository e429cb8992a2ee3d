#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/CodePage.h"

namespace {

class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = ::testing::TempDir() + "fs-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(root);
    ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  void Touch(const std::string& rel, const std::string& content = "x") {
    std::ofstream(root + "/" + rel) << content;
  }
  // Names enough in a folder (below the root) for the resolver to keep it: it reads a small
  // one at each question.
  void Crowd(const std::string& rel) {
    for (int i = 0; i < kCrowd; ++i) Touch(rel + "/crowd " + std::to_string(i));
  }
  void Uncrowd(const std::string& rel) {
    for (int i = 0; i < kCrowd; ++i) std::filesystem::remove(root + "/" + rel + "/crowd " + std::to_string(i));
  }
  static constexpr int kCrowd = 150;
  std::string root;
};

}  // namespace

TEST_F(FileSystemTest, ResolvesWithoutRegardToCase) {
  ASSERT_EQ(::mkdir((root + "/Data").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/Data/Sub").c_str(), 0755), 0);
  Touch("Data/Sub/File.TXT", "hello");
  const std::string expected = root + "/Data/Sub/File.TXT";
  EXPECT_EQ(platform::ResolvePath((root + "/data\\SUB/file.txt").c_str()), expected);
  // A new last component is kept as written.
  EXPECT_EQ(platform::ResolvePath((root + "/data/sub/New.txt").c_str()), root + "/Data/Sub/New.txt");
  // Below a missing folder everything stays as written.
  EXPECT_EQ(platform::ResolvePath((root + "/nope/X/y").c_str()), root + "/nope/X/y");
  // Exact name wins over another case; otherwise the first in sorted order.
  Touch("a.txt");
  Touch("A.txt");
  EXPECT_EQ(platform::ResolvePath((root + "/a.txt").c_str()), root + "/a.txt");
  EXPECT_EQ(platform::ResolvePath((root + "/a.TXT").c_str()), root + "/A.txt");
  // A drive letter means the root.
  EXPECT_EQ(platform::ResolvePath(("c:" + root + "/DATA").c_str()), root + "/Data");
  // Code-page names meet UTF-8 names on disk.
  Touch("\xC3\x84rger.txt");  // "Ärger" in UTF-8
  EXPECT_EQ(platform::ResolvePath((root + "/\xE4rger.txt").c_str()), root + "/\xC3\x84rger.txt");
}

TEST_F(FileSystemTest, ListingIsSortedAndDoesNotFollowLinks) {
  Touch("b.txt");
  Touch("B.txt");
  Touch("a.txt");
  ASSERT_EQ(::mkdir((root + "/Cdir").c_str(), 0755), 0);
  ASSERT_EQ(::symlink((root + "/Cdir").c_str(), (root + "/link").c_str()), 0);
  ASSERT_EQ(::chmod((root + "/a.txt").c_str(), 0444), 0);
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root.c_str(), entries));
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, "a.txt");
  EXPECT_EQ(entries[0].info.attrib, platform::kAttribReadOnly);
  EXPECT_EQ(entries[1].name, "B.txt");  // bytes break the tie
  EXPECT_EQ(entries[2].name, "b.txt");
  EXPECT_EQ(entries[3].name, "Cdir");
  EXPECT_EQ(entries[3].info.attrib, platform::kAttribDirectory);
  EXPECT_EQ(entries[4].name, "link");
  EXPECT_EQ(entries[4].info.attrib & platform::kAttribDirectory, 0);
}

// A folder's identity follows links: a link to a folder, a link to that link and the folder
// itself under another case are the one folder; a link to a file, a broken link and a missing
// name are no folder.
TEST_F(FileSystemTest, FolderIdentityFollowsLinks) {
  ASSERT_EQ(::mkdir((root + "/Real").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/Other").c_str(), 0755), 0);
  Touch("file.txt");
  ASSERT_EQ(::symlink((root + "/Real").c_str(), (root + "/toReal").c_str()), 0);
  ASSERT_EQ(::symlink("toReal", (root + "/toLink").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/file.txt").c_str(), (root + "/toFile").c_str()), 0);
  ASSERT_EQ(::symlink((root + "/gone").c_str(), (root + "/broken").c_str()), 0);
  platform::FolderIdentity real, other;
  ASSERT_TRUE(platform::GetFolderIdentity((root + "/Real").c_str(), real));
  ASSERT_TRUE(platform::GetFolderIdentity((root + "/Other").c_str(), other));
  EXPECT_FALSE(real == other);
  for (const char* same : {"/toReal", "/toLink", "/REAL"}) {
    SCOPED_TRACE(same);
    platform::FolderIdentity id;
    ASSERT_TRUE(platform::GetFolderIdentity((root + same).c_str(), id));
    EXPECT_TRUE(id == real);
  }
  for (const char* none : {"/toFile", "/broken", "/file.txt", "/missing"}) {
    SCOPED_TRACE(none);
    platform::FolderIdentity id;
    EXPECT_FALSE(platform::GetFolderIdentity((root + none).c_str(), id));
  }
}

TEST_F(FileSystemTest, RenameNeverReplaces) {
  Touch("one.txt", "1");
  Touch("two.txt", "2");
  EXPECT_FALSE(platform::RenameFile((root + "/one.txt").c_str(), (root + "/TWO.txt").c_str()));
  EXPECT_TRUE(platform::RenameFile((root + "/one.txt").c_str(), (root + "/three.txt").c_str()));
  EXPECT_TRUE(platform::PathExists((root + "/three.txt").c_str()));
  // Only the case changes: allowed.
  EXPECT_TRUE(platform::RenameFile((root + "/three.txt").c_str(), (root + "/Three.TXT").c_str()));
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root.c_str(), entries));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "Three.TXT");
  EXPECT_FALSE(platform::RenameFile((root + "/missing").c_str(), (root + "/x").c_str()));
}

TEST_F(FileSystemTest, ReplaceFileTakesTheNameOfAFileButNotOfAFolder) {
  Touch("new.tmp", "new");
  Touch("Index.dat", "old");
  EXPECT_TRUE(platform::ReplaceFile((root + "/new.tmp").c_str(), (root + "/index.DAT").c_str()));
  EXPECT_FALSE(platform::PathExists((root + "/new.tmp").c_str()));
  std::vector<platform::DirEntry> entries;
  ASSERT_TRUE(platform::ListDirectory(root.c_str(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "Index.dat");  // the existing name is kept
  EXPECT_EQ(entries[0].info.size, 3u);
  Touch("second.tmp", "2");
  EXPECT_TRUE(platform::ReplaceFile((root + "/second.tmp").c_str(), (root + "/fresh.dat").c_str()));
  EXPECT_TRUE(platform::PathExists((root + "/fresh.dat").c_str()));
  // A folder in the way (even an empty one) stays, and so does the source.
  Touch("third.tmp", "3");
  ASSERT_TRUE(platform::MakeDirectory((root + "/folder").c_str()));
  EXPECT_FALSE(platform::ReplaceFile((root + "/third.tmp").c_str(), (root + "/folder").c_str()));
  EXPECT_TRUE(platform::PathExists((root + "/third.tmp").c_str()));
  EXPECT_FALSE(platform::ReplaceFile((root + "/missing").c_str(), (root + "/x").c_str()));
  EXPECT_TRUE(platform::SyncDirectory(root.c_str()));
  EXPECT_FALSE(platform::SyncDirectory((root + "/missing").c_str()));
}

TEST_F(FileSystemTest, ShareModesHoldBetweenOpens) {
  Touch("f.txt");
  const std::string f = root + "/f.txt";
  int r1 = platform::OpenFile(f.c_str(), O_RDONLY, platform::Share::Read);
  int r2 = platform::OpenFile(f.c_str(), O_RDONLY, platform::Share::Read);
  EXPECT_GE(r1, 0);
  EXPECT_GE(r2, 0);
  errno = 0;
  EXPECT_EQ(platform::OpenFile(f.c_str(), O_RDWR | O_TRUNC, platform::Share::Exclusive), -1);
  EXPECT_EQ(errno, ENOENT);
  platform::CloseFile(r1);
  platform::CloseFile(r2);
  // The refused writer did not truncate.
  std::ifstream in(f);
  std::string s;
  in >> s;
  EXPECT_EQ(s, "x");
  int w = platform::OpenFile(f.c_str(), O_RDWR, platform::Share::Exclusive);
  EXPECT_GE(w, 0);
  EXPECT_EQ(platform::OpenFile(f.c_str(), O_RDONLY, platform::Share::Read), -1);
  platform::CloseFile(w);
}

TEST_F(FileSystemTest, TemporaryFilesAreExclusiveAndPrivate) {
  std::string t1, t2;
  const std::string beside = root + "/target.txt";
  int a = platform::CreateTempFileBeside(beside.c_str(), t1);
  int b = platform::CreateTempFileBeside(beside.c_str(), t2);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(t1, t2);
  EXPECT_EQ(t1.rfind(root + "/", 0), 0u);
  char expectedPrefix[16];
  std::snprintf(expectedPrefix, sizeof expectedPrefix, "%08X.T", static_cast<unsigned>(::getpid()));
  EXPECT_NE(t1.find(expectedPrefix), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(t1.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ::close(a);
  ::close(b);
}

TEST_F(FileSystemTest, ATemporaryFileTakesTheModeOfTheFileItReplaces) {
  const mode_t mask = ::umask(022);  // the test's own mask, restored below
  struct Case {
    const char* name;
    int existing;  // -1: no file yet
    unsigned expected;
  } const cases[] = {{"shared.txt", 0644, 0644}, {"group.txt", 0640, 0640}, {"odd.txt", 0604, 0604},
                     {"new.txt", -1, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = root + "/" + c.name;
    if (c.existing >= 0) {
      Touch(c.name);
      ASSERT_EQ(::chmod(target.c_str(), mode_t(c.existing)), 0);
    }
    std::string temp;
    const int fd = platform::CreateTempFileBeside(target.c_str(), temp);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(platform::TakeModeOf(fd, target.c_str()));
    struct stat st;
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected);
    ::close(fd);
  }
  ::umask(mask);
}

TEST_F(FileSystemTest, ReadOnlyIsTheOwnerWriteBit) {
  Touch("r.txt");
  const std::string f = root + "/r.txt";
  platform::FileInfo info;
  ASSERT_TRUE(platform::SetReadOnly(f.c_str(), true));
  ASSERT_TRUE(platform::GetFileInfo(f.c_str(), info));
  EXPECT_EQ(info.attrib, platform::kAttribReadOnly);
  ASSERT_TRUE(platform::SetReadOnly(f.c_str(), false));
  ASSERT_TRUE(platform::GetFileInfo(f.c_str(), info));
  EXPECT_EQ(info.attrib, 0);
  EXPECT_FALSE(platform::DeleteFile(root.c_str()));  // folders are not files
  EXPECT_TRUE(platform::DeleteFile(f.c_str()));
  EXPECT_FALSE(platform::PathExists(f.c_str()));
}

TEST_F(FileSystemTest, ResolvesEachKindOfComponentAsBefore) {
  ASSERT_EQ(::mkdir((root + "/Data").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/Data/Sub").c_str(), 0755), 0);
  Touch("Data/Sub/File.TXT");
  Touch("Data/note.txt");
  Touch("Data/Sub/b.txt");
  Touch("Data/Sub/B.txt");
  Touch("Data/Sub/\xC3\xA9t\xC3\xA9.txt");  // "été" in UTF-8
  Crowd("Data");
  Crowd("Data/Sub");
  struct Case {
    const char* written;  // below the root
    const char* expected;
  } const cases[] = {
      {"/Data/Sub/File.TXT", "/Data/Sub/File.TXT"},       // as written
      {"/data/sub/file.txt", "/Data/Sub/File.TXT"},       // each component found without case
      {"/DATA/Sub/", "/Data/Sub"},                        // a trailing separator
      {"/data/./sub/../SUB/file.txt", "/Data/./Sub/../Sub/File.TXT"},  // dots kept as written
      {"/data/note.txt/x", "/Data/note.txt/x"},           // below a file nothing is found
      {"/data/missing/SUB/file.txt", "/Data/missing/SUB/file.txt"},  // below a missing folder
      {"/data/sub/B.TXT", "/Data/Sub/B.txt"},             // several match: least in byte order
      {"/data/sub/b.txt", "/Data/Sub/b.txt"},             // the exact name first
      {"/data/sub/\xC9T\xC9.TXT", "/Data/Sub/\xC3\xA9t\xC3\xA9.txt"},  // code-page capitals
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    // Twice: the second answer comes from what the first kept.
    EXPECT_EQ(platform::ResolvePath((root + c.written).c_str()), root + c.expected);
    EXPECT_EQ(platform::ResolvePath((root + c.written).c_str()), root + c.expected);
  }
  // Relative names stay relative, also after the current folder changes.
  char* saved = ::getcwd(nullptr, 0);
  ASSERT_NE(saved, nullptr);
  ASSERT_TRUE(platform::ChangeDirectory((root + "/DATA").c_str()));
  EXPECT_EQ(platform::ResolvePath("SUB\\FILE.txt"), "Sub/File.TXT");
  EXPECT_EQ(platform::ResolvePath("NOTE.txt"), "note.txt");
  ASSERT_TRUE(platform::ChangeDirectory("sub"));
  EXPECT_EQ(platform::ResolvePath("NOTE.txt"), "NOTE.txt");
  EXPECT_EQ(platform::ResolvePath("file.txt"), "File.TXT");
  EXPECT_EQ(::chdir(saved), 0);
  std::free(saved);
}

// Changes made beside the layer (another program's, or this one's through plain calls), each
// asked for at once after it, within the same tick of the file system's clock.
TEST_F(FileSystemTest, SeesNamesOthersCreateRenameAndDelete) {
  const std::string dir = root + "/Folder";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  Crowd("Folder");
  auto resolve = [&](const std::string& name) { return platform::ResolvePath((dir + "/" + name).c_str()); };
  auto entry = [&](const std::string& name) { return dir + "/" + name; };
  EXPECT_EQ(resolve("NEW.TXT"), entry("NEW.TXT"));  // missing: the folder's names are kept
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    const int fd = ::open(entry("New.txt").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_EQ(resolve("NEW.TXT"), entry("New.txt"));
    ASSERT_EQ(::rename(entry("New.txt").c_str(), entry("Renamed.txt").c_str()), 0);
    EXPECT_EQ(resolve("new.txt"), entry("new.txt"));
    EXPECT_EQ(resolve("RENAMED.TXT"), entry("Renamed.txt"));
    ASSERT_EQ(::mkdir(entry("Sub Folder").c_str(), 0755), 0);
    EXPECT_EQ(resolve("sub folder/x"), entry("Sub Folder/x"));
    ASSERT_EQ(::rmdir(entry("Sub Folder").c_str()), 0);
    EXPECT_EQ(resolve("sub folder"), entry("sub folder"));
    // A second name of the same letters: the least in byte order wins, and the other is
    // found again when it goes.
    Touch("Folder/RENAMED.txt");
    EXPECT_EQ(resolve("renamed.TXT"), entry("RENAMED.txt"));
    ASSERT_EQ(::unlink(entry("RENAMED.txt").c_str()), 0);
    EXPECT_EQ(resolve("renamed.TXT"), entry("Renamed.txt"));
    ASSERT_EQ(::unlink(entry("Renamed.txt").c_str()), 0);
    EXPECT_EQ(resolve("renamed.TXT"), entry("renamed.TXT"));
  }
}

TEST_F(FileSystemTest, SeesItsOwnChanges) {
  const std::string dir = root + "/Folder";
  ASSERT_TRUE(platform::MakeDirectory(dir.c_str()));
  Crowd("Folder");
  auto resolve = [&](const std::string& name) { return platform::ResolvePath((dir + "/" + name).c_str()); };
  auto entry = [&](const std::string& name) { return dir + "/" + name; };
  EXPECT_EQ(resolve("A"), entry("A"));
  EXPECT_EQ(resolve("A"), entry("A"));
  ASSERT_TRUE(platform::MakeDirectory(entry("Edit 1").c_str()));
  Crowd("Folder/Edit 1");
  EXPECT_EQ(resolve("EDIT 1"), entry("Edit 1"));
  EXPECT_EQ(resolve("EDIT 1/X"), entry("Edit 1/X"));
  EXPECT_EQ(resolve("EDIT 1/X"), entry("Edit 1/X"));
  const int fd = platform::OpenFile(entry("edit 1/Config.txt").c_str(), O_CREAT | O_RDWR, platform::Share::Exclusive);
  ASSERT_GE(fd, 0);
  platform::CloseFile(fd);
  EXPECT_EQ(resolve("EDIT 1/CONFIG.TXT"), entry("Edit 1/Config.txt"));
  ASSERT_TRUE(platform::RenameFile(entry("edit 1/config.txt").c_str(), entry("edit 1/Moved.txt").c_str()));
  EXPECT_EQ(resolve("EDIT 1/CONFIG.TXT"), entry("Edit 1/CONFIG.TXT"));
  EXPECT_EQ(resolve("EDIT 1/MOVED.TXT"), entry("Edit 1/Moved.txt"));
  std::string temp;
  const int tfd = platform::CreateTempFileBeside(entry("edit 1/moved.txt").c_str(), temp);
  ASSERT_GE(tfd, 0);
  ::close(tfd);
  ASSERT_TRUE(platform::ReplaceFile(temp.c_str(), entry("EDIT 1/Fresh.txt").c_str()));
  EXPECT_EQ(resolve("edit 1/FRESH.txt"), entry("Edit 1/Fresh.txt"));
  ASSERT_TRUE(platform::DeleteFile(entry("edit 1/moved.TXT").c_str()));
  ASSERT_TRUE(platform::DeleteFile(entry("edit 1/fresh.TXT").c_str()));
  EXPECT_EQ(resolve("edit 1/moved.TXT"), entry("Edit 1/moved.TXT"));
  Uncrowd("Folder/Edit 1");
  ASSERT_TRUE(platform::RemoveDirectory(entry("EDIT 1").c_str()));
  EXPECT_EQ(resolve("EDIT 1"), entry("EDIT 1"));
}

// A folder kept by the resolver is renamed, or deleted and made anew with other names.
TEST_F(FileSystemTest, FollowsFoldersReplacedAndRenamed) {
  ASSERT_EQ(::mkdir((root + "/Assets").c_str(), 0755), 0);
  Crowd("Assets");
  Touch("Assets/Old.txt");
  EXPECT_EQ(platform::ResolvePath((root + "/assets/OLD.TXT").c_str()), root + "/Assets/Old.txt");
  EXPECT_EQ(platform::ResolvePath((root + "/assets/OLD.TXT").c_str()), root + "/Assets/Old.txt");
  EXPECT_EQ(platform::ResolvePath((root + "/assets/NEW.TXT").c_str()), root + "/Assets/NEW.TXT");
  ASSERT_EQ(::rename((root + "/Assets").c_str(), (root + "/Kept").c_str()), 0);
  ASSERT_EQ(::mkdir((root + "/Assets").c_str(), 0755), 0);
  Crowd("Assets");
  Touch("Assets/New.txt");
  EXPECT_EQ(platform::ResolvePath((root + "/assets/OLD.TXT").c_str()), root + "/Assets/OLD.TXT");
  EXPECT_EQ(platform::ResolvePath((root + "/assets/NEW.TXT").c_str()), root + "/Assets/New.txt");
  EXPECT_EQ(platform::ResolvePath((root + "/KEPT/old.txt").c_str()), root + "/Kept/Old.txt");
  std::filesystem::remove_all(root + "/Assets");
  ASSERT_EQ(::mkdir((root + "/Assets").c_str(), 0755), 0);
  Touch("Assets/Other.txt");
  EXPECT_EQ(platform::ResolvePath((root + "/assets/NEW.TXT").c_str()), root + "/Assets/NEW.TXT");
  EXPECT_EQ(platform::ResolvePath((root + "/assets/OTHER.TXT").c_str()), root + "/Assets/Other.txt");
}

// More folders than the resolver keeps: those it let go are read again when asked.
TEST_F(FileSystemTest, ManyFoldersStayRight) {
  constexpr int kFolders = 530;  // beyond the 512 kept
  for (int i = 0; i < kFolders; ++i) {
    ASSERT_EQ(::mkdir((root + "/F" + std::to_string(i)).c_str(), 0755), 0);
    EXPECT_EQ(platform::ResolvePath((root + "/f" + std::to_string(i) + "/X").c_str()),
              root + "/F" + std::to_string(i) + "/X");
  }
  for (int i = 0; i < kFolders; ++i) Touch("F" + std::to_string(i) + "/x");
  for (int i = 0; i < kFolders; ++i)
    ASSERT_EQ(platform::ResolvePath((root + "/f" + std::to_string(i) + "/X").c_str()),
              root + "/F" + std::to_string(i) + "/x");
}

// Names are folded through the code page: a change of page folds the kept names anew.
TEST_F(FileSystemTest, FoldsThroughTheCurrentCodePage) {
  Crowd("");
  Touch("\xC3\x80.txt");  // "À" in UTF-8: 0xC0 in the Western page, not in the Cyrillic one
  EXPECT_EQ(platform::ResolvePath((root + "/\xE0.txt").c_str()), root + "/\xC3\x80.txt");
  ASSERT_TRUE(platform::SetCodePage(platform::kCodePageCyrillic));
  // 0xE0 is now the Cyrillic small a, which no name here folds to.
  EXPECT_EQ(platform::ResolvePath((root + "/\xE0.txt").c_str()), root + "/\xD0\xB0.txt");
  ASSERT_TRUE(platform::SetCodePage(platform::kCodePageWestern));
  EXPECT_EQ(platform::ResolvePath((root + "/\xE0.txt").c_str()), root + "/\xC3\x80.txt");
}

// A forked child shares its parent's change reports: it must neither take them nor trust
// what it inherited.
TEST_F(FileSystemTest, AForkedChildAndItsParentSeeChanges) {
  Crowd("");
  EXPECT_EQ(platform::ResolvePath((root + "/CHILD.TXT").c_str()), root + "/CHILD.TXT");
  EXPECT_EQ(platform::ResolvePath((root + "/CHILD.TXT").c_str()), root + "/CHILD.TXT");
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::ofstream(root + "/Child.txt") << "c";
    const bool right = platform::ResolvePath((root + "/CHILD.TXT").c_str()) == root + "/Child.txt";
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(platform::ResolvePath((root + "/CHILD.TXT").c_str()), root + "/Child.txt");
}

// Threads ask for names in one folder while others change it: each answer is one the folder
// gave at some moment, and after the changes every name is found.
TEST_F(FileSystemTest, ThreadsShareTheKeptNames) {
  const std::string dir = root + "/Shared";
  ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
  Crowd("Shared");
  Touch("Shared/Stable.txt");
  constexpr int kFiles = 200;
  std::atomic<bool> failed{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) {
        if (platform::ResolvePath((dir + "/STABLE.TXT").c_str()) != dir + "/Stable.txt") failed = true;
        const std::string asked = platform::ResolvePath((dir + "/FILE " + std::to_string(i)).c_str());
        if (asked != dir + "/File " + std::to_string(i) && asked != dir + "/FILE " + std::to_string(i)) failed = true;
        if (t == 0) {
          const int fd = ::open((dir + "/File " + std::to_string(i)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
          if (fd >= 0) ::close(fd);
        } else if (t == 1 && i % 2 == 0) {
          const std::string name = dir + "/Gone " + std::to_string(i);
          if (platform::MakeDirectory(name.c_str())) platform::RemoveDirectory(name.c_str());
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_FALSE(failed);
  for (int i = 0; i < kFiles; ++i)
    ASSERT_EQ(platform::ResolvePath((dir + "/FILE " + std::to_string(i)).c_str()), dir + "/File " + std::to_string(i));
  EXPECT_EQ(platform::ResolvePath((dir + "/GONE 0").c_str()), dir + "/GONE 0");
}

namespace {

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// What a read of the folder answers for an (ASCII) name asked in it: the name as written when
// it exists, else the least in byte order of those equal to it without regard to case, else
// the name as written.
std::vector<std::string> ReadNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  return names;
}

// The same answer from names already read from the folder.
std::string AnswerFrom(const std::vector<std::string>& names, const std::string& dir, const std::string& name) {
  std::string least;
  for (const std::string& real : names) {
    if (real == name) return dir + "/" + name;
    if (EqualNoCase(real, name) && (least.empty() || real < least)) least = real;
  }
  return dir + "/" + (least.empty() ? name : least);
}

std::string ReadAnswer(const std::string& dir, const std::string& name) {
  return AnswerFrom(ReadNames(dir), dir, name);
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

// Two names swapped in one step (as a sync tool or an editor's atomic save does), or one name
// renamed over another, in folders the resolver keeps: every name is still found.
TEST_F(FileSystemTest, SeesNamesExchangedAndReplaced) {
  ASSERT_EQ(::mkdir((root + "/A").c_str(), 0755), 0);
  ASSERT_EQ(::mkdir((root + "/B").c_str(), 0755), 0);
  Crowd("A");
  Crowd("B");
  struct Case {
    const char* from;  // below the root
    const char* to;
    unsigned flags;    // RENAME_EXCHANGE, or 0 for a rename over the target
  } const cases[] = {
      {"A/one.txt", "A/two.txt", RENAME_EXCHANGE},
      {"A/x.txt", "B/y.txt", RENAME_EXCHANGE},
      {"B/y.txt", "A/x.txt", RENAME_EXCHANGE},
      {"A/one.txt", "A/two.txt", 0},
      {"A/x.txt", "B/y.txt", 0},
  };
  const char* const names[] = {"one.txt", "two.txt", "x.txt", "y.txt", "missing.txt"};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    for (const char* name : {"A/one.txt", "A/two.txt", "A/x.txt", "B/y.txt"}) Touch(name);
    auto check = [&] {
      for (const char* folder : {"/A", "/B"})
        for (const char* name : names)
          EXPECT_EQ(platform::ResolvePath((root + folder + "/" + Upper(name)).c_str()),
                    ReadAnswer(root + folder, Upper(name)));
    };
    check();
    check();  // asked again: both folders are kept
    if (::renameat2(AT_FDCWD, (root + "/" + c.from).c_str(), AT_FDCWD, (root + "/" + c.to).c_str(), c.flags) != 0) {
      ASSERT_EQ(errno, EINVAL) << "the rename failed";
      GTEST_SKIP() << "this file system cannot exchange names";
    }
    check();
    for (const char* folder : {"/A", "/B"})
      for (const char* name : names) std::filesystem::remove(root + folder + "/" + name);
    check();
  }
}

// Another process creates, renames, exchanges and deletes names in two folders, in an order
// drawn from fixed seeds; after each change every name asked is what a read of the folder
// answers.
TEST_F(FileSystemTest, FollowsAnotherProcessChangingNames) {
  const std::string folders[] = {root + "/A", root + "/B"};
  for (const std::string& folder : folders) ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  Crowd("A");
  Crowd("B");
  const std::vector<std::string> pool = {"a.txt", "A.txt", "b.txt", "B.TXT", "c.txt", "Dd.txt"};
  struct Step {
    int op;  // 0 create, 1 rename (over a name that exists too), 2 exchange, 3 delete
    int fromFolder, fromName, toFolder, toName;
  };
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(toChild[1]);
      ::close(toParent[0]);
      Step step;
      while (::read(toChild[0], &step, sizeof step) == static_cast<ssize_t>(sizeof step)) {
        const std::string from = folders[step.fromFolder] + "/" + pool[step.fromName];
        const std::string to = folders[step.toFolder] + "/" + pool[step.toName];
        if (step.op == 0) {
          const int fd = ::open(from.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
          if (fd >= 0) ::close(fd);
        } else if (step.op == 1) {
          ::rename(from.c_str(), to.c_str());
        } else if (step.op == 2) {
          ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE);
        } else {
          ::unlink(from.c_str());
        }
        const char done = 1;
        if (::write(toParent[1], &done, 1) != 1) break;
      }
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(toParent[1]);
    std::srand(seed);
    bool right = true;
    for (int i = 0; i < 120 && right; ++i) {
      const int count = static_cast<int>(pool.size());
      const Step step{std::rand() % 4, std::rand() % 2, std::rand() % count, std::rand() % 2, std::rand() % count};
      ASSERT_EQ(::write(toChild[1], &step, sizeof step), static_cast<ssize_t>(sizeof step));
      char done = 0;
      ASSERT_EQ(::read(toParent[0], &done, 1), 1);
      for (const std::string& folder : folders) {
        const std::vector<std::string> names = ReadNames(folder);  // once per folder and step
        for (const std::string& name : pool) {
          for (const std::string& asked : {name, Upper(name)}) {
            const std::string expected = AnswerFrom(names, folder, asked);
            const std::string answer = platform::ResolvePath((folder + "/" + asked).c_str());
            if (answer != expected) {
              ADD_FAILURE() << "step " << i << " (op " << step.op << "): " << answer << " in place of " << expected;
              right = false;
            }
          }
        }
      }
    }
    ::close(toChild[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    ::close(toParent[0]);
    for (const std::string& folder : folders)
      for (const std::string& name : pool) std::filesystem::remove(folder + "/" + name);
  }
}

// On a file system that does not report every change (here an overlay whose upper layer is
// changed directly), a change made unreported and then one made through the file system, in
// the same folder, are both seen. The overlay is mounted in a private mount namespace of a
// thread of its own, so that nothing else in the process sees it.
TEST_F(FileSystemTest, SeesAnUnreportedChangeFollowedByAReportedOne) {
  for (const char* folder : {"/lower", "/upper", "/work", "/merged"})
    ASSERT_EQ(::mkdir((root + folder).c_str(), 0755), 0);
  Touch("lower/Base.txt");
  Crowd("lower");
  std::string skipped;
  std::vector<std::string> wrong;
  std::thread thread([&] {
    if (::unshare(CLONE_NEWNS) != 0) {
      skipped = std::string("cannot make a mount namespace: ") + std::strerror(errno);
      return;
    }
    const std::string options = "lowerdir=" + root + "/lower,upperdir=" + root + "/upper,workdir=" + root + "/work";
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("overlay", (root + "/merged").c_str(), "overlay", 0, options.c_str()) != 0) {
      skipped = std::string("cannot mount an overlay: ") + std::strerror(errno);
      return;
    }
    const std::string merged = root + "/merged";
    auto check = [&](const char* name) {
      const std::string answer = platform::ResolvePath((merged + "/" + name).c_str());
      const std::string expected = ReadAnswer(merged, name);
      if (answer != expected) wrong.push_back(answer + " in place of " + expected);
    };
    for (int i = 0; i < 3; ++i) {  // asked several times: the folder is kept
      check("BASE.TXT");
      check("HIDDEN.TXT");
      check("LOCAL.TXT");
    }
    std::ofstream(root + "/upper/Hidden.txt") << "h";  // beneath the overlay: not reported
    std::ofstream(merged + "/Local.txt") << "l";       // through it: reported
    check("HIDDEN.TXT");
    check("LOCAL.TXT");
    check("BASE.TXT");
    ::umount2(merged.c_str(), MNT_DETACH);
  });
  thread.join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
  for (const std::string& w : wrong) ADD_FAILURE() << w;
}
