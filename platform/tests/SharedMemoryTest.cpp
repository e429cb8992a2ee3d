/*
 * Exercises shared memory segments across real processes: how names become files, who sees whose
 * writes, and when a segment is reset, kept or refused. The fixture points the platform layer at a
 * private folder and, after each test, expects that folder to be empty, so every test must detach
 * whatever it attached. Children are forked and report through their exit status, where 0 is
 * success and other codes tell which step failed. Pipes carry single bytes that fix the order of
 * steps between parent and child.
 */
#include "platform/SharedMemory.h"

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Sync.h"

namespace {

// Each test process works in a namespace of its own and leaves no file behind.
class PlatformSharedMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    space_ = "shmtest-" + std::to_string(getpid());
    // Forked children inherit this variable, so they share the parent's namespace although their
    // own pid differs. It is set before IpcFolder is asked, so that folder_ is the private folder
    // the path checks compare against.
    setenv("ZAL_IPC_NAMESPACE", space_.c_str(), 1);
    char dir[512];
    ASSERT_TRUE(platform::IpcFolder(dir, sizeof dir));
    folder_ = dir;
  }
  void TearDown() override {
    // A leftover entry fails the test here; rmdir removes only an empty directory, so it would
    // then leave the folder in place.
    EXPECT_EQ(Entries(), std::vector<std::string>{});
    rmdir(folder_.c_str());
    unsetenv("ZAL_IPC_NAMESPACE");
  }
  // Sorted because readdir promises no order and callers compare whole lists. A folder that cannot
  // be opened gives an empty list.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder_.c_str())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string space_;
  std::string folder_;
};

// A child process that runs body and reports its exit status.
template <class Body>
pid_t Spawn(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 1;
    try {
      code = body();
    } catch (...) {
    }
    // _exit keeps the child from returning into the test runner and from running the parent's exit
    // handlers. A body that throws ends with code 1.
    _exit(code);
  }
  return pid;
}

// Folds both ways of ending into one number: an exit code as it is, a signal as 128 plus its
// number, so SIGKILL (9) gives 137. A failed wait gives -1.
int WaitExit(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// End of file and errors give 0, which matches none of the bytes the tests send.
char ReadByte(int fd) {
  char c = 0;
  return read(fd, &c, 1) == 1 ? c : 0;
}

void WriteByte(int fd, char c) { ASSERT_EQ(write(fd, &c, 1), 1); }

TEST_F(PlatformSharedMemory, NamesMapOneToOneIntoThePrivateFolder) {
  // The two long names differ only in their 400th character, so cutting them to fit a file name
  // would make them collide.
  const std::string longA(400, 'a');
  const std::string longB = std::string(399, 'a') + "b";
  // "A%2F-ipc" is the escaped form of "A/-ipc", so the two stay apart only if the percent sign is
  // encoded as well.
  const char* names[] = {"A/-ipc", "A_-ipc", "A\\-ipc", "a/-ipc", "A%2F-ipc", "A -ipc", longA.c_str(), longB.c_str()};
  std::vector<std::string> paths;
  for (const char* name : names) {
    char path[1024];
    ASSERT_TRUE(platform::IpcObjectPath("shm.", name, path, sizeof path)) << name;
    std::string p = path;
    ASSERT_EQ(p.rfind(folder_ + "/shm.", 0), 0u) << p;
    EXPECT_EQ(p.find('/', folder_.size() + 1), std::string::npos) << p;
    // The difference counts the slash too, so the file name itself has at most 253 characters.
    EXPECT_LT(p.size() - folder_.size(), 255u) << p;
    for (const std::string& other : paths) EXPECT_NE(p, other) << name;
    paths.push_back(p);
  }
  char path[1024];
  EXPECT_FALSE(platform::IpcObjectPath("shm.", "", path, sizeof path));

  struct stat st;
  ASSERT_EQ(stat(folder_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  platform::SharedAttachment a;
  ASSERT_TRUE(platform::AttachSharedMemory("A/-ipc", 16, &a));
  ASSERT_EQ(stat(a.path, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The named mutex of the same name lives beside it, in the same namespace.
  platform::Handle mutex = platform::CreateNamedMutex("A/-ipc", false, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"mutex.A%2F-ipc", "shm.A%2F-ipc"}));
  platform::CloseHandle(mutex);
  EXPECT_TRUE(platform::DetachSharedMemory(&a));
}

TEST_F(PlatformSharedMemory, TwoProcessesSeeEachOthersWrites) {
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  // Exit codes 2 to 5 stand for a failed attach, a missing go-ahead, wrong data from the parent
  // and a failed detach.
  pid_t child = Spawn([&] {
    platform::SharedAttachment a;
    if (!platform::AttachSharedMemory("Shared/Block", 64, &a)) return 2;
    std::strcpy(static_cast<char*>(a.data), "from child");
    WriteByte(toParent[1], 'w');
    // Blocks until the parent has written its half, and keeps the child attached meanwhile. The
    // halves do not overlap: "from child" takes 11 bytes from offset 0, the reply starts at 32.
    if (ReadByte(toChild[0]) != 'p') return 3;
    int r = std::strcmp(static_cast<char*>(a.data) + 32, "from parent") == 0 ? 0 : 4;
    return platform::DetachSharedMemory(&a) ? r : 5;
  });
  platform::SharedAttachment a;
  ASSERT_TRUE(platform::AttachSharedMemory("Shared/Block", 64, &a));
  ASSERT_EQ(ReadByte(toParent[0]), 'w');
  EXPECT_STREQ(static_cast<char*>(a.data), "from child");
  std::strcpy(static_cast<char*>(a.data) + 32, "from parent");
  WriteByte(toChild[1], 'p');
  EXPECT_EQ(WaitExit(child), 0);
  EXPECT_TRUE(platform::DetachSharedMemory(&a));
  for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]}) close(fd);
}

