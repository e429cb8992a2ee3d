#include "PickListLogic.h"

#include <memory>

#include "app/AppProfile.h"
#include "lists/AssetListControl.h"
#include "lists/AssetListLock.h"
#include "lists/CContentLabelItem.h"
#include "platform/Registry.h"
#include "search/KELAssetFiles.h"
#include "search/KELDependencyQueries.h"
#include "values/KUIDSet.h"

namespace gantrel {

namespace {

std::string RowSection(int i) { return std::string(kPickListSection) + "\\" + std::to_string(i); }

}  // namespace

void SavePickList(const AssetListControl& list) {
  // One replacement of the hive: an exit cut short keeps the old list whole.
  platform::RegBatch batch;
  platform::RegKey profile = nullptr;
  if (platform::RegCreateKey(platform::RegCurrentUser(), AppProfile::ProfileKey().c_str(), platform::RegAccess::Full,
                             &profile) == platform::RegResult::Success) {
    platform::RegDeleteTree(profile, kPickListSection);
    platform::RegCloseKey(profile);
  }
  const int count = list.GetCount();
  for (int i = 0; i < count; ++i)
    if (const CContentLabelItem* row = list.GetItem(i)) row->SaveToRegistry(RowSection(i));
  AppProfile::WriteInt(kPickListSection, "Count", count);
  batch.Commit();
}

int LoadPickList(AssetListControl& list) {
  const int count = AppProfile::GetInt(kPickListSection, "Count", 0);
  int added = 0;
  for (int i = 0; i < count; ++i) {
    const std::string section = RowSection(i);
    // A count larger than the rows written ends at the first row that is not there.
    if (AppProfile::GetString(section.c_str(), "Kuid", "").empty()) break;
    auto row = std::make_unique<CContentLabelItem>();
    row->LoadFromRegistry(section);
    CContentLabelItem* parent = nullptr;
    const std::string parentText = AppProfile::GetString(section.c_str(), "ParentItem", "");
    if (!parentText.empty()) parent = list.FindAnyVersion(KUID(parentText.c_str()));
    row->ParentItem = nullptr;
    AssetListControl::AddOutcome outcome{};
    list.AddItem(row.get(), parent, true, &outcome);
    if (outcome == AssetListControl::AddOutcome::Added) {
      row.release();
      ++added;
    }
  }
  list.UpdateItemCount();
  return added;
}

namespace {

// The assets of the selected rows (or of every row), in row order, read in one hold of the
// list lock: the selection is the rows' own, and a row shown is not the item of that number
// once a row above it is collapsed.
std::vector<KUID> RowAssets(const AssetListControl& list, bool selectedOnly) {
  AssetListGuard lock;
  std::vector<KUID> assets;
  if (selectedOnly) {
    for (const CContentLabelItem* row : list.GetSelectedItems())
      if (row) assets.push_back(row->kuid);
  } else {
    for (int i = 0; const CContentLabelItem* row = list.GetItem(i); ++i) assets.push_back(row->kuid);
  }
  return assets;
}

}  // namespace

std::string JoinKUIDTexts(const AssetListControl& list, bool selectedOnly) {
  std::string text;
  for (const KUID& kuid : RowAssets(list, selectedOnly)) {
    if (kuid.IsNull()) continue;
    if (!text.empty()) text += ',';
    text += kuid.GetString().Text();
  }
  return text;
}

int AddLocalDependencies(AssetListControl& list) {
  const std::vector<KUID> owners = RowAssets(list, true);
  int added = 0;
  for (const KUID& owner : owners) {
    KUIDList dependencies;
    if (!KELGetAssetDependencies(owner, dependencies)) continue;
    KELResolveObsoleteKUIDs(dependencies);
    for (auto it = dependencies.Begin(); it != dependencies.End(); ++it) {
      auto row = std::make_unique<CContentLabelItem>();
      row->SetFromKUID(*it);
      if (row->IsBuiltIn() || !row->IsInstalled()) continue;
      row->UseExtensions = true;
      row->ExtraOptions = 0;
      row->PendingCheck = true;
      AssetListControl::AddOutcome outcome{};
      list.AddItem(row.get(), nullptr, true, &outcome);
      if (outcome == AssetListControl::AddOutcome::Added) {
        row.release();
        ++added;
      }
    }
  }
  list.UpdateItemCount();
  return added;
}

}  // namespace gantrel
