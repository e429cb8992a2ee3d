// The panel lists' decisions: admission of new rows, the dependency question and its late
// answer, the row states and progress, the next row to download, removing rows, the mouse
// and key rules, the icons drawn and stopping the dependency worker.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AssetListTestSupport.h"
#include "app/AppProfile.h"
#include "app/StringTable.h"
#include "lists/AssetListLock.h"
#include "panels/AssetListPanel.h"
#include "panels/DependencyExpander.h"

namespace {

using namespace gantrel;
using gantrel_test::AssetListEnv;

// Records what the panel list asks of its window and of the program.
struct Services : PanelListServices {
  int userId = 7;
  std::vector<int> selected;
  bool answer = true;
  std::vector<std::string> questions;
  std::vector<std::pair<std::string, std::string>> messages;  // text, caption
  std::vector<std::string> sounds;
  std::vector<std::pair<uint32_t, intptr_t>> panel;
  std::vector<std::string> notes;
  std::vector<Colour> noteColours;
  std::vector<AssetLine> refusals;
  std::vector<AssetLine> asked;
  int refusalDialogs = 0;

  // Run when the selection is cleared, once the selection has been read, and while the question
  // is open: what another thread does meanwhile.
  std::function<void()> onClearSelection;
  std::function<void()> onSelectionRead;
  std::function<void()> onQuestion;

  std::vector<int> SelectedRows() const override {
    if (onSelectionRead) onSelectionRead();
    return selected;
  }
  void ClearSelection() override {
    selected.clear();
    if (onClearSelection) onClearSelection();
  }
  void NotifyPanel(uint32_t message, intptr_t row) override { panel.push_back({message, row}); }
  int UserId() const override { return userId; }
  bool AskYesNo(const std::string& text, const std::string&) override {
    questions.push_back(text);
    if (onQuestion) onQuestion();
    return answer;
  }
  void ShowMessage(const std::string& text, const std::string& caption) override { messages.push_back({text, caption}); }
  void PlaySound(const char* name) override { sounds.push_back(name); }
  void SetUserNotify(const std::string& text) override { notes.push_back(text); }
  void SetUserNotifyColours(const std::string& text, Colour top, Colour bottom, Colour textColour) override {
    notes.push_back(text);
    noteColours = {top, bottom, textColour};
  }
  void ShowRefusals(const std::vector<AssetLine>& lines) override {
    ++refusalDialogs;
    refusals = lines;
  }
  void AskDependencies(const std::vector<AssetLine>& rows) override { asked = rows; }
};

enum Bits : uint32_t { kInstalled = 0x08, kBuiltIn = 0x10, kArchived = 0x80 };

CContentLabelItem* NewItem(const KUID& kuid, const char* name, uint32_t status = kInstalled) {
  auto* item = new CContentLabelItem();
  item->kuid = kuid;
  item->info.name = name;
  item->info.status = status;
  return item;
}

class PanelListTest : public AssetListEnv {
 protected:
  AssetListControl list;
  Services services;
  AssetListPanel panel{list, services};

  void SetUp() override {
    AssetListEnv::SetUp();
    list.SetTreeMode(true);
  }
  // A row added, and the rows shown as the window shows them (its clicks name rows as it last
  // showed them).
  CContentLabelItem* Add(const KUID& kuid, const char* name, uint32_t status = kInstalled,
                         CContentLabelItem* parent = nullptr) {
    CContentLabelItem* item = NewItem(kuid, name, status);
    item->PendingCheck = true;
    list.AddItem(item, parent, false);
    list.UpdateItemCount();
    list.TakeViewState();
    return item;
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetItem(i)->info.name.Text());
    return names;
  }
};

std::string Formatted(uint32_t id, const char* name) {
  char text[512];
  std::snprintf(text, sizeof text, LoadString(id).c_str(), name);
  return text;
}

