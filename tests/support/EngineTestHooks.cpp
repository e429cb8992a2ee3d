#include "EngineTestHooks.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ExpectGuardedFault.h"
#include "brov/base/ExceptionHandler.h"

namespace testsupport {

namespace {

// A failed check fails the running test at the check's own site; the site then goes on as a
// checking build does without a debugger.
bool FailTestOnCheck(const char* file, int line, const char* expression, const char* message) {
  ADD_FAILURE_AT(file ? file : "?", line) << "Failed check " << (expression ? expression : "") << ": "
                                          << (message ? message : "");
  return false;
}

// What the guard took fails the running test with its report, unless a test expects it.
void FailTestOnGuardReport(const char* const* lines, size_t count) {
  if (ExpectGuardedFault::Take()) return;
  std::string text = "The engine's guard took a fault or an exception.\nFatal error:";
  for (size_t i = 0; i < count; ++i) {
    text += "\n";
    text += lines[i] ? lines[i] : "";
  }
  ADD_FAILURE() << text;
}

// ---- after the last test: no test to fail, so the program ends with a failure ----

void WriteErr(const char* text) {
  size_t n = std::strlen(text);
  while (n > 0) {
    const ssize_t w = ::write(2, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

bool EndOnLateCheck(const char* file, int line, const char* expression, const char* message) {
  char text[1600];
  std::snprintf(text, sizeof text, "%s:%d: Failed check after the last test: %s: %s\n", file ? file : "?", line,
                expression ? expression : "", message ? message : "");
  WriteErr(text);
  ::_exit(1);
}

// Called inside the fault handler too: only async-signal-safe calls.
void EndOnLateGuardReport(const char* const* lines, size_t count) {
  WriteErr("The engine's guard took a fault or an exception after the last test.\nFatal error:\n");
  for (size_t i = 0; i < count; ++i) {
    WriteErr(lines[i] ? lines[i] : "");
    WriteErr("\n");
  }
  ::_exit(1);
}

// ---- the programs the tests start ----

std::string gFolder;     // where the started programs write their reports
bool gOwnFolder = false;  // made by this program, and removed by it

// The reports in the folder, each taken away as it is read: "process <pid>:\n<text>".
std::vector<std::string> TakeReports() {
  std::vector<std::string> reports;
  if (gFolder.empty()) return reports;
  DIR* dir = ::opendir(gFolder.c_str());
  if (!dir) return reports;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir))
    if (std::strncmp(entry->d_name, "fault.", 6) == 0) names.push_back(entry->d_name);
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = gFolder + "/" + name;
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    ::unlink(path.c_str());
    reports.push_back("process " + name.substr(6) + ":\n" + text.str());
  }
  return reports;
}

// Fails each test whose started programs reported; the framework's printer, told after this
// listener, shows the test as failed.
class StartedProgramsListener : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo&) override {
    for (const std::string& report : TakeReports())
      ADD_FAILURE() << "A program the test started failed a check or had its guard take a fault, "
                    << report;
  }
};

void WatchStartedPrograms() {
  const char* given = std::getenv("BROV_FAULT_REPORTS");
  if (given && *given) {
    gFolder = given;
  } else {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/brov-fault-reports-XXXXXX";
    if (!::mkdtemp(pattern.data())) return;
    gFolder = pattern;
    gOwnFolder = true;
    ::setenv("BROV_FAULT_REPORTS", gFolder.c_str(), 1);
    // Also when the program ends early; a folder that still holds reports stays.
    static std::string folder = gFolder;
    std::atexit([] { ::rmdir(folder.c_str()); });
  }
  Brov::ExceptionHandler::SetFaultReportFolder(gFolder.c_str());
  ::testing::UnitTest::GetInstance()->listeners().Append(new StartedProgramsListener);
}

}  // namespace

void InstallEngineTestHooks() {
  Brov::ExceptionHandler::SetAssertHook(&FailTestOnCheck);
  Brov::ExceptionHandler::SetReportHook(&FailTestOnGuardReport);
  WatchStartedPrograms();
}

int EngineHooksAfterLastTest(int result) {
  Brov::ExceptionHandler::SetAssertHook(&EndOnLateCheck);
  Brov::ExceptionHandler::SetReportHook(&EndOnLateGuardReport);
  for (const std::string& report : TakeReports()) {
    std::fprintf(stderr, "A program a test started reported after its test: %s\n", report.c_str());
    result = 1;
  }
  if (gOwnFolder) {
    ::rmdir(gFolder.c_str());
    gFolder.clear();
  }
  return result;
}

}  // namespace testsupport
