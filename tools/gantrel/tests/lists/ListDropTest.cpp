// Drops on an asset list: rows copied in from another list, rows moved inside a list (also
// over rows that a search result block owns), refused and malformed drops, and files from the
// desktop sorted to the main window's commands.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "AssetListTestSupport.h"
#include "lists/AssetListDrop.h"
#include "lists/ResultBlock.h"

namespace {

using namespace gantrel;
using gantrel_test::AssetListEnv;

// Stands in for the panel around the list and carries nothing out: each call leaves a trace in
// these fields, which a test compares once the drop has returned. The traces add up over several
// drops, so a test that looks at a later drop alone first assigns a fresh Services{}, which also
// sets archiveOpens back to true.
struct Services : PanelListServices {
  std::vector<int> selectedRows;
  std::vector<std::string> messages;
  std::vector<std::string> sounds;
  std::vector<std::string> calls;
  int focus = 0;
  int checks = 0;
  std::vector<intptr_t> panel;
  // The answer OpenArchive gives; the call is recorded either way, so a test can tell an archive
  // that was tried from one that opened.
  bool archiveOpens = true;

  // Empties the record as well, so selectedRows holds just the rows selected since the last
  // clearing: the selection a drop ends with.
  void ClearSelection() override { selectedRows.clear(); }
  void SelectRow(int row) override { selectedRows.push_back(row); }
  void TakeFocus() override { ++focus; }
  void PostCheckNewItems() override { ++checks; }
  void NotifyPanel(uint32_t message, intptr_t row) override {
    EXPECT_EQ(message, WM_USER + 0x7Cu);
    panel.push_back(row);
  }
  void ShowMessage(const std::string& text, const std::string&) override { messages.push_back(text); }
  void PlaySound(const char* name) override { sounds.push_back(name); }
  // One call makes one entry, so "install a.CDP2 b.cdp" shows that both packages came in a single
  // call. Only the file names are kept, as the folder before them depends on the test's root_.
  void InstallPackages(const std::vector<std::string>& paths) override {
    std::string joined = "install";
    for (const auto& p : paths) joined += " " + std::filesystem::path(p).filename().string();
    calls.push_back(joined);
  }
  void ImportFolders(const std::vector<std::string>& folders) override {
    std::string joined = "import";
    for (const auto& f : folders) joined += " " + std::filesystem::path(f).filename().string();
    calls.push_back(joined);
  }
  bool OpenArchive(const std::string& path) override {
    calls.push_back("open " + std::filesystem::path(path).filename().string());
    return archiveOpens;
  }
  void RedrawMainSelection() override { calls.push_back("redraw"); }
};

// The item comes from a plain new and the callers hand it to a list without deleting it
// themselves. The row named "built in" passes 0x18, the default 0x08 with bit 0x10 added, and is
// the one the drop refuses.
CContentLabelItem* NewDropItem(const KUID& kuid, const char* name, uint32_t status = 0x08) {
  auto* item = new CContentLabelItem();
  item->kuid = kuid;
  item->info.name = name;
  item->info.status = status;
  return item;
}

class ListDropTest : public AssetListEnv {
 protected:
  AssetListControl list;
  Services services;

  void SetUp() override {
    AssetListEnv::SetUp();
    list.SetTreeMode(true);
  }
  static std::vector<std::string> Names(const AssetListControl& l) {
    std::vector<std::string> names;
    for (int i = 0; i < l.GetCount(); ++i) names.push_back(l.GetItem(i)->info.name.Text());
    return names;
  }
};

TEST_F(ListDropTest, RowsFromAnotherListAreCopiedAndWaitForTheirCheck) {
  AssetListControl main;
  main.AddItem(NewDropItem(KUID(1, 1, 0), "loco"), nullptr, false);
  main.AddItem(NewDropItem(KUID(1, 2, 0), "built in", 0x18), nullptr, false);
  // Differs from the list's own wagon in the last number of the KUID alone, and still counts as a
  // duplicate: the row already there stays, although the one dragged is v2.
  main.AddItem(NewDropItem(KUID(1, 3, 2), "wagon v2"), nullptr, false);
  main.UpdateItemCount();
  list.AddItem(NewDropItem(KUID(1, 3, 1), "wagon v1"), nullptr, false);
  list.UpdateItemCount();

  const std::string payload = main.BeginDrag({0, 1, 2});
  // Row -1 means no row under the drop, so what is accepted goes to the end. Of the three rows
  // dragged, one is added.
  EXPECT_EQ(DropAssetRows(list, services, payload, -1), DropEffect::Copy);
  main.EndDrag();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"wagon v1", "loco"})) << "built in refused, duplicate dropped";
  EXPECT_TRUE(list.GetItem(1)->PendingCheck);
  EXPECT_FALSE(list.GetItem(0)->PendingCheck);
  EXPECT_EQ(main.GetCount(), 3) << "the source keeps its rows";
  EXPECT_EQ(services.sounds, std::vector<std::string>{"DragDrop"});
  EXPECT_EQ(services.checks, 1);
  EXPECT_EQ(services.panel, std::vector<intptr_t>{-1});
  EXPECT_GE(services.focus, 1);
}

