// The zal program as a process without a display, and the fatal-error report's presenter with
// stand-in report programs.
#include "ExpectGuardedFault.h"
#include "GantrelTestEnv.h"
#include "SyncInternal.h"
#include "Wait.h"
#include "app/AppProfile.h"
#include "app/FatalReportPresenter.h"
#include "brov/base/ExceptionHandler.h"
#include "brov/base/Sanitizers.h"
#include "files/ProductRegistry.h"

#include <fcntl.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#if BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

#include <csignal>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using gantrel_test::ReadFile;

class ZalProcess : public gantrel_test::GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
      const char* value = std::getenv(name);
      if (value) saved_[name] = value;
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) ::setenv(name.c_str(), value.c_str(), 1);
    GantrelEnv::TearDown();
  }
  // Runs zal with the arguments in folder; its standard error is kept in err_.
  int Run(const std::vector<std::string>& args, const fs::path& folder) {
    const pid_t pid = Start(args, folder);
    if (pid <= 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    err_ = ReadFile(root_ / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Starts zal with the arguments in folder, standard error to "stderr.txt"; its process id.
  pid_t Start(const std::vector<std::string>& args, const fs::path& folder) {
    const std::string errFile = (root_ / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> argv = {GANTREL_ZAL};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, GANTREL_ZAL, &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }
  void AddSimulator(const fs::path& sim, const std::string& language) {
    const std::string key = std::string(kProductsRootKey) + "FerroxClassic\\main";
    platform::RegKey k = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::RegLocalMachine(), key.c_str(), platform::RegAccess::Full, &k),
              platform::RegResult::Success);
    const std::map<std::string, std::string> values = {{"ProductClass", "FerroxClassic"}, {"ProductBuild", "3000"},
                                                       {"ProductInstallPath", sim.string()},
                                                       {"ProductLanguage", language}};
    for (const auto& [name, text] : values)
      platform::RegSetValue(k, name.c_str(), platform::RegType::Text, text.data(), static_cast<uint32_t>(text.size()));
    platform::RegCloseKey(k);
  }
  std::string err_;
  std::map<std::string, std::string> saved_;
};

TEST_F(ZalProcess, ResetAllSettingsDeletesTheProfileAndKeepsUserSettings) {
  const fs::path sim = root_ / "sim";
  fs::create_directories(sim / "Settings");
  const std::string userd = "username=\"someone\"\npassword=\"\"\n";
  std::ofstream(sim / "Settings/userd.txt", std::ios::binary) << userd;
  AddSimulator(sim, "US");
  gantrel::AppProfile::WriteInt("Settings\\Window", "ActivityPanelVisible", 0);
  ASSERT_NE(Default(platform::RegCurrentUser(), gantrel::AppProfile::ProfileKey() + "\\Settings\\Window",
                    "ActivityPanelVisible"),
            "<missing>");
  EXPECT_EQ(Run({"-RESETALLSETTINGS"}, GANTREL_DATA_DIR), 0);
  EXPECT_EQ(Default(platform::RegCurrentUser(), gantrel::AppProfile::ProfileKey()), "<missing>");
  EXPECT_EQ(ReadFile(sim / "Settings/userd.txt"), userd);
}

TEST_F(ZalProcess, PathInformationGoesToStandardError) {
  const fs::path sim = root_ / "sim";
  AddSimulator(sim, "DE");
  EXPECT_EQ(Run({"-showpathinformation"}, GANTREL_DATA_DIR), 0) << err_;
  EXPECT_NE(err_.find("ZAL Path Information"), std::string::npos) << err_;
  const std::string folder = fs::canonical(GANTREL_DATA_DIR).string();
  EXPECT_NE(err_.find("Current Path: " + folder + "\nFerrox Language: DE\nFerrox Path: " + sim.string() + "\n"),
            std::string::npos)
      << err_;
  // Started elsewhere, the program's own folder holds its data and the executable is named.
  fs::create_directories(root_ / "elsewhere");
  EXPECT_EQ(Run({"-showpathinformation"}, root_ / "elsewhere"), 0) << err_;
  EXPECT_NE(err_.find("Current Path: " + fs::canonical(GANTREL_ZAL).string() + "\n"), std::string::npos) << err_;
}

TEST_F(ZalProcess, FreshBuildHasItsOwnDataAndMissesOnlyTheSimulator) {
  fs::create_directories(root_ / "elsewhere");
  EXPECT_EQ(Run({}, root_ / "elsewhere"), 0);
  EXPECT_EQ(err_.find("ZALData directory"), std::string::npos) << err_;
  EXPECT_EQ(err_.find("OvelData directory"), std::string::npos) << err_;
  EXPECT_NE(err_.find("Ferrox installation could not be found."), std::string::npos) << err_;
}

// ---- the report presenter ----

class ReportPresenter : public gantrel_test::GantrelEnv {
 protected:
  std::string StandIn(int exitCode) {
    const fs::path script = root_ / ("report-" + std::to_string(exitCode) + ".sh");
    std::ofstream(script) << "#!/bin/sh\ncat > \"" << (root_ / "lines.txt").string() << "\"\nexit " << exitCode << "\n";
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }
};

TEST_F(ReportPresenter, AnswersFromTheReportProgramsExitCode) {
  const char* lines[] = {"Class: Fault", "Reason: bad pointer", "Version: Brov v1 Build 2.3"};
  const struct {
    int exitCode;
    int answer;
  } cases[] = {{3, 1003}, {4, 1004}};
  for (const auto& c : cases) {
    gantrel::FatalReportPresenter presenter(StandIn(c.exitCode));
    EXPECT_EQ(presenter.Show(lines, 3), c.answer);
    EXPECT_EQ(ReadFile(root_ / "lines.txt"), "Class: Fault\nReason: bad pointer\nVersion: Brov v1 Build 2.3\n");
  }
}

// The program's own presenter ends the process when the answer is to end (the engine would
// otherwise run on without the thread that failed), and hands a continue back.
TEST_F(ReportPresenter, TheProgramsPresenterEndsTheProcessOnEnd) {
  const char* lines[] = {"Reason: worker failed"};
  const struct {
    int exitCode;
    int childStatus;
  } cases[] = {{4, gantrel::FatalReportPresenter::kExitEnd}, {3, 0}};
  for (const auto& c : cases) {
    const std::string program = StandIn(c.exitCode);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
      gantrel::FatalReportPresenter presenter(program, gantrel::FatalReportPresenter::kEndsProgram);
      ::_exit(presenter.Show(lines, 1) == 1003 ? 0 : 9);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.childStatus) << c.exitCode << ": status " << status;
  }
}

