#include "platform/FileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
