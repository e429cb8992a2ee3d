#pragma once
// Starts a program. The command line is split into arguments by the Windows quoting rules and
// handed over as an argument vector; no shell ever sees it. When application is empty, the
// first argument names the program.
// Answers -1 when the program cannot start, 0 when not waiting, else its exit code (-1 when
// it was ended by a signal).
int RunProcess(const char* application, const char* commandLine, bool wait);
