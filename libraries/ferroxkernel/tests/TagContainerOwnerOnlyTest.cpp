// The owner-only replacement of a tag-container file, for files that hold a secret.
#include "tags/TagContainer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

struct Folder {
  Folder() : path(fs::temp_directory_path() / ("tag-owner-only-" + std::to_string(::getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~Folder() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
  }
  std::string File(const char* name) const { return (path / name).string(); }
  fs::path path;
};

// The whole mode (type bits too) of a path, not following a link; 0 when nothing is there.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0u;
}

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct UmaskGuard {
  explicit UmaskGuard(mode_t mask) : old(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old); }
  mode_t old;
};

TEST(TagContainerOwnerOnly, TheFileIsOwnerOnlyFromItsFirstByteAndReadsBack) {
  Folder dir;
  UmaskGuard mask(0);  // the default mode would be 0666
  const std::string target = dir.File("userd.txt");
  { std::ofstream(target) << "old"; }
  ::chmod(target.c_str(), 0644);
  // A leftover temporary file that is a link goes itself; what it names is not touched.
  const std::string outside = dir.File("outside.txt");
  { std::ofstream(outside) << "keep"; }
  fs::create_symlink(outside, dir.File("userd.tmp"));

  std::atomic<bool> stop{false};
  std::atomic<unsigned> worst{0600};
  std::thread watcher([&] {
    const std::string tmp = dir.File("userd.tmp");
    while (!stop) {
      const unsigned mode = ModeOf(tmp);
      if (mode != 0 && !S_ISLNK(mode) && (mode & 0777) != 0600) worst = mode & 0777;
    }
  });
  for (int i = 0; i < 30; ++i) {
    TagContainer c;
    c.SetString("password", "s3cret");
    c.SetInt("round", i);
    ASSERT_TRUE(c.WriteSafelyOwnerOnly(target.c_str()));
  }
  stop = true;
  watcher.join();
  EXPECT_EQ(worst.load(), 0600u);
  EXPECT_EQ(ModeOf(target) & 07777, 0600u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir.File("userd.tmp"))));
  EXPECT_EQ(FileText(outside), "keep");
  TagContainer back;
  ASSERT_TRUE(back.Read(nullptr, target.c_str()));
  EXPECT_EQ(std::string(back.GetString("password").Text()), "s3cret");
  EXPECT_EQ(back.GetInt("round", -1), 29);
}

TEST(TagContainerOwnerOnly, AFolderThatCannotBeWrittenLeavesTheOldFile) {
  Folder dir;
  const std::string target = dir.File("userd.txt");
  { std::ofstream(target) << "old"; }
  // A temporary name that cannot be cleared stands in for the folder where the folder's mode
  // does not hold (a process with rights over every folder).
  fs::create_directories(dir.path / "userd.tmp" / "in");
  fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
  TagContainer c;
  c.SetString("username", "new");
  EXPECT_FALSE(c.WriteSafelyOwnerOnly(target.c_str()));
  EXPECT_EQ(FileText(target), "old");
  EXPECT_FALSE(c.WriteSafelyOwnerOnly(dir.File("userd.bad").c_str()));
}

}  // namespace
