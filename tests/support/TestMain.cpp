// The common entry of the test programs: the engine's checks and guard report into the running
// test (EngineTestHooks.h), then the tests run.
#include <gtest/gtest.h>

#include "EngineTestHooks.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  testsupport::InstallEngineTestHooks();
  return RUN_ALL_TESTS();
}
