/*
 * Builds argument vectors for outside programs and starts them, either directly, through the
 * Windows launcher or through the desktop's opener. StartScriptEditor picks among the three by its
 * setting, while the two tool starters go through the launcher. Only StartReskinTool hands back a
 * process id; the others answer whether the start worked.
 */
#include "ExternalPrograms.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "AppProfile.h"
#include "WindowsLauncher.h"
#include "log/FerroxLog.h"
#include "platform/DesktopOpener.h"
#include "platform/Process.h"

namespace gantrel {

std::vector<std::string> DesktopOpener() {
  return SplitLauncherText(AppProfile::GetString("Settings\\Launch", "Opener", "xdg-open"));
}

bool OpenWithOpener(const std::string& target) {
  if (platform::OpenWithDesktop(DesktopOpener(), target)) return true;
  FerroxLog("OpenWithOpener> could not open '%s'", target.c_str());
  return false;
}

bool IsWindowsProgram(const std::string& program) {
  // Without this check the subtraction below would wrap around for a shorter name.
  if (program.size() < 4) return false;
  std::string ext = program.substr(program.size() - 4);
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".exe" || ext == ".bat" || ext == ".com";
}

bool StartScriptEditor(const std::string& file) {
  const std::string editor = AppProfile::GetString("Settings\\Misc", "CustomScriptEditor", "");
  // The empty setting must be tested first, since the later branches take the text as a program to
  // start.
  if (editor.empty()) return OpenWithOpener(file);
  if (IsWindowsProgram(editor)) return StartWindowsProgram(editor, {file}, "");
  // The vector's first element is the program's own name, as argv expects; the file follows as one
  // element, so blanks in its path need no quoting.
  if (platform::StartProcess(editor.c_str(), {editor, file}, false) == 0) return true;
  FerroxLog("StartScriptEditor> could not start '%s'", editor.c_str());
  return false;
}

bool StartContentCreatorTool(const std::string& programFolder, const std::string& configFile) {
  const std::string program = (std::filesystem::path(programFolder) / "QCX.exe").string();
  return StartWindowsProgram(program, {configFile}, programFolder);
}

std::vector<std::string> NewReskinArguments(const std::string& language, const std::string& workFolder,
                                            const std::string& newAssetFolder) {
  // Each option and its value form one element, so a folder with blanks stays whole.
  return {"-lang=" + language, "-new=" + workFolder, "-out=" + newAssetFolder};
}

std::vector<std::string> EditReskinArguments(const std::string& language, const std::string& workFolder,
                                             const std::string& userName,
                                             const std::string& assetFolder) {
  return {"-lang=" + language, "-open=" + workFolder, "-name=" + userName, "-out=" + assetFolder};
}

int StartReskinTool(const std::string& programFolder, const std::vector<std::string>& arguments) {
  const std::string program = (std::filesystem::path(programFolder) / "WPX2006.exe").string();
  // The launcher's words come first, then the program, then its arguments. Since the program is
  // pushed in any case, argv.front() below exists even when the launcher yields no words.
  std::vector<std::string> argv = WindowsLauncher();
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const int pid = platform::StartChildProcess(argv.front().c_str(), argv, programFolder.c_str());
  if (pid < 0) FerroxLog("StartReskinTool> could not start '%s'", argv.front().c_str());
  return pid;
}

}  // namespace gantrel
