// The asset list's row store and decisions: adding and removing rows, the result block,
// columns by id, sorting, the tree of dependency rows, display information, type-ahead, drag
// payloads, the status strip and its tooltips.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AssetListTestSupport.h"
#include "lists/AssetDragPayload.h"
#include "lists/AssetListControl.h"
#include "Wait.h"
#include "lists/AssetListLock.h"
#include "lists/AssetStatusStrip.h"
#include "lists/KeywordIndex.h"
#include "lists/ResultBlock.h"
#include "lists/RowHold.h"
#include "lists/TypeAheadText.h"
#include "panels/AssetListPanel.h"
#include "platform/Thread.h"

namespace {

using namespace gantrel;
using gantrel_test::AssetListEnv;
using Outcome = AssetListControl::AddOutcome;

// A window that records what the list asks of it.
struct FakeWindow : AssetListWindow {
  int rowCount = -1;
  int rowCountCalls = 0;
  std::vector<std::pair<std::string, int>> header;  // text, width
  bool headerVisible = true;
  bool report = true;
  int repaints = 0;
  void SetRowCount(int count) override {
    rowCount = count;
    ++rowCountCalls;
  }
  void InvalidateRow(int, RowPart) override {}
  void InsertHeaderColumn(int position, const std::string& text, int width) override {
    header.insert(header.begin() + position, {text, width});
  }
  void DeleteHeaderColumn(int position) override { header.erase(header.begin() + position); }
  int HeaderColumnWidth(int position) const override { return header[position].second; }
  void SetHeaderColumnWidth(int position, int width) override { header[position].second = width; }
  void SetHeaderVisible(bool visible) override { headerVisible = visible; }
  int HeaderTextWidth(const std::string& text) const override { return 7 * static_cast<int>(text.size()); }
  void RepaintAll() override { ++repaints; }
  bool IsReportView() const override { return report; }
  void EnableWindow(bool) override {}
  // Orders worked out in the background (told on the sorting thread).
  std::mutex workedLock;
  std::condition_variable workedOut;
  int worked = 0;
  void OrderWorkedOut() override {
    {
      std::lock_guard<std::mutex> guard(workedLock);
      ++worked;
    }
    workedOut.notify_all();
  }
  bool WaitWorkedOut(int count) {
    std::unique_lock<std::mutex> guard(workedLock);
    return workedOut.wait_for(guard, testsupport::kPatience, [&] { return worked >= count; });
  }
};

CContentLabelItem* NewItem(const KUID& kuid, const char* name = "x") {
  auto* item = new CContentLabelItem();
  item->kuid = kuid;
  item->info.name = name;
  return item;
}

class ListTest : public AssetListEnv {
 protected:
  FakeWindow window;
  AssetListControl list{&window};

  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetItem(i)->info.name.Text());
    return names;
  }
};

TEST_F(ListTest, AddItemPlacesRowsByParentAndRefusesDuplicates) {
  CContentLabelItem* a = NewItem(KUID(1, 1, 0), "a");
  CContentLabelItem* b = NewItem(KUID(1, 2, 0), "b");
  Outcome outcome;
  EXPECT_EQ(list.AddItem(a, nullptr, true, &outcome), nullptr);
  EXPECT_EQ(outcome, Outcome::Added);
  list.AddItem(b, nullptr, true);

  CContentLabelItem* a1 = NewItem(KUID(2, 1, 0), "a1");
  CContentLabelItem* a11 = NewItem(KUID(2, 2, 0), "a11");
  CContentLabelItem* a2 = NewItem(KUID(2, 3, 0), "a2");
  CContentLabelItem* sameAsA = NewItem(KUID(1, 1, 3), "a again");
  CContentLabelItem* underLeaf = NewItem(KUID(3, 1, 0), "under leaf");
  CContentLabelItem* underStranger = NewItem(KUID(3, 2, 0), "under stranger");
  CContentLabelItem stranger;
  b->NoChildren = true;

  const struct {
    CContentLabelItem* item;
    CContentLabelItem* parent;
    bool test;
    Outcome outcome;
    CContentLabelItem* answer;
  } cases[] = {
      {a1, a, true, Outcome::Added, nullptr},
      {a11, a1, true, Outcome::Added, nullptr},  // a child of a child
      {a2, a, true, Outcome::Added, nullptr},    // after a's last descendant
      {sameAsA, nullptr, true, Outcome::Duplicate, a},  // the version is not compared
      {underLeaf, b, false, Outcome::Refused, nullptr},
      {underStranger, &stranger, false, Outcome::Refused, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.AddItem(c.item, c.parent, c.test, &outcome), c.answer) << c.item->info.name.Text();
    EXPECT_EQ(outcome, c.outcome) << c.item->info.name.Text();
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "a1", "a11", "a2", "b"}));
  EXPECT_EQ(a2->ParentItem, a);
  // The caller still owns what was kept out.
  delete sameAsA;
  delete underLeaf;
  delete underStranger;

  // Without the duplicate test the same asset goes in again.
  list.AddItem(NewItem(KUID(1, 2, 9), "b twice"), nullptr, false);
  EXPECT_EQ(list.GetCount(), 6);
}

TEST_F(ListTest, AnyVersionLookupsIgnoreTheVersionAndStayInsideTheRows) {
  CContentLabelItem* a = NewItem(KUID(1, 1, 0), "a");
  list.AddItem(a, nullptr, false);
  EXPECT_EQ(list.FindAnyVersion(KUID(1, 1, 5)), a);
  EXPECT_EQ(list.FindAnyVersion(KUID(1, 2, 0)), nullptr);
  EXPECT_EQ(list.FindVersion(KUID(1, 1, 5)), nullptr);
  EXPECT_EQ(list.FindVersion(KUID(1, 1, 0)), a);
  CContentLabelItem probe;
  probe.kuid = KUID(1, 1, 7);
  EXPECT_EQ(list.IndexOfAnyVersion(&probe), 0);
  EXPECT_EQ(list.IndexOfAnyVersion(nullptr), -1);
  EXPECT_EQ(list.GetItem(-1), nullptr);
  EXPECT_EQ(list.GetItem(1), nullptr);
  EXPECT_EQ(list.GetItem(0), a);
  for (int row : {-1, 1}) {
    EXPECT_FALSE(list.IsRowInstalled(row));
    EXPECT_FALSE(list.IsRowFaulty(row));
    EXPECT_FALSE(list.IsValidRow(row));
    EXPECT_EQ(list.GetRowCategoryClass(row), "");
  }
}

// A refresh of a listed asset reads its data again and leaves the row's tick and the panel's
// state of it as they were, whatever they are; a row of an asset the database does not know
// keeps its name, and an asset not listed is no row.
TEST_F(ListTest, RefreshAssetRereadsTheDataAndLeavesTheTickAndThePanelsState) {
  CContentLabelItem* parent = NewItem(KUID(9, 1, 0), "parent");
  list.AddItem(parent, nullptr, false);
  const struct {
    const char* what;
    bool ticked, below, waiting, expanded;
    int state;
  } cases[] = {
      {"ticked", true, false, false, false, kRowWaiting},
      {"unticked", false, false, false, false, kRowWaiting},
      {"unticked below a parent, waiting for its look-up", false, true, true, false, kRowWaiting},
      {"unticked, expanded, failed", false, false, false, true, kRowFailed},
      {"ticked below a parent, done", true, true, false, false, kRowDone},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.what);
    const KUID kuid(5, static_cast<int32_t>(i + 1), 0);
    AssetIndexRec* record = Add(kuid, "Old name");
    CContentLabelItem* row = NewItem(kuid, "Old name");
    row->Checked = c.ticked;
    row->NeedsDependantLookup = c.waiting;
    row->Expanded = c.expanded;
    row->ExtraOptions = c.state;
    row->UseExtensions = true;
    list.AddItem(row, c.below ? parent : nullptr, false);
    record->userName = "New name";

    EXPECT_EQ(list.RefreshAnyVersion(KUID(5, static_cast<int32_t>(i + 1), 4)), row);  // another version
    EXPECT_STREQ(row->info.name.Text(), "New name");
    EXPECT_TRUE(row->IsInstalled());
    EXPECT_EQ(row->kuid, kuid);
    EXPECT_EQ(row->Checked, c.ticked);
    EXPECT_EQ(row->ParentItem, c.below ? parent : nullptr);
    EXPECT_EQ(row->NeedsDependantLookup, c.waiting);
    EXPECT_EQ(row->Expanded, c.expanded);
    EXPECT_EQ(row->ExtraOptions, c.state);
    EXPECT_TRUE(row->UseExtensions);
  }
  parent->Checked = false;
  EXPECT_EQ(list.RefreshVersion(KUID(9, 1, 0)), parent);
  EXPECT_STREQ(parent->info.name.Text(), "parent") << "not in the database: the name stays";
  EXPECT_FALSE(parent->Checked);
  EXPECT_EQ(list.RefreshVersion(KUID(9, 2, 0)), nullptr);
  EXPECT_EQ(list.RefreshVersion(KUID(9, 1, 4)), nullptr) << "another version is no row";
}