TEST_F(PlatformSharedMemory, DetachWithoutAttachSucceeds) {
  platform::SharedAttachment a;
  EXPECT_TRUE(platform::DetachSharedMemory(&a));
  EXPECT_EQ(a.data, nullptr);
}

// The segment lives while a live process holds it; what dead processes left starts afresh.
TEST_F(PlatformSharedMemory, LifetimeFollowsLiveAttachments) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  // Leaves a filled segment whose holder died without detaching. The byte on the pipe proves the
  // fill is done before the kill, and the endless pause makes the signal the only way out after
  // that.
  auto killedWriter = [&](const char* name) {
    pid_t child = Spawn([&] {
      platform::SharedAttachment a;
      if (!platform::AttachSharedMemory(name, 32, &a)) return 2;
      std::memset(a.data, 0x5A, 32);
      WriteByte(ready[1], 'w');
      for (;;) pause();
    });
    EXPECT_EQ(ReadByte(ready[0]), 'w');
    kill(child, SIGKILL);
    EXPECT_EQ(WaitExit(child), 128 + SIGKILL);
  };

  {
    SCOPED_TRACE("a killed child's segment is reset for a fresh attach");
    killedWriter("Killed");
    platform::SharedAttachment a;
    ASSERT_TRUE(platform::AttachSharedMemory("Killed", 32, &a));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<char*>(a.data)[i], 0) << i;
    EXPECT_TRUE(platform::DetachSharedMemory(&a));
  }
  {
    SCOPED_TRACE("the partner of a killed child keeps the data");
    // Attached before the child starts, so the segment has a live holder throughout and the kill
    // must not reset it.
    platform::SharedAttachment mine;
    ASSERT_TRUE(platform::AttachSharedMemory("Partner", 32, &mine));
    killedWriter("Partner");
    EXPECT_EQ(static_cast<char*>(mine.data)[31], 0x5A);
    platform::SharedAttachment late;
    ASSERT_TRUE(platform::AttachSharedMemory("Partner", 32, &late));
    EXPECT_EQ(static_cast<char*>(late.data)[0], 0x5A);
    EXPECT_TRUE(platform::DetachSharedMemory(&late));
    EXPECT_TRUE(platform::DetachSharedMemory(&mine));
  }
  {
    SCOPED_TRACE("a child with the inherited attachment leaves the segment to the parent");
    platform::SharedAttachment mine;
    ASSERT_TRUE(platform::AttachSharedMemory("Inherited", 32, &mine));
    static_cast<char*>(mine.data)[0] = 7;
    // The child attaches nothing itself: fork gave it the mapping and its own copy of the record.
    // Its detach must neither remove the name nor spoil the parent's hold.
    pid_t child = Spawn([&] {
      static_cast<char*>(mine.data)[1] = 8;
      return platform::DetachSharedMemory(&mine) ? 0 : 2;
    });
    EXPECT_EQ(WaitExit(child), 0);
    // A second attach by name proves the name still leads to the same segment, with the bytes of
    // both processes in it.
    platform::SharedAttachment again;
    ASSERT_TRUE(platform::AttachSharedMemory("Inherited", 32, &again));
    EXPECT_EQ(static_cast<char*>(again.data)[0], 7);
    EXPECT_EQ(static_cast<char*>(again.data)[1], 8);
    EXPECT_TRUE(platform::DetachSharedMemory(&again));
    EXPECT_TRUE(platform::DetachSharedMemory(&mine));
  }
  close(ready[0]);
  close(ready[1]);
}

