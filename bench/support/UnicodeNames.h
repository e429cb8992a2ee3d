// Asset names for the list benchmarks of text in several scripts: names of two or three words
// made of random letters of one alphabet (a fixed seed), in no order, and never starting with a
// letter that is left out, so that a search for it walks every name.
#pragma once

#include <random>
#include <utility>
#include <string>
#include <vector>

namespace benchsupport {

// An alphabet's letters, each one UTF-8 text.
inline std::vector<std::string> Letters(const char* const* letters, size_t count) {
  return std::vector<std::string>(letters, letters + count);
}

inline const std::vector<std::string>& AsciiLetters() {
  static const char* const kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
                                         "n", "o", "p", "r", "s", "t", "u", "v", "w", "x", "y", "z",
                                         "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                         "N", "O", "P", "R", "S", "T", "U", "V", "W"};
  static const std::vector<std::string> letters = Letters(kLetters, std::size(kLetters));
  return letters;
}

// Latin with accents: é è ê ë à â ä ö ü ß ç ñ å ø É Ö Ü À Å and plain letters.
inline const std::vector<std::string>& LatinLetters() {
  static const char* const kLetters[] = {
      "\xc3\xa9", "\xc3\xa8", "\xc3\xaa", "\xc3\xab", "\xc3\xa0", "\xc3\xa2", "\xc3\xa4", "\xc3\xb6", "\xc3\xbc",
      "\xc3\x9f", "\xc3\xa7", "\xc3\xb1", "\xc3\xa5", "\xc3\xb8", "\xc3\x89", "\xc3\x96", "\xc3\x9c", "\xc3\x80",
      "\xc3\x85", "a",        "b",        "d",        "e",        "l",        "m",        "n",        "o",
      "r",        "s",        "t",        "u",        "z",        "M",        "S",        "T"};
  static const std::vector<std::string> letters = Letters(kLetters, std::size(kLetters));
  return letters;
}

// Cyrillic: а б в г д е ё з и й к л м н о п р с т у ф х ц ч ш ы э ю я and capitals.
inline const std::vector<std::string>& CyrillicLetters() {
  static const std::vector<std::string> letters = [] {
    std::vector<std::string> made;
    for (char32_t c = 0x430; c <= 0x44F; ++c) {
      if (c == 0x436) continue;  // ж, left out: the searched letter
      made.push_back({static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
    }
    for (char32_t c = 0x410; c <= 0x42F; ++c) {
      if (c == 0x416) continue;  // Ж
      made.push_back({static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
    }
    return made;
  }();
  return letters;
}

// Greek: α to ω, capitals, and ά έ ή ί ό ύ ώ.
inline const std::vector<std::string>& GreekLetters() {
  static const std::vector<std::string> letters = [] {
    std::vector<std::string> made;
    const auto add = [&](char32_t c) {
      made.push_back({static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
    };
    for (char32_t c = 0x3B1; c <= 0x3C9; ++c)
      if (c != 0x3C8) add(c);  // ψ, left out
    for (char32_t c = 0x391; c <= 0x3A9; ++c)
      if (c != 0x3A2 && c != 0x3A8) add(c);  // no capital final sigma; Ψ left out
    for (char32_t c : {0x3AC, 0x3AD, 0x3AE, 0x3AF, 0x3CC, 0x3CD, 0x3CE}) add(c);
    return made;
  }();
  return letters;
}

// CJK ideographs: 2,000 from the block's start, the searched one left out.
inline const std::vector<std::string>& CjkLetters() {
  static const std::vector<std::string> letters = [] {
    std::vector<std::string> made;
    for (char32_t c = 0x4E00; c < 0x4E00 + 2000; ++c) {
      if (c == 0x5927) continue;  // 大, left out
      made.push_back({static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                      static_cast<char>(0x80 | (c & 0x3F))});
    }
    return made;
  }();
  return letters;
}

// UTF-8 of one code point.
inline std::string Utf8Of(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  if (c < 0x10000)
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
  return {static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
          static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
}

// Latin with accents written decomposed, as some file systems and tools write names: the letters
// of LatinLetters with their accents as combining marks after the base letter (e and U+0301 for
// é), and the same plain letters.
inline const std::vector<std::string>& DecomposedLatinLetters() {
  static const std::vector<std::string> letters = [] {
    const std::pair<char, char32_t> accented[] = {
        {'e', 0x301}, {'e', 0x300}, {'e', 0x302}, {'e', 0x308}, {'a', 0x300}, {'a', 0x302}, {'a', 0x308},
        {'o', 0x308}, {'u', 0x308}, {'c', 0x327}, {'n', 0x303}, {'a', 0x30A}, {'E', 0x301}, {'O', 0x308},
        {'U', 0x308}, {'A', 0x300}, {'A', 0x30A}};
    std::vector<std::string> made;
    for (const auto& [base, mark] : accented) made.push_back(std::string(1, base) + Utf8Of(mark));
    for (const char* plain : {"\xc3\x9f", "\xc3\xb8", "a", "b", "d", "e", "l", "m", "n", "o", "r", "s", "t", "u", "z",
                              "M", "S", "T"})
      made.push_back(plain);
    return made;
  }();
  return letters;
}

// Letters outside the basic plane: CJK ideographs of Extension B (1,000 from its start), emoji,
// Gothic, and Deseret in both cases (a script outside the basic plane that has case).
inline const std::vector<std::string>& SupplementaryLetters() {
  static const std::vector<std::string> letters = [] {
    std::vector<std::string> made;
    for (char32_t c = 0x20000; c < 0x20000 + 1000; ++c) made.push_back(Utf8Of(c));
    for (char32_t c = 0x1F600; c <= 0x1F64F; ++c) made.push_back(Utf8Of(c));
    for (char32_t c = 0x10330; c <= 0x1034A; ++c) made.push_back(Utf8Of(c));
    for (char32_t c = 0x10400; c <= 0x1044F; ++c)
      if (c != 0x10400 && c != 0x10428) made.push_back(Utf8Of(c));  // 𐐀 and 𐐨, left out
    return made;
  }();
  return letters;
}

// The searched letter each alphabet leaves out.
constexpr const char* kAsciiAbsent = "Q";
constexpr const char* kCyrillicAbsent = "\xd0\x96";  // Ж
constexpr const char* kGreekAbsent = "\xce\xa8";     // Ψ
constexpr const char* kCjkAbsent = "\xe5\xa4\xa7";   // 大
constexpr const char* kLatinAbsent = "\xc3\x9d";     // Ý
constexpr const char* kSupplementaryAbsent = "\xf0\x90\x90\x80";  // 𐐀 (Deseret capital long I)

// `count` names, each of one of the alphabets given (in turn), two or three words of three to
// eight letters.
inline std::vector<std::string> MakeNames(size_t count, const std::vector<const std::vector<std::string>*>& alphabets,
                                          unsigned seed = 7) {
  std::mt19937 random(seed);
  std::vector<std::string> names;
  names.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const std::vector<std::string>& letters = *alphabets[i % alphabets.size()];
    std::string name;
    const int words = 2 + static_cast<int>(random() % 2);
    for (int w = 0; w < words; ++w) {
      if (w) name += ' ';
      const int length = 3 + static_cast<int>(random() % 6);
      for (int l = 0; l < length; ++l) name += letters[random() % letters.size()];
    }
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace benchsupport
