/*
 * Checks the upper and lower case mapping of single bytes and of whole strings. The first test
 * covers the byte functions and a comparison that takes null as the empty text. The second changes
 * the current code page, so it has to set the Western one again before it ends.
 */
#include "brov/base/CaseTables.h"

#include <gtest/gtest.h>

#include "brov/base/AnsiString.h"
#include "brov/base/PString.h"
#include "platform/CodePage.h"

TEST(CaseTables, Windows1252Mapping) {
  struct Case {
    unsigned char upper, lower;
  };
  for (const Case& c : {Case{'A', 'a'}, Case{'Z', 'z'}, Case{0xC0, 0xE0}, Case{0xDE, 0xFE}, Case{0x8A, 0x9A},
                        Case{0x8C, 0x9C}, Case{0x8E, 0x9E}, Case{0x9F, 0xFF}}) {
    EXPECT_EQ(Brov::ToLowerChar(c.upper), c.lower) << int(c.upper);
    EXPECT_EQ(Brov::ToUpperChar(c.lower), c.upper) << int(c.lower);
  }
  // No case partners: multiplication and division signs, sharp s, yen sign, digits.
  for (int c : {0xD7, 0xF7, 0xDF, 0xA5, 0xB9, 0x31, 0x5F}) {
    EXPECT_EQ(Brov::ToLowerChar(static_cast<unsigned char>(c)), c) << c;
    EXPECT_EQ(Brov::ToUpperChar(static_cast<unsigned char>(c)), c) << c;
  }
  // The underscore, 0x5F, sorts before the letters because they compare as lower case: 'a' is
  // 0x61, while 'A' at 0x41 would come first.
  EXPECT_LT(Brov::CompareTextIgnoreCase("_", "A"), 0);
  EXPECT_EQ(Brov::CompareTextIgnoreCase("\x8A" "ABC", "\x9A" "abc"), 0);
  EXPECT_EQ(Brov::CompareTextIgnoreCase(nullptr, ""), 0);
  EXPECT_GT(Brov::CompareTextIgnoreCase("b", nullptr), 0);
}

TEST(CaseTables, StringsFollowTheCurrentCodePage) {
  ASSERT_TRUE(platform::SetCodePage(platform::kCodePageCentralEurope));
  Brov::AnsiString s("\xA5");
  s.ToLower();
  Brov::PStringCache& cache = *Brov::PString::cache;
  Brov::PStringCache::Node* name = cache.ToLower(cache.Create(reinterpret_cast<const unsigned char*>("\xA5-NAME")));
  const bool equal = Brov::AnsiString("\xA5").EqualsIgnoreCase("\xB9");
  // Results are collected before this switch and checked after it; the last lines need the Western
  // page, where 0xA5 has no lower-case form.
  platform::SetCodePage(platform::kCodePageWestern);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xB9);
  EXPECT_TRUE(equal);
  EXPECT_STREQ(name->Text(), "\xB9-name");
  cache.Destroy(name);
  Brov::AnsiString western("\xA5");
  western.ToLower();
  EXPECT_EQ(static_cast<unsigned char>(western[0]), 0xA5);
}
