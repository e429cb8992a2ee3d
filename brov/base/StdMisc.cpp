/*
 * In checking builds, reports a failed safe_cast with both class names in readable form, and
 * breaks if the assertion handler returns true.
 */
#include "brov/base/StdMisc.h"

#ifdef BROV_CHECKING
#include <cxxabi.h>

#include <cstdlib>
#include <string>

#include "brov/base/Assert.h"

namespace Brov {

namespace {
// The class name as the source spells it.
std::string Demangled(const std::type_info& type) {
  int status = 0;
  char* text = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  // Falls back to the mangled name if demangling fails. The text comes from malloc, hence free,
  // which accepts null.
  std::string name = (status == 0 && text) ? text : type.name();
  std::free(text);
  return name;
}
}  // namespace

void SafeCastFailed(const char* file, int line, const std::type_info& target, const std::type_info& actual) {
  ExceptionHandler::AssertInit(file, line, "ASSERT( ptr )");
  if (ExceptionHandler::Assert("safe_cast<%s> from %s failed", Demangled(target).c_str(), Demangled(actual).c_str()))
    AssertBreak();
}

}  // namespace Brov
#endif
