#include "AssetListDrop.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <system_error>

#include "AssetListLock.h"

namespace gantrel {

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The rows a payload names in its list, as they stand now, under the caller's hold of the list
// lock. While the drag runs, the list keeps the rows it dragged as the rows themselves: a row
// that moved meanwhile is found where it is now, and one that left the list is named in `gone`.
// A payload the list keeps no drag for (an older drag's) names rows by number: a row that no
// longer holds that asset is named in `gone` too.
std::vector<CContentLabelItem*> DraggedItems(const AssetListControl& source, const AssetDragPayload& payload,
                                             std::vector<std::string>& gone) {
  const std::vector<AssetListControl::DraggedItem>& kept = source.DraggedItems();
  const bool sameDrag =
      kept.size() == payload.rows.size() &&
      std::equal(kept.begin(), kept.end(), payload.rows.begin(), [](const auto& k, const DraggedRow& r) {
        return k.rowAtStart == r.row && k.kuid == r.kuid;
      });
  std::vector<CContentLabelItem*> items;
  for (size_t i = 0; i < payload.rows.size(); ++i) {
    const DraggedRow& record = payload.rows[i];
    CContentLabelItem* item = nullptr;
    if (sameDrag) {
      const int at = source.PositionOf(kept[i].item);
      item = at >= 0 ? source.GetItem(at) : nullptr;
    } else if (source.IsValidRow(record.row)) {
      item = source.GetRowItem(record.row);
      if (item && !(item->kuid == record.kuid)) item = nullptr;
    }
    if (item) {
      items.push_back(item);
    } else {
      const Brov::PString text = record.kuid.GetString();
      gone.push_back(sameDrag && !kept[i].name.empty() ? kept[i].name : std::string(text.Text() ? text.Text() : ""));
    }
  }
  return items;
}

// Moves the dragged rows behind `target`, under the caller's hold of the list lock; the rows
// moved, in order.
std::vector<CContentLabelItem*> MoveWithinList(AssetListControl& list, const std::vector<CContentLabelItem*>& items,
                                               CContentLabelItem* target) {
  // Every dragged item is found before any moves, as moving changes the rows.
  std::vector<CContentLabelItem*> dragged;
  for (CContentLabelItem* item : items)
    if (item != target) dragged.push_back(item);
  std::vector<CContentLabelItem*> moved;
  CContentLabelItem* after = target;
  for (CContentLabelItem* item : dragged) {
    std::vector<CContentLabelItem*> taken = list.TakeOut(item);
    if (taken.empty()) continue;  // went with a dragged row above it
    if (list.FindAnyVersion(item->kuid)) {
      // Another version stays; this one goes (freed only when the list owns it).
      list.ReleaseTaken(taken);
      continue;
    }
    list.InsertAfter(after, taken);
    after = item;
    moved.push_back(item);
  }
  return moved;
}

// Copies of the dragged rows of another list into `list`, under the caller's hold of the lock.
void CopyFromList(AssetListControl& list, const std::vector<CContentLabelItem*>& items) {
  for (const CContentLabelItem* item : items) {
    if (item->IsBuiltIn()) continue;
    auto* copy = new CContentLabelItem(*item);
    copy->ParentItem = nullptr;  // the parent is a row of the other list
    copy->Expanded = false;
    copy->PendingCheck = true;  // before the row is listed, where its flags change under the lock
    AssetListControl::AddOutcome outcome;
    list.AddItem(copy, nullptr, true, &outcome);
    if (outcome != AssetListControl::AddOutcome::Added) delete copy;
  }
}

// The message of a drop that left out dragged rows that left their list during the drag.
std::string GoneMessage(const std::vector<std::string>& names) {
  std::string text = "These items left their list while they were dragged, and were not dropped:";
  for (const std::string& name : names) text += "\n" + name;
  return text;
}

// A drop of asset rows on `list`. `dropRowNow`, asked under the hold of the list lock that the
// rows are moved or copied in, answers the row dropped on as it stands then: -1 for none (the
// last row is taken), kDropRowGone when the row the user dropped on left the list.
constexpr int kDropRowGone = -2;

DropEffect DropRows(AssetListControl& list, PanelListServices& services, const std::string& bytes,
                    const std::function<int()>& dropRowNow) {
  std::string refusal;
  std::vector<std::string> gone;
  std::vector<CContentLabelItem*> moved;
  bool within = false;
  {
    // One hold for the whole of it: the drop row, the dragged rows and the rows they move
    // behind are found and moved before a worker can move them again.
    AssetListGuard lock;
    int dropRow;
    if (list.GetCount() == 0) {
      list.SetSize(5000, 1000);
      dropRow = 0;
    } else {
      const int under = dropRowNow();
      if (under == kDropRowGone) refusal = "The item dropped on left the list during the drag";
      dropRow = list.IsValidRow(under) ? under : list.GetVisibleCount() - 1;
    }
    const std::vector<int> ownDrag = list.DraggedRows();
    if (refusal.empty() && !ownDrag.empty()) {
      const auto [first, last] = std::minmax_element(ownDrag.begin(), ownDrag.end());
      if (dropRow >= *first && dropRow <= *last) refusal = "An item can't be dropped onto itself";
    }
    AssetDragPayload payload;
    AssetListControl* source = nullptr;
    if (refusal.empty()) {
      if (DecodeAssetDragPayload(bytes, &AssetListControl::IsLiveList, payload))
        source = AssetListControl::FindLiveList(payload.listId);
      if (!source) refusal = "List -- Source control not defined";
    }
    if (refusal.empty()) {
      const std::vector<CContentLabelItem*> items = DraggedItems(*source, payload, gone);
      within = source == &list;
      if (within)
        moved = MoveWithinList(list, items, list.GetRowItem(dropRow));
      else
        CopyFromList(list, items);
    }
  }
  if (!refusal.empty()) {
    services.ShowMessage(refusal, "");
    return DropEffect::None;
  }
  list.UpdateItemCount();
  services.ClearSelection();
  for (CContentLabelItem* item : moved)
    if (const int row = list.RowOfRowItem(item); row >= 0) services.SelectRow(row);
  services.ClearDropHighlight();
  services.PlaySound("DragDrop");
  if (!gone.empty()) services.ShowMessage(GoneMessage(gone), "");
  services.TakeFocus();
  services.PostCheckNewItems();
  services.NotifyPanel(WM_USER + 0x7C, -1);
  return DropEffect::Copy;
}

}  // namespace