// Two versions of one asset listed (as a search lists them), the later one first: each version
// is found, shown and refreshed as a row of its own, whichever stands first; a look-up of any
// version answers the first row.
TEST_F(ListTest, EachVersionIsARowOfItsOwn) {
  const KUID first(6, 1, 0), second(6, 1, 3), other(6, 2, 0);
  list.AddItem(NewItem(other, "Other"), nullptr, false);
  CContentLabelItem* secondRow = NewItem(second, "Second listed");
  CContentLabelItem* firstRow = NewItem(first, "First listed");
  list.AddItem(secondRow, nullptr, false);
  list.AddItem(firstRow, nullptr, false);
  AssetIndexRec* firstRecord = Add(first, "First");
  AssetIndexRec* secondRecord = Add(second, "Second");
  const struct {
    KUID kuid;
    CContentLabelItem* row;
    int shown;
    AssetIndexRec* record;
  } cases[] = {{first, firstRow, 2, firstRecord}, {second, secondRow, 1, secondRecord}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kuid.GetString().Text());
    EXPECT_EQ(list.FindVersion(c.kuid), c.row);
    EXPECT_EQ(list.RowOfAsset(c.kuid), c.shown);
    EXPECT_EQ(list.FindAnyVersion(c.kuid), secondRow) << "the first row of the asset";
    // A refresh reads this version into its own row; the other version's row stays as it was.
    c.record->userName = (std::string("Renamed ") + c.record->userName.Text()).c_str();
    const CContentLabelItem* otherVersion = c.row == firstRow ? secondRow : firstRow;
    const std::string otherName = otherVersion->info.name.Text();
    EXPECT_EQ(list.RefreshVersion(c.kuid), c.row);
    EXPECT_EQ(c.row->kuid, c.kuid);
    EXPECT_EQ(std::string(c.row->info.name.Text()), "Renamed " + std::string(c.kuid == first ? "First" : "Second"));
    EXPECT_EQ(otherVersion->info.name.Text(), otherName);
  }
  EXPECT_EQ(list.RowOfAsset(KUID(6, 1, 7)), -1) << "a version not listed";
  // A look-up of any version reads the first row as the version it lists.
  secondRecord->userName = "Second again";
  EXPECT_EQ(list.RefreshAnyVersion(KUID(6, 1, 7)), secondRow);
  EXPECT_STREQ(secondRow->info.name.Text(), "Second again");
  EXPECT_EQ(secondRow->kuid, second);
}

// The panels' dependency workers read a row's state under the list lock while the window
// refreshes the row's asset: the refresh changes the row under the same lock (a run under the
// thread sanitizer reports no race).
TEST_F(ListTest, RefreshAssetChangesTheRowUnderTheListLock) {
  const KUID kuid(5, 1, 0);
  Add(kuid, "Asset");
  CContentLabelItem* row = NewItem(kuid, "Asset");
  list.AddItem(row, nullptr, false);
  ASSERT_EQ(list.RefreshVersion(kuid), row);
  ASSERT_TRUE(row->IsInstalled());
  constexpr int kRounds = 200;
  int whole = 0;  // reads that found the row's name and its tick (left off) as they are
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      AssetListGuard lock;
      // What the worker reads of a row: its flags and its summary.
      if (!row->Checked && !row->NeedsDependantLookup && row->IsInstalled() && std::string(row->info.name.Text()) == "Asset")
        ++whole;
    }
  });
  for (int i = 0; i < kRounds; ++i) EXPECT_EQ(list.RefreshVersion(kuid), row);
  worker.join();
  EXPECT_EQ(whole, kRounds);
}

// A refresh of many assets reads each row of them again in one pass: the version is compared
// (another version's row stays as it was), every row of an asset listed twice follows, ticks stay,
// the window repaints once; a row of an asset the database does not know keeps its name, or
// leaves the list with the rows below it when asked. Deselecting assets leaves the other rows
// selected.
TEST_F(ListTest, RefreshAssetsRereadsTheRowsOfEachAssetInOnePass) {
  const KUID first(5, 1, 0), second(5, 1, 1), other(5, 2, 0), gone(9, 1, 0), below(9, 2, 0);
  AssetIndexRec* firstRecord = Add(first, "Old");
  AssetIndexRec* secondRecord = Add(second, "Old");
  AssetIndexRec* otherRecord = Add(other, "Old");
  CContentLabelItem* rows[] = {NewItem(first, "Old"), NewItem(second, "Old"), NewItem(other, "Old"),
                               NewItem(gone, "Listed"), NewItem(other, "Old")};
  for (CContentLabelItem* row : rows) list.AddItem(row, nullptr, false);
  CContentLabelItem* child = NewItem(below, "below");
  list.AddItem(child, rows[3], false);
  rows[1]->Checked = true;
  rows[2]->Checked = false;
  list.SelectAllRows(true);
  firstRecord->userName = "New";
  secondRecord->userName = "New";
  otherRecord->userName = "New";
  const int repaints = window.repaints;

  EXPECT_EQ(list.RefreshAssets({second, gone, other, KUID(7, 7, 0)}), 4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Old", "New", "New", "Listed", "below", "New"}));
  EXPECT_TRUE(rows[1]->Checked);
  EXPECT_FALSE(rows[2]->Checked);
  EXPECT_EQ(window.repaints, repaints + 1);
  EXPECT_EQ(list.RefreshAssets({KUID(7, 7, 0)}), 0) << "no row of it: nothing to do";
  EXPECT_EQ(window.repaints, repaints + 1);

  EXPECT_EQ(list.RefreshAssets({gone, second}, true), 2);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Old", "New", "New", "New"}));

  EXPECT_EQ(list.DeselectAssets({other, second, gone}), 3);
  EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{0});
  EXPECT_EQ(list.DeselectAssets({second}), 0);
}

TEST_F(ListTest, RemovingAParentRemovesTheRowsBelowIt) {
  CContentLabelItem* a = NewItem(KUID(1, 1, 0), "a");
  CContentLabelItem* b = NewItem(KUID(1, 2, 0), "b");
  list.AddItem(a, nullptr, false);
  list.AddItem(b, nullptr, false);
  list.AddItem(NewItem(KUID(2, 1, 0), "a1"), a, false);
  list.AddItem(NewItem(KUID(2, 2, 0), "a11"), list.GetItem(1), false);
  list.RemoveItemAt(0, true);
  EXPECT_EQ(Names(), std::vector<std::string>{"b"});
  list.RemoveItem(b, false);
  EXPECT_EQ(list.GetCount(), 0);
  delete b;
}

// Removal takes every row below the removed one wherever it stands (rows laid out by a caller
// in any order), a selection is removed whole with rows already gone passed over, and adopted
// rows move with the rows below them to follow their new parent.
TEST_F(ListTest, RowsGoWithTheirParentWhereverTheyStandAndAdoptedRowsFollowIt) {
  CContentLabelItem* a = NewItem(KUID(1, 1, 0), "a");
  CContentLabelItem* a1 = NewItem(KUID(1, 2, 0), "a1");
  CContentLabelItem* a11 = NewItem(KUID(1, 3, 0), "a11");
  CContentLabelItem* b = NewItem(KUID(1, 4, 0), "b");
  a1->ParentItem = a;
  a11->ParentItem = a1;
  // The rows below "a" stand before it.
  list.SetRows(nullptr, {a11, b, a1, a});
  list.RemoveItem(a, true);
  EXPECT_EQ(Names(), std::vector<std::string>{"b"});

  list.RemoveAll();
  CContentLabelItem* p = NewItem(KUID(2, 1, 0), "p");
  CContentLabelItem* q = NewItem(KUID(2, 2, 0), "q");
  list.AddItem(p, nullptr, false);
  list.AddItem(q, nullptr, false);
  CContentLabelItem* p1 = NewItem(KUID(2, 3, 0), "p1");
  list.AddItem(p1, p, false);
  list.AddItem(NewItem(KUID(2, 4, 0), "q1"), q, false);
  CContentLabelItem* r = NewItem(KUID(2, 5, 0), "r");
  list.AddItem(r, nullptr, false);
  list.AddItem(NewItem(KUID(2, 6, 0), "r1"), r, false);
  // "q" and "r" go below "p" with their rows; "p" itself and a row not listed are passed over.
  CContentLabelItem stranger;
  list.AdoptRows({r, q, p, &stranger}, p);
  EXPECT_EQ(Names(), (std::vector<std::string>{"p", "p1", "q", "q1", "r", "r1"}));
  EXPECT_EQ(q->ParentItem, p);
  EXPECT_EQ(r->ParentItem, p);
  // A parent cannot go below its own row.
  list.AdoptRows({p}, p1);
  EXPECT_EQ(p->ParentItem, nullptr);
  // A selection of parents and their rows: each row read once, the list once.
  list.RemoveRows({p1, q, list.GetItem(3), r}, true);
  EXPECT_EQ(Names(), std::vector<std::string>{"p"});
}

