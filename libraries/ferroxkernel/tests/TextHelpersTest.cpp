#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "KernelTestSupport.h"
#include "platform/CodePage.h"
#include "text/CodePageText.h"
#include "text/NumberText.h"
#include "text/SafeName.h"
#include "text/TextCompare.h"
#include "text/UTF8.h"
#include "values/PowerOfTwo.h"

namespace {

TEST(TextCompare, CompareTextNoCaseOrder) {
  EXPECT_EQ(CompareTextNoCase("abc", "ABD"), -1);
  EXPECT_EQ(CompareTextNoCase("ABD", "a c"), -1);
  EXPECT_EQ(CompareTextNoCase("a c", "abc"), 1);
  EXPECT_EQ(CompareTextNoCase("Track", "tRACK"), 0);
  EXPECT_EQ(CompareTextNoCase(nullptr, ""), -1);
  EXPECT_EQ(CompareTextNoCase("", nullptr), 1);
  EXPECT_EQ(CompareTextNoCase(nullptr, nullptr), 0);
  EXPECT_EQ(CompareTextNoCase("ab", "abc"), -1);
  // Letters before digits, control characters last.
  EXPECT_EQ(CompareTextNoCase("z", "0"), -1);
  EXPECT_EQ(CompareTextNoCase("\t", "~"), 1);
}

TEST(TextCompare, Wildcards) {
  EXPECT_TRUE(WildcardCompare("Track01", "track0?", false));
  EXPECT_FALSE(WildcardCompare("Track012", "track0?", false));
  EXPECT_TRUE(WildcardCompare("Track012", "track0?", true));
  EXPECT_FALSE(WildcardCompare("Track", "track0?", true));
  EXPECT_FALSE(WildcardCompare("Trick01", "track0?", true));
}

TEST(TextCompare, FindSubstring) {
  struct Case {
    const char *text, *pattern;
    int length;
    bool atStart;
  } cases[] = {
      {"my_track", "MY TRACK", 8, true}, {"xtrain", "trail", 4, false}, {"a train", "TRAIN", 5, false},
      {"abc", "xyz", 0, false},          {nullptr, "a", 0, false},      {"a", nullptr, 0, false},
  };
  for (const Case& c : cases) {
    int length = -1;
    bool atStart = true;
    FindSubstringNoCase(c.text, c.pattern, &length, &atStart);
    EXPECT_EQ(length, c.length) << (c.text ? c.text : "null");
    EXPECT_EQ(atStart, c.atStart) << (c.text ? c.text : "null");
  }
}

TEST(TextCompare, TagStrings) {
  FerroxTest::LogCapture log;
  EXPECT_TRUE(CompareTagString("KIND-extra", 4, "kind"));
  EXPECT_FALSE(CompareTagString("KIND", 4, "kinds"));
  EXPECT_FALSE(CompareTagString("KIND", 4, "kin"));
  EXPECT_FALSE(CompareTagString(nullptr, 4, "kind"));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(CompareTagString("KIND", 4, nullptr));
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].text, "comptagstr> null str");
  EXPECT_TRUE(CompareTagStringN("Abc", 3, "aBC", 3));
  EXPECT_FALSE(CompareTagStringN("Abc", 3, "aBC", 2));
}

TEST(NumberText, ParseIntAndFloat) {
  EXPECT_EQ(ParseIntN("-12", 3), -12);
  EXPECT_EQ(ParseIntN("1x", 2), 0);
  EXPECT_EQ(ParseIntN("123456", 3), 123);
  EXPECT_EQ(ParseIntN("4294967297", 10), 1);  // wraps at 32 bits
  EXPECT_FLOAT_EQ(ParseFloatN("2.5", 3), 2.5f);
  EXPECT_FLOAT_EQ(ParseFloatN("-0.25", 5), -0.25f);
  EXPECT_EQ(ParseFloatN("1.2.3", 5), 0.0f);
  EXPECT_EQ(ParseFloatN("1e5", 3), 0.0f);
}

TEST(PowerOfTwo, TestsAndNext) {
  struct Case {
    uint32_t value;
    bool isPower;
    uint32_t next;
  } cases[] = {
      {0, true, 0},           {1, true, 1},          {5, false, 8},
      {8, true, 8},           {0x40000000, true, 0x40000000},
      {0x40000001, false, 0x80000000}, {0x80000000, false, 0}, {0xFFFFFFFF, false, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPowerOfTwo(c.value), c.isPower) << c.value;
    EXPECT_EQ(NextPowerOfTwo(c.value), c.next) << c.value;
  }
}

TEST(SafeName, FilterAndLowerCaseNames) {
  EXPECT_STREQ(MakeSafeName("My Route: v2.1  ").Text(), "My Route_ v2_1");
  EXPECT_STREQ(MakeSafeName("a/b\\c..").Text(), "a_b_c__");
  EXPECT_STREQ(MakeSafeName("   ").Text(), "");
  Brov::PString name("Track-Name");
  EXPECT_FALSE(IsLowerCaseName(name));
  PStringToLower(name);
  EXPECT_STREQ(name.Text(), "track-name");
  EXPECT_TRUE(IsLowerCaseName(name));
}

