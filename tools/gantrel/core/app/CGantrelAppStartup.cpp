// The application object's start-up and shutdown, in their fixed orders, over the outside
// services of AppSystem; and the start of the simulator when the user left to run it.
#include "AppProfile.h"
#include "AppSystem.h"
#include "CommandLine.h"
#include "CGantrelApp.h"
#include "frame/MainFrame.h"
#include "frame/Painter.h"
#include "StringTable.h"
#include "WindowsLauncher.h"

#include "log/FerroxLog.h"
#include "text/InterfaceTextDB.h"
#include "lifecycle/KUIDGenerator.h"
#include "NetTransport.h"
#include "NetworkSettings.h"
#include "OnlineManager.h"
#include "files/ProductRegistry.h"
#include "database/FerroxResourceDatabase.h"
#include "values/VersionData.h"
#include "brov/base/Rand.h"
#include "platform/CodePage.h"
#include "platform/Debug.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/PathScan.h"
#include "commands/CommandInFlight.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace gantrel {

namespace {

constexpr uint32_t IDS_NO_WINDOWING = 100;
constexpr uint32_t IDS_NO_ZALDATA = 280;
constexpr uint32_t IDS_NO_OVELDATA = 281;
constexpr uint32_t IDS_NO_SIMULATOR = 282;

// Engine paths hold at most this many characters.
constexpr size_t kLongestEnginePath = 259;

// The engine's start-up options of the program.
constexpr const char* kEngineOptions = "-render=OpenGL -hidewindow -LogFile=\"ZalvoryLog.txt\"";

std::string LowerStartupText(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// True when path names a file that opens for reading (its case on disk aside). A path too
// long for the engine counts as missing, with a log line naming it.
bool FileOpens(const std::string& path) {
  if (path.size() > kLongestEnginePath) {
    FerroxLog("CGantrelApp::CheckInstallation> path too long: '%s'", path.c_str());
    return false;
  }
  FILE* file = std::fopen(platform::ResolvePath(path.c_str()).c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

struct InterfaceFile {
  const char* code;
  const char* file;
};
constexpr InterfaceFile kInterfaceFiles[] = {
    {"de", "InterfaceGerman.chump"},  {"fr", "InterfaceFrench.chump"},
    {"it", "InterfaceItalian.chump"}, {"pl", "InterfacePolish.chump"},
    {"cz", "InterfaceCzech.chump"},   {"es", "InterfaceSpanish.chump"},
    {"cn", "InterfaceChinese.chump"}};

const char* InterfaceTextFileFor(const std::string& language) {
  const std::string code = LowerStartupText(language);
  for (const InterfaceFile& f : kInterfaceFiles)
    if (code == f.code) return f.file;
  return "interfacetext.chump";
}

// The process's code page follows the simulator's language. Each start sets it, before any
// worker thread of that start converts a text, so a start after an earlier one's exit follows
// its own simulator.
void SetCodePageForLanguage() {
  platform::SetCodePage(platform::CodePageForLanguage(static_cast<uint16_t>(GetLanguagePrimaryId())));
}

void LoadNetworkSettings() {
  NetworkSettings settings;
  const char* section = "Settings\\Network";
  settings.caFile = AppProfile::GetString(section, "CAFile", "");
  settings.connectTimeoutSeconds = AppProfile::GetInt(section, "ConnectTimeout", 30);
  settings.ioTimeoutSeconds = AppProfile::GetInt(section, "IOTimeout", 60);
  settings.communityProductionHost = AppProfile::GetString(section, "CommunityHost", "");
  settings.communityTestHost = AppProfile::GetString(section, "CommunityTestHost", "");
  SetNetworkSettings(settings);
}

}  // namespace

void CGantrelApp::Trace(const char* step) {
  if (trace_) trace_(step);
}

bool CGantrelApp::FindProduct(std::string& simulatorPath, std::string& language) {
  simulatorPath.clear();
  language.clear();
  const int count = EnumerateProducts("FerroxClassic", "FerroxClassic");
  int best = 0;
  for (int i = 0; i < count; ++i) {
    OpenProductByIndex(i);
    int build = 0;
    GetProductBuild(build);
    if (build > best) {
      best = build;
      char text[kProductTextSize] = {};
      GetProductInstallPath(text);
      simulatorPath = text;
      char code[kProductTextSize] = {};
      ::GetProductLanguage(code);
      language = code;
    }
    CloseProduct();
  }
  return !simulatorPath.empty();
}

void CGantrelApp::DetectProduct() {
  FindProduct(simulatorPath_, simulatorLanguage_);
  SelectNewestProduct(simulatorPath_.c_str(), "FerroxClassic");
  char code[kProductTextSize] = {};
  std::snprintf(code, sizeof code, "%s", GetSelectedLanguage());
  SetLanguageLocale(code, sizeof code);
  ApplyThreadLocale();
  KELInstallKUIDGenerator();
  KUIDGenerator::SetFerroxBuildPath(simulatorPath_.c_str());
}

int CGantrelApp::CheckInstallation(bool silent) {
  for (;;) {
    int missing = 0;
    uint32_t message = 0;
    if (!FileOpens(dataFolder_ + "zaldata/details_nopreview.bmp")) {
      missing = 1;
      message = IDS_NO_ZALDATA;
    } else if (!FileOpens(dataFolder_ + "oveldata/logo.jpg")) {
      missing = 2;
      message = IDS_NO_OVELDATA;
    } else {
      std::string simulator = simulatorPath_;
      if (!simulator.empty() && !platform::EndsWithSeparator(simulator)) simulator += '/';
      if (!FileOpens(simulator + "bin/ferrox.exe")) {
        missing = 3;
        message = IDS_NO_SIMULATOR;
      }
    }
    if (missing == 0 || silent) return missing;
    const int answer = platform::ShowMessageBox(LoadText(message).c_str(), "",
                                                platform::mb::RetryCancel | platform::mb::IconExclamation);
    // Nobody can fix the installation and answer again when the box only went to standard
    // error: its default answer, Retry, would ask forever. It counts as Cancel then.
    const bool asked = !system_ || system_->CanAskUser();
    if (answer != platform::mb::IdRetry || !asked) return missing;
  }
}

bool CGantrelApp::InitInstance() {
  if (!system_) {
    ownSystem_ = std::make_unique<DefaultAppSystem>();
    system_ = ownSystem_.get();
  }
  // The start is a command in flight: its questions run the window's events, and a close asked
  // for among them answers them and is taken once the start has ended.
  CommandInFlight::Scope start;
  return StartUp();
}

bool CGantrelApp::StartUp() {
  AppSystem& sys = *system_;
  // 1: the profile lives below HKCU "Software\<company>\<title>" (AppProfile).
  Trace("1 profile");
  Trace("2 system defaults");
  ApplyOSDefaults();
  Trace("3 caption height");
  UpdateCaptionHeight(sys.Metrics());

  Trace("4 data folder");
  std::string current = sys.CurrentDirectory().substr(0, 260);
  SetDataFolder(current);

  Trace("5 product and locale");
  FindProduct(simulatorPath_, simulatorLanguage_);
  {
    char code[kProductTextSize] = {};
    std::snprintf(code, sizeof code, "%s", simulatorLanguage_.c_str());
    SetLanguageLocale(code, sizeof code);
    ApplyThreadLocale();
    SetCodePageForLanguage();
  }

  Trace("6 interface texts");
  gInterfaceTextFile = InterfaceTextFileFor(simulatorLanguage_);

  Trace("7 data folder check");
  if (CheckInstallation(true) == 1) {
    const std::string exe = sys.ExecutablePath();
    const size_t slash = exe.find_last_of('/');
    SetDataFolder(slash == std::string::npos ? std::string() : exe.substr(0, slash));
    dataFolderMoved_ = true;
  }

  Trace("8 arguments");
  std::string arguments;
  GetCommandLineArgs(arguments);
  std::string args;
  for (char c : LowerStartupText(arguments))
    if (c != '"') args += c;

  Trace("9 noupdate");
  if (argumentText_ == "noupdate") noUpdate_ = true;

  Trace("10 reset settings");
  if (args == "-resetallsettings") {
    AppProfile::DeleteProfile();
    return false;
  }

  Trace("11 path information");
  if (args == "-showpathinformation") {
    const std::string shown = dataFolderMoved_ ? sys.ExecutablePath() : current;
    char text[3 * 1024];
    std::snprintf(text, sizeof text, "Current Path: %s\nFerrox Language: %s\nFerrox Path: %s\n", shown.c_str(),
                  simulatorLanguage_.c_str(), simulatorPath_.c_str());
    platform::ShowMessageBox(text, "ZAL Path Information", platform::mb::IconInformation);
    return false;
  }

  Trace("12 single instance");
  if (!sys.CheckSingleInstance(ExtractArguments(rawCommandLine_))) {
    secondInstance_ = true;
    return false;
  }

  // 13: the asset lists' lock is made on first use (AssetListLock).
  Trace("13 asset list lock");

  Trace("14 user settings");
  LoadUserSettings(simulatorPath_);

  Trace("15 installation check");
  if (CheckInstallation(false) > 0) return false;
  // The settings go back at exit only from here on: a switch or a cancelled check leaves
  // "userd.txt" as it was.
  settingsRead_ = true;

  Trace("16 sound events");
  RegisterSoundEvents();

  Trace("17 toolkit");
  if (!sys.StartToolkit()) {
    platform::ShowMessageBox(LoadText(IDS_NO_WINDOWING).c_str(), "", platform::mb::IconStop);
    return false;
  }

  Trace("18 filters");
  LoadFilters();
  filtersRead_ = true;

  Trace("19 random seed");
  Brov::Rand::Global().Randomise();

  Trace("20 product data");
  YWSetProductName("Korv Zalvory Plus");
  YWSetProductBuildNumber(201);
  YWSetProductVersionNumber(2.0f);

  Trace("21 network");
  LoadNetworkSettings();
  // Exit shuts the layer down only when this start made it, never one a host started before.
  networkStarted_ = NetTransport::InitClass();

  Trace("22 engine");
  sys.StartEngine(kEngineOptions);
  sys.StartRenderKernel();
  engineStarted_ = true;

  Trace("23 validation library");
  sys.StartValidation(dataFolder_ + "OvelData");
  validationStarted_ = true;

  Trace("24 internet cache");
  {
    std::string cache = simulatorPath_;
    if (!cache.empty() && !platform::EndsWithSeparator(cache)) cache += '/';
    sys.OpenInternetCache(cache + "cache/internet");
    cacheOpen_ = true;
  }

  Trace("25 log-in");
  AutoLogIn();

  Trace("26 main frame");
  const MainFrameFactory& factory = GetMainFrameFactory();
  if (factory) mainFrame_ = factory(*this);
  if (!mainFrame_) return false;
  SetFrame(mainFrame_.get());
  mainFrame_->LoadFrame();
  mainFrame_->RestoreLayout();
  mainFrame_->InstallMenus();
  menusInstalled_ = true;

  Trace("27 hide and share");
  mainFrame_->Hide();
  SetSharedMainWindow(mainFrame_.get());

  Trace("28 request");
  ProcessCommandLineRequest(ExtractArguments(rawCommandLine_));

  Trace("29 focus");
  mainFrame_->FocusAssetList();
  return true;
}

int CGantrelApp::ExitInstance() {
  AppSystem* sys = system_;
  // Later starts must not reach a frame that is going away.
  if (mainFrame_) {
    SetSharedMainWindow(nullptr);
    if (frame_ == mainFrame_.get()) frame_ = nullptr;
    mainFrame_.reset();
  }
  if (!secondInstance_) {
    Trace("exit 1 user settings");
    if (settingsRead_) SaveUserSettings(simulatorPath_);
    Trace("exit 2 user-id query");
    OnlineManager::CloseQuery();
    Trace("exit 3 internet cache");
    if (cacheOpen_ && sys) sys->CloseInternetCache();
    cacheOpen_ = false;
    Trace("exit 4 network");
    if (networkStarted_) NetTransport::ShutdownClass();
    networkStarted_ = false;
    Trace("exit 5 validation library");
    if (validationStarted_ && sys) sys->StopValidation();
    validationStarted_ = false;
    Trace("exit 6 resource cache");
    FlushResourceCache();
    Trace("exit 7 engine");
    if (engineStarted_ && sys) sys->StopEngine();
    engineStarted_ = false;
    Trace("exit 8 menu hook");
    if (menusInstalled_ && sys) sys->RemoveMenuHook();
    menusInstalled_ = false;
    Trace("exit 9 filters");
    if (filtersRead_) SaveFilters();
    FreeFilters();
    Trace("exit 10 product list");
    ReleaseProductList();
  }
  if (relaunch_) {
    Trace("exit relaunch");
    RelaunchSimulator();
  }
  return 0;
}

void CGantrelApp::SetRelaunch(const std::string& arguments) {
  relaunch_ = true;
  relaunchArguments_ = arguments;
}

bool CGantrelApp::RelaunchSimulator() {
  std::string folder = simulatorPath_;
  platform::ForwardSlashes(folder);
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::string program;
  for (const char* name : {"QRL2004Beta.exe", "QRL2004.exe", "KorvBeta.exe", "QRL2006.exe", "Korv.exe"}) {
    const std::string candidate = platform::ResolvePath((folder + "/" + name).c_str());
    FILE* file = std::fopen(candidate.c_str(), "rb");
    if (file) {
      std::fclose(file);
      program = candidate;
      break;
    }
  }
  if (program.empty()) {
    FerroxLog("CGantrelApp::RelaunchSimulator> no simulator program in '%s'; nothing started", folder.c_str());
    return false;
  }
  const std::string commandLine = relaunchArguments_ + " -zal";
  return StartWindowsProgram(program, platform::SplitCommandLine(commandLine.c_str()), folder);
}

}  // namespace gantrel
