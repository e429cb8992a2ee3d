#pragma once
// The version of the operating system, in the form programs written for the Windows version
// records expect: a platform family and major and minor numbers. This system always reports
// the NT family, with the kernel's release numbers; it never reports the 95 family.
#include <cstdint>

namespace platform {

inline constexpr uint32_t kPlatformWin32Windows = 1;  // the 95 family (95, 98, Me)
inline constexpr uint32_t kPlatformWin32NT = 2;

struct OSVersionInfo {
  uint32_t platformId = 0;
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
};

// Fills `info`; false (and `info` untouched) when the version cannot be read.
bool GetOSVersion(OSVersionInfo* info);

}  // namespace platform
