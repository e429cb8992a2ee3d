#pragma once
// Periodic work of an engine service, registered with the kernel's task manager: a name, a
// period and the time of its last run. The main loop's task step initialises each task once
// with the OS object and runs it whenever its period has passed.
#include <cstdint>

#include "brov/base/PString.h"

namespace Brov {

class OS;
class TaskManager;

class Task {
 public:
  enum : uint32_t { kFlagGiven = 1u << 0, kFlagLinked = 1u << 1, kFlagInitialised = 1u << 2 };

  // Registers the task with the current task manager; a new task is due at once. The period
  // is in milliseconds.
  Task(const PString& name, uint32_t period, bool flag);
  // Unregisters it (and takes it off the run list).
  virtual ~Task();
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;

  virtual const PString& GetName() const;
  // Called once, with the OS object, before the first Run; sets the initialised flag.
  virtual bool Init(OS* os);
  virtual void Notify();
  virtual int Run(void* argument);

  uint32_t GetPeriod() const { return period_; }
  uint32_t GetFlags() const { return flags_; }
  double GetLastRun() const { return lastRun_; }

 private:
  friend class TaskManager;
  // Links of the manager's run list.
  Task* runNext_ = nullptr;
  Task* runPrev_ = nullptr;
  PString name_;
  double lastRun_;
  uint32_t period_;
  uint32_t flags_;
  TaskManager* manager_ = nullptr;
};

// The kernel's task that starts the log from the OS object's options.
class LogTask : public Task {
 public:
  LogTask();
  bool Init(OS* os) override;
};

}  // namespace Brov