TEST_F(PanelListTest, AdmissionRefusesInOrderAndMarksTheRowsItKeeps) {
  struct Case {
    const char* what;
    bool own, noFaulty, installedOnly;
    int32_t user;
    uint32_t status;
    bool faulty;
    uint32_t refusal;  // 0: admitted
  };
  const Case cases[] = {
      {"someone else's", true, true, true, 3, kInstalled, true, 8},
      {"faulty", true, true, true, 7, kInstalled, true, 9},
      {"built in", true, true, true, 7, kInstalled | kBuiltIn, false, 166},
      {"not installed", true, true, true, 7, 0, false, 169},
      {"archived", true, true, true, 7, kArchived, false, 0},
      {"all checks off", false, false, false, 3, kBuiltIn, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list.RemoveAll();
    services = Services{};
    panel.ownAssetsOnly = c.own;
    panel.noFaultyAssets = c.noFaulty;
    panel.installedOnly = c.installedOnly;
    CContentLabelItem* row = Add(KUID(c.user, 1, 0), "row", c.status);
    row->Expanded = true;
    if (c.faulty) row->info.editStatus = 0x02;
    Add(KUID(7, 2, 0), "dep", kInstalled, row);
    Add(KUID(7, 3, 0), "kept", kInstalled);
    panel.CheckNewItems();
    if (c.refusal) {
      EXPECT_EQ(Names(), std::vector<std::string>{"kept"}) << "the dependency row leaves with its row";
      ASSERT_EQ(services.refusals.size(), 1u);
      EXPECT_EQ(services.refusals[0].text, Formatted(c.refusal, "row"));
      EXPECT_EQ(services.refusals[0].kuid, KUID(c.user, 1, 0));
      EXPECT_EQ(services.panel, (std::vector<std::pair<uint32_t, intptr_t>>{{WM_USER + 0x7C, -1}}));
    } else {
      EXPECT_EQ(Names(), (std::vector<std::string>{"row", "dep", "kept"}));
      EXPECT_EQ(services.refusalDialogs, 0);
      EXPECT_TRUE(services.panel.empty());
      const CContentLabelItem* kept = list.GetItem(0);
      EXPECT_TRUE(kept->UseExtensions);
      EXPECT_FALSE(kept->PendingCheck);
      EXPECT_EQ(kept->NeedsDependantLookup, (c.status & kBuiltIn) == 0) << "built-in rows are not looked up";
    }
  }
}

TEST_F(PanelListTest, AdmissionLeavesRowsWithAnAddressAndObeysTheLookupSwitch) {
  CContentLabelItem* addressed = Add(KUID(7, 1, 0), "addressed");
  URI uri;
  uri.Set("http://127.0.0.1/a.cdp");
  addressed->SetDownloadURI(uri);
  CContentLabelItem* plain = Add(KUID(7, 2, 0), "plain");
  panel.dependencyLookup = false;
  panel.CheckNewItems();
  EXPECT_TRUE(addressed->PendingCheck);
  EXPECT_FALSE(addressed->UseExtensions);
  EXPECT_TRUE(plain->UseExtensions);
  EXPECT_FALSE(plain->NeedsDependantLookup);
}

TEST_F(PanelListTest, DependencyQuestionKeepsKUIDsSoALateAnswerSkipsRowsGone) {
  panel.askAboutDependencies = true;
  panel.localLookup = true;
  CContentLabelItem* a = Add(KUID(7, 1, 0), "a");
  a->NoChildren = true;
  Add(KUID(7, 2, 0), "b");
  panel.CheckNewItems();
  ASSERT_EQ(services.asked.size(), 2u);
  EXPECT_EQ(services.asked[1].text, "b");
  EXPECT_FALSE(a->NeedsDependantLookup) << "waits for the answer";
  // The user deletes b while the question is open, then ticks both.
  panel.RemoveItemWithChildren(1);
  panel.OnDependencyAnswer({services.asked[0].kuid, services.asked[1].kuid});
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_TRUE(a->NeedsDependantLookup);
  EXPECT_FALSE(a->NoChildren);
  EXPECT_TRUE(a->PerformLocalDependantLookup);
  panel.localLookup = false;
  panel.OnDependencyAnswer({a->kuid});
  EXPECT_FALSE(a->PerformLocalDependantLookup);
}

TEST_F(PanelListTest, RowStatesAndProgress) {
  CContentLabelItem* parent = Add(KUID(7, 1, 0), "parent");
  CContentLabelItem* child = Add(KUID(7, 2, 0), "child", kInstalled, parent);
  ASSERT_EQ(list.GetVisibleCount(), 1) << "the child is hidden under its collapsed parent";

  panel.MarkDownloading(1);
  EXPECT_EQ(child->ExtraOptions, kRowDownloading);
  EXPECT_FALSE(child->DisplayCheckbox);
  EXPECT_EQ(child->PctDoneAmount, 0.0f);
  EXPECT_TRUE(parent->Expanded);
  EXPECT_EQ(list.GetVisibleCount(), 2);
  EXPECT_EQ(services.panel.back(), (std::pair<uint32_t, intptr_t>{WM_USER + 0x7C, -1}));

  EXPECT_FALSE(panel.SetProgress(1, 0.5f));
  EXPECT_TRUE(panel.SetProgress(1, 1.0f));
  EXPECT_EQ(panel.GetProgress(1), 1.0f);
  EXPECT_EQ(panel.GetProgress(5), -1.0f);
  EXPECT_FALSE(panel.SetProgress(-1, 2.0f));

  panel.MarkFailed(1);
  EXPECT_EQ(child->ExtraOptions, kRowFailed);
  EXPECT_TRUE(child->DisplayCheckbox);
  EXPECT_EQ(child->PctDoneAmount, -1.0f);

  parent->Checked = false;
  panel.MarkDownloaded(0);
  EXPECT_EQ(parent->ExtraOptions, kRowDone);
  EXPECT_FALSE(parent->DisplayCheckbox);
  EXPECT_FALSE(parent->Checked) << "the finished row is read again, its tick left as it was";
  EXPECT_EQ(services.sounds, std::vector<std::string>{"Download Success"});
  panel.MarkDownloaded(9);  // outside the list: nothing
  EXPECT_EQ(services.sounds.size(), 1u);
  EXPECT_EQ(panel.CountChildren(parent), 1);
  EXPECT_EQ(panel.CountChildren(child), 0);
}

TEST_F(PanelListTest, NextDownloadableSkipsWhatCannotGoAndReportsEachRowOnce) {
  URI file;
  file.Set("http://127.0.0.1/get/a.cdp");
  URI noFile;
  noFile.Set("http://127.0.0.1/");
  URI obsolete;
  obsolete.Set("obsolete");
  struct Row {
    const char* name;
    bool checked, lookup;
    int state;
    uint32_t status;
    const URI* uri;
    int error;
    bool archiveDisabled;
  };
  const Row rows[] = {
      {"unchecked", false, false, 0, 0, &file, 0, false},
      {"waiting", true, true, 0, 0, &file, 0, false},
      {"done", true, false, kRowDone, 0, &file, 0, false},
      {"installed", true, false, 0, kInstalled, &file, 0, false},
      {"error", true, false, 0, 0, &file, 1, false},
      {"no address", true, false, 0, 0, nullptr, 0, false},
      {"obsolete", true, false, 0, 0, &obsolete, 0, false},
      {"no file", true, false, 0, 0, &noFile, 0, false},
      {"archived", true, false, 0, kArchived, nullptr, 0, false},
      {"good", true, false, kRowFailed, 0, &file, 0, false},
  };
  for (const Row& r : rows) {
    CContentLabelItem* item = Add(KUID(7, static_cast<int32_t>(list.GetCount()) + 1, 0), r.name, r.status);
    item->Checked = r.checked;
    item->NeedsDependantLookup = r.lookup;
    item->ExtraOptions = r.state;
    if (r.uri) item->SetDownloadURI(*r.uri);
    item->DontDownloadError = r.error;
    item->ArchiveDisabled = r.archiveDisabled;
  }
  EXPECT_EQ(panel.NextDownloadable(0), 8);
  EXPECT_EQ(services.notes, (std::vector<std::string>{Formatted(367, "no address"), Formatted(387, "obsolete"),
                                                      Formatted(367, "no file")}));
  EXPECT_EQ(services.noteColours, (std::vector<Colour>{{0, 255, 240}, {0, 168, 158}, {255, 255, 255}}));
  EXPECT_EQ(list.GetItem(5)->ExtraOptions, kRowNoAddress);
  EXPECT_EQ(list.GetItem(4)->ExtraOptions, 0) << "a row with an address carries its own error";
  EXPECT_EQ(panel.NextDownloadable(9), 9);
  EXPECT_EQ(panel.NextDownloadable(0), 8);
  EXPECT_EQ(services.notes.size(), 3u) << "reported once";
  list.GetItem(9)->ExtraOptions = kRowDone;
  EXPECT_EQ(panel.NextDownloadable(9), -1);
}

// The dependency worker writes the rows' flags under the list lock while the queue looks for
// the next row to fetch: the rows are read under the same lock (a run under the thread
// sanitizer reports no race).
TEST_F(PanelListTest, NextDownloadableReadsTheRowsUnderTheListLock) {
  URI file;
  file.Set("http://127.0.0.1/get/a.cdp");
  CContentLabelItem* waiting = Add(KUID(7, 1, 0), "waiting", 0);
  CContentLabelItem* good = Add(KUID(7, 2, 0), "good", 0);
  for (CContentLabelItem* item : {waiting, good}) {
    item->Checked = true;
    item->SetDownloadURI(file);
  }
  waiting->NeedsDependantLookup = true;
  constexpr int kRounds = 200;
  std::thread worker([&] {
    for (int i = 0; i < kRounds; ++i) {
      AssetListGuard lock;
      // Still waiting for its look-up: the worker writes the row's state as it goes.
      waiting->NeedsDependantLookup = true;
      waiting->LookupFailed = false;
    }
  });
  int found = 0;
  for (int i = 0; i < kRounds; ++i) found += panel.NextDownloadable(0) == 1;
  worker.join();
  EXPECT_EQ(found, kRounds);
  EXPECT_TRUE(services.notes.empty());
}

TEST_F(PanelListTest, DeletingRemovesSelectedRowsWithTheirDependencyRows) {
  CContentLabelItem* a = Add(KUID(7, 1, 0), "a");
  a->Expanded = true;
  Add(KUID(7, 2, 0), "a1", kInstalled, a);
  Add(KUID(7, 3, 0), "b");
  Add(KUID(7, 4, 0), "c");
  // a and its own dependency row both selected, and c: each goes once.
  services.selected = {0, 1, 3};
  panel.DeleteSelected();
  EXPECT_EQ(Names(), std::vector<std::string>{"b"});
  EXPECT_TRUE(services.selected.empty());
  EXPECT_EQ(services.panel.back(), (std::pair<uint32_t, intptr_t>{WM_USER + 0x7C, -1}));
}

// Another thread removes a chosen row and adds one (the allocator may give it the freed row's
// memory) while Delete runs: the row added stays.
TEST_F(PanelListTest, DeletingRemovesOnlyTheChosenRowsWhileAnotherThreadChangesTheList) {
  Add(KUID(7, 1, 0), "a");
  Add(KUID(7, 2, 0), "b");
  Add(KUID(7, 3, 0), "c");
  services.selected = {1};
  services.onClearSelection = [&] {
    AssetListGuard lock;
    if (CContentLabelItem* b = list.FindVersion(KUID(7, 2, 0))) list.RemoveRows({b}, true);
    Add(KUID(7, 4, 0), "d");
  };
  panel.DeleteSelected();
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c", "d"}));
}

// While the question "remove the rows?" is open a chosen row leaves and a row of its asset comes
// back (the allocator may give it the freed row's memory), a row is put in above, and the user
// chooses other rows: the Delete key and the state column remove the rows chosen when they were
// given that are still rows, and nothing that came or was chosen meanwhile.
TEST_F(PanelListTest, RemovalActsOnTheRowsGivenWhateverChangesWhileItAsks) {
  enum class Way { DeleteKey, StateColumn };
  const struct {
    const char* what;
    Way way;
    std::vector<std::string> left;
  } cases[] = {
      {"the Delete key on b and c", Way::DeleteKey, {"a", "found", "d", "c again", "e"}},
      {"c's state column", Way::StateColumn, {"a", "found", "b", "d", "c again", "e"}},
  };
  AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    list.RemoveAll();
    services = Services{};
    CContentLabelItem* a = Add(KUID(7, 1, 0), "a");
    a->Expanded = true;
    for (auto [n, name] : {std::pair{2, "b"}, {3, "c"}, {4, "d"}}) Add(KUID(7, n, 0), name)->UseExtensions = true;
    services.selected = {1, 2};
    services.onQuestion = [&] {
      AssetListGuard lock;
      list.RemoveRows({list.FindVersion(KUID(7, 3, 0))}, true);
      Add(KUID(7, 3, 0), "c again")->UseExtensions = true;
      Add(KUID(7, 5, 0), "found", kInstalled, a);
      Add(KUID(7, 6, 0), "e");
      services.selected = {3, 4, 5};  // d, c again, e
    };
    if (c.way == Way::DeleteKey)
      panel.OnDeleteKey();
    else
      EXPECT_TRUE(panel.OnClick(2, AssetListPanel::ClickPart::StateColumn));
    EXPECT_EQ(services.questions.size(), 1u);
    EXPECT_EQ(Names(), c.left);
  }
}

