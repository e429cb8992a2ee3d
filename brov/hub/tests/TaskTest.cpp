#include "brov/hub/Task.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "brov/base/Kernel.h"
#include "brov/base/Log.h"
#include "brov/base/OS.h"
#include "brov/hub/TaskManager.h"
#include "platform/Clock.h"

namespace {

// A task that records what happens to it.
struct Journal {
  std::string events;
  int destroyed = 0;
};

class RecordingTask : public Brov::Task {
 public:
  RecordingTask(Journal& journal, char id, uint32_t period) : Task(Brov::PString("Recording"), period, false), j_(journal), id_(id) {}
  ~RecordingTask() override { ++j_.destroyed; }
  bool Init(Brov::OS* os) override {
    j_.events += std::string("I") + id_;
    EXPECT_NE(os, nullptr);
    return Task::Init(os);
  }
  int Run(void*) override {
    j_.events += std::string("R") + id_;
    if (onRun) onRun();
    return 0;
  }
  std::function<void()> onRun;

 private:
  Journal& j_;
  char id_;
};

// A manager of the test's own (current while it lives) on a clock that stands still.
class BrovTaskManager : public ::testing::Test {
 protected:
  void SetUp() override {
    clock_.SetMonotonicNanoseconds(500ull * 1000000000ull);
    platform::SetClock(&clock_);
    manager_ = new Brov::TaskManager;
  }
  void TearDown() override {
    delete manager_;
    platform::SetClock(nullptr);
  }
  void Advance(double seconds) {
    clock_.SetMonotonicNanoseconds(clock_.MonotonicNanoseconds() + static_cast<uint64_t>(seconds * 1e9));
  }
  platform::ManualClock clock_;
  Brov::TaskManager* manager_ = nullptr;
  Brov::OS os_{"", ""};
};

TEST_F(BrovTaskManager, InitOnceThenRunWhenDue) {
  Journal j;
  RecordingTask* slow = new RecordingTask(j, 'a', 5000);
  new RecordingTask(j, 'b', 0);  // every step
  EXPECT_EQ(Brov::TaskManager::Get(), manager_);
  EXPECT_TRUE(manager_->IsRegistered(slow));
  EXPECT_EQ(manager_->GetTaskCount(), 2u);
  EXPECT_TRUE(manager_->GetFlags() & Brov::TaskManager::kFlagChanged);

  // Nothing runs before the OS object is handed over.
  EXPECT_EQ(manager_->Step(nullptr), 0);
  EXPECT_EQ(j.events, "");

  manager_->SetOS(&os_);
  EXPECT_EQ(manager_->Step(nullptr), 2);  // new tasks are due at once
  EXPECT_EQ(j.events, "IaRaIbRb");
  EXPECT_EQ(manager_->GetRunCount(), 2u);
  j.events.clear();

  Advance(4.9);
  manager_->Step(nullptr);
  EXPECT_EQ(j.events, "Rb");
  Advance(0.1);
  manager_->Step(nullptr);
  EXPECT_EQ(j.events, "RbRaRb");
  EXPECT_TRUE(slow->GetFlags() & Brov::Task::kFlagInitialised);
  EXPECT_TRUE(slow->GetFlags() & Brov::Task::kFlagLinked);
  delete manager_;  // deletes the tasks while their journal lives
  manager_ = nullptr;
  EXPECT_EQ(j.destroyed, 2);
}

TEST_F(BrovTaskManager, DestructionAndRemoval) {
  Journal j;
  RecordingTask* first = new RecordingTask(j, 'a', 0);
  RecordingTask* second = new RecordingTask(j, 'b', 0);
  manager_->SetOS(&os_);
  // A run that deletes a task later in the same step: that task is not visited.
  first->onRun = [&] { delete second; };
  manager_->Step(nullptr);
  EXPECT_EQ(j.events, "IaRa");
  EXPECT_EQ(j.destroyed, 1);
  EXPECT_EQ(manager_->GetTaskCount(), 1u);
  first->onRun = nullptr;

  RecordingTask* ran = new RecordingTask(j, 'c', 0);
  manager_->Step(nullptr);
  RecordingTask* neverRan = new RecordingTask(j, 'd', 0);
  EXPECT_EQ(manager_->GetRunCount(), 2u);
  (void)ran;

  // The manager deletes the tasks on its run list once; the one that never ran is its owner's.
  delete manager_;
  manager_ = nullptr;
  EXPECT_EQ(j.destroyed, 3);
  EXPECT_FALSE(neverRan->GetFlags() & Brov::Task::kFlagLinked);
  delete neverRan;
  EXPECT_EQ(j.destroyed, 4);
}

TEST_F(BrovTaskManager, LogTaskStartsTheLog) {
  Brov::Log::ResetForTest();
  Brov::OS os("", "-LogFile=\"\" +Log=TaskChannel:Diag");
  ASSERT_TRUE(os.Init());
  Brov::LogTask* task = new Brov::LogTask;
  EXPECT_STREQ(task->GetName().Text(), "Log");
  EXPECT_EQ(task->GetPeriod(), 0u);
  EXPECT_EQ(task->GetFlags() & Brov::Task::kFlagGiven, 0u);
  manager_->SetOS(&os);
  manager_->Step(nullptr);
  EXPECT_TRUE(Brov::Log::IsInitialised());
  EXPECT_EQ(Brov::Log::GetClient("taskchannel")->GetThreshold(), 3);
  Brov::Log::ResetForTest();
}

TEST(BrovKernelModule, StartMadeTheManagerTheLogTaskAndTheNames) {
  Brov::TaskManager* kernel = Brov::TaskManager::Get();
  ASSERT_NE(kernel, nullptr);
  ASSERT_NE(Brov::GetLogTask(), nullptr);
  EXPECT_TRUE(kernel->IsRegistered(Brov::GetLogTask()));
  for (int i = 0; i < Brov::kGlobalNameCount; ++i) {
    const Brov::PString* name = Brov::GetGlobalName(i);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->GetNode(), Brov::PString(Brov::kGlobalNameTexts[i]).GetNode());
  }
  EXPECT_EQ(Brov::GetGlobalName(Brov::kGlobalNameCount), nullptr);
  EXPECT_STREQ(Brov::kGlobalNameTexts[17], "UserInterface");
}

int gExitPipe = -1;
class ExitReportingTask : public Brov::Task {
 public:
  explicit ExitReportingTask(char id) : Task(Brov::PString("ExitReport"), 0, false), id_(id) {}
  ~ExitReportingTask() override {
    if (write(gExitPipe, &id_, 1) != 1) _exit(9);
  }

 private:
  char id_;
};

// At exit the kernel's stop deletes the tasks still on the manager's run list, once.
TEST(BrovKernelModule, StopDeletesRunningTasksAtExit) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    gExitPipe = fds[1];
    static Brov::OS os("", "-LogFile=\"\"");
    os.Init();
    new ExitReportingTask('x');
    new ExitReportingTask('y');
    Brov::TaskManager::Get()->SetOS(&os);
    Brov::TaskManager::Get()->Step(nullptr);
    new ExitReportingTask('n');  // never ran: not the manager's to delete
    std::exit(0);
  }
  close(fds[1]);
  std::string deleted;
  char c;
  while (read(fds[0], &c, 1) == 1) deleted += c;
  close(fds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(deleted, "xy");
}

}  // namespace
