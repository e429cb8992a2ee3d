// The asset list's look-ups by asset, by row and by parent against plain walks along the rows,
// through long runs of adds (at the end and under parents in the middle), refused repeats,
// removals with the rows below them, rows taken out and put back, and replaced rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "AssetListTestSupport.h"
#include "lists/AssetListControl.h"
#include "lists/CContentLabelItem.h"

namespace {

using namespace gantrel;
using gantrel_test::AssetListEnv;
using Outcome = AssetListControl::AddOutcome;

CContentLabelItem* NewRow(const KUID& kuid) {
  auto* row = new CContentLabelItem();
  row->kuid = kuid;
  return row;
}

std::vector<CContentLabelItem*> Rows(const AssetListControl& list) {
  std::vector<CContentLabelItem*> rows;
  for (int i = 0; i < list.GetCount(); ++i) rows.push_back(list.GetItem(i));
  return rows;
}

// The answers of a walk along the rows, as the list gave them before it kept tables.
int WalkFirstOfAsset(const std::vector<CContentLabelItem*>& rows, const KUID& kuid) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] && rows[i]->kuid.EqualsIgnoringVersion(kuid)) return static_cast<int>(i);
  return -1;
}

int WalkFirstOfVersion(const std::vector<CContentLabelItem*>& rows, const KUID& kuid) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i] && rows[i]->kuid == kuid) return static_cast<int>(i);
  return -1;
}

int WalkLastBelow(const std::vector<CContentLabelItem*>& rows, int parentIndex) {
  const CContentLabelItem* parent = rows[parentIndex];
  for (int i = static_cast<int>(rows.size()) - 1; i >= parentIndex; --i)
    for (const CContentLabelItem* p = rows[i]; p; p = p->ParentItem)
      if (p == parent) return i;
  return parentIndex;
}

class RowLookupTest : public AssetListEnv {
 protected:
  // Every look-up the list answers matches the walk, for each row and for assets not held.
  void ExpectLookupsMatchWalks(const char* step) {
    const std::vector<CContentLabelItem*> rows = Rows(list);
    for (size_t i = 0; i < rows.size(); ++i) {
      const CContentLabelItem* row = rows[i];
      ASSERT_EQ(list.IndexOfAnyVersion(row), WalkFirstOfAsset(rows, row->kuid)) << step << " row " << i;
      ASSERT_EQ(list.FindAnyVersion(row->kuid), rows[WalkFirstOfAsset(rows, row->kuid)]) << step << " row " << i;
      ASSERT_EQ(list.FindVersion(row->kuid), rows[WalkFirstOfVersion(rows, row->kuid)]) << step << " row " << i;
    }
    for (int content : {-5, 999999}) {
      const KUID absent(77, content, 0);
      EXPECT_EQ(list.FindAnyVersion(absent), nullptr) << step;
      EXPECT_EQ(list.FindVersion(absent), nullptr) << step;
    }
  }

  AssetListControl list;
};

// Adding under a parent puts the row after the parent's last row below it, in the middle of the
// list as at its end; a repeat in another version is refused and answered with the row held.
TEST_F(RowLookupTest, RowsGoWhereTheWalkPutThemAndRepeatsAreRefused) {
  std::mt19937 random(7);
  std::vector<CContentLabelItem*> mirror;  // where the rows must stand, placed by the walk
  int content = 0;
  for (int step = 0; step < 3000; ++step) {
    const bool repeat = !mirror.empty() && random() % 8 == 0;
    const KUID kuid = repeat ? KUID(10, static_cast<int32_t>(random() % content), static_cast<int32_t>(random() % 5))
                             : KUID(10, content++, 0);
    CContentLabelItem* parent = nullptr;
    if (!mirror.empty() && random() % 2 == 0) parent = mirror[random() % mirror.size()];
    CContentLabelItem* row = NewRow(kuid);
    Outcome outcome = Outcome::Refused;
    CContentLabelItem* existing = list.AddItem(row, parent, true, &outcome);
    if (repeat) {
      ASSERT_EQ(outcome, Outcome::Duplicate) << step;
      ASSERT_EQ(existing, mirror[WalkFirstOfAsset(mirror, kuid)]) << step;
      delete row;
      continue;
    }
    ASSERT_EQ(outcome, Outcome::Added) << step;
    if (parent) {
      const int parentIndex =
          static_cast<int>(std::find(mirror.begin(), mirror.end(), parent) - mirror.begin());
      mirror.insert(mirror.begin() + WalkLastBelow(mirror, parentIndex) + 1, row);
    } else {
      mirror.push_back(row);
    }
    if (step % 500 == 0) ExpectLookupsMatchWalks("adding");
  }
  ASSERT_EQ(Rows(list), mirror);
  ExpectLookupsMatchWalks("added");
  list.RemoveAll();
}