// Rows leave a panel list by the Delete key, by the state column, or refused by the admission
// check: the panel hears that the whole list changed and is sent to no row of it (it reads a
// row it is sent to again), and the rows left keep the ticks the user gave them.
TEST_F(PanelListTest, RowsLeavingSendThePanelToNoRowAndLeaveTheOtherTicks) {
  enum class Way { DeleteKey, StateColumn, Refused };
  const struct {
    const char* what;
    Way way;
  } cases[] = {
      {"the Delete key on the child", Way::DeleteKey},
      {"the child's state column", Way::StateColumn},
      {"the child refused", Way::Refused},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    list.RemoveAll();
    services = Services{};
    panel.dependencyLookup = false;
    panel.ownAssetsOnly = c.way == Way::Refused;
    CContentLabelItem* unticked = Add(KUID(7, 1, 0), "unticked");
    CContentLabelItem* parent = Add(KUID(7, 2, 0), "parent");
    parent->Expanded = true;
    Add(KUID(c.way == Way::Refused ? 3 : 7, 3, 0), "child", kInstalled, parent)->Checked = true;
    unticked->Checked = false;
    parent->Checked = false;
    panel.CheckNewItems();  // refuses the child of another author
    if (c.way == Way::DeleteKey) {
      services.selected = {2};
      panel.OnDeleteKey();
    } else if (c.way == Way::StateColumn) {
      EXPECT_TRUE(panel.OnClick(2, AssetListPanel::ClickPart::StateColumn));
    }
    EXPECT_EQ(Names(), (std::vector<std::string>{"unticked", "parent"}));
    EXPECT_FALSE(unticked->Checked);
    EXPECT_FALSE(parent->Checked);
    EXPECT_EQ(services.panel, (std::vector<std::pair<uint32_t, intptr_t>>{{WM_USER + 0x7C, -1}}));
  }
}