// A name's letters survive in the file name made of it, in the code page's bytes that the file
// layer names on disk in UTF-8 again; one mark stands for each character that cannot be there.
TEST(SafeName, NamesKeepTheirLettersWhereTheCodePageHasThem) {
  struct Case {
    uint32_t codePage;
    const char* text;
    std::string name;
  } cases[] = {
      {1252, "Yard #2", "Yard _2"},
      {1252, "\xC3\x85re Yard", "\xC5re Yard"},                     // Å
      {1252, "\xE8\xBD\xA6\xE7\xAB\x99", "__"},                     // CJK: not in the page
      {936, "\xE8\xBD\xA6\xE7\xAB\x99", "\xB3\xB5\xD5\xBE"},      // ... but in the Chinese one
      {1252, "Depot \xF0\x9F\x9A\x82", "Depot _"},                 // outside the basic plane
      {1252, "a\xC2\x85:b", "a__b"},                                // a C1 control, then ':'
      {1252, "x\xFF\xC3(y\xE2\x82", "x___y__"},                    // bad bytes, '(' and a cut sequence
      {1252, "\xED\xA0\x80 \xC0\xAF", "___ __"},                   // a surrogate, an overlong '/'
  };
  const uint32_t before = platform::GetCodePage();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ASSERT_TRUE(platform::SetCodePage(c.codePage));
    EXPECT_EQ(std::string(MakeSafeName(c.text).Text()), c.name);
  }
  platform::SetCodePage(before);
}

TEST(CodePageText, ConversionsInPlace) {
  // "caf\xe9" in Windows-1252 is five UTF-8 bytes plus the terminator.
  char text[16] = "caf\xe9";
  EXPECT_EQ(ConvertACPToUTF8(text, 5), 6);
  EXPECT_STREQ(text, "caf\xe9");
  EXPECT_EQ(ConvertACPToUTF8(text, 6), 0);
  EXPECT_STREQ(text, "caf\xc3\xa9");
  EXPECT_EQ(ConvertUTF8ToACP(text, sizeof text), 0);
  EXPECT_STREQ(text, "caf\xe9");

  char empty[1] = "";
  EXPECT_EQ(ConvertACPToUTF8(empty, 1), 0);

  // A character that Windows-1252 lacks (U+0416), and malformed UTF-8.
  char cyrillic[16] = "a\xd0\x96\xc3\xa9z";
  EXPECT_EQ(ConvertUTF8ToACP(cyrillic, sizeof cyrillic), -1);
  EXPECT_STREQ(cyrillic, "a????z");
  char bad[16] = "x\xff\x41";
  EXPECT_EQ(ConvertUTF8ToACP(bad, sizeof bad), -1);
  EXPECT_STREQ(bad, "x?A");
}

TEST(UTF8, ValidSequences) {
  struct Case {
    const char* bytes;
    bool valid;
    int length;
  } cases[] = {
      {"A", true, 1},
      {"\xc3\xa9", true, 2},
      {"\xc0\x80", false, 2},  // overlong
      {"\xc1\xbf", false, 2},
      {"\xe0\x9f\x80", false, 3},  // E0 below A0
      {"\xe0\xa0\x80", true, 3},
      {"\xf0\x8f\x80\x80", false, 4},  // F0 below 90
      {"\xf0\x90\x80\x80", true, 4},
      {"\xf4\x8f\xbf\xbf", true, 4},
      {"\xf4\x90\x80\x80", false, 4},  // F4 above 8F
      {"\xf5\x80\x80\x80", false, 4},
      {"\xf8\x88\x80\x80\x80", false, 5},  // five-byte form
      {"\xc3(", false, 2},
      {"\xe2\x82", false, 3},  // cut short by the terminator
      {"\x80", false, 1},
  };
  for (const Case& c : cases) {
    int length = 0;
    EXPECT_EQ(IsValidUTF8Sequence(reinterpret_cast<const unsigned char*>(c.bytes), &length), c.valid) << c.bytes;
    EXPECT_EQ(length, c.length) << c.bytes;
  }
}

TEST(UTF8, EncodeDecodeAndCount) {
  for (uint32_t cp : {0x41u, 0xE9u, 0x20ACu, 0x1F600u}) {
    char buffer[8] = {};
    const int n = EncodeUTF8(cp, buffer);
    int length = 0;
    EXPECT_EQ(GetUTF8Char(reinterpret_cast<const unsigned char*>(buffer), &length), cp);
    EXPECT_EQ(length, n);
  }
  char buffer[8];
  EXPECT_EQ(EncodeUTF8(0x200000, buffer), 1);
  EXPECT_EQ(buffer[0], '?');

  // A truncated sequence decodes as '?' of length 1 in every build, never reading past it.
  FerroxTest::LogCapture log;
  const unsigned char truncated[] = {0xE2, 0x82, 0};
  int length = 0;
  EXPECT_EQ(GetUTF8Char(truncated, &length), static_cast<uint32_t>('?'));
  EXPECT_EQ(length, 1);
#ifdef BROV_CHECKING
  ASSERT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(log.messages()[0].text, "GetUTF8Char> Bad UTF8 char encountered 226.");
#endif

  const char* text = "a\xc3\xa9\xe2\x82\xac!";
  EXPECT_EQ(CountUTF8Characters(reinterpret_cast<const unsigned char*>(text), 7), 4);
  // A sequence cut by the byte count counts byte by byte.
  EXPECT_EQ(CountUTF8Characters(reinterpret_cast<const unsigned char*>(text), 5), 4);
}

}  // namespace
