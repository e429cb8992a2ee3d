/*
 * Finds an environment variable by its exact name, or else the first one that matches without
 * regard to case.
 */
#include "platform/Environment.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform {

const char* GetEnvironment(const char* name) {
  if (!name || !*name) return nullptr;
  if (const char* exact = std::getenv(name)) return exact;
  const size_t n = std::strlen(name);
  for (char** e = environ; e && *e; ++e) {
    const char* entry = *e;
    // The '=' test keeps "PATH" from matching "PATHEXT=".
    if (strncasecmp(entry, name, n) == 0 && entry[n] == '=') return entry + n + 1;
  }
  return nullptr;
}

}  // namespace platform
