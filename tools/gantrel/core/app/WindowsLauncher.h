#pragma once
// The simulator's programs are Windows programs: they run through a launcher named in the
// settings ("Settings\Launch" "WindowsLauncher", "wine" when unset). The launcher text is split
// at blanks and tabs, double quotes grouping; nothing else in it is interpreted, and no shell
// ever sees it.
#include <string>
#include <vector>

namespace gantrel {

// The launcher text's words; empty for an empty text.
std::vector<std::string> SplitLauncherText(const std::string& text);
// The launcher's words from the settings.
std::vector<std::string> WindowsLauncher();
// Starts program through the launcher with these arguments in workingFolder, without
// waiting (the child is reaped when it ends). False when it could not start (logged).
bool StartWindowsProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder);

}  // namespace gantrel
