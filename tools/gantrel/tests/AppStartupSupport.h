/*
 * Lets a test run the application's startup and shutdown without a real engine, toolkit or window,
 * and then check what happened in which order. The system, the frame and the application's step
 * trace all append to the fixture's one list of strings, so their entries interleave in the order
 * they occur. A test changes the answer fields before it starts the application, then reads the
 * list through CallsFrom and Called.
 */
#pragma once
// Recording stand-ins of the application's outside services and main frame, and a fixture
// with a program folder, a simulator installation and its registration below the test's folder.
#include "GantrelTestEnv.h"
#include "app/AppSystem.h"
#include "app/CGantrelApp.h"
#include "files/ProductRegistry.h"
#include "frame/MainFrame.h"
#include "frame/RecordingPainter.h"

#include "NetworkSettings.h"
#include "platform/CodePage.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace gantrel_test {

// Answers with the public fields and records the calls that start, stop or check something. The
// plain queries (directory, executable path, metrics, CanAskUser) leave no entry. The list is
// borrowed and must outlive this object.
class RecordingSystem : public gantrel::AppSystem {
 public:
  explicit RecordingSystem(std::vector<std::string>* calls) : calls_(calls) {}
  std::string cwd, exe;
  bool firstInstance = true, toolkit = true, canAsk = true;

  std::string CurrentDirectory() override { return cwd; }
  std::string ExecutablePath() override { return exe; }
  gantrel::SystemMetrics& Metrics() override { return metrics_; }
  bool CheckSingleInstance(const std::string&) override { return Record("CheckSingleInstance", firstInstance); }
  bool StartToolkit() override { return Record("StartToolkit", toolkit); }
  bool CanAskUser() override { return canAsk; }
  // The argument follows the name after a space, so a search by prefix finds the call with or
  // without its options.
  void StartEngine(const char* options) override { calls_->push_back(std::string("StartEngine ") + options); }
  void StartRenderKernel() override { calls_->push_back("StartRenderKernel"); }
  void StartValidation(const std::string& folder) override { calls_->push_back("StartValidation " + folder); }
  void StopValidation() override { calls_->push_back("StopValidation"); }
  void StopEngine() override { calls_->push_back("StopEngine"); }
  void OpenInternetCache(const std::string& folder) override { calls_->push_back("OpenInternetCache " + folder); }
  void CloseInternetCache() override { calls_->push_back("CloseInternetCache"); }
  void RemoveMenuHook() override { calls_->push_back("RemoveMenuHook"); }

 private:
  // Records the call even when the answer is false, so a refused start still shows in the list.
  bool Record(const char* name, bool answer) {
    calls_->push_back(name);
    return answer;
  }
  std::vector<std::string>* calls_;
  gantrel::FakeSystemMetrics metrics_;
};

class RecordingFrame : public gantrel::MainFrame {
 public:
  explicit RecordingFrame(std::vector<std::string>* calls) : calls_(calls) {}
  // The frame's end is an entry too, so a test can check its place among the shutdown calls.
  ~RecordingFrame() override { calls_->push_back("frame destroyed"); }
  bool LoadFrame() override { return Record("LoadFrame"); }
  void RestoreLayout() override { Record("RestoreLayout"); }
  void InstallMenus() override { Record("InstallMenus"); }
  void Hide() override { Record("Hide"); }
  void FocusAssetList() override { Record("FocusAssetList"); }
  bool OpenFile(const std::string& path) override { return Record("OpenFile " + path); }
  void ShowResults(int, int) override { Record("ShowResults"); }
  void HandleWebRequest(const std::string&) override { Record("HandleWebRequest"); }
  void RestoreAndRaise() override { Record("RestoreAndRaise"); }
  // Returns a fixed answer and, unlike the other overrides, records nothing.
  int OnSecondInstance() override { return 1; }

 private:
  bool Record(const std::string& name) {
    calls_->push_back(name);
    return true;
  }
  std::vector<std::string>* calls_;
};

