// Start-up and shutdown of the application object: the orders, the early ends and what they
// leave, the simulator's detection, the installation check and the relaunch.
#include "AppStartupSupport.h"
#include "Wait.h"
#include "app/AppProfile.h"
#include "app/StringTable.h"
#include "app/WindowsLauncher.h"

#include "NetworkSettings.h"
#include "files/ProductRegistry.h"
#include "lifecycle/KUIDGenerator.h"
#include "log/LogChannel.h"
#include "platform/CodePage.h"
#include "text/InterfaceTextDB.h"
#include "values/VersionData.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <set>
#include <sys/types.h>

namespace {

using gantrel::CGantrelApp;
using gantrel_test::AppStartupTest;
using gantrel_test::MessageBoxes;
using Steps = std::vector<std::string>;
namespace fs = std::filesystem;

// The recorded list mixes two sources: numbered entries come from the step trace, and names such
// as "StartEngine" from the outside services. Kept in one list, they show in which step each
// service is called.
TEST_F(AppStartupTest, FullStartAndExitRunEveryStepInOrder) {
  // The network values have to be in the profile before InitInstance, because step 21 reads them.
  // Below, the timeout of 5 seconds comes from here, while the values not written keep their
  // defaults, such as 60 seconds for the I/O timeout.
  gantrel::AppProfile::WriteInt("Settings\\Network", "ConnectTimeout", 5);
  gantrel::AppProfile::WriteString("Settings\\Network", "CommunityHost", "127.0.0.1:8080");
  ASSERT_TRUE(app_->InitInstance());
  const std::string sim = simulator_.string();
  const std::string data = program_.string() + "/";
  const Steps start = {"1 profile", "2 system defaults", "3 caption height", "4 data folder",
                       "5 product and locale", "6 interface texts", "7 data folder check", "8 arguments",
                       "9 noupdate", "10 reset settings", "11 path information", "12 single instance",
                       "CheckSingleInstance", "13 asset list lock", "14 user settings", "15 installation check",
                       "16 sound events", "17 toolkit", "StartToolkit", "18 filters", "19 random seed",
                       "20 product data", "21 network", "22 engine",
                       "StartEngine -render=OpenGL -hidewindow -LogFile=\"ZalvoryLog.txt\"", "StartRenderKernel",
                       "23 validation library", "StartValidation " + data + "OvelData", "24 internet cache",
                       "OpenInternetCache " + sim + "/cache/internet", "25 log-in", "26 main frame", "LoadFrame",
                       "RestoreLayout", "InstallMenus", "27 hide and share", "Hide", "28 request", "29 focus",
                       "FocusAssetList"};
  EXPECT_EQ(calls_, start);
  EXPECT_EQ(app_->GetDataFolder(), data);
  EXPECT_EQ(app_->GetProductPath(), sim);
  EXPECT_EQ(app_->GetProductLanguage(), "PL");
  EXPECT_EQ(app_->GetCaptionHeight(), 25);
  EXPECT_EQ(platform::GetCodePage(), 1250u);
  EXPECT_STREQ(gInterfaceTextFile, "InterfacePolish.chump");
  EXPECT_NE(app_->GetMainFrame(), nullptr);
  EXPECT_EQ(gantrel::AppProfile::GetInt("Filters", "FilterCount", -1), -1);  // read, not written yet
  EXPECT_STREQ(static_cast<const char*>(YWGetProductName()), "Korv Zalvory Plus");
  EXPECT_EQ(YWGetProductBuildNumber(), 201);
  EXPECT_EQ(YWGetProductVersionNumber(), 2.0f);
  const NetworkSettings network = GetNetworkSettings();
  EXPECT_EQ(network.connectTimeoutSeconds, 5);
  EXPECT_EQ(network.ioTimeoutSeconds, 60);
  EXPECT_EQ(network.communityProductionHost, "127.0.0.1:8080");
  EXPECT_EQ(network.communityTestHost, "");
  EXPECT_EQ(network.caFile, "");

  // The start's entries are dropped so that the exit's order is compared by itself.
  calls_.clear();
  EXPECT_EQ(app_->ExitInstance(), 0);
  // The frame goes first, while everything its views use still exists. The validation library
  // stops before the engine, because its preview scene hangs in the scene graph of the kernel that
  // StopEngine ends.
  const Steps exit = {"frame destroyed", "exit 1 user settings", "exit 2 user-id query", "exit 3 internet cache",
                      "CloseInternetCache", "exit 4 network", "exit 5 validation library", "StopValidation",
                      "exit 6 resource cache", "exit 7 engine", "StopEngine", "exit 8 menu hook", "RemoveMenuHook",
                      "exit 9 filters", "exit 10 product list"};
  EXPECT_EQ(calls_, exit);
  EXPECT_EQ(app_->GetMainFrame(), nullptr);
  EXPECT_EQ(gantrel::AppProfile::GetInt("Filters", "FilterCount", -1), 12);  // the built-in filters
}

// Registering "main" again replaces the Polish entry the other tests start with, so the code page
// becomes 1252 instead of 1250 and the general text file is used.
TEST_F(AppStartupTest, UnitedStatesKeepTheWesternCodePage) {
  AddProduct("main", "3000", simulator_.string(), "US");
  ASSERT_TRUE(app_->InitInstance());
  EXPECT_EQ(platform::GetCodePage(), 1252u);
  EXPECT_STREQ(gInterfaceTextFile, "interfacetext.chump");
}

// Each early end answers false at its step, and exit skips what start-up did not make; the
// user settings and filters go back only when start-up read them.
TEST_F(AppStartupTest, EarlyEndsStopAtTheirStepAndExitSkipsTheRest) {
  // Whether the settings were written is judged by comparing this file with its first content, so
  // that content is kept for the whole table.
  const fs::path userd = simulator_ / "Settings/userd.txt";
  const std::string before = gantrel_test::ReadFile(userd);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<void(AppStartupTest&)> arrange;
    const char* lastStep;
    bool settingsWritten;
    bool filtersWritten;
    Steps exitCalls;  // outside services called at exit
  };
  auto& self = *this;
  // The arranging functions receive the fixture as a parameter and run after it has been reset, so
  // each changes only its own round. The cancelled check ends after the user settings step and
  // still writes nothing back, while the toolkit's failure writes the settings but not the
  // filters, which come one step later.
  const Case cases[] = {
      {"reset", {"-RESETALLSETTINGS"}, nullptr, "10 reset settings", false, false, {}},
      {"path", {"-showpathinformation"}, nullptr, "11 path information", false, false, {}},
      {"second", {}, [](AppStartupTest& t) { t.system_.firstInstance = false; }, "CheckSingleInstance", false, false, {}},
      {"cancel", {}, nullptr, "15 installation check", false, false, {}},
      {"toolkit", {}, [](AppStartupTest& t) { t.system_.toolkit = false; }, "StartToolkit", true, false, {}},
      {"frame", {}, [](AppStartupTest& t) { t.frameMade_ = false; }, "26 main frame", true, true,
       {"CloseInternetCache", "StopValidation", "StopEngine"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.clear();
    MessageBoxes().clear();
    // An earlier round may have rewritten the settings file and the filters; both return to their
    // first state, or the checks at the end of this round would see the older writes.
    Touch(userd, before);
    gantrel::AppProfile::DeleteProfile();
    // A new recorder undoes what the last round arranged, such as a refused toolkit. It also loses
    // its folders, which are therefore set again.
    system_ = gantrel_test::RecordingSystem(&calls_);
    system_.cwd = program_.string();
    system_.exe = (root_ / "elsewhere/zal").string();
    frameMade_ = true;
    std::error_code ec;
    fs::remove(simulator_ / "bin/ferrox.exe", ec);
    Touch(simulator_ / "bin/ferrox.exe");
    // With the simulator's program gone, the installation check asks; the recording message box
    // answers 1, which is not Retry, and the start ends there.
    if (std::string(c.name) == "cancel") fs::remove(simulator_ / "bin/ferrox.exe");
    else if (c.arrange) c.arrange(self);
    app_ = std::make_unique<CGantrelApp>();
    app_->SetSystem(&system_);
    app_->SetStepTrace([this](const std::string& step) { calls_.push_back(step); });
    app_->SetArguments(c.args);
    gantrel::AppProfile::WriteInt("Settings", "Marker", 1);

    EXPECT_FALSE(app_->InitInstance());
    ASSERT_FALSE(calls_.empty());
    EXPECT_EQ(calls_.back(), c.lastStep);
    calls_.clear();
    // Exit is called although the start failed, as it has to cope with whatever part of the start
    // was reached.
    app_->ExitInstance();
    Steps outside;
    // Step traces begin with a digit or with "exit", and anything else is taken for a call to an
    // outside service. "frame destroyed" would pass this filter too, but no round gets as far as
    // making a frame.
    for (const std::string& call : calls_)
      if (!call.empty() && !std::isdigit(static_cast<unsigned char>(call[0])) && call.rfind("exit", 0) != 0)
        outside.push_back(call);
    EXPECT_EQ(outside, c.exitCalls);
    EXPECT_EQ(gantrel_test::ReadFile(userd) != before, c.settingsWritten);
    EXPECT_EQ(gantrel::AppProfile::GetInt("Filters", "FilterCount", -1) != -1, c.filtersWritten);
    // A second instance writes nothing at exit at all.
    if (std::string(c.name) == "second") {
      // This is stricter than the comparison above, which leaves the step traces out: here not
      // even a step of the exit may appear.
      EXPECT_TRUE(calls_.empty());
    }
  }
}

TEST_F(AppStartupTest, SwitchesAndTheirTexts) {
  // "-resetallsettings" deletes the profile with everything below it.
  gantrel::AppProfile::WriteInt("Settings\\Deep\\Deeper", "Value", 7);
  // The switch is written in mixed case here and in capitals in the table of early ends; both
  // spellings work.
  app_->SetArguments({"-ResetAllSettings"});
  EXPECT_FALSE(app_->InitInstance());
  EXPECT_EQ(Default(platform::RegCurrentUser(), gantrel::AppProfile::ProfileKey()), "<missing>");

  // "-showpathinformation" shows the current folder, language and simulator path.
  CGantrelApp info;
  info.SetSystem(&system_);
  // Quotes around a switch are not part of it, so this is recognised like the plain form.
  info.SetArguments({"\"-showpathinformation\""});
  EXPECT_FALSE(info.InitInstance());
  ASSERT_EQ(MessageBoxes().size(), 1u);
  EXPECT_EQ(MessageBoxes()[0].caption, "ZAL Path Information");
  EXPECT_EQ(MessageBoxes()[0].text, "Current Path: " + program_.string() + "\nFerrox Language: PL\nFerrox Path: " +
                                        simulator_.string() + "\n");
  EXPECT_EQ(MessageBoxes()[0].style, platform::mb::IconInformation);

  // Without the program's data in the current folder the executable's folder is used, and the
  // path information names the executable.
  MessageBoxes().clear();
  MakeProgramData(root_ / "elsewhere");
  // The current folder has no program data now, so the search has to move on to the folder of the
  // executable, where the data was just made.
  system_.cwd = (root_ / "empty").string();
  CGantrelApp moved;
  moved.SetSystem(&system_);
  moved.SetArguments({"-showpathinformation"});
  EXPECT_FALSE(moved.InitInstance());
  EXPECT_EQ(moved.GetDataFolder(), (root_ / "elsewhere").string() + "/");
  ASSERT_EQ(MessageBoxes().size(), 1u);
  // A search that may match only at position 0 tests how the text begins; the lines after the path
  // are not compared again.
  EXPECT_EQ(MessageBoxes()[0].text.rfind("Current Path: " + system_.exe + "\n", 0), 0u);
}

// The switch counts only when it is the sole argument and in lower case. The other forms don't
// stop the start either; they just leave the flag off.
TEST_F(AppStartupTest, NoUpdateIsOnlyTheWholeLowerCaseText) {
  const struct {
    std::vector<std::string> args;
    bool noUpdate;
  } cases[] = {{{"noupdate"}, true}, {{"NOUPDATE"}, false}, {{"noupdate", "x"}, false}, {{}, false}};
  for (const auto& c : cases) {
    CGantrelApp app;
    app.SetSystem(&system_);
    app.SetArguments(c.args);
    ASSERT_TRUE(app.InitInstance());
    EXPECT_EQ(app.IsNoUpdate(), c.noUpdate) << (c.args.empty() ? "" : c.args[0]);
    // Each round ends its application completely, because the engine, the network settings and the
    // locale are not private to one object.
    app.ExitInstance();
  }
}

TEST_F(AppStartupTest, InterfaceTextFileByLanguage) {
  const struct {
    const char* language;
    const char* file;
  } cases[] = {{"de", "InterfaceGerman.chump"},   {"FR", "InterfaceFrench.chump"}, {"It", "InterfaceItalian.chump"},
               {"PL", "InterfacePolish.chump"},   {"CZ", "InterfaceCzech.chump"},  {"ES", "InterfaceSpanish.chump"},
               {"CN", "InterfaceChinese.chump"},  {"RU", "interfacetext.chump"},   {"US", "interfacetext.chump"},
               {"", "interfacetext.chump"}};
  for (const auto& c : cases) {
    AddProduct("main", "3000", simulator_.string(), c.language);
    CGantrelApp app;
    app.SetSystem(&system_);
    // This switch ends the start at step 11, after the text file was chosen in step 6, so the
    // engine and the frame are not needed. The start answers false for that reason, and its result
    // is left unchecked.
    app.SetArguments({"-showpathinformation"});
    app.InitInstance();
    EXPECT_STREQ(gInterfaceTextFile, c.file) << c.language;
  }
}

// Registered builds are compared as numbers, and only a greater one replaces the best so far: 2500
// loses to 3000, and a second 3000 does not displace the first.
TEST_F(AppStartupTest, FindProductTakesTheNewestBuild) {
  std::string path, language;
  AddProduct("b", "2500", "/old", "DE");
  EXPECT_TRUE(app_->FindProduct(path, language));
  EXPECT_EQ(path, simulator_.string());  // "main", build 3000
  EXPECT_EQ(language, "PL");
  AddProduct("z", "3000", "/same", "FR");  // equal build: the first listed ("main") stays
  EXPECT_TRUE(app_->FindProduct(path, language));
  EXPECT_EQ(path, simulator_.string());

  platform::RegDeleteTree(platform::RegLocalMachine(), kProductsRootKey);
  // A build of 0 doesn't count as a product. Both texts still hold the simulator's values from the
  // calls above, so finding them empty shows that a failed search clears them.
  AddProduct("zero", "0", "/zero", "US");
  EXPECT_FALSE(app_->FindProduct(path, language));
  EXPECT_EQ(path, "");
  EXPECT_EQ(language, "");
  platform::RegDeleteTree(platform::RegLocalMachine(), kProductsRootKey);
  // The path is already empty after the last search, so it gets a value again to show that an
  // empty registry clears it too.
  path = "x";
  EXPECT_FALSE(app_->FindProduct(path, language));
  EXPECT_EQ(path, "");
}

// One call sets several things at once: the product path, the selected install path, the language
// and the build path of the id generator. The language is registered in lower case and still
// recognised.
TEST_F(AppStartupTest, DetectProductSelectsLocaleAndKUIDGenerator) {
  AddProduct("main", "3000", simulator_.string(), "de");
  app_->DetectProduct();
  EXPECT_EQ(app_->GetProductPath(), simulator_.string());
  EXPECT_STREQ(GetSelectedInstallPath(), simulator_.string().c_str());
  EXPECT_EQ(GetLanguagePrimaryId(), 7);  // German
  Brov::File::Path root;
  KUIDGenerator::GetFerroxBuildPath(root);
  EXPECT_STREQ(root.Text(), simulator_.string().c_str());
  // The generator is shared by the whole process and would otherwise keep a path below this test's
  // temporary folder.
  KUIDGenerator::Reset();
}

// The installation check: silent gives the first missing one; otherwise its message with
// Retry and Cancel, until the file is there.
int gRetries = 0;
// The presenter is installed as a plain function and can't carry data of its own, so the file to
// create and the number of calls are kept in globals.
std::filesystem::path gAppears;
int RetryOnceAfterTheFileAppears(const char* text, const char* caption, uint32_t style) {
  MessageBoxes().push_back({text, caption, style});
  // The first call creates the file and answers Retry, so the next check can pass. A further call
  // answers Cancel, which ends the check instead of asking without end.
  if (gRetries++ == 0) {
    std::filesystem::create_directories(gAppears.parent_path());
    std::ofstream(gAppears) << "x";
    return platform::mb::IdRetry;
  }
  return platform::mb::IdCancel;
}

TEST_F(AppStartupTest, CheckInstallationNamesTheFirstMissingFile) {
  // InitInstance isn't run here, so the test itself provides what the check depends on: the data
  // folder and the detected product.
  app_->SetDataFolder(program_.string());
  AddProduct("main", "3000", simulator_.string(), "US");
  app_->DetectProduct();
  const struct {
    const char* remove;
    int result;
    const char* message;
  } cases[] = {{"program/zaldata/details_nopreview.bmp", 1, "ZALData directory could not be found. Please ensure it is in the same directory as this executable."},
               {"program/OvelData/logo.jpg", 2, "OvelData directory could not be found. Please ensure it is in the same directory as this executable."},
               {"sim/bin/ferrox.exe", 3, "Ferrox installation could not be found. Please ensure that you have run Ferrox at least once."},
               {nullptr, 0, nullptr}};
  for (const auto& c : cases) {
    // The files removed in the last round are made again, so exactly one is missing at a time and
    // the result number can be tied to it.
    MakeProgramData(program_);
    Touch(simulator_ / "bin/ferrox.exe");
    if (c.remove) fs::remove(root_ / c.remove);
    MessageBoxes().clear();
    // The silent form reports the same number as the asking one but shows no box, which the next
    // line confirms before the asking form runs.
    EXPECT_EQ(app_->CheckInstallation(true), c.result);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(app_->CheckInstallation(false), c.result);  // the recorder answers neither Retry
    if (c.message) {
      ASSERT_EQ(MessageBoxes().size(), 1u);
      EXPECT_EQ(MessageBoxes()[0].text, c.message);
      EXPECT_EQ(MessageBoxes()[0].caption, "");
      EXPECT_EQ(MessageBoxes()[0].style, platform::mb::RetryCancel | platform::mb::IconExclamation);
    }
  }
  // Retry after the file appeared passes.
  fs::remove(program_ / "OvelData/logo.jpg");
  gRetries = 0;
  gAppears = program_ / "OvelData/logo.jpg";
  MessageBoxes().clear();
  platform::SetMessageBoxPresenter(&RetryOnceAfterTheFileAppears);
  EXPECT_EQ(app_->CheckInstallation(false), 0);
  // One box means that the second pass found the file and went through without asking again.
  EXPECT_EQ(MessageBoxes().size(), 1u);
  // Nobody to answer (no display): the box's Retry default does not ask again.
  fs::remove(program_ / "OvelData/logo.jpg");
  gRetries = 1;
  // The presenter set below answers Retry each time. If that answer were followed although nobody
  // can be asked, the check would repeat for ever; instead it returns the number of the missing
  // file.
  system_.canAsk = false;
  platform::SetMessageBoxPresenter([](const char*, const char*, uint32_t) { return platform::mb::IdRetry; });
  EXPECT_EQ(app_->CheckInstallation(false), 2);
}

std::mutex gLogLock;
std::vector<std::string> gLog;
void CollectLog(const char*, int, const char* text) {
  // The lock keeps lines whole when several threads log at the same time.
  std::lock_guard<std::mutex> guard(gLogLock);
  gLog.emplace_back(text);
}

TEST_F(AppStartupTest, PathsTooLongForTheEngineCountAsMissing) {
  // A data folder deep enough that the joined file name passes 259 characters.
  fs::path deep = root_;
  while (deep.string().size() < 240) deep /= "deeper-folder";
  // The files do exist, so a result of 1 can only come from the length. The loop stops at 240
  // characters or more, and "/zaldata/details_nopreview.bmp" adds 30, which makes at least 270 and
  // passes the limit of 259.
  MakeProgramData(deep);
  gLog.clear();
  const Ferrox::LogChannelHook previous = Ferrox::SetLogChannelHook(&CollectLog);
  app_->SetDataFolder(deep.string());
  EXPECT_EQ(app_->CheckInstallation(true), 1);
  // The earlier hook goes back before the assertion below, which would leave the test at once on
  // failure and keep the collecting hook installed.
  Ferrox::SetLogChannelHook(previous);
  ASSERT_FALSE(gLog.empty());
  EXPECT_NE(gLog.back().find(deep.string() + "/zaldata/details_nopreview.bmp"), std::string::npos);
  EXPECT_NE(gLog.back().find("too long"), std::string::npos);
}

// The launcher stand-in writes its arguments and working folder to a file.
class Relaunch : public AppStartupTest {
 protected:
  void SetUp() override {
    AppStartupTest::SetUp();
    out_ = root_ / "launched.txt";
    // The blank in the folder's name makes the quotes in the launcher setting necessary; without
    // them the path would be split in two.
    launcher_ = root_ / "launcher dir/launch.sh";
    // The script writes to a second file and renames it when finished. The output therefore
    // appears complete or not at all, and waiting for its existence is enough.
    WriteLauncher("{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"" + out_.string() + ".tmp\"\nmv \"" +
                  out_.string() + ".tmp\" \"" + out_.string() + "\"\n");
    gantrel::AppProfile::WriteString("Settings\\Launch", "WindowsLauncher", "\"" + launcher_.string() + "\" --quiet");
  }
  void WriteLauncher(const std::string& body) {
    Touch(launcher_, "#!/bin/sh\n" + body);
    // The script is started as a program, which needs the execute permission that a newly written
    // text file lacks.
    fs::permissions(launcher_, fs::perms::owner_all);
  }
  std::string WaitForOutput() {
    // The launcher runs on its own after the exit returned, so its output may come later. If it
    // never comes, the file reads as empty and the comparison fails.
    testsupport::WaitUntil([&] { return fs::exists(out_); });
    return gantrel_test::ReadFile(out_);
  }
  fs::path out_, launcher_;
};

// Relaunching starts the first simulator program of the known names found in the simulator's
// folder, through the launcher and in that folder, with the relaunch's arguments split as
// Windows programs split theirs and "-zal" after them. A second instance, which ends at
// start-up, still relaunches, and that is all its exit does.
struct RelaunchCase {
  const char* name;
  std::vector<const char*> programs;  // made in the simulator's folder
  bool firstInstance;
  const char* arguments;
  const char* started;             // the program the launcher is given
  std::vector<const char*> words;  // the program's arguments
};

class RelaunchOf : public Relaunch, public testing::WithParamInterface<RelaunchCase> {};

TEST_P(RelaunchOf, TheFirstKnownProgramWithTheSplitArgumentsInTheSimulatorFolder) {
  const RelaunchCase& c = GetParam();
  for (const char* program : c.programs) Touch(simulator_ / program);
  system_.firstInstance = c.firstInstance;
  // A second instance answers false here, and the relaunch is set all the same.
  EXPECT_EQ(app_->InitInstance(), c.firstInstance);
  app_->SetRelaunch(c.arguments);
  calls_.clear();
  app_->ExitInstance();
  ASSERT_FALSE(calls_.empty());
  // The relaunch is the last step, after the exit has finished its other work, so the new program
  // doesn't run beside an engine that is still being stopped.
  EXPECT_EQ(calls_.back(), "exit relaunch");
  if (!c.firstInstance) {
    EXPECT_EQ(calls_, Steps{"exit relaunch"});
  }
  // The lines follow the script's order: the working folder, the launcher's own argument from the
  // setting, the program's full path, and then the words for the program.
  std::string expected = simulator_.string() + "\n[--quiet]\n[" + (simulator_ / c.started).string() + "]\n";
  for (const char* word : c.words) expected += "[" + std::string(word) + "]\n";
  EXPECT_EQ(WaitForOutput(), expected);
}

// The "-zal" glued to the first argument stays part of that word, and a separate "-zal" is still
// added at the end. With empty arguments, that added word is the only one.
const RelaunchCase kRelaunchCases[] = {
    {"FirstInstance", {"QRL2006.exe", "korv.exe"}, true, "-driver=<kuid:123:456>-zal \"two words\"", "QRL2006.exe",
     {"-driver=<kuid:123:456>-zal", "two words", "-zal"}},
    {"SecondInstanceWithKorvTheLastChoice", {"Korv.exe"}, false, "", "Korv.exe", {"-zal"}},
};
// The names become part of the test names, where GoogleTest allows no blanks or punctuation, so
// they are written as one word.
INSTANTIATE_TEST_SUITE_P(Cases, RelaunchOf, testing::ValuesIn(kRelaunchCases),
                         [](const testing::TestParamInfo<RelaunchCase>& info) { return std::string(info.param.name); });

// The children this process started and has not reaped yet, over all its threads.
std::set<pid_t> Children() {
  std::set<pid_t> children;
  std::error_code error;
  // Linux lists children per thread, so the folders of all threads are read. With the error code,
  // an unreadable folder gives an empty set rather than an exception.
  for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task", error)) {
    std::ifstream in(task.path() / "children");
    pid_t pid;
    while (in >> pid) children.insert(pid);
  }
  return children;
}

TEST_F(Relaunch, WithoutAProgramNothingStartsAndTheLogSaysSo) {
  // Without this folder both snapshots would be empty, and the test would pass without having
  // looked at anything.
  ASSERT_TRUE(fs::exists("/proc/self/task"));
  // A launcher that stays until the test lets it go (or half a minute passed): anything
  // started during the exit is still this process's child when the exit returns.
  const fs::path release = root_ / "release";
  // The loop waits at most 3000 * 0.01 s = 30 s, so a launcher started by mistake ends even if the
  // test breaks off before making the release file.
  WriteLauncher("i=0\nwhile [ ! -e \"" + release.string() + "\" ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done\n");
  gLog.clear();
  const Ferrox::LogChannelHook previous = Ferrox::SetLogChannelHook(&CollectLog);
  ASSERT_TRUE(app_->InitInstance());
  app_->SetRelaunch("-x");
  // Children that already existed before the exit must not be blamed on it, so only the difference
  // between the two snapshots counts.
  const std::set<pid_t> before = Children();
  app_->ExitInstance();
  const std::set<pid_t> after = Children();
  // The release comes before the checks, so that a launcher that did start is let go whatever they
  // find.
  Touch(release);
  Ferrox::SetLogChannelHook(previous);
  bool logged = false;
  for (const std::string& line : gLog) logged = logged || line.find("no simulator program") != std::string::npos;
  EXPECT_TRUE(logged);
  std::vector<pid_t> started;
  // The algorithm needs both ranges sorted, which the sets provide. Comparing the list itself with
  // an empty one prints the process ids on failure.
  std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(started));
  EXPECT_EQ(started, std::vector<pid_t>{});
}

// A backslash, "$" and ";" are ordinary characters here, as no shell reads the text: "$HOME;x"
// stays one word and is not expanded. A pair of quotes with nothing between gives one empty word,
// while empty text gives no word at all.
TEST(WindowsLauncher, SplitsAtBlanksWithQuotesGroupingOnly) {
  const struct {
    const char* text;
    std::vector<std::string> words;
  } cases[] = {{"wine", {"wine"}},
               {"  /usr/bin/env  WINEDEBUG=-all\twine ", {"/usr/bin/env", "WINEDEBUG=-all", "wine"}},
               {"\"/opt/my launcher\" -a", {"/opt/my launcher", "-a"}},
               {"a\\b $HOME;x", {"a\\b", "$HOME;x"}},
               {"\"\"", {""}},
               {"", {}}};
  for (const auto& c : cases) EXPECT_EQ(gantrel::SplitLauncherText(c.text), c.words) << c.text;
}

}  // namespace
