// The plug-in's exports, looked up by name by the outside patch tool. They report by their
// one-byte result only: nothing thrown inside gets out.
#include <mutex>

#include "BuiltInPlugins.h"
#include "PatchOperations.h"
#include "brov/base/Log.h"
#include "brov/base/Options.h"
#include "brov/hub/PluginSystem.h"

#define KELPATCH_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The engine log goes to the standard error stream only: the plug-in writes no log file into
// the host's current folder.
void StartLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (Brov::Log::IsInitialised()) return;
    Brov::Options options;
    options.Parse("-LogFile=\"\" -LogStdErr");
    Brov::Log::Init(&options);
  });
}

// While the plug-in is loaded, the engine's plugin registry makes the built-in list last
// whenever it is created.
__attribute__((constructor)) void InstallPluginList() { Brov::PluginSystem::SetStaticPluginList(&GetStaticPluginList); }
__attribute__((destructor)) void RemovePluginList() { Brov::PluginSystem::SetStaticPluginList(nullptr); }

}  // namespace

KELPATCH_EXPORT const char* GetName() { return "raz_o"; }

KELPATCH_EXPORT bool Diff(const char* name, const char* oldRoot, const char* newRoot, const char* patchDir) {
  try {
    StartLog();
    return kelpatch::Diff(name, oldRoot, newRoot, patchDir);
  } catch (...) {
    return false;
  }
}

KELPATCH_EXPORT bool Patch(const char* name, const char* root, const char* patchDir) {
  try {
    StartLog();
    return kelpatch::Patch(name, root, patchDir);
  } catch (...) {
    return false;
  }
}
