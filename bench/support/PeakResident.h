#pragma once
// A process's peak resident size, as the kernel keeps it (VmHWM), for the memory benchmarks.
#include <cstdio>
#include <string>

namespace bench_support {

// The peak resident size in kilobytes of a running process ("self" for this one); 0 when it
// cannot be read.
inline long PeakResidentKB(const std::string& pid = "self") {
  FILE* status = std::fopen(("/proc/" + pid + "/status").c_str(), "r");
  if (!status) return 0;
  long kb = 0;
  char line[256];
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

}  // namespace bench_support
