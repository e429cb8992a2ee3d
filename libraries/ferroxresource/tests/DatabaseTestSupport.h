#pragma once
// Helpers of the asset database frame's tests: an own cross-process lock namespace per test, a
// manual running-time clock, index files made from KUID lists, and a view of the files below
// the root.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "database/KELDatabase.h"
#include "platform/Clock.h"
#include "platform/SharedMemory.h"
#include "threads/IPC.h"
#include "values/VersionData.h"

namespace DatabaseTest {

inline std::vector<std::string>& UsedIPCNamespaces() {
  static std::vector<std::string> names;
  return names;
}

// A namespace of the cross-process lock of its own for this process's test.
inline void UseOwnIPCNamespace(const std::string& tag) {
  static int counter = 0;
  const std::string name = "kel-" + tag + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
  UsedIPCNamespaces().push_back(name);
  ::setenv("ZAL_IPC_NAMESPACE", name.c_str(), 1);
}

// Removes the folders of the namespaces used so far, once no process uses them.
inline void RemoveIPCNamespaces() {
  for (const std::string& name : UsedIPCNamespaces()) {
    ::setenv("ZAL_IPC_NAMESPACE", name.c_str(), 1);
    char folder[512];
    std::error_code ec;
    if (platform::IpcFolder(folder, sizeof folder)) std::filesystem::remove_all(folder, ec);
  }
  UsedIPCNamespaces().clear();
  ::unsetenv("ZAL_IPC_NAMESPACE");
}

// The running-time clock, moved by hand; each Tick runs one idle step as the main window's
// timer does (the clock is sampled after the step).
struct ManualRunningTime {
  platform::ManualClock clock;
  uint64_t now = 1000ull * 1000000000ull;
  ManualRunningTime() {
    clock.SetMonotonicNanoseconds(now);
    platform::SetClock(&clock);
    YWUpdateRunningTime();
  }
  ~ManualRunningTime() { platform::SetClock(nullptr); }
  void Advance(double seconds) {
    now += static_cast<uint64_t>(seconds * 1e9);
    clock.SetMonotonicNanoseconds(now);
  }
  void Tick() {
    KELIdle();
    YWUpdateRunningTime();
  }
  // Time passes without activity: the first tick samples the clock, the second sees it.
  void Wait(double seconds) {
    Advance(seconds);
    Tick();
    Tick();
  }
};

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// An index file holding records of these KUIDs (named after them).
inline void WriteIndexFile(const std::string& path, const std::vector<KUID>& kuids) {
  ResourceTest::PrivateIndex p;
  for (const KUID& kuid : kuids) p.index.InsertRecord(ResourceTest::NewRecord(kuid, kuid.GetString().Text()));
  p.index.WriteDatabase(path.c_str());
}

// The KUIDs of an index file; false when it does not read.
inline bool ReadIndexFile(const std::string& path, std::vector<KUID>& kuids) {
  ResourceTest::PrivateIndex p;
  kuids.clear();
  if (!p.index.ReadDatabase(path.c_str())) return false;
  for (auto it = p.index.GetRecords().Begin(); it != p.index.GetRecords().End(); ++it) kuids.push_back((*it)->kuid);
  return true;
}

inline KELDatabaseParams ParamsFor(const std::string& root) {
  KELDatabaseParams params;
  params.SetRootPath(root.c_str());
  return params;
}

// Opens the database and waits for the loader.
inline void OpenAndLoad(const KELDatabaseParams& params) {
  KELOpenDatabase(params);
  KELStopThreads();
}

}  // namespace DatabaseTest
