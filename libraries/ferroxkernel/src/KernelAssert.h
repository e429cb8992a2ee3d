#pragma once
// The kernel library's checks: compiled into the checking build only, reported through the
// engine's exception handler with the site and the condition as written.
#include "brov/ExceptionHandler.h"

#ifdef BROV_CHECKING
#define FERROX_ASSERT(condition, ...)                                                          \
  do {                                                                                         \
    if (!(condition)) {                                                                        \
      ::Brov::ExceptionHandler::AssertInit(__FILE__, __LINE__, "ASSERT( " #condition " )");    \
      if (::Brov::ExceptionHandler::Assert(__VA_ARGS__)) {                                     \
        ::Brov::ExceptionHandler::CriticalShutdown();                                          \
        __builtin_trap();                                                                      \
      }                                                                                        \
    }                                                                                          \
  } while (0)
#else
#define FERROX_ASSERT(condition, ...) \
  do {                                \
  } while (0)
#endif
