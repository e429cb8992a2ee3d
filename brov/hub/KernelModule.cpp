/*
 * Builds the global name table, task manager and log task during static initialization; the two
 * getters answer null until construction reaches what they hand out.
 */
#include <exception>

#include "brov/base/Kernel.h"
#include "brov/hub/Task.h"
#include "brov/hub/TaskManager.h"

namespace Brov {

const char* const kGlobalNameTexts[kGlobalNameCount] = {
    "OnMinZoom",        "OnMaxZoom",        "OnMinPitch",     "OnMaxPitch", "OnMinYaw",  "OnMaxYaw",
    "OnMinRoll",        "OnMaxRoll",        "OnMinTargetPitch", "OnMaxTargetPitch", "OnMinTargetYaw",
    "OnMaxTargetYaw",   "undefined",        "default",        "NULL",       "BaseLandscape", "Main_void",
    "UserInterface"};

// The kernel module's start and stop, run by the static object below.
struct KernelModule {
  KernelModule() {
    KernelStartup();
    names = new PString[kGlobalNameCount];
    for (int i = 0; i < kGlobalNameCount; ++i) names[i] = kGlobalNameTexts[i];
    manager = new TaskManager;
    logTask = new LogTask;
  }
  ~KernelModule() {
    // An exception leaving a destructor would terminate the program; catching it here lets the
    // later cleanup run.
    try {
      delete logTask;
    } catch (...) {
    }
    logTask = nullptr;
    try {
      delete manager;
    } catch (...) {
    }
    manager = nullptr;
    delete[] names;
    names = nullptr;
  }

  PString* names = nullptr;
  TaskManager* manager = nullptr;
  LogTask* logTask = nullptr;
};

namespace {
// Priority 103 constructs this before default-priority static objects of the same linked image.
KernelModule gKernelModule __attribute__((init_priority(103)));
}  // namespace

const PString* GetGlobalName(int index) {
  // The manager is set after the names are filled and cleared before they are freed, so non-null
  // means the table is readable.
  if (!gKernelModule.manager || index < 0 || index >= kGlobalNameCount) return nullptr;
  return &gKernelModule.names[index];
}

LogTask* GetLogTask() { return gKernelModule.logTask; }

}  // namespace Brov
