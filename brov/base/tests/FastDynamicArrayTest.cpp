/*
 * Tests a list that keeps its items in a ring of small chunks, checking both the items and how
 * they are spread over the chunks. MakeList builds a list with a wanted spread, an operation runs
 * on it, and ChunkCounts and ItemsOf then show the result. Other tests watch heap blocks, live
 * objects and name reference counts, so that a leak or a double destruction shows up. The random
 * model at the end runs the list beside a std::vector and compares the two after each step.
 */
#include "brov/base/FastDynamicArray.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CheckCapture.h"
#include "TestItems.h"
#include "brov/base/DebugAlloc.h"
#include "brov/base/PString.h"

namespace {

using List13 = Brov::FastDynamicArray<int, 13>;
using Counts = std::vector<uint32_t>;

// A list of 13-item chunks with the given counts; items are 0, 1, 2, ... in list order.
List13 MakeList(const Counts& layout) {
  List13 list;
  int total = 0;
  for (uint32_t c : layout) total += static_cast<int>(c);
  // Fill whole chunks, then take items out of the front of each chunk to reach its count.
  std::vector<int> values;
  int next = 0;
  for (uint32_t c : layout) {
    // For {11, 13} this adds -1, -1, 0 to 10 and then 11 to 23. Counts must lie between 1 and 13:
    // a chunk left with 0 items is freed and drops out of the ring, and above 13 the unsigned 13 -
    // c wraps, which turns the whole chunk into -1.
    for (uint32_t i = 0; i < 13; ++i) list.Add(i < 13 - c ? -1 : next++);
  }
  // Removal by value takes out the first match and answers false once there is none, so the loop
  // needs no body. It closes the gap inside the chunk without pulling items over from the next
  // one, which is what leaves the chunks partly filled.
  while (list.Remove(-1)) {
  }
  // A wrong layout is reported here, so a broken setup can be told apart from a failure of the
  // operation under test.
  EXPECT_EQ(ChunkCounts(list), layout);
  EXPECT_EQ(static_cast<int>(list.Count()), total);
  return list;
}

std::vector<int> Iota(int n) {
  std::vector<int> v;
  for (int i = 0; i < n; ++i) v.push_back(i);
  return v;
}

TEST(FastDynamicArray, ChunksFillAndOpen) {
  List13 list;
  EXPECT_TRUE(list.IsEmpty());
  // With no items, begin, last and end all compare equal, so a loop from Begin to End does
  // nothing.
  EXPECT_EQ(list.Begin(), list.End());
  EXPECT_EQ(list.Last(), list.End());
  for (int i = 0; i < 13; ++i) list.Add(i);
  EXPECT_EQ(ChunkCounts(list), (Counts{13}));
  list.Add(13);
  EXPECT_EQ(ChunkCounts(list), (Counts{13, 1}));
  // Push onto a full head opens a one-item head.
  list.Push(-1);
  // The head now has room, so -2 goes in front of -1 in the same chunk instead of opening another
  // one.
  list.Push(-2);
  EXPECT_EQ(ChunkCounts(list), (Counts{2, 13, 1}));
  EXPECT_EQ(list.Pop(), -2);
  // This takes the last item of the head chunk, which leaves the ring; the chunk that starts with
  // 0 becomes the head again.
  EXPECT_EQ(list.Pop(), -1);
  EXPECT_EQ(ChunkCounts(list), (Counts{13, 1}));
  EXPECT_EQ(list.Pop(), 0);  // first in, first out after Add
  EXPECT_EQ(*list.Last(), 13);
}

TEST(FastDynamicArray, EmptiedChunksAreFreedAtOnce) {
  const size_t before = Brov::DebugAlloc::Get().LiveBlocksIn("FastDynamicArray.h");
  {
    List13 list;
    for (int i = 0; i < 40; ++i) list.Add(i);
    // 40 items fill three chunks of 13 and leave one item in a fourth. Each chunk is one heap
    // block, hence four more than before.
    EXPECT_HEADER_BLOCKS("FastDynamicArray.h", before + 4);
    // The fixed seed makes the shuffled order the same on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::vector<int> order = Iota(40);
    std::shuffle(order.begin(), order.end(), rng);
    for (int v : order) {
      // The values are distinct, so each call takes out exactly one item from wherever it lies.
      // Heads, middle chunks and tails can therefore run empty in mixed order, and the block count
      // must follow the ring at each step.
      ASSERT_TRUE(list.Remove(v));
      const Counts counts = ChunkCounts(list);
      size_t expectedBlocks = counts.size();
      EXPECT_HEADER_BLOCKS("FastDynamicArray.h", before + expectedBlocks);
    }
    EXPECT_TRUE(list.IsEmpty());
    // An emptied list must be able to start a new first chunk. That chunk still holds the 5 when
    // the scope ends, so the last block check also covers the destructor.
    list.Add(5);
    EXPECT_EQ(ChunkCounts(list), (Counts{1}));
  }
  EXPECT_HEADER_BLOCKS("FastDynamicArray.h", before);
}

TEST(FastDynamicArray, AddAppendsAndAddAnywhereFillsGaps) {
  List13 list = MakeList({11, 13});
  // Add looks at the last chunk alone. That one is full, so a new chunk opens although the first
  // still has two free slots.
  list.Add(100);
  EXPECT_EQ(ChunkCounts(list), (Counts{11, 13, 1}));
  EXPECT_EQ(*list.Last(), 100);
  list.AddAnywhere(200);
  EXPECT_EQ(ChunkCounts(list), (Counts{12, 13, 1}));
  // The gap is filled at the end of the first chunk, so the item gets list index 11 and the items
  // of the later chunks move up by one index.
  EXPECT_EQ(list[11], 200);
  list.AddAnywhere(201);
  list.AddAnywhere(202);  // first chunk full now: the last chunk takes it
  EXPECT_EQ(ChunkCounts(list), (Counts{13, 13, 2}));
  EXPECT_EQ(*list.Last(), 202);
  List13 full = MakeList({13});
  // No chunk has room here, so AddAnywhere has to open a new one just as Add does.
  full.AddAnywhere(7);
  EXPECT_EQ(ChunkCounts(full), (Counts{13, 1}));
}

TEST(FastDynamicArray, InsertSplitsAndBorrowsAsDescribed) {
  struct Case {
    Counts layout;
    int index;  // list index to insert before (-1: the end)
    Counts after;
    int chunkOfNew;  // ring index of the chunk that holds the new item
    int slotOfNew;
  };
  // A full chunk of 13 splits into 6 items that stay and 7 that move to a new chunk after it.
  // Inserting before 9 therefore lands in slot 9 - 6 = 3 of the new chunk and gives {6, 8}.
  // Inserting before 6 could go to either side of the cut; it goes to the end of the old chunk and
  // gives {7, 7}.
  const Case cases[] = {
      {{13}, 3, {7, 7}, 0, 3},            // split, stays in the old chunk
      {{13}, 9, {6, 8}, 1, 3},            // split, lands in the new chunk
      {{13}, 6, {7, 7}, 0, 6},            // split at the boundary stays in the old chunk
      {{12, 13}, 12, {13, 13}, 0, 12},    // slot 0 of a full chunk: end of the previous chunk
      {{13, 13}, 13, {13, 1, 13}, 1, 0},  // both full: a one-item chunk between
      {{13, 5}, 15, {13, 6}, 1, 2},       // room in the chunk: items move up
      {{13}, 0, {1, 13}, 0, 0},           // the begin: Push
      {{13}, -1, {13, 1}, 1, 0},          // the end: Add
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "insert before " << c.index);
    List13 list = MakeList(c.layout);
    std::vector<int> model = ItemsOf(list);
    auto pos = list.End();
    if (c.index >= 0) {
      pos = list.Begin();
      pos += c.index;
    }
    auto at = list.Insert(pos, 1000);
    // std::vector also inserts before the given position, so the model needs no index adjustment;
    // -1 maps to its end as it does for the list.
    model.insert(c.index >= 0 ? model.begin() + c.index : model.end(), 1000);
    EXPECT_EQ(ChunkCounts(list), c.after);
    EXPECT_EQ(ItemsOf(list), model);
    ASSERT_NE(at, list.End());
    EXPECT_EQ(*at, 1000);
    // The ring is walked from the head as it is after the insert, because inserting at the begin
    // puts a new chunk in front.
    auto* chunk = list.Begin().chunk;
    for (int i = 0; i < c.chunkOfNew; ++i) chunk = chunk->Next();
    EXPECT_EQ(at.chunk, chunk);
    EXPECT_EQ(at.item, chunk->Items() + c.slotOfNew);
    // A position also carries the head of the ring. When the insert has changed the head, the
    // returned position must hold the new one, or its later steps and comparisons with End would
    // go by a stale chunk.
    EXPECT_EQ(at.head, list.Begin().head);
  }
}

