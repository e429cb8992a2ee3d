#pragma once
// Benchmarks that compare one path at two sizes of input: the C library's allocator gives the
// heap's free top back to the system once it passes a threshold (128 KiB by default), so each
// iteration of the large case alone pays the page faults of memory the last one freed, while
// the small case reuses warm memory. Keeping freed memory makes both sizes pay the same for
// their allocations, so that the ratio of their times measures the path and not the allocator's
// trimming. The programs that measure do this before main; the library's own code never does.
#include <malloc.h>

namespace benchsupport {

inline bool KeepFreedMemory() {
  // 1 GiB: nothing these benchmarks free reaches it.
  return mallopt(M_TRIM_THRESHOLD, 1 << 30) == 1;
}

}  // namespace benchsupport
