/*
 * Pins down how Brov::Array grows, shrinks, copies and destroys its items. The first tests use
 * plain ints and compare counts, capacities and block addresses; the nested test uses Counted
 * items, whose live count shows whether each one was destroyed once its array let go of it. In
 * checking builds a last test captures the reports for out-of-range use.
 */
#include "brov/base/Array.h"

#include <gtest/gtest.h>

#include <vector>

#include "CheckCapture.h"
#include "TestItems.h"
#include "brov/base/DebugAlloc.h"

namespace {

// Each entry of adds is one Add call of that many items, with the capacity noted after it. An
// entry may be 1000 at most, the length of the source.
template <uint32_t N>
std::vector<uint32_t> CapacitiesAfterAdds(const std::vector<uint32_t>& adds) {
  Brov::Array<int, N> array;
  std::vector<int> items(1000, 7);
  std::vector<uint32_t> capacities;
  for (uint32_t n : adds) {
    array.Add(items.data(), n);
    capacities.push_back(array.Capacity());
  }
  return capacities;
}

TEST(BrovArray, GrowsInWholeSteps) {
  Brov::Array<int, 128> empty;
  EXPECT_EQ(empty.Count(), 0u);
  EXPECT_EQ(empty.Capacity(), 0u);
  EXPECT_EQ(empty.Begin(), empty.End());
  // 1 item, then up to 127, the 128th, the 129th.
  EXPECT_EQ(CapacitiesAfterAdds<128>({1, 126, 1, 1}), (std::vector<uint32_t>{128, 128, 128, 256}));
  // 300 / 128 is 2 whole steps, plus one: 3 * 128 = 384.
  EXPECT_EQ(CapacitiesAfterAdds<128>({300}), (std::vector<uint32_t>{384}));
  // A single add that fills its steps exactly still takes one more: (10 / 10 + 1) * 10 = 20. The
  // next line reaches the same ten items by smaller adds, which fit the block of 10 already there.
  EXPECT_EQ(CapacitiesAfterAdds<10>({10}), (std::vector<uint32_t>{20}));
  EXPECT_EQ(CapacitiesAfterAdds<10>({3, 6, 1, 1}), (std::vector<uint32_t>{10, 10, 10, 20}));
  EXPECT_EQ(CapacitiesAfterAdds<1>({1, 1}), (std::vector<uint32_t>{2, 2}));
  // The first add takes 2, the second fills it, and the third needs (3 / 1 + 1) * 1 = 4.
  EXPECT_EQ(CapacitiesAfterAdds<1>({1, 1, 1}), (std::vector<uint32_t>{2, 2, 4}));
}

TEST(BrovArray, AddKeepsItemsAndReadsItsOwnItemsAcrossGrowth) {
  Brov::Array<int, 4> array;
  for (int i = 0; i < 4; ++i) array.Add(i);
  array.Add(&array[0], 4);  // grows while the source lies in the old block
  ASSERT_EQ(array.Count(), 8u);
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(array[i], static_cast<int>(i % 4));
  // The add of four took the capacity from 4 to 12, and Grow adds exactly 3 to it, with no
  // rounding to the step of 4.
  array.Grow(3);
  EXPECT_EQ(array.Capacity(), 15u);
  array.Reserve(20);
  EXPECT_EQ(array.Capacity(), 20u);
  EXPECT_EQ(array[7], 3);
}

TEST(BrovArray, SetCountRemoveAndIteration) {
  Brov::Array<int, 8> array;
  for (int i = 0; i < 5; ++i) array.Add(i * 10);
  const int* block = &array[0];
  // A smaller count keeps the block and its contents, which is why item 2 still reads 20 when the
  // count goes back up to 3.
  array.SetCount(2);
  EXPECT_EQ(array.Count(), 2u);
  EXPECT_EQ(array.Capacity(), 8u);
  EXPECT_EQ(&array[0], block);
  array.SetCount(3);  // plain items are not touched
  EXPECT_EQ(array[2], 20);
  // Past the capacity, SetCount takes exactly what is asked: 20, not the 24 that whole steps of 8
  // would give.
  array.SetCount(20);
  EXPECT_EQ(array.Capacity(), 20u);

  Brov::Array<int, 8> three;
  for (int i = 1; i <= 3; ++i) three.Add(i);
  // Remove answers the iterator of the item that moved into the gap, here the 2 at index 0.
  // Removing the last item therefore answers End().
  auto at = three.Remove(three.Begin());
  EXPECT_EQ(at.GetIndex(), 0u);
  EXPECT_EQ(*at, 2);
  auto last = three.Begin();
  ++last;
  EXPECT_EQ(three.Remove(last), three.End());
  EXPECT_EQ(three.Count(), 1u);
  std::vector<int> seen;
  for (auto it = array.Begin(); it != array.End(); ++it) seen.push_back(*it);
  EXPECT_EQ(seen.size(), 20u);
}

TEST(BrovArray, AssignmentTakesCountAndCapacity) {
  Brov::Array<int, 4> withBlock;
  withBlock.Add(1);
  // Leaves a block with no items in it, a different case from the array below that never had a
  // block.
  withBlock.SetCount(0);
  Brov::Array<int, 4> target;
  target.Add(5);
  target = withBlock;
  EXPECT_EQ(target.Count(), 0u);
  Brov::Array<int, 4> large;
  for (int i = 0; i < 10; ++i) large.Add(i);
  target = large;
  // Ten single adds with a step of 4 went through 4, 8 and 12, and the assignment takes over that
  // 12.
  EXPECT_EQ(target.Capacity(), 12u);
  EXPECT_EQ(target.Count(), 10u);
  EXPECT_EQ(target[9], 9);
  Brov::Array<int, 4> never;
  target = never;  // no block: count 0, own block kept
  EXPECT_EQ(target.Count(), 0u);
  EXPECT_EQ(target.Capacity(), 12u);
  Brov::Array<int, 4> copy(large);
  EXPECT_EQ(copy.Count(), 10u);
}

TEST(BrovArray, NestedArraysAreDestroyedAndSelfAssignmentKeepsThem) {
  using Inner = Brov::Array<Counted, 2>;
  Counted::Errors() = 0;
  const int live = Counted::Live();
  // Live items and blocks are compared with their numbers at the start, since other code may hold
  // some. The inner scope ends before the final check so that the arrays are gone by then.
  const size_t blocks = Brov::DebugAlloc::Get().LiveBlocksIn("Array.h");
  {
    Brov::Array<Inner, 1> outer;
    for (int i = 0; i < 3; ++i) {
      Inner inner;
      inner.Add(Counted(i));
      inner.Add(Counted(i + 10));
      outer.Add(inner);
    }
    EXPECT_EQ(Counted::Live() - live, 6);
    auto& alias = outer;
    // A self-assignment through a reference. Freeing the old items before copying would lose the
    // nested arrays.
    outer = alias;
    ASSERT_EQ(outer.Count(), 3u);
    EXPECT_EQ(outer[2][1].Value(), 12);
    Brov::Array<Inner, 1> other;
    Inner one;
    one.Add(Counted(99));
    other.Add(one);
    outer = other;  // the three old inner arrays go; one, other and outer hold one item each
    EXPECT_EQ(Counted::Live() - live, 3);
    outer.Add(one);
    // The add raises the live items to four and the removal brings them back to three. SetCount(0)
    // then destroys outer's last inner array, leaving those of one and other.
    outer.Remove(outer.Begin());
    EXPECT_EQ(Counted::Live() - live, 3);
    outer.SetCount(0);
    EXPECT_EQ(Counted::Live() - live, 2);
  }
  EXPECT_EQ(Counted::Live(), live);
  EXPECT_EQ(Counted::Errors(), 0);
  EXPECT_HEADER_BLOCKS("Array.h", blocks);
}

#ifdef BROV_CHECKING
// Index 1 is the first one past the single item. The read answers 0 and Remove answers End() with
// the count unchanged, and each leaves one report in the capture, in that order.
TEST(BrovArray, OutOfRangeIsReportedWithoutTheAccess) {
  CheckCapture capture;
  Brov::Array<int, 4> array;
  array.Add(1);
  EXPECT_EQ(array[1], 0);
  EXPECT_EQ(array.Remove(Brov::Array<int, 4>::Iterator(&array, 1)), array.End());
  EXPECT_EQ(array.Count(), 1u);
  ASSERT_EQ(capture.checks.size(), 2u);
  EXPECT_EQ(capture.checks[0].expression, "ASSERT( index<count )");
  EXPECT_EQ(capture.checks[0].message, "Array::operator[] - Out of bounds, index=1");
  EXPECT_EQ(capture.checks[1].expression, "ASSERT( target.GetIndex()<count )");
  EXPECT_EQ(capture.checks[1].message, "Array::Remove - iterator out of range");
  EXPECT_EQ(capture.checks[1].file, "Array.h");
}
#endif

}  // namespace
