#pragma once
// A death test that expects a sanitizer's report reads it from the dying child's standard error,
// while the suite runner sends every process's reports to files of its own (log_path). The
// child calls this first, so that the report it makes on purpose comes back to the test.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace testsupport {

inline void SanitizerReportsToStderr() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  __sanitizer_set_report_path("stderr");
#endif
}

}  // namespace testsupport