// Rows a command holds across its question: they stay held through moves, and each is let go
// when it leaves the list by whatever cause; a row put in meanwhile (even at the freed row's
// address, or of the same asset) is never held.
TEST_F(ListTest, HeldRowsAreTheRowsTakenThatAreStillRows) {
  enum class Change { Move, Remove, RemoveParent, TakeOutAndBack, TakeOutAndRelease, RemoveAll, SetRows, ListGone };
  const struct {
    const char* what;
    Change change;
    std::vector<std::string> held;
  } cases[] = {
      {"rows put in above, a held row adopted", Change::Move, {"c", "a1", "a"}},
      {"a held row removed, one of its asset put in", Change::Remove, {"c", "a"}},
      {"the parent of a held row removed", Change::RemoveParent, {"c"}},
      {"a held row taken out and put back", Change::TakeOutAndBack, {"c", "a1", "a"}},
      {"a held row taken out and let go", Change::TakeOutAndRelease, {"a1", "a"}},
      {"the list emptied", Change::RemoveAll, {}},
      {"the list given new rows", Change::SetRows, {}},
      {"the list gone", Change::ListGone, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto owned = std::make_unique<AssetListControl>();
    AssetListControl& rows = *owned;
    rows.SetTreeMode(true);
    CContentLabelItem* a = NewItem(KUID(1, 1, 0), "a");
    a->Expanded = true;
    CContentLabelItem* c1 = NewItem(KUID(1, 3, 0), "c");
    rows.AddItem(a, nullptr, false);
    CContentLabelItem* b = NewItem(KUID(1, 2, 0), "b");
    rows.AddItem(b, nullptr, false);
    rows.AddItem(c1, nullptr, false);
    CContentLabelItem* a1 = NewItem(KUID(1, 4, 0), "a1");
    rows.AddItem(a1, a, false);
    CContentLabelItem stranger;
    // In the order taken; a row that is no row of the list is not held.
    const RowHold hold(rows, {c1, &stranger, a1, a});
    switch (c.change) {
      case Change::Move:
        rows.AddItem(NewItem(KUID(1, 5, 0), "a2"), a, false);
        rows.AdoptRows({c1}, b);
        break;
      case Change::Remove:
        rows.RemoveRows({a1}, true);
        rows.AddItem(NewItem(KUID(1, 4, 0), "a1 again"), a, false);
        break;
      case Change::RemoveParent:
        rows.RemoveRows({a}, true);
        break;
      case Change::TakeOutAndBack:
        rows.InsertAfter(rows.GetItem(0), rows.TakeOut(c1));
        break;
      case Change::TakeOutAndRelease:
        rows.ReleaseTaken(rows.TakeOut(c1));
        break;
      case Change::RemoveAll:
        rows.RemoveAll();
        rows.AddItem(NewItem(KUID(1, 3, 0), "c again"), nullptr, false);
        break;
      case Change::SetRows:
        rows.SetRows(nullptr, {NewItem(KUID(1, 3, 0), "c again")});
        break;
      case Change::ListGone:
        owned.reset();
        break;
    }
    std::vector<std::string> held;
    {
      AssetListGuard lock;
      for (const CContentLabelItem* row : hold.Rows()) held.push_back(row->info.name.Text());
    }
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(hold.Empty(), c.held.empty());
  }
}

// A small block from the heap and a large one mapped on its own behave alike.
TEST_F(ListTest, ResultBlockRowsAreFreedOnlyWithTheBlock) {
  for (size_t rows : {size_t{3}, size_t{40000}}) {
    FreeDeferredBlocks();
    const int64_t before = ResultBlock::LiveBlocks();
    ResultBlock* block = ResultBlock::Create(rows);
    ASSERT_NE(block, nullptr);
    list.SetResultBlock(block);
    for (size_t i = 0; i < block->Count(); ++i) {
      EXPECT_EQ((*block)[i].categoryImage, -1) << "made as a new row";
      (*block)[i].kuid = KUID(1, static_cast<int32_t>(i), 0);
      (*block)[i].info.name = ("row " + std::to_string(i)).c_str();
      list.AddItem(&(*block)[i], nullptr, false);
    }
    list.AddItem(NewItem(KUID(9, 9, 0), "own"), nullptr, false);
    list.RemoveItemAt(0, true);  // a block row: not freed on its own
    EXPECT_EQ(list.GetCount(), static_cast<int>(rows));
    EXPECT_TRUE(block->Contains(&(*block)[rows - 1]));
    EXPECT_FALSE(block->Contains(&(*block)[0] + rows));
    list.RemoveAll();
    list.RemoveAll();  // the block was handed over by the first
    EXPECT_EQ(ResultBlock::LiveBlocks(), before + 1) << "waits in the deferred-free list";
    FreeDeferredBlocks();
    EXPECT_EQ(ResultBlock::LiveBlocks(), before);
    EXPECT_EQ(window.rowCount, 0);
  }
}

TEST_F(ListTest, ColumnsAreKnownByIdWhereverTheyStand) {
  list.AddColumn(kColumnName, 100);
  list.AddColumn(kColumnSize, -2);
  list.AddColumn(kColumnRating, 50);
  ASSERT_EQ(window.header.size(), 3u);
  EXPECT_EQ(window.header[1].second, 4 * 7 * 4) << "four times the title's width";
  EXPECT_EQ(list.GetColumnIndex(kColumnRating), 2);
  // The time columns fit their widest text (24 letters, 7 pixels each here, and a 16-pixel
  // margin) rather than four times their long titles ("Installation Time": 476).
  EXPECT_EQ(list.ColumnWidthFor(kColumnInstallTime, -2), 24 * 7 + 16);
  EXPECT_EQ(list.ColumnWidthFor(kColumnModifyTime, -2), 24 * 7 + 16);
  EXPECT_EQ(list.ColumnWidthFor(kColumnInstallTime, 90), 90) << "a stored width stands";

  list.SetSortState(true, 2, true);  // sorted by Rating
  list.SetColumnVisible(kColumnName, false);
  EXPECT_EQ(list.GetColumnIndex(kColumnRating), 1);
  EXPECT_EQ(list.GetColumnIndex(kColumnName), -1);
  EXPECT_EQ(list.GetColumnIdAt(list.GetRawSortState() - 1), kColumnRating) << "the sort follows its column";
  int position = 0;
  EXPECT_FALSE(list.IsColumnVisible(kColumnName, &position));
  EXPECT_EQ(position, -1);
  EXPECT_FALSE(list.DeleteColumn(kColumnName));

  EXPECT_EQ(list.ShowColumn(kColumnName), 2) << "shown again at the right end";
  EXPECT_EQ(window.header[2], std::make_pair(std::string("Name"), 4 * 7 * 4));
  EXPECT_EQ(list.ShowColumn(kColumnName), 2);
  list.ToggleColumn(kColumnSize);
  EXPECT_EQ(list.GetColumnIndex(kColumnSize), -1);
  EXPECT_EQ(list.GetColumnWidth(kColumnSize), -1);
  list.SetColumnWidth(kColumnName, 33);
  EXPECT_EQ(list.GetColumnWidth(kColumnName), 33);
  window.report = false;
  EXPECT_EQ(list.GetColumnWidth(kColumnName), -1) << "widths only in the report view";
}

TEST_F(ListTest, CheckNewItemsMessageReachesTheList) {
  struct PanelList : AssetListControl {
    int checks = 0;
    void CheckNewItems() override { ++checks; }
  } panel;
  Dispatcher dispatcher;
  dispatcher.Register(7, &panel);
  dispatcher.Post(7, {WM_CHECK_NEW_ITEMS, 0, 0});
  dispatcher.Post(7, {WM_USER + 0x7D, 0, 0});
  dispatcher.RunPending();
  dispatcher.Unregister(7);
  EXPECT_EQ(panel.checks, 1);
}

TEST_F(ListTest, HeaderHidesWhileBusyAndStaysWhileEmpty) {
  window.headerVisible = false;
  list.Initialise();
  EXPECT_TRUE(window.headerVisible) << "an empty list keeps its columns in reach";
  EXPECT_EQ(list.PlaceholderTextId(), 149u);
  list.AddItem(NewItem(KUID(1, 1, 0)), nullptr, false);
  EXPECT_TRUE(window.headerVisible);
  EXPECT_EQ(list.PlaceholderTextId(), 0u);
  list.SetBusy(true);
  EXPECT_FALSE(window.headerVisible);
  EXPECT_EQ(list.PlaceholderTextId(), 148u);
  list.SetBusy(false);
  EXPECT_TRUE(window.headerVisible);
  list.UpdateItemCount();
  list.UpdateItemCount();
  EXPECT_EQ(window.rowCount, 1);
  EXPECT_EQ(window.rowCountCalls, 1) << "the count goes to the window only when it changed";
}

struct SortRow {
  const char* name;
  const char* author;
  KUID kuid;
  uint64_t installed;
  int32_t size;
  uint8_t rating;
  const char* region;
};

class SortTest : public ListTest {
 protected:
  void SetUp() override {
    ListTest::SetUp();
    const SortRow rows[] = {
        {"beta", "Zed", KUID(-5, 3, 0), 300, -1, 255, "b"},
        {"Alpha", "amy", KUID(7, -1, 0), 100, 10, 5, "C"},
        {"", "nobody", KUID(1, 1, 1), 50, 5, 0, "a"},  // no name: always last
        {"gamma", "Bob", KUID(7, 2, 1), UINT64_MAX, 2000, 0, "A"},
    };
    for (const SortRow& r : rows) {
      CContentLabelItem* item = NewItem(r.kuid, r.name);
      item->authorText = r.author;
      item->info.authorId = -999;
      item->info.firstSeen = r.installed;
      item->info.size = r.size;
      item->info.rating = r.rating;
      item->info.region = r.region;
      list.AddItem(item, nullptr, false);
    }
    for (int id : {kColumnName, kColumnAuthor, kColumnKUID, kColumnInstallTime, kColumnSize, kColumnRating,
                   kColumnRegion, kColumnStatus})
      list.AddColumn(id, 10);
  }
};

TEST_F(SortTest, EachColumnHasItsOrderAndUnnamedRowsGoLast) {
  const struct {
    int column;
    std::vector<std::string> ascending;
    std::vector<std::string> descending;
  } cases[] = {
      {kColumnName, {"Alpha", "beta", "gamma", ""}, {"gamma", "beta", "Alpha", ""}},
      {kColumnAuthor, {"Alpha", "gamma", "beta", ""}, {"beta", "gamma", "Alpha", ""}},
      // signed user, then unsigned content (-1 is the largest)
      {kColumnKUID, {"beta", "gamma", "Alpha", ""}, {"Alpha", "gamma", "beta", ""}},
      {kColumnInstallTime, {"Alpha", "beta", "gamma", ""}, {"gamma", "beta", "Alpha", ""}},
      {kColumnSize, {"Alpha", "gamma", "beta", ""}, {"beta", "gamma", "Alpha", ""}},   // unknown last
      {kColumnRating, {"gamma", "Alpha", "beta", ""}, {"beta", "Alpha", "gamma", ""}},  // not rated last
      {kColumnRegion, {"gamma", "beta", "Alpha", ""}, {"Alpha", "beta", "gamma", ""}},
  };
  for (const auto& c : cases) {
    const int position = list.GetColumnIndex(c.column);
    list.SetSortState(true, position, true);
    list.Sort();
    EXPECT_EQ(Names(), c.ascending) << "column " << c.column;
    list.SetSortState(true, position, false);
    list.Sort();
    EXPECT_EQ(Names(), c.descending) << "column " << c.column;
  }
  // The status column has no order: the rows stay as they are.
  const std::vector<std::string> before = Names();
  list.SetSortState(true, list.GetColumnIndex(kColumnStatus), true);
  list.Sort();
  EXPECT_EQ(Names(), before);
}

// Rows of a tree keep their tree: each top row in the column's order followed by the rows below
// it, which are in that order among themselves; the background order keeps it too.
TEST_F(SortTest, EachRowsSubtreeFollowsItInTheColumnsOrder) {
  CContentLabelItem* beta = list.GetItem(0);
  CContentLabelItem* alpha = list.GetItem(1);
  list.AddItem(NewItem(KUID(9, 1, 0), "zeta"), beta, false);
  list.AddItem(NewItem(KUID(9, 2, 0), "Able"), beta, false);
  list.AddItem(NewItem(KUID(9, 3, 0), "delta"), alpha, false);
  list.AddItem(NewItem(KUID(9, 4, 0), "omega"), list.GetItem(list.PositionOf(beta) + 1), false);
  const struct {
    bool ascending;
    bool background;
    std::vector<std::string> names;
  } cases[] = {
      {true, false, {"Alpha", "delta", "beta", "Able", "zeta", "omega", "gamma", ""}},
      {false, false, {"gamma", "beta", "zeta", "omega", "Able", "Alpha", "delta", ""}},
      {true, true, {"Alpha", "delta", "beta", "Able", "zeta", "omega", "gamma", ""}},
  };
  for (const auto& c : cases) {
    list.SetBackgroundSortRows(c.background ? 1 : AssetListControl::kBackgroundSortRows);
    list.SetSortState(true, list.GetColumnIndex(kColumnName), c.ascending);
    if (c.background) {
      list.SortSoon();
      ASSERT_TRUE(window.WaitWorkedOut(1));
      ASSERT_TRUE(list.ApplyWorkedOutOrder());
    } else {
      list.Sort();
    }
    EXPECT_EQ(Names(), c.names) << c.ascending << c.background;
  }
  list.WaitForBackgroundSort();
}

TEST_F(SortTest, ClicksSortAscendingThenReverse) {
  bool enabled = false;
  int position = -1;
  bool ascending = false;
  const int name = list.GetColumnIndex(kColumnName);
  const int size = list.GetColumnIndex(kColumnSize);
  const struct {
    int click;
    int state;
  } clicks[] = {{name, name + 1}, {name, -(name + 1)}, {size, size + 1}, {name, name + 1}};
  for (const auto& c : clicks) {
    list.ColumnClick(c.click);
    EXPECT_EQ(list.GetRawSortState(), c.state);
  }
  list.GetSortState(enabled, position, ascending);
  EXPECT_TRUE(enabled && ascending);
  EXPECT_EQ(position, name);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "beta", "gamma", ""}));
}