// Without the duplicate check a second row of an asset may stand before the first: the first in
// list order answers, before and after the rows around it change.
TEST_F(RowLookupTest, TheFirstRowOfAnAssetAnswersAfterEveryKindOfChange) {
  CContentLabelItem* top = NewRow(KUID(5, 1, 0));
  list.AddItem(top, nullptr, false);
  CContentLabelItem* later = NewRow(KUID(5, 2, 0));
  list.AddItem(later, nullptr, false);
  CContentLabelItem* tail = NewRow(KUID(5, 3, 0));
  list.AddItem(tail, nullptr, false);
  EXPECT_EQ(list.FindAnyVersion(KUID(5, 2, 9)), later);
  EXPECT_EQ(list.FindVersion(KUID(5, 2, 9)), nullptr);
  // A repeat of the second asset in another version, under the first row, stands before it now:
  // the first of the asset, while each version answers its own row.
  CContentLabelItem* repeat = NewRow(KUID(5, 2, 4));
  list.AddItem(repeat, top, false);
  EXPECT_EQ(list.FindAnyVersion(KUID(5, 2, 0)), repeat);
  EXPECT_EQ(list.FindVersion(KUID(5, 2, 0)), later);
  EXPECT_EQ(list.FindVersion(KUID(5, 2, 4)), repeat);
  EXPECT_EQ(list.IndexOfAnyVersion(later), 1);
  EXPECT_EQ(list.GetItem(2), later);
  // The same version again, before the first of it: it answers now.
  CContentLabelItem* again = NewRow(KUID(5, 2, 0));
  list.AddItem(again, top, false);
  EXPECT_EQ(list.FindVersion(KUID(5, 2, 0)), again);
  list.RemoveItem(again, true);
  list.RemoveItem(repeat, true);
  EXPECT_EQ(list.FindAnyVersion(KUID(5, 2, 0)), later);
  EXPECT_EQ(list.FindVersion(KUID(5, 2, 0)), later);
  EXPECT_EQ(list.IndexOfAnyVersion(tail), 2);

  const struct {
    const char* what;
    std::vector<int> order;  // the rows by their first places
  } cases[] = {{"reversed", {2, 1, 0}}, {"rotated", {1, 2, 0}}, {"as they were", {0, 1, 2}}};
  const std::vector<CContentLabelItem*> first = Rows(list);
  for (const auto& c : cases) {
    std::vector<CContentLabelItem*> rows;
    for (int i : c.order) rows.push_back(first[i]);
    for (CContentLabelItem* row : first) list.TakeOut(row);
    for (CContentLabelItem* row : rows) list.AddItem(row, nullptr, false);
    for (size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(list.IndexOfAnyVersion(rows[i]), static_cast<int>(i)) << c.what;
      EXPECT_EQ(list.FindAnyVersion(rows[i]->kuid), rows[i]) << c.what;
      EXPECT_EQ(list.FindVersion(rows[i]->kuid), rows[i]) << c.what;
    }
    // Taken out and put back after the new last row: it moves, and is found where it went.
    std::vector<CContentLabelItem*> taken = list.TakeOut(rows[0]);
    ASSERT_EQ(taken.size(), 1u);
    list.InsertAfter(rows[2], taken);
    EXPECT_EQ(list.IndexOfAnyVersion(rows[0]), 2) << c.what;
    EXPECT_EQ(list.IndexOfAnyVersion(rows[1]), 0) << c.what;
    EXPECT_EQ(list.FindVersion(rows[2]->kuid), rows[2]) << c.what;
    for (CContentLabelItem* row : first) list.TakeOut(row);
    for (CContentLabelItem* row : first) list.AddItem(row, nullptr, false);
  }
  list.RemoveAll();
}

