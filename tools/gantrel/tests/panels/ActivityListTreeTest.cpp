// The activity lists' trees driven as their dialogs drive them: the downloads, uploads and
// archiver lists fill through the dependency worker (web look-ups for downloads, local look-ups
// with adoption for the other two), are sorted by every column both ways in the foreground and
// in the background, expanded and collapsed, lose rows through "Remove", the Delete key and
// finished downloads, have their rows selected (a click, a range, Ctrl+click) and ticked, run the
// queue and are saved and read back. After each step the list is compared with a small model of
// which assets it holds, each one's parent, which the user selected and how each is ticked; the
// array is checked to keep each row's descendants right after it, and the rows the commands
// read (Delete, Remove, Start) to be the model's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DownloadsTestSupport.h"
#include "GantrelTestEnv.h"
#include "lists/AssetColumns.h"
#include "lists/AssetListControl.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "panels/AssetListPanel.h"
#include "panels/CQRLDependencyExpander.h"
#include "panels/PanelAdmission.h"

namespace {

using namespace gantrel;
namespace fs = std::filesystem;

constexpr int kAssets = 12;
constexpr int kUser = 7;
constexpr uint8_t kInstalledStatus = 0x08;

KUID Asset(int n) { return KUID(kUser, 300 + n, 0); }
int AssetOf(const KUID& kuid) { return kuid.contentid - 300; }
// Names and sizes in an order of their own, so that a sort puts dependencies above their assets
// and below them.
std::string Name(int n) { return std::string("Asset ") + static_cast<char>('A' + (n * 7) % kAssets); }
int32_t Size(int n) { return 1000 + ((n * 5) % kAssets) * 100; }
std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}
std::string FileAddress(int n) { return "http://127.0.0.1:1/files/" + std::to_string(n) + ".cdp"; }

// What each asset needs (a loop among 10, 0 and 5 included).
const std::vector<int> kDependencies[kAssets] = {{1, 2}, {}, {}, {4}, {}, {1, 6, 7}, {}, {}, {9}, {}, {0, 11}, {}};

enum class Kind { Downloads, Uploads, Archiver };
const char* KindName(Kind kind) {
  return kind == Kind::Downloads ? "downloads" : kind == Kind::Uploads ? "uploads" : "archiver";
}

// The database's answers: every asset's dependencies; the local lists see them installed.
struct Lookups : PanelAssetLookups {
  bool installed = false;
  std::string lastKey;
  bool ReadReply(const std::string& path, TagContainer&) override {
    lastKey = gantrel_test::ReadFile(path);
    return true;
  }
  void ParseReply(const TagContainer&, std::vector<DependencyRecord>& records) override {
    // The service answers the asset itself and what it needs, each with its file.
    const int n = std::stoi(lastKey);
    std::vector<int> found = {n};
    found.insert(found.end(), kDependencies[n].begin(), kDependencies[n].end());
    for (int d : found) {
      DependencyRecord r;
      r.requires_ = Asset(n);
      r.latest = Asset(d);
      r.path.Set(FileAddress(d).c_str());
      r.size = Size(d);
      r.name = Name(d);
      records.push_back(r);
    }
  }
  std::vector<KUID> GetDependencies(const KUID& kuid) override {
    std::vector<KUID> out;
    for (int d : kDependencies[AssetOf(kuid)]) out.push_back(Asset(d));
    return out;
  }
  bool HasMissingDependencies(const KUID&, bool absent) override { return absent && !installed; }
  bool IsInstalled(const KUID&) override { return installed; }
  bool IsArchived(const KUID&) override { return false; }
  void Fill(CContentLabelItem& row, const KUID& kuid) override {
    row.kuid = kuid;
    row.info.name = Name(AssetOf(kuid)).c_str();
    row.info.size = Size(AssetOf(kuid));
    row.info.status = installed ? kInstalledStatus : 0;
  }
};

// The program's side of the panel list: the selection the list's rows carry (as the window reads
// it), the answer "yes" to every question, and every asset offered in the dependency question
// ticked.
struct PanelServices : gantrel_test::FakeServices {
  AssetListControl* list = nullptr;
  std::vector<KUID> asked;
  std::vector<int> SelectedRows() const override { return list ? list->GetSelectedRows() : std::vector<int>(); }
  void ClearSelection() override {
    if (list) list->SelectAllRows(false);
  }
  int UserId() const override { return kUser; }
  bool AskYesNo(const std::string&, const std::string&) override { return true; }
  void AskDependencies(const std::vector<AssetLine>& rows) override {
    for (const AssetLine& row : rows) asked.push_back(row.kuid);
  }
};

