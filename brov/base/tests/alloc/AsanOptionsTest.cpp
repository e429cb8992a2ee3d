// The address sanitizer's settings of the test programs: a use of a function's stack after it
// returned is reported, and this program's own setting (the allocator answering null, for the
// allocator's tests) comes with the common one.

#include <gtest/gtest.h>

#include <string>

#include "brov/base/Sanitizers.h"

#include "SanitizerReportsToStderr.h"

#if BROV_ADDRESS_SANITIZER

extern "C" const char* __asan_default_options();

namespace {

int* volatile gEscapedLocal = nullptr;

// Lets the address of a local escape its frame.
__attribute__((noinline)) int KeepLocalAddress(int value) {
  int local = value;
  gEscapedLocal = &local;
  return *gEscapedLocal;
}

TEST(AsanOptions, CommonAndProgramSettingsAreJoined) {
  EXPECT_EQ(std::string(__asan_default_options()), "detect_stack_use_after_return=1:allocator_may_return_null=1");
}

TEST(AsanOptionsDeathTest, StackUseAfterReturnIsReported) {
  EXPECT_DEATH(
      {
        testsupport::SanitizerReportsToStderr();
        KeepLocalAddress(3);
        *gEscapedLocal = 4;
      },
      "stack-use-after-return");
}

}  // namespace

#endif