TEST_F(ListDropTest, OwnRowsMoveBehindTheDropRowWithTheirDependencyRows) {
  // The letter's code serves as the middle number of the KUID, so no row is another version of its
  // neighbour and none is dropped as a duplicate.
  for (const char* name : {"a", "b", "c", "d"})
    list.AddItem(NewDropItem(KUID(1, name[0], 0), name), nullptr, false);
  CContentLabelItem* b = list.GetItem(1);
  // With b expanded, b1 takes row 2 and c becomes row 3, the row dropped on further down.
  b->Expanded = true;
  list.AddItem(NewDropItem(KUID(2, 1, 0), "b1"), b, false);
  list.UpdateItemCount();  // a b b1 c d
  const std::string payload = list.BeginDrag({1});

  EXPECT_EQ(DropAssetRows(list, services, payload, 1), DropEffect::None);
  EXPECT_EQ(services.messages, std::vector<std::string>{"An item can't be dropped onto itself"});
  EXPECT_TRUE(services.sounds.empty());

  // The same payload is used again: a refused drop leaves the drag usable. Behind c, b lands on
  // row 2 with b1 after it, and only b is selected.
  EXPECT_EQ(DropAssetRows(list, services, payload, 3), DropEffect::Copy);
  list.EndDrag();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "b", "b1", "d"}));
  EXPECT_EQ(list.GetItem(3)->ParentItem, b);
  EXPECT_EQ(services.selectedRows, std::vector<int>{2});
  EXPECT_EQ(services.sounds, std::vector<std::string>{"DragDrop"});
}

// During the drag another thread moves and removes rows: a row put in under "a" moves every row
// below it, and "d" leaves the list. "b" is still found and moves behind "e", the row dropped
// on as the rows stand now, and the drop names "d", which it could not move.
TEST_F(ListDropTest, RowsThatMoveDuringTheDragAreDroppedAndThoseThatLeftAreNamed) {
  for (const char* name : {"a", "b", "c", "d", "e"})
    list.AddItem(NewDropItem(KUID(1, name[0], 0), name), nullptr, false);
  list.GetItem(0)->Expanded = true;
  list.UpdateItemCount();
  const std::string payload = list.BeginDrag({1, 3});
  std::thread other([&] {
    list.AddItem(NewDropItem(KUID(2, 1, 0), "a1"), list.GetItem(0), false);
    // Relies on a1 being in already: the rows are then a a1 b c d e, so row 4 is d. Before the
    // insertion it would have been e.
    list.RemoveItem(list.GetItem(4), true);
  });
  // Joined before the list is read again, so the changes fall between the start of the drag and
  // the drop, never during the drop itself.
  other.join();
  list.UpdateItemCount();  // a a1 b c e
  EXPECT_EQ(list.DraggedRows(), std::vector<int>{2});
  // Row 4 is e by the present numbering. Once b is taken from row 2, e moves up to 3 and b lands
  // on 4, which is the row selected.
  EXPECT_EQ(DropAssetRows(list, services, payload, 4), DropEffect::Copy);
  list.EndDrag();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "a1", "c", "e", "b"}));
  EXPECT_EQ(services.selectedRows, std::vector<int>{4});
  ASSERT_EQ(services.messages.size(), 1u);
  EXPECT_NE(services.messages[0].find("\nd"), std::string::npos) << services.messages[0];

  // Rows copied from another list while it changes: the copy takes the rows dragged.
  AssetListControl main;
  for (const char* name : {"x", "y", "z"}) main.AddItem(NewDropItem(KUID(3, name[0], 0), name), nullptr, false);
  main.GetItem(0)->Expanded = true;
  main.UpdateItemCount();
  const std::string rows = main.BeginDrag({1, 2});
  // With x1 under x, y and z move from rows 1 and 2 to rows 2 and 3. A copy that went by the old
  // numbers would take x1 and y.
  std::thread worker([&] { main.AddItem(NewDropItem(KUID(4, 1, 0), "x1"), main.GetItem(0), false); });
  worker.join();
  services = Services{};
  EXPECT_EQ(DropAssetRows(list, services, rows, -1), DropEffect::Copy);
  main.EndDrag();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "a1", "c", "e", "b", "y", "z"}));
  EXPECT_TRUE(services.messages.empty());
}

