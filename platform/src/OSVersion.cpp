/*
 * Fills the version numbers from the running kernel's release text, leaving the caller's record
 * untouched on failure.
 */
#include "platform/OSVersion.h"

#include <sys/utsname.h>

#include <cstdlib>

namespace platform {

bool GetOSVersion(OSVersionInfo* info) {
  if (!info) return false;
  struct utsname name;
  if (::uname(&name) != 0) return false;
  // The release reads "major.minor.patch" followed by anything the distribution adds.
  const char* p = name.release;
  char* end = nullptr;
  uint32_t numbers[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    const unsigned long n = std::strtoul(p, &end, 10);
    // Only a missing first number fails; later ones stay 0. "6.8.0-45" gives 6, 8, 0, and
    // "6.1-rc2" gives 6, 1, 0.
    if (end == p) {
      if (i == 0) return false;
      break;
    }
    numbers[i] = static_cast<uint32_t>(n);
    if (*end != '.') break;
    p = end + 1;
  }
  info->platformId = kPlatformWin32NT;
  info->major = numbers[0];
  info->minor = numbers[1];
  info->build = numbers[2];
  return true;
}

}  // namespace platform
