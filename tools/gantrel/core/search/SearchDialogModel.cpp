#include "SearchDialogModel.h"

#include <algorithm>
#include <set>
#include <utility>

#include "HomeViewAccess.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/StringTable.h"
#include "frame/TimerService.h"
#include "panels/HomePanelAccess.h"
#include "commands/CommandInFlight.h"

namespace gantrel {

namespace {

std::string ReplaceAll(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

bool IsDateKind(const std::string& primary) {
  const SearchRowKind* kind = FindRowKind(primary);
  return kind && kind->control == ValueControl::Date;
}

}  // namespace

SearchPanelLayout LayOutSearchPanel(int width, size_t rowCount, int rowHeight, int buttonWidth, int buttonHeight,
                                    int animationSize, int linkWidth, int linkHeight, int smallIcon) {
  constexpr int kGap = 4;
  SearchPanelLayout layout;
  int y = 0;
  for (size_t i = 0; i < rowCount; ++i, y += rowHeight) layout.rows.push_back({0, y, width, y + rowHeight});
  const int top = y + smallIcon;
  const int right = width - kGap;
  layout.apply = {right - buttonWidth, top, right, top + buttonHeight};
  layout.save = layout.apply.Offset(-(buttonWidth + kGap), 0);
  layout.reset = layout.save.Offset(-(buttonWidth + kGap), 0);
  layout.animation = {right - animationSize, layout.apply.bottom + kGap, right, layout.apply.bottom + kGap + animationSize};
  // The link has a line of its own under the animation: beside the buttons it would lie over
  // them in a panel narrower than all of them and it together. It is never wider than the panel.
  const int linkTop = layout.animation.bottom + kGap;
  layout.link = {kGap, linkTop, std::max(kGap, std::min(kGap + linkWidth, right)), linkTop + linkHeight};
  layout.contentHeight = std::max(y + buttonHeight + 4 * smallIcon, layout.link.bottom);
  return layout;
}

SearchDialogModel::SearchDialogModel(CGantrelApp& app, SearchDialogWindow& window, TimerService& timers,
                                     uint32_t windowId)
    : app_(app), window_(window), timers_(timers), windowId_(windowId) {}

SearchDialogModel::~SearchDialogModel() { timers_.KillTimer(windowId_, kAutoApplyTimer); }

std::vector<CFilter> SearchDialogModel::Criteria() const {
  std::vector<CFilter> criteria;
  for (const auto& row : rows_) criteria.push_back(row->Criterion());
  return criteria;
}

SearchRowModel& SearchDialogModel::NewRow() {
  rows_.push_back(std::make_unique<SearchRowModel>());
  SearchRowModel& row = *rows_.back();
  row.SelectPrimary(LoadString(199));
  row.SetChanged([this] { StartAutoApplyTimer(); });
  return row;
}

void SearchDialogModel::AddRow() {
  NewRow();
  Layout();
  StartAutoApplyTimer();
}

void SearchDialogModel::RemoveRow(size_t row) {
  if (row >= rows_.size()) return;
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(row));
  Layout();
  StartAutoApplyTimer();
}

void SearchDialogModel::Layout() {
  if (rows_.empty()) NewRow();
  window_.RowsChanged();
}

void SearchDialogModel::ShowLink(bool show) {
  linkShown_ = show;
  window_.ShowResumeLink(show);
}

// ---- applying ----

void SearchDialogModel::StartAutoApplyTimer() {
  if (suspended_ || AppProfile::GetInt("Settings\\Misc", "DontAutoApplyFilters", 0) == 1) return;
  timers_.KillTimer(windowId_, kAutoApplyTimer);
  timers_.SetTimer(windowId_, kAutoApplyTimer, kAutoApplyMs, [this](uint32_t) { OnTimer(); });
}

void SearchDialogModel::OnTimer() {
  timers_.KillTimer(windowId_, kAutoApplyTimer);
  if (suspended_) return;
  loading_ = false;
  OnApply();
}

void SearchDialogModel::OnApply() {
  if (suspended_) return;
  timers_.KillTimer(windowId_, kAutoApplyTimer);
  loading_ = false;
  ApplyFilter();
  SaveCurrentSearch();
  app_.SetCurrentFilter(LastIndex());
}

void SearchDialogModel::ApplyFilter() {
  window_.StartAnimation();
  window_.SetStatusText(LoadString(355));
  HomeViewAccess* view = app_.GetHomeView();
  HomePanelAccess* panel = app_.GetHomePanel();
  // The search puts back the choice as the list holds it now, read here rather than taken as the
  // selection listener last heard it (a change made with notification off is heard by nobody).
  // A list a search in flight emptied keeps what was read when that search started.
  if (view && mainList_ && !view->IsListBusy()) RememberSelection(*mainList_);
  if (view) {
    view->SetListBusy(true);
    view->EnableSelectionNotify(false);
  }
  window_.PlaySound("Filter Apply");
  if (panel) panel->SetSearchPanelIcon(261);
  if (view) view->EmptyList();
  if (panel) panel->ShowSelectionDetails();
  // A search still pending does not lose this one: the worker runs it after that search. With no
  // worker to run it yet, auto-apply tries again when its timer fires.
  if (view && !view->RequestSearch()) StartAutoApplyTimer();
}

int SearchDialogModel::LastIndex() const { return static_cast<int>(app_.GetFilters().size()) - 1; }

void SearchDialogModel::KeepCurrent(const void* current) {
  const auto& filters = app_.GetFilters();
  int index = LastIndex();
  for (size_t i = 0; i < filters.size(); ++i)
    if (current && filters[i].get() == current) index = static_cast<int>(i);
  if (index != app_.GetCurrentFilter()) app_.SetCurrentFilter(index);
}

void SearchDialogModel::SaveCurrentSearch() {
  auto& filters = app_.GetFilters();
  const int currentIndex = app_.GetCurrentFilter();
  const void* current = currentIndex >= 0 && static_cast<size_t>(currentIndex) < filters.size()
                            ? filters[static_cast<size_t>(currentIndex)].get()
                            : nullptr;
  auto search = std::make_unique<CSearchFilter>(LoadString(129));
  for (const auto& row : rows_) search->criteria.push_back(std::make_unique<CFilter>(row->Criterion()));
  app_.DeleteFilterByName(search->name);
  filters.push_back(std::move(search));
  // Removing an earlier "Current Search" moved the filters after it: the current one is found
  // again by what it is, not by its old place.
  if (currentIndex >= 0) KeepCurrent(current);
}

// ---- buttons ----

void SearchDialogModel::OnSave() {
  // Its name box is a command in flight: a close while it is open cancels it and comes after.
  CommandInFlight::Scope command;
  std::string name;
  if (!window_.RunSaveDialog(name) || name.empty()) return;
  auto filter = std::make_unique<CSearchFilter>(name);
  for (const auto& row : rows_) filter->criteria.push_back(std::make_unique<CFilter>(row->Criterion()));
  app_.DeleteFilterByName(name);
  app_.GetFilters().push_back(std::move(filter));
  LoadFilter(LastIndex());
  ShowLink(false);
}

void SearchDialogModel::OnReset() {
  CommandInFlight::Scope command;
  if (!window_.AskYesNo(LoadString(227))) return;
  ClearRows();
  Layout();
  StartAutoApplyTimer();
  ShowLink(false);
}

void SearchDialogModel::OnResumeLink() {
  ShowLink(false);
  LoadFilter(app_.GetCurrentFilter());
}

// ---- filters ----

void SearchDialogModel::LoadFilter(int index) {
  auto& filters = app_.GetFilters();
  if (index < 0 || static_cast<size_t>(index) >= filters.size() || !filters[static_cast<size_t>(index)]) return;
  suspended_ = true;
  HomeViewAccess* view = app_.GetHomeView();
  if (view) view->EnableSelectionNotify(false);
  ClearRows();
  const std::string userId = CGantrelApp::GetUserIdText();
  for (const auto& criterion : filters[static_cast<size_t>(index)]->criteria) {
    if (!criterion) continue;
    SearchRowModel& row = NewRow();
    row.SetNot(criterion->isNot);
    row.SelectPrimary(criterion->primary);
    row.ChooseListValue(criterion->secondary);
    if (row.Control() == ValueControl::Text) row.SetText(criterion->secondary);
    std::string value = criterion->secondary;
    if (IsDateKind(criterion->primary)) {
      RowDate date;
      if (!value.empty()) {
        if (ParseRowDate(value, date)) row.SetDate(date);
      } else {
        row.SetDate(TodayLocal());
        value = FormatRowDate(row.Date());
      }
    }
    value = ReplaceAll(value, "{mykuid}", userId);
    if (row.Control() == ValueControl::Text) row.SetText(value);
    row.KeepValue(value);
    row.SetNot(criterion->isNot && row.NotEnabled());
  }
  app_.SetCurrentFilter(index);
  Layout();
  suspended_ = false;
  ApplyFilter();
  SaveCurrentSearch();
  if (view) view->RebuildFilterTabs(false);
}

void SearchDialogModel::SearchByKUID(const std::string& text) {
  suspended_ = true;
  ClearRows();
  Layout();
  ShowLink(true);
  SearchRowModel& row = Row(0);
  row.SelectPrimary(LoadString(205));
  row.SetText(text);
  row.SetNot(false);
  suspended_ = false;
  Layout();
  ApplyFilter();
  app_.SetCurrentFilter(LastIndex());
}

// ---- selection memory ----

void SearchDialogModel::RememberSelection(const MainListSelection& list) { remembered_ = list.Remember(); }

void SearchDialogModel::RestoreSelection(MainListSelection& list) {
  HomeViewAccess* view = app_.GetHomeView();
  if (view) view->EnableSelectionNotify(false);
  // The list puts back exactly the versions chosen that are listed again (another version of an
  // asset only where none of its chosen versions is), and the focus by the same rule.
  const MainListSelection::Restored restored = list.Restore(remembered_);
  if (remembered_.current.IsNull()) {
    if (restored.last >= 0) list.EnsureVisible(restored.last);
    if (restored.first >= 0) list.EnsureVisible(restored.first);
  } else if (restored.current >= 0) {
    list.EnsureVisible(restored.current);
  }
  if (view) {
    view->EnableSelectionNotify(true);
    if (loading_) view->FocusList();
  }
  if (HomePanelAccess* panel = app_.GetHomePanel()) panel->ShowSelectionDetails();
}

}  // namespace gantrel
