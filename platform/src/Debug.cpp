#include "platform/Debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace platform {

void DebugOutput(const char* text) {
  if (!text) return;
  size_t n = std::strlen(text);
  while (n > 0) {
    ssize_t w = ::write(2, text, n);
    if (w <= 0) break;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

bool DebuggerPresent() {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return false;
  char line[256];
  bool present = false;
  while (std::fgets(line, sizeof line, f)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      present = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(f);
  return present;
}

}  // namespace platform
