// The list's selection checked against a model of the user: a plain model of one list holds the
// rows in their order (a tree of rows, each a version of an asset), the chosen rows, the Shift
// anchor and the current row, with the rules a user expects of them. One seeded random sequence
// of the user's and the program's steps drives the real list widget (offscreen, the report view
// and the thumbnail view, and switches between them) and the model; after every step the list's
// chosen rows, anchor and current row, and the picture Qt's view shows of them, are the model's.
// The order of the rows after a sort or a worker's insertion is the model's own (by name, each
// row's rows below it following it), never read from the list.
#include "AssetListTestSupport.h"
#include "lists/ListSelectionModel.h"
#include "lists/AssetListLock.h"

#include "QtTestSupport.h"
#include "TestSeed.h"
#include "lists/CListCtrlAssets.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListView>
#include <QTableView>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace gantrel;
using gantrel::qt::CListCtrlAssets;
using gantrel_test::SelectionModel;

// Each row's name is its id, written at one width, so that the whole name typed finds it alone.
std::string NameOf(int id) {
  char name[16];
  std::snprintf(name, sizeof name, "w%06d", id);
  return name;
}
int IdOf(const char* name) { return name && name[0] == 'w' ? std::atoi(name + 1) : 0; }

class QtListSelectionModelTest : public gantrel_test::AssetListEnv {
 protected:
  // The list's rows, by id, in array order.
  static std::vector<int> ListOrder(CListCtrlAssets& list) {
    AssetListGuard lock;
    std::vector<int> ids;
    for (int i = 0; i < list.GetCount(); ++i) ids.push_back(IdOf(list.GetItem(i)->info.name.Text()));
    return ids;
  }
  static CContentLabelItem* ItemOf(CListCtrlAssets& list, int id) {
    AssetListGuard lock;
    for (int i = 0; i < list.GetCount(); ++i)
      if (IdOf(list.GetItem(i)->info.name.Text()) == id) return list.GetItem(i);
    return nullptr;
  }
  static int IdAtRow(CListCtrlAssets& list, int row) {
    AssetListGuard lock;
    const CContentLabelItem* item = row >= 0 && row < list.GetVisibleCount() ? list.GetRowItem(row) : nullptr;
    return item ? IdOf(item->info.name.Text()) : 0;
  }
  static CContentLabelItem* NewRow(const SelectionModel::Row& row) {
    auto* item = new CContentLabelItem();
    item->kuid = row.kuid;
    item->info.name = NameOf(row.id).c_str();
    item->Expanded = row.expanded;
    return item;
  }

  // The list and the model agree: the rows shown, the rows chosen, the anchor and the current row,
  // in the list and in the picture its view shows.
  static void Compare(CListCtrlAssets& list, const SelectionModel& model) {
    QApplication::processEvents();
    QApplication::processEvents();
    const std::vector<int> shown = model.Shown();
    std::vector<int> listShown;
    for (int row = 0; row < list.GetVisibleCount(); ++row) listShown.push_back(IdAtRow(list, row));
    ASSERT_EQ(listShown, shown) << "the rows shown";
    ASSERT_EQ(list.ItemModel()->rowCount(), static_cast<int>(shown.size())) << "the view's rows";
    std::vector<int> chosen, chosenRows;
    for (size_t at = 0; at < shown.size(); ++at)
      if (model.chosen.count(shown[at])) {
        chosen.push_back(shown[at]);
        chosenRows.push_back(static_cast<int>(at));
      }
    std::vector<int> listChosen;
    for (const CContentLabelItem* item : list.GetSelectedItems()) listChosen.push_back(IdOf(item->info.name.Text()));
    EXPECT_EQ(listChosen, chosen) << "the rows chosen";
    EXPECT_EQ(IdAtRow(list, list.GetAnchorRow()), model.anchor) << "the anchor";
    EXPECT_EQ(IdAtRow(list, list.GetCurrentRow()), model.current) << "the current row";
    std::set<int> picture;
    for (const QItemSelectionRange& range : list.ReportView()->selectionModel()->selection())
      for (int row = range.top(); row <= range.bottom(); ++row) picture.insert(row);
    EXPECT_EQ(std::vector<int>(picture.begin(), picture.end()), chosenRows) << "the rows the view shows chosen";
    EXPECT_EQ(list.CurrentView()->currentIndex().row(), SelectionModel::Position(shown, model.current))
        << "the view's current row";
  }