// The panel's list as the window makes it: its check of new rows is the panel's.
struct PanelList : AssetListControl {
  AssetListPanel* panel = nullptr;
  void CheckNewItems() override {
    if (panel) panel->CheckNewItems();
  }
};

// Which assets the list holds and each one's parent (-1: none); which the user selected, the one
// with the focus, and each row's tick as last set by the user or by a command whose job it is.
struct Model : std::map<int, int> {
  std::set<int> chosen;
  int current = -1;
  std::map<int, bool> ticks;
};

enum class Op {
  Add, Sort, SortBackground, DeleteKey, Remove, RemoveAll, Expand, StartStop, Tick, SaveLoad,
  Click, ShiftClick, CtrlClick, TickBox, Refresh, DeleteSelection, RemoveSelection, FinishDownloads
};

class ActivityListTreeTest : public gantrel_test::GantrelEnv {
 protected:
  void TearDown() override {
    Close();
    GantrelEnv::TearDown();
  }

  void Open(Kind kind) {
    kind_ = kind;
    list = std::make_unique<PanelList>();
    list->SetTreeMode(true);
    list->InsertColumn(0, "Name", kColumnName, 0, 100, 0);
    list->InsertColumn(1, "", kColumnStatus, 0, 32, 1);
    list->InsertColumn(2, "Size", kColumnSize, 0, 70, 2);
    list->InsertColumn(3, "", kColumnPanelState, 0, 18, 3);
    services.list = list.get();
    panel = std::make_unique<AssetListPanel>(*list, services);
    list->panel = panel.get();
    const PanelAdmission admission = kind == Kind::Downloads ? PanelAdmission{}
                                     : kind == Kind::Uploads ? PanelAdmission::Uploads()
                                                             : PanelAdmission::Archiver();
    panel->dependencyLookup = admission.dependencyLookup;
    panel->askAboutDependencies = admission.askAboutDependencies;
    panel->localLookup = admission.localLookup;
    panel->installedOnly = admission.installedOnly;
    panel->ownAssetsOnly = admission.ownAssetsOnly;
    panel->noFaultyAssets = admission.noFaulty;
    lookups.installed = kind != Kind::Downloads;
    expander = std::make_unique<CQRLDependencyExpander>(host, transfers, lookups, "127.0.0.1:1");
    expander->AttachList(list.get());
    for (int n = 0; n < kAssets; ++n) {
      const fs::path reply = root_ / "replies" / std::to_string(n);
      gantrel_test::WriteFile(reply, std::to_string(n));
      transfers.Script(expander->SearchAddress(Asset(n)), {reply.string(), 0, false, 0});
      // Files keep coming: the queue's rows stay downloading until stopped.
      transfers.Script(FileAddress(n), {"", 0, true, 0});
    }
    if (kind == Kind::Downloads) queue = std::make_unique<DownloadQueue>(*panel, view, services, transfers);
  }
  void Close() {
    queue.reset();
    if (expander) expander->DetachList();
    expander.reset();
    if (list) list->panel = nullptr;
    services.list = nullptr;
    panel.reset();
    list.reset();
  }

  // The worker steps until it has nothing left; its posted check of new rows follows.
  void DriveWorker() {
    for (int i = 0; i < 20 && expander->Step() != CQRLDependencyExpander::kWaitForWork; ++i) {
    }
    panel->CheckNewItems();
  }

