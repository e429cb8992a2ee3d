#include "threads/IPC.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "brov/base/files/FilePath.h"
#include "brov/base/SharedMemory.h"
#include "brov/base/Thread.h"
#include "platform/SharedMemory.h"
#include "Wait.h"

namespace fs = std::filesystem;

namespace {

// Limit of every wait of the test for a child's answer: only a guard against a hang.
constexpr int kReplyLimitMs = static_cast<int>(testsupport::kPatienceMs);
// The pause between questions while the test waits for a child's answer to change.
constexpr std::chrono::milliseconds kAskPause{5};

// A forked process that runs the IPC functions one command at a time, as the test asks over a
// pipe, and answers each with one byte (or four for a number).
class IpcChild {
 public:
  IpcChild() {
    int down[2], up[2];
    if (pipe(down) != 0 || pipe(up) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(down[1]);
      close(up[0]);
      Serve(down[0], up[1]);
      _exit(0);
    }
    close(down[0]);
    close(up[1]);
    to_ = down[1];
    from_ = up[0];
  }
  ~IpcChild() {
    Kill();
    if (to_ >= 0) close(to_);
    if (from_ >= 0) close(from_);
  }
  IpcChild(const IpcChild&) = delete;
  IpcChild& operator=(const IpcChild&) = delete;

  pid_t Pid() const { return pid_; }

  void Send(char command) { ASSERT_EQ(write(to_, &command, 1), 1); }
  // The answer to a command sent earlier; "timeout" when none came within the limit.
  std::string Reply(size_t size = 1, int limitMs = kReplyLimitMs) {
    std::string out;
    while (out.size() < size) {
      pollfd p{from_, POLLIN, 0};
      if (poll(&p, 1, limitMs) <= 0) return "timeout";
      char buffer[8];
      const ssize_t n = read(from_, buffer, size - out.size());
      if (n <= 0) return "closed";
      out.append(buffer, static_cast<size_t>(n));
    }
    return out;
  }
  std::string Ask(char command) {
    Send(command);
    return Reply();
  }
  int32_t AskNumber(char command) {
    Send(command);
    const std::string r = Reply(4);
    int32_t value = INT32_MIN;
    if (r.size() == 4) std::memcpy(&value, r.data(), 4);
    return value;
  }
  // Ends the child at once; without reaping it stays a zombie until Reap.
  void Kill(bool reap = true) {
    if (pid_ <= 0) return;
    if (!killed_) kill(pid_, SIGKILL);
    killed_ = true;
    if (reap) {
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    } else {
      // Waits for the end without collecting it: the child stays a zombie.
      siginfo_t info{};
      waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }
  }