// Reads through a null pointer with the processor's own instruction (in C++ the undefined-
// behaviour sanitizer would catch it before the processor faulted).
int NullDereference(void*) {
  const int* p = nullptr;
  int value;
  asm volatile("movl (%1), %0" : "=r"(value) : "r"(p) : "memory");
  return value;
}

// The status of a child once it has ended, or -1 when it has not within the bound (it is then
// killed).
int StatusWithin(pid_t pid, std::chrono::seconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return status;
}

// A fault on a thread that holds one of the platform's locks still shows the report: the report
// program is started without waiting for any lock the faulting thread may hold, and its answer
// ends the program.
TEST_F(ReportPresenter, AFaultHoldingAPlatformLockStillShowsTheReport) {
  platform::Handle event = platform::CreateEvent(true, false);
  const struct {
    const char* name;
    std::function<void()> hold;
  } cases[] = {
      {"the creation lock of named mutexes", [] { platform::detail::LockCreation(); }},
      {"the registry's lock", [] { pthread_mutex_lock(&platform::detail::gRegistryLock); }},
      {"an object's lock", [&] { platform::detail::LockObject(event); }},
  };
  const std::string program = StandIn(gantrel::FatalReportPresenter::kExitEnd);
  // The child faults on purpose, and the engine's handler logs with the allocator there, which the
  // thread sanitizer reports: the child's reports are kept here, and only a race or an error in
  // them fails the test.
  const std::string reports = (root_ / "sanitizer").string();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(root_ / "lines.txt");
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
#if BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER
      __sanitizer_set_report_path(reports.c_str());
#endif
      gantrel::FatalReportPresenter presenter(program, gantrel::FatalReportPresenter::kEndsProgram);
      Brov::ExceptionHandler::SetReportPresenter(&presenter);
      testsupport::ExpectGuardedFault fault;
      c.hold();
      Brov::ExceptionHandler::Protect(NullDereference, nullptr);
      ::_exit(9);
    }
    ASSERT_GT(pid, 0);
    const int status = StatusWithin(pid, std::chrono::seconds(30));
    if (status == -1) {
      ADD_FAILURE() << "the faulting process hung";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == gantrel::FatalReportPresenter::kExitEnd) << status;
    EXPECT_NE(ReadFile(root_ / "lines.txt").find("Class: "), std::string::npos)
        << "the report program was not given the report: " << ReadFile(root_ / "lines.txt");
    const fs::path kept = reports + "." + std::to_string(pid);
    const std::string report = fs::exists(kept) ? ReadFile(kept) : std::string();
    EXPECT_EQ(report.find("data race"), std::string::npos) << report;
    EXPECT_EQ(report.find("ERROR:"), std::string::npos) << report;
    fs::remove(kept);
  }
  platform::CloseHandle(event);
}

