// The address sanitizer's settings for every test program and every engine program the tests
// start, compiled into each one (the runtime looks the function up in the program). A use of a function's stack after it returned is
// reported: the compiler instruments for it, but the runtime leaves the check off unless asked.
// A program that needs more names them in BrovProgramAsanOptions, which it defines itself.
#include <cstddef>

#include "brov/base/Sanitizers.h"

#if BROV_ADDRESS_SANITIZER

// This program's own additional settings ("name=value:..."), when it defines the function.
extern "C" const char* BrovProgramAsanOptions() __attribute__((weak));

// The runtime asks before its shadow memory exists: nothing here may be instrumented, and the
// settings are joined by hand rather than through the C library's string calls.
extern "C" __attribute__((no_sanitize("address", "undefined"))) const char* __asan_default_options() {
  static char options[512];
  static const char kCommon[] = "detect_stack_use_after_return=1";
  size_t used = 0;
  for (const char* c = kCommon; *c && used + 1 < sizeof options; ++c) options[used++] = *c;
  const char* extra = BrovProgramAsanOptions ? BrovProgramAsanOptions() : nullptr;
  if (extra && *extra && used + 1 < sizeof options) {
    options[used++] = ':';
    for (const char* c = extra; *c && used + 1 < sizeof options; ++c) options[used++] = *c;
  }
  options[used] = '\0';
  return options;
}

#endif
