#pragma once
// Starting the programs the frame hands assets to. Windows programs (the simulator, the maker's
// tools, a script editor ending in ".exe", ".bat" or ".com") run through the launcher of
// "Settings\Launch" "WindowsLauncher"; files, folders and addresses go to the desktop's opener
// of "Settings\Launch" "Opener" ("xdg-open" when unset, split as the launcher is). Every
// program gets an argument vector, never a shell; a start that fails is logged, not shown.
#include <string>
#include <vector>

namespace gantrel {

// The opener's words from the settings.
std::vector<std::string> DesktopOpener();
// Hands target to the opener without waiting; false when it could not start (logged).
bool OpenWithOpener(const std::string& target);

// True for a program that runs through the Windows launcher (".exe", ".bat", ".com").
bool IsWindowsProgram(const std::string& program);

// Edit Script: "Settings\Misc" "CustomScriptEditor" (one program path, never split) with the
// file; the opener when the setting is empty.
bool StartScriptEditor(const std::string& file);

// The content-creator tool: programFolder/"QCX.exe" with the configuration file, in the
// program's folder.
bool StartContentCreatorTool(const std::string& programFolder, const std::string& configFile);

// The paint tool's arguments (one argument per value): a new reskin gets
// "-lang=L", "-new=W", "-out=N"; an edit "-lang=L", "-open=W", "-name=U", "-out=A".
std::vector<std::string> NewReskinArguments(const std::string& language, const std::string& workFolder,
                                            const std::string& newAssetFolder);
std::vector<std::string> EditReskinArguments(const std::string& language, const std::string& workFolder,
                                             const std::string& userName,
                                             const std::string& assetFolder);
// Starts programFolder/"WPX2006.exe" through the launcher in the program's folder and answers
// its process id to wait for (platform::ChildRunning), or -1 (logged).
int StartReskinTool(const std::string& programFolder, const std::vector<std::string>& arguments);

}  // namespace gantrel
