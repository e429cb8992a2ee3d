#include "FoldedText.h"

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace gantrel {

namespace {

// A byte that is not well-formed UTF-8 reads as a code point of its own, above Unicode's, so that
// it folds to itself and matches only the same byte.
constexpr char32_t kStrayByte = 0x110000;

char32_t FoldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// ICU's shared normalisers, made once; null when its data lacks one (the step is then left out).
const icu::Normalizer2* Decomposer() {
  static const icu::Normalizer2* const made = [] {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* normaliser = icu::Normalizer2::getNFDInstance(error);
    return U_SUCCESS(error) ? normaliser : nullptr;
  }();
  return made;
}

const icu::Normalizer2* Composer() {
  static const icu::Normalizer2* const made = [] {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* normaliser = icu::Normalizer2::getNFCInstance(error);
    return U_SUCCESS(error) ? normaliser : nullptr;
  }();
  return made;
}

// Appends the folded code points of well-formed UTF-8 text. Decomposed first, so that a letter
// folds alike whichever form it came in; composed after folding, so that a letter written
// precomposed and one written as a base letter and combining marks compare alike, and an
// accented letter stays apart from its base letter ("E" does not find "École").
void FoldWellFormed(std::string_view utf8, std::u32string& folded) {
  if (utf8.empty()) return;
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  if (const icu::Normalizer2* decomposer = Decomposer()) {
    UErrorCode error = U_ZERO_ERROR;
    icu::UnicodeString decomposed = decomposer->normalize(text, error);
    if (U_SUCCESS(error)) text = std::move(decomposed);
  }
  text.foldCase(U_FOLD_CASE_DEFAULT);
  if (const icu::Normalizer2* composer = Composer()) {
    UErrorCode error = U_ZERO_ERROR;
    icu::UnicodeString composed = composer->normalize(text, error);
    if (U_SUCCESS(error)) text = std::move(composed);
  }
  for (int32_t i = 0; i < text.length();) {
    const UChar32 c = text.char32At(i);
    folded.push_back(static_cast<char32_t>(c));
    i += U16_LENGTH(c);
  }
}

// The code point that starts at `at`, and `at` moved past it.
char32_t NextCodePoint(std::string_view text, size_t& at) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  size_t length = 0;
  char32_t c = 0;
  char32_t least = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    c = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    c = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    c = lead & 0x07;
    least = 0x10000;
  }
  if (length == 0 || text.size() - at < length) {
    ++at;
    return kStrayByte + lead;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = byte(at + i);
    if ((next & 0xC0) != 0x80) {
      ++at;
      return kStrayByte + lead;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode's are not UTF-8.
  if (c < least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
    ++at;
    return kStrayByte + lead;
  }
  at += length;
  return c;
}

// How a code point folds, as FoldingOf tells it: whether it starts a part of a text that folds
// on its own (kStartsPart), and whether it folds to one code point (kFoldsToOne, that code point
// in the low bits).
constexpr uint32_t kKnown = 1u << 31;
constexpr uint32_t kStartsPart = 1u << 30;
constexpr uint32_t kFoldsToOne = 1u << 29;
constexpr uint32_t kFoldedMask = 0x1FFFFF;

uint32_t WorkFoldingOut(char32_t c) {
  // A stray byte stands alone and for itself.
  if (c >= kStrayByte) return kKnown | kStartsPart | kFoldsToOne | static_cast<uint32_t>(c);
  const icu::Normalizer2* decomposer = Decomposer();
  const icu::Normalizer2* composer = Composer();
  if (!decomposer || !composer) return kKnown;
  // A text folds as the part before c and the part from c on do apart when nothing before c
  // decomposes with it (a boundary of the decomposed form before c), and the first code point
  // that c's decomposed form folds to composes with nothing before it.
  icu::UnicodeString decomposed;
  UErrorCode error = U_ZERO_ERROR;
  decomposer->normalize(icu::UnicodeString(static_cast<UChar32>(c)), decomposed, error);
  if (U_FAILURE(error)) return kKnown;
  decomposed.foldCase(U_FOLD_CASE_DEFAULT);
  uint32_t folding = kKnown;
  if (decomposed.length() > 0 && decomposer->hasBoundaryBefore(static_cast<UChar32>(c)) &&
      composer->hasBoundaryBefore(decomposed.char32At(0)))
    folding |= kStartsPart;
  std::string utf8;
  icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(utf8);
  std::u32string alone;
  FoldWellFormed(utf8, alone);
  if (alone.size() == 1) folding |= kFoldsToOne | static_cast<uint32_t>(alone[0]);
  return folding;
}

// How a code point folds (kStartsPart, kFoldsToOne), worked out through ICU the first time a
// code point of the basic plane is asked for and kept (the same answer whichever thread asks),
// each time for the others.
uint32_t FoldingOf(char32_t c) {
  static std::atomic<uint32_t> known[0x10000];
  if (c >= 0x10000) return WorkFoldingOut(c);
  uint32_t folding = known[c].load(std::memory_order_relaxed);
  if (!folding) {
    folding = WorkFoldingOut(c);
    known[c].store(folding, std::memory_order_relaxed);
  }
  return folding;
}

}  // namespace

std::u32string FoldedText::Fold(std::string_view utf8) {
  std::u32string folded;
  folded.reserve(utf8.size());
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    for (const char c : utf8) folded.push_back(FoldAscii(static_cast<unsigned char>(c)));
    return folded;
  }
  // Runs of well-formed text fold through ICU; each stray byte between them stands for itself.
  size_t run = 0;
  for (size_t at = 0; at < utf8.size();) {
    size_t next = at;
    const char32_t c = NextCodePoint(utf8, next);
    if (c >= kStrayByte) {
      FoldWellFormed(utf8.substr(run, at - run), folded);
      folded.push_back(c);
      run = next;
    }
    at = next;
  }
  FoldWellFormed(utf8.substr(run), folded);
  return folded;
}

