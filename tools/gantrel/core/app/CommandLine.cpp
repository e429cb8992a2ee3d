/*
 * Turns an argument vector into one quoted text and cuts the arguments back out of such a text.
 * ExtractArguments relies on the quotes that BuildRawCommandLine writes, so the two must change
 * together.
 */
#include "CommandLine.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace gantrel {

namespace {

bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Text that names nothing on disk, such as a plain switch, comes back unchanged, as does an
// argument whose folder can't be read.
std::string AbsoluteIfExisting(const std::string& argument) {
  if (argument.empty() || argument[0] == '/') return argument;
  struct stat st;
  if (::stat(argument.c_str(), &st) != 0) return argument;
  char cwd[PATH_MAX];
  if (!::getcwd(cwd, sizeof cwd)) return argument;
  std::string folder = cwd;
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder + argument;
}

}  // namespace

std::string TrimWhite(const std::string& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && IsWhite(text[begin])) ++begin;
  while (end > begin && IsWhite(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::string BuildRawCommandLine(const std::string& programFile,
                                const std::vector<std::string>& arguments) {
  std::string raw = "\"" + programFile + "\"";
  if (arguments.empty()) return raw;
  std::string joined;
  if (arguments.size() == 1) {
    joined = AbsoluteIfExisting(arguments[0]);
  } else {
    for (size_t i = 0; i < arguments.size(); ++i) {
      if (i) joined += ' ';
      joined += arguments[i];
    }
  }
  return raw + " \"" + joined + "\"";
}

std::string ExtractArguments(const std::string& rawCommandLine) {
  const std::string line = TrimWhite(rawCommandLine);
  size_t at = std::string::npos;
  int quotes = 0;
  // In "/a/prog" "x y" the first two quotes enclose the program and the third opens the arguments,
  // so the result is "x y" with its quotes still on.
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"' && ++quotes == 3) {
      at = i;
      break;
    }
  }
  if (at == std::string::npos) return std::string();
  return line.substr(at);
}

}  // namespace gantrel
