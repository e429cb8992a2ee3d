/*
 * Handles the application object's command line, file type and sound registration, event sounds
 * and the last steps before closing. The command line is stored first, by SetArguments or
 * SetRawCommandLine; GetCommandLineArgs then registers the file types under the program's path and
 * extracts the request, and ProcessCommandLineRequest routes such a request to the search, the
 * frame's file opening or its web handler. Sound events live in the registry: registration fills
 * in missing entries with paths below the data folder, so SetDataFolder must come before it. The
 * frame, search and panel links may be null, and work for them is then skipped.
 */
#include "CGantrelApp.h"

#include "AppProfile.h"
#include "AppSystem.h"
#include "frame/MainFrame.h"
#include "lists/ColumnLayout.h"
#include "CommandLine.h"
#include "FileTypes.h"
#include "frame/FrameAccess.h"
#include "panels/HomePanelAccess.h"
#include "search/HomeViewAccess.h"
#include "search/SearchAccess.h"
#include "SoundPlayer.h"
#include "StringTable.h"

#include "platform/Debug.h"
#include "platform/FileSystem.h"
#include "platform/Module.h"
#include "platform/OSVersion.h"
#include "platform/Registry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace gantrel {

using platform::RegAccess;
using platform::RegKey;
using platform::RegResult;
using platform::RegType;

namespace {

// Reads a key's default text below HKCU; false when the key or value is missing.
bool ReadDefault(const std::string& path, std::string* text) {
  RegKey key = nullptr;
  if (platform::RegOpenKey(platform::RegCurrentUser(), path.c_str(), RegAccess::Read, &key) !=
      RegResult::Success)
    return false;
  RegType type = RegType::None;
  const bool ok = platform::RegQueryValue(key, nullptr, &type, text) == RegResult::Success &&
                  type == RegType::Text;
  platform::RegCloseKey(key);
  return ok;
}

bool KeyExists(const std::string& path) {
  RegKey key = nullptr;
  if (platform::RegOpenKey(platform::RegCurrentUser(), path.c_str(), RegAccess::Read, &key) !=
      RegResult::Success)
    return false;
  platform::RegCloseKey(key);
  return true;
}

void WriteDefault(const std::string& path, const std::string& text) {
  RegKey key = nullptr;
  if (platform::RegCreateKey(platform::RegCurrentUser(), path.c_str(), RegAccess::Full, &key) !=
      RegResult::Success)
    return;
  platform::RegSetValue(key, nullptr, RegType::Text, text.c_str(),
                        static_cast<uint32_t>(text.size() + 1));
  platform::RegCloseKey(key);
}

bool StartsWithView(const std::string& args, size_t at) {
  return args.size() >= at + 5 && args.compare(at, 5, "view ") == 0;
}

bool At(const std::string& text, size_t i, char c) { return i < text.size() && text[i] == c; }

std::string WithoutQuotes(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '"') out += c;
  return out;
}

}  // namespace

const std::vector<CGantrelApp::SoundEvent>& CGantrelApp::SoundEvents() {
  static const std::vector<SoundEvent> events = {
      {"Download Complete", "Download Complete.wav"},
      {"Open Panel", "Open Panel.wav"},
      {"Close Panel", "Close Panel.wav"},
      {"Connection Error", "Connection Error.wav"},
      {"DragDrop", "DragDrop.wav"},
      {"Action Click", "Action Click.wav"},
      {"Download Start", "Download Start.wav"},
      {"Download Stop", "Download Stop.wav"},
      {"Download Success", "Download Success.wav"},
      {"Filter Apply", "Filter Apply.wav"},
      {"Filter Applied", "Filter Applied.wav"},
      {"Scan Complete", "Scan Complete.wav"},
  };
  return events;
}

namespace {
CGantrelApp* gCurrentApp = nullptr;
}  // namespace

CGantrelApp::CGantrelApp() : player_(&SystemSoundPlayer()), osVersion_(&platform::GetOSVersion) {
  gCurrentApp = this;
}

CGantrelApp::~CGantrelApp() {
  // A later object may have taken over as the current one; destroying an older one must not clear
  // it.
  if (gCurrentApp == this) gCurrentApp = nullptr;
}

