/*
 * Starts a program from a command line, whose first argument names the program when no application
 * is given.
 */
#include "threads/RunProcess.h"

#include "platform/Process.h"

int RunProcess(const char* application, const char* commandLine, bool wait) {
  std::vector<std::string> args = platform::SplitCommandLine(commandLine);
  const char* program = application;
  if (!program || !*program) {
    if (args.empty()) return -1;
    program = args[0].c_str();
  }
  return platform::StartProcess(program, args, wait);
}