// A program folder with the program's data, a simulator installation registered as a product,
// and an application object over recording services. A start sets process-wide state (the code
// page, the network settings) that the program keeps until it ends; the fixture gives the
// values before the test back, so later tests of the same process see none of it.
class AppStartupTest : public GantrelEnv {
 public:
  void SetUp() override {
    GantrelEnv::SetUp();
    // Both values are read before the application object exists, so TearDown gives back the state
    // from before the test.
    codePage_ = platform::GetCodePage();
    network_ = GetNetworkSettings();
    namespace fs = std::filesystem;
    program_ = root_ / "program";
    simulator_ = root_ / "sim";
    MakeProgramData(program_);
    Touch(simulator_ / "bin/ferrox.exe");
    Touch(simulator_ / "Settings/userd.txt", "username=\"kept\"\n");
    AddProduct("main", "3000", simulator_.string(), "PL");
    system_.cwd = program_.string();
    // The executable's folder differs from the current directory, so a test can tell which of the
    // two a path was built from. No file is created there.
    system_.exe = (root_ / "elsewhere/zal").string();
    app_ = std::make_unique<gantrel::CGantrelApp>();
    app_->SetSystem(&system_);
    app_->SetStepTrace([this](const std::string& step) { calls_.push_back(step); });
    app_->SetRawCommandLine("\"/opt/zal/zal\"", "/opt/zal/zal");
    // The lambda reads `frameMade_` when it is called, so a test may still clear it after SetUp to
    // make frame creation fail.
    gantrel::SetMainFrameFactory([this](gantrel::CGantrelApp&) -> std::unique_ptr<gantrel::MainFrame> {
      if (!frameMade_) return nullptr;
      return std::make_unique<RecordingFrame>(&calls_);
    });
  }
  void TearDown() override {
    // The factory holds `this`, so it must not stay installed after the fixture is gone.
    gantrel::SetMainFrameFactory(nullptr);
    // The application goes while `system_` and `calls_` are still alive, since it holds pointers
    // to the one and writes to the other. The process-wide values are given back only after it has
    // ended.
    app_.reset();
    ReleaseProductList();
    SetNetworkSettings(network_);
    platform::SetCodePage(codePage_);
    GantrelEnv::TearDown();
  }

  // Creates missing parent folders and replaces an existing file. The default text keeps the file
  // from being empty.
  static void Touch(const std::filesystem::path& path, const std::string& text = "x") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static void MakeProgramData(const std::filesystem::path& folder) {
    Touch(folder / "zaldata/details_nopreview.bmp");
    Touch(folder / "OvelData/logo.jpg");
  }
  // Writes one product key under the local machine root; a `keyName` of "main" gives a key ending
  // in FerroxClassic\main. The ASSERT inside returns early on failure, which is why the function
  // returns void.
  static void AddProduct(const std::string& keyName, const std::string& build, const std::string& path,
                         const std::string& language) {
    const std::string key = std::string(kProductsRootKey) + "FerroxClassic\\" + keyName;
    platform::RegKey k = nullptr;
    ASSERT_EQ(platform::RegCreateKey(platform::RegLocalMachine(), key.c_str(), platform::RegAccess::Full, &k),
              platform::RegResult::Success);
    const std::map<std::string, std::string> values = {{"ProductClass", "FerroxClassic"},
                                                       {"ExePath", path + "/bin/ferrox.exe"},
                                                       {"ProductBuild", build},
                                                       {"ProductInstallPath", path},
                                                       {"ProductLanguage", language}};
    // The size passed is the text's length without a terminating zero.
    for (const auto& [name, text] : values)
      platform::RegSetValue(k, name.c_str(), platform::RegType::Text, text.data(), static_cast<uint32_t>(text.size()));
    platform::RegCloseKey(k);
  }
  // The calls recorded from the first one that starts with `from` on.
  std::vector<std::string> CallsFrom(const std::string& from) const {
    // With position 0, rfind can match only at the start of the entry, which makes it a prefix
    // test.
    for (size_t i = 0; i < calls_.size(); ++i)
      if (calls_[i].rfind(from, 0) == 0) return {calls_.begin() + static_cast<long>(i), calls_.end()};
    // An empty result means that no entry matched, as a match always includes at least itself.
    return {};
  }
  // A short prefix can match more than one call: "Restore" fits both RestoreLayout and
  // RestoreAndRaise.
  bool Called(const std::string& prefix) const {
    for (const std::string& c : calls_)
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  std::filesystem::path program_, simulator_;
  // Declared before `system_` and `app_`, so it is destroyed after both and outlives what they
  // write to it.
  std::vector<std::string> calls_;
  RecordingSystem system_{&calls_};
  std::unique_ptr<gantrel::CGantrelApp> app_;
  bool frameMade_ = true;

 private:
  uint32_t codePage_ = platform::kCodePageWestern;
  NetworkSettings network_;
};

}  // namespace gantrel_test
