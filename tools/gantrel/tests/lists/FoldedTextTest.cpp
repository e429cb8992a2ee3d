// A name folded a part at a time, only as far as a typed text goes, answers as the whole name
// folded does: for texts whose letters fold to several ("ß", "ﬃ", "ΐ"), combine across code
// points (combining marks put in order, Hangul jamo), lie outside the basic plane, or are not
// UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>
#include <vector>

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
      "\xf0\x9f\x98\x80 \xf0\x9f\x9a\x82",          // emoji
      "\xf0\xa0\x80\x80\xf0\xa0\x80\x81",            // CJK Extension B
      "\xf0\x90\x90\x80\xcc\x81\xf0\x90\x90\xa9",    // Deseret capital, an accent, a small letter
      "\xf0\x9e\xa4\x80\xf0\x9e\xa4\xa3",            // Adlam capital and small letters
      "\xf0\x90\x92\xb0\xf0\x90\x93\x98",            // Osage capital and small letters
      "\xf0\x9d\x85\x9e\xf0\x9d\x85\xa5x",          // a musical note that decomposes for good, a stem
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

// UTF-8 of a code point.
std::string Utf8(char32_t c) {
  std::string text;
  if (c < 0x80) {
    text += static_cast<char>(c);
  } else if (c < 0x800) {
    text += static_cast<char>(0xC0 | (c >> 6));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    text += static_cast<char>(0xE0 | (c >> 12));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    text += static_cast<char>(0xF0 | (c >> 18));
    text += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (c & 0x3F));
  }
  return text;
}

// A letter outside the basic plane finds its other case; a letter written decomposed finds and
// is found by the same letter precomposed, and neither by its base letter alone.
TEST(FoldedText, LettersOfEveryPlaneAndFormFindTheirOtherCase) {
  const struct {
    std::string name;
    std::string typed;
    bool found;
  } cases[] = {
      {Utf8(0x10400) + "x", Utf8(0x10428), true},              // Deseret 𐐀 by 𐐨
      {Utf8(0x10428) + "x", Utf8(0x10400), true},              // and the other way
      {Utf8(0x1E900), Utf8(0x1E922), true},                    // Adlam
      {Utf8(0x104B0) + Utf8(0x104D8), Utf8(0x104D8) + Utf8(0x104B0), true},  // Osage
      {Utf8(0x10400), Utf8(0x10401), false},
      {Utf8(0x1F600) + "x", Utf8(0x1F600), true},              // an emoji is itself
      {Utf8(0x1F600), Utf8(0x1F601), false},
      {Utf8(0x20000), Utf8(0x20000), true},                    // CJK Extension B
      {"E\xcc\x81" "cole", "\xc3\xa9", true},                // École decomposed by é
      {"\xc3\x89" "cole", "e\xcc\x81", true},                // École by é decomposed
      {"e\xcc\x81" "cole", "e", false},                       // not by e alone
      {"e\xcc\x81" "cole", "\xc3\xa9" "c", true},
      {"e\xcc\xa3\xcc\x82", "\xe1\xbb\x87", true},            // e, dot below, circumflex: ệ
      {"e\xcc\x82\xcc\xa3", "\xe1\xbb\x87", true},            // the marks the other way
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " typed " + c.typed);
    EXPECT_EQ(FoldedText::StartsWith(c.name.c_str(), FoldedText::Fold(c.typed)), c.found);
  }
}

// Names of many letters and marks (more than the parts a thread keeps), compared again and
// again on several threads at once: each answers as its whole name folded does, every time.
TEST(FoldedText, ManyPartsOnSeveralThreadsAnswerAsTheWholeNameFolded) {
  std::vector<std::string> names;
  for (char32_t base : {U'a', U'E', U'o', U'\u0431', U'\u03b1', char32_t{0x10400}})
    for (char32_t mark = 0x300; mark < 0x370; ++mark)
      for (char32_t second : {0x301, 0x302, 0x30A, 0x323, 0x327, 0x308, 0x1AB0, 0x20D0})
        names.push_back(Utf8(base) + Utf8(mark) + Utf8(second) + "z");
  ASSERT_GT(names.size(), 4096u);
  std::vector<std::u32string> folded;
  for (const std::string& name : names) folded.push_back(FoldedText::Fold(name));
  const auto check = [&](size_t first, int* wrong) {
    for (int pass = 0; pass < 2; ++pass)
      for (size_t n = 0; n < names.size(); ++n) {
        const size_t i = (first + n * 7) % names.size();
        const std::u32string_view whole = folded[i];
        const std::u32string_view other = folded[(i + 1) % names.size()];
        if (!FoldedText::StartsWith(names[i].c_str(), whole) ||
            !FoldedText::StartsWith(names[i].c_str(), whole.substr(0, whole.size() - 1)) ||
            FoldedText::StartsWith(names[i].c_str(), other) != (whole.substr(0, other.size()) == other))
          ++*wrong;
      }
  };
  int wrong[4] = {0, 0, 0, 0};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < 4; ++t) threads.emplace_back(check, t * 1000, &wrong[t]);
  for (std::thread& thread : threads) thread.join();
  for (int count : wrong) EXPECT_EQ(count, 0);
}

}  // namespace