  // The dialog's "add" of assets chosen in the main list.
  void Add(const std::vector<int>& assets) {
    std::vector<CContentLabelItem> copies;
    for (int n : assets) {
      CContentLabelItem copy;
      copy.kuid = Asset(n);
      copy.info.name = Name(n).c_str();
      copy.info.size = Size(n);
      copy.info.status = kind_ == Kind::Downloads ? 0 : kInstalledStatus;
      copies.push_back(copy);
    }
    if (kind_ == Kind::Downloads) {
      std::vector<const CContentLabelItem*> rows;
      for (const CContentLabelItem& copy : copies) rows.push_back(&copy);
      queue->AddItems(rows);
    } else {
      for (const CContentLabelItem& copy : copies) {
        auto row = std::make_unique<CContentLabelItem>(copy);
        AssetListControl::AddOutcome outcome{};
        list->AddItem(row.get(), nullptr, true, &outcome);
        if (outcome == AssetListControl::AddOutcome::Added) row.release()->PendingCheck = true;
      }
      list->UpdateItemCount();
      list->CheckNewItems();
      // Every asset of the question is ticked.
      std::vector<KUID> ticked;
      ticked.swap(services.asked);
      panel->OnDependencyAnswer(ticked);
    }
  }
  // The assets waiting for the worker, in the order it takes them (the rows' order).
  std::vector<int> Waiting() {
    AssetListGuard guard;
    std::vector<int> waiting;
    for (int i = 0; i < list->GetCount(); ++i)
      if (list->GetItem(i)->NeedsDependantLookup) waiting.push_back(AssetOf(list->GetItem(i)->kuid));
    return waiting;
  }

