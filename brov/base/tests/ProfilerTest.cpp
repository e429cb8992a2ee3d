/*
 * Runs the profiler on a clock that the tests turn by hand, so that ticks, calls and frame samples
 * can be checked exactly. The profiler's state is static and outlives a test, so the fixture
 * resets and configures it before each one. A scope books the time between its opening and closing
 * to its counter, while RecordSample stores section numbers from MarkFrame in a ring of frames.
 */
#include "brov/base/Profiler.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Not reset between tests: a test that needs an absolute time sets it, the others rely on
// differences.
uint32_t gNow = 0;
uint32_t TestTicks() { return gNow; }

// Counters here live on the test's stack, so each test forgets them (Reset) before they go.
class BrovProfiler : public ::testing::Test {
 protected:
  void SetUp() override {
    Brov::Profiler::Reset();
    Brov::Profiler::SetTickSource(&TestTicks);
    Brov::Profiler::SetNesting(true);
    Brov::Profiler::SetCategoryMask(0xFFFFFFFFu);
  }
  void TearDown() override {
    Brov::Profiler::Reset();
    Brov::Profiler::SetTickSource(nullptr);
  }
};

TEST_F(BrovProfiler, NestedScopesKeepExclusiveTime) {
  struct Case {
    uint32_t start;
    bool nesting;
    uint64_t outer, inner;
  };
  // Outer scope of 30 ticks around an inner one of 10; the last starts just before the
  // counter wraps.
  const Case cases[] = {{1000, true, 20, 10}, {0xFFFFFFF0u, true, 20, 10}, {1000, false, 30, 10}};
  // In the second case the inner scope opens at 0xFFFFFFFA and closes at 4, and the unsigned
  // difference is still 10. The outer one runs from 0xFFFFFFF0 to 14, which is 30, less the inner
  // 10. Without nesting it keeps all 30.
  for (const Case& c : cases) {
    Brov::ProfileCounter outer("outer", __FILE__), inner("inner", __FILE__);
    Brov::Profiler::SetNesting(c.nesting);
    gNow = c.start;
    {
      Brov::ProfileScope a(outer);
      gNow += 10;
      {
        Brov::ProfileScope b(inner);
        gNow += 10;
      }
      gNow += 10;
    }
    EXPECT_EQ(outer.ticks.load(), c.outer) << c.start;
    EXPECT_EQ(inner.ticks.load(), c.inner) << c.start;
    EXPECT_EQ(outer.calls.load(), 1u);
    // The counters belong to one pass of the loop, so a single Reset after it would come too late.
    Brov::Profiler::Reset();
  }
}

TEST_F(BrovProfiler, EndStopsTheScopeOnce) {
  Brov::ProfileCounter counter("zone", __FILE__);
  gNow = 0;
  {
    Brov::ProfileScope s(counter);
    gNow = 5;
    // Books 5 ticks; the destructor, run at 50, must add nothing.
    s.End();
    gNow = 50;
  }
  EXPECT_EQ(counter.ticks.load(), 5u);
  Brov::Profiler::Reset();  // before the counter goes
}

TEST_F(BrovProfiler, RegistryHoldsTheFirst4096Counters) {
  std::vector<std::unique_ptr<Brov::ProfileCounter>> counters;
  for (int i = 0; i < Brov::Profiler::kMaxCounters + 1; ++i) {
    counters.push_back(std::make_unique<Brov::ProfileCounter>("c", __FILE__));
    gNow = static_cast<uint32_t>(i);
    Brov::ProfileScope s(*counters.back());
    gNow += 3;
  }
  EXPECT_EQ(Brov::Profiler::GetCounterCount(), Brov::Profiler::kMaxCounters);
  EXPECT_EQ(counters[0]->index.load(), 0);
  EXPECT_EQ(counters[4095]->index.load(), 4095);
  Brov::ProfileCounter& last = *counters.back();
  // The one counter beyond the registry's room gets a negative index, yet still gathers its own
  // calls and ticks.
  EXPECT_LT(last.index.load(), 0);
  EXPECT_EQ(last.calls.load(), 1u);
  EXPECT_EQ(last.ticks.load(), 3u);
  {
    Brov::ProfileScope again(last);
  }
  EXPECT_LT(last.index.load(), 0);
  EXPECT_EQ(last.calls.load(), 2u);
  Brov::Profiler::Reset();
}

