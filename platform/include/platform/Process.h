#pragma once
// Starting programs: always with an argument vector, never through a shell, so no text of an
// argument can change what runs.
#include <string>
#include <vector>

namespace platform {

// Splits a command line the way Windows programs split theirs: blanks and tabs separate
// arguments, double quotes group, a backslash run before a quote halves (an odd run makes
// the quote literal), "" inside quotes is a literal quote.
std::vector<std::string> SplitCommandLine(const char* commandLine);

// Starts program (a path; a bare name is looked up in PATH) with argv (argv[0] included; the
// program itself when argv is empty). Answers -1 when it cannot start; 0 when not waiting
// (the process is reaped in the background); when waiting, its exit code, or -1 when it was
// ended by a signal. With a working folder the program runs there (a folder that does not exist
// keeps it from starting).
int StartProcess(const char* program, const std::vector<std::string>& argv, bool wait,
                 const char* workingFolder = nullptr);

// Starts program as StartProcess does without waiting, and answers the child's process id (or
// -1). The child is reaped in the background when it ends.
int StartChildProcess(const char* program, const std::vector<std::string>& argv);
// Ends (SIGTERM) a child of StartChildProcess that has not been reaped yet; an id of a child
// already reaped is never signalled, so another process that got the id is safe. False when
// the child had already ended.
bool EndChildProcess(int pid);

}  // namespace platform
