// The tests' memory cap: a child whose allocations pass it ends with 2, in every build (an
// address-space limit outside the sanitizers, a count of the heap under them).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "AddressSpaceCap.h"

namespace {

// Allocates and touches bytes under a cap of capBytes; 0 when that went through, 2 when the cap
// stopped it.
int AllocateUnderCap(uint64_t capBytes, size_t bytes) {
  fixtures::CapMemoryGrowth(capBytes);
  try {
    std::unique_ptr<char[]> block(new char[bytes]);
    std::memset(block.get(), 1, bytes);
    return block[bytes - 1] == 1 ? 0 : 1;
  } catch (...) {
    return 2;
  }
}

TEST(AddressSpaceCap, AnAllocationBeyondTheCapEndsTheChild) {
  EXPECT_EXIT(std::_Exit(AllocateUnderCap(uint64_t{64} << 20, size_t{256} << 20)), ::testing::ExitedWithCode(2), "");
  EXPECT_EXIT(std::_Exit(AllocateUnderCap(uint64_t{64} << 20, size_t{1} << 20)), ::testing::ExitedWithCode(0), "");
}

TEST(AddressSpaceCap, ALoadWithinItsShareOfTheInputPasses) {
  fixtures::ExpectWithinCap(1000, [] {
    std::unique_ptr<char[]> block(new char[20000]);
    block[0] = 1;
    return block[0] == 1;
  });
}

}  // namespace