TEST_F(ListDropTest, MovingOverAnotherVersionLeavesResultBlockRowsToTheBlock) {
  // Blocks still waiting from earlier tests go first; freed later, they would upset the comparison
  // of counts at the end.
  FreeDeferredBlocks();
  const int64_t before = ResultBlock::LiveBlocks();
  ResultBlock* block = ResultBlock::Create(3);
  // The first and last are versions of one asset. Dropped on row 1, the first moves behind it and
  // meets the last.
  const KUID kuids[] = {KUID(1, 5, 1), KUID(1, 6, 0), KUID(1, 5, 2)};
  list.SetResultBlock(block);
  for (size_t i = 0; i < 3; ++i) {
    (*block)[i].kuid = kuids[i];
    (*block)[i].info.name = i == 1 ? "other" : "versioned";
    // The row is an element of the block, not an allocation of its own, so deleting it singly when
    // it leaves the list would corrupt the heap.
    list.AddItem(&(*block)[i], nullptr, false);
  }
  list.UpdateItemCount();
  const std::string payload = list.BeginDrag({0});
  EXPECT_EQ(DropAssetRows(list, services, payload, 1), DropEffect::Copy);
  list.EndDrag();
  ASSERT_EQ(list.GetCount(), 2) << "the moved version meets the other and leaves the list";
  EXPECT_EQ(list.GetItem(1)->kuid, KUID(1, 5, 2));
  list.RemoveAll();
  FreeDeferredBlocks();
  EXPECT_EQ(ResultBlock::LiveBlocks(), before) << "the block, with the dropped row, freed once";
}

TEST_F(ListDropTest, ForeignOrMalformedRowDataAddsNothing) {
  AssetListControl other;
  other.AddItem(NewDropItem(KUID(1, 1, 0), "x"), nullptr, false);
  other.UpdateItemCount();
  std::string good = other.BeginDrag({0});
  AssetDragPayload foreign;
  DecodeAssetDragPayload(good, &AssetListControl::IsLiveList, foreign);
  foreign.processId ^= 1;
  AssetDragPayload stale = foreign;
  // Flipping the same bit a second time restores this process's id, so stale is a valid payload
  // again but for its row number.
  stale.processId ^= 1;
  stale.rows[0].row = 7;  // a row the list does not have: skipped, nothing else read
  // In turn: nothing at all, a payload cut short, one from another process, and a whole one with a
  // byte too many.
  const std::string cases[] = {"", good.substr(0, 10), EncodeAssetDragPayload(foreign), good + "x"};
  for (const std::string& bytes : cases) {
    services = Services{};
    EXPECT_EQ(DropAssetRows(list, services, bytes, -1), DropEffect::None);
    EXPECT_EQ(services.messages, std::vector<std::string>{"List -- Source control not defined"});
    EXPECT_EQ(list.GetCount(), 0);
  }
  services = Services{};
  // A well-formed payload is answered with Copy even when none of its rows can be found; the
  // effect does not tell how many were added.
  EXPECT_EQ(DropAssetRows(list, services, EncodeAssetDragPayload(stale), -1), DropEffect::Copy);
  EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ListDropTest, DesktopFilesGoToTheirCommands) {
  const auto folder = root_ / "Assets Folder";
  const auto second = root_ / "More";
  // Only the folders are made on disk. The packages and the archive are just names, sorted by
  // their endings whatever the case of the letters.
  std::filesystem::create_directories(folder);
  std::filesystem::create_directories(second);
  // The folders dropped together go to one import, in the order dropped.
  const std::vector<std::string> paths = {(root_ / "a.CDP2").string(), (root_ / "notes.txt").string(),
                                          folder.string(), (root_ / "b.cdp").string(),
                                          (root_ / "saved.Zala").string(), second.string()};
  EXPECT_EQ(DropFiles(services, paths), DropEffect::Copy);
  // The calls are grouped by kind, not by the order dropped: b.cdp came after the first folder and
  // still goes with a.CDP2. The text file leads to no call.
  EXPECT_EQ(services.calls, (std::vector<std::string>{"install a.CDP2 b.cdp", "import Assets Folder More",
                                                      "open saved.Zala", "redraw"}));
  EXPECT_TRUE(services.sounds.empty());

  services = Services{};
  services.archiveOpens = false;
  DropFiles(services, {(root_ / "x.zala").string(), (root_ / "y.doc").string()});
  EXPECT_EQ(services.calls, std::vector<std::string>{"open x.zala"}) << "nothing opened, nothing redrawn";
}

// This is the effect shown while hovering. The drop itself answers Copy even when rows move within
// their own list, as the tests above expect.
TEST(DragOver, CopyWithControlOrForOtherData) {
  EXPECT_EQ(DragOverEffect(true, false), DropEffect::Move);
  EXPECT_EQ(DragOverEffect(true, true), DropEffect::Copy);
  EXPECT_EQ(DragOverEffect(false, false), DropEffect::Copy);
}

}  // namespace