// Half of 7 rounds down, so 3 items stay and 4 move. Index 5 becomes slot 5 - 3 = 2 of the new
// chunk, which grows to 5 items.
TEST(FastDynamicArray, OddChunkSizeSplitKeepsHalf) {
  Brov::FastDynamicArray<int, 7> list;
  for (int i = 0; i < 7; ++i) list.Add(i);
  auto pos = list.Begin();
  pos += 5;
  list.Insert(pos, 99);
  EXPECT_EQ(ChunkCounts(list), (Counts{3, 5}));
  EXPECT_EQ(ItemsOf(list), (std::vector<int>{0, 1, 2, 3, 4, 99, 5, 6}));
}

TEST(FastDynamicArray, RemovalPositions) {
  {
    // Ordered: the last item of the last chunk gives the end; of another chunk, the next's slot 0.
    List13 list = MakeList({13, 2});
    EXPECT_EQ(list.Remove(list.Last()), list.End());
    auto pos = list.Begin();
    pos += 12;
    auto next = list.Remove(pos);
    EXPECT_EQ(next.chunk, list.Begin().chunk->Next());
    EXPECT_EQ(next.item, next.chunk->Items());
    EXPECT_EQ(ChunkCounts(list), (Counts{12, 1}));
  }
  {
    // The only item of the head while other chunks remain: the next chunk becomes the head.
    List13 list = MakeList({1, 13});
    // The second chunk is noted before the removal, since the first one is gone afterwards and can
    // no longer be asked for its neighbour.
    auto second = list.Begin().chunk->Next();
    auto next = list.Remove(list.Begin());
    EXPECT_EQ(list.Begin().chunk, second);
    EXPECT_EQ(next, list.Begin());
    EXPECT_EQ(next.head, second);
    // The only chunk: the list empties.
    List13 one = MakeList({1});
    EXPECT_EQ(one.Remove(one.Begin()), one.End());
    EXPECT_TRUE(one.IsEmpty());
  }
  {
    // Unordered: a middle item is replaced by the chunk's last item at the same position.
    List13 list = MakeList({3, 4});
    // The chunks hold 0, 1, 2 and 3, 4, 5, 6. Item 2 fills the place of 0, so the returned
    // position shows an item not visited yet, and a loop that removes while walking must not step
    // on at this point.
    auto at = list.RemoveUnordered(list.Begin());
    EXPECT_EQ(at, list.Begin());
    EXPECT_EQ(*at, 2);
    EXPECT_EQ(ItemsOf(list), (std::vector<int>{2, 1, 3, 4, 5, 6}));
    // The chunk's last item: slot 0 of the next chunk.
    auto pos = list.Begin();
    ++pos;
    at = list.RemoveUnordered(pos);
    EXPECT_EQ(*at, 3);
    EXPECT_EQ(at.item, at.chunk->Items());
    // The last chunk's last item: the end, never the first item again.
    EXPECT_EQ(list.RemoveUnordered(list.Last()), list.End());
    EXPECT_EQ(ItemsOf(list), (std::vector<int>{2, 3, 4, 5}));
  }
  {
    // Removing at the end position does nothing, on an empty list as well as on one with items.
    List13 empty;
    EXPECT_EQ(empty.Remove(empty.End()), empty.End());
    EXPECT_EQ(empty.RemoveUnordered(empty.End()), empty.End());
    List13 list = MakeList({2});
    EXPECT_EQ(list.Remove(list.End()), list.End());
    EXPECT_EQ(list.Count(), 2u);
  }
}

