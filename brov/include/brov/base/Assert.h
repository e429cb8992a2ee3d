#pragma once
// The check of the engine headers. In the checking build a failed condition is reported through
// the exception handler with its site and the condition as written; when the handler asks for a
// debugger the process is stopped there, and execution goes on afterwards either way. The release
// build has no checks at all.
#include "brov/base/ExceptionHandler.h"

namespace Brov {

// Run when the handler answers true: shut down what must not run under a debugger, trap, start
// it again.
void AssertBreak();

// A value that a guarded read hands out after its check failed and execution went on, so that the
// guarded access itself is never made. Reset on every use so that readers see a default item.
template <class T>
T& CheckFallback() {
  static T value{};
  value = T{};
  return value;
}

}  // namespace Brov

#ifdef BROV_CHECKING
#define BROV_ASSERT(condition, ...)                                                              \
  do {                                                                                           \
    if (!(condition)) {                                                                          \
      ::Brov::ExceptionHandler::AssertInit(__FILE__, __LINE__, "ASSERT( " #condition " )");      \
      if (::Brov::ExceptionHandler::Assert(__VA_ARGS__)) ::Brov::AssertBreak();                  \
    }                                                                                            \
  } while (0)
#else
#define BROV_ASSERT(condition, ...) \
  do {                              \
  } while (0)
#endif
