/*
 * Runs real programs through RunProcess and checks what they receive and what it returns. A
 * recorder program writes its arguments to a file named in the environment, which the tests read
 * back; the splitting rules are also checked directly.
 */
#include "threads/RunProcess.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Process.h"
#include "TempFolder.h"

namespace {

std::vector<std::string> ReadLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Sets the variables the child inherits and removes them again, so that no later test sees them.
struct RecordFile {
  RecordFile() : path(folder.File("args.txt")) {
    setenv("FERROX_ARG_RECORD", path.c_str(), 1);
  }
  ~RecordFile() {
    unsetenv("FERROX_ARG_RECORD");
    unsetenv("FERROX_ARG_EXIT");
  }
  // Must stay before path, which is initialised from it.
  testsupport::TempFolder folder{"ferrox-args"};
  std::string path;
};

TEST(RunProcess, ArgumentsReachTheProgramWithoutAShell) {
  RecordFile record;
  setenv("FERROX_ARG_EXIT", "7", 1);
  const std::string commandLine = std::string("\"") + FERROX_ARG_RECORDER +
                                  "\" plain \"with blank; rm -rf x\" a\\\"b `id` $HOME";
  EXPECT_EQ(RunProcess(nullptr, commandLine.c_str(), true), 7);
  EXPECT_EQ(ReadLines(record.path),
            (std::vector<std::string>{"plain", "with blank; rm -rf x", "a\"b", "`id`", "$HOME"}));

  // With the application named apart, the command line's first word is argv[0].
  setenv("FERROX_ARG_EXIT", "0", 1);
  EXPECT_EQ(RunProcess(FERROX_ARG_RECORDER, "recorder one;two", true), 0);
  EXPECT_EQ(ReadLines(record.path), (std::vector<std::string>{"one;two"}));
}

TEST(RunProcess, FailuresAndNoWait) {
  // A program that cannot be started, an empty command line and a death by signal each give -1.
  // Without waiting, a successful start gives 0.
  EXPECT_EQ(RunProcess("/nonexistent/program", "x", true), -1);
  EXPECT_EQ(RunProcess(nullptr, "", true), -1);
  EXPECT_EQ(RunProcess(nullptr, "\"/bin/sh\" -c \"kill -9 $$\"", true), -1);
  EXPECT_EQ(RunProcess(nullptr, "/bin/true", false), 0);
}

TEST(RunProcess, WindowsCommandLineSplitting) {
  // Backslashes are halved only before a quote: a\\"b c" gives a\b c, while a\\b keeps both.
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"  a  b\tc ", {"a", "b", "c"}},
      {"\"a b\" c", {"a b", "c"}},
      {"a\\\\\"b c\"", {"a\\b c"}},
      {"a\\\\b", {"a\\\\b"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"\"\"", {""}},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::SplitCommandLine(c.line), c.args) << c.line;
}

}  // namespace