// The chunks start at list indexes 0, 13 and 18, and the last of the 31 items has index 30. Index
// 15 is thus slot 2 of the second chunk, and going back 6 from there crosses into slot 9 of the
// first.
TEST(FastDynamicArray, JumpsAcrossChunks) {
  List13 list = MakeList({13, 5, 13});
  auto* first = list.Begin().chunk;
  auto* second = first->Next();
  auto pos = list.Begin();
  pos += 15;
  EXPECT_EQ(pos.chunk, second);
  EXPECT_EQ(pos.item, second->Items() + 2);
  EXPECT_EQ(*pos, 15);
  pos -= 6;
  EXPECT_EQ(pos.chunk, first);
  EXPECT_EQ(pos.item, first->Items() + 9);
  EXPECT_EQ(*pos, 9);
  pos += 0;
  pos -= 0;
  EXPECT_EQ(*pos, 9);
  pos += -3;  // a negative count jumps the other way
  EXPECT_EQ(*pos, 6);
  pos -= -10;
  EXPECT_EQ(*pos, 16);
  auto last = list.Begin();
  last += 30;
  EXPECT_EQ(last, list.Last());
  ++last;
  EXPECT_EQ(last, list.End());
  ++last;  // stays at the end
  EXPECT_EQ(last, list.End());
  auto past = list.Begin();
  // 31 is one past the last index. The chunks form a ring, so a jump that is too long must stop at
  // the end instead of coming round to the first item; the same holds for jumps before the begin.
  past += 31;
  EXPECT_EQ(past, list.End());
  auto before = list.Begin();
  before += 5;
  before -= 6;
  EXPECT_EQ(before, list.End());
  auto back = list.Begin();
  --back;  // a step back from the first item is the end
  EXPECT_EQ(back, list.End());
  auto fromLast = list.Last();
  fromLast -= 30;
  EXPECT_EQ(fromLast, list.Begin());
}