bool FoldedText::StartsWith(std::string_view utf8, std::u32string_view folded) {
  // A text that is plain ASCII as far as the folded text goes and one byte past it folds, that
  // far, letter by letter: an ASCII character neither joins with what comes before it nor
  // changes it.
  const size_t wanted = folded.size();
  size_t ascii = 0;
  while (ascii < utf8.size() && ascii <= wanted && static_cast<unsigned char>(utf8[ascii]) < 0x80) ++ascii;
  if (ascii > wanted || ascii == utf8.size()) {
    if (utf8.size() < wanted) return false;
    for (size_t i = 0; i < wanted; ++i)
      if (FoldAscii(static_cast<unsigned char>(utf8[i])) != folded[i]) return false;
    return true;
  }
  // Otherwise the text folds a part at a time, only as far as the folded text goes, each part
  // compared as soon as it is folded: a part ends before a code point that starts a part of its
  // own (FoldingOf), so the parts fold as the whole text does.
  size_t matched = 0;
  for (size_t at = 0; matched < wanted;) {
    if (at >= utf8.size()) return false;
    size_t end = at;
    const char32_t first = NextCodePoint(utf8, end);
    const uint32_t firstFolding = FoldingOf(first);
    bool alone = true;
    while (end < utf8.size()) {
      size_t next = end;
      if (FoldingOf(NextCodePoint(utf8, next)) & kStartsPart) break;
      end = next;
      alone = false;
    }
    if (alone && (firstFolding & kFoldsToOne)) {
      if (static_cast<char32_t>(firstFolding & kFoldedMask) != folded[matched]) return false;
      ++matched;
    } else {
      const std::u32string part = Fold(utf8.substr(at, end - at));
      for (size_t i = 0; i < part.size() && matched < wanted; ++i, ++matched)
        if (part[i] != folded[matched]) return false;
    }
    at = end;
  }
  return true;
}

}  // namespace gantrel
