/*
 * Tests KELValidateAsset against a fake validation library that writes down each call and returns
 * whatever the test has set. The fixture installs the fake for the time of a test, makes small
 * asset folders on disk, and then compares the returned value, the sequence of calls and the log.
 * One log serves all rows of the outcome table, so entries of earlier rows are still there when a
 * later one runs.
 */
#include "lifecycle/KELValidateAsset.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "StandInContainer.h"
#include "log/ResultsLog.h"

namespace {

// Records the calls and adds the entries it is told to.
struct FakeValidation : KELValidationLibrary {
  std::vector<std::string> calls;
  int errorsToAdd = 0;
  bool validates = true;
  bool exports = true;
  // Goes up on create and down on destroy, so zero after a check means that the container was
  // given back on that path.
  int liveContainers = 0;
  bool meshesLoaded = true;
  OvelLib::Container* CreateContainer() override {
    ++liveContainers;
    calls.push_back("create");
    return new OvelLib::Container();
  }
  void DestroyContainer(OvelLib::Container* container) override {
    --liveContainers;
    calls.push_back("destroy");
    delete container;
  }
  void SetAssetFolder(const char* archiveName, const char*, const char* configName) override {
    // A null archive name is written as "-", which is what the expected calls show for a plain
    // folder.
    calls.push_back(std::string("folder ") + (archiveName ? archiveName : "-") + " " + configName);
  }
  bool ValidateAsset(const char*, const char* configPath, ResultsLog& log, OvelLib::Container&) override {
    const std::string path(configPath);
    // Only the file name is kept because the folder differs from run to run. For a path without a
    // slash, npos + 1 is 0 and the whole path stays.
    calls.push_back("validate " + path.substr(path.rfind('/') + 1));
    // Added on every call, so the rows that expect success also show that a warning does not fail
    // the check.
    log.AddResult(ResultsLog::kWarning, ObjectRef(), "a warning");
    for (int i = 0; i < errorsToAdd; ++i) log.AddResult(ResultsLog::kError, ObjectRef(), "an error");
    return validates;
  }
  bool ExportContainer(OvelLib::Container&, ResultsLog&) override {
    calls.push_back("export");
    return exports;
  }
  void ReleaseMeshes() override { calls.push_back("release"); }
  void SetMeshesLoaded(bool loaded) override { meshesLoaded = loaded; }
};

struct ValidateTest : ::testing::Test {
  ResourceTest::TempRoot root;
  FakeValidation library;
  ResultsLog log;
  void SetUp() override { KELSetValidationLibrary(&library); }
  // The library is a member of the fixture, so the global pointer must be reset before the fixture
  // is destroyed.
  void TearDown() override { KELSetValidationLibrary(nullptr); }
  // The static counter gives each call its own folder, so no configuration file is left over from
  // an earlier row. An empty list makes an empty folder.
  std::string Folder(const std::vector<const char*>& files) {
    static int counter = 0;
    const std::string folder = root / ("asset" + std::to_string(++counter));
    (void)std::system(("mkdir -p '" + folder + "'").c_str());
    for (const char* file : files) std::ofstream(folder + "/" + file) << "kuid <kuid:1:2>\n";
    return folder;
  }
};

TEST_F(ValidateTest, Outcomes) {
  struct Row {
    const char* label;
    std::vector<const char*> files;
    int errors;
    bool validates;
    bool exports;
    bool expected;
    std::vector<std::string> calls;
  };
  // The order of calls is part of the contract: meshes are released before the container is
  // destroyed, and both happen even when validation or export returns false. Validation returning
  // false skips the export, yet the check still succeeds if no error was logged.
  const Row rows[] = {
      {"both files: config.txt only", {"config.txt", "config.chump"}, 0, true, true, true,
       {"create", "folder - config.txt", "validate config.txt", "export", "release", "destroy"}},
      {"config.chump alone", {"config.chump"}, 0, true, true, true,
       {"create", "folder - config.chump", "validate config.chump", "export", "release", "destroy"}},
      {"errors make it fail", {"config.txt"}, 2, true, true, false,
       {"create", "folder - config.txt", "validate config.txt", "export", "release", "destroy"}},
      {"a check that could not run is not exported", {"config.txt"}, 0, false, true, true,
       {"create", "folder - config.txt", "validate config.txt", "release", "destroy"}},
      // The export's answer counts even when it logged no error.
      {"an export that fails fails the check", {"config.txt"}, 0, true, false, false,
       {"create", "folder - config.txt", "validate config.txt", "export", "release", "destroy"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    library.calls.clear();
    library.errorsToAdd = row.errors;
    library.validates = row.validates;
    library.exports = row.exports;
    // Set to true each time, so the false expected below must come from the check itself.
    library.meshesLoaded = true;
    const std::string folder = Folder(row.files);
    EXPECT_EQ(KELValidateAsset(Brov::PString(""), folder.c_str(), log), row.expected);
    EXPECT_EQ(library.calls, row.calls);
    EXPECT_EQ(library.liveContainers, 0);
    EXPECT_FALSE(library.meshesLoaded);
  }
  // Errors already in the log before the check do not count against it.
  library.errorsToAdd = 0;
  library.validates = true;
  library.exports = true;
  // Makes sure the case is a real one: the two errors of the third row are still in the log.
  EXPECT_GT(log.ErrorCount(), 0);
  EXPECT_TRUE(KELValidateAsset(Brov::PString(""), Folder({"config.txt"}).c_str(), log));
}

TEST_F(ValidateTest, WithoutConfigurationOrLibrary) {
  EXPECT_FALSE(KELValidateAsset(Brov::PString(""), Folder({}).c_str(), log));
  EXPECT_EQ(log.GetEntryCount(), 0u);
  // Without a configuration file the check ends before a container is created, and it logs
  // nothing.
  EXPECT_TRUE(library.calls.empty());

  // The folder now has its configuration, so the false result comes from the absent library alone.
  KELSetValidationLibrary(nullptr);
  EXPECT_FALSE(KELValidateAsset(Brov::PString(""), Folder({"config.txt"}).c_str(), log));
  EXPECT_EQ(log.GetEntryCount(), 0u);
}

}  // namespace
