#include "brov/base/Alloc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <future>
#include <thread>
#include <unistd.h>
#include <vector>

#include "brov/base/Sanitizers.h"

#include "SanitizerReportsToStderr.h"

using Brov::Alloc;

// The tests ask for impossible sizes on purpose (here and in the pools' tests of this program):
// let the sanitizer's allocator answer null. The address sanitizer's settings common to the test
// programs add this program's own (tests/support/AsanOptions.cpp).
#if BROV_ADDRESS_SANITIZER
extern "C" const char* BrovProgramAsanOptions() { return "allocator_may_return_null=1"; }
#endif
#if BROV_THREAD_SANITIZER
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

// Under the sanitizers every block comes from the C heap and goes straight back: the tests of the
// free lists and of the kept large blocks are skipped there.
constexpr bool kKeepsIdleBlocks = !(BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER);
constexpr const char* kThroughHeap =
    "under the sanitizers every block comes from the C heap and goes straight back: nothing is kept";

// Takes every idle block of a class out of the thread's and the shared list so a test starts
// from empty lists; gives them back afterwards.
class DrainedClass {
 public:
  explicit DrainedClass(unsigned sizeClass) : size_(8 * sizeClass - 4) {
    while (Alloc::FreeListCount(sizeClass) > 0 || Alloc::SharedFreeListCount(sizeClass) > 0)
      held_.push_back(Alloc::New(size_));
  }
  ~DrainedClass() {
    for (void* p : held_) Alloc::Delete(p);
  }

 private:
  size_t size_;
  std::vector<void*> held_;
};

// Allocation before the program's static initialisers and after its static destructors.
bool gEarlyAllocationWorked = false;
bool gReportLateAllocation = false;

__attribute__((constructor(101))) void AllocateBeforeStaticInitialisers() {
  void* p = Alloc::New(40);
  if (p) {
    std::memset(p, 0x5A, 40);
    Alloc::Delete(p);
    gEarlyAllocationWorked = true;
  }
}

__attribute__((destructor(101))) void AllocateAfterStaticDestructors() {
  if (!gReportLateAllocation) return;
  void* small = Alloc::New(24);
  void* large = Alloc::New(5000);
  if (small && large) std::fputs("late allocation ok\n", stderr);
  Alloc::Delete(small);
  Alloc::Delete(large);
}

}  // namespace

TEST(Alloc, SizeClassesAndUsableBytes) {
  struct Case {
    size_t size;
    unsigned sizeClass;
  };
  const Case cases[] = {{0, 1}, {1, 1}, {4, 1}, {5, 2}, {12, 2}, {13, 3}, {1012, 127}, {1013, 128}, {100000, 12501}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(Alloc::ClassOf(c.size), c.sizeClass);
    void* p = Alloc::New(c.size);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Alloc::SizeClassOf(p), c.sizeClass);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    // Every byte of the class is usable: 8*c - 4. Under the sanitizers only the bytes asked for
    // are, so that the sanitizer sees a write past them.
    std::memset(p, 0xA5, kKeepsIdleBlocks ? 8 * c.sizeClass - 4 : c.size);
    Alloc::Delete(p);
  }
}

TEST(Alloc, LargestSmallRequestUsesItsFreeListAndTheNextGoesToTheHeap) {
  if (!kKeepsIdleBlocks) GTEST_SKIP() << kThroughHeap;
  DrainedClass drained(127);
  void* a = Alloc::New(1012);
  Alloc::Delete(a);
  EXPECT_EQ(Alloc::FreeListCount(127), 1u);
  void* b = Alloc::New(1012);
  EXPECT_EQ(b, a);
  EXPECT_EQ(Alloc::FreeListCount(127), 0u);

  void* large = Alloc::New(1013);
  EXPECT_EQ(Alloc::SizeClassOf(large), 128u);
  Alloc::Delete(large);
  EXPECT_EQ(Alloc::FreeListCount(127), 0u);
  EXPECT_EQ(Alloc::FreeListCount(128), 0u);
  Alloc::Delete(b);
}