TEST(FastDynamicArray, FindAndValueRemoval) {
  List13 list = MakeList({13, 5});
  // The value 4 now occurs twice, at indexes 4 and 18, so the checks below can tell the first
  // match from the second.
  list.Add(4);
  EXPECT_EQ(list.Find(4), [&] { auto p = list.Begin(); p += 4; return p; }());
  EXPECT_EQ(list.Find(77), list.End());
  const List13& constList = list;
  EXPECT_EQ(*constList.Find(17), 17);
  EXPECT_FALSE(list.Remove(77));
  // The value is already present, so the count stays at 19; 50 is new and is added.
  list.AddUnique(4);
  EXPECT_EQ(list.Count(), 19u);
  list.AddUnique(50);
  EXPECT_EQ(list.Count(), 20u);
  EXPECT_TRUE(list.Remove(4));
  // Index 4 shows the 5 that followed, so the first of the two fours was removed and the order of
  // the rest was kept.
  EXPECT_EQ(list[4], 5);
  EXPECT_EQ(*list.Last(), 50);
}

TEST(FastDynamicArray, CopiesKeepChunkBoundariesAndNeverShare) {
  List13 source = MakeList({13, 5, 13});
  List13 copy(source);
  EXPECT_EQ(ChunkCounts(copy), (Counts{13, 5, 13}));
  EXPECT_EQ(ItemsOf(copy), ItemsOf(source));
  // The copy must own chunks of its own; if both lists held the same ones, each would free them.
  EXPECT_NE(copy.Begin().chunk, source.Begin().chunk);
  List13 assigned = MakeList({2});
  assigned = source;
  EXPECT_EQ(ChunkCounts(assigned), (Counts{13, 5, 13}));
  assigned[0] = 500;
  EXPECT_EQ(source[0], 0);
  // Self-assignment must not empty the list before reading from it. The 500 written above shows
  // that the list keeps its own content.
  List13& alias = assigned;
  assigned = alias;
  EXPECT_EQ(ChunkCounts(assigned), (Counts{13, 5, 13}));
  EXPECT_EQ(assigned[0], 500);
  List13 empty;
  assigned = empty;
  EXPECT_TRUE(assigned.IsEmpty());
}

#ifdef BROV_CHECKING
TEST(FastDynamicArray, FailedChecksGoOnWithoutTheAccess) {
  // The capture collects failed checks, so the test can go on past them and compare their texts.
  CheckCapture capture;
  List13 list;
  EXPECT_EQ(list.Pop(), 0);
  list.Add(3);
  list.Add(4);
  // Index 2 is one past the last item. Like Pop on the empty list and reading the end position, it
  // reports one check and yields 0; the valid list[1] adds no report, which leaves exactly three.
  EXPECT_EQ(list[2], 0);
  EXPECT_EQ(list[1], 4);
  EXPECT_EQ(*list.End(), 0);
  ASSERT_EQ(capture.checks.size(), 3u);
  EXPECT_EQ(capture.checks[0].expression, "ASSERT( head )");
  EXPECT_EQ(capture.checks[0].message, "FastDynamicArray::Pop() - No items to remove");
  EXPECT_EQ(capture.checks[1].expression, "ASSERT( item!=End() )");
  EXPECT_EQ(capture.checks[1].message, "Out of bounds, index=2");
  EXPECT_EQ(capture.checks[2].message, "Can't reference non-existant node");
  for (const auto& c : capture.checks) EXPECT_EQ(c.file, "FastDynamicArray.h");
  EXPECT_EQ(ItemsOf(list), (std::vector<int>{3, 4}));
}
#endif

