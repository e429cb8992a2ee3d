#pragma once
// A fixture for the asset list tests: a registry of its own (GantrelEnv), the process's asset
// index emptied before and after, records filed directly, local time in UTC, and a stand-in
// author directory that counts its questions.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>

#include "GantrelTestEnv.h"
#include "ResourceTestSupport.h"
#include "database/KELDatabase.h"
#include "files/RootPath.h"
#include "index/AssetIndex.h"
#include "lists/CContentLabelItem.h"
#include "search/KELAuthorNames.h"

namespace gantrel_test {

struct CountingAuthors : KELAuthorDirectory {
  std::map<int32_t, std::string> names;
  int questions = 0;
  Brov::PString GetAuthorName(int32_t userId) override {
    ++questions;
    const auto found = names.find(userId);
    if (found != names.end()) return found->second.c_str();
    return ("#" + std::to_string(userId)).c_str();
  }
  int32_t GetUserID(const char*) override { return 0; }
};

class AssetListEnv : public GantrelEnv {
 protected:
  AssetIndex& index = KELGetAssetIndex();
  CountingAuthors authors;

  void SetUp() override {
    GantrelEnv::SetUp();
    Set("TZ", "UTC0");
    tzset();
    std::filesystem::create_directories(root_ / "db");
    KELSetRootPath((root_ / "db").string().append("/").c_str());
    ResetIndex();
    KELSetAuthorDirectory(&authors);
  }
  void TearDown() override {
    KELSetAuthorDirectory(nullptr);
    ResetIndex();
    KELSetRootPath("");
    GantrelEnv::TearDown();
    tzset();
  }
  void ResetIndex() {
    index.Clear();
    index.SetUnchanged();
    index.TakePendingChangeFlags();
  }
  // Files an installed, enabled record.
  AssetIndexRec* Add(const KUID& kuid, const char* name, const char* categoryClass = "") {
    AssetIndexRec* record = ResourceTest::NewRecord(kuid, name, categoryClass);
    record->localPath = ("local/a" + std::to_string(kuid.contentid)).c_str();
    index.InsertRecord(record);
    index.SortIndex();
    return record;
  }
  // Text of one column of an item.
  static std::string Cell(gantrel::CContentLabelItem& item, int columnId) {
    char buffer[2048] = "(untouched)";
    gantrel::ListDisplayInfo request;
    request.text = buffer;
    request.textMax = sizeof buffer;
    item.GetColumnText(request, columnId);
    return buffer;
  }
};

}  // namespace gantrel_test
