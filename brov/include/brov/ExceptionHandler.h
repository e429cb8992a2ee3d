#pragma once
// Top-level guards of the engine and the handler of failed checks.

namespace Brov {

class ExceptionHandler {
 public:
  // A failed check: record its site, then report the message. True asks the site to stop
  // for a debugger.
  static void AssertInit(const char* file, int line, const char* expression);
  static bool Assert(const char* format, ...) __attribute__((format(printf, 1, 2)));
  static void CriticalShutdown();
  static void CriticalStartup();
};

}  // namespace Brov
