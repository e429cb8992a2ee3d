/*
 * Keeps the current manager in an atomic pointer and lets Step initialise and run the registered
 * tasks. A task joins all_ when it registers, but joins the run list, linked through the tasks
 * themselves, only after Step has initialised it. The destructor deletes the tasks on the run list
 * and merely detaches the others. Step does nothing and returns 0 while os_ is null.
 */
#include "brov/hub/TaskManager.h"

#include <atomic>

#include "brov/base/Time.h"
#include "brov/hub/Task.h"

namespace Brov {
namespace {
std::atomic<TaskManager*> gCurrent{nullptr};
}  // namespace

TaskManager* TaskManager::Get() { return gCurrent.load(); }

TaskManager::TaskManager() : previous_(gCurrent.exchange(this)) {}

TaskManager::~TaskManager() {
  TaskManager* self = this;
  gCurrent.compare_exchange_strong(self, previous_);
  // Deleting a task takes it off the run list.
  while (Task* task = runHead_) delete task;
  // The rest belong to their owners; they must no longer reach this manager.
  for (auto it = all_.Begin(); it != all_.End(); ++it) (*it)->manager_ = nullptr;
  all_.Clear();
  visit_.Clear();
}

bool TaskManager::IsRegistered(const Task* task) const { return task && task->manager_ == this; }

void TaskManager::Register(Task* task) {
  task->manager_ = this;
  all_.Add(task);
  // Added here too, so a task created while Step is looping gets its visit in that same step.
  visit_.Add(task);
  flags_ |= kFlagChanged;
}

void TaskManager::Unregister(Task* task) {
  all_.Remove(task);
  visit_.Remove(task);
  if (task->flags_ & Task::kFlagLinked) UnlinkRun(task);
  task->manager_ = nullptr;
}

void TaskManager::LinkRun(Task* task) {
  task->runPrev_ = runTail_;
  task->runNext_ = nullptr;
  if (runTail_)
    runTail_->runNext_ = task;
  else
    runHead_ = task;
  runTail_ = task;
  ++runCount_;
  task->flags_ |= Task::kFlagLinked;
}

void TaskManager::UnlinkRun(Task* task) {
  if (task->runPrev_)
    task->runPrev_->runNext_ = task->runNext_;
  else
    runHead_ = task->runNext_;
  if (task->runNext_)
    task->runNext_->runPrev_ = task->runPrev_;
  else
    runTail_ = task->runPrev_;
  task->runNext_ = task->runPrev_ = nullptr;
  --runCount_;
  task->flags_ &= ~Task::kFlagLinked;
}

int TaskManager::Step(void* argument) {
  if (!os_) return 0;
  time_ = Time::GetSeconds();
  // The tasks to visit this step; a task that a run deletes leaves this list too.
  visit_.Clear();
  for (auto it = all_.Begin(); it != all_.End(); ++it) visit_.Add(*it);
  flags_ &= ~kFlagChanged;
  int ran = 0;
  while (!visit_.IsEmpty()) {
    Task* task = visit_.Pop();
    const bool fresh = !(task->flags_ & Task::kFlagInitialised);
    if (fresh) {
      // A task whose Init fails stays off the run list and, if its flag is still clear, is tried
      // again next step.
      if (!task->Init(os_)) continue;
      task->flags_ |= Task::kFlagInitialised;
      if (!(task->flags_ & Task::kFlagLinked)) LinkRun(task);
    }
    // The first run ignores the period; later, 0.2 seconds against a period of 250 gives 200, so
    // the task waits.
    if (!fresh && (time_ - task->lastRun_) * 1000.0 < task->period_) continue;
    task->lastRun_ = time_;
    // Nothing touches the task after Run, since Run may delete it.
    task->Run(argument);
    ++ran;
  }
  return ran;
}

}  // namespace Brov