DropEffect DragOverEffect(bool hasAssetRows, bool controlHeld) {
  if (!hasAssetRows) return DropEffect::Copy;
  return controlHeld ? DropEffect::Copy : DropEffect::Move;
}

DropEffect DropAssetRows(AssetListControl& list, PanelListServices& services, const std::string& bytes,
                         int rowUnderPoint) {
  return DropRows(list, services, bytes, [rowUnderPoint] { return rowUnderPoint; });
}

DropEffect DropAssetRowsOnShownRow(AssetListControl& list, PanelListServices& services, const std::string& bytes,
                                   int shownRow) {
  return DropRows(list, services, bytes, [&list, shownRow] {
    if (shownRow < 0) return -1;
    const int row = list.RowOfRowItem(list.ShownRowItem(shownRow));
    return row >= 0 ? row : kDropRowGone;
  });
}

DropEffect DropFiles(PanelListServices& services, const std::vector<std::string>& paths) {
  std::vector<std::string> packages;
  std::vector<std::string> folders;
  std::vector<std::string> archives;
  for (const std::string& path : paths) {
    const std::string lower = Lower(path);
    std::error_code error;
    if (EndsWith(lower, ".cdp") || EndsWith(lower, ".cdp2"))
      packages.push_back(path);
    else if (EndsWith(lower, ".zala"))
      archives.push_back(path);
    else if (std::filesystem::is_directory(path, error))
      folders.push_back(path);
  }
  if (!packages.empty()) services.InstallPackages(packages);
  if (!folders.empty()) services.ImportFolders(folders);
  bool opened = false;
  for (const std::string& archive : archives) opened = services.OpenArchive(archive) || opened;
  if (opened) services.RedrawMainSelection();
  services.TakeFocus();
  return DropEffect::Copy;
}

}  // namespace gantrel
