#pragma once
// A fixture over the process's asset index with the database closed (the database lock then
// holds nothing): records are filed directly, and the index is emptied before and after.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "database/KELDatabase.h"
#include "search/KELDependencyTable.h"

namespace ResourceTest {

enum Copy { kNoCopy, kLocalCopy, kBuiltInCopy, kEditingCopy };

struct ProcessIndexTest : ::testing::Test {
  AssetIndex& index = KELGetAssetIndex();
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  void Reset() {
    index.Clear();
    index.SetUnchanged();
    index.TakePendingChangeFlags();
  }
  // Files a record with one copy; the index's sorted array is sorted again.
  AssetIndexRec* Add(const KUID& kuid, const char* name, Copy copy = kLocalCopy, const char* categoryClass = "") {
    AssetIndexRec* record = NewRecord(kuid, name, categoryClass);
    const std::string folder = std::string("a") + std::to_string(kuid.contentid);
    if (copy == kLocalCopy) record->localPath = ("local/" + folder).c_str();
    if (copy == kBuiltInCopy) {
      record->originalPath = folder.c_str();
      record->originalArchive = "world/base";
    }
    if (copy == kEditingCopy) record->editingPath = ("editing/" + folder).c_str();
    index.InsertRecord(record);
    index.SortIndex();
    return record;
  }
  void Depends(const KUID& asset, std::initializer_list<KUID> dependencies) {
    KUIDList list;
    for (const KUID& kuid : dependencies) list.Add(kuid);
    index.GetDependencyTable().SetDependencies(asset, list);
  }
  // Forgets that the index changed.
  void Settle() {
    index.SetUnchanged();
    index.TakePendingChangeFlags();
  }
};

inline std::vector<KUID> ToVector(const KUIDList& list) {
  std::vector<KUID> out;
  for (auto it = list.Begin(); it != list.End(); ++it) out.push_back(*it);
  return out;
}

}  // namespace ResourceTest