TEST_F(PlatformSharedMemory, RefusesSegmentsItCannotUseWhole) {
  platform::SharedAttachment small;
  ASSERT_TRUE(platform::AttachSharedMemory("Small", 16, &small));
  platform::SharedAttachment big;
  // Asking for more than the 16 bytes present is refused and leaves the record empty; asking for 8
  // succeeds below.
  EXPECT_FALSE(platform::AttachSharedMemory("Small", 4096, &big));
  EXPECT_EQ(big.data, nullptr);
  platform::SharedAttachment same;
  ASSERT_TRUE(platform::AttachSharedMemory("Small", 8, &same));
  EXPECT_TRUE(platform::DetachSharedMemory(&same));
  EXPECT_TRUE(platform::DetachSharedMemory(&small));

  // Giving a file to another user needs root. The size checks above have already run and detached,
  // so skipping here leaves the folder empty.
  if (geteuid() != 0) GTEST_SKIP() << "needs a second user";
  char path[1024];
  ASSERT_TRUE(platform::IpcObjectPath("shm.", "Foreign", path, sizeof path));
  int fd = open(path, O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  // 64 bytes would satisfy the attach of 16, so size cannot be the cause of the refusal.
  ASSERT_EQ(ftruncate(fd, 64), 0);
  ASSERT_EQ(fchown(fd, 65534, 65534), 0);
  close(fd);
  platform::SharedAttachment foreign;
  EXPECT_FALSE(platform::AttachSharedMemory("Foreign", 16, &foreign));
  // The refused attach leaves nothing to detach, so the test removes its own file before TearDown
  // looks.
  unlink(path);
}

// Processes attaching and detaching all the time while the parent holds the segment all
// meet on it: no increment is lost to a second segment of the same name.
TEST_F(PlatformSharedMemory, RacingAttachesMeetOnOneSegment) {
  // Held for the whole race, so the count is never reset between rounds, when no child may be
  // attached.
  platform::SharedAttachment mine;
  ASSERT_TRUE(platform::AttachSharedMemory("Race", 8, &mine));
  constexpr int kChildren = 4, kRounds = 150;
  std::vector<pid_t> children;
  for (int c = 0; c < kChildren; ++c) {
    children.push_back(Spawn([&] {
      for (int i = 0; i < kRounds; ++i) {
        platform::SharedAttachment a;
        if (!platform::AttachSharedMemory("Race", 8, &a)) return 2;
        // The increment is atomic across processes, so a shortfall in the total points to a second
        // segment, not to colliding updates.
        reinterpret_cast<std::atomic<int>*>(a.data)->fetch_add(1);
        if (!platform::DetachSharedMemory(&a)) return 3;
      }
      return 0;
    }));
  }
  // Others come and go with nobody else holding the name; that must not disturb anything.
  pid_t churn = Spawn([&] {
    for (int i = 0; i < kRounds; ++i) {
      platform::SharedAttachment a;
      if (!platform::AttachSharedMemory("Race-other", 8, &a)) return 2;
      if (!platform::DetachSharedMemory(&a)) return 3;
    }
    return 0;
  });
  for (pid_t child : children) EXPECT_EQ(WaitExit(child), 0);
  EXPECT_EQ(WaitExit(churn), 0);
  // Four children with 150 rounds each make 600, starting from the zero of a fresh segment.
  EXPECT_EQ(reinterpret_cast<std::atomic<int>*>(mine.data)->load(), kChildren * kRounds);
  EXPECT_TRUE(platform::DetachSharedMemory(&mine));
}

}  // namespace