  static void ClickRow(CListCtrlAssets& list, int row, Qt::KeyboardModifiers modifiers) {
    QAbstractItemView* view = list.CurrentView();
    const int column = view == list.ReportView() ? list.GetColumnIndex(kColumnName) : 0;
    const QModelIndex index = list.ItemModel()->index(row, column);
    view->scrollTo(index);
    QApplication::processEvents();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, modifiers, view->visualRect(index).center());
  }

  // Steps of one run in a view; the seed, printed, replays it.
  void Run(CListCtrlAssets::View viewKind, unsigned seed, int steps) {
    CListCtrlAssets list;
    for (int id : {kColumnName, kColumnAuthor, kColumnSize}) list.AddColumn(id, -2);
    list.resize(1024, 600);
    list.SetTreeMode(true);
    list.SetView(viewKind);
    list.show();
    bool sorted = false, ascending = true;
    // The views lay their rows out and take every event, but paint nothing: the picture compared
    // is Qt's selection and current index, and painting thousands of steps would be most of the
    // test's time.
    list.setUpdatesEnabled(false);
    QAbstractItemView* view = list.CurrentView();
    CListCtrlAssets::View viewNow = viewKind;
    std::mt19937 random(seed);
    const auto chance = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    SelectionModel model;
    int nextId = 1;
    int nextAsset = 1;
    const auto newAsset = [&] { return KUID(700, nextAsset++, 0); };
    for (int i = 0; i < 24; ++i) {
      const SelectionModel::Row row{nextId++, newAsset(), 0, false};
      list.AddItem(NewRow(row), nullptr, false);
      model.rows.push_back(row);
    }
    list.UpdateItemCount();
    QApplication::processEvents();
    // The view taking the focus makes its first row current (Qt's own choice of a place for the
    // keys), which the model takes as it is.
    model.current = IdAtRow(list, list.GetCurrentRow());
    Compare(list, model);
    const auto randomShownRow = [&] {
      const int count = list.GetVisibleCount();
      return count > 0 ? chance(count) : -1;
    };
    for (int step = 0; step < steps && !HasFailure(); ++step) {
      const int kind = chance(100);
      std::string what;
      const std::vector<int> shown = model.Shown();
      if (kind < 30) {
        // Clicks, with Ctrl, Shift or both.
        const int row = randomShownRow();
        if (row < 0) continue;
        const int id = shown[static_cast<size_t>(row)];
        const int how = chance(10);
        const Qt::KeyboardModifiers modifiers = how < 4 ? Qt::NoModifier
                                                : how < 6 ? Qt::ControlModifier
                                                : how < 9 ? Qt::ShiftModifier
                                                          : Qt::ShiftModifier | Qt::ControlModifier;
        what = "click " + std::to_string(how) + " on " + NameOf(id);
        ClickRow(list, row, modifiers);
        model.ClickWith(id, modifiers & Qt::ShiftModifier, modifiers & Qt::ControlModifier);
      } else if (kind < 45) {
        // Keys that move the current row, with Shift or Ctrl.
        const int at = SelectionModel::Position(shown, model.current);
        if (at < 0) continue;
        const bool report = viewNow == CListCtrlAssets::View::Report;
        const int count = static_cast<int>(shown.size());
        struct Key {
          Qt::Key key;
          int target;  // -1: where the view's geometry takes it
        };
        std::vector<Key> keys = {{Qt::Key_Home, 0}, {Qt::Key_End, count - 1}, {Qt::Key_PageDown, -1}, {Qt::Key_PageUp, -1}};
        const Qt::Key back = report ? Qt::Key_Up : Qt::Key_Left, forward = report ? Qt::Key_Down : Qt::Key_Right;
        if (at > 0) keys.push_back({back, at - 1});
        if (at + 1 < count) keys.push_back({forward, at + 1});
        if (at > 0) keys.push_back({back, at - 1});
        if (at + 1 < count) keys.push_back({forward, at + 1});
        const Key key = keys[static_cast<size_t>(chance(static_cast<int>(keys.size())))];
        const int how = chance(10);
        const bool shift = how >= 4 && how < 8, ctrl = how >= 8;
        what = "key " + std::to_string(key.key) + (shift ? " with Shift" : ctrl ? " with Ctrl" : "");
        QTest::keyClick(view, key.key, (shift ? Qt::ShiftModifier : Qt::NoModifier) | (ctrl ? Qt::ControlModifier : Qt::NoModifier));
        int target = key.target;
        if (target < 0) {
          target = list.GetCurrentRow();
          ASSERT_GE(target, 0) << what;
        }
        model.MoveCurrent(shown[static_cast<size_t>(target)], shift, ctrl);
      } else if (kind < 47) {
        what = "Ctrl+A";
        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        model.SelectAll();
      } else if (kind < 49) {
        if (SelectionModel::Position(shown, model.current) < 0) continue;
        what = "Ctrl+Space";
        QTest::keyClick(view, Qt::Key_Space, Qt::ControlModifier);
        model.CtrlClick(model.current);
      } else if (kind < 55) {
        const int row = randomShownRow();
        if (row < 0) continue;
        const int id = shown[static_cast<size_t>(row)];
        what = "type " + NameOf(id);
        view->keyboardSearch(QString());  // a pause: the text typed before ends
        QTest::keyClicks(view, QString::fromStdString(NameOf(id)));
        model.Click(id);
      } else if (kind < 60) {
        // A sort by name, either way, at once or worked out in the background.
        const bool background = chance(2) == 0;
        what = background ? "sort in the background" : "sort";
        list.SetBackgroundSortRows(background ? 1 : AssetListControl::kBackgroundSortRows);
        list.ColumnClick(list.GetColumnIndex(kColumnName));
        ASSERT_TRUE(gantrel_qt_test::PumpUntil([&] { return !list.IsSortRunning(); })) << what;
        // A click on the column sorted already turns the order over; the names are the ids.
        ascending = sorted ? !ascending : true;
        sorted = true;
        model.SortBy([&](const SelectionModel::Row& a, const SelectionModel::Row& b) {
          return ascending ? a.id < b.id : a.id > b.id;
        });
      } else if (kind < 66) {
        // The search runs again: a random part of the assets listed, some in a second version or
        // in another version only, and some new ones, in a random order.
        what = "search again";
        std::vector<SelectionModel::Row> fresh;
        std::set<std::pair<int, int>> listed;
        std::vector<KUID> kuids;
        for (const SelectionModel::Row& row : model.rows) {
          const int pick = chance(10);
          if (pick < 4) continue;
          KUID kuid = row.kuid;
          if (pick == 9) kuid.version = (kuid.version + 1) % 4;  // only another version
          for (int n = 0; n < (pick == 8 ? 2 : 1); ++n) {
            if (n == 1) kuid.version = (kuid.version + 1) % 4;  // and a second one
            if (listed.insert({kuid.contentid, kuid.version}).second) kuids.push_back(kuid);
          }
        }
        for (int n = chance(4) + (kuids.size() < 12 ? 10 : 0); n > 0; --n) kuids.push_back(newAsset());
        std::shuffle(kuids.begin(), kuids.end(), random);
        std::vector<CContentLabelItem*> items;
        for (const KUID& kuid : kuids) {
          fresh.push_back({nextId++, kuid, 0, false});
          items.push_back(NewRow(fresh.back()));
        }
        list.SetRows(nullptr, std::move(items));
        list.UpdateItemCount();
        model.NewRows(std::move(fresh));
      } else if (kind < 80) {
        // A row removed: chosen, not chosen, the anchor or the current row.
        std::vector<int> candidates;
        const int which = chance(4);
        for (const SelectionModel::Row& row : model.rows) {
          const bool isChosen = model.chosen.count(row.id) != 0;
          if ((which == 0 && isChosen) || (which == 1 && !isChosen) || (which == 2 && row.id == model.anchor) ||
              (which == 3 && row.id == model.current))
            candidates.push_back(row.id);
        }
        if (candidates.empty()) continue;
        const int id = candidates[static_cast<size_t>(chance(static_cast<int>(candidates.size())))];
        what = "remove " + NameOf(id);
        list.RemoveItem(ItemOf(list, id), true);
        list.UpdateItemCount();
        model.Remove(id);
      } else if (kind < 90) {
        // The dependency worker puts a row in below another, on its own thread.
        if (model.rows.empty()) continue;
        const int parent = model.rows[static_cast<size_t>(chance(static_cast<int>(model.rows.size())))].id;
        const SelectionModel::Row row{nextId++, chance(3) == 0 ? model.Find(parent)->kuid : newAsset(), parent,
                                      chance(2) == 0};
        what = "insert " + NameOf(row.id) + " below " + NameOf(parent);
        CContentLabelItem* item = NewRow(row);
        CContentLabelItem* parentItem = ItemOf(list, parent);
        std::thread worker([&] { list.AddItem(item, parentItem, false); });
        worker.join();
        model.InsertBelow(row);
      } else if (kind < 92) {
        // A column hidden or shown again, or the other view: the rows and their choice stay.
        if (chance(2) == 0) {
          what = "hide or show the author column";
          list.ToggleColumn(kColumnAuthor);
        } else {
          viewNow = viewNow == CListCtrlAssets::View::Report ? CListCtrlAssets::View::Icon : CListCtrlAssets::View::Report;
          what = viewNow == CListCtrlAssets::View::Report ? "the report view" : "the thumbnail view";
          list.SetView(viewNow);
          view = list.CurrentView();
          view->setFocus();
          // The view takes the keyboard focus: with no current row, its first row becomes current.
          if (SelectionModel::Position(model.Shown(), model.current) < 0 && !model.Shown().empty())
            model.current = model.Shown().front();
        }
      } else {
        // A row with rows below it collapsed or expanded.
        std::vector<int> parents;
        for (const SelectionModel::Row& row : model.rows)
          if (model.Find(row.parent)) parents.push_back(row.parent);
        if (parents.empty()) continue;
        const int id = parents[static_cast<size_t>(chance(static_cast<int>(parents.size())))];
        what = (model.Find(id)->expanded ? "collapse " : "expand ") + NameOf(id);
        {
          AssetListGuard lock;
          CContentLabelItem* item = ItemOf(list, id);
          item->Expanded = !item->Expanded;
        }
        list.UpdateItemCount();
        model.Toggle(id);
      }
      SCOPED_TRACE("step " + std::to_string(step) + ": " + what);
      Compare(list, model);
    }
  }
};

TEST_F(QtListSelectionModelTest, TheListsSelectionIsTheModelsThroughEveryStepInBothViews) {
  const unsigned seed = testsupport::TestSeed("ZAL_SELECTION_MODEL_SEED", "list selection model");
  const char* many = std::getenv("ZAL_SELECTION_MODEL_STEPS");
  const int steps = many ? std::max(1, std::atoi(many)) : 1500;
  for (const auto view : {CListCtrlAssets::View::Report, CListCtrlAssets::View::Icon}) {
    SCOPED_TRACE(view == CListCtrlAssets::View::Report ? "report view" : "thumbnail view");
    Run(view, seed, steps);
    if (HasFailure()) break;
  }
}

}  // namespace
