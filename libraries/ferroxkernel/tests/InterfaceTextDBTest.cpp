/*
 * Loads the interface text database from a temporary folder bound to "data" and checks its
 * lookups, its error when no file can be read, and the choice of a file by language code. The
 * database instance, the file name and the folder binding are all global, so tests set the file
 * name before relying on it. DataFolder shuts the database down and removes the binding when a
 * test ends.
 */
#include "text/InterfaceTextDB.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "log/FerroxEx.h"
#include "KernelTestSupport.h"
#include "brov/base/files/File.h"
#include "TempFolder.h"

namespace {

// "data" bound to a fresh folder of this process.
struct DataFolder {
  DataFolder() : path(folder.Path()) {
    Brov::File::Subst(Brov::PString("data"), (path + "/").c_str(), false);
    gInterfaceTextFile = "interfacetext.chump";
  }
  ~DataFolder() {
    // The body runs before the members are destroyed, so the database is closed and the binding
    // removed while the folder object still exists.
    InterfaceTextDB::Shutdown();
    Brov::File::Subst(Brov::PString("data"), nullptr, false);
  }
  void Write(const char* name, const std::string& text) const {
    std::ofstream(path + "/" + name, std::ios::binary) << text;
  }
  // Must stay declared before path: members are initialised in declaration order, and the
  // constructor takes path from this folder.
  testsupport::TempFolder folder{"interfacetext"};
  std::string path;
};

int Count(const FerroxTest::LogCapture& log, const std::string& prefix) {
  int n = 0;
  // Searching backwards from position 0 can match only at the start, so this adds 1 for each
  // message that begins with the prefix.
  for (const auto& m : log.messages()) n += m.text.rfind(prefix, 0) == 0;
  return n;
}

TEST(InterfaceTextDB, FallsBackToTheTextFormAndLooksUp) {
  DataFolder data;
  // Only the text form is written, so loading the compiled file fails and is logged once before
  // the text is read.
  data.Write("interfacetext.txt",
             "$kel_installed \"Installed\"\nvelquin_spec_text {\n  max_speed \"Top speed\"\n}\n"
             "scenario_text {\n  intro \"Hello\"\n}\n");
  FerroxTest::LogCapture log;
  InterfaceTextDB::Init();
  ASSERT_NE(InterfaceTextDB::Get(), nullptr);
  EXPECT_EQ(Count(log, "InterfaceTextDB> failed to load compiled interfacetext file"), 1);
  const InterfaceTextDB& db = *InterfaceTextDB::Get();
  EXPECT_STREQ(db.GetString("$kel_installed", true).Text(), "Installed");
  // The key is stored as max_speed, so spec lookups ignore case and treat a space as an
  // underscore. An unknown spec key comes back as given, while an unknown scenario key gives an
  // empty string.
  EXPECT_STREQ(db.GetSpecText("Max Speed").Text(), "Top speed");
  EXPECT_STREQ(db.GetSpecText("Unknown Key").Text(), "Unknown Key");
  EXPECT_STREQ(db.GetScenarioText("intro").Text(), "Hello");
  EXPECT_EQ(db.GetScenarioText("outro").Length(), 0u);
  EXPECT_EQ(db.GetString("", true).Length(), 0u);

  // Eleven lookups give ten warnings: logging stops after the tenth, but the result stays empty.
  for (int i = 0; i < 11; ++i) EXPECT_EQ(db.GetString("$missing", true).Length(), 0u);
  EXPECT_EQ(Count(log, "InterfaceTextDB::GetString> Tag '$missing' not found in 'interfacetext.chump'"), 10);
}

TEST(InterfaceTextDB, NeitherFormIsFatal) {
  DataFolder data;
  try {
    InterfaceTextDB::Init();
    FAIL() << "no exception";
  } catch (const FerroxEx& e) {
    EXPECT_NE(std::string(e.GetReason()).find("InterfaceTextDB> Unable to read interface file 'interfacetext.chump'"),
              std::string::npos);
  }
}

TEST(InterfaceTextDB, SelectLanguageFile) {
  gInterfaceTextFile = "interfacetext.chump";
  InterfaceTextDB::SelectLanguageFile("de");
  EXPECT_STREQ(gInterfaceTextFile.Text(), "interfaceGerman.chump");
  InterfaceTextDB::SelectLanguageFile("kr");
  EXPECT_STREQ(gInterfaceTextFile.Text(), "interfaceKorean.chump");
  // No file goes with this code, so the Korean name from the call before stays.
  InterfaceTextDB::SelectLanguageFile("NL");
  EXPECT_STREQ(gInterfaceTextFile.Text(), "interfaceKorean.chump");
  // Mixed case is accepted.
  InterfaceTextDB::SelectLanguageFile("Ru");
  EXPECT_STREQ(gInterfaceTextFile.Text(), "interfaceRussian.chump");
}

}  // namespace
