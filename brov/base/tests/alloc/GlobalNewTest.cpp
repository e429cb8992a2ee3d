// The global operator new/delete of this executable route through Brov::Alloc.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "brov/base/Alloc.h"

using Brov::Alloc;

namespace {
// Kept out of reach of the optimiser so the impossible sizes reach operator new at run time.
volatile size_t gHuge[] = {SIZE_MAX, SIZE_MAX / 2, size_t{1} << 60};
}  // namespace

// Each block's size class is read back with SizeClassOf and compared with what ClassOf gives for
// the size asked, so a block that came from another heap would not match.
TEST(GlobalNew, PlainArrayAndNothrowFormsCarryTheAllocatorHeader) {
#ifndef BROV_GLOBAL_NEW_LINKED
  GTEST_SKIP() << "this build uses the C runtime's operator new";
#else
  auto* single = new int(7);
  EXPECT_EQ(Alloc::SizeClassOf(single), Alloc::ClassOf(sizeof(int)));
  delete single;

  auto* array = new double[100];
  // A lower bound rather than equality: the class may be larger than 800 bytes need, but not
  // smaller.
  EXPECT_GE(Alloc::SizeClassOf(array), Alloc::ClassOf(100 * sizeof(double)));
  delete[] array;

  auto* nothrow = new (std::nothrow) char[2000];
  ASSERT_NE(nothrow, nullptr);
  EXPECT_EQ(Alloc::SizeClassOf(nothrow), Alloc::ClassOf(2000));
  delete[] nothrow;

  // Library containers allocate through it too.
  std::vector<int> v(50);
  EXPECT_EQ(Alloc::SizeClassOf(v.data()), Alloc::ClassOf(50 * sizeof(int)));
  auto s = std::make_unique<std::string>(300, 'x');
  // 300 characters plus the terminating zero make 301 bytes, too long for the string's inline
  // buffer, so data() points at a heap block.
  EXPECT_EQ(Alloc::SizeClassOf(s->data()), Alloc::ClassOf(301));
#endif
}

TEST(GlobalNew, ImpossibleSizesThrowOrAnswerNull) {
#ifndef BROV_GLOBAL_NEW_LINKED
  // GTEST_SKIP returns from the test, so the code below is compiled in such a build but not
  // reached.
  GTEST_SKIP() << "this build uses the C runtime's operator new";
#endif
  for (const size_t size : gHuge) {
    SCOPED_TRACE(size);
    // When new throws, the surrounding delete does not run; it takes the block back should new
    // return one.
    EXPECT_THROW(::operator delete(::operator new(size)), std::bad_alloc);
    EXPECT_THROW(::operator delete[](::operator new[](size)), std::bad_alloc);
    EXPECT_EQ(::operator new(size, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](size, std::nothrow), nullptr);
    EXPECT_THROW(::operator delete(::operator new(size, std::align_val_t{64}), std::align_val_t{64}), std::bad_alloc);
    EXPECT_EQ(::operator new(size, std::align_val_t{64}, std::nothrow), nullptr);
  }
}

TEST(GlobalNew, NewHandlerGetsItsChanceBeforeBadAlloc) {
#ifndef BROV_GLOBAL_NEW_LINKED
  GTEST_SKIP() << "this build uses the C runtime's operator new";
#endif
  // Static because a new handler is a plain function pointer, so its lambda can capture nothing;
  // reset for repeated runs.
  static int calls;
  calls = 0;
  std::new_handler previous = std::set_new_handler([] {
    // The first call returns with the handler still installed, so new tries again. The second
    // removes it, the next failure finds none and throws: two calls.
    if (++calls == 2) std::set_new_handler(nullptr);
  });
  const size_t huge = gHuge[0];
  EXPECT_THROW(::operator delete(::operator new(huge)), std::bad_alloc);
  EXPECT_EQ(calls, 2);
  std::set_new_handler(previous);
}

TEST(GlobalNew, OverAlignedFormsHonourTheirAlignment) {
  struct alignas(64) Line {
    char bytes[64];
  };
  struct alignas(16) Pair {
    uint64_t a, b;
  };
  for (int i = 0; i < 8; ++i) {
    auto* line = new Line[3];
    EXPECT_EQ(reinterpret_cast<uintptr_t>(line) % 64, 0u);
    delete[] line;
    auto* pair = new Pair{1, 2};
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pair) % 16, 0u);
    delete pair;
  }
  // The alignment far exceeds the 10 bytes asked for, and the block must be deleted with the same
  // alignment.
  void* page = ::operator new(10, std::align_val_t{4096}, std::nothrow);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(page) % 4096, 0u);
  ::operator delete(page, std::align_val_t{4096}, std::nothrow);
  ::operator delete(nullptr);
  ::operator delete[](nullptr, std::align_val_t{64});
}
