/*
 * Checks the two printf-style formatters: a buffer object that builds its own text from a va_list,
 * and a function that writes into a caller's array. The lengths tried lie on both sides of each
 * limit.
 */
#include "brov/base/FormatString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>


namespace {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Brov::FormatBuffer buffer(format, args);
  va_end(args);
  EXPECT_EQ(std::strlen(buffer.Text()), buffer.Length());
  return std::string(buffer.Text(), buffer.Length());
}

}  // namespace

TEST(FormatBuffer, ShortLongAndTooLongResults) {
  EXPECT_EQ(Format("%s %d", "short", 1), "short 1");
  EXPECT_EQ(Format("%s", ""), "");
  EXPECT_EQ(Format("%*d", 1023, 7).size(), 1023u);  // the inline buffer's limit
  EXPECT_EQ(Format("%*d", 1024, 7).size(), 1024u);
  EXPECT_EQ(Format("%*d", 200000, 7).size(), 200000u);
  // A width of 33554432 ends in an empty text, not a cut one.
  EXPECT_EQ(Format("%*d", 33554432, 7), "");
}

TEST(FormatString, CutsToTheBufferAndTerminates) {
  char small[8];
  EXPECT_EQ(Brov::FormatString(small, "%s", "abcdefghij"), 7);
  EXPECT_STREQ(small, "abcdefg");
  EXPECT_EQ(Brov::FormatString(small, "%d", 42), 2);
  EXPECT_STREQ(small, "42");

  char big[64];
  // The fill shows how far a call writes: size 5 allows "left" and its terminator in big[0] to
  // big[4], so big[5] stays X.
  std::memset(big, 'X', sizeof big);
  EXPECT_EQ(Brov::FormatString(big, 5, "%s-%s", "left", "right"), 4);
  EXPECT_STREQ(big, "left");
  EXPECT_EQ(big[5], 'X');
  // Size 0 leaves no room even for a terminator, so the old text stays; size 1 holds the
  // terminator alone.
  EXPECT_EQ(Brov::FormatString(big, 0, "%s", "nothing"), 0);
  EXPECT_EQ(big[0], 'l');
  EXPECT_EQ(Brov::FormatString(big, 1, "%s", "nothing"), 0);
  EXPECT_EQ(big[0], 0);
}
