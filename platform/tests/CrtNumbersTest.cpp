/*
 * Pins the numeric parsers and formatters of CrtNumbers to fixed tables of values and texts. Gcvt
 * and Format turn the caller-buffer functions into strings for those tables, and two bit-pattern
 * helpers supply the NaNs. The expected texts have three-digit exponents and forms such as 1.#INF,
 * so the host's own printf is no source for new rows. The last two tests repeat a few conversions
 * under another locale and on two threads.
 */
#include "platform/CrtNumbers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>

using namespace platform;

namespace {
// The return widens the float to double, which normally turns a signalling NaN into a quiet one,
// so the signalling row of the table comes from FromBits.
double FromFloatBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
double FromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
// The result is copied into a std::string before buf goes out of scope.
std::string Gcvt(double v, int digits = 8) {
  char buf[64];
  return CrtGcvt(v, digits, buf);
}
std::string Format(const char* fmt, double v) {
  char buf[512];
  // The count equals strlen only if nothing was cut, so a row needing 512 characters or more would
  // fail here.
  const int n = CrtSnprintf(buf, sizeof buf, fmt, v);
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf))) << fmt;
  return buf;
}
}  // namespace

// A minus sign negates the unsigned result modulo 2^32: the magnitude 2147483649 still fits, so
// "-2147483649" gives 4294967296 - 2147483649 = 2147483647, while the signed parse clamps to
// INT32_MIN. Digits past an overflow are still consumed.
TEST(CrtNumbers, IntegerParsingSaturatesAt32Bits) {
  struct Case {
    const char* text;
    int base;
    int32_t sl;
    uint32_t ul;
    int used;  // characters consumed
  } cases[] = {
      {"2147483647", 10, 2147483647, 2147483647u, 10},
      {"2147483648", 10, 2147483647, 2147483648u, 10},
      {"-2147483648", 10, INT32_MIN, 2147483648u, 11},
      {"-2147483649", 10, INT32_MIN, 2147483647u, 11},
      {"0xFFFFFFFF", 0, 2147483647, 4294967295u, 10},
      {"4294967296", 10, 2147483647, 4294967295u, 10},
      {"0x100000000", 0, 2147483647, 4294967295u, 11},
      {"99999999999999999999999", 10, 2147483647, 4294967295u, 23},
      {"-1", 10, -1, 4294967295u, 2},
      {"  +12abc", 10, 12, 12u, 5},
      {"0x10", 10, 0, 0u, 1},
      {"0x10", 0, 16, 16u, 4},
      {"010", 0, 8, 8u, 3},
      {"09", 0, 0, 0u, 1},
      {"0x1F", 16, 31, 31u, 4},
      {"0xg", 0, 0, 0u, 1},
      {"abc", 10, 0, 0u, 0},
      {"", 0, 0, 0u, 0},
  };
  for (const Case& c : cases) {
    const char* end = nullptr;
    EXPECT_EQ(CrtStrtol(c.text, &end, c.base), c.sl) << c.text;
    // Measured after the signed parse, before the unsigned one overwrites end.
    EXPECT_EQ(end - c.text, c.used) << c.text;
    EXPECT_EQ(CrtStrtoul(c.text, &end, c.base), c.ul) << c.text;
  }
}

// D works as an exponent letter, and an exponent without digits is dropped, so "1e" is 1.
// 9007199254740993 is 2^53 + 1, halfway between two doubles, and goes to the even one below.
TEST(CrtNumbers, AtofReadsOnlyTheDecimalForm) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"1.5", 1.5},       {"  -2.25xyz", -2.25}, {"1.5d2", 150},  {"1.5D-1", 0.15},
      {"1.5e+2", 150},    {"1e", 1},             {"3.", 3},       {".5", 0.5},
      {".", 0},           {"0x10", 0},           {"inf", 0},      {"nan", 0},
      {"infinity", 0},    {"-", 0},              {"1e999", HUGE_VAL}, {"1e-999", 0},
      {"0.1", 0.1},       {"00000000000000000000000001.25", 1.25},
      // Rounded to the nearest double, ties to even, denormals and signs kept.
      {"9007199254740993", 9007199254740992.0}, {"0.30000000000000004441", 0.30000000000000004441},
      {"123456789012345678901234567890", 1.2345678901234568e29}, {"4.9e-324", 4.9e-324},
      {"2.2250738585072011e-308", 2.2250738585072011e-308}, {"+7.5", 7.5}, {"-1e-5", -1e-5},
  };
  for (const Case& c : cases) EXPECT_EQ(CrtAtof(c.text), c.value) << c.text;
}