  // The shown rows of those assets (hidden ones are not selectable).
  std::vector<int> RowsOf(const std::vector<int>& assets) {
    std::vector<int> rows;
    for (int n : assets) {
      const int index = list->PositionOf(list->FindVersion(Asset(n)));
      const int row = index >= 0 ? list->ItemIndexToRow(index) : -1;
      if (row >= 0) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
  }
  // The user's choice of exactly these shown rows (a click, then Ctrl+clicks).
  void Choose(Model& model, const std::vector<int>& rows) {
    list->SelectAllRows(false);
    model.chosen.clear();
    for (int row : rows) {
      list->SelectRow(row, true);
      list->SetCurrentRow(row);
      model.chosen.insert(AssetOf(list->GetRowItem(row)->kuid));
      model.current = AssetOf(list->GetRowItem(row)->kuid);
    }
  }
  // The Delete key on the selected rows.
  void DeleteKey() { panel->OnDeleteKey(); }
  // The downloads popup's "Remove" of the selected rows, as the dialog reads them.
  void Remove() {
    const int restarts = view.restartTimers;
    queue->RemoveItems(panel->SelectedAssets());
    if (view.restartTimers != restarts) queue->OnRestartTimer();
  }
  // A click on a row (args[0] an asset): it alone is selected; with Shift the rows from the
  // focus row to it; with Ctrl it joins or leaves the selection. The view tells the rows.
  void Click(Model& model, Op op, int asset) {
    const std::vector<int> rows = RowsOf({asset});
    if (rows.empty()) return;
    const int row = rows[0];
    const int anchor = list->GetCurrentRow();
    if (op == Op::ShiftClick && anchor >= 0) {
      list->SelectAllRows(false);
      list->SelectRows(std::min(anchor, row), std::max(anchor, row), true);
      model.chosen.clear();
      for (int r = std::min(anchor, row); r <= std::max(anchor, row); ++r)
        model.chosen.insert(AssetOf(list->GetRowItem(r)->kuid));
      return;  // the focus stays where the range began
    }
    if (op == Op::CtrlClick) {
      const bool selected = !model.chosen.count(asset);
      list->SelectRow(row, selected);
      if (selected)
        model.chosen.insert(asset);
      else
        model.chosen.erase(asset);
    } else {
      list->SelectAllRows(false);
      list->SelectRow(row, true);
      model.chosen = {asset};
    }
    list->SetCurrentRow(row);
    model.current = asset;
  }
  // A click on a row's box: it toggles; on a selected row every selected row takes its value.
  void TickBox(Model& model, int asset) {
    const std::vector<int> rows = RowsOf({asset});
    if (rows.empty() || !model.ticks.count(asset)) return;
    const bool value = !model.ticks[asset];
    list->TakeViewState();  // the window shows the rows the user clicks
    panel->OnClick(rows[0], AssetListPanel::ClickPart::CheckBox);
    model.ticks[asset] = value;
    if (model.chosen.count(asset))
      for (int n : model.chosen) model.ticks[n] = value;
  }
  // The database tells the panel that a listed asset changed: its row is read again.
  void Refresh(int asset) { list->RefreshVersion(Asset(asset)); }
  // Downloads of these rows finished (and of the rows below them); the queue ends with
  // "RemoveCompleted" set, which takes them out.
  void FinishDownloads(Model& model, const std::vector<int>& assets) {
    std::set<int> done(assets.begin(), assets.end());
    for (bool more = true; more;) {
      more = false;
      for (const auto& [n, parent] : model)
        if (parent >= 0 && done.count(parent) && done.insert(n).second) more = true;
    }
    // The queue ends: stopped first when it runs (its current row then counts as failed).
    if (queue->IsRunning()) queue->OnStartStop();
    {
      AssetListGuard guard;
      for (int i = 0; i < list->GetCount(); ++i)
        if (CContentLabelItem* row = list->GetItem(i); done.count(AssetOf(row->kuid))) row->ExtraOptions = kRowDone;
    }
    services.removeCompleted = 1;
    queue->FinishQueue();
    services.removeCompleted = 0;
    RemoveFromModel(model, done);
  }
  void StartStop() {
    queue->OnStartStop();
    queue->OnStepTimer();
  }
  // The dialog closes (the queue is saved) and opens again (read back).
  void SaveLoad() {
    queue->SaveList();
    queue.reset();
    list->RemoveAll();
    queue = std::make_unique<DownloadQueue>(*panel, view, services, transfers);
    queue->LoadList();
    panel->CheckNewItems();
  }

  // The rows the user's action removes: the chosen ones with everything below them.
  static void RemoveFromModel(Model& model, const std::set<int>& chosen) {
    std::set<int> gone = chosen;
    for (bool more = true; more;) {
      more = false;
      for (const auto& [n, parent] : model)
        if (parent >= 0 && gone.count(parent) && gone.insert(n).second) more = true;
    }
    for (int n : gone) {
      model.erase(n);
      model.chosen.erase(n);
      model.ticks.erase(n);
    }
  }
  int Topmost(const Model& model, int n) {
    while (model.at(n) >= 0) n = model.at(n);
    return n;
  }
  // The worker's look-ups of the waiting assets, in order, as the model sees them. A local
  // look-up adopts a listed asset that stands alone; an adopted asset is not looked up itself.
  void LookUp(Model& model, const std::vector<int>& waiting) {
    std::set<int> adopted;
    for (int n : waiting) {
      if (!model.count(n) || adopted.count(n)) continue;
      if (kind_ == Kind::Downloads) {
        const int root = Topmost(model, n);
        for (int d : kDependencies[n])
          if (!model.count(d)) model[d] = root;
        continue;
      }
      const int parent = model[n] < 0 ? n : -1;
      for (int d : kDependencies[n]) {
        if (!model.count(d)) {
          model[d] = parent;
          continue;
        }
        if (d == n || model[d] >= 0 || parent < 0) continue;
        bool hasChildren = false;
        for (const auto& [m, p] : model) hasChildren = hasChildren || p == d;
        if (hasChildren) continue;
        model[d] = parent;
        adopted.insert(d);
      }
    }
  }
  void AddToModel(Model& model, const std::vector<int>& assets) {
    for (int n : assets)
      if (!model.count(n)) model[n] = -1;
  }

  // The list against the model, and the tree's order in the array; then the selection the
  // commands read (Delete, Remove) and the ticks Start reads. Rows hidden by a collapse leave
  // the selection. With readTicks the model takes the list's ticks.
  void Check(Model& model, const std::string& where, bool readTicks) {
    CheckTree(model, where);
    SCOPED_TRACE(where);
    AssetListGuard guard;
    for (auto it = model.chosen.begin(); it != model.chosen.end();)
      it = RowsOf({*it}).empty() ? model.chosen.erase(it) : std::next(it);
    std::set<int> selected;
    for (int row : services.SelectedRows()) selected.insert(AssetOf(list->GetItem(list->RowToItemIndex(row))->kuid));
    EXPECT_EQ(selected, model.chosen) << "the rows Delete and Remove act on";
    for (int i = 0; i < list->GetCount(); ++i) {
      if (list->ItemIndexToRow(i) < 0) {
        EXPECT_FALSE(list->GetItem(i)->Selected) << "a hidden row is not selected";
      }
    }
    // A focus row that left the rows shown (removed, or hidden by a collapse) moves to the row now
    // where the user saw it: the first row after it still shown, else the last one before it.
    if (model.current >= 0 && RowsOf({model.current}).empty()) {
      const auto at = std::find(lastShown_.begin(), lastShown_.end(), model.current);
      int taken = -1;
      if (at != lastShown_.end()) {
        for (auto next = at + 1; next != lastShown_.end() && taken < 0; ++next)
          if (!RowsOf({*next}).empty()) taken = *next;
        for (auto previous = at; previous != lastShown_.begin() && taken < 0;)
          if (!RowsOf({*--previous}).empty()) taken = *previous;
      }
      model.current = taken;
    }
    const std::vector<int> current = model.current >= 0 ? RowsOf({model.current}) : std::vector<int>();
    EXPECT_EQ(list->GetCurrentRow(), current.empty() ? -1 : current[0]) << "the focus row";
    lastShown_.clear();
    for (int row = 0; row < list->GetVisibleCount(); ++row) lastShown_.push_back(AssetOf(list->GetRowItem(row)->kuid));
    for (int i = 0; i < list->GetCount(); ++i) {
      const CContentLabelItem* row = list->GetItem(i);
      const int n = AssetOf(row->kuid);
      if (readTicks || !model.ticks.count(n))
        model.ticks[n] = row->Checked;
      else
        EXPECT_EQ(row->Checked, model.ticks[n]) << Name(n) << "'s tick, which Start reads";
    }
  }
  void CheckTree(const Model& model, const std::string& where) {
    SCOPED_TRACE(where);
    AssetListGuard guard;
    ASSERT_EQ(list->GetCount(), static_cast<int>(model.size()));
    std::vector<const CContentLabelItem*> open;  // the row and the rows above it
    for (int i = 0; i < list->GetCount(); ++i) {
      const CContentLabelItem* row = list->GetItem(i);
      ASSERT_NE(row, nullptr);
      const int n = AssetOf(row->kuid);
      ASSERT_TRUE(model.count(n)) << Name(n) << " is listed";
      const CContentLabelItem* parent = row->ParentItem;
      if (model.at(n) < 0) {
        EXPECT_EQ(parent, nullptr) << Name(n);
        open.assign(1, row);
        continue;
      }
      // The parent is a row, and the rows from it to this one are all below it.
      const int at = list->PositionOf(parent);
      ASSERT_GE(at, 0) << Name(n) << " has a parent in the list";
      ASSERT_LT(at, i) << Name(n) << " follows its parent";
      EXPECT_EQ(AssetOf(parent->kuid), model.at(n)) << Name(n);
      while (!open.empty() && open.back() != parent) open.pop_back();
      ASSERT_FALSE(open.empty()) << Name(n) << " stands within its parent's rows";
      open.push_back(row);
    }
  }
  // Sorted by a column of an order of its own: the top rows, and each row's children, in it.
  void CheckSorted(int position, bool ascending, const std::string& where) {
    SCOPED_TRACE(where);
    const int columnId = list->GetColumnIdAt(position);
    if (columnId != kColumnName && columnId != kColumnSize) return;
    AssetListGuard guard;
    std::map<const CContentLabelItem*, std::vector<const CContentLabelItem*>> siblings;
    for (int i = 0; i < list->GetCount(); ++i) siblings[list->GetItem(i)->ParentItem].push_back(list->GetItem(i));
    for (const auto& [parent, rows] : siblings)
      for (size_t k = 1; k < rows.size(); ++k) {
        const CContentLabelItem* a = rows[k - 1];
        const CContentLabelItem* b = rows[k];
        // Rows read back from the saved queue may share a size: equal keys keep their order.
        const auto before = [&](const CContentLabelItem* x, const CContentLabelItem* y) {
          return columnId == kColumnName ? Lower(x->info.name.Text()) < Lower(y->info.name.Text())
                                         : x->info.size < y->info.size;
        };
        EXPECT_FALSE(ascending ? before(b, a) : before(a, b)) << a->info.name.Text() << " then " << b->info.name.Text();
      }
  }

  // Runs one step on the list and on the model, then compares them.
  void Step(Model& model, Op op, const std::vector<int>& args, const std::string& where) {
    // The queue's own work and the worker's look-ups set ticks (a row found again is ticked, a
    // finished one not): the model reads them back after those steps, and holds them otherwise.
    bool queueTicks = false;
    switch (op) {
      case Op::Add: {
        Add(args);
        AddToModel(model, args);
        const std::vector<int> waiting = Waiting();
        DriveWorker();
        LookUp(model, waiting);
        queueTicks = true;
        break;
      }
      case Op::Sort:
      case Op::SortBackground: {
        if (op == Op::SortBackground) {
          // Every list sorts on the sorting thread; its order is handed over when it is ready.
          list->SetBackgroundSortRows(1);
          list->ColumnClick(args[0]);
          while (list->IsSortRunning())
            if (!list->ApplyWorkedOutOrder()) std::this_thread::yield();
          list->SetBackgroundSortRows(AssetListControl::kBackgroundSortRows);
        } else {
          list->ColumnClick(args[0]);
        }
        bool enabled = false, ascending = true;
        int position = 0;
        list->GetSortState(enabled, position, ascending);
        Check(model, where, false);
        CheckSorted(position, ascending, where);
        break;
      }
      case Op::DeleteKey:
      case Op::Remove: {
        // args are assets; their shown rows are chosen, then the command runs.
        Choose(model, RowsOf(args));
        const std::set<int> chosen = model.chosen;
        if (op == Op::DeleteKey)
          DeleteKey();
        else
          Remove();
        RemoveFromModel(model, chosen);
        break;
      }
      case Op::DeleteSelection:
      case Op::RemoveSelection: {
        // The command on whatever the user has selected by now.
        const std::set<int> chosen = model.chosen;
        if (op == Op::DeleteSelection)
          DeleteKey();
        else
          Remove();
        RemoveFromModel(model, chosen);
        break;
      }
      case Op::RemoveAll: {
        // Ctrl+A, then the popup's "Remove" (downloads) or the Delete key.
        list->SelectAllRows(true);
        std::set<int> chosen;
        for (int row = 0; row < list->GetVisibleCount(); ++row) chosen.insert(AssetOf(list->GetRowItem(row)->kuid));
        model.chosen = chosen;
        if (kind_ == Kind::Downloads && !args.empty())
          Remove();
        else
          DeleteKey();
        RemoveFromModel(model, chosen);
        break;
      }
      case Op::Expand: {
        // The user clicks the rows as the window shows them, each where it was shown.
        const std::vector<int> rows = RowsOf(args);
        list->TakeViewState();
        for (int row : rows) panel->OnClick(row, AssetListPanel::ClickPart::NameLabel);
        break;
      }
      case Op::Click:
      case Op::ShiftClick:
      case Op::CtrlClick:
        Click(model, op, args[0]);
        break;
      case Op::TickBox:
        TickBox(model, args[0]);
        break;
      case Op::Refresh:
        Refresh(args[0]);
        break;
      case Op::FinishDownloads:
        if (RowsOf(args).empty()) return;
        FinishDownloads(model, args);
        queueTicks = true;
        break;
      case Op::StartStop:
        StartStop();
        queueTicks = true;
        break;
      case Op::Tick:
        queue->OnStepTimer();
        queueTicks = true;
        break;
      case Op::SaveLoad:
        // The rows read back are new rows: nothing is selected.
        SaveLoad();
        model.chosen.clear();
        model.current = -1;
        queueTicks = true;
        break;
    }
    Check(model, where, queueTicks);
  }

  Kind kind_ = Kind::Downloads;
  // The assets of the rows shown at the last check, in order: where the user saw each row.
  std::vector<int> lastShown_;
  std::unique_ptr<PanelList> list;
  PanelServices services;
  std::unique_ptr<AssetListPanel> panel;
  gantrel_test::ScriptedTransfers transfers;
  gantrel_test::RecordingView view;
  Lookups lookups;
  gantrel_test::QuietHost host;
  std::unique_ptr<CQRLDependencyExpander> expander;
  std::unique_ptr<DownloadQueue> queue;
};

struct Action {
  Op op;
  std::vector<int> args;
};

// The paths users took to a row left under a freed parent (asset 3 needs 4, whose name sorts
// first; asset 5 needs 1, 6 and 7).
TEST_F(ActivityListTreeTest, UserPathsKeepEveryRowUnderAListedParent) {
  const struct {
    const char* what;
    Kind kind;
    std::vector<Action> actions;
  } cases[] = {
      {"sort; Remove the asset; close the dialog", Kind::Downloads,
       {{Op::Add, {3}}, {Op::Sort, {0}}, {Op::Remove, {3}}, {Op::SaveLoad, {}}}},
      {"... then Download another asset", Kind::Downloads,
       {{Op::Add, {3}}, {Op::Sort, {0}}, {Op::Remove, {3}}, {Op::Add, {5}}}},
      {"... then Start", Kind::Downloads,
       {{Op::Add, {3}}, {Op::Sort, {0}}, {Op::Remove, {3}}, {Op::Add, {5}}, {Op::StartStop, {}}, {Op::Tick, {}}}},
      {"sort; Delete key on the asset, then on the row still shown", Kind::Downloads,
       {{Op::Add, {3, 5}}, {Op::Sort, {0}}, {Op::DeleteKey, {3}}, {Op::DeleteKey, {4}}, {Op::Add, {8}}}},
      {"a dependency listed first, then its asset adopts it; Delete key on the asset; a look-up",
       Kind::Archiver,
       {{Op::Add, {4}}, {Op::Add, {3}}, {Op::DeleteKey, {3}}, {Op::Add, {4}}, {Op::Add, {8}}}},
      {"the same in the uploads list", Kind::Uploads,
       {{Op::Add, {6, 4}}, {Op::Add, {3}}, {Op::Expand, {3}}, {Op::DeleteKey, {3}}, {Op::Add, {4}}}},
      {"Remove of an asset with its dependency rows (Ctrl+A), a third row listed", Kind::Downloads,
       {{Op::Add, {3, 8}}, {Op::Expand, {3}}, {Op::RemoveAll, {1}}, {Op::Add, {3}}}},
      {"Delete key on everything (Ctrl+A) while the queue runs", Kind::Downloads,
       {{Op::Add, {5, 3}}, {Op::StartStop, {}}, {Op::RemoveAll, {}}, {Op::Tick, {}}, {Op::Add, {8}},
        {Op::StartStop, {}}}},
      {"Delete key on the row being downloaded", Kind::Downloads,
       {{Op::Add, {5}}, {Op::StartStop, {}}, {Op::DeleteKey, {1}}, {Op::Tick, {}}, {Op::Tick, {}}}},
      {"sort; close; open again", Kind::Downloads,
       {{Op::Add, {3, 10}}, {Op::Sort, {0}}, {Op::SaveLoad, {}}, {Op::DeleteKey, {3}}, {Op::SaveLoad, {}}}},
      // The selection follows its assets.
      {"select an asset, expand one above it, Delete", Kind::Uploads,
       {{Op::Add, {3, 6}}, {Op::Click, {6}}, {Op::Expand, {3}}, {Op::DeleteSelection, {}}}},
      {"select an asset, a local look-up moves another under a collapsed parent, Delete", Kind::Archiver,
       {{Op::Add, {9}}, {Op::Add, {2}}, {Op::Click, {2}}, {Op::CtrlClick, {9}}, {Op::Add, {8}},
        {Op::DeleteSelection, {}}}},
      {"select the first of two rows, sort by name, Delete", Kind::Archiver,
       {{Op::Add, {1, 2}}, {Op::Click, {2}}, {Op::Sort, {0}}, {Op::DeleteSelection, {}}}},
      {"select, the order worked out in the background arrives, Remove", Kind::Downloads,
       {{Op::Add, {3, 5}}, {Op::Click, {5}}, {Op::CtrlClick, {4}}, {Op::SortBackground, {2}},
        {Op::RemoveSelection, {}}}},
      {"a range selected, sorted both ways, the focus row's asset removed, Delete", Kind::Downloads,
       {{Op::Add, {0, 8, 10}}, {Op::Click, {8}}, {Op::ShiftClick, {10}}, {Op::Sort, {2}}, {Op::Sort, {2}},
        {Op::FinishDownloads, {8}}, {Op::DeleteSelection, {}}}},
      // Ticks stay as the user set them.
      {"an unticked row, then a row with a dependency; Remove of the second", Kind::Downloads,
       {{Op::Add, {2}}, {Op::TickBox, {2}}, {Op::Add, {3}}, {Op::Remove, {3}}, {Op::TickBox, {2}}, {Op::TickBox, {2}}}},
      {"an unticked row refreshed from the database, then sorted", Kind::Uploads,
       {{Op::Add, {6, 2}}, {Op::Click, {6}}, {Op::TickBox, {6}}, {Op::Refresh, {6}}, {Op::Sort, {0}},
        {Op::Refresh, {2}}, {Op::DeleteSelection, {}}}},
      {"a tick on a selected row ticks the selection; Remove of a dependency", Kind::Downloads,
       {{Op::Add, {3, 1}}, {Op::Click, {3}}, {Op::CtrlClick, {1}}, {Op::TickBox, {1}}, {Op::Expand, {3}},
        {Op::Remove, {4}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.kind);
    Model model;
    int step = 0;
    for (const Action& action : c.actions) Step(model, action.op, action.args, "step " + std::to_string(step++));
    Close();
  }
}

// A dependency row read back after a sort is still below its asset, and goes with it.
TEST_F(ActivityListTreeTest, ASortedQueueReadBackKeepsItsTree) {
  Open(Kind::Downloads);
  Add({3});
  DriveWorker();
  list->ColumnClick(0);
  ASSERT_EQ(list->GetItem(0)->kuid, Asset(3));
  ASSERT_EQ(list->GetItem(1)->kuid, Asset(4));
  SaveLoad();
  ASSERT_EQ(list->GetCount(), 2);
  ASSERT_EQ(list->GetItem(1)->ParentItem, list->GetItem(0));
  list->RemoveItemAt(0, true);
  EXPECT_EQ(list->GetCount(), 0);
}

// Random sequences from fixed seeds, the same steps for each list: the tree's operations, and
// with them the user's choices of rows and ticks and the commands on the choice.
TEST_F(ActivityListTreeTest, RandomSequencesMatchTheModel) {
  const struct {
    Kind kind;
    uint32_t seed;
    bool choices;
  } runs[] = {{Kind::Downloads, 1, false}, {Kind::Downloads, 2, false}, {Kind::Downloads, 3, false},
              {Kind::Uploads, 4, false},   {Kind::Uploads, 5, false},   {Kind::Archiver, 6, false},
              {Kind::Archiver, 7, false},  {Kind::Archiver, 8, false},  {Kind::Downloads, 11, true},
              {Kind::Downloads, 12, true}, {Kind::Downloads, 13, true}, {Kind::Uploads, 14, true},
              {Kind::Uploads, 15, true},   {Kind::Archiver, 16, true},  {Kind::Archiver, 17, true}};
  constexpr int kSteps = 60;
  for (const auto& run : runs) {
    SCOPED_TRACE(std::string(KindName(run.kind)) + " seed " + std::to_string(run.seed));
    Open(run.kind);
    std::mt19937 random(run.seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    Model model;
    for (int step = 0; step < kSteps; ++step) {
      const bool downloads = run.kind == Kind::Downloads;
      std::vector<Op> ops = {Op::Add, Op::Add, Op::Add, Op::Sort, Op::DeleteKey, Op::DeleteKey, Op::RemoveAll,
                             Op::Expand};
      if (downloads) ops.insert(ops.end(), {Op::Remove, Op::Remove, Op::StartStop, Op::Tick, Op::SaveLoad});
      if (run.choices) {
        ops.insert(ops.end(), {Op::SortBackground, Op::Click, Op::Click, Op::ShiftClick, Op::CtrlClick, Op::CtrlClick,
                               Op::TickBox, Op::TickBox, Op::DeleteSelection});
        if (downloads) ops.insert(ops.end(), {Op::RemoveSelection, Op::FinishDownloads});
      }
      const Op op = ops[static_cast<size_t>(pick(static_cast<int>(ops.size())))];
      std::vector<int> args;
      switch (op) {
        case Op::Add:
          for (int k = 1 + pick(2); k > 0; --k) {
            const int n = pick(kAssets);
            // The uploads list looks a listed asset up again on the service; kept out here.
            if ((run.kind != Kind::Uploads || !model.count(n)) && std::find(args.begin(), args.end(), n) == args.end())
              args.push_back(n);
          }
          break;
        case Op::Sort:
        case Op::SortBackground: args.push_back(pick(4)); break;
        case Op::Click:
        case Op::ShiftClick:
        case Op::CtrlClick:
        case Op::TickBox:
        case Op::Refresh:
        case Op::FinishDownloads: args.push_back(pick(kAssets)); break;
        case Op::DeleteKey:
        case Op::Remove:
        case Op::Expand:
          // One row, a parent with its children, or a mix of parents and children.
          for (int k = 1 + pick(3); k > 0; --k) args.push_back(pick(kAssets));
          break;
        case Op::RemoveAll:
          if (pick(2)) args.push_back(1);
          break;
        default: break;
      }
      if (run.kind == Kind::Downloads && op == Op::RemoveAll && pick(3) != 0) continue;  // keep rows around
      Step(model, op, args, "step " + std::to_string(step));
      if (HasFatalFailure()) return;
    }
    Close();
  }
}

}  // namespace