TEST_F(PanelListTest, DeleteKeyAsksOnlyWhenConfirmationIsOn) {
  for (int confirm : {-1, 1, 0}) {
    SCOPED_TRACE(confirm);
    list.RemoveAll();
    services = Services{};
    if (confirm >= 0) AppProfile::WriteInt("Settings\\Misc", "ConfirmDeletes", confirm);
    Add(KUID(7, 1, 0), "a");
    services.selected = {0};
    services.answer = false;
    panel.OnDeleteKey();
    EXPECT_EQ(list.GetCount(), confirm == 0 ? 0 : 1);
    EXPECT_EQ(services.questions.size(), confirm == 0 ? 0u : 1u);
    if (confirm != 0) {
      // The rows leave the list: the question says so, not "delete" (which reads as the assets).
      EXPECT_EQ(services.questions[0],
                "Are you sure you want to remove the selected item(s) from this list?\n\nThe assets themselves are kept.");
      services.answer = true;
      panel.OnDeleteKey();
      EXPECT_EQ(list.GetCount(), 0);
    }
  }
}

TEST_F(PanelListTest, ClicksOnCheckBoxStateAndName) {
  CContentLabelItem* a = Add(KUID(7, 1, 0), "a");
  CContentLabelItem* b = Add(KUID(7, 2, 0), "b");
  CContentLabelItem* c = Add(KUID(7, 3, 0), "c");
  using Part = AssetListPanel::ClickPart;
  // A check box of a selected row sets every selected row; an unselected row only itself.
  services.selected = {0, 2};
  b->Checked = true;
  EXPECT_TRUE(panel.OnClick(0, Part::CheckBox));
  EXPECT_TRUE(a->Checked && c->Checked && b->Checked);
  EXPECT_TRUE(panel.OnClick(1, Part::CheckBox));
  EXPECT_TRUE(a->Checked && c->Checked && !b->Checked);
  EXPECT_EQ(services.panel.back(), (std::pair<uint32_t, intptr_t>{WM_USER + 0x7D, 0}));

  // The name toggles the tree only with extensions.
  EXPECT_FALSE(panel.OnClick(0, Part::NameLabel));
  a->UseExtensions = true;
  EXPECT_TRUE(panel.OnClick(0, Part::NameLabel));
  EXPECT_TRUE(a->Expanded);
  EXPECT_EQ(services.panel.back(), (std::pair<uint32_t, intptr_t>{WM_USER + 0x7C, -1}));

  // The state column removes a waiting row, asking as the Delete key does.
  EXPECT_FALSE(panel.OnClick(1, Part::StateColumn)) << "no extensions";
  b->UseExtensions = true;
  b->NeedsDependantLookup = true;
  EXPECT_FALSE(panel.OnClick(1, Part::StateColumn)) << "waits for its look-up";
  b->NeedsDependantLookup = false;
  services.answer = false;
  EXPECT_TRUE(panel.OnClick(1, Part::StateColumn));
  EXPECT_EQ(list.GetCount(), 3);
  services.answer = true;
  EXPECT_TRUE(panel.OnClick(1, Part::StateColumn));
  EXPECT_EQ(Names(), (std::vector<std::string>{"a", "c"}));
  EXPECT_FALSE(panel.OnClick(7, Part::CheckBox));
  EXPECT_FALSE(panel.OnClick(0, Part::Other));
}

