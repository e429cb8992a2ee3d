/*
 * Tasks enrol with the current manager, if there is one, while being built and withdraw when
 * destroyed, so that manager drops its pointers to them in time.
 */
#include "brov/hub/Task.h"

#include "brov/base/Log.h"
#include "brov/base/OS.h"
#include "brov/base/Time.h"
#include "brov/hub/TaskManager.h"

namespace Brov {

// lastRun_ starts one second back, so a period of up to 1000 already counts as elapsed.
Task::Task(const PString& name, uint32_t period, bool flag)
    : name_(name), lastRun_(Time::GetSeconds() - 1.0), period_(period), flags_(flag ? static_cast<uint32_t>(kFlagGiven) : 0u) {
  if (TaskManager* manager = TaskManager::Get()) manager->Register(this);
}

Task::~Task() {
  if (manager_) manager_->Unregister(this);
}

const PString& Task::GetName() const { return name_; }

bool Task::Init(OS*) {
  flags_ |= kFlagInitialised;
  return true;
}

void Task::Notify() {}

int Task::Run(void*) { return 0; }

LogTask::LogTask() : Task(PString("Log"), 0, false) {}

bool LogTask::Init(OS* os) {
  if (os) Log::Init(os->GetOptions());
  return Task::Init(os);
}

}  // namespace Brov
