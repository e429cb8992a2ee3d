/*
 * Builds an argument list from the launcher setting, the program and its arguments, and starts it
 * as a process. The words stay separate all the way, so a blank in the program's path needs no
 * quoting.
 */
#include "WindowsLauncher.h"

#include "AppProfile.h"

#include "log/FerroxLog.h"
#include "platform/Process.h"

namespace gantrel {

std::vector<std::string> SplitLauncherText(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      // Quotes toggle grouping and are dropped, even inside a word: a"b c"d gives ab cd. Setting
      // inWord here lets "" count as an empty word.
      quoted = !quoted;
      inWord = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  // Ends the last word, also when its closing quote is absent.
  if (inWord) words.push_back(word);
  return words;
}

std::vector<std::string> WindowsLauncher() {
  return SplitLauncherText(AppProfile::GetString("Settings\\Launch", "WindowsLauncher", "wine"));
}

bool StartWindowsProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& workingFolder) {
  std::vector<std::string> argv = WindowsLauncher();
  argv.push_back(program);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // An empty launcher setting runs the program itself.
  const std::string runs = argv.front();
  if (platform::StartProcess(runs.c_str(), argv, false, workingFolder.c_str()) != 0) {
    FerroxLog("StartWindowsProgram> could not start '%s' for '%s'", runs.c_str(), program.c_str());
    return false;
  }
  return true;
}

}  // namespace gantrel