TEST_F(SortTest, AuthorsAreResolvedOncePerRowForASort) {
  for (int i = 0; i < list.GetCount(); ++i) list.GetItem(i)->authorText = std::to_string(100 + i);
  for (int i = 0; i < list.GetCount(); ++i) list.GetItem(i)->info.authorId = 100 + i;
  authors.questions = 0;
  list.SetSortState(true, list.GetColumnIndex(kColumnAuthor), true);
  list.Sort();
  EXPECT_EQ(authors.questions, 3) << "one question per named row";
}

// Names that agree in their first eight letters, end within them or differ only in case: the
// order is the whole case-blind compare's, equal names keeping their order in both directions.
TEST_F(ListTest, NamesSortByTheirWholeTextWithEqualNamesInTheirOrder) {
  int content = 1;
  for (const char* name : {"Station building B", "station", "Station building a", "STATION BUILDING",
                           "Station building", "Stat", "Station_", "Stationx"})
    list.AddItem(NewItem(KUID(1, content++, 0), name), nullptr, false);
  list.AddColumn(kColumnName, 10);
  const struct {
    bool ascending;
    std::vector<std::string> names;
  } cases[] = {
      // At the eighth letter: ' ' (0x20) before '_' (0x5F) before 'x' (0x78).
      {true,
       {"Stat", "station", "STATION BUILDING", "Station building", "Station building a", "Station building B",
        "Station_", "Stationx"}},
      {false,
       {"Stationx", "Station_", "Station building B", "Station building a", "STATION BUILDING", "Station building",
        "station", "Stat"}},
  };
  for (const auto& c : cases) {
    list.SetSortState(true, 0, c.ascending);
    list.Sort();
    EXPECT_EQ(Names(), c.names) << (c.ascending ? "ascending" : "descending");
  }
}

class BackgroundSortTest : public SortTest {
 protected:
  void SetUp() override {
    SortTest::SetUp();
    list.SetBackgroundSortRows(2);
  }
  void TearDown() override {
    list.WaitForBackgroundSort();
    SortTest::TearDown();
  }
};

// A long list's click leaves the rows as they are until the order worked out on the sorting
// thread is handed over on the window's thread.
TEST_F(BackgroundSortTest, OrderArrivesWhole) {
  const std::vector<std::string> before = Names();
  const int repaints = window.repaints;
  list.ColumnClick(list.GetColumnIndex(kColumnName));
  EXPECT_EQ(Names(), before) << "the rows stay until the order is handed over";
  ASSERT_TRUE(window.WaitWorkedOut(1));
  EXPECT_EQ(Names(), before);
  EXPECT_TRUE(list.ApplyWorkedOutOrder());
  EXPECT_EQ(Names(), (std::vector<std::string>{"Alpha", "beta", "gamma", ""}));
  EXPECT_FALSE(list.IsSortRunning());
  EXPECT_GT(window.repaints, repaints + 1) << "the arrow when clicked, the rows when ordered";
  EXPECT_FALSE(list.ApplyWorkedOutOrder()) << "nothing more to hand over";
}

// An order that no longer fits (rows added, or another click meanwhile) is dropped and worked
// out again; the list ends in the order last asked for, with every row.
TEST_F(BackgroundSortTest, StaleOrderIsWorkedOutAgain) {
  const struct {
    const char* what;
    bool addRow;
    int clicks;
    std::vector<std::string> names;
  } cases[] = {
      {"a row added", true, 1, {"Alpha", "beta", "delta", "gamma", ""}},
      {"clicked again", false, 2, {"gamma", "delta", "beta", "Alpha", ""}},
  };
  for (const auto& c : cases) {
    list.SetSortState(true, list.GetColumnIndex(kColumnSize), true);
    list.Sort();
    window.worked = 0;
    for (int i = 0; i < c.clicks; ++i) list.ColumnClick(list.GetColumnIndex(kColumnName));
    if (c.addRow) list.AddItem(NewItem(KUID(9, 9, 0), "delta"), nullptr, false);
    ASSERT_TRUE(window.WaitWorkedOut(1)) << c.what;
    EXPECT_FALSE(list.ApplyWorkedOutOrder()) << c.what;
    EXPECT_TRUE(list.IsSortRunning()) << c.what;
    ASSERT_TRUE(window.WaitWorkedOut(2)) << c.what;
    EXPECT_TRUE(list.ApplyWorkedOutOrder()) << c.what;
    EXPECT_EQ(Names(), c.names) << c.what;
  }
}

