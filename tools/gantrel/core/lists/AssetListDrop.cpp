#include "AssetListDrop.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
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

// The item a dragged record names in its list, when the row still holds that asset.
CContentLabelItem* DraggedItem(const AssetListControl& source, const DraggedRow& record) {
  CContentLabelItem* item = source.IsValidRow(record.row) ? source.GetRowItem(record.row) : nullptr;
  return item && item->kuid == record.kuid ? item : nullptr;
}

void MoveWithinList(AssetListControl& list, PanelListServices& services, const AssetDragPayload& payload,
                    int dropRow) {
  CContentLabelItem* target = list.GetRowItem(dropRow);
  // Every dragged item is found before any moves, as moving changes the rows.
  std::vector<CContentLabelItem*> dragged;
  for (const DraggedRow& record : payload.rows)
    if (CContentLabelItem* item = DraggedItem(list, record); item && item != target) dragged.push_back(item);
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
  list.UpdateItemCount();
  for (CContentLabelItem* item : moved) {
    int index = -1;
    for (int i = 0; i < list.GetCount(); ++i)
      if (list.GetItem(i) == item) index = i;
    const int row = list.ItemIndexToRow(index);
    if (row >= 0) services.SelectRow(row);
  }
}

void CopyFromList(AssetListControl& list, const AssetListControl& source, const AssetDragPayload& payload) {
  std::vector<CContentLabelItem*> copies;
  {
    AssetListGuard lock;
    for (const DraggedRow& record : payload.rows) {
      const CContentLabelItem* item = DraggedItem(source, record);
      if (!item || item->IsBuiltIn()) continue;
      auto* copy = new CContentLabelItem(*item);
      copy->ParentItem = nullptr;  // the parent is a row of the other list
      copy->Expanded = false;
      copy->PendingCheck = true;  // before the row is listed, where its flags change under the lock
      copies.push_back(copy);
    }
  }
  for (CContentLabelItem* copy : copies) {
    AssetListControl::AddOutcome outcome;
    list.AddItem(copy, nullptr, true, &outcome);
    if (outcome != AssetListControl::AddOutcome::Added) delete copy;
  }
  list.UpdateItemCount();
}

}  // namespace

DropEffect DragOverEffect(bool hasAssetRows, bool controlHeld) {
  if (!hasAssetRows) return DropEffect::Copy;
  return controlHeld ? DropEffect::Copy : DropEffect::Move;
}

DropEffect DropAssetRows(AssetListControl& list, PanelListServices& services, const std::string& bytes,
                         int rowUnderPoint) {
  int dropRow;
  if (list.GetCount() == 0) {
    list.SetSize(5000, 1000);
    dropRow = 0;
  } else {
    dropRow = list.IsValidRow(rowUnderPoint) ? rowUnderPoint : list.GetVisibleCount() - 1;
  }
  const std::vector<int>& ownDrag = list.DraggedRows();
  if (!ownDrag.empty()) {
    const auto [first, last] = std::minmax_element(ownDrag.begin(), ownDrag.end());
    if (dropRow >= *first && dropRow <= *last) {
      services.ShowMessage("An item can't be dropped onto itself", "");
      return DropEffect::None;
    }
  }
  AssetDragPayload payload;
  const AssetListControl* source = nullptr;
  if (DecodeAssetDragPayload(bytes, &AssetListControl::IsLiveList, payload))
    source = AssetListControl::FindLiveList(payload.listId);
  if (!source) {
    services.ShowMessage("List -- Source control not defined", "");
    return DropEffect::None;
  }
  services.ClearSelection();
  if (source == &list)
    MoveWithinList(list, services, payload, dropRow);
  else
    CopyFromList(list, *source, payload);
  services.ClearDropHighlight();
  services.PlaySound("DragDrop");
  services.TakeFocus();
  services.PostCheckNewItems();
  services.NotifyPanel(WM_USER + 0x7C, -1);
  return DropEffect::Copy;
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
  for (const std::string& folder : folders) services.ImportFolder(folder);
  bool opened = false;
  for (const std::string& archive : archives) opened = services.OpenArchive(archive) || opened;
  if (opened) services.RedrawMainSelection();
  services.TakeFocus();
  return DropEffect::Copy;
}

}  // namespace gantrel