TEST(FastDynamicArray, ItemsWithDestructorsAreDestroyedOnce) {
  Counted::Errors() = 0;
  // The counter is shared by all Counted objects, so later checks use the difference from this
  // starting value.
  const int live = Counted::Live();
  {
    Brov::FastDynamicArray<Counted, 4> list;
    for (int i = 0; i < 10; ++i) list.Add(Counted(i));
    list.Push(Counted(-1));  // moves the head's items up
    auto pos = list.Begin();
    pos += 2;
    // The argument refers to a slot inside the chunks that Insert is about to rearrange. The list
    // is -1, 0, 1, 2, 3, 4 and so on, so list[5] is 4; the value has to be saved before items
    // move, or another one could be stored.
    list.Insert(pos, list[5]);  // an item of the list itself, while slots move
    EXPECT_EQ(list[2].Value(), 4);
    EXPECT_EQ(list.Pop().Value(), -1);
    list.RemoveUnordered(list.Begin());
    list.Remove(list.Begin());
    list.AddAnywhere(Counted(42));
    Brov::FastDynamicArray<Counted, 4> copy(list);
    copy = list;
    // Ten items, plus one pushed and one inserted, less three removed, plus 42 make 10. With the
    // copy that is 20 live objects; a leak of the copy's old items in the assignment would raise
    // the number.
    EXPECT_EQ(Counted::Live() - live, 2 * static_cast<int>(list.Count()));
    list.Clear();
    EXPECT_EQ(Counted::Live() - live, static_cast<int>(copy.Count()));
  }
  EXPECT_EQ(Counted::Live(), live);
  EXPECT_EQ(Counted::Errors(), 0);
}

// Each stored name holds one reference to the shared node, so the count shows missed or doubled
// releases exactly: 7 adds, 2 removals and a copy of the remaining 5 give 10, and Clear gives back
// 5.
TEST(FastDynamicArray, NameListsHoldAndReleaseTheirNames) {
  const Brov::PString name("texture.tga");
  const uint32_t refs = name.GetNode()->refs;
  {
    Brov::FastDynamicArray<Brov::PString, 3> names;
    for (int i = 0; i < 7; ++i) names.AddString(name);
    EXPECT_EQ(name.GetNode()->refs, refs + 7);
    names.Remove(names.Begin());
    names.RemoveUnordered(names.Begin());
    EXPECT_EQ(name.GetNode()->refs, refs + 5);
    Brov::FastDynamicArray<Brov::PString, 3> copy(names);
    EXPECT_EQ(name.GetNode()->refs, refs + 10);
    names.Clear();
    EXPECT_EQ(name.GetNode()->refs, refs + 5);
    EXPECT_TRUE(copy[4] == name);
  }
  EXPECT_EQ(name.GetNode()->refs, refs);
}

