#pragma once
// The folder benchmarks write their files in: $TMPDIR when it is set, else /tmp. Every
// benchmark removes what it made there.
#include <cstdlib>
#include <string>

namespace benchsupport {

inline std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? std::string(tmp) : std::string("/tmp");
}

}  // namespace benchsupport