// The dependency worker puts a row in under a parent above the clicked row while the question
// "remove the rows?" is open: the row the user clicked leaves, with nothing else.
TEST_F(PanelListTest, TheStateColumnRemovesTheClickedRowWhenTheWorkerPutsARowInAboveDuringTheQuestion) {
  CContentLabelItem* parent = Add(KUID(7, 1, 0), "parent");
  parent->Expanded = true;
  for (int n : {2, 3}) Add(KUID(7, n, 0), n == 2 ? "clicked" : "other")->UseExtensions = true;
  services.onQuestion = [&] {
    AssetListGuard lock;
    list.AddItem(NewItem(KUID(7, 4, 0), "found"), parent, true);
    list.UpdateItemCount();
  };
  EXPECT_TRUE(panel.OnClick(1, AssetListPanel::ClickPart::StateColumn));
  EXPECT_EQ(Names(), (std::vector<std::string>{"parent", "found", "other"}));
}

// Two rows selected; the user ticks one of them while the worker, on its own thread, puts a row
// in above them just after the window read the selection: the selected rows are ticked, and
// only they.
TEST_F(PanelListTest, ATickInASelectedRowTicksTheSelectedRowsWhileTheWorkerPutsARowInAbove) {
  CContentLabelItem* parent = Add(KUID(7, 1, 0), "parent");
  parent->Expanded = true;
  CContentLabelItem* first = Add(KUID(7, 2, 0), "first");
  CContentLabelItem* between = Add(KUID(7, 3, 0), "between");
  CContentLabelItem* second = Add(KUID(7, 4, 0), "second");
  CContentLabelItem* found = NewItem(KUID(7, 5, 0), "found");
  services.selected = {1, 3};
  std::thread worker;
  bool read = false;
  services.onSelectionRead = [&] {
    if (std::exchange(read, true)) return;
    std::promise<void> added;
    std::future<void> done = added.get_future();
    worker = std::thread([&, added = std::move(added)]() mutable {
      AssetListGuard lock;
      list.AddItem(found, parent, true);
      added.set_value();
    });
    // A worker kept out by the list lock comes in once the click has let it go.
    done.wait_for(std::chrono::milliseconds(100));
  };
  EXPECT_TRUE(panel.OnClick(1, AssetListPanel::ClickPart::CheckBox));
  worker.join();
  ASSERT_EQ(list.PositionOf(found), 1);
  EXPECT_TRUE(first->Checked);
  EXPECT_TRUE(second->Checked);
  EXPECT_FALSE(between->Checked);
  EXPECT_FALSE(found->Checked);
  EXPECT_FALSE(parent->Checked);
}

