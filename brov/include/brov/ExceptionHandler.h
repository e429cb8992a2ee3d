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

  // Lets a test see every failed check (site, expression, formatted message) and choose what
  // Assert answers. Null restores the default.
  using AssertHook = bool (*)(const char* file, int line, const char* expression, const char* message);
  static void SetAssertHook(AssertHook hook);

  // Runs function(argument) under the engine's guards; answers its result, or 0 after a
  // guarded failure.
  static int Protect(int (*function)(void*), void* argument);
};

}  // namespace Brov
