#pragma once
// The program's command line as one text. Programs here get an argument vector without
// quoting, so the text is made from it: the program's path in double quotes, then, when
// there are arguments, a blank and all arguments joined by blanks in one pair of double
// quotes. A lone argument naming an existing file relative to the current folder is made
// absolute first, so that a running instance that gets it finds the same file.
#include <string>
#include <vector>

namespace gantrel {

std::string BuildRawCommandLine(const std::string& programFile,
                                const std::vector<std::string>& arguments);

// The arguments of a raw command line: from its third double quote (included) to its end,
// white space trimmed at both ends; empty with fewer than three double quotes.
std::string ExtractArguments(const std::string& rawCommandLine);

// `text` without white space at either end.
std::string TrimWhite(const std::string& text);

}  // namespace gantrel
