#include "brov/base/Assert.h"

#include <csignal>

namespace Brov {

void AssertBreak() {
  ExceptionHandler::CriticalShutdown();
  // The breakpoint: a debugger stops here and lets the program go on afterwards.
  std::raise(SIGTRAP);
  ExceptionHandler::CriticalStartup();
}

}  // namespace Brov