// An order worked out in the background comes with its rows' look-ups, read beside the sort from
// what the sort took of the rows: once it is in, every look-up answers as a walk along the new
// order does (versions, assets, rows of a tree and the rows below them), and goes on doing so
// through the changes that follow (a row put in under a parent, rows taken out). The selection
// stays with its rows: the rows chosen, the Shift anchor and the current row are the same rows
// right after the order is in, and a Shift range runs from the anchor where it now stands.
TEST_F(BackgroundSortTest, TheOrdersLookupsAndChoiceHoldOnceItIsIn) {
  CContentLabelItem* beta = list.GetItem(0);
  CContentLabelItem* gamma = list.GetItem(3);
  list.AddItem(NewItem(KUID(9, 1, 0), "zeta"), nullptr, false);
  list.AddItem(NewItem(KUID(9, 1, 0), "zeta"), beta, false);        // a child of beta
  list.AddItem(NewItem(KUID(9, 2, 0), "Able"), beta, false);        // another
  list.AddItem(NewItem(KUID(9, 3, 0), "delta"), gamma, false);      // a child of gamma
  list.AddItem(NewItem(KUID(7, 2, 4), "Gamma too"), nullptr, false);  // another version of gamma
  list.AddItem(NewItem(KUID(9, 4, 0), "omega"), list.GetItem(list.PositionOf(beta) + 2), false);  // below Able
  for (int i = 0; i < 6; ++i) list.AddItem(NewItem(KUID(11, i, 0), ("row " + std::to_string(5 - i)).c_str()), nullptr, false);
  const auto rows = [&] {
    std::vector<CContentLabelItem*> now;
    for (int i = 0; i < list.GetCount(); ++i) now.push_back(list.GetItem(i));
    return now;
  };
  // Every look-up against a walk along the rows as they stand.
  const auto expectLookupsWalk = [&](const char* step) {
    const std::vector<CContentLabelItem*> now = rows();
    for (size_t i = 0; i < now.size(); ++i) {
      const CContentLabelItem* row = now[i];
      SCOPED_TRACE(std::string(step) + " row " + std::to_string(i) + " " + row->info.name.Text());
      const auto firstWhere = [&](auto same) {
        return static_cast<int>(std::find_if(now.begin(), now.end(), same) - now.begin());
      };
      EXPECT_EQ(list.PositionOf(row), static_cast<int>(i));
      EXPECT_EQ(list.FindVersion(row->kuid),
                now[static_cast<size_t>(firstWhere([&](const CContentLabelItem* r) { return r->kuid == row->kuid; }))]);
      EXPECT_EQ(list.IndexOfAnyVersion(row), firstWhere([&](const CContentLabelItem* r) {
                  return r->kuid.EqualsIgnoringVersion(row->kuid);
                }));
      // Rows below it: the rows after it whose parents lead to it.
      int below = 0;
      for (size_t j = i + 1; j < now.size(); ++j)
        for (const CContentLabelItem* p = now[j]->ParentItem; p; p = p->ParentItem)
          if (p == row) {
            ++below;
            break;
          }
      EXPECT_EQ(list.HasChildren(row), below > 0);
    }
  };
  list.TakeViewState();
  // Chosen: Alpha and the row below Able; the anchor on beta (chosen and let go again with Ctrl),
  // the current row on "row 2".
  CContentLabelItem* alpha = list.FindVersion(KUID(7, -1, 0));
  CContentLabelItem* omega = list.FindVersion(KUID(9, 4, 0));
  CContentLabelItem* row2 = list.FindVersion(KUID(11, 3, 0));
  list.SelectRow(list.PositionOf(alpha), true);
  list.SelectRow(list.PositionOf(omega), true);
  list.CtrlClick(list.PositionOf(beta));
  list.CtrlClick(list.PositionOf(beta));
  list.SetCurrentRow(list.PositionOf(row2));
  const auto chosen = [&] {
    std::vector<const CContentLabelItem*> items;
    for (const CContentLabelItem* item : list.GetSelectedItems()) items.push_back(item);
    std::sort(items.begin(), items.end());
    return items;
  };
  const std::vector<const CContentLabelItem*> chosenBefore = chosen();
  ASSERT_EQ(chosenBefore.size(), 2u);

  for (const bool ascending : {true, false}) {
    SCOPED_TRACE(ascending ? "ascending" : "descending");
    window.worked = 0;
    list.SetSortState(true, list.GetColumnIndex(kColumnName), ascending);
    list.SortSoon();
    ASSERT_TRUE(window.WaitWorkedOut(1));
    ASSERT_TRUE(list.ApplyWorkedOutOrder());
    EXPECT_EQ(Names().front(), ascending ? "Alpha" : "zeta");
    expectLookupsWalk("sorted");
    EXPECT_EQ(chosen(), chosenBefore);
    EXPECT_EQ(list.GetItem(list.GetAnchorRow()), beta);
    EXPECT_EQ(list.GetItem(list.GetCurrentRow()), row2);
    const AssetListControl::ViewState state = list.TakeViewState();
    EXPECT_EQ(state.current, list.PositionOf(row2));
  }
  // A Shift range from the anchor, where it stands now, to the current row, added to the rows
  // chosen when the anchor was set.
  list.ShiftClick(list.GetCurrentRow(), false);
  const int from = std::min(list.PositionOf(beta), list.PositionOf(row2));
  const int to = std::max(list.PositionOf(beta), list.PositionOf(row2));
  for (int i = 0; i < list.GetCount(); ++i)
    EXPECT_EQ(list.IsRowSelected(i), (i >= from && i <= to) || list.GetItem(i) == alpha || list.GetItem(i) == omega)
        << "row " << i;
  // The tables put in with the order keep step with the changes after it.
  list.AddItem(NewItem(KUID(9, 5, 0), "under delta"), list.FindVersion(KUID(9, 3, 0)), false);
  expectLookupsWalk("a row put in under a parent");
  list.RemoveItem(list.FindVersion(KUID(11, 0, 0)), true);
  list.RemoveItem(omega, true);
  expectLookupsWalk("rows taken out");
}

TEST_F(ListTest, DisplayInformationFillsTextAndCheckState) {
  list.AddColumn(kColumnName, 10);
  list.AddColumn(kColumnSize, 10);
  list.SetShowsCheckBoxes(true);
  CContentLabelItem* plain = NewItem(KUID(1, 1, 0), "plain");
  plain->Checked = true;
  CContentLabelItem* panel = NewItem(KUID(1, 2, 0), "panel");
  panel->UseExtensions = true;
  panel->DisplayCheckbox = false;
  list.AddItem(plain, nullptr, false);
  list.AddItem(panel, nullptr, false);

  char text[64];
  const struct {
    int row;
    int subItem;
    const char* text;
    uint32_t state;
  } cases[] = {
      {0, 0, "plain", ListDisplayInfo::StateImage(2)},
      {1, 1, "-", 0},
      {2, 0, "", 0},  // past the rows: nothing
  };
  for (const auto& c : cases) {
    ListDisplayInfo request;
    request.row = c.row;
    request.subItem = c.subItem;
    request.text = text;
    request.textMax = sizeof text;
    request.image = 5;
    list.GetDisplayInfo(request);
    EXPECT_STREQ(text, c.text) << c.row;
    EXPECT_EQ(request.state, c.state) << c.row;
    EXPECT_EQ(request.image, -1);
  }
  plain->Checked = false;
  ListDisplayInfo request;
  request.mask = 0;
  list.GetDisplayInfo(request);
  EXPECT_EQ(request.state, ListDisplayInfo::StateImage(1));
  EXPECT_EQ(request.stateMask, ListDisplayInfo::kStateImageMask);
}

TEST_F(ListTest, TreeModeShowsChildrenUnderExpandedParents) {
  CContentLabelItem* a = NewItem(KUID(1, 1, 0), "a");
  CContentLabelItem* b = NewItem(KUID(1, 2, 0), "b");
  list.AddItem(a, nullptr, false);
  list.AddItem(b, nullptr, false);
  list.AddItem(NewItem(KUID(2, 1, 0), "a1"), a, false);
  list.AddItem(NewItem(KUID(2, 2, 0), "b1"), b, false);
  list.SetTreeMode(true);
  b->Expanded = true;
  list.UpdateItemCount();
  // array: a, a1, b, b1; visible: a, b, b1
  EXPECT_EQ(list.GetVisibleCount(), 3);
  const int rowToIndex[] = {0, 2, 3};
  for (int row = 0; row < 3; ++row) {
    EXPECT_EQ(list.RowToItemIndex(row), rowToIndex[row]);
    EXPECT_EQ(list.ItemIndexToRow(rowToIndex[row]), row);
  }
  EXPECT_EQ(list.ItemIndexToRow(1), -1) << "a1 is hidden under a closed parent";
  EXPECT_EQ(list.RowToItemIndex(3), -1);
  EXPECT_EQ(window.rowCount, 3);
  list.SetTreeMode(false);
  EXPECT_EQ(list.RowToItemIndex(1), 1);
  EXPECT_EQ(list.ItemIndexToRow(3), 3);
}

TEST_F(ListTest, TypeAheadWrapsAndStartsOverPastTheRows) {
  for (const char* name : {"Boxcar", "alpha", "Caf\xc3\xa9", "box van"}) list.AddItem(NewItem(KUID(1, 1, 0), name), nullptr, false);
  const struct {
    const char* text;
    int start;
    int row;
  } cases[] = {
      {"box", 0, 0}, {"BOX", 1, 3}, {"box", 4, 0}, {"box", 99, 0}, {"al", 3, 1}, {"caf\xc3\xa9", 0, 2},
      {"zz", 0, -1}, {"alphabet", 0, -1},
  };
  for (const auto& c : cases) EXPECT_EQ(list.FindRowByPrefix(c.text, c.start), c.row) << c.text << " from " << c.start;
}

