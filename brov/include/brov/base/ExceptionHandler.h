#pragma once
// Top-level guards of the engine, the fatal-error report and the handler of failed checks.

#include <cstddef>
#include <string>

namespace Brov {

class Exception;

// Shows the fatal-error report: one entry per line. Answers kContinue (1003: hand a fault on to
// the debugger or the system, which ends the process) or kEnd (1004: end the program; the
// guarded function is abandoned). Called on the faulting thread, possibly inside a signal
// handler: it must not fault on purpose and should not block on locks the fault may hold.
class ExceptionReportPresenter {
 public:
  enum : int { kContinue = 1003, kEnd = 1004 };
  virtual ~ExceptionReportPresenter() = default;
  virtual int Show(const char* const* lines, size_t count) = 0;
};

// Where the handler's lines go: the "ExceptionHandler" channel of the engine log.
class ExceptionLogSink {
 public:
  enum : int { kError = 1 };
  virtual ~ExceptionLogSink() = default;
  virtual bool IsEnabled(int level) = 0;
  // One message on the channel at the given level.
  virtual void Write(int level, const char* text) = 0;
  // Closes the log file, with its closing line when writeShutdownLine is set.
  virtual void Close(bool writeShutdownLine) = 0;
};

class ExceptionHandler {
 public:
  // A failed check: record its site, then report the message. True asks the site to stop
  // for a debugger.
  static void AssertInit(const char* file, int line, const char* expression);
  static bool Assert(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void CriticalShutdown();
  static void CriticalStartup();

  // Lets a test see every failed check (site, expression, formatted message) and choose what
  // Assert answers. Null restores the default. Returns the previous hook, which a test that
  // installs its own for a while puts back. Called on the thread whose check failed.
  using AssertHook = bool (*)(const char* file, int line, const char* expression, const char* message);
  static AssertHook SetAssertHook(AssertHook hook);

  // Lets the test programs see every fault and every escaping exception the guard takes, with
  // the lines of its report, whether or not a report window is shown. It only looks: what the
  // guard does is unchanged. Null, the default, sees nothing. Called on the faulting thread
  // under the report lock, possibly inside the signal handler, as the presenter is. Returns the
  // previous hook.
  using ReportHook = void (*)(const char* const* lines, size_t count);
  static ReportHook SetReportHook(ReportHook hook);

  // Where a failed check and what the guard takes are also written when no hook sees them: the
  // file "fault.<process id>" in this folder, one entry after another. The folder comes from the
  // environment variable BROV_FAULT_REPORTS when the process starts (the test programs name one
  // for every program a test starts, and a report there fails the test); empty, the default, is
  // none. Answers the previous folder.
  static std::string SetFaultReportFolder(const char* folder);

  // Runs function(argument) under the engine's guards; answers its result, or 0 after a
  // guarded failure; an exception escaping it, the engine's or another, is reported as a fault
  // is. Once the user has chosen to end the program, answers 0 without calling.
  static int Protect(int (*function)(void*), void* argument);

  // From now on a processor fault outside every Protect, on any thread of the process, is
  // reported too (the critical shutdown, then the report window) before it goes on to the
  // system, which ends the process: there is no guarded function to abandon. Without this
  // call such a fault goes to the system unreported. A program calls it once, early, from
  // its main thread.
  static void ReportUnguardedFaults();

  // Replace the report window and the log channel; null restores the default (standard
  // error; the default presenter answers kEnd). Each returns the previous one.
  static ExceptionReportPresenter* SetReportPresenter(ExceptionReportPresenter* presenter);
  static ExceptionLogSink* SetLogSink(ExceptionLogSink* sink);

  // Set once the user has chosen to end the program from the report.
  static bool IsTerminated();
  // Number of Protect calls running now, on all threads.
  static int GetActiveCount();

  // Version texts shown in the report.
  static const char* const kVersion;
  static const char* const kBuild;
  static const char* const kSubBuild;
};

}  // namespace Brov