 private:
  static void Serve(int in, int out) {
    char command;
    while (read(in, &command, 1) == 1) {
      char answer = '1';
      int32_t number = 0;
      bool isNumber = false;
      switch (command) {
        case 'I': IPCInit(); break;
        case 'S': IPCShutdown(); break;
        case 'L': IPCLockDatabase(); break;
        case 'U': IPCUnlockDatabase(); break;
        case 'k': answer = IPCIsDatabaseLocked() ? '1' : '0'; break;
        case 'r': answer = IPCIsDatabaseRequested() ? '1' : '0'; break;
        case 'h': answer = IPCHasDatabaseChanged() ? '1' : '0'; break;
        case 'C': number = IPCSetDatabaseChanged(); isNumber = true; break;
        case 'd': IPCIdle(); break;
        case 'm': IPCLockMutex(); break;
        case 'n': IPCUnlockMutex(); break;
        default: answer = '?';
      }
      if (isNumber) {
        if (write(out, &number, 4) != 4) return;
      } else if (write(out, &answer, 1) != 1) {
        return;
      }
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool killed_ = false;
};

struct Block {
  int32_t master, owner, requests, changes;
};

class IPCLock : public ::testing::Test {
 protected:
  void SetUp() override {
    static int counter = 0;
    const std::string tag = std::to_string(getpid()) + "-" + std::to_string(counter++);
    UseNamespace("ipc-test-" + tag);
    dir_ = fs::temp_directory_path() / ("zal-ipc-" + tag);
    fs::create_directories(dir_);
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code ec;
    fs::remove_all(dir_, ec);
    // The children are gone: the folders of the test's named objects go too.
    for (const std::string& name : namespaces_) {
      ::setenv("ZAL_IPC_NAMESPACE", name.c_str(), 1);
      char folder[512];
      if (platform::IpcFolder(folder, sizeof folder)) fs::remove_all(folder, ec);
    }
    namespaces_.clear();
    ::unsetenv("ZAL_IPC_NAMESPACE");
  }

  // Named objects of the processes started from now on live in this namespace.
  void UseNamespace(const std::string& name) {
    namespaces_.push_back(name);
    ::setenv("ZAL_IPC_NAMESPACE", name.c_str(), 1);
  }

  // The shared block as the processes see it (read while some child keeps it attached).
  static Block ReadBlock() {
    Brov::File::Path name(kIPCMutexName);
    name.AddPath("-ipc");
    Brov::SharedMemory memory(name, 16);
    Block block{};
    if (memory.ProcessAttach()) std::memcpy(&block, memory.Data(), sizeof block);
    memory.ProcessDetach();
    return block;
  }

  // Asks until the answer comes (a guard against a hang bounds it).
  static bool AskUntil(IpcChild& child, char command, const std::string& answer) {
    return testsupport::WaitUntil([&] { return child.Ask(command) == answer; }, testsupport::kPatience, kAskPause);
  }

  fs::path dir_;
  fs::path previous_;
  std::vector<std::string> namespaces_;
};

TEST_F(IPCLock, HandOverRequestAndUncountedLock) {
  IpcChild a, b;
  ASSERT_EQ(a.Ask('I'), "1");
  ASSERT_EQ(b.Ask('I'), "1");
  EXPECT_EQ(ReadBlock().master, a.Pid());
  ASSERT_EQ(a.Ask('L'), "1");
  EXPECT_EQ(a.Ask('k'), "1");
  EXPECT_EQ(a.Ask('r'), "0");
  b.Send('L');
  ASSERT_TRUE(AskUntil(a, 'r', "1")) << "the holder sees the waiting process";
  EXPECT_EQ(b.Reply(1, 0), "timeout") << "b waits while a holds";
  ASSERT_EQ(a.Ask('U'), "1");
  ASSERT_EQ(b.Reply(), "1");
  EXPECT_EQ(b.Ask('k'), "1");
  EXPECT_EQ(a.Ask('k'), "0");
  EXPECT_EQ(a.Ask('r'), "0");
  const Block held = ReadBlock();
  EXPECT_EQ(held.owner, b.Pid());
  EXPECT_EQ(held.requests, 0);
  // Taken twice, released once: free.
  ASSERT_EQ(b.Ask('L'), "1");
  ASSERT_EQ(b.Ask('U'), "1");
  EXPECT_EQ(b.Ask('k'), "0");
  EXPECT_EQ(ReadBlock().owner, -1);
  EXPECT_EQ(a.Ask('L'), "1");
}

TEST_F(IPCLock, ChangesAreSeenOnceByEachOtherProcess) {
  IpcChild a, b, c;
  for (IpcChild* child : {&a, &b, &c}) ASSERT_EQ(child->Ask('I'), "1");
  ASSERT_EQ(a.Ask('L'), "1");
  EXPECT_EQ(a.Ask('h'), "1") << "the first look answers true";
  EXPECT_EQ(a.Ask('h'), "0");
  EXPECT_EQ(a.AskNumber('C'), 1);
  EXPECT_EQ(a.Ask('h'), "0") << "the writer has seen its own change";
  ASSERT_EQ(a.Ask('U'), "1");
  for (IpcChild* other : {&b, &c}) {
    ASSERT_EQ(other->Ask('L'), "1");
    EXPECT_EQ(other->Ask('h'), "1");
    EXPECT_EQ(other->Ask('h'), "0");
    ASSERT_EQ(other->Ask('U'), "1");
  }
  ASSERT_EQ(b.Ask('L'), "1");
  EXPECT_EQ(b.AskNumber('C'), 2);
  ASSERT_EQ(b.Ask('U'), "1");
  for (IpcChild* other : {&a, &c}) {
    ASSERT_EQ(other->Ask('L'), "1");
    EXPECT_EQ(other->Ask('h'), "1");
    EXPECT_EQ(other->Ask('h'), "0");
    ASSERT_EQ(other->Ask('U'), "1");
  }
}

TEST_F(IPCLock, MasterClearsADeadHolder) {
  for (bool reap : {true, false}) {
    SCOPED_TRACE(reap ? "reaped holder" : "zombie holder");
    TearDown();
    SetUp();
    IpcChild master, holder, waiter;
    for (IpcChild* child : {&master, &holder, &waiter}) ASSERT_EQ(child->Ask('I'), "1");
    ASSERT_EQ(holder.Ask('L'), "1");
    waiter.Send('L');
    ASSERT_TRUE(AskUntil(holder, 'r', "1"));
    holder.Kill(reap);
    EXPECT_EQ(waiter.Reply(1, 300), "timeout") << "nobody has cleared the dead holder yet";
    ASSERT_EQ(master.Ask('d'), "1");
    EXPECT_EQ(waiter.Reply(), "1");
    EXPECT_EQ(ReadBlock().owner, waiter.Pid());
  }
}

// A process killed while it waits leaves no request behind: the holder's next idle step takes
// it back, and a living waiter's request stays counted.
TEST_F(IPCLock, TheRequestOfADeadWaiterIsTakenBack) {
  for (bool reap : {true, false}) {
    SCOPED_TRACE(reap ? "reaped waiter" : "zombie waiter");
    TearDown();
    SetUp();
    IpcChild holder, dead, living;
    for (IpcChild* child : {&holder, &dead, &living}) ASSERT_EQ(child->Ask('I'), "1");
    ASSERT_EQ(holder.Ask('L'), "1");
    dead.Send('L');
    ASSERT_TRUE(AskUntil(holder, 'r', "1"));
    living.Send('L');
    testsupport::WaitUntil([&] { return ReadBlock().requests == 2; }, testsupport::kPatience, kAskPause);
    ASSERT_EQ(ReadBlock().requests, 2);
    dead.Kill(reap);
    ASSERT_EQ(holder.Ask('d'), "1");
    EXPECT_EQ(ReadBlock().requests, 1);
    EXPECT_EQ(holder.Ask('r'), "1") << "the living waiter still asks";
    ASSERT_EQ(holder.Ask('U'), "1");
    ASSERT_EQ(living.Reply(), "1");
    EXPECT_EQ(ReadBlock().requests, 0);
    EXPECT_EQ(living.Ask('r'), "0") << "nobody waits any more";
  }
}

TEST_F(IPCLock, NextIdleTakesOverFromADeadMaster) {
  {
    IpcChild master, other;
    ASSERT_EQ(master.Ask('I'), "1");
    ASSERT_EQ(other.Ask('I'), "1");
    master.Kill();
    ASSERT_EQ(other.Ask('d'), "1");
    EXPECT_EQ(ReadBlock().master, other.Pid());
  }
  TearDown();
  SetUp();
  {
    // The first process was master and holder: the waiter becomes master, then clears the
    // dead holder and gets the lock.
    IpcChild first, waiter;
    ASSERT_EQ(first.Ask('I'), "1");
    ASSERT_EQ(waiter.Ask('I'), "1");
    ASSERT_EQ(first.Ask('L'), "1");
    waiter.Send('L');
    ASSERT_TRUE(AskUntil(first, 'r', "1"));
    first.Kill();
    ASSERT_EQ(waiter.Reply(), "1");
    const Block block = ReadBlock();
    EXPECT_EQ(block.master, waiter.Pid());
    EXPECT_EQ(block.owner, waiter.Pid());
    EXPECT_EQ(block.requests, 0);
  }
}

TEST_F(IPCLock, DeathInsideTheNamedMutexDoesNotBlock) {
  IpcChild a, b;
  ASSERT_EQ(a.Ask('I'), "1");
  ASSERT_EQ(b.Ask('I'), "1");
  // Only the creator owned the mutex at first, and it let go after setting up the block.
  ASSERT_EQ(b.Ask('m'), "1");
  ASSERT_EQ(b.Ask('n'), "1");
  ASSERT_EQ(a.Ask('m'), "1");
  a.Kill();
  EXPECT_EQ(b.Ask('m'), "1") << "the abandoned mutex counts as acquired";
  EXPECT_EQ(b.Ask('n'), "1");
  EXPECT_EQ(b.Ask('L'), "1");
}

TEST_F(IPCLock, StartsAfreshOnceEveryProcessIsGone) {
  {
    IpcChild a, b;
    ASSERT_EQ(a.Ask('I'), "1");
    ASSERT_EQ(b.Ask('I'), "1");
    ASSERT_EQ(b.Ask('L'), "1");
    ASSERT_EQ(b.AskNumber('C'), 1);
    a.Send('L');
    ASSERT_TRUE(AskUntil(b, 'r', "1"));
    b.Kill();
    a.Kill();
  }
  IpcChild c;
  ASSERT_EQ(c.Ask('I'), "1");
  const Block block = ReadBlock();
  EXPECT_EQ(block.master, c.Pid());
  EXPECT_EQ(block.owner, -1);
  EXPECT_EQ(block.requests, 0);
  EXPECT_EQ(block.changes, 0);
  EXPECT_EQ(c.Ask('L'), "1");
}

TEST_F(IPCLock, ShutdownGivesUpLockAndMasterRole) {
  IpcChild a, b;
  ASSERT_EQ(a.Ask('I'), "1");
  ASSERT_EQ(b.Ask('I'), "1");
  ASSERT_EQ(a.Ask('L'), "1");
  ASSERT_EQ(a.Ask('S'), "1");
  EXPECT_EQ(a.Ask('k'), "0");
  Block block = ReadBlock();
  EXPECT_EQ(block.owner, -1);
  EXPECT_EQ(block.master, -1);
  EXPECT_EQ(b.Ask('L'), "1");
  ASSERT_EQ(b.Ask('d'), "1");
  EXPECT_EQ(ReadBlock().master, b.Pid());
  // Initialised again, a joins as an ordinary process.
  ASSERT_EQ(a.Ask('I'), "1");
  EXPECT_EQ(ReadBlock().master, b.Pid());
}

TEST_F(IPCLock, NothingHappensBeforeInit) {
  EXPECT_FALSE(IPCIsDatabaseLocked());
  EXPECT_FALSE(IPCIsDatabaseRequested());
  IPCIdle();
  IPCShutdown();
  IPCLockMutex();
  IPCUnlockMutex();
  IPCLockDatabase();
  EXPECT_FALSE(IPCIsDatabaseLocked());
  IpcChild a;
  EXPECT_EQ(a.Ask('k'), "0");
  EXPECT_EQ(a.Ask('d'), "1");
  EXPECT_EQ(a.Ask('S'), "1");
  EXPECT_EQ(a.Ask('m'), "1");
}

TEST_F(IPCLock, AFolderNamedLikeTheBlockSurvivesInit) {
  const fs::path folder = dir_ / kIPCMutexName / "-ipc";
  fs::create_directories(folder);
  std::FILE* f = std::fopen((folder / "keep.txt").c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  IpcChild a;
  ASSERT_EQ(a.Ask('I'), "1");
  ASSERT_EQ(a.Ask('L'), "1");
  EXPECT_TRUE(fs::exists(folder / "keep.txt"));
}

TEST_F(IPCLock, NamespacesKeepSetsApart) {
  IpcChild a;
  ASSERT_EQ(a.Ask('I'), "1");
  ASSERT_EQ(a.Ask('L'), "1");
  UseNamespace("ipc-test-other-" + std::to_string(getpid()));
  IpcChild b;
  ASSERT_EQ(b.Ask('I'), "1");
  EXPECT_EQ(b.Ask('L'), "1") << "another namespace has its own lock";
}

}  // namespace

namespace {

TEST(IPCProcessLiveness, ZombiesAndNonPositiveIdsAreDead) {
  EXPECT_FALSE(Brov::Thread::IsProcessAlive(0));
  EXPECT_FALSE(Brov::Thread::IsProcessAlive(static_cast<uint32_t>(-1)));
  EXPECT_TRUE(Brov::Thread::IsProcessAlive(Brov::Thread::GetProcessId()));
  IpcChild child;
  ASSERT_GT(child.Pid(), 0);
  EXPECT_TRUE(Brov::Thread::IsProcessAlive(static_cast<uint32_t>(child.Pid())));
  child.Kill(false);  // killed, not reaped: a zombie, which has ended
  EXPECT_FALSE(Brov::Thread::IsProcessAlive(static_cast<uint32_t>(child.Pid())));
}

}  // namespace
