// The window tests' entry: one application object for all tests (made only to run them, not
// to list them), with a run-time folder of its own that goes when the tests end. As in the
// common entry, the engine's failed checks and guarded faults fail the running test, and what
// fails after the last test fails the program; Qt's warnings of an object used on the wrong
// thread fail the running test too (QtThreadWarnings.h). Every box asked on the window thread
// outside a command fails its check, whichever presenter answers it (InstallQuestionCheck).
#include <QApplication>
#include <gtest/gtest.h>

#include <cstdlib>

#include "EngineTestHooks.h"
#include "QtThreadWarnings.h"
#include "TempFolder.h"
#include "frame/QtWindowing.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::InstallEngineTestHooks();
  gantrel_test::InstallQtThreadWarnings();
  if (::testing::GTEST_FLAG(list_tests)) return testsupport::EngineHooksAfterLastTest(RUN_ALL_TESTS());
  // Without one, the windowing library would make /tmp/runtime-<user> and leave it.
  const testsupport::TempFolder runtime("gantrel-qt-runtime");
  const char* given = std::getenv("XDG_RUNTIME_DIR");
  if ((!given || !*given) && runtime.Valid()) ::setenv("XDG_RUNTIME_DIR", runtime.Path().c_str(), 1);
  int result = 0;
  {
    QApplication app(argc, argv);
    gantrel::qt::InstallQuestionCheck();
    // The application's own end comes after the last test: a failure there ends the program.
    result = testsupport::EngineHooksAfterLastTest(RUN_ALL_TESTS());
  }
  return result;
}
