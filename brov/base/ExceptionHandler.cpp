#include "brov/ExceptionHandler.h"

#include <cstdarg>
#include <cstdio>

#include "platform/Debug.h"

namespace Brov {

namespace {
thread_local const char* tFile = nullptr;
thread_local int tLine = 0;
thread_local const char* tExpression = nullptr;
ExceptionHandler::AssertHook gHook = nullptr;
}  // namespace

void ExceptionHandler::AssertInit(const char* file, int line, const char* expression) {
  tFile = file;
  tLine = line;
  tExpression = expression;
}

bool ExceptionHandler::Assert(const char* format, ...) {
  char message[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(message, sizeof message, format, ap);
  va_end(ap);
  if (gHook) return gHook(tFile, tLine, tExpression, message);
  std::fprintf(stderr, "%s(%d): %s %s\n", tFile ? tFile : "?", tLine, tExpression ? tExpression : "", message);
  return platform::DebuggerPresent();
}

void ExceptionHandler::SetAssertHook(AssertHook hook) { gHook = hook; }

int ExceptionHandler::Protect(int (*function)(void*), void* argument) { return function(argument); }

void ExceptionHandler::CriticalShutdown() {}
void ExceptionHandler::CriticalStartup() {}

}  // namespace Brov
