/*
 * Checks how language and locale ids are packed and unpacked, and that a locale set on one thread
 * is not seen by another. The expected ids are written out as numbers, so a wrong shift or mask
 * shows directly.
 */
#include "platform/ThreadLocale.h"

#include <gtest/gtest.h>

#include <thread>

TEST(PlatformThreadLocale, IdsAreFormedAsWindowsFormsThem) {
  // The sublanguage sits above the low ten bits: 4 << 10 is 0x1000, and adding 12 gives 0x100C.
  EXPECT_EQ(platform::MakeLocaleId(platform::MakeLanguageId(12, 4)), 0x100Cu);  // French (Swiss)
  EXPECT_EQ(platform::MakeLocaleId(platform::MakeLanguageId(7, 1)), 0x0407u);   // German
  EXPECT_EQ(platform::MakeLocaleId(platform::MakeLanguageId(9, 3)), 0x0C09u);   // English (AU)
  EXPECT_EQ(platform::MakeLocaleId(0x0804, 2), 0x20804u);
  EXPECT_EQ(platform::PrimaryLanguageId(0x100C), 12);
  EXPECT_EQ(platform::SubLanguageId(0x100C), 4);
  EXPECT_EQ(platform::LanguageIdOfLocale(0x20804), 0x0804);
}

TEST(PlatformThreadLocale, EachThreadKeepsItsOwn) {
  EXPECT_EQ(platform::GetThreadLocale(), platform::kDefaultLocaleId);
  platform::SetThreadLocale(0x0407);
  uint32_t seenByOther = 0;
  std::thread other([&] {
    seenByOther = platform::GetThreadLocale();
    platform::SetThreadLocale(0x100C);
  });
  // Joining first makes the other thread's write to seenByOther visible here.
  other.join();
  EXPECT_EQ(seenByOther, platform::kDefaultLocaleId);
  EXPECT_EQ(platform::GetThreadLocale(), 0x0407u);
}
