/*
 * Checks a list that keeps its items in linked nodes of at most N slots, and the node ring it
 * shares a header with. The tests build a list with a small N so that few items cross a node
 * boundary, then compare item order, items per node and returned iterators with expected values.
 * Live item and heap block counts are taken as a baseline first and compared again once the list's
 * scope has closed, which is why those lists sit in inner braces. The randomised part mirrors each
 * operation on a plain vector and compares both after every step.
 */
#include "brov/base/DynamicArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "CheckCapture.h"
#include "TestItems.h"
#include "brov/base/DebugAlloc.h"

namespace {

using Counts = std::vector<uint32_t>;

// Walks the nodes in iteration order and reduces the items to ints, so that a whole list can be
// compared with a vector in one expectation.
template <uint32_t N>
std::vector<int> Values(Brov::DynamicArray<Counted, N>& list) {
  std::vector<int> v;
  for (auto it = list.Begin(); it != list.End(); ++it) v.push_back(it->Value());
  return v;
}

TEST(DynamicArray, ItemsLiveInTheirSlots) {
  Counted::Errors() = 0;
  const int live = Counted::Live();
  // Other allocations from the same header may already be live, so later block counts are relative
  // to this number.
  const size_t blocks = Brov::DebugAlloc::Get().LiveBlocksIn("DynamicArray.h");
  {
    Brov::DynamicArray<Counted, 4> list;
    for (int i = 0; i < 5; ++i) list.Add(Counted(i));
    EXPECT_EQ(ChunkCounts(list), (Counts{4, 1}));
    EXPECT_EQ(Counted::Live() - live, 5);
    // Five items at four per node need two blocks. Removing the fifth empties the second node,
    // which must be freed at once and not kept for reuse.
    EXPECT_HEADER_BLOCKS("DynamicArray.h", blocks + 2);
    EXPECT_EQ(list.Remove(list.Last()), list.End());
    EXPECT_EQ(ChunkCounts(list), (Counts{4}));
    EXPECT_HEADER_BLOCKS("DynamicArray.h", blocks + 1);
    EXPECT_EQ(Counted::Live() - live, 4);
    list.RemoveUnordered(list.Begin());
    EXPECT_EQ(Counted::Live() - live, 3);
    // The hole at the front is filled by the node's last item: 0 1 2 3 becomes 3 1 2.
    EXPECT_EQ(Values(list), (std::vector<int>{3, 1, 2}));
    list.Clear();
    EXPECT_EQ(Counted::Live(), live);
    EXPECT_TRUE(list.IsEmpty());
    // Leaves nine items behind on purpose, so the checks after the scope cover the destructor with
    // several nodes still filled.
    for (int i = 0; i < 9; ++i) list.AddAnywhere(Counted(i));
  }
  EXPECT_EQ(Counted::Live(), live);
  EXPECT_EQ(Counted::Errors(), 0);
  EXPECT_HEADER_BLOCKS("DynamicArray.h", blocks);
}

TEST(DynamicArray, RemovalResults) {
  {
    // The only item of the first node of two: the second node becomes the first.
    Brov::DynamicArray<int, 2> list;
    for (int i = 0; i < 4; ++i) list.Add(i);
    // Turns the nodes 0 1 | 2 3 into 1 | 2 3. The next removal then empties the first node, and
    // the result must point into the node that took its place.
    list.Remove(list.Begin());
    auto* second = list.Begin().chunk->Next();
    auto next = list.Remove(list.Begin());
    EXPECT_EQ(list.Begin().chunk, second);
    EXPECT_EQ(next, list.Begin());
    EXPECT_EQ(*next, 2);
  }
  {
    Brov::DynamicArray<int, 13> list;
    for (int i = 1; i <= 3; ++i) list.Add(i);
    // Item 3 moves into the freed slot, so the returned position is the same slot with a new item.
    // Where the removed item was itself the last, as further down, there is nothing to move and
    // the result is End.
    auto at = list.RemoveUnordered(list.Begin());
    EXPECT_EQ(at, list.Begin());
    EXPECT_EQ(*at, 3);
    EXPECT_EQ(ItemsOf(list), (std::vector<int>{3, 2}));
    EXPECT_EQ(list.RemoveUnordered(list.Last()), list.End());
    EXPECT_EQ(list.Remove(list.Begin()), list.End());
    EXPECT_TRUE(list.IsEmpty());
    // Removing at End on an empty list is allowed and gives End back.
    EXPECT_EQ(list.Remove(list.End()), list.End());
  }
  {
    Brov::DynamicArray<std::string, 13> names;
    names.Add("a");
    names.AddUnique("a");
    names.AddUnique("b");
    EXPECT_EQ(names.Count(), 2u);
    // Given a value instead of an iterator, Remove answers whether it found an item to take out.
    EXPECT_FALSE(names.Remove(std::string("c")));
    EXPECT_TRUE(names.Remove(std::string("a")));
    EXPECT_EQ(names[0], "b");
  }
}

TEST(DynamicArray, AssignmentCopiesNodeByNode) {
  Brov::DynamicArray<Counted, 13> source;
  for (int i = 0; i < 15; ++i) source.Add(Counted(i));
  Brov::DynamicArray<Counted, 13> copy;
  // Gives the target an item of its own, which the assignment must discard and not keep ahead of
  // the copied ones.
  copy.Add(Counted(99));
  copy = source;
  EXPECT_EQ(ChunkCounts(copy), (Counts{13, 2}));
  EXPECT_EQ(Values(copy), Values(source));
  auto& alias = copy;
  copy = alias;  // self-assignment leaves the list as it was
  EXPECT_EQ(ChunkCounts(copy), (Counts{13, 2}));
  EXPECT_EQ(Values(copy), Values(source));
  Brov::DynamicArray<Counted, 13> constructed(source);
  EXPECT_EQ(ChunkCounts(constructed), (Counts{13, 2}));
  EXPECT_EQ(Counted::Errors(), 0);
}

TEST(DynamicArray, StepsBackward) {
  Brov::DynamicArray<int, 3> list;
  for (int i = 0; i < 7; ++i) list.Add(i);
  auto it = list.Last();
  std::vector<int> seen;
  // Stepping back from the first item gives End, so End closes a backward loop just as it closes a
  // forward one.
  for (; it != list.End(); --it) seen.push_back(*it);
  EXPECT_EQ(seen, (std::vector<int>{6, 5, 4, 3, 2, 1, 0}));
  auto first = list.Begin();
  EXPECT_EQ(--first, list.End());
  auto jump = list.Begin();
  // With three items per node, index 5 is the last slot of the second node; going back four lands
  // on index 1 in the first, so both jumps cross a node boundary.
  jump += 5;
  EXPECT_EQ(*jump, 5);
  jump -= 4;
  EXPECT_EQ(*jump, 1);
}

#ifdef BROV_CHECKING
TEST(DynamicArray, IndexPastTheEndIsReported) {
  CheckCapture capture;
  Brov::DynamicArray<int, 13> list;
  list.Add(1);
  list.Add(2);
  EXPECT_EQ(list[1], 2);
  // A failed bounds check is recorded by the capture and the read still yields a default item, 0
  // for int.
  EXPECT_EQ(list[2], 0);
  ASSERT_EQ(capture.checks.size(), 1u);
  EXPECT_EQ(capture.checks[0].expression, "ASSERT( item!=End() )");
  EXPECT_EQ(capture.checks[0].message, "Out of bounds, index=2");
  EXPECT_EQ(capture.checks[0].file, "DynamicArray.h");
}
#endif

// An ordering that records which item values it compared.
struct RecordingLess {
  // A pointer, so that copies of the comparator made while sorting all write to the same log.
  std::vector<std::pair<int, int>>* calls;
  bool operator()(int a, int b) const {
    calls->push_back({a, b});
    return a < b;
  }
};

TEST(DynamicArray, SortPartitionsOnlyAboveTenItems) {
  for (int n : {10, 11}) {
    SCOPED_TRACE(n);
    Brov::DynamicArray<int, 4, RecordingLess> list;
    // Distinct values, first, middle and last distinguishable.
    std::vector<int> values;
    // Since 7 shares no factor with 10 or 11, the values are distinct. For 11 items the first,
    // middle and last are 30, 50 and 70, so the first logged pair shows which items were compared.
    for (int i = 0; i < n; ++i) values.push_back((i * 7 + 3) % n * 10);
    for (int v : values) list.Add(v);
    std::vector<std::pair<int, int>> calls;
    list.Sort(RecordingLess{&calls});
    ASSERT_FALSE(calls.empty());
    if (n == 10) {
      // Insertion sort alone: its first comparison is item 1 against item 0.
      EXPECT_EQ(calls.front(), std::make_pair(values[1], values[0]));
    } else {
      // Partitioning first: the median of the first, middle ((0 + 10) / 2) and last item.
      EXPECT_EQ(calls.front(), std::make_pair(values[0], values[5]));
    }
    std::sort(values.begin(), values.end());
    EXPECT_EQ(ItemsOf(list), values);
  }
}

TEST(DynamicArray, SortOrdersAsStdSort) {
  std::mt19937 rng(11);
  // The sizes sit closely around ten, where the sort changes its method, and the spread of 3
  // forces many equal items.
  for (int n : {0, 1, 2, 9, 10, 11, 12, 25, 100, 1000}) {
    for (int spread : {3, 1000}) {
      SCOPED_TRACE(testing::Message() << n << " items of " << spread << " values");
      Brov::DynamicArray<int, 13> list;
      std::vector<int> model;
      for (int i = 0; i < n; ++i) {
        const int v = static_cast<int>(rng() % spread);
        list.Add(v);
        model.push_back(v);
      }
      list.Sort();
      std::sort(model.begin(), model.end());
      EXPECT_EQ(ItemsOf(list), model);
    }
  }
  // Already ordered and reversed input.
  Brov::DynamicArray<int, 5> ordered, reversed;
  for (int i = 0; i < 200; ++i) {
    ordered.Add(i);
    reversed.Add(199 - i);
  }
  ordered.Sort();
  reversed.Sort();
  EXPECT_EQ(ItemsOf(ordered), ItemsOf(reversed));
  const std::vector<int> sorted = ItemsOf(reversed);
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  EXPECT_EQ(sorted.size(), 200u);
}

TEST(DynamicArray, SortMovesItemsWithDestructorsSoundly) {
  Counted::Errors() = 0;
  const int live = Counted::Live();
  {
    Brov::DynamicArray<Counted, 7> list;
    std::mt19937 rng(5);
    std::vector<int> model;
    for (int i = 0; i < 60; ++i) {
      const int v = static_cast<int>(rng() % 40);
      list.Add(Counted(v));
      model.push_back(v);
    }
    list.Sort();
    std::sort(model.begin(), model.end());
    EXPECT_EQ(Values(list), model);
    // Sorting moves items through temporaries at most, so exactly the 60 added must be alive
    // afterwards.
    EXPECT_EQ(Counted::Live() - live, 60);
  }
  EXPECT_EQ(Counted::Live(), live);
  EXPECT_EQ(Counted::Errors(), 0);
}

struct Owned {
  explicit Owned(std::vector<int>* log, int id) : log(log), id(id) {}
  virtual ~Owned() { log->push_back(id); }
  std::vector<int>* log;
  int id;
};

TEST(DynamicArray, DeleteAllDeletesEachObjectInOrder) {
  std::vector<int> deleted;
  Brov::DynamicArray<Owned*, 2> list;
  list.Add(new Owned(&deleted, 1));
  // The null entry must be passed over without ending the walk: the log still reads 1, 2, 3 across
  // both nodes.
  list.Add(nullptr);
  list.Add(new Owned(&deleted, 2));
  list.Add(new Owned(&deleted, 3));
  list.DeleteAll();
  EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(list.IsEmpty());
}

struct ValueNode {
  ValueNode* next;
  int value;
};

TEST(ListNodeChain, FreesItsWholeRing) {
  const size_t blocks = Brov::DebugAlloc::Get().LiveBlocksIn("DynamicArray.h");
  {
    Brov::ListNodeChain<ValueNode> chain;
    EXPECT_EQ(chain.First(), nullptr);
    for (int i = 0; i < 5; ++i) chain.Append()->value = i;
    EXPECT_HEADER_BLOCKS("DynamicArray.h", blocks + 5);
    std::vector<int> seen;
    ValueNode* node = chain.First();
    // The last node links back to the first, so the loop ends on meeting the first again and tests
    // after the step. It needs a chain that is not empty, as First is null otherwise.
    do {
      seen.push_back(node->value);
      node = node->next;
    } while (node != chain.First());
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
  }
  EXPECT_HEADER_BLOCKS("DynamicArray.h", blocks);
}

// Random operations against a plain vector, with the ring's invariants checked after every step.
template <uint32_t N>
void RunDynamicArrayModel(uint32_t seed) {
  Brov::DynamicArray<int, N> list;
  std::vector<int> model;
  std::mt19937 rng(seed);
  auto random = [&](size_t n) { return n ? static_cast<int>(rng() % n) : 0; };
  auto at = [&](int index) {
    auto it = list.Begin();
    it += index;
    return it;
  };
  for (int step = 0; step < 3000; ++step) {
    // Phases of 400 steps alternate. While growing, three of the eight operations add and three
    // remove; otherwise one adds and five remove, which drives the list towards empty.
    const bool growing = (step / 400) % 2 == 0;
    const int op = random(8);
    const int size = static_cast<int>(model.size());
    const int value = random(1000);
    SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
    if (op <= 1 && (growing || op == 0)) {
      list.Add(value);
      model.push_back(value);
    } else if (op == 2 && growing) {
      // Taken before the call, which changes the counts. The new item goes at the end of the first
      // node with room: with N of 4 and counts 4, 2, 3 that is index 6. If all nodes are full it
      // goes to the very end.
      const Counts counts = ChunkCounts(list);
      int index = size, start = 0;
      for (uint32_t c : counts) {
        start += static_cast<int>(c);
        if (c < N) {
          index = start;
          break;
        }
      }
      list.AddAnywhere(value);
      model.insert(model.begin() + index, value);
    } else if (size > 0 && op <= 4) {
      const int index = random(size);
      auto result = list.Remove(at(index));
      model.erase(model.begin() + index);
      // The result is the item that followed the removed one and now has its index, or End, seen
      // here as -1, if the last item went.
      EXPECT_EQ(IndexOf(list, result), index < size - 1 ? index : -1);
    } else if (size > 0 && op == 5) {
      const int index = random(size);
      const Counts counts = ChunkCounts(list);
      // Finds the node that holds the index. With counts 4, 2, 3 and index 4, start becomes 4 and
      // the node's last item is at 5, so the model moves item 5 to 4 and erases 5. For index 5
      // nothing moves and the result is the next node's first item.
      int start = 0;
      size_t c = 0;
      while (index >= start + static_cast<int>(counts[c])) start += static_cast<int>(counts[c++]);
      const int lastOfChunk = start + static_cast<int>(counts[c]) - 1;
      auto result = list.RemoveUnordered(at(index));
      if (index == lastOfChunk) {
        model.erase(model.begin() + index);
        EXPECT_EQ(IndexOf(list, result), c + 1 == counts.size() ? -1 : index);
      } else {
        model[index] = model[lastOfChunk];
        model.erase(model.begin() + lastOfChunk);
        EXPECT_EQ(IndexOf(list, result), index);
      }
    } else if (size > 0 && op == 6) {
      const int index = random(size);
      EXPECT_EQ(list[index], model[index]);
      auto it = at(index);
      --it;
      if (index == 0)
        EXPECT_EQ(it, list.End());
      else
        EXPECT_EQ(*it, model[index - 1]);
    } else if (op == 7 && step % 50 == 7) {
      // Runs rarely, so that the list spends long stretches in an unsorted order between sorts.
      list.Sort();
      std::sort(model.begin(), model.end());
    }
    const Counts counts = ChunkCounts(list);
    uint32_t total = 0;
    // No node may stay in the ring empty or hold more than N items.
    for (uint32_t c : counts) {
      EXPECT_GE(c, 1u);
      EXPECT_LE(c, N);
      total += c;
    }
    ASSERT_EQ(total, model.size());
    ASSERT_EQ(list.Count(), model.size());
    ASSERT_EQ(ItemsOf(list), model);
  }
}

TEST(DynamicArray, RandomModelN4) { RunDynamicArrayModel<4>(40); }
TEST(DynamicArray, RandomModelN13) { RunDynamicArrayModel<13>(130); }

}  // namespace