TEST(CrtNumbers, GcvtGoldenTable) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {1, "1."},
      {100, "100."},
      {0.5, "0.5"},
      {0.1f, "0.1"},
      {0.3f, "0.30000001"},
      {12345678, "12345678."},
      {123456789.0f, "1.2345679e+008"},
      {1e20f, "1.e+020"},
      {0.05f, "5.0000001e-002"},
      {0.0015f, "1.5e-003"},
      {0, "0."},
      {-2.5, "-2.5"},
      {99999999.5, "1.e+008"},  // rounding carries into a new digit
      {HUGE_VAL, "1.#INF"},
      {-HUGE_VAL, "-1.#INF"},
      {FromFloatBits(0x7FC00000), "1.#QNAN"},
      {FromFloatBits(0xFFC00000), "-1.#IND"},
      {FromFloatBits(0xFFE00000), "-1.#QNAN"},
      {FromBits(0x7FF0000000000001ull), "1.#SNAN"},
  };
  for (const Case& c : cases) EXPECT_EQ(Gcvt(c.value), c.text) << c.value;
}

TEST(CrtNumbers, PrintfFloatGoldenTable) {
  struct Case {
    const char* fmt;
    double value;
    const char* text;
  } cases[] = {
      {"%f", 2.5, "2.500000"},
      {"%f", 0.0078125, "0.007813"},  // decimal tie goes away from zero
      {"%f", -0.0078125, "-0.007813"},
      {"%.0f", 2.5, "3"},
      {"%.2f", 0.125, "0.13"},
      {"%f", 1e30f, "1000000015047466200000000000000.000000"},  // 17 digits, then zeros
      {"%f", 0.0000004, "0.000000"},
      {"%f", 0.0000006, "0.000001"},
      {"%.3f", 9.9996, "10.000"},
      {"%f", HUGE_VAL, "1.#INF00"},
      {"%f", -HUGE_VAL, "-1.#INF00"},
      {"%f", FromFloatBits(0x7FC00000), "1.#QNAN0"},
      {"%f", FromFloatBits(0xFFC00000), "-1.#IND00"},
      {"%.2f", HUGE_VAL, "1.#J"},
      {"%e", 1e5, "1.000000e+005"},
      {"%E", 1.5e-300, "1.500000E-300"},
      {"%.2e", 0, "0.00e+000"},
      {"%e", HUGE_VAL, "1.#INF00e+000"},
      {"%g", 1e10, "1e+010"},
      {"%g", 1e-5, "1e-005"},
      {"%g", 1234565, "1.23457e+006"},
      {"%g", 123456, "123456"},
      {"%g", 0.0001, "0.0001"},
      {"%g", 0, "0"},
      {"%g", 100, "100"},
      {"%G", 1e-10, "1E-010"},
      {"%#g", 1, "1.00000"},
      {"%g", HUGE_VAL, "1.#INF"},
      {"%g", FromFloatBits(0xFFC00000), "-1.#IND"},
      {"%.17g", 0.1, "0.10000000000000001"},
      {"%.25e", 0.1, "1.0000000000000001000000000e-001"},
      {"%.1f", 2251799813685247.25, "2251799813685247.3"},  // an exact tie at 17 digits: away
      {"%.20f", 0.1, "0.10000000000000001000"},
      {"%10.2f", -1.5, "     -1.50"},
      {"%-8.1f|", 2.25, "2.3     |"},
      {"%+010.3f", 3.14159, "+00003.142"},
      {"% .1e", 12.0, " 1.2e+001"},
  };
  for (const Case& c : cases) EXPECT_EQ(Format(c.fmt, c.value), c.text) << c.fmt << " " << c.value;
}

