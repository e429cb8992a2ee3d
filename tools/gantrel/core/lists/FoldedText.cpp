#include "FoldedText.h"

#include <unicode/normalizer2.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

#include "brov/base/KeyedHash.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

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

// UTF-8 bytes: `size` of them, or as many as come before a zero byte (kTerminated), which is
// then read only as far as it is needed.
struct Utf8Bytes {
  static constexpr size_t kTerminated = SIZE_MAX;
  const char* data;
  size_t size;
  unsigned char operator[](size_t i) const { return static_cast<unsigned char>(data[i]); }
  bool End(size_t at) const { return size == kTerminated ? data[at] == 0 : at >= size; }
  std::string_view Part(size_t from, size_t to) const { return std::string_view(data + from, to - from); }
};

// The code point that starts at `at`, and `at` moved past it.
char32_t NextCodePoint(const Utf8Bytes& text, size_t& at) {
  const unsigned char lead = text[at];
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
  // A terminated text needs no count: its zero byte is no continuation byte.
  if (length == 0 || (text.size != Utf8Bytes::kTerminated && text.size - at < length)) {
    ++at;
    return kStrayByte + lead;
  }
  for (size_t i = 1; i < length; ++i) {
    const unsigned char next = text[at + i];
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
// on its own (kStartsPart), and, when it folds alone to at most three code points of the basic
// plane or at most two of any plane (kWide), how many (kFoldedCount) and which (sixteen bits each,
// or twenty-one when wide, from the lowest).
constexpr uint64_t kKnown = uint64_t{1} << 63;
constexpr uint64_t kStartsPart = uint64_t{1} << 62;
constexpr uint64_t kWide = uint64_t{1} << 61;
constexpr int kFoldedCountShift = 48;

uint64_t WorkFoldingOut(char32_t c) {
  // A stray byte starts a part and folds to itself, which Fold gives.
  if (c >= kStrayByte) return kKnown | kStartsPart;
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
  uint64_t folding = kKnown;
  if (decomposed.length() > 0 && decomposer->hasBoundaryBefore(static_cast<UChar32>(c)) &&
      composer->hasBoundaryBefore(decomposed.char32At(0)))
    folding |= kStartsPart;
  std::string utf8;
  icu::UnicodeString(static_cast<UChar32>(c)).toUTF8String(utf8);
  std::u32string alone;
  FoldWellFormed(utf8, alone);
  if (alone.empty() || alone.size() > 3) return folding;
  const bool wide = std::any_of(alone.begin(), alone.end(), [](char32_t p) { return p > 0xFFFF; });
  if (wide && alone.size() > 2) return folding;
  const int bits = wide ? 21 : 16;
  uint64_t points = 0;
  for (size_t i = 0; i < alone.size(); ++i) points |= static_cast<uint64_t>(alone[i]) << (bits * i);
  return folding | (wide ? kWide : 0) | static_cast<uint64_t>(alone.size()) << kFoldedCountShift | points;
}

// How a code point folds (kStartsPart, its folded code points), worked out through ICU the first
// time a code point is asked for and kept for every plane (the same answer whichever thread asks):
// a name of letters outside the basic plane costs a look-up a letter, as one of the basic plane
// does. The table is zero until written, and only the pages of the code points asked for are
// ever touched.
uint64_t FoldingOf(char32_t c) {
  static std::atomic<uint64_t> known[0x110000];
  if (c >= 0x110000) return WorkFoldingOut(c);
  uint64_t folding = known[c].load(std::memory_order_relaxed);
  if (!folding) {
    folding = WorkFoldingOut(c);
    known[c].store(folding, std::memory_order_relaxed);
  }
  return folding;
}

// The code points a code point folds to alone, as FoldingOf packed them: how many (0 when they
// were not packed), and the i-th.
size_t FoldedCount(uint64_t folding) { return (folding >> kFoldedCountShift) & 3; }
char32_t FoldedPoint(uint64_t folding, size_t i) {
  return (folding & kWide) ? static_cast<char32_t>((folding >> (21 * i)) & 0x1FFFFF)
                           : static_cast<char32_t>((folding >> (16 * i)) & 0xFFFF);
}

// The folded code points of parts of a text that FoldingOf does not pack (a letter and the marks
// that follow it, jamo that compose, a letter that folds to many), kept by the thread that folded
// them through ICU: names written decomposed repeat a few such parts thousands of times, and each
// is folded once. A
// part is kept by its bytes (up to kMostBytes of them, folding to up to kMostPoints code
// points), in a slot its bytes choose; a part that comes to a taken slot takes it over. Each
// thread has its own, so none waits for another and none reads what another writes.
class PartFoldings {
 public:
  static constexpr size_t kMostBytes = 16;
  static constexpr size_t kMostPoints = 6;

  // The part's folded code points (found, or folded now and kept).
  std::u32string_view Fold(std::string_view part) {
    if (part.size() > kMostBytes) {
      spare_ = FoldedText::Fold(part);
      return spare_;
    }
    uint64_t words[2] = {0, 0};
    std::memcpy(words, part.data(), part.size());
    const uint64_t hash = Brov::KeyedHash::Words(words[0] ^ part.size(), words[1]);
    Slot& slot = slots_[hash & (kSlots - 1)];
    if (slot.bytes == part.size() && slot.words[0] == words[0] && slot.words[1] == words[1])
      return std::u32string_view(slot.points, slot.count);
    spare_ = FoldedText::Fold(part);
    if (spare_.size() > kMostPoints) return spare_;
    slot.bytes = static_cast<uint8_t>(part.size());
    slot.words[0] = words[0];
    slot.words[1] = words[1];
    slot.count = static_cast<uint8_t>(spare_.size());
    std::copy(spare_.begin(), spare_.end(), slot.points);
    return std::u32string_view(slot.points, slot.count);
  }

  static PartFoldings& OfThisThread() {
    thread_local std::unique_ptr<PartFoldings> mine;
    if (!mine) mine = std::make_unique<PartFoldings>();
    return *mine;
  }

 private:
  static constexpr size_t kSlots = 4096;
  struct Slot {
    uint64_t words[2] = {0, 0};
    uint8_t bytes = 0;  // 0: empty (a part has at least one byte)
    uint8_t count = 0;
    char32_t points[kMostPoints] = {};
  };
  Slot slots_[kSlots];
  std::u32string spare_;  // a part not kept, folded
};

// Whether the text, folded, starts with the folded text; see FoldedText::StartsWith.
bool FoldedStartsWith(const Utf8Bytes& utf8, std::u32string_view folded) {
  // A text that is plain ASCII as far as the folded text goes and one byte past it folds, that
  // far, letter by letter: an ASCII character neither joins with what comes before it nor
  // changes it.
  const size_t wanted = folded.size();
  size_t ascii = 0;
  while (ascii <= wanted && !utf8.End(ascii) && utf8[ascii] < 0x80) ++ascii;
  if (ascii > wanted || utf8.End(ascii)) {
    if (ascii < wanted) return false;
    for (size_t i = 0; i < wanted; ++i)
      if (FoldAscii(utf8[i]) != folded[i]) return false;
    return true;
  }
  // Otherwise the text folds a part at a time, only as far as the folded text goes, each part
  // compared as soon as it is folded: a part ends before a code point that starts a part of its
  // own (FoldingOf), so the parts fold as the whole text does.
  size_t matched = 0;
  for (size_t at = 0; matched < wanted;) {
    if (utf8.End(at)) return false;
    size_t end = at;
    const char32_t first = NextCodePoint(utf8, end);
    const uint64_t firstFolding = FoldingOf(first);
    bool alone = true;
    while (!utf8.End(end)) {
      size_t next = end;
      if (FoldingOf(NextCodePoint(utf8, next)) & kStartsPart) break;
      end = next;
      alone = false;
    }
    const size_t count = alone ? FoldedCount(firstFolding) : 0;
    if (count) {
      for (size_t i = 0; i < count && matched < wanted; ++i, ++matched)
        if (FoldedPoint(firstFolding, i) != folded[matched]) return false;
    } else {
      // A part of several code points, or a code point that folds to more than FoldingOf packs:
      // folded whole, once a thread for the parts seen again.
      const std::u32string_view part = PartFoldings::OfThisThread().Fold(utf8.Part(at, end));
      for (size_t i = 0; i < part.size() && matched < wanted; ++i, ++matched)
        if (part[i] != folded[matched]) return false;
    }
    at = end;
  }
  return true;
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
    const char32_t c = NextCodePoint(Utf8Bytes{utf8.data(), utf8.size()}, next);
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
  return FoldedStartsWith(Utf8Bytes{utf8.data(), utf8.size()}, folded);
}

bool FoldedText::StartsWith(const char* utf8, std::u32string_view folded) {
  return FoldedStartsWith(Utf8Bytes{utf8 ? utf8 : "", Utf8Bytes::kTerminated}, folded);
}

}  // namespace gantrel