void CGantrelApp::SetSystem(AppSystem* system) { system_ = system; }

CGantrelApp* CGantrelApp::Current() { return gCurrentApp; }

void CGantrelApp::SetDataFolder(const std::string& folder) {
  dataFolder_ = folder;
  // Sound paths are built by appending "zaldata/Sounds/" directly, so the closing slash is needed:
  // "data" becomes "data/".
  if (dataFolder_.empty() || dataFolder_.back() != '/') dataFolder_ += '/';
}

void CGantrelApp::SetArguments(const std::vector<std::string>& arguments) {
  executable_ = platform::ProgramFile();
  rawCommandLine_ = BuildRawCommandLine(executable_, arguments);
  argumentText_.clear();
  // Arguments are joined by one blank and without quotes: "view" and "12" give "view 12".
  for (size_t i = 0; i < arguments.size(); ++i) argumentText_ += (i ? " " : "") + arguments[i];
}

void CGantrelApp::SetRawCommandLine(const std::string& rawCommandLine,
                                    const std::string& executable) {
  rawCommandLine_ = rawCommandLine;
  executable_ = executable;
  // What follows the program's own path (quoted or not) and the one blank after it.
  size_t end = 0;
  // For "a b" view 7 the closing quote is at 4, end becomes 5, the blank moves it to 6 and view 7
  // remains. Without a closing quote the whole line counts as the path and no arguments are left.
  if (!rawCommandLine.empty() && rawCommandLine[0] == '"') {
    end = rawCommandLine.find('"', 1);
    end = end == std::string::npos ? rawCommandLine.size() : end + 1;
  } else {
    end = std::min(rawCommandLine.find_first_of(" \t"), rawCommandLine.size());
  }
  if (end < rawCommandLine.size() && (rawCommandLine[end] == ' ' || rawCommandLine[end] == '\t')) ++end;
  argumentText_ = rawCommandLine.substr(end);
}

std::string CGantrelApp::LoadText(uint32_t id) const { return LoadString(id); }

void CGantrelApp::ApplyOSDefaults() {
  platform::OSVersionInfo version;
  if (!osVersion_ || !osVersion_(&version)) return;
  // Only Windows 95 (4.0) and Windows 98 (4.10) get past this test.
  if (version.platformId != platform::kPlatformWin32Windows || version.major != 4 ||
      (version.minor != 0 && version.minor != 10))
    return;
  for (const char* entry : {"DisableAlphaBlend", "DisableThumbnailRendering"}) {
    // 666 is the answer for a missing entry, so a stored 0 or 1 is kept and only an absent choice
    // is set to 1.
    if (AppProfile::GetInt("Settings", entry, 666) == 666) AppProfile::WriteInt("Settings", entry, 1);
  }
}

int CGantrelApp::RegisterFileTypes(const std::string& registeredPath) {
  // Document types are written only after the protocol is registered. GetCommandLineArgs ignores
  // the result and extracts the arguments either way.
  if (!RegisterUrlProtocol(registeredPath)) {
    platform::ShowMessageBox(LoadText(IDS_URL_REGISTRATION_FAILED).c_str(), "",
                             platform::mb::IconStop);
    return 1;
  }
  WriteDocumentTypes(registeredPath);
  return 0;
}

void CGantrelApp::GetCommandLineArgs(std::string& arguments) {
  const std::string path = executable_.substr(0, 260);
  // The registered path is quoted only if the command line was. The cut to 260 characters comes
  // before the quotes, so the quoted form can reach 262.
  registeredPath_ = !rawCommandLine_.empty() && rawCommandLine_[0] == '"' ? "\"" + path + "\"" : path;
  RegisterFileTypes(registeredPath_);
  registeredPath_ = TrimWhite(registeredPath_);
  arguments = ExtractArguments(rawCommandLine_);
}

