// A name folded a part at a time, only as far as a typed text goes, answers as the whole name
// folded does: for texts whose letters fold to several ("ß", "ﬃ", "ΐ"), combine across code
// points (combining marks put in order, Hangul jamo), or are not UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "lists/FoldedText.h"

namespace {

using gantrel::FoldedText;

TEST(FoldedText, StartsWithAgreesWithTheWholeNameFolded) {
  const char* const names[] = {
      "Stra\xc3\x9f" "e",                        // Straße: ß folds to ss
      "\xef\xac\x83" "zienz",                    // ﬃzienz: one letter folds to three
      "\xce\x90\xce\xa3\xce\xa3",                // ΐΣΣ: ΐ folds to three code points, composed again
      "\xc4\xb0stanbul",                         // İstanbul: i and a combining dot
      "\xc5\x89x",                               // ŉx
      "e\xcc\x81\xcc\xa3" "a",                   // e, acute, dot below: the marks reordered, composed
      "\xe1\xb8\x9b\xcc\x81",                    // ḛ and an acute
      "\xce\xb1\xcd\x85\xce\xb2",                // α, ypogegrammeni (folds to ι), β
      "\xe1\xbe\xb3\xe1\xbe\xbc",                // ᾳᾼ
      "\xe1\x84\x80\xe1\x85\xa1\xe1\x86\xa8\xea\xb0\x80",  // jamo that compose to 각, then 가
      "\xea\xb0\x80\xe1\x86\xa8",                // 가 and a trailing jamo: 각
      "\xe0\xad\x87\xe0\xac\xbe\xe0\xac\x95",    // Oriya vowel signs that compose, then a letter
      "\xf0\x90\x90\x80\xf0\x90\x90\x81x",      // Deseret capitals (past the basic plane)
      "\xcc\x81" "abc",                          // a combining accent first
      "\xd0\x94\xd0\xb5\xd0\xbf\xd0\xbe\xff\xcc\x81z",  // Депо, a stray byte, an accent
      "\xe5\xa4\xa7\xe9\x98\xaa\xe9\xa7\x85",    // 大阪駅
      "A\xcc\x8a" "ngstr\xc3\xb6m",              // Ångström, the Å decomposed
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    const std::u32string whole = FoldedText::Fold(name);
    ASSERT_FALSE(whole.empty());
    // The name as a counted text and as one that ends at its zero byte.
    const auto startsWith = [&](const std::u32string& folded) {
      const bool counted = FoldedText::StartsWith(std::string_view(name), folded);
      EXPECT_EQ(FoldedText::StartsWith(name, folded), counted);
      return counted;
    };
    for (size_t length = 0; length <= whole.size(); ++length) {
      const std::u32string prefix = whole.substr(0, length);
      EXPECT_TRUE(startsWith(prefix)) << "the first " << length;
      if (length == 0) continue;
      std::u32string other = prefix;
      other.back() = other.back() == U'q' ? U'r' : U'q';
      EXPECT_FALSE(startsWith(other)) << "the first " << length << ", the last changed";
    }
    EXPECT_FALSE(startsWith(whole + U'q'));
  }
}

}  // namespace
