#pragma once
// A database root for the asset life cycle's tests: an open database over a temporary root with
// user assets below "local", an interface-text table in "data", the KUID generator in that
// root and local user id 1234. The data folders' databases are taken as the program takes them
// and given back at the end, so the next test binds those names under its own root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetDataRoot.h"
#include "DatabaseTestSupport.h"
#include "database/FerroxResourceDatabase.h"
#include "database/KELFolderDatabases.h"
#include "lifecycle/KELAssetLifeCycle.h"
#include "lifecycle/KUIDGenerator.h"
#include "log/ResultsLog.h"
#include "packages/KELDataFolders.h"
#include "properties/FerroxPropertyAssetID.h"

namespace LifeCycleTest {

inline const char* kInterfaceTexts =
    "$kel_installed \"installed %s\"\r\n"
    "$kel_already_installed \"already installed %s\"\r\n"
    "$kel_cloned \"cloned %s as %s\"\r\n"
    "$kel_unreadable_cdp \"cannot read %s\"\r\n";

struct LifeCycleRoot : ::testing::Test {
  ResourceTest::TempRoot root;
  AssetIndex& index = KELGetAssetIndex();
  int32_t savedUser = gLocalUserID.load();

  // Assets below "local" and the interface texts, then the database opened over them.
  void Open(const std::vector<fixtures::AssetFolder>& assets) {
    DatabaseTest::UseOwnIPCNamespace("lifecycle");
    fixtures::MakeAssetDataRoot(root.path, assets);
    fixtures::WriteBytes(root / "data/interfacetext.txt", fixtures::ConfigText({kInterfaceTexts}));
    KUIDGenerator::Reset();
    gLocalUserID.store(1234);
    KELCreateDataFolders(Brov::File::Path(root.path.c_str()));
    DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(root.path));
  }
  void TearDown() override {
    KELCloseDatabase();
    KELReleaseFolderDatabases();
    index.Clear();
    index.SetUnchanged();
    FlushResourceCache();
    DatabaseTest::RemoveIPCNamespaces();
    KUIDGenerator::Reset();
    gLocalUserID.store(savedUser);
  }
  AssetIndexRec* Record(const KUID& kuid) { return index.LookUp(kuid); }
  std::string Path(const std::string& relative) { return root / relative; }
  bool Exists(const std::string& relative) { return DatabaseTest::Exists(root / relative); }
};

// Text, type and context KUID of each entry.
struct Entry {
  int32_t type;
  std::string text;
  KUID context;
};
inline std::vector<Entry> Entries(const ResultsLog& log) {
  std::vector<Entry> out;
  for (uint32_t i = 0; i < log.GetEntryCount(); ++i) {
    ResultsLog::Entry e;
    log.GetEntry(i, e);
    auto* asset = dynamic_cast<FerroxPropertyAssetID*>(e.object.Get());
    out.push_back({e.type, e.text.Text(), asset ? asset->GetKUID() : KUID()});
  }
  return out;
}
// Whether some entry's text starts with the key (keys without a text table entry).
inline bool HasKey(const ResultsLog& log, const std::string& key) {
  for (const Entry& e : Entries(log))
    if (e.text.rfind(key, 0) == 0) return true;
  return false;
}

inline std::string Config(const std::string& kuid, const std::string& name, const std::string& extra = "") {
  std::vector<std::string> lines = {"kuid " + kuid, "kind scenery", "username \"" + name + "\""};
  if (!extra.empty()) lines.push_back(extra);
  return fixtures::ConfigText(lines);
}

}  // namespace LifeCycleTest