TEST(Alloc, FreeListsStopAtTheirCap) {
  if (!kKeepsIdleBlocks) GTEST_SKIP() << kThroughHeap;
  EXPECT_EQ(Alloc::FreeListCap(0), 1u);
  struct Case {
    unsigned sizeClass;
    uint32_t cap;
  };
  for (const Case& c : {Case{1, 1025}, Case{127, 9}, Case{16, 65}}) {
    SCOPED_TRACE(c.sizeClass);
    EXPECT_EQ(Alloc::FreeListCap(c.sizeClass), c.cap);
    DrainedClass drained(c.sizeClass);
    std::vector<void*> blocks;
    for (uint32_t i = 0; i < c.cap + 1; ++i) blocks.push_back(Alloc::New(8 * c.sizeClass - 4));
    for (void* p : blocks) Alloc::Delete(p);
    EXPECT_EQ(Alloc::FreeListCount(c.sizeClass), c.cap);
    // The lists are refilled from the same blocks: take them all again and give them back.
    blocks.clear();
    for (uint32_t i = 0; i < c.cap; ++i) blocks.push_back(Alloc::New(8 * c.sizeClass - 4));
    EXPECT_EQ(Alloc::FreeListCount(c.sizeClass), 0u);
    for (void* p : blocks) Alloc::Delete(p);
  }
}

TEST(Alloc, LastFreedIsFirstReused) {
  if (!kKeepsIdleBlocks) GTEST_SKIP() << kThroughHeap;
  DrainedClass drained(5);
  void* a = Alloc::New(30);
  void* b = Alloc::New(30);
  std::memset(a, 1, 36);
  std::memset(b, 2, 36);
  Alloc::Delete(a);
  Alloc::Delete(b);
  void* first = Alloc::New(33);  // same class, different request size
  void* second = Alloc::New(36);
  EXPECT_EQ(first, b);
  EXPECT_EQ(second, a);
  Alloc::Delete(first);
  Alloc::Delete(second);
}

// Deleted blocks of 1 MiB and more wait, up to a bound, for the next request of about their
// size, so a buffer made again and again is not faulted in afresh each time; a kept block is
// handed out once, and blocks beyond the bound go back to the C heap.
TEST(Alloc, LargeBlocksAreKeptForTheNextRequestOfTheirSize) {
  if (!kKeepsIdleBlocks) GTEST_SKIP() << kThroughHeap;
  const size_t size = (3u << 20) + 12345;
  void* a = Alloc::New(size);
  ASSERT_NE(a, nullptr);
  std::memset(a, 1, size);
  const size_t kept = Alloc::KeptLargeBytes();
  Alloc::Delete(a);
  EXPECT_GE(Alloc::KeptLargeBytes(), kept + size);
  void* b = Alloc::New(size - 4096);  // a little smaller: the kept block serves it
  EXPECT_EQ(b, a);
  EXPECT_EQ(Alloc::KeptLargeBytes(), kept);
  void* c = Alloc::New(size);  // the kept block is taken: another one
  ASSERT_NE(c, nullptr);
  EXPECT_NE(c, a);
  Alloc::Delete(b);
  Alloc::Delete(c);

  std::vector<void*> many;
  for (int i = 0; i < 12; ++i) many.push_back(Alloc::New(size_t{16} << 20));
  for (void* p : many) Alloc::Delete(p);
  EXPECT_LE(Alloc::KeptLargeBytes(), Alloc::kKeptLargeBytes);
  EXPECT_GE(Alloc::KeptLargeBytes(), Alloc::kKeptLargeBytes / 2);
}

