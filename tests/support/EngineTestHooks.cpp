#include "EngineTestHooks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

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

}  // namespace

void InstallEngineTestHooks() {
  Brov::ExceptionHandler::SetAssertHook(&FailTestOnCheck);
  Brov::ExceptionHandler::SetReportHook(&FailTestOnGuardReport);
}

}  // namespace testsupport