TEST_F(ReportPresenter, WithoutAWindowTheReportGoesToStandardError) {
  const char* lines[] = {"Reason: bad pointer"};
  const std::string fallback = "An error occurred trying to display the fatal error window! (0)";
  const std::string missing = (root_ / "no-such-program").string();
  std::map<std::string, std::string> saved;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    if (const char* value = std::getenv(name)) saved[name] = value;
    ::unsetenv(name);
  }
  for (const std::string& program : {missing, StandIn(1), std::string(GANTREL_ZAL_REPORT)}) {
    gantrel::FatalReportPresenter presenter(program);
    testing::internal::CaptureStderr();
    EXPECT_EQ(presenter.Show(lines, 1), 1004) << program;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Fatal Error"), std::string::npos) << program;
    EXPECT_NE(err.find(fallback), std::string::npos) << program;
    EXPECT_NE(err.find("Reason: bad pointer"), std::string::npos) << program;
  }
  // A platform that shows nothing is no display for the report program: it ends at once rather
  // than wait for an answer, also with a display named beside it.
  ::setenv("DISPLAY", ":97", 1);
  for (const char* platform : {"offscreen", "minimal", "offscreen:fontengine=freetype"}) {
    ::setenv("QT_QPA_PLATFORM", platform, 1);
    gantrel::FatalReportPresenter presenter(GANTREL_ZAL_REPORT);
    testing::internal::CaptureStderr();
    EXPECT_EQ(presenter.Show(lines, 1), 1004) << platform;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Reason: bad pointer"), std::string::npos) << platform;
  }
  ::unsetenv("DISPLAY");
  ::unsetenv("QT_QPA_PLATFORM");
  for (const auto& [name, value] : saved) ::setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace

namespace {

TEST_F(ZalProcess, StartWithToolkitRunsTheEngineAndOpensTheInternetCache) {
  const fs::path sim = root_ / "sim";
  fs::create_directories(sim / "bin");
  std::ofstream(sim / "bin/ferrox.exe") << "x";
  AddSimulator(sim, "US");
  const fs::path work = root_ / "work";
  fs::create_directories(work);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const pid_t pid = Start({}, work);
  ::unsetenv("QT_QPA_PLATFORM");
  ASSERT_GT(pid, 0);
  // The engine's log in the working folder, and the internet cache below the simulator. With
  // a main frame the program then runs until it is closed, so it is asked to end here, as
  // logging out does, and ends cleanly.
  const fs::path log = work / "ZalvoryLog.txt";
  bool ended = false;
  auto started = [&] { return ReadFile(log).rfind("Brov v", 0) == 0 && fs::is_directory(sim / "cache/internet"); };
  testsupport::WaitUntil(
      [&] {
        int status = 0;
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        return ended || started();
      },
      testsupport::kPatience, std::chrono::milliseconds(10));
  if (!ended) {
    ::kill(pid, SIGTERM);
    int status = 0;
    if (!testsupport::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, testsupport::kPatience,
                                std::chrono::milliseconds(10))) {
      ADD_FAILURE() << "zal did not end when asked";
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status << "\n"
                                                                  << ReadFile(root_ / "stderr.txt");
    }
  }
  EXPECT_EQ(ReadFile(log).rfind("Brov v", 0), 0u) << ReadFile(root_ / "stderr.txt");
  EXPECT_TRUE(fs::is_directory(sim / "cache/internet"));
}

}  // namespace