void CGantrelApp::ProcessCommandLineRequest(const std::string& args) {
  if (args.empty()) return;
  // The word may follow an opening quote. Cutting 5 characters serves both forms: view 12 leaves
  // 12, and "view 12" leaves a blank, 12 and a quote, which the clean-up removes.
  if (StartsWithView(args, 0) || StartsWithView(args, 1)) {
    const std::string text = TrimWhite(WithoutQuotes(args.substr(5)));
    if (search_) search_->SearchByKUID(text);
  } else if (At(args, 1, ':') || At(args, 2, ':') || At(args, 1, '\\') || At(args, 2, '\\') ||
             At(args, 0, '/') || (At(args, 0, '"') && At(args, 1, '/'))) {
    const std::string path = WithoutQuotes(args);
    if (frame_) {
      // The frame refreshes what the file installed, in the main list and every panel.
      frame_->OpenFile(path);
      frame_->ShowResults(0, static_cast<int>(IDS_RESULTS_TITLE));
    }
  } else if (frame_) {
    frame_->HandleWebRequest(args);
  }
  if (frame_) frame_->RestoreAndRaise();
}

void CGantrelApp::MakeSoundEventKey(char* name) {
  if (!name) return;
  char key[kSoundKeySize];
  // A second buffer is needed because snprintf must not read from the buffer it writes. "Open
  // Panel" becomes "ferroxzal_Open_Panel"; the result may fill kSoundKeySize bytes, so the
  // caller's buffer must be that large, not just as long as the name.
  std::snprintf(key, sizeof key, "ferroxzal_%s", name);
  for (char* p = key; *p; ++p)
    if (*p == ' ') *p = '_';
  std::memcpy(name, key, std::strlen(key) + 1);
}

std::string CGantrelApp::MakeSoundEventKey(const std::string& name) {
  char buffer[kSoundKeySize];
  std::snprintf(buffer, sizeof buffer, "%s", name.c_str());
  MakeSoundEventKey(buffer);
  return buffer;
}

void CGantrelApp::RegisterSoundEvents() {
  WriteDefault(kSoundAppKey, LoadText(IDS_APP_TITLE));
  for (const SoundEvent& e : SoundEvents()) RegisterSoundEvent(e.name, e.file);
}

void CGantrelApp::RegisterSoundEvent(const char* name, const char* file) {
  const std::string key = MakeSoundEventKey(std::string(name ? name : ""));
  const std::string wave = dataFolder_ + "zaldata/Sounds/" + (file ? file : "");
  const std::string scheme = std::string(kSoundAppKey) + "\\" + key;
  // An existing .Current is left alone even when its text is empty, so a sound the user changed or
  // silenced survives the next registration.
  if (!KeyExists(scheme + "\\.Current")) {
    WriteDefault(scheme + "\\.Current", wave);
    WriteDefault(scheme + "\\.Default", wave);
  }
  const std::string label = "AppEvents\\EventLabels\\" + key;
  if (!KeyExists(label)) WriteDefault(label, name ? name : "");
}

void CGantrelApp::ResetSoundEvents() {
  // Registration only fills in missing keys, so the tree must go first for the default waves to
  // return.
  platform::RegDeleteTree(platform::RegCurrentUser(), kSoundAppKey);
  RegisterSoundEvents();
}

void CGantrelApp::PlaySoundEvent(const char* name) {
  if (AppProfile::GetInt("Settings\\Misc", "DisableSounds", 0) != 0) return;
  const std::string key = MakeSoundEventKey(std::string(name ? name : ""));
  std::string file;
  // The entry is read at each call, so a changed sound is used the next time; a missing or empty
  // one plays nothing.
  if (!ReadDefault(std::string(kSoundAppKey) + "\\" + key + "\\.Current", &file)) return;
  // The whole path is played: a path cut to the old 260-byte buffer would name another file.
  if (file.empty() || !player_) return;
  player_->PlayFileAsync(platform::ResolvePath(file.c_str()));
}

void CGantrelApp::StopPanelWorkers() {
  if (homePanel_) homePanel_->StopWorkers();
  if (homeView_) homeView_->StopWorkers();
}

void CGantrelApp::PrepareToClose() {
  if (homePanel_) homePanel_->PrepareToClose();
  if (!homeView_) return;
  // The layout is taken from the live list, so this must run before the home view is destroyed.
  if (const ColumnListAccess* list = homeView_->GetAssetList()) ColumnLayout::Save(*list);
}

}  // namespace gantrel
