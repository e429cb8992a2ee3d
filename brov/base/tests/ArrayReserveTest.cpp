#include "brov/base/ArrayReserve.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "brov/base/String.h"

namespace {

// Appending one item at a time through AddDoubling keeps the items in order, and the block is
// reallocated only when the capacity doubles: 21 times (1, 2, 4 .. 2^20) for a million items,
// where the step alone would reallocate every eight.
TEST(BrovArrayReserve, AddDoublingKeepsItemsAndGrowsGeometrically) {
  Brov::Array<uint32_t, 8> array;
  uint32_t moves = 0;
  const uint32_t* block = nullptr;
  for (uint32_t i = 0; i < 1000000; ++i) {
    Brov::AddDoubling(array, i * 3);
    if (&array[0] != block) ++moves;
    block = &array[0];
  }
  EXPECT_LE(moves, 21u);
  EXPECT_LE(array.Capacity(), 2u * array.Count());
  for (uint32_t i = 0; i < array.Count(); ++i)
    if (array[i] != i * 3) FAIL() << "item " << i;
}

// The item appended may be one of the array's own, read from the block that moves as it grows.
TEST(BrovArrayReserve, AddDoublingOfAnItemOfTheArrayWhenFull) {
  Brov::Array<Brov::String, 1> array;
  array.Add(Brov::String("first"));
  std::vector<std::string> expected = {"first"};
  for (int i = 0; i < 6; ++i) {
    while (array.Count() < array.Capacity()) {
      array.Add(Brov::String(std::to_string(i).c_str()));
      expected.push_back(std::to_string(i));
    }
    Brov::AddDoubling(array, array[0]);
    expected.push_back("first");
  }
  ASSERT_EQ(array.Count(), expected.size());
  for (uint32_t i = 0; i < array.Count(); ++i) EXPECT_EQ(std::string(array[i].Text()), expected[i]);
}

// ReserveMore makes room for exactly what is asked when that exceeds twice the capacity, and
// moves nothing when the room is there already (Array::Reserve itself always moves).
TEST(BrovArrayReserve, ReserveMoreTakesWhatIsNeededOrDoubles) {
  struct Case {
    uint32_t count, capacity, more, expected;
  } cases[] = {
      {0, 0, 100, 100}, {0, 0, 0, 0}, {10, 16, 6, 16}, {10, 16, 7, 32}, {10, 16, 50, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.count) + " of " + std::to_string(c.capacity) + " + " + std::to_string(c.more));
    Brov::Array<int, 1> array;
    if (c.capacity) array.Reserve(c.capacity);
    for (uint32_t i = 0; i < c.count; ++i) array.Add(int(i));
    const int* block = c.count ? &array[0] : nullptr;
    Brov::ReserveMore(array, c.more);
    EXPECT_EQ(array.Capacity(), c.expected);
    ASSERT_EQ(array.Count(), c.count);
    if (c.expected == c.capacity && block) {
      EXPECT_EQ(&array[0], block);
    }
    for (uint32_t i = 0; i < c.count; ++i) EXPECT_EQ(array[i], int(i));
  }
}

}  // namespace