// A kept block serves only requests it holds whole: of its class or up to a quarter smaller.
// A request a little larger, or much smaller, takes another block; one that is served gets the
// kept block itself. Every block answered holds the class of its request.
TEST(Alloc, AKeptBlockServesOnlyRequestsItHoldsWhole) {
  if (!kKeepsIdleBlocks) GTEST_SKIP() << kThroughHeap;
  const size_t size = (5u << 20) + 777;
  struct Case {
    const char* what;
    size_t request;
    bool served;
  };
  const Case cases[] = {
      {"the same size", size, true},
      {"its class's last byte", 8 * Alloc::ClassOf(size) - 4, true},
      {"an eighth smaller", size - size / 8, true},
      {"the next class", 8 * Alloc::ClassOf(size) - 3, false},
      {"a sixteenth larger", size + size / 16, false},
      {"an eighth larger", size + size / 8, false},
      {"a third smaller", size - size / 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    void* kept = Alloc::New(size);
    ASSERT_NE(kept, nullptr);
    Alloc::Delete(kept);
    void* answered = Alloc::New(c.request);
    ASSERT_NE(answered, nullptr);
    EXPECT_EQ(answered == kept, c.served);
    EXPECT_GE(Alloc::SizeClassOf(answered), Alloc::ClassOf(c.request));
    // Written whole: a block too small for the request would run into its neighbour.
    std::memset(answered, 0x3C, c.request);
    Alloc::Delete(answered);
  }
}

TEST(Alloc, ImpossibleRequestsAnswerNull) {
  for (size_t size : {SIZE_MAX, SIZE_MAX - 11, SIZE_MAX / 2 + 1, size_t{1} << 60}) {
    SCOPED_TRACE(size);
    EXPECT_EQ(Alloc::New(size), nullptr);
  }
  Alloc::Delete(nullptr);  // ignored
}

TEST(Alloc, NewCountCountsTheCallingThreadsRequestsOnly) {
  if (!Alloc::kCountsNew) GTEST_SKIP() << "requests are counted in the checking build only";
  const uint64_t before = Alloc::NewCount();
  void* small = Alloc::New(24);
  void* large = Alloc::New(4096);
  void* refused = Alloc::New(SIZE_MAX);  // refused requests count too: they were asked for
  Alloc::Delete(small);
  Alloc::Delete(large);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(Alloc::NewCount() - before, 3u);

  // Another thread's requests leave this thread's count alone. The thread is made (which
  // allocates here) before this thread's count is read, and allocates once it is let go.
  uint64_t otherBefore = 0, otherAfter = 0;
  std::promise<void> go;
  std::future<void> started = go.get_future();
  std::thread other([&] {
    started.wait();
    otherBefore = Alloc::NewCount();
    for (int i = 0; i < 5; ++i) Alloc::Delete(Alloc::New(64));
    otherAfter = Alloc::NewCount();
  });
  const uint64_t mineBefore = Alloc::NewCount();
  go.set_value();
  other.join();
  EXPECT_EQ(otherAfter - otherBefore, 5u);
  EXPECT_EQ(Alloc::NewCount(), mineBefore);
}

TEST(Alloc, BlocksMoveBetweenThreads) {
  // Producers allocate blocks of many classes and fill them with a pattern; consumers on
  // other threads check the pattern and free them. Overlapping blocks or a torn free list
  // show up as a broken pattern.
  constexpr int kThreads = 4;
  constexpr int kBlocks = 20000;
  std::vector<std::vector<void*>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &made] {
      for (int i = 0; i < kBlocks; ++i) {
        const size_t size = static_cast<size_t>((i * 37 + t * 11) % 1100);
        auto* p = static_cast<unsigned char*>(Alloc::New(size));
        std::memset(p, t + 1, size);
        if (size) p[0] = static_cast<unsigned char>(size & 0xFF);
        made[t].push_back(p);
      }
    });
  }
  for (auto& th : threads) th.join();
  threads.clear();
  std::vector<int> bad(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &made, &bad] {
      const int from = (t + 1) % kThreads;
      for (int i = 0; i < kBlocks; ++i) {
        const size_t size = static_cast<size_t>((i * 37 + from * 11) % 1100);
        auto* p = static_cast<unsigned char*>(made[from][i]);
        if (size && p[0] != static_cast<unsigned char>(size & 0xFF)) ++bad[t];
        for (size_t k = 1; k < size; ++k)
          if (p[k] != from + 1) {
            ++bad[t];
            break;
          }
        Alloc::Delete(p);
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << "thread " << t;
  for (unsigned c = 1; c < Alloc::kSmallClasses; ++c) EXPECT_LE(Alloc::FreeListCount(c), Alloc::FreeListCap(c));
}

// A thread's idle blocks are not lost when it ends: they go to the shared list, from which
// other threads take them (as far as the shared cap allows; the rest go back to the heap).
TEST(Alloc, AnEndingThreadGivesItsBlocksBack) {
  if (!kKeepsIdleBlocks) GTEST_SKIP() << kThroughHeap;
  constexpr unsigned kClass = 9;
  DrainedClass drained(kClass);
  std::vector<void*> freed;
  std::thread worker([&freed] {
    for (uint32_t i = 0; i < Alloc::FreeListCap(kClass); ++i) freed.push_back(Alloc::New(8 * kClass - 4));
    for (void* p : freed) Alloc::Delete(p);
    EXPECT_EQ(Alloc::FreeListCount(kClass), Alloc::FreeListCap(kClass));
  });
  worker.join();
  EXPECT_EQ(Alloc::SharedFreeListCount(kClass), Alloc::FreeListCap(kClass));
  std::vector<void*> again;
  for (uint32_t i = 0; i < Alloc::FreeListCap(kClass); ++i) again.push_back(Alloc::New(8 * kClass - 4));
  std::sort(freed.begin(), freed.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, freed);
  for (void* p : again) Alloc::Delete(p);
}

// A thread whose cache of a class is empty takes a batch from the shared list at once: the
// first block answers, the rest wait in its cache. Each block is then in one place only, so
// taking every one of them again answers each block once.
TEST(Alloc, ABatchMovesFromTheSharedListIntoTheThreadsCache) {
  if (!kKeepsIdleBlocks) GTEST_SKIP() << kThroughHeap;
  constexpr unsigned kClass = 23;
  const uint32_t cap = Alloc::FreeListCap(kClass);
  DrainedClass drained(kClass);
  std::vector<void*> freed;
  // A thread that ends with a full cache fills the shared list.
  std::thread([&freed, cap] {
    for (uint32_t i = 0; i < cap; ++i) freed.push_back(Alloc::New(8 * kClass - 4));
    for (void* p : freed) Alloc::Delete(p);
  }).join();
  ASSERT_EQ(Alloc::SharedFreeListCount(kClass), cap);
  ASSERT_EQ(Alloc::FreeListCount(kClass), 0u);

  std::vector<void*> again{Alloc::New(8 * kClass - 4)};
  const uint32_t cached = Alloc::FreeListCount(kClass);
  EXPECT_GT(cached, 0u) << "a batch, not a single block";
  EXPECT_EQ(cached + Alloc::SharedFreeListCount(kClass), cap - 1);
  for (uint32_t i = 1; i < cap; ++i) again.push_back(Alloc::New(8 * kClass - 4));
  EXPECT_EQ(Alloc::FreeListCount(kClass), 0u);
  EXPECT_EQ(Alloc::SharedFreeListCount(kClass), 0u);
  std::sort(freed.begin(), freed.end());
  std::sort(again.begin(), again.end());
  EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end()) << "a block answered twice";
  EXPECT_EQ(again, freed);
  for (void* p : again) Alloc::Delete(p);
}

