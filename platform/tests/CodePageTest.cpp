/*
 * Checks the code page functions: choice of page, case tables, comparison, in-place case changes
 * and conversion to and from Unicode. The chosen page is shared by all of these calls, so a test
 * picks one with SetCodePage and then checks what the others make of the same bytes. The fixture
 * puts the Western page back after each test, and tests that choose no page rely on that.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using platform::TextConversion;

class PlatformCodePage : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a test that stops halfway does not leave its page to the
  // next one.
  void TearDown() override { platform::SetCodePage(platform::kCodePageWestern); }
};

TEST_F(PlatformCodePage, DefaultIsWesternAndUnsupportedPagesAreRefused) {
  EXPECT_EQ(platform::GetCodePage(), 1252u);
  EXPECT_FALSE(platform::SetCodePage(65001));
  EXPECT_FALSE(platform::SetCodePage(0));
  // The refused calls above must leave the current page as it was, not only return false.
  EXPECT_EQ(platform::GetCodePage(), 1252u);
  for (uint32_t page : {1250u, 1251u, 1252u, 936u, 949u}) {
    EXPECT_TRUE(platform::SetCodePage(page)) << page;
    EXPECT_EQ(platform::GetCodePage(), page);
  }
}

TEST_F(PlatformCodePage, LanguagesChooseTheirPage) {
  struct Case { uint16_t language; uint32_t page; };
  const Case cases[] = {{9, 1252}, {7, 1252}, {12, 1252}, {5, 1250}, {21, 1250},
                        {25, 1251}, {4, 936},  {18, 949},  {19, 1252}, {29, 1252}};
  for (const Case& c : cases) EXPECT_EQ(platform::CodePageForLanguage(c.language), c.page);
}

TEST_F(PlatformCodePage, CaseTablesFollowThePage) {
  struct Case { uint32_t page; unsigned char upper, lower; };
  // The distance between the two cases varies, so no fixed offset would do: 0xC0 to 0xE0 is 0x20
  // in page 1251, but 0x80 to 0x90 is 0x10 and 0xA5 to 0xB4 is 0x0F.
  const Case pairs[] = {
      {1252, 'A', 'a'},   {1252, 0xC9, 0xE9}, {1252, 0x8A, 0x9A}, {1252, 0x8C, 0x9C},
      {1252, 0x9F, 0xFF}, {1252, 0xDE, 0xFE}, {1250, 0xA5, 0xB9}, {1250, 0xA3, 0xB3},
      {1250, 0xBC, 0xBE}, {1250, 0x8F, 0x9F}, {1250, 0xC8, 0xE8}, {1251, 0xC0, 0xE0},
      {1251, 0xDF, 0xFF}, {1251, 0xA8, 0xB8}, {1251, 0x80, 0x90}, {1251, 0xA5, 0xB4},
      {936, 'Q', 'q'},    {949, 'Z', 'z'},
  };
  for (const Case& c : pairs) {
    ASSERT_TRUE(platform::SetCodePage(c.page));
    EXPECT_EQ(platform::ToLower(c.upper), c.lower) << c.page << " " << int(c.upper);
    EXPECT_EQ(platform::ToUpper(c.lower), c.upper) << c.page << " " << int(c.lower);
  }
  // Bytes that are no letter pair in the page stay as they are.
  struct Fixed { uint32_t page; unsigned char byte; };
  // Several of these bytes are letters in another page: 0xA5 and 0xB9 are a pair in 1250 but not
  // in 1252, and 0xC9 and 0xE9 are one in 1252 but not in 936. Tables left over from the page
  // chosen before would show here.
  const Fixed fixed[] = {{1252, 0xA5}, {1252, 0xB9}, {1252, 0xD7}, {1252, 0xDF}, {1252, 0xB5},
                         {1252, '1'},  {1250, 0xD7}, {1251, 0xB5}, {936, 0xC9},  {936, 0xE9},
                         {949, 0xC0}};
  for (const Fixed& f : fixed) {
    ASSERT_TRUE(platform::SetCodePage(f.page));
    EXPECT_EQ(platform::ToLower(f.byte), f.byte) << f.page << " " << int(f.byte);
    EXPECT_EQ(platform::ToUpper(f.byte), f.byte) << f.page << " " << int(f.byte);
  }
}

TEST_F(PlatformCodePage, TablesArePairedBothWays) {
  for (uint32_t page : {1250u, 1251u, 1252u, 936u, 949u}) {
    ASSERT_TRUE(platform::SetCodePage(page));
    const unsigned char* lower = platform::LowerTable();
    const unsigned char* upper = platform::UpperTable();
    for (int b = 0; b < 256; ++b) {
      // A byte that changes must come back through the other table, as 0xC9 goes to 0xE9 and back
      // in page 1252. So no two upper-case bytes may share one lower-case byte.
      if (lower[b] != b) { EXPECT_EQ(upper[lower[b]], b) << page << " " << b; }
      if (upper[b] != b) { EXPECT_EQ(lower[upper[b]], b) << page << " " << b; }
    }
  }
}

TEST_F(PlatformCodePage, StricmpOrdersByLowerCaseBytes) {
  struct Case { const char* a; const char* b; int sign; };
  // The last case needs bytes compared as unsigned: 'z' is 0x7A and sorts before 0xE9, which would
  // be negative as a signed char.
  const Case cases[] = {
      {"Track", "tRACK", 0}, {"abc", "ABD", -1}, {"abc", "ab", 1}, {"", "", 0},
      {"A_", "aa", -1},  // '_' (0x5F) sorts before 'a' (0x61) once lower-cased
      {"\xC9t\xE9", "\xE9T\xC9", 0}, {"z", "\xE9", -1},
  };
  for (const Case& c : cases) {
    int r = platform::Stricmp(c.a, c.b);
    // Reduced to -1, 0 or 1, since only the sign of the result is checked. The swapped call below
    // must give the opposite sign.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " / " << c.b;
    r = platform::Stricmp(c.b, c.a);
    EXPECT_EQ((r > 0) - (r < 0), -c.sign) << c.b << " / " << c.a;
  }
  // Five characters leave out the last letters; with six, 'a' against 'b' decides.
  EXPECT_EQ(platform::Strnicmp("TrackA", "trackB", 5), 0);
  EXPECT_LT(platform::Strnicmp("TrackA", "trackB", 6), 0);
  // The count may exceed both lengths, as the comparison ends at the terminators.
  EXPECT_EQ(platform::Strnicmp("ab", "AB", 10), 0);

  // 0xA5 and 0xB9 are one letter in Central European text only.
  EXPECT_NE(platform::Stricmp("\xA5", "\xB9"), 0);
  ASSERT_TRUE(platform::SetCodePage(1250));
  EXPECT_EQ(platform::Stricmp("\xA5", "\xB9"), 0);
}

TEST_F(PlatformCodePage, LowerAndUpperInPlace) {
  char text[] = "Gr\xC9VE \x8Avik";
  EXPECT_EQ(platform::Strlwr(text), text);
  EXPECT_STREQ(text, "gr\xE9ve \x9Avik");
  platform::Strupr(text);
  EXPECT_STREQ(text, "GR\xC9VE \x8AVIK");
  // The counted forms go by length and not by a terminator: the 'B' behind the zero byte is
  // lowered too, and a count of 3 below leaves the final 'c' alone.
  char counted[] = {'A', '\0', 'B', 'c'};
  platform::LowerInPlace(counted, sizeof counted);
  EXPECT_EQ(std::string(counted, 4), std::string("a\0bc", 4));
  platform::UpperInPlace(counted, 3);
  EXPECT_EQ(std::string(counted, 4), std::string("A\0Bc", 4));
  EXPECT_EQ(platform::Strlwr(nullptr), nullptr);
}

TEST_F(PlatformCodePage, DoubleBytePagesLeaveSecondBytesAlone) {
  ASSERT_TRUE(platform::SetCodePage(936));
  EXPECT_TRUE(platform::IsLeadByte(0x81));
  EXPECT_FALSE(platform::IsLeadByte('A'));
  // 0x81 0x41 and 0x81 0x61 are two different characters; 'A' after them is a letter.
  char text[] = "\x81" "AA";
  platform::Strlwr(text);
  EXPECT_STREQ(text, "\x81" "Aa");
  platform::Strupr(text);
  EXPECT_STREQ(text, "\x81" "AA");
  // The second byte is part of the character, so 'A' and 'a' differ there, while the separate
  // letters 'x' and 'X' in the next check are equal.
  EXPECT_NE(platform::Stricmp("\x81" "A", "\x81" "a"), 0);
  EXPECT_EQ(platform::Stricmp("\x81" "Ax", "\x81" "AX"), 0);
  // A lead byte at the very end does not read past the terminator.
  char cut[] = "a\x81";
  platform::Strupr(cut);
  EXPECT_STREQ(cut, "A\x81");
}

TEST_F(PlatformCodePage, ConversionsBetweenPageAndUnicode) {
  struct Case { uint32_t page; std::string acp; std::string utf8; };
  const Case cases[] = {
      {1252, "caf\xE9", "caf\xC3\xA9"},
      {1252, "\x80 \x8A\x9F", "\xE2\x82\xAC \xC5\xA0\xC5\xB8"},
      {1250, "\xA5\xB9", "\xC4\x84\xC4\x85"},
      {1251, "\xC4\xE0", "\xD0\x94\xD0\xB0"},
      {936, "\xD6\xD0" "a", "\xE4\xB8\xAD" "a"},
      {949, "\xB0\xA1", "\xEA\xB0\x80"},
      {1252, "", ""},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(platform::SetCodePage(c.page));
    std::string out;
    EXPECT_EQ(platform::AcpToUtf8(c.acp, out), TextConversion::Ok) << c.page;
    EXPECT_EQ(out, c.utf8) << c.page;
    // out still holds the UTF-8 text here, so the conversion has to replace what is in it, not
    // append.
    EXPECT_EQ(platform::Utf8ToAcp(c.utf8, out), TextConversion::Ok) << c.page;
    EXPECT_EQ(out, c.acp) << c.page;
    std::u16string wide;
    EXPECT_EQ(platform::AcpToUtf16(c.acp, wide), TextConversion::Ok);
    EXPECT_EQ(platform::Utf16ToAcp(wide, out), TextConversion::Ok);
    EXPECT_EQ(out, c.acp) << c.page;
  }
}

TEST_F(PlatformCodePage, UnmappableAndIllFormedTextBecomesQuestionMarks) {
  struct Case { const char* utf8; const char* acp; TextConversion result; };
  // A well-formed character the page lacks gives one '?' for its whole sequence, while the
  // overlong form and the encoded surrogate give one for each byte. The last case has both faults,
  // and Invalid wins over Replaced.
  const Case cases[] = {
      {"a\xE4\xB8\xAD" "b", "a?b", TextConversion::Replaced},   // no CJK in 1252
      {"\xF0\x9F\x98\x80", "?", TextConversion::Replaced},      // outside the BMP
      {"a\xC3", "a?", TextConversion::Invalid},                  // cut-off sequence
      {"\xC0\x80x", "??x", TextConversion::Invalid},             // overlong form
      {"\xED\xA0\x80", "???", TextConversion::Invalid},          // encoded surrogate
      {"\xFF\xE4\xB8\xAD", "??", TextConversion::Invalid},       // bad byte and unmappable
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(platform::Utf8ToAcp(c.utf8, out), c.result) << c.utf8;
    EXPECT_EQ(out, c.acp) << c.utf8;
  }
  // A byte that the page leaves undefined has no character.
  std::string out;
  EXPECT_EQ(platform::AcpToUtf8("x\x81y", out), TextConversion::Replaced);
  EXPECT_EQ(out, "x?y");
}

TEST_F(PlatformCodePage, Utf16SurrogatesAndLittleEndianBytes) {
  const std::u16string smile = u"a\U0001F600b";
  // Four units for three characters: the one outside the BMP takes a surrogate pair.
  ASSERT_EQ(smile.size(), 4u);
  std::string utf8;
  EXPECT_EQ(platform::Utf16ToUtf8(smile, utf8), TextConversion::Ok);
  EXPECT_EQ(utf8, "a\xF0\x9F\x98\x80" "b");
  std::u16string back;
  EXPECT_EQ(platform::Utf8ToUtf16(utf8, back), TextConversion::Ok);
  EXPECT_EQ(back, smile);

  const std::u16string lone = {u'x', char16_t(0xD800), u'y', char16_t(0xDC00)};
  EXPECT_EQ(platform::Utf16ToUtf8(lone, utf8), TextConversion::Invalid);
  EXPECT_EQ(utf8, "x?y?");
  std::string acp;
  EXPECT_EQ(platform::Utf16ToAcp(lone, acp), TextConversion::Invalid);
  EXPECT_EQ(acp, "x?y?");

  // Seven bytes make three units, low byte first: 0xAC 0x20 is 0x20AC, the euro sign, which page
  // 1252 holds at 0x80. The odd last byte is dropped.
  const unsigned char bytes[] = {0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x7F};
  const std::u16string units = platform::Utf16FromLittleEndian(bytes, sizeof bytes);
  EXPECT_EQ(units, (std::u16string{u'A', char16_t(0xE9), char16_t(0x20AC)}));
  EXPECT_EQ(platform::Utf16ToAcp(units, acp), TextConversion::Ok);
  EXPECT_EQ(acp, "A\xE9\x80");
}

TEST_F(PlatformCodePage, LongTextsConvertWhole) {
  std::string acp;
  // Runs through 0xC0 to 0xDF again and again. In page 1252 each of these takes two bytes in
  // UTF-8, so 100000 bytes must grow to exactly 200000.
  for (int i = 0; i < 100000; ++i) acp += static_cast<char>(0xC0 + i % 32);
  std::string utf8, again;
  EXPECT_EQ(platform::AcpToUtf8(acp, utf8), TextConversion::Ok);
  EXPECT_EQ(utf8.size(), 2 * acp.size());
  EXPECT_EQ(platform::Utf8ToAcp(utf8, again), TextConversion::Ok);
  EXPECT_EQ(again, acp);
}

}  // namespace