// The dependency worker puts a row in above the rows after the window last showed them, and
// before the click comes: the click acts on the row the user saw under the pointer (shown second:
// "first"), wherever it now stands, and on no other.
TEST_F(PanelListTest, AClickActsOnTheRowShownUnderThePointerAfterTheWorkerPutsARowInAbove) {
  enum class Click { CheckBox, StateColumn, Name, Double };
  const struct {
    const char* what;
    Click click;
  } cases[] = {
      {"check box", Click::CheckBox},
      {"state column", Click::StateColumn},
      {"name", Click::Name},
      {"double click", Click::Double},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    list.RemoveAll();
    services = Services{};
    CContentLabelItem* parent = Add(KUID(7, 1, 0), "parent");
    parent->Expanded = true;
    CContentLabelItem* first = Add(KUID(7, 2, 0), "first");
    CContentLabelItem* second = Add(KUID(7, 3, 0), "second");
    for (CContentLabelItem* row : {parent, first, second}) {
      row->UseExtensions = true;
      row->Checked = false;
    }
    first->DontDownloadError = 2;
    // Not shown yet: the window's row 1 is still "first".
    CContentLabelItem* found = NewItem(KUID(7, 4, 0), "found");
    found->UseExtensions = true;
    found->DontDownloadError = 1;
    list.AddItem(found, parent, false);
    list.UpdateItemCount();
    ASSERT_EQ(list.GetRowItem(1), found);
    switch (c.click) {
      case Click::CheckBox:
        EXPECT_TRUE(panel.OnClick(1, AssetListPanel::ClickPart::CheckBox));
        EXPECT_TRUE(first->Checked);
        EXPECT_FALSE(found->Checked);
        break;
      case Click::StateColumn:
        EXPECT_TRUE(panel.OnClick(1, AssetListPanel::ClickPart::StateColumn));
        EXPECT_EQ(Names(), (std::vector<std::string>{"parent", "found", "second"}));
        break;
      case Click::Name:
        EXPECT_TRUE(panel.OnClick(1, AssetListPanel::ClickPart::NameLabel));
        EXPECT_TRUE(first->Expanded);
        EXPECT_FALSE(found->Expanded);
        break;
      case Click::Double:
        panel.OnDoubleClick(1);
        EXPECT_EQ(services.messages, (std::vector<std::pair<std::string, std::string>>{{LoadString(150), LoadString(151)}}));
        break;
    }
    EXPECT_FALSE(second->Checked);
  }
}

