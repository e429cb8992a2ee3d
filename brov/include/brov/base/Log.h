#pragma once
// The process-wide engine log: one log file (by default "BrovLog.txt"), optional copies of
// each line to the debugger and to the standard output or error stream, and named channels
// (Brov::LogClient) with their own level and switches, configured from the start-up options.
#include <cstdint>
#include <cstdio>

#include "brov/base/LogClient.h"

namespace Brov {

class Options;

class Log {
 public:
  // The channel of that name (whole name, ignoring case), created on first use with
  // threshold 2, file and debugger output and line ends. Channels live as long as the
  // process, so a pointer taken once stays valid.
  static LogClient* GetClient(const char* name);

  // Opens the log from the options ("LogFile", "NoLog", "LogFlush", "LogDisplayModuleName",
  // "LogStdOut", "LogStdErr", "Log"); does nothing when already initialised.
  static void Init(Options* options);
  // Unless silent writes "Shutdown.\r\n"; then closes the file. Later lines go to the other
  // outputs only.
  static void CloseFile(bool silent);
  // Writes "End.\r\n", closes the file and disables every channel. Channels and the lock are
  // kept, so that code still holding a channel may go on calling it.
  static void Shutdown();
  // Hands a text to the debugger.
  static void OutputDebug(const char* text);

  // One channel setting such as "File:Err" or "Render:Err:mono=off".
  static void ApplySetting(const char* setting);

  static bool IsInitialised();
  // True when the log was switched off ("NoLog", or a file that could not be opened).
  static bool IsOff();
  static bool HasFile();
  // The stream lines are echoed to: null, stdout or stderr.
  static FILE* GetEchoStream();

  // Closes the file and brings the log back to its state before Init, with every channel at
  // its creation settings. For tests, which each start their own log.
  static void ResetForTest();

 private:
  friend class LogClient;
  // Writes a line formatted in the given start of the log (a count Init raises), or in any.
  static void Write(LogClient* client, const char* text, uint64_t start);
};

}  // namespace Brov