// Names of several scripts: a letter typed finds the name that starts with it, in either case,
// and no other (through the program's code page each of these letters would be one "?"). Case
// folds in full, as Unicode's default folding does ("ß" is "ss"; the dotless "ı" is a letter of
// its own), and a letter written as a base letter and a combining accent is the same letter
// precomposed.
TEST_F(ListTest, TypeAheadComparesNamesAsUnicodeText) {
  // Депо, Ясли, Ωmega, 大阪駅, École, über, Ecke, Σοφία, Straße, ırmak, Istanbul, idle,
  // étoile (decomposed), Ssang.
  for (const char* name : {"\xd0\x94\xd0\xb5\xd0\xbf\xd0\xbe", "\xd0\xaf\xd1\x81\xd0\xbb\xd0\xb8", "\xce\xa9mega",
                           "\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85", "\xc3\x89" "cole", "\xc3\xbc" "ber", "Ecke",
                           "\xce\xa3\xce\xbf\xcf\x86\xce\xaf\xce\xb1", "Stra\xc3\x9f" "e", "\xc4\xb1rmak", "Istanbul", "idle",
                           "e\xcc\x81toile", "Ssang"})
    list.AddItem(NewItem(KUID(1, 1, 0), name), nullptr, false);
  const struct {
    const char* text;
    int row;
  } cases[] = {
      {"\xd0\xaf", 1},                  // Я
      {"\xd1\x8f\xd1\x81", 1},          // яс
      {"\xd0\xb4", 0},                  // д
      {"\xce\xa9", 2},                  // Ω
      {"\xcf\x89m", 2},                 // ωm
      {"\xe5\xa4\xa7", 3},              // 大
      {"\xe5\xa4\xa7\xe9\x98\xaa", 3},  // 大阪
      {"\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85x", -1},
      {"\xc3\x89", 4},                  // É
      {"\xc3\xa9" "c", 4},              // éc
      {"E", 6},                         // not École: É is a letter of its own
      {"\xc3\xbc", 5},                  // ü
      {"\xc3\x9c" "B", 5},              // ÜB
      {"u", -1},
      {"\xcf\x83", 7},                  // σ finds Σοφία
      {"\xd0\xaf\xff", -1},             // a byte that is not UTF-8 matches no letter
      {"strass", 8},                    // ß is ss, however it is typed: ...
      {"STRASSE", 8},
      {"stra\xc3\x9f", 8},              // straß
      {"Stras", 8},                     // half of ß
      {"strasse", 8},
      {"strassen", -1},
      {"ss", 13},                       // not Straße, whose "ß" comes later
      {"\xc3\x9f" "a", 13},             // ßa: Ssang
      {"\xc4\xb1", 9},                  // ı finds ırmak only, ...
      {"\xc4\xb1s", -1},                //   not Istanbul
      {"I", 10},                        // I and i find Istanbul and idle, never ırmak
      {"id", 11},
      {"ir", -1},
      {"\xc3\xa9t", 12},                // ét (precomposed) finds the decomposed étoile
      {"\xc3\x89TOI", 12},
      {"e\xcc\x81" "c", 4},             // é typed decomposed finds École
      {"et", -1},                       // an accented letter is not its base letter
  };
  for (const auto& c : cases) EXPECT_EQ(list.FindRowByPrefix(c.text, 0), c.row) << c.text;
}

TEST(TypeAheadTextTest, KeysTypedTogetherAreOneTextAndAPauseStartsAnother) {
  TypeAheadText typed;
  constexpr int kInterval = 400;
  const struct {
    const char* key;
    int64_t ms;
    const char* text;
    bool fromNext;
  } steps[] = {
      {"S", 0, "S", true},      // a new text moves on from the current row
      {"t", 100, "St", false},  // a longer one keeps the row while it matches
      {"o", 500, "Sto", false}, // a pause of the interval itself goes on
      {"b", 901, "b", true},    // a longer pause starts anew
      {"b", 950, "b", true},    // one key again and again: that key, a row on each press
      {"B", 990, "b", true},    // without case
      {"r", 1000, "bbBr", false},
      {"", 1010, "", false},    // Qt's end of a search
      {"x", 1020, "x", true},
      {"y", 1000, "y", true},   // a clock gone back starts anew
      {"\xc3\xa9", 1100, "y\xc3\xa9", false},
      {"\xd1\x8f", 1600, "\xd1\x8f", true},    // я
      {"\xd0\xaf", 1610, "\xd1\x8f", true},    // Я: the same key in another case
      {"\xe5\xa4\xa7\xe9\x98\xaa", 2100, "\xe5\xa4\xa7\xe9\x98\xaa", true},  // 大阪 committed by an input method
      {"\xe9\xa7\x85", 2110, "\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85", false},
  };
  for (const auto& step : steps) {
    const TypeAheadText::Search search = typed.Type(step.key, step.ms, kInterval);
    EXPECT_EQ(search.text, step.text) << step.key << " at " << step.ms;
    EXPECT_EQ(search.fromNext, step.fromNext) << step.key << " at " << step.ms;
  }
}

// Keys whose events carry their own times are one text when typed within the interval of each
// other, however late they were handled (the program busy meanwhile), and two when typed further
// apart, however quickly they were handled; a key without a time of its own (an input method's
// commit) is measured, as is the key before it, by when each was handled.
TEST(TypeAheadTextTest, KeysGoTogetherByTheTimesTheyWereTyped) {
  TypeAheadText typed;
  constexpr int kInterval = 400;
  const struct {
    const char* key;
    int64_t handledMs;
    bool hasEventTime;
    uint64_t eventMs;
    const char* text;
  } steps[] = {
      {"S", 0, true, 100000, "S"},
      {"T", 900, true, 100050, "ST"},   // handled late: typed 50 ms after S
      {"R", 905, true, 100100, "STR"},
      {"A", 910, true, 100600, "A"},    // handled at once, typed 500 ms after R
      {"\xe5\xa4\xa7", 920, false, 0, "A\xe5\xa4\xa7"},  // an input method's 大, handled 10 ms after A
      {"x", 1500, true, 100700, "x"},   // after a key of no time: handled 580 ms after it
      {"y", 1510, true, 100650, "y"},   // the events' clock gone back starts anew
      {"z", 1520, true, 100660, "yz"},
  };
  for (const auto& step : steps) {
    const TypeAheadText::Search search =
        typed.Type(step.key, TypeAheadText::KeyTime{step.handledMs, step.hasEventTime, step.eventMs}, kInterval);
    EXPECT_EQ(search.text, step.text) << step.key << " handled at " << step.handledMs;
  }
}

// The window's type-ahead over the rows as last shown, from its current row, which each found
// row becomes (as the window makes it current).
TEST_F(ListTest, TypeAheadFindsTheRowOfTheTextTypedSoFar) {
  for (const char* name : {"Alpha", "Bravo", "Bravo Two", "Stock", "Signal", "Template"})
    list.AddItem(NewItem(KUID(1, 1, 0), name), nullptr, false);
  list.TakeViewState();
  int current = 0;  // Alpha clicked
  const struct {
    const char* keys;
    int64_t ms;  // of the first key; the others follow 10 ms apart
    int row;     // -1: none, the current row stays
  } cases[] = {
      {"Sto", 0, 3},          // not Template, which "t" alone would find from Stock
      {"s", 1000, 4},         // a new text moves on from Stock: Signal
      {"s", 2000, 3},         // and on, wrapping
      {"ss", 3000, 3},        // the same key again moves on a row each press
      {"sss", 4000, 4},
      {"bravo t", 5000, 2},
      {"t", 6000, 5},
      {"stx", 7000, -1},
  };
  for (const auto& c : cases) {
    int row = -1;
    int64_t ms = c.ms;
    for (const char* key = c.keys; *key; ++key, ms += 10) {
      row = list.FindTypedRow(std::string(1, *key), current, ms, 400);
      if (row >= 0) current = row;
    }
    EXPECT_EQ(row, c.row) << c.keys;
  }
  // A move not shown yet: the rows found are the rows as the window shows them.
  list.AddColumn(kColumnName, 10);
  list.SetSortState(true, 0, false);
  list.Sort();
  EXPECT_EQ(list.FindTypedRow("b", 0, 9000, 400), 1);
  list.TakeViewState();
  EXPECT_EQ(list.FindTypedRow("b", 0, 10000, 400), 3);  // Template, Stock, Signal, Bravo Two, ...
}

// After each change of the rows, and before the window shows it, the window's row numbers name
// the rows as it last showed them: a click on the row shown second chooses that asset wherever
// it now stands (none when it left the list or is hidden), and the next showing tells where each
// shown row went.
TEST_F(ListTest, WindowRowNumbersNameTheRowsAsLastShownUntilTheMoveIsShown) {
  const struct {
    const char* change;
    bool tree;
    std::function<void(AssetListControl&)> apply;
    const char* chosen;  // the asset shown second, chosen; null: none
    std::vector<int> moved;
  } cases[] = {
      {"sort", false,
       [](AssetListControl& l) {
         l.SetSortState(true, 0, false);
         l.Sort();
       },
       "b", {3, 2, 1, 0}},
      {"removal above", false, [](AssetListControl& l) { l.RemoveItem(l.GetItem(0), true); }, "b", {-1, 0, 1, 2}},
      {"removal", false, [](AssetListControl& l) { l.RemoveItem(l.GetItem(1), true); }, nullptr, {0, -1, 1, 2}},
      {"insertion above", false,
       [](AssetListControl& l) { l.AddItem(NewItem(KUID(2, 1, 0), "a1"), l.GetItem(0), false); }, "b", {0, 2, 3, 4}},
      {"adoption", false, [](AssetListControl& l) { l.AdoptRows({l.GetItem(3)}, l.GetItem(0)); }, "b", {0, 2, 3, 1}},
      {"collapse", true,
       [](AssetListControl& l) {
         l.GetItem(0)->Expanded = false;
         l.UpdateItemCount();
       },
       nullptr, {0, -1, -1, 1}},
      {"rows added at the end", false, [](AssetListControl& l) { l.AddItem(NewItem(KUID(2, 2, 0), "e"), nullptr, false); },
       "b", {}},
      {"last row removed", false, [](AssetListControl& l) { l.RemoveItem(l.GetItem(3), true); }, "b", {}},
  };
  list.AddColumn(kColumnName, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    list.RemoveAll();
    list.SetTreeMode(c.tree);
    // Flat: a, b, c, d. As a tree: a with b and c below it, then d.
    CContentLabelItem* a = NewItem(KUID(1, 1, 0), "a");
    list.AddItem(a, nullptr, false);
    list.AddItem(NewItem(KUID(1, 2, 0), "b"), c.tree ? a : nullptr, false);
    list.AddItem(NewItem(KUID(1, 3, 0), "c"), c.tree ? a : nullptr, false);
    list.AddItem(NewItem(KUID(1, 4, 0), "d"), nullptr, false);
    a->Expanded = true;
    list.UpdateItemCount();
    list.TakeViewState();

    c.apply(list);
    list.SelectShownRows(1, 1, true);
    list.SetCurrentShownRow(1);
    std::vector<std::string> selected;
    for (const CContentLabelItem* item : list.GetSelectedItems()) selected.push_back(item->info.name.Text());
    EXPECT_EQ(selected, c.chosen ? std::vector<std::string>{c.chosen} : std::vector<std::string>{});
    const int row = list.GetCurrentRow();
    EXPECT_EQ(row >= 0 ? std::string(list.GetRowItem(row)->info.name.Text()) : "", c.chosen ? c.chosen : "");
    EXPECT_EQ(list.ShownRowNow(1), row);

    const AssetListControl::ViewState state = list.TakeViewState();
    EXPECT_EQ(state.moved, c.moved);
    EXPECT_EQ(state.current, row);
    // The move shown, the window's numbers are the rows' own.
    list.SelectAllRows(false);
    list.SelectShownRows(0, 0, true);
    EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{0});
  }
}

