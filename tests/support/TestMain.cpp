// The common entry of the test programs: the engine's checks and guard report into the running
// test (EngineTestHooks.h), then the tests run; what fails after them fails the program.
#include <gtest/gtest.h>

#include "EngineTestHooks.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::InstallEngineTestHooks();
  const int result = RUN_ALL_TESTS();
  return testsupport::EngineHooksAfterLastTest(result);
}