// Many threads at once make and delete blocks of the small classes, hand blocks to each other,
// and end with blocks in their caches, wave after wave; the main thread deletes what the ended
// threads left. Every block kept alive at one time is distinct and keeps what its thread wrote.
TEST(Alloc, ManyThreadsTakeAndGiveBackBlocksAndEndWithBlocksCached) {
  constexpr int kWaves = 4;
  constexpr int kThreads = 8;
  constexpr int kBlocks = 3000;
  std::vector<unsigned char*> left;  // blocks the ended threads did not delete
  for (int wave = 0; wave < kWaves; ++wave) {
    std::vector<std::vector<unsigned char*>> made(kThreads);
    std::vector<int> bad(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([t, wave, &made, &bad] {
        const auto mark = static_cast<unsigned char>(1 + t + kThreads * wave);
        std::vector<unsigned char*> mine;
        for (int i = 0; i < kBlocks; ++i) {
          const size_t size = 1 + static_cast<size_t>((i * 53 + t * 7) % 1000);
          auto* p = static_cast<unsigned char*>(Alloc::New(size));
          std::memset(p, mark, size);
          mine.push_back(p);
          // Every third block goes at once, so the thread's cache fills, spills and refills.
          if (i % 3 == 2) {
            unsigned char* q = mine[mine.size() - 2];
            const size_t qSize = 1 + static_cast<size_t>(((i - 1) * 53 + t * 7) % 1000);
            if (q[0] != mark || q[qSize - 1] != mark) ++bad[t];
            Alloc::Delete(q);
            mine.erase(mine.end() - 2);
          }
        }
        made[t] = std::move(mine);
      });
    }
    for (auto& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(bad[t], 0) << "wave " << wave << " thread " << t;
    for (auto& m : made) left.insert(left.end(), m.begin(), m.end());
    std::vector<unsigned char*> sorted(left);
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a block handed out twice";
    // Half of what is left goes now, on this thread; the rest waits for the next wave.
    const size_t keep = left.size() / 2;
    for (size_t i = keep; i < left.size(); ++i) Alloc::Delete(left[i]);
    left.resize(keep);
  }
  for (unsigned char* p : left) Alloc::Delete(p);
  for (unsigned c = 1; c < Alloc::kSmallClasses; ++c) {
    EXPECT_LE(Alloc::FreeListCount(c), Alloc::FreeListCap(c));
    EXPECT_LE(Alloc::SharedFreeListCount(c), Alloc::FreeListCap(c));
  }
}

TEST(AllocDeathTest, DeleteOfABlockWithABrokenHeaderTraps) {
  if (!kKeepsIdleBlocks) GTEST_SKIP() << "under the sanitizers blocks carry no header";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* p = static_cast<unsigned char*>(Alloc::New(24));
        // Change the class but not the check value.
        p[-16 + 1] ^= 0x04;
        Alloc::Delete(p);
        std::_Exit(0);
      },
      testing::KilledBySignal(SIGTRAP), "");
}

TEST(AllocDeathTest, WorksBeforeStaticInitialisersAndAfterStaticDestructors) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_TRUE(gEarlyAllocationWorked);
  EXPECT_EXIT(
      {
        gReportLateAllocation = true;
        std::exit(0);
      },
      testing::ExitedWithCode(0), "late allocation ok");
}

// Under the address sanitizer the allocator's blocks are the sanitizer's own: a block read after
// its delete is reported as any block of the C heap would be (so is a second delete).
TEST(AllocDeathTest, UseAfterDeleteIsReportedUnderTheAddressSanitizer) {
#if !BROV_ADDRESS_SANITIZER
  GTEST_SKIP() << "only the address sanitizer's build checks every block's use";
#else
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        testsupport::SanitizerReportsToStderr();
        auto* p = static_cast<volatile unsigned char*>(Alloc::New(24));
        p[0] = 1;
        Alloc::Delete(const_cast<unsigned char*>(p));
        std::printf("%d\n", p[0]);
      },
      "heap-use-after-free");
#endif
}