// The worker writes the rows' flags (and the download error) under the list lock while the user
// clicks the rows: every click reads them under the same lock (a run under the thread sanitizer
// reports no race).
TEST_F(PanelListTest, ClicksReadTheRowsUnderTheListLockWhileTheWorkerWritesThem) {
  CContentLabelItem* row = Add(KUID(7, 1, 0), "row");
  row->UseExtensions = true;
  services.answer = false;
  std::atomic<bool> stop{false};
  std::thread worker([&] {
    while (!stop.load()) {
      {
        AssetListGuard lock;
        row->NeedsDependantLookup = false;
        row->LookupFailed = false;
        row->DontDownloadError = 0;
      }
      AssetListLock::LetWaitersIn();
    }
  });
  using Part = AssetListPanel::ClickPart;
  for (int i = 0; i < 200; ++i) {
    EXPECT_TRUE(panel.OnClick(0, Part::StateColumn));
    EXPECT_TRUE(panel.OnClick(0, Part::CheckBox));
    EXPECT_TRUE(panel.OnClick(0, Part::NameLabel));
    panel.OnDoubleClick(0);
  }
  stop = true;
  worker.join();
  EXPECT_EQ(list.GetCount(), 1);
  EXPECT_FALSE(row->Checked) << "ticked and unticked an even number of times";
}