TEST_F(BrovProfiler, CategoryMaskAndOrdering) {
  Brov::ProfileCounter render("render", __FILE__, 1), sound("sound", __FILE__, 2), plain("plain", __FILE__);
  Brov::Profiler::SetCategoryMask(1);
  for (Brov::ProfileCounter* c : {&render, &sound, &plain}) {
    Brov::ProfileScope s(*c);
    gNow += c == &plain ? 9 : 4;
  }
  EXPECT_EQ(render.calls.load(), 1u);
  EXPECT_EQ(sound.calls.load(), 0u);
  EXPECT_EQ(plain.calls.load(), 1u);
  Brov::ProfileCounter* order[8];
  // Highest ticks first: plain with 9, then render with 4. The mask kept sound (2 & 1 is 0) from
  // being counted, so it is not listed.
  ASSERT_EQ(Brov::Profiler::GetCountersByTicks(order, 8), 2);
  EXPECT_EQ(order[0], &plain);
  EXPECT_EQ(order[1], &render);
  Brov::Profiler::Reset();
}

TEST_F(BrovProfiler, SectionsAndFrameRing) {
  EXPECT_EQ(Brov::Profiler::MarkFrame("START"), 0);
  // Repeating this name takes a new number each time, whereas "START" keeps 0 even when the
  // numbers have run out.
  for (int i = 1; i < Brov::Profiler::kMaxSections; ++i) EXPECT_EQ(Brov::Profiler::MarkFrame("section"), i);
  EXPECT_EQ(Brov::Profiler::MarkFrame("one too many"), Brov::Profiler::kNoSection);
  EXPECT_EQ(Brov::Profiler::MarkFrame("START"), 0);

  gNow = 100;
  const int first = Brov::Profiler::GetCurrentFrame();
  // A sample of section 0 opens the next frame and is its first entry.
  Brov::Profiler::RecordSample(0);
  const int frame = Brov::Profiler::GetCurrentFrame();
  EXPECT_EQ(frame, (first + 1) % Brov::Profiler::kFrames);
  Brov::Profiler::RecordSample(Brov::Profiler::kNoSection);
  for (int i = 0; i < 200; ++i) {
    ++gNow;
    // Sections 1 to 5 only, since a 0 would open another frame. Samples beyond the frame's room
    // are dropped, so sample n keeps tick 100 + n.
    Brov::Profiler::RecordSample(1 + i % 5);
  }
  ASSERT_EQ(Brov::Profiler::GetSampleCount(frame), Brov::Profiler::kSamplesPerFrame);
  EXPECT_EQ(Brov::Profiler::GetSample(frame, 0).section, 0);
  EXPECT_EQ(Brov::Profiler::GetSample(frame, 0).ticks, 100u);
  EXPECT_EQ(Brov::Profiler::GetSample(frame, 1).section, 1);
  EXPECT_EQ(Brov::Profiler::GetSample(frame, 127).ticks, 227u);

  // Round the ring: after slot 127 comes slot 0, emptied for the new frame.
  while (Brov::Profiler::GetCurrentFrame() != Brov::Profiler::kFrames - 1) Brov::Profiler::RecordSample(0);
  Brov::Profiler::RecordSample(0);
  EXPECT_EQ(Brov::Profiler::GetCurrentFrame(), 0);
  EXPECT_EQ(Brov::Profiler::GetSampleCount(0), 1);
}

}  // namespace
