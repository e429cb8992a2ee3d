#pragma once
// The kernel's one task manager. Services register their tasks (Brov::Task) with it; the
// program hands it the OS object and calls Step from its main loop.
#include <cstdint>

#include "brov/base/FastDynamicArray.h"

namespace Brov {

class OS;
class Task;

class TaskManager {
 public:
  enum : uint32_t { kFlagChanged = 1u << 1 };

  // The current manager: the kernel's, made by the kernel module start and gone after its
  // stop. New tasks register with it.
  static TaskManager* Get();

  // A new manager is current while it lives (the one before it is current again after it).
  TaskManager();
  // Deletes each task still on its run list (once); tasks that never ran are left to their
  // owners.
  ~TaskManager();
  TaskManager(const TaskManager&) = delete;
  TaskManager& operator=(const TaskManager&) = delete;

  // Hands the OS object over; until then no task is initialised or run.
  void SetOS(OS* os) { os_ = os; }
  OS* GetOS() const { return os_; }

  // The main-loop step, on the main thread: every registered task that is due (the time since
  // its last run has reached its period) is initialised when it has not been yet, then run
  // with the argument. Answers the number of tasks run.
  int Step(void* argument);

  uint32_t GetTaskCount() const { return all_.Count(); }
  uint32_t GetRunCount() const { return runCount_; }
  uint32_t GetFlags() const { return flags_; }
  bool IsRegistered(const Task* task) const;

 private:
  friend class Task;
  friend struct KernelModule;
  void Register(Task* task);
  void Unregister(Task* task);
  void LinkRun(Task* task);
  void UnlinkRun(Task* task);

  OS* os_ = nullptr;
  double time_ = 0;
  FastDynamicArray<Task*, 16> all_;
  FastDynamicArray<Task*, 16> visit_;
  Task* runHead_ = nullptr;
  Task* runTail_ = nullptr;
  uint32_t runCount_ = 0;
  uint32_t flags_ = 0;
  uint32_t reserved_[3] = {};
  TaskManager* previous_ = nullptr;
};

}  // namespace Brov