TEST_F(PanelListTest, DoubleClickExplainsTheDownloadError) {
  for (int error : {0, 1, 2}) Add(KUID(7, error + 1, 0), "x")->DontDownloadError = error;
  for (int row : {0, 1, 2}) panel.OnDoubleClick(row);
  EXPECT_EQ(services.messages, (std::vector<std::pair<std::string, std::string>>{
                                   {LoadString(152), LoadString(151)}, {LoadString(150), LoadString(151)}}));
}

TEST(PanelListIcons, TreeAndStateIcons) {
  CContentLabelItem parent;
  CContentLabelItem item;
  EXPECT_EQ(AssetListPanel::TreeIconId(item, false), 0u);
  EXPECT_EQ(AssetListPanel::TreeIconId(item, true), 403u);
  item.Expanded = true;
  EXPECT_EQ(AssetListPanel::TreeIconId(item, true), 402u);
  item.ParentItem = &parent;
  EXPECT_EQ(AssetListPanel::TreeIconId(item, false), 267u);
  item.NeedsDependantLookup = true;
  EXPECT_EQ(AssetListPanel::TreeIconId(item, false), 266u);

  struct Case {
    int state;
    bool waiting;
    uint32_t icon;
  };
  for (const Case& c : {Case{0, false, 263}, Case{0, true, 0}, Case{2, false, 264}, Case{3, false, 265},
                        Case{1, false, 268}, Case{4, false, 407}}) {
    CContentLabelItem row;
    row.UseExtensions = true;
    row.ExtraOptions = c.state;
    row.NeedsDependantLookup = c.waiting;
    EXPECT_EQ(AssetListPanel::StateIconId(row), c.icon) << c.state;
    row.UseExtensions = false;
    EXPECT_EQ(AssetListPanel::StateIconId(row), 0u);
  }
}

// A worker that holds requests it will never run: a stopping worker takes none.
struct FakeExpander : DependencyExpander {
  int queued = 3;
  int wakes = 0;
  bool* stopped;
  explicit FakeExpander(bool* flag) : stopped(flag) {}
  bool Start() override { return true; }
  void SendToExpander(const std::string&, int) override { ++queued; }
  void Wake() override { ++wakes; }
  void StopAndDelete() override {
    *stopped = true;
    delete this;
  }
};

TEST_F(PanelListTest, StopWorkersStopsTheWorkerWithoutWaitingForItsQueue) {
  bool stopped = false;
  auto* expander = new FakeExpander(&stopped);
  panel.AdoptExpander(expander);
  panel.PauseExpander();
  EXPECT_TRUE(expander->Held);
  panel.ResumeExpander();
  EXPECT_FALSE(expander->Held);
  EXPECT_EQ(expander->wakes, 1);  // the idle worker hears that the hold has ended
  panel.CheckNewItems();
  EXPECT_EQ(expander->wakes, 2);  // and that rows may wait for it
  panel.SendToExpander("https://127.0.0.1/pack", 0);
  EXPECT_EQ(expander->queued, 4);
  panel.StopWorkers();  // returns with the requests still queued: the worker drops them
  EXPECT_TRUE(stopped);
  EXPECT_EQ(panel.Expander(), nullptr);
  panel.StopWorkers();  // nothing left to stop
}

TEST_F(PanelListTest, ExpanderComesFromTheMakerAndAFailedStartIsDeleted) {
  bool stopped = false;
  DependencyExpander::SetMaker([&](AssetListPanel& owner) -> DependencyExpander* {
    EXPECT_EQ(&owner, &panel);
    return new FakeExpander(&stopped);
  });
  panel.CreateExpander();
  ASSERT_NE(panel.Expander(), nullptr);
  panel.StopWorkers();
  EXPECT_TRUE(stopped);
  struct Failing : FakeExpander {
    using FakeExpander::FakeExpander;
    bool Start() override { return false; }
  };
  DependencyExpander::SetMaker([&](AssetListPanel&) -> DependencyExpander* { return new Failing(&stopped); });
  panel.CreateExpander();
  EXPECT_EQ(panel.Expander(), nullptr);
  DependencyExpander::SetMaker({});
}

}  // namespace
