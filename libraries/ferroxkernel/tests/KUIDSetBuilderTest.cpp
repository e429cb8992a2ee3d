#include "values/KUIDSetBuilder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

std::vector<KUID> Items(const KUIDList& list) {
  std::vector<KUID> items;
  for (auto it = list.Begin(); it != list.End(); ++it) items.push_back(*it);
  return items;
}

KUIDList ListOf(const std::vector<KUID>& items) {
  KUIDList list;
  for (const KUID& kuid : items) list.Add(kuid);
  return list;
}

// The list operations the builder stands in for: AddKUIDToSet, and taking out the list's first
// equal item.
bool PlainRemove(KUIDList& list, const KUID& kuid) {
  auto it = list.Find(kuid);
  if (it == list.End()) return false;
  list.Remove(it);
  return true;
}

TEST(KUIDSetBuilder, GivesWhatTheListOperationsGive) {
  // Random adds (null KUIDs, other versions and repeats among them), removals and lookups, on
  // lists that start empty, as a set, or not as a set (a repeat, a null KUID): after each
  // Finish the list is the one that the plain list operations make.
  const struct {
    const char* what;
    std::vector<KUID> start;
  } cases[] = {
      {"empty", {}},
      {"a set", {KUID(1, 5, 0), KUID(2, 7, 1)}},
      {"a repeat", {KUID(1, 5, 0), KUID(2, 7, 1), KUID(1, 5, 0)}},
      {"a null KUID", {KUID(1, 5, 0), NULLKUID, KUID(2, 7, 1)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::mt19937 rng(11);
    KUIDList built = ListOf(c.start), plain = ListOf(c.start);
    KUIDSetBuilder set(built);
    for (int step = 0; step < 6000; ++step) {
      const uint32_t pick = rng() % 400;
      const KUID kuid = pick == 0 ? NULLKUID : KUID(static_cast<int32_t>(pick % 3), static_cast<int32_t>(pick % 200), static_cast<int32_t>(pick % 2));
      switch (rng() % 8) {
        case 0:
        case 1: {
          const bool removed = PlainRemove(plain, kuid);
          ASSERT_EQ(set.Remove(kuid), removed) << step;
          break;
        }
        case 2:
          ASSERT_EQ(set.Contains(kuid), plain.Find(kuid) != plain.End()) << step;
          break;
        case 3:
          if (rng() % 50 == 0) {
            set.Finish();
            ASSERT_EQ(Items(built), Items(plain)) << step;
          }
          break;
        default: {
          const bool fresh = !kuid.IsNull() && plain.Find(kuid) == plain.End();
          AddKUIDToSet(kuid, plain);
          ASSERT_EQ(set.Add(kuid), fresh) << step;
        }
      }
    }
    set.Finish();
    EXPECT_EQ(Items(built), Items(plain));
  }
}

TEST(KUIDSetBuilder, RemovedKUIDsLeaveTheListWhenTheBuilderEnds) {
  KUIDList list = ListOf({KUID(1, 1, 0), KUID(1, 2, 0), KUID(1, 3, 0)});
  {
    KUIDSetBuilder set(list);
    EXPECT_TRUE(set.Remove(KUID(1, 2, 0)));
    EXPECT_FALSE(set.Contains(KUID(1, 2, 0)));
    EXPECT_TRUE(set.Add(KUID(1, 4, 0)));
    EXPECT_TRUE(set.Add(KUID(1, 2, 0)));  // back, now last
    EXPECT_TRUE(set.Remove(KUID(1, 1, 0)));
  }
  EXPECT_EQ(Items(list), (std::vector<KUID>{KUID(1, 3, 0), KUID(1, 4, 0), KUID(1, 2, 0)}));
}

}  // namespace
