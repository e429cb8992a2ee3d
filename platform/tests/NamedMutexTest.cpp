#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <string>
#include <thread>

#include "platform/SharedMemory.h"
#include "platform/Sync.h"
#include "platform/Thread.h"
#include "TempFolder.h"

using namespace platform;

namespace {

// Named objects made without a namespace live in this program's own run-time folder.
[[maybe_unused]] const bool gPrivateRuntime = testsupport::UsePrivateRuntimeFolder();

std::string UniqueName(const char* what) { return std::string("brov-test/") + what + "-" + std::to_string(getpid()); }

struct Child {
  pid_t pid = -1;
  int report = -1;  // read end of the child's pipe
};

// A child process that opens the named mutex (taking it, unless it asks for initial
// ownership), reports through a pipe and then waits to be killed. Reports: 'n' created new,
// 'e' opened existing (initial ownership asked), 'h' holds it after waiting, 'f' failed.
Child StartChild(const std::string& name, bool initialOwner) {
  Child c;
  int fds[2];
  if (pipe(fds) != 0) return c;
  c.pid = fork();
  if (c.pid == 0) {
    close(fds[0]);
    bool existed = false;
    Handle m = CreateNamedMutex(name.c_str(), initialOwner, &existed);
    char r = 'f';
    if (m) r = initialOwner ? (existed ? 'e' : 'n') : (WaitForSingle(m, Infinite) == WaitObject0 ? 'h' : 'w');
    if (write(fds[1], &r, 1) != 1) _exit(2);
    for (;;) pause();
  }
  close(fds[1]);
  c.report = fds[0];
  return c;
}

char Report(const Child& c) {
  char r = '?';
  if (read(c.report, &r, 1) != 1) r = '?';
  return r;
}

bool ReportPending(const Child& c, int ms) {
  pollfd p{c.report, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

void Kill(const Child& c) {
  kill(c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
  close(c.report);
}

}  // namespace

TEST(PlatformNamedMutex, CreatorLearnsWhetherItExisted) {
  const std::string name = UniqueName("exists");
  bool existed = true;
  Handle first = CreateNamedMutex(name.c_str(), true, &existed);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(existed);
  Handle second = CreateNamedMutex(name.c_str(), true, &existed);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(existed);
  // Both handles name one mutex, owned once by the initial ownership of the first.
  EXPECT_TRUE(ReleaseMutex(second));
  EXPECT_FALSE(ReleaseMutex(first));
  CloseHandle(first);
  CloseHandle(second);

  // Gone with the last handle: the next creator sees it new and owns it.
  Handle again = CreateNamedMutex(name.c_str(), true, &existed);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(ReleaseMutex(again));
  CloseHandle(again);

  EXPECT_EQ(CreateNamedMutex("", false, &existed), nullptr);

  // Names too long for a file name still name one mutex each.
  const std::string longName = name + std::string(300, 'x');
  Handle a = CreateNamedMutex(longName.c_str(), false, &existed);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(existed);
  Handle b = CreateNamedMutex((longName + "y").c_str(), false, &existed);
  ASSERT_NE(b, nullptr);
  EXPECT_FALSE(existed) << "two long names that differ only at the end became one mutex";
  Handle a2 = CreateNamedMutex(longName.c_str(), false, &existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(a2, a);
  for (Handle h : {a, b, a2}) CloseHandle(h);
}

TEST(PlatformNamedMutex, ExcludesOtherProcesses) {
  const std::string name = UniqueName("exclude");
  bool existed = true;
  Handle m = CreateNamedMutex(name.c_str(), false, &existed);
  ASSERT_NE(m, nullptr);
  Child c = StartChild(name, true);
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(Report(c), 'e') << "the child opened the existing mutex, so it got no ownership";
  Kill(c);

  ASSERT_EQ(WaitForSingle(m, 0), WaitObject0);
  c = StartChild(name, false);
  ASSERT_GT(c.pid, 0);
  EXPECT_FALSE(ReportPending(c, 100)) << "the child took the mutex we hold";
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(Report(c), 'h');
  EXPECT_EQ(WaitForSingle(m, 0), WaitTimeout) << "held by the child";
  Kill(c);
  CloseHandle(m);
}

// A process killed holding the mutex: the next wait answers abandoned with the mutex's
// index, and the waiter owns it.
TEST(PlatformNamedMutex, KilledHolderHandsItOnAbandoned) {
  const std::string name = UniqueName("killed");
  bool existed = true;
  Handle m = CreateNamedMutex(name.c_str(), false, &existed);
  ASSERT_NE(m, nullptr);
  Handle e = CreateEvent(false, true);
  Handle list[2] = {e, m};
  Child c = StartChild(name, false);
  ASSERT_EQ(Report(c), 'h');
  EXPECT_EQ(WaitForSingle(m, 0), WaitTimeout);
  EXPECT_EQ(WaitForMultiple(2, list, true, 10), WaitTimeout);
  Kill(c);

  // Wait-all: the event was left alone by the failed attempt and is taken now, together
  // with the abandoned mutex.
  EXPECT_EQ(WaitForMultiple(2, list, true, Infinite), WaitAbandoned0 + 1);
  EXPECT_EQ(WaitForSingle(e, 0), WaitTimeout);
  EXPECT_TRUE(ReleaseMutex(m)) << "the wait made us the owner";
  EXPECT_EQ(WaitForSingle(m, 0), WaitObject0) << "a clean release clears the abandonment";
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(m);
  CloseHandle(e);
}

TEST(PlatformNamedMutex, CrashedSoleHolderLeavesNothingBehind) {
  const std::string name = UniqueName("crashed");
  Child c = StartChild(name, true);
  ASSERT_EQ(Report(c), 'n');
  Kill(c);
  bool existed = true;
  Handle m = CreateNamedMutex(name.c_str(), true, &existed);
  ASSERT_NE(m, nullptr);
  EXPECT_FALSE(existed);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingle(m, 0), WaitObject0) << "new, so not abandoned";
  ReleaseMutex(m);
  CloseHandle(m);
}

// ZAL_IPC_NAMESPACE keeps the fixed names of tests and programs apart.
TEST(PlatformNamedMutex, NamespacesSeparateEqualNames) {
  const std::string name = UniqueName("spaced");
  const std::string spaces[2] = {"a-" + std::to_string(getpid()), "b-" + std::to_string(getpid())};
  Handle h[2] = {};
  for (int i = 0; i < 2; ++i) {
    setenv("ZAL_IPC_NAMESPACE", spaces[i].c_str(), 1);
    bool existed = true;
    h[i] = CreateNamedMutex(name.c_str(), true, &existed);
    ASSERT_NE(h[i], nullptr);
    EXPECT_FALSE(existed) << spaces[i];
  }
  unsetenv("ZAL_IPC_NAMESPACE");
  EXPECT_NE(h[0], h[1]);
  for (Handle m : h) {
    EXPECT_TRUE(ReleaseMutex(m)) << "each got its own initial ownership";
    CloseHandle(m);
  }
  for (const std::string& space : spaces) {  // the folders are empty again: remove them
    setenv("ZAL_IPC_NAMESPACE", space.c_str(), 1);
    char folder[1024];
    if (IpcFolder(folder, sizeof folder)) rmdir(folder);
  }
  unsetenv("ZAL_IPC_NAMESPACE");
}

// Named mutexes made and closed on two threads at once, each its own name: a creation looks
// through the live named mutexes while the other thread's last close destroys one, and must
// never meet it half destroyed (the address sanitizer's build sees a read of a freed path).
TEST(PlatformNamedMutex, CreationsAndLastClosesOnTwoThreads) {
  constexpr int kRounds = 10000;
  auto churn = [](const std::string& name) {
    for (int i = 0; i < kRounds; ++i) {
      bool existed = true;
      Handle m = CreateNamedMutex(name.c_str(), true, &existed);
      if (!m || existed || !ReleaseMutex(m)) return false;
      CloseHandle(m);
    }
    return true;
  };
  const std::string names[2] = {UniqueName("churn-a"), UniqueName("churn-b")};
  bool ok[2] = {false, false};
  std::thread other([&] { ok[1] = churn(names[1]); });
  ok[0] = churn(names[0]);
  other.join();
  EXPECT_TRUE(ok[0]);
  EXPECT_TRUE(ok[1]);
}

// One name closed on one thread and made on another at the same moment: the creation either
// finds the closing thread's mutex before its last close (the same object, no ownership) or
// makes it new and owns it, however it falls against the close.
TEST(PlatformNamedMutex, ACreationBesideTheLastCloseOfItsNameAnswersRight) {
  constexpr int kRounds = 3000;
  const std::string name = UniqueName("step");
  std::barrier<> step(2);
  Handle closing = nullptr;  // the closer's handle of the round, handed over by the barrier
  int closerWrong = 0, wrong = 0;
  std::thread closer([&] {
    for (int i = 0; i < kRounds; ++i) {
      bool existed = true;
      closing = CreateNamedMutex(name.c_str(), false, &existed);
      if (!closing || existed) ++closerWrong;
      step.arrive_and_wait();  // both go
      CloseHandle(closing);
      step.arrive_and_wait();  // closed
      step.arrive_and_wait();  // the creator's handle closed too
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    step.arrive_and_wait();
    bool existed = false;
    Handle made = CreateNamedMutex(name.c_str(), true, &existed);
    const bool owned = made && ReleaseMutex(made);
    step.arrive_and_wait();
    const bool right = made && (existed ? made == closing && !owned : owned);
    if (!right) ++wrong;
    CloseHandle(made);
    step.arrive_and_wait();
  }
  closer.join();
  EXPECT_EQ(closerWrong, 0) << "the name outlived its last close";
  EXPECT_EQ(wrong, 0) << "creations answered \"existed\" for a mutex they made, or made it without ownership";
}

// A named mutex whose last handle is closed while a thread of this process owns it is handed on
// to the other processes as abandoned at once; its owner's late release writes nothing into the
// file, which the next holder holds by then.
TEST(PlatformNamedMutex, AnOrphansLateReleaseLeavesTheNextHoldersFileAlone) {
  const std::string name = UniqueName("orphan-file");
  Handle m = CreateNamedMutex(name.c_str(), false, nullptr);
  ASSERT_NE(m, nullptr);
  Handle taken = CreateEvent(true, false), letGo = CreateEvent(true, false);
  struct Owner {
    Handle m, taken, letGo;
    bool released = false;
  } owner{m, taken, letGo};
  Handle t = CreateThread(
      [](void* p) -> uint32_t {
        auto* o = static_cast<Owner*>(p);
        WaitForSingle(o->m, Infinite);
        SetEvent(o->taken);
        WaitForSingle(o->letGo, Infinite);
        o->released = ReleaseMutex(o->m);
        return 0;
      },
      &owner, false);
  ASSERT_EQ(WaitForSingle(taken, Infinite), WaitObject0);
  Child keeper = StartChild(name, true);  // keeps the file open, holds nothing
  ASSERT_EQ(Report(keeper), 'e');
  Child holder = StartChild(name, false);
  EXPECT_FALSE(ReportPending(holder, 50)) << "the child took the mutex a thread here holds";
  CloseHandle(m);
  EXPECT_EQ(Report(holder), 'w') << "the child did not get the orphaned mutex as abandoned";
  SetEvent(letGo);
  ASSERT_EQ(WaitForSingle(t, Infinite), WaitObject0);
  CloseHandle(t);
  EXPECT_TRUE(owner.released);
  Kill(holder);  // ends holding it
  Handle again = CreateNamedMutex(name.c_str(), false, nullptr);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(WaitForSingle(again, Infinite), WaitAbandoned0) << "the late release cleared the holder's mark";
  ReleaseMutex(again);
  CloseHandle(again);
  Kill(keeper);
  CloseHandle(taken);
  CloseHandle(letGo);
}

// Two processes closing their last handles of one name at the same moment, for each kind of named
// object: whichever comes second finds itself the last and removes the file, so that none is
// left behind.
TEST(PlatformNamedObjects, TwoProcessesClosingOneNameAtOnceLeaveNoFile) {
  constexpr int kRounds = 500;
  Handle mutex = nullptr;
  SharedAttachment memory;
  const struct {
    const char* kind;
    const char* prefix;
    std::function<bool(const std::string&)> open;
    std::function<void()> close;
  } cases[] = {
      {"named mutex", "mutex.", [&](const std::string& name) { return (mutex = CreateNamedMutex(name.c_str(), false, nullptr)) != nullptr; },
       [&] { CloseHandle(mutex); }},
      {"shared memory", "shm.", [&](const std::string& name) { return AttachSharedMemory(name.c_str(), 64, &memory); },
       [&] { DetachSharedMemory(&memory); }},
  };
  // The steps both processes pass together, counted in memory they share; a failure on either
  // side lets the other through.
  struct Shared {
    std::atomic<int> arrived{0};
    std::atomic<bool> failed{false};
  };
  void* block = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string name = UniqueName("close-both");
    char path[1024];
    ASSERT_TRUE(IpcObjectPath(c.prefix, name.c_str(), path, sizeof path));
    Shared* shared = new (block) Shared;
    auto step = [shared](int& passed) {
      passed += 2;
      shared->arrived.fetch_add(1);
      while (shared->arrived.load() < passed && !shared->failed.load()) std::this_thread::yield();
      return !shared->failed.load();
    };
    // Each round: both open, both close at once, the parent looks for the file, then the next.
    auto rounds = [&](bool parent) {
      int passed = 0, left = 0;
      for (int i = 0; i < kRounds; ++i) {
        if (!c.open(name)) shared->failed.store(true);
        if (!step(passed)) break;
        c.close();
        if (!step(passed)) break;
        if (parent && access(path, F_OK) == 0) {
          ++left;
          unlink(path);
        }
        if (!step(passed)) break;
      }
      return left;
    };
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) _exit(rounds(false) == 0 && !shared->failed.load() ? 0 : 1);
    ASSERT_GT(pid, 0);
    const int left = rounds(true);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_FALSE(shared->failed.load()) << "an open failed";
    EXPECT_EQ(left, 0) << "rounds out of " << kRounds << " that left the file behind";
  }
  munmap(block, sizeof(Shared));
}