// Random operations against a plain vector, with the ring's invariants checked after every step.
template <uint32_t N>
void RunFastDynamicArrayModel(uint32_t seed) {
  Brov::FastDynamicArray<int, N> list;
  std::vector<int> model;
  std::mt19937 rng(seed);
  int nextValue = 0;
  // An n of 0 answers 0 rather than dividing by zero.
  auto random = [&](size_t n) { return n ? static_cast<int>(rng() % n) : 0; };
  auto at = [&](int index) {
    auto it = list.Begin();
    it += index;
    return it;
  };
  // Start index and count of the chunk that holds list index i, from the ring itself.
  auto chunkOf = [&](int index, int& start, int& count, bool& lastChunk) {
    // The outputs count and lastChunk are set only when the index lies inside the list, so callers
    // must pass a valid one.
    const Counts counts = ChunkCounts(list);
    start = 0;
    for (size_t c = 0; c < counts.size(); ++c) {
      if (index < start + static_cast<int>(counts[c])) {
        count = static_cast<int>(counts[c]);
        lastChunk = c + 1 == counts.size();
        return;
      }
      start += static_cast<int>(counts[c]);
    }
  };
  for (int step = 0; step < 4000; ++step) {
    // This switches every 500 steps. While it is false, operations 1 and 2 do not insert but fall
    // through to the ordered Remove below. On an empty list the branches that need an item are
    // skipped, and the checks at the end of the step still run.
    const bool growing = (step / 500) % 2 == 0;
    const int op = random(10);
    const int size = static_cast<int>(model.size());
    // Values are never reused, so removal by value has exactly one match in both the list and the
    // model.
    const int value = nextValue++;
    SCOPED_TRACE(testing::Message() << "step " << step << " op " << op);
    if (op <= 2 && (growing || op == 0)) {
      if (op == 0) {
        list.Add(value);
        model.push_back(value);
      } else if (op == 1) {
        list.Push(value);
        model.insert(model.begin(), value);
      } else {
        // The range includes size itself, which stands for inserting at the end.
        const int index = random(size + 1);
        auto pos = index == size ? list.End() : at(index);
        auto result = list.Insert(pos, value);
        model.insert(model.begin() + index, value);
        EXPECT_EQ(IndexOf(list, result), index);
      }
    } else if (op == 3) {
      // AddAnywhere: into the first chunk with room, else at the end.
      const Counts counts = ChunkCounts(list);
      int index = size, start = 0;
      for (uint32_t c : counts) {
        // Adding the count first makes start the index just past this chunk, which is where its
        // free slot lies. With N = 4 and chunks {4, 2, 3}, the second chunk has room and the new
        // item gets index 6.
        start += static_cast<int>(c);
        if (c < N) {
          index = start;
          break;
        }
      }
      list.AddAnywhere(value);
      model.insert(model.begin() + index, value);
    } else if (size > 0 && op <= 5) {
      const int index = random(size);
      auto result = list.Remove(at(index));
      model.erase(model.begin() + index);
      // The next item slides into the removed index, so the position keeps its number; after
      // removal of the last item it is the end, which IndexOf reports as -1.
      EXPECT_EQ(IndexOf(list, result), index < size - 1 ? index : -1);
    } else if (size > 0 && op == 6) {
      const int index = random(size);
      int start = 0, count = 0;
      bool lastChunk = false;
      chunkOf(index, start, count, lastChunk);
      const int lastOfChunk = start + count - 1;
      auto result = list.RemoveUnordered(at(index));
      int expected;
      if (index == lastOfChunk) {
        model.erase(model.begin() + index);
        expected = lastChunk ? -1 : index;
      } else {
        // The model copies the chunk's last item over the removed one and then drops the original,
        // so items in other chunks keep their order.
        model[index] = model[lastOfChunk];
        model.erase(model.begin() + lastOfChunk);
        expected = index;
      }
      EXPECT_EQ(IndexOf(list, result), expected);
    } else if (size > 0 && op == 7) {
      EXPECT_EQ(list.Pop(), model.front());
      model.erase(model.begin());
    } else if (size > 0 && op == 8) {
      const int from = random(size);
      // The target runs from -3 to size + 2, so some jumps leave the list on either side and must
      // give the end.
      const int to = random(size + 6) - 3;
      auto it = at(from);
      it += to - from;
      if (to < 0 || to >= size)
        EXPECT_EQ(it, list.End());
      else
        EXPECT_EQ(*it, model[to]);
    } else if (size > 0) {
      const int v = model[random(size)];
      EXPECT_TRUE(list.Remove(v));
      model.erase(std::find(model.begin(), model.end(), v));
    }
    const Counts counts = ChunkCounts(list);
    uint32_t total = 0;
    for (uint32_t c : counts) {
      // An empty chunk must not stay in the ring, and none may exceed its capacity.
      EXPECT_GE(c, 1u);
      EXPECT_LE(c, N);
      total += c;
    }
    // These stop the run at the first mismatch, since later steps would only repeat the same
    // difference.
    ASSERT_EQ(total, model.size());
    ASSERT_EQ(list.Count(), model.size());
    ASSERT_EQ(ItemsOf(list), model);
    EXPECT_EQ(list.IsEmpty(), model.empty());
  }
}

// A chunk size of 4 makes splits and freed chunks frequent and halves evenly; 13 covers the uneven
// split.
TEST(FastDynamicArray, RandomModelN4) { RunFastDynamicArrayModel<4>(4); }
TEST(FastDynamicArray, RandomModelN13) { RunFastDynamicArrayModel<13>(13); }

}  // namespace
