// The validation and export entry points and the asset database's interface to the library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Container.h"
#include "DataManager.h"
#include "ErrorHandler.h"
#include "OvelLib.h"
#include "ValidationTestSupport.h"
#include "lifecycle/KELValidateAsset.h"
#include "log/ResultsLog.h"

namespace {

using oveltest::Text;

// The log's entries as "type text".
std::vector<std::string> Entries(const ResultsLog& log) {
  std::vector<std::string> out;
  ResultsLog::Entry entry;
  for (uint32_t i = 0; log.GetEntry(i, entry); ++i) out.push_back(std::to_string(entry.type) + " " + entry.text.Text());
  return out;
}

class EntryPointsTest : public oveltest::ValidationTest {
 protected:
  std::string WriteConfig(const std::string& text) {
    const std::string path = assetFolder + "/config.txt";
    oveltest::WriteFile(path, text);
    return path;
  }
};

// An obsolete child (warning 117) and a child whose element type has no template (error 110):
// the walk fails.
const char* const kFaulty =
    "kind \"thing\"\nferrox-build 2.8\nkuid <kuid:1:2>\nusername \"x\"\nsize 3\noldblock\n{\n}\nbroken\n{\n}\n";
const char* const kClean = "kind \"thing\"\nferrox-build 2.8\nkuid <kuid:1:2>\nusername \"x\"\nsize 3\n";

TEST_F(EntryPointsTest, ANullContainerGivesTheResultAndLogOfASuppliedOne) {
  const std::string path = WriteConfig(kFaulty);
  ResultsLog own, supplied;
  const bool withOwn = OvelLib::ValidateAsset(Brov::PString(""), path.c_str(), &own, nullptr);
  OvelLib::Container container;
  const bool withSupplied = OvelLib::ValidateAsset(Brov::PString(""), path.c_str(), &supplied, &container);
  EXPECT_FALSE(withOwn);
  EXPECT_FALSE(withSupplied);
  EXPECT_EQ(Entries(own), (std::vector<std::string>{"2 m117 oldblock thing", "3 m110 nosuch"}));
  EXPECT_EQ(Entries(own), Entries(supplied));
  // The folder named the database and the asset's folder in it.
  EXPECT_STREQ(fixture.Store().GetDatabaseName().Text(), "editing");
  EXPECT_STREQ(fixture.Store().GetAssetFolder().Text(), "mine");
}

TEST_F(EntryPointsTest, ACleanConfigurationValidatesAndExportsWithoutTouchingTheLog) {
  const std::string path = WriteConfig(kClean);
  ResultsLog log;
  OvelLib::Container container;
  ASSERT_TRUE(OvelLib::ValidateAsset(Brov::PString(""), path.c_str(), &log, &container));
  EXPECT_EQ(log.GetEntryCount(), 0);
  // Warnings left from before do not reach the log of a clean export.
  fixture.Messages().AddWarning("left over");
  EXPECT_TRUE(OvelLib::ExportContainer(&container, &log));
  EXPECT_EQ(log.GetEntryCount(), 0);
  // Notes never reach the log.
  fixture.Messages().Clear();
  fixture.Messages().AddNote("a note");
  fixture.Messages().CopyToLog(log);
  EXPECT_EQ(log.GetEntryCount(), 0);
}

TEST_F(EntryPointsTest, AFailingExportCopiesItsFindings) {
  // A texture description whose image has sides that are no power of two fails the export.
  oveltest::WriteFile(assetFolder + "/wall.texture.txt", "Primary=wall.tga\n");
  // An uncompressed 24-bit TGA of 100 x 64, written byte by byte.
  std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 100, 0, 64, 0, 24, 0};
  tga += std::string(100 * 64 * 3, '\x40');
  oveltest::WriteFile(assetFolder + "/wall.tga", tga);
  const std::string path = WriteConfig(kClean);
  ResultsLog log;
  OvelLib::Container container;
  ASSERT_TRUE(OvelLib::ValidateAsset(Brov::PString(""), path.c_str(), &log, &container));
  EXPECT_FALSE(OvelLib::ExportContainer(&container, &log));
  EXPECT_EQ(Entries(log), (std::vector<std::string>{"3 m190 " + assetFolder + "/wall.tga"}));
}

TEST_F(EntryPointsTest, TheAssetDatabaseReachesTheLibraryOnlyWhileItIsStarted) {
  KELValidationLibrary* link = KELGetValidationLibrary();
  ASSERT_NE(link, nullptr);
  EXPECT_TRUE(link->IsKnownKind("Bridge"));
  EXPECT_FALSE(link->IsKnownKind(""));
  link->SetMeshesLoaded(true);
  EXPECT_TRUE(fixture.Store().HasMeshProblem());
  link->SetMeshesLoaded(false);
  EXPECT_FALSE(fixture.Store().HasMeshProblem());

  // The database's own check runs through it: the findings land in the caller's log.
  WriteConfig(kFaulty);
  ResultsLog log;
  EXPECT_FALSE(KELValidateAsset(Brov::PString(), assetFolder.c_str(), log));
  EXPECT_EQ(Entries(log), (std::vector<std::string>{"2 m117 oldblock thing", "3 m110 nosuch"}));
  std::vector<KELLoadedMesh> meshes;
  link->GetLoadedMeshes(meshes);
  EXPECT_TRUE(meshes.empty());

  OvelLib::Shutdown();
  EXPECT_EQ(KELGetValidationLibrary(), nullptr);
  ResultsLog after;
  EXPECT_FALSE(KELValidateAsset(Brov::PString(), assetFolder.c_str(), after));
  OvelLib::Container container;
  EXPECT_FALSE(OvelLib::ValidateAsset(Brov::PString(""), (assetFolder + "/config.txt").c_str(), &after, &container));
  EXPECT_FALSE(OvelLib::ExportContainer(&container, &after));
  EXPECT_EQ(after.GetEntryCount(), 0);
}

TEST(OvelLibEntryPoints, BeforeInitValidationAndExportAnswerFalse) {
  oveltest::OvelFixture fixture;
  EXPECT_EQ(KELGetValidationLibrary(), nullptr);
  ResultsLog log;
  OvelLib::Container container;
  EXPECT_FALSE(OvelLib::ValidateAsset(Brov::PString(""), "x/config.txt", &log, nullptr));
  EXPECT_FALSE(OvelLib::ExportContainer(&container, &log));
  EXPECT_FALSE(OvelLib::Init((fixture.TemplateFolder() + "/missing").c_str(), {}));
  EXPECT_EQ(KELGetValidationLibrary(), nullptr) << "a failed start installs nothing";
  EXPECT_FALSE(OvelLib::ValidateAsset(Brov::PString(""), "x/config.txt", &log, nullptr));
  EXPECT_EQ(log.GetEntryCount(), 0);
}

}  // namespace
