#pragma once
// A plain model of the user's selection in one asset list, for the model-of-the-user tests: the
// rows in the list's array order (a tree of rows, each a version of an asset), the chosen rows,
// the Shift anchor and the current row, with the rules a user expects of them as the user clicks
// and the rows change below them.
#include "values/KUID.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace gantrel_test {

// The model: the rows in the list's array order, each with its id, its asset version and its parent
// (0: none); the chosen rows, the anchor and the current row by id (0: none).
class SelectionModel {
 public:
  struct Row {
    int id = 0;
    KUID kuid;
    int parent = 0;
    bool expanded = false;
  };
  std::vector<Row> rows;
  std::set<int> chosen;
  // The rows chosen when the anchor was set: a Shift range adds to them.
  std::set<int> base;
  int anchor = 0;
  int current = 0;

  Row* Find(int id) {
    for (Row& row : rows)
      if (row.id == id) return &row;
    return nullptr;
  }

  // The rows shown, in order: a row and, while it is expanded, the rows below it, in array order.
  std::vector<int> Shown() const {
    std::set<int> ids;
    for (const Row& row : rows) ids.insert(row.id);
    std::map<int, std::vector<int>> below;
    std::map<int, bool> expanded;
    std::vector<int> roots;
    for (const Row& row : rows) {
      (ids.count(row.parent) ? below[row.parent] : roots).push_back(row.id);
      expanded[row.id] = row.expanded;
    }
    std::vector<int> shown;
    std::vector<int> stack(roots.rbegin(), roots.rend());
    while (!stack.empty()) {
      const int id = stack.back();
      stack.pop_back();
      shown.push_back(id);
      if (!expanded[id]) continue;
      const std::vector<int>& children = below[id];
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return shown;
  }
  static int Position(const std::vector<int>& shown, int id) {
    const auto at = std::find(shown.begin(), shown.end(), id);
    return id != 0 && at != shown.end() ? static_cast<int>(at - shown.begin()) : -1;
  }

  // ---- the user ----
  // A click on the row of `id` with the modifiers held.
  void ClickWith(int id, bool shift, bool ctrl) {
    if (shift)
      ShiftClick(id, ctrl);
    else if (ctrl)
      CtrlClick(id);
    else
      Click(id);
  }
  void Click(int id) {
    chosen = base = {id};
    anchor = current = id;
  }
  void CtrlClick(int id) {
    if (!chosen.erase(id)) chosen.insert(id);
    anchor = current = id;
    base = chosen;
  }
  void ShiftClick(int id, bool ctrl) {
    const std::vector<int> shown = Shown();
    if (Position(shown, anchor) < 0) {
      anchor = id;
      base = chosen;
    } else if (ctrl) {
      base = chosen;
    }
    const int from = std::min(Position(shown, anchor), Position(shown, id));
    const int to = std::max(Position(shown, anchor), Position(shown, id));
    chosen.clear();
    for (int at = 0; at < static_cast<int>(shown.size()); ++at)
      if ((at >= from && at <= to) || base.count(shown[static_cast<size_t>(at)])) chosen.insert(shown[static_cast<size_t>(at)]);
    current = id;
  }
  void MoveCurrent(int id, bool shift, bool ctrl) {
    if (shift)
      ShiftClick(id, ctrl);
    else if (ctrl)
      current = id;
    else
      Click(id);
  }
  void SelectAll() {
    for (int id : Shown()) chosen.insert(id);
  }
  // The menu's Select None and Invert Selection: a Shift range afterwards covers the rows from the
  // anchor to the click alone.
  void SelectNone() { chosen.clear(), base.clear(); }
  void Invert() {
    std::set<int> rest;
    for (int id : Shown())
      if (!chosen.count(id)) rest.insert(id);
    chosen = std::move(rest);
    base.clear();
  }

  // ---- changes of the rows ----
  // A row put in below a parent (by a worker) goes after the parent and every row below it.
  void InsertBelow(const Row& row) {
    const auto below = [&](const Row& r) {
      for (const Row* up = &r; up && up->parent; up = Find(up->parent))
        if (up->parent == row.parent) return true;
      return false;
    };
    size_t at = 0;
    while (at < rows.size() && rows[at].id != row.parent) ++at;
    if (at < rows.size()) ++at;
    while (at < rows.size() && below(rows[at])) ++at;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(at), row);
  }
  // The rows sorted by `before` (a strict order of two rows): the rows at the top in that order,
  // and each row's rows below it following it, in the same order among themselves.
  void SortBy(const std::function<bool(const Row&, const Row&)>& before) {
    std::map<int, std::vector<Row>> children;
    std::vector<Row> roots;
    for (const Row& row : rows) (Find(row.parent) ? children[row.parent] : roots).push_back(row);
    std::vector<Row> sorted;
    const std::function<void(std::vector<Row>&)> place = [&](std::vector<Row>& level) {
      std::stable_sort(level.begin(), level.end(), before);
      for (const Row& row : level) {
        sorted.push_back(row);
        place(children[row.id]);
      }
    };
    place(roots);
    rows = std::move(sorted);
  }
  // Rows left or were hidden since `before` (the rows shown then): they leave the choice, and the
  // anchor and the current row, when among them, go to the row now where the user saw them: the
  // first row after them still shown, else the last one before them.
  void Settle(const std::vector<int>& before) {
    const std::vector<int> shown = Shown();
    const std::set<int> visible(shown.begin(), shown.end());
    for (std::set<int>* set : {&chosen, &base})
      for (auto it = set->begin(); it != set->end();) it = visible.count(*it) ? std::next(it) : set->erase(it);
    for (int* place : {&anchor, &current}) {
      if (*place == 0 || visible.count(*place)) continue;
      const auto at = std::find(before.begin(), before.end(), *place);
      int taken = 0;
      if (at != before.end()) {
        for (auto next = at + 1; next != before.end() && !taken; ++next)
          if (visible.count(*next)) taken = *next;
        for (auto previous = at; previous != before.begin() && !taken;)
          if (visible.count(*--previous)) taken = *previous;
      }
      *place = taken;
    }
  }
  // The row goes with every row below it.
  void Remove(int id) {
    const std::vector<int> before = Shown();
    std::set<int> gone = {id};
    for (bool grew = true; grew;) {
      grew = false;
      for (const Row& row : rows)
        if (!gone.count(row.id) && gone.count(row.parent) && Find(row.parent)) grew = gone.insert(row.id).second;
    }
    rows.erase(std::remove_if(rows.begin(), rows.end(), [&](const Row& row) { return gone.count(row.id) != 0; }),
               rows.end());
    Settle(before);
  }
  void Toggle(int id) {
    const std::vector<int> before = Shown();
    Find(id)->expanded = !Find(id)->expanded;
    Settle(before);
  }
  // A search run again: new rows. The versions chosen that are listed again stay chosen; a chosen
  // version no longer listed, of an asset none of whose chosen versions is listed, gives its place
  // to the asset's first row. The anchor and the current row go to their version's row, else their
  // asset's first row, else the row now where they stood (the last row past the end). A Shift range
  // afterwards adds to what it added to before the search: the rows chosen before the range, found
  // again the same way (a row that took the place of one of them takes its place there too), and
  // never to the range itself.
  void NewRows(std::vector<Row> fresh) {
    const std::vector<int> shown = Shown();
    std::vector<KUID> kept, keptBase;
    for (int id : shown)
      if (chosen.count(id)) {
        kept.push_back(Find(id)->kuid);
        if (base.count(id)) keptBase.push_back(Find(id)->kuid);
      }
    struct Place {
      KUID kuid = NULLKUID;
      int at = -1;
    } anchorWas, currentWas;
    for (auto [id, place] : {std::pair{anchor, &anchorWas}, std::pair{current, &currentWas}})
      if (Position(shown, id) >= 0) *place = {Find(id)->kuid, Position(shown, id)};
    rows = std::move(fresh);
    const std::vector<int> now = Shown();
    const auto sameAsset = [](const KUID& a, const KUID& b) { return a.userid == b.userid && a.contentid == b.contentid; };
    const auto firstOf = [&](const std::function<bool(const KUID&)>& test) {
      for (int id : now)
        if (test(Find(id)->kuid)) return id;
      return 0;
    };
    const auto in = [](const std::vector<KUID>& kuids, const KUID& kuid) {
      return std::find(kuids.begin(), kuids.end(), kuid) != kuids.end();
    };
    chosen.clear();
    base.clear();
    for (int id : now)
      if (in(kept, Find(id)->kuid)) {
        chosen.insert(id);
        if (in(keptBase, Find(id)->kuid)) base.insert(id);
      }
    for (const KUID& kuid : kept) {
      if (firstOf([&](const KUID& k) { return k == kuid; })) continue;
      bool assetChosen = false;
      for (int id : chosen) assetChosen = assetChosen || sameAsset(Find(id)->kuid, kuid);
      if (assetChosen) continue;
      if (const int id = firstOf([&](const KUID& k) { return sameAsset(k, kuid); })) {
        chosen.insert(id);
        if (in(keptBase, kuid)) base.insert(id);
      }
    }
    for (auto [place, was] : {std::pair{&anchor, anchorWas}, std::pair{&current, currentWas}}) {
      *place = 0;
      if (was.at < 0) continue;
      *place = firstOf([&](const KUID& k) { return k == was.kuid; });
      if (!*place) *place = firstOf([&](const KUID& k) { return sameAsset(k, was.kuid); });
      if (!*place && !now.empty()) *place = now[static_cast<size_t>(std::min<int>(was.at, static_cast<int>(now.size()) - 1))];
    }
  }
};

}  // namespace gantrel_test