// Removing a row takes the rows below it with it and leaves the others in their order; the
// look-ups follow, with rows added after the removals.
TEST_F(RowLookupTest, RemovalsTakeTheRowsBelowAndLeaveTheOthersInOrder) {
  std::mt19937 random(11);
  std::vector<CContentLabelItem*> mirror;
  int content = 0;
  for (int step = 0; step < 2500; ++step) {
    if (!mirror.empty() && random() % 4 == 0) {
      const int index = static_cast<int>(random() % mirror.size());
      const CContentLabelItem* removed = mirror[index];
      const int last = WalkLastBelow(mirror, index);
      std::vector<CContentLabelItem*> kept(mirror.begin(), mirror.begin() + index);
      for (int i = index; i < static_cast<int>(mirror.size()); ++i) {
        bool below = false;
        for (const CContentLabelItem* p = mirror[i]; p && i <= last; p = p->ParentItem)
          if (p == removed) below = true;
        if (!below) kept.push_back(mirror[i]);
      }
      list.RemoveItemAt(index, true);
      mirror = kept;
    } else {
      CContentLabelItem* parent = !mirror.empty() && random() % 2 == 0 ? mirror[random() % mirror.size()] : nullptr;
      CContentLabelItem* row = NewRow(KUID(20, content++, 0));
      list.AddItem(row, parent, true);
      if (parent) {
        const int parentIndex = static_cast<int>(std::find(mirror.begin(), mirror.end(), parent) - mirror.begin());
        mirror.insert(mirror.begin() + WalkLastBelow(mirror, parentIndex) + 1, row);
      } else {
        mirror.push_back(row);
      }
    }
    if (step % 250 == 0) {
      ASSERT_EQ(Rows(list), mirror) << step;
      ExpectLookupsMatchWalks("removing");
    }
  }
  ASSERT_EQ(Rows(list), mirror);
  ExpectLookupsMatchWalks("removed");
  list.RemoveAll();
}

// A long flat list with several rows of some versions, rows deleted a few at a time (the tables
// follow each delete rather than being read again) between rows added at the end and put in
// under a parent: every look-up matches the walk, and a deselect by version reaches every row
// of that version, the first and the repeats alike.
TEST_F(RowLookupTest, DeletesFromALongFlatListKeepTheLookupsInStep) {
  std::mt19937 random(23);
  const auto randomKuid = [&] { return KUID(30, static_cast<int>(random() % 150), static_cast<int>(random() % 2)); };
  for (int i = 0; i < 400; ++i) list.AddItem(NewRow(randomKuid()), nullptr, false);
  for (int step = 0; step < 300; ++step) {
    std::vector<CContentLabelItem*> rows = Rows(list);
    const unsigned action = random() % 6;
    if (action < 3 && !rows.empty()) {
      std::vector<const CContentLabelItem*> gone;
      for (unsigned n = 1 + random() % 5; n > 0; --n) gone.push_back(rows[random() % rows.size()]);
      // A row goes with every row below it.
      std::vector<CContentLabelItem*> kept;
      for (CContentLabelItem* row : rows) {
        bool below = false;
        for (const CContentLabelItem* p = row; p && !below; p = p->ParentItem)
          below = std::find(gone.begin(), gone.end(), p) != gone.end();
        if (!below) kept.push_back(row);
      }
      list.RemoveRows(gone, true);
      ASSERT_EQ(Rows(list), kept) << step;
    } else if (action == 3 && !rows.empty()) {
      // A parent in the middle: its new row goes after it, and the tables take the tree on.
      list.AddItem(NewRow(randomKuid()), rows[random() % rows.size()], false);
    } else if (action == 4) {
      const KUID kuid = randomKuid();
      int selected = 0;
      for (int i = 0; i < list.GetCount(); ++i) {
        list.SelectRow(i, list.GetItem(i)->kuid == kuid);
        selected += list.GetItem(i)->kuid == kuid ? 1 : 0;
      }
      EXPECT_EQ(list.DeselectAssets({kuid}), selected) << step;
      for (const CContentLabelItem* row : Rows(list)) ASSERT_FALSE(row->Selected) << step;
    } else {
      list.AddItem(NewRow(randomKuid()), nullptr, false);
    }
    if (step % 10 == 0) {
      ExpectLookupsMatchWalks("deleting");
      // Every version, the ones whose rows all went too.
      const std::vector<CContentLabelItem*> now = Rows(list);
      for (int content = 0; content < 150; ++content)
        for (int version : {0, 1}) {
          const KUID kuid(30, content, version);
          const int first = WalkFirstOfVersion(now, kuid);
          ASSERT_EQ(list.FindVersion(kuid), first < 0 ? nullptr : now[first]) << step << " " << content;
          const int any = WalkFirstOfAsset(now, kuid);
          ASSERT_EQ(list.FindAnyVersion(kuid), any < 0 ? nullptr : now[any]) << step << " " << content;
        }
    }
  }
  ExpectLookupsMatchWalks("deleted");
  list.RemoveAll();
}

}  // namespace