// Alpha (with Alpha 1 below it), Bravo, Charlie, Delta; a row clicked and a Shift range started
// from it; then the rows change. The anchor and the current row stay on the row, or, when it
// goes, move to the row now where the user saw it (at the end, the row before); a list given new
// rows keeps the very version, else another version of the asset, else the row now at that
// place. A Shift+click then runs from there.
TEST_F(ListTest, TheAnchorAndTheCurrentRowKeepTheirRowOrItsPlaceThroughEveryChange) {
  const struct {
    const char* what;
    const char* clicked;
    std::function<void()> change;
    const char* place;       // the anchor and the current row after the change
    const char* shiftClick;  // then Shift+click on this row
    std::vector<std::string> chosen;
  } cases[] = {
      {"removed", "Charlie", [&] { list.RemoveItem(list.FindVersion(KUID(1, 'c', 0)), true); }, "Delta", "Bravo",
       {"Bravo", "Delta"}},
      {"the last removed", "Delta", [&] { list.RemoveItem(list.FindVersion(KUID(1, 'd', 0)), true); }, "Charlie",
       "Bravo", {"Bravo", "Charlie"}},
      {"hidden by a collapse", "Alpha 1", [&] {
         list.GetItem(0)->Expanded = false;
         list.UpdateItemCount();
       }, "Bravo", "Charlie", {"Bravo", "Charlie"}},
      {"another row removed", "Charlie", [&] { list.RemoveItem(list.FindVersion(KUID(1, 'b', 0)), true); },
       "Charlie", "Delta", {"Charlie", "Delta"}},
      {"taken out and let go", "Bravo", [&] { list.ReleaseTaken(list.TakeOut(list.FindVersion(KUID(1, 'b', 0)))); },
       "Charlie", "Delta", {"Charlie", "Delta"}},
      {"new rows with the version", "Charlie", [&] {
         list.SetRows(nullptr, {NewItem(KUID(1, 'x', 0), "X-ray"), NewItem(KUID(1, 'c', 1), "Charlie v1"),
                                NewItem(KUID(1, 'c', 0), "Charlie"), NewItem(KUID(1, 'd', 0), "Delta")});
       }, "Charlie", "Delta", {"Charlie", "Delta"}},
      {"new rows with another version", "Charlie", [&] {
         list.SetRows(nullptr, {NewItem(KUID(1, 'x', 0), "X-ray"), NewItem(KUID(1, 'c', 1), "Charlie v1"),
                                NewItem(KUID(1, 'c', 2), "Charlie v2")});
       }, "Charlie v1", "X-ray", {"X-ray", "Charlie v1"}},
      {"new rows without the asset", "Charlie", [&] {
         list.SetRows(nullptr, {NewItem(KUID(1, 'x', 0), "X-ray"), NewItem(KUID(1, 'y', 0), "Yankee")});
       }, "Yankee", "X-ray", {"X-ray", "Yankee"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    list.RemoveAll();
    list.SetTreeMode(true);
    list.AddItem(NewItem(KUID(1, 'a', 0), "Alpha"), nullptr, false);
    list.GetItem(0)->Expanded = true;
    list.AddItem(NewItem(KUID(2, 1, 0), "Alpha 1"), list.GetItem(0), false);
    for (const char* name : {"Bravo", "Charlie", "Delta"})
      list.AddItem(NewItem(KUID(1, name[0] + 'a' - 'A', 0), name), nullptr, false);
    list.UpdateItemCount();
    const auto rowNamed = [&](const std::string& name) {
      AssetListGuard lock;
      for (int row = 0; row < list.GetVisibleCount(); ++row)
        if (name == list.GetRowItem(row)->info.name.Text()) return row;
      return -1;
    };
    const auto nameAt = [&](int row) {
      AssetListGuard lock;
      return row < 0 ? std::string() : std::string(list.GetRowItem(row)->info.name.Text());
    };
    list.TakeViewState();
    list.Click(rowNamed(c.clicked));
    c.change();
    list.TakeViewState();  // the window shows the rows as they are now
    EXPECT_EQ(nameAt(list.GetAnchorRow()), c.place);
    EXPECT_EQ(nameAt(list.GetCurrentRow()), c.place);
    list.ShiftClick(rowNamed(c.shiftClick), false);
    std::vector<std::string> chosen;
    for (const CContentLabelItem* item : list.GetSelectedItems()) chosen.push_back(item->info.name.Text());
    EXPECT_EQ(chosen, c.chosen);
  }
}

// Two versions of an asset are listed and one is chosen; a search runs again and lists both, or
// only the other: the version chosen stays chosen alone, and only when it is no longer listed does
// the other take its place (once for the asset, however many of its versions were chosen).
TEST_F(ListTest, NewRowsKeepExactlyTheVersionsChosen) {
  const KUID v1(5, 7, 1), v2(5, 7, 2), v3(5, 7, 3), other(5, 8, 0);
  const auto chosen = [&] {
    std::vector<std::string> names;
    for (const CContentLabelItem* item : list.GetSelectedItems()) names.push_back(item->info.name.Text());
    return names;
  };
  list.SetRows(nullptr, {NewItem(v1, "v1"), NewItem(v2, "v2"), NewItem(other, "other")});
  list.TakeViewState();
  list.Click(0);
  list.CtrlClick(1);
  list.SetRows(nullptr, {NewItem(other, "other"), NewItem(v2, "v2"), NewItem(v3, "v3")});
  EXPECT_EQ(chosen(), std::vector<std::string>{"v2"}) << "v1 gone, but a chosen version of it is listed";
  list.TakeViewState();
  list.CtrlClick(0);
  list.SetRows(nullptr, {NewItem(v3, "v3"), NewItem(v1, "v1"), NewItem(other, "other")});
  EXPECT_EQ(chosen(), (std::vector<std::string>{"v3", "other"})) << "v2 gone: the first other version";
  // The search's own path: the list emptied first, the selection put back over the new rows.
  const RememberedSelection remembered = list.RememberSelection();
  list.RemoveAll();
  list.SetRows(nullptr, {NewItem(v1, "v1"), NewItem(v3, "v3")});
  EXPECT_TRUE(chosen().empty());
  list.RestoreSelection(remembered);
  EXPECT_EQ(chosen(), std::vector<std::string>{"v3"});
  EXPECT_EQ(list.GetCurrentRow(), 1);
}

// A Shift range after a search run again acts as without the search: the range from the anchor
// covers exactly the rows between the anchor and the click, added to the rows chosen before the
// range (remembered by their versions, as the chosen ones are), never to the earlier range.
TEST_F(ListTest, ShiftRangeAfterNewRowsAddsToTheRowsChosenBeforeTheRange) {
  const char* names[] = {"a", "b", "c", "d", "e", "f", "g", "h"};
  const auto rows = [&](std::initializer_list<int> order) {
    std::vector<CContentLabelItem*> fresh;
    for (int i : order) fresh.push_back(NewItem(KUID(9, 100 + i, 0), names[i]));
    return fresh;
  };
  const auto chosen = [&] {
    std::string text;
    for (const CContentLabelItem* item : list.GetSelectedItems()) text += item->info.name.Text();
    return text;
  };
  const auto row = [&](const char* name) {
    AssetListGuard lock;
    for (int at = 0; at < list.GetVisibleCount(); ++at)
      if (std::string(name) == list.GetRowItem(at)->info.name.Text()) return at;
    return -1;
  };
  const struct {
    const char* what;
    std::function<void()> choose;          // over the rows a b c d e f g h
    std::initializer_list<int> searched;   // the rows the search lists again
    const char* shiftClick;
    std::string expected;
  } cases[] = {
      {"a click, a range, the same rows", [&] { list.Click(row("a")); list.ShiftClick(row("f"), false); },
       {0, 1, 2, 3, 4, 5, 6, 7}, "c", "abc"},
      {"the rows in another order", [&] { list.Click(row("b")); list.ShiftClick(row("e"), false); },
       {7, 6, 5, 4, 3, 2, 1, 0}, "a", "ba"},
      {"a Ctrl choice before the range", [&] {
         list.Click(row("h"));
         list.CtrlClick(row("a"));
         list.ShiftClick(row("d"), false);
       }, {0, 1, 2, 3, 4, 5, 6, 7}, "b", "abh"},
      {"a row of the base gone", [&] {
         list.Click(row("h"));
         list.CtrlClick(row("b"));
         list.ShiftClick(row("e"), false);
       }, {1, 2, 3, 4, 5, 6}, "c", "bc"},
      {"a Ctrl+Shift range then a Shift range", [&] {
         list.Click(row("a"));
         list.ShiftClick(row("b"), false);
         list.CtrlClick(row("e"));
         list.ShiftClick(row("g"), true);
       }, {0, 1, 2, 3, 4, 5, 6, 7}, "f", "abef"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    list.SetRows(nullptr, rows({0, 1, 2, 3, 4, 5, 6, 7}));
    list.TakeViewState();
    list.ClickNothing(false);
    c.choose();
    const RememberedSelection remembered = list.RememberSelection();
    list.SetRows(nullptr, rows(c.searched));
    list.TakeViewState();
    list.ShiftClick(row(c.shiftClick), false);
    EXPECT_EQ(chosen(), c.expected) << "after the rows were given again";
    // The search's own path (emptied first, the remembered choice put back) does the same.
    list.RemoveAll();
    list.SetRows(nullptr, rows(c.searched));
    list.RestoreSelection(remembered);
    list.TakeViewState();
    list.ShiftClick(row(c.shiftClick), false);
    EXPECT_EQ(chosen(), c.expected) << "after the remembered choice was put back";
  }
}

// The selected count is kept for a state of the rows: every change the selection's readers
// must see moves the list's stamp, and the count follows it; reads move nothing.
TEST_F(ListTest, SelectedCountFollowsEveryChangeOfTheRowsAndTheirSelection) {
  list.SetTreeMode(true);
  for (const char* name : {"a", "b", "c", "d"}) list.AddItem(NewItem(KUID(1, name[0], 0), name), nullptr, false);
  CContentLabelItem* a = list.GetItem(0);
  a->Expanded = true;
  list.AddItem(NewItem(KUID(2, 1, 0), "a1"), a, false);
  list.UpdateItemCount();  // a a1 b c d
  list.TakeViewState();
  const struct {
    const char* what;
    std::function<void()> change;
    int selected;
  } cases[] = {
      {"rows selected", [&] { list.SelectRows(1, 3, true); }, 3},
      {"a row deselected", [&] { list.SelectRow(2, false); }, 2},
      {"rows chosen as shown", [&] { list.SelectShownRows(4, 4, true); }, 3},
      {"a selected row below a collapsed row", [&] {
         a->Expanded = false;
         list.UpdateItemCount();
       }, 2},
      {"a selected row removed", [&] { list.RemoveItem(list.FindVersion(KUID(1, 'd', 0)), true); }, 1},
      {"a row added", [&] { list.AddItem(NewItem(KUID(1, 'e', 0), "e"), nullptr, false); }, 1},
      {"all selected", [&] { list.SelectAllRows(true); }, 4},
      {"an asset deselected (a command refused)", [&] { list.DeselectAssets({KUID(1, 'b', 0)}); }, 3},
      {"none selected", [&] { list.SelectAllRows(false); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = list.StateChanges();
    c.change();
    EXPECT_NE(list.StateChanges(), before);
    EXPECT_EQ(list.GetSelectedCount(), c.selected);
    const uint64_t read = list.StateChanges();
    EXPECT_EQ(list.GetSelectedCount(), c.selected);
    list.GetSelectedRows();
    EXPECT_EQ(list.StateChanges(), read) << "reads change nothing";
  }
  // A row's summary changed: the stamp moves, whoever changed it.
  uint64_t before = list.StateChanges();
  list.RefreshVersion(KUID(1, 'b', 0), {}, [](CContentLabelItem& row) { row.info.status = 0x08; });
  EXPECT_NE(list.StateChanges(), before);
  before = list.StateChanges();
  list.RowsRefreshed();
  EXPECT_NE(list.StateChanges(), before);
}

TEST_F(ListTest, DragPayloadNamesRowsWithoutPointers) {
  list.AddItem(NewItem(KUID(1, 1, 0), "a"), nullptr, false);
  list.AddItem(NewItem(KUID(-3, 2, 4), "b"), nullptr, false);
  const std::string bytes = list.BeginDrag({1, 0, 7});
  EXPECT_EQ(list.DraggedRows(), (std::vector<int>{1, 0}));

  AssetDragPayload payload;
  ASSERT_TRUE(DecodeAssetDragPayload(bytes, &AssetListControl::IsLiveList, payload));
  EXPECT_EQ(payload.listId, list.ListId());
  ASSERT_EQ(payload.rows.size(), 2u);
  EXPECT_EQ(payload.rows[0].kuid, KUID(-3, 2, 4));
  EXPECT_EQ(payload.rows[0].row, 1);
  EXPECT_EQ(payload.rows[1].kuid, KUID(1, 1, 0));

  AssetDragPayload foreign = payload;
  foreign.processId = platform::CurrentProcessId() + 1;
  AssetDragPayload deadList = payload;
  deadList.listId = 0;
  const struct {
    const char* what;
    std::string bytes;
  } refused[] = {
      {"short header", bytes.substr(0, 11)},
      {"cut row", bytes.substr(0, bytes.size() - 1)},
      {"extra bytes", bytes + "x"},
      {"foreign process", EncodeAssetDragPayload(foreign)},
      {"unknown list", EncodeAssetDragPayload(deadList)},
  };
  for (const auto& r : refused) {
    EXPECT_FALSE(DecodeAssetDragPayload(r.bytes, &AssetListControl::IsLiveList, payload)) << r.what;
    EXPECT_TRUE(payload.rows.empty()) << r.what;
  }
  // A list that is gone no longer receives.
  uint32_t goneId;
  {
    AssetListControl gone;
    goneId = gone.ListId();
  }
  AssetDragPayload toGone = payload;
  toGone.processId = platform::CurrentProcessId();
  toGone.listId = goneId;
  EXPECT_FALSE(DecodeAssetDragPayload(EncodeAssetDragPayload(toGone), &AssetListControl::IsLiveList, payload));
}

TEST(StatusStripTest, IconsFollowTheFlags) {
  const auto all = [](const StripFlags& f, const StripSwitches& s = {}) {
    std::string out;
    for (const StripIcon& icon : StatusStripIcons(f, s)) {
      out += icon.keyword ? icon.keyword : "-";
      out += icon.full ? "+ " : " ";
    }
    return out;
  };
  StripFlags disabled;
  StripFlags builtIn;
  builtIn.enabled = builtIn.installed = builtIn.builtIn = builtIn.upToDate = true;
  StripFlags custom = builtIn;
  custom.builtIn = false;
  custom.archived = custom.modified = custom.openForEdit = custom.reskin = custom.faulty = true;
  custom.upToDate = false;
  StripFlags service;
  service.enabled = service.onDownloadService = service.cloned = service.obsolete = true;
  service.missingDependencies = service.faulty = true;
  StripFlags elsewhere;
  elsewhere.enabled = elsewhere.faultyDependencies = elsewhere.upToDate = true;
  const struct {
    StripFlags flags;
    const char* icons;
  } cases[] = {
      {disabled, "uninstalled+ archived modified update+ openforedit cloned broken "},
      {builtIn, "local+ archived modified update openforedit cloned broken "},
      {custom, "localcustom+ archived+ modified+ update+ openforedit+ tintry+ broken+ "},
      {service, "haulmark+ archived modified obsolete+ openforedit cloned+ missingdependencies+ "},
      {elsewhere, "unknown+ archived modified update openforedit cloned brokendependency+ "},
  };
  for (const auto& c : cases) EXPECT_EQ(all(c.flags), c.icons);
  StripSwitches off{false, false, false, false, false};
  EXPECT_EQ(all(custom, off), "localcustom+ archived+ - - - - - ");
}

TEST(StatusStripTest, TooltipSlotAndText) {
  const struct {
    int offset;
    int size;
    int position;
  } slots[] = {{0, 16, 1}, {17, 16, 1}, {18, 16, 2}, {33, 16, 2}, {36, 16, 3}, {35, 32, 2}, {5, 0, 0}, {-1, 16, 0}};
  for (const auto& s : slots) EXPECT_EQ(StripTooltipPosition(s.offset, s.size), s.position) << s.offset << "/" << s.size;

  StripFlags none;
  StripFlags local;
  local.enabled = local.installed = true;
  StripFlags all;
  all.enabled = all.installed = all.builtIn = all.archived = all.modified = all.upToDate = all.openForEdit = true;
  all.cloned = all.missingDependencies = true;
  StripFlags second;
  second.enabled = second.onDownloadService = second.reskin = second.faulty = true;
  StripFlags third;
  third.enabled = third.faultyDependencies = true;
  const struct {
    StripFlags flags;
    uint32_t ids[8];  // positions 0 to 7
  } cases[] = {
      {none, {0, 361, 226, 211, 213, 215, 217, 219}},
      {local, {0, 268, 226, 211, 213, 215, 217, 219}},
      {all, {0, 356, 225, 210, 212, 214, 216, 218}},
      {second, {0, 363, 226, 211, 213, 215, 379, 220}},
      {third, {0, 364, 226, 211, 213, 215, 217, 221}},
  };
  for (const auto& c : cases)
    for (int p = 0; p < 8; ++p) EXPECT_EQ(StripTooltipStringId(p, c.flags), c.ids[p]) << "position " << p;
  EXPECT_EQ(StripTooltipStringId(8, all), 0u);
}

TEST(KeywordIndexTest, LooksUpWithoutCase) {
  KeywordIndex index;
  EXPECT_EQ(index.Add("Local"), 0);
  EXPECT_EQ(index.Add("rating5"), 1);
  EXPECT_EQ(index.Find("LOCAL"), 0);
  EXPECT_EQ(index.Find("rating5"), 1);
  EXPECT_EQ(index.Find("rating"), -1);
}

}  // namespace