TEST(CrtNumbers, PrintfOtherConversionsAndTruncation) {
  char buf[64];
  int n = CrtSnprintf(buf, sizeof buf, "%s=%d %5.2s|%-4x|%hs|%lld|%c|%%|%*d", "a", -3, "xyz", 255, "hs",
                      123456789012LL, 'q', 3, 7);
  EXPECT_STREQ(buf, "a=-3    xy|ff  |hs|123456789012|q|%|  7");
  EXPECT_EQ(n, static_cast<int>(std::strlen(buf)));
  // The width of %#08x includes the 0x prefix, and a precision switches off the zero flag, so
  // %08.3d pads 007 with spaces.
  n = CrtSnprintf(buf, sizeof buf, "%05d|%#08x|%-5d|%3c|%+6d|%08.3d|%8s", -5, 255, 3, 'z', 42, 7, "ab");
  EXPECT_STREQ(buf, "-0005|0x0000ff|3    |  z|   +42|     007|      ab");
  // Too small a buffer: cut and terminated, the full length answered.
  n = CrtSnprintf(buf, 6, "%f", 2.5);
  EXPECT_STREQ(buf, "2.500");
  EXPECT_EQ(n, 8);
  EXPECT_EQ(CrtSnprintf(nullptr, 0, "%g", 1e10), 6);
  // Float precision stops at 512 digits, as in the original runtime.
  char big[700];
  // One digit, the point and 512 decimals make 514; the buffer could hold all 600, so the limit is
  // not truncation.
  EXPECT_EQ(CrtSnprintf(big, sizeof big, "%.600f", 1.0), 514);
  EXPECT_EQ(CrtSnprintf(nullptr, 0, "%100000000d", 1), 100000000);
  int written = -1;
  CrtSnprintf(buf, sizeof buf, "ab%n", &written);
  EXPECT_EQ(written, -1);  // %n stores nothing
}

TEST(CrtNumbers, IgnoresTheProcessLocale) {
  // A locale with a decimal comma, when the system has one; the conversions must not care.
  const char* saved = std::setlocale(LC_ALL, nullptr);
  // Copied because a later setlocale call may overwrite the string it returned.
  const std::string keep = saved ? saved : "C";
  const bool changed = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
  if (changed) {
    // The locale really writes a decimal comma, so the checks below can tell.
    EXPECT_STREQ(std::localeconv()->decimal_point, ",");
  }
  EXPECT_EQ(CrtAtof("1.5"), 1.5);
  EXPECT_EQ(Format("%f", 2.5), "2.500000");
  EXPECT_EQ(Gcvt(0.5), "0.5");
  // The locale is process-wide, so it is restored before the skip below can leave the test.
  std::setlocale(LC_ALL, keep.c_str());
  if (!changed) GTEST_SKIP() << "no locale with a decimal comma installed";
}

TEST(CrtNumbers, ConcurrentFormatting) {
  // No shared buffer: two threads formatting at once get their own texts.
  auto work = [](double v, const char* want, bool* ok) {
    // Each thread writes only its own flag, which is read after the joins, so the test itself adds
    // no data race.
    for (int i = 0; i < 2000; ++i) {
      char buf[64];
      if (std::string(CrtGcvt(v, 8, buf)) != want) *ok = false;
    }
  };
  bool ok1 = true, ok2 = true;
  std::thread a(work, 0.3f, "0.30000001", &ok1), b(work, 1e20f, "1.e+020", &ok2);
  a.join();
  b.join();
  EXPECT_TRUE(ok1);
  EXPECT_TRUE(ok2);
}
