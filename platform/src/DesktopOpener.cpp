/*
 * Starts the opener command with the target as its last argument, refusing an empty opener,
 * program name or target.
 */
#include "platform/DesktopOpener.h"

#include "platform/Process.h"

namespace platform {

bool OpenWithDesktop(const std::vector<std::string>& opener, const std::string& target) {
  if (opener.empty() || opener.front().empty() || target.empty()) return false;
  std::vector<std::string> argv = opener;
  argv.push_back(target);
  return StartProcess(argv.front().c_str(), argv, false) == 0;
}

}  // namespace platform
