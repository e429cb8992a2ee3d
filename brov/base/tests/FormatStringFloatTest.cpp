#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "brov/base/FormatString.h"
#include "brov/base/PString.h"

// The engine's formatting writes floats with the original runtime's texts, so numbers in
// system texts read the same everywhere.
TEST(FormatStringFloats, UseTheRuntimeForms) {
  char buf[128];
  Brov::FormatString(buf, "%g %g %f %e %.2f %G %d", 1e10, 1234565.0, 0.0078125, 1e5, static_cast<double>(HUGE_VALF),
                     1e-10, 7);
  EXPECT_STREQ(buf, "1e+010 1.23457e+006 0.007813 1.000000e+005 1.#J 1E-010 7");

  // The heap path of long texts formats the same way.
  const std::string pad(2000, 'p');
  auto format = [&](const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    Brov::FormatBuffer b(fmt, args);
    va_end(args);
    return std::string(b.Text(), b.Length());
  };
  EXPECT_EQ(format("%s%g", pad.c_str(), 1e-5), pad + "1e-005");
}
