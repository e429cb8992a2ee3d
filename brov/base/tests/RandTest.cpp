#include "brov/base/Rand.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/Clock.h"

namespace Brov {
// Reaches the generator's table and index.
class RandTestAccess {
 public:
  static unsigned int* Table(Rand& r) { return r.table_; }
  static int Index(const Rand& r) { return r.index_; }
};
}  // namespace Brov

using Brov::Rand;
using Brov::RandTestAccess;

namespace {
// Puts a standing clock in place of the system clocks for one test.
struct ClockGuard {
  platform::ManualClock clock;
  explicit ClockGuard(uint64_t seconds, uint64_t nanoseconds = 0) {
    Set(seconds, nanoseconds);
    platform::SetClock(&clock);
  }
  void Set(uint64_t seconds, uint64_t nanoseconds) {
    clock.SetCalendarSeconds(seconds);
    clock.SetMonotonicNanoseconds(nanoseconds);
  }
  ~ClockGuard() { platform::SetClock(nullptr); }
};
}  // namespace

TEST(BrovRand, SeedSteps) {
  struct Case {
    unsigned int state, next;
  } cases[] = {
      {1u, 16807u},
      {255546u, 4294961622u},   // below the modulus, no wrap
      {455546u, 3361394326u},   // the signed test subtracts one more than exact arithmetic
      {0u, 0u},
  };
  for (const Case& c : cases) {
    unsigned int s = c.state;
    EXPECT_EQ(Rand::Seed(&s), c.next) << c.state;
    EXPECT_EQ(s, c.next);
  }
}

TEST(BrovRand, LaggedStepOnKnownTables) {
  Rand r;
  unsigned int* t = RandTestAccess::Table(r);
  // Fresh generator: zeroed table, so outputs are 0 before Randomise.
  for (int i = 0; i < 300; ++i) ASSERT_EQ(r.NextInt(), 0);
  EXPECT_EQ(RandTestAccess::Index(r), 50);  // 300 steps: wrapped once after 249

  Rand one;
  t = RandTestAccess::Table(one);
  t[0] = 1;
  EXPECT_EQ(one.NextInt(), 1);  // table[0] ^ table[103]
  EXPECT_EQ(t[0], 1u);
  // Position 147 takes table[0] as its partner.
  for (int i = 1; i < 147; ++i) EXPECT_EQ(one.NextInt(), 0) << i;
  EXPECT_EQ(one.NextInt(), 1);
  EXPECT_EQ(t[147], 1u);
  for (int i = 148; i < 250; ++i) one.NextInt();
  EXPECT_EQ(RandTestAccess::Index(one), 0);
  // Second pass, position 0 takes table[103] (still 0): output 1 again.
  EXPECT_EQ(one.NextInt(), 1);
}

TEST(BrovRand, RandomiseFollowsTheClock) {
  ClockGuard guard(1765000000, 123456789);
  Rand a, b, c;
  a.Randomise();
  b.Randomise();
  std::vector<int> sa, sb;
  for (int i = 0; i < 600; ++i) {
    sa.push_back(a.NextInt());
    sb.push_back(b.NextInt());
  }
  EXPECT_EQ(sa, sb);
  guard.Set(1765000001, 123456789);
  c.Randomise();
  int same = 0;
  for (int i = 0; i < 600; ++i) same += c.NextInt() == sa[i];
  EXPECT_LT(same, 5);
}

TEST(BrovRand, RangesAreInclusiveAndEven) {
  ClockGuard guard(1765000000, 42);
  Rand r;
  r.Randomise();
  int counts[36] = {};
  const int draws = 36 * 2000;
  for (int i = 0; i < draws; ++i) {
    const int v = r.NextInt(0, 35);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 35);
    ++counts[v];
  }
  // Chi-square with 35 degrees of freedom; 70 is far beyond the 99.9 % point (~66.6).
  double chi = 0;
  for (int c : counts) chi += (c - 2000.0) * (c - 2000.0) / 2000.0;
  EXPECT_LT(chi, 70.0);

  bool sawHighBitRange = false, sawNegative = false;
  for (int i = 0; i < 1000; ++i) {
    const int v = r.NextInt(0, 0x7FFFFFFF);
    ASSERT_GE(v, 0);
    sawHighBitRange |= v > 0x40000000;
    sawNegative |= r.NextInt(INT_MIN, INT_MAX) < 0;
    EXPECT_EQ(r.NextInt(5, 5), 5);
    const int w = r.NextInt(-3, 3);
    EXPECT_TRUE(w >= -3 && w <= 3);
  }
  EXPECT_TRUE(sawHighBitRange);
  EXPECT_TRUE(sawNegative);
}

