/*
 * Checks that a thread gets the same reference-counted scratch pad each time it asks, and that the
 * pad's buffer grows but does not shrink. Each Get adds a reference that needs its own Release,
 * and the last Release removes the pad from the global count.
 */
#include "brov/base/SharedScratchPad.h"

#include <thread>

#include <gtest/gtest.h>

namespace {

TEST(BrovSharedScratchPad, OnePadPerThread) {
  // Counts are compared with this value, so pads already held elsewhere in the program do not
  // matter.
  const unsigned int before = Brov::SharedScratchPad::GetPadCount();
  Brov::SharedScratchPad* a = Brov::SharedScratchPad::Get();
  Brov::SharedScratchPad* b = Brov::SharedScratchPad::Get();
  EXPECT_EQ(a, b);
  EXPECT_EQ(a->GetReferenceCount(), 2);
  Brov::SharedScratchPad* other = nullptr;
  std::thread([&] {
    other = Brov::SharedScratchPad::Get();
    EXPECT_EQ(other->GetReferenceCount(), 1);
  }).join();
  EXPECT_NE(other, a);
  // The other thread has ended, but its pad still counts because its reference was not released.
  EXPECT_EQ(Brov::SharedScratchPad::GetPadCount(), before + 2);
  // The release to 0 takes a pad off the list (whichever thread releases it).
  other->Release();
  EXPECT_EQ(Brov::SharedScratchPad::GetPadCount(), before + 1);
  b->Release();
  EXPECT_EQ(Brov::SharedScratchPad::GetPadCount(), before + 1);
  a->Release();
  EXPECT_EQ(Brov::SharedScratchPad::GetPadCount(), before);
  Brov::SharedScratchPad* again = Brov::SharedScratchPad::Get();
  EXPECT_EQ(again->GetReferenceCount(), 1);
  again->Release();
}

TEST(BrovSharedScratchPad, ReserveGrowsOnly) {
  Brov::SharedScratchPad* pad = Brov::SharedScratchPad::Get();
  void* first = pad->Reserve(100);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(pad->GetCapacity(), 100u);
  // A smaller request gets the same buffer back and leaves the capacity at 100.
  EXPECT_EQ(pad->Reserve(50), first);
  EXPECT_EQ(pad->GetCapacity(), 100u);
  void* bigger = pad->Reserve(200);
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(pad->GetCapacity(), 200u);
  static_cast<char*>(bigger)[199] = 1;  // all of it is usable
  pad->Release();
}

}  // namespace
