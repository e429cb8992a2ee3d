#include "platform/CodePage.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <iconv.h>
#include <vector>

namespace platform {

namespace detail {
// Index of the current page in the page table; constant-initialised, so it holds before any
// static initialiser runs. It has external linkage on purpose: this library is linked into
// several shared modules and the program, and the dynamic linker then binds every copy's
// references to one instance, so the whole process shares one current page.
std::atomic<int> gCodePageIndex{0};
}  // namespace detail

namespace {

struct PageInfo {
  uint32_t id;
  const char* iconvName;
  bool doubleByte;
  unsigned char lower[256];
  unsigned char upper[256];
};

constexpr uint32_t kPageIds[] = {kCodePageWestern, kCodePageCentralEurope, kCodePageCyrillic,
                                 kCodePageSimplifiedChinese, kCodePageKorean};
constexpr const char* kPageNames[] = {"CP1252", "CP1250", "CP1251", "CP936", "CP949"};
constexpr bool kPageDoubleByte[] = {false, false, false, true, true};
constexpr int kPageCount = 5;

// Simple lower-case mapping of the Unicode letters that the supported 8-bit pages hold
// (Basic Latin, Latin-1, Latin Extended-A, the hook f and Cyrillic).
char32_t UnicodeLower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c == 0x178) return 0xFF;
  if (c >= 0x100 && c <= 0x12F && !(c & 1)) return c + 1;
  if (c >= 0x132 && c <= 0x137 && !(c & 1)) return c + 1;
  if (c >= 0x139 && c <= 0x148 && (c & 1)) return c + 1;
  if (c >= 0x14A && c <= 0x177 && !(c & 1)) return c + 1;
  if (c >= 0x179 && c <= 0x17E && (c & 1)) return c + 1;
  if (c == 0x191) return 0x192;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  if (c == 0x490) return 0x491;
  return c;
}

void BuildTables(PageInfo& page) {
  for (int b = 0; b < 256; ++b) {
    page.lower[b] = static_cast<unsigned char>(b);
    page.upper[b] = static_cast<unsigned char>(b);
  }
  for (int b = 'A'; b <= 'Z'; ++b) {
    page.lower[b] = static_cast<unsigned char>(b + 0x20);
    page.upper[b + 0x20] = static_cast<unsigned char>(b);
  }
  if (page.doubleByte) return;  // bytes above 0x7F are lead or trail bytes, never letters

  // Decode every byte of the page; pair the bytes whose characters are case partners.
  char32_t decoded[256];
  iconv_t cd = iconv_open("UTF-32LE", page.iconvName);
  if (cd == reinterpret_cast<iconv_t>(-1)) return;  // no converter: ASCII letters only
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8];
    char* inp = &in;
    size_t inLeft = 1;
    char* outp = reinterpret_cast<char*>(out);
    size_t outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == static_cast<size_t>(-1) || outLeft != 4) {
      decoded[b] = 0xFFFFFFFF;  // no character at this byte
      continue;
    }
    decoded[b] = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 |
                                       static_cast<uint32_t>(out[3]) << 24);
  }
  iconv_close(cd);
  for (int b = 0x80; b < 256; ++b) {
    if (decoded[b] == 0xFFFFFFFF) continue;
    char32_t lower = UnicodeLower(decoded[b]);
    if (lower == decoded[b]) continue;
    for (int l = 0x80; l < 256; ++l) {
      if (decoded[l] == lower) {
        page.lower[b] = static_cast<unsigned char>(l);
        page.upper[l] = static_cast<unsigned char>(b);
        break;
      }
    }
  }
}

struct Pages {
  PageInfo page[kPageCount];
  Pages() {
    for (int i = 0; i < kPageCount; ++i) {
      page[i].id = kPageIds[i];
      page[i].iconvName = kPageNames[i];
      page[i].doubleByte = kPageDoubleByte[i];
      BuildTables(page[i]);
    }
  }
};

const Pages& AllPages() {
  static const Pages pages;
  return pages;
}


const PageInfo& Current() {
  return AllPages().page[detail::gCodePageIndex.load(std::memory_order_acquire)];
}

int IndexOf(uint32_t codePage) {
  for (int i = 0; i < kPageCount; ++i)
    if (kPageIds[i] == codePage) return i;
  return -1;
}

// ---- conversions --------------------------------------------------------------------------
// Every conversion decodes its input to UTF-32 with iconv, then encodes that with iconv, so
// that ill-formed input (first step) and characters the target lacks (second step) are told
// apart. Descriptors are opened per thread and kept while the page stays the same.

enum Form { kAcp = 0, kUtf8 = 1, kUtf16 = 2 };

const char* FormName(Form form, const PageInfo& page) {
  switch (form) {
    case kAcp: return page.iconvName;
    case kUtf8: return "UTF-8";
    case kUtf16: return "UTF-16LE";
  }
  return "UTF-8";
}

const iconv_t kNoDescriptor = reinterpret_cast<iconv_t>(-1);

struct DescriptorCache {
  uint32_t page = 0;
  iconv_t decode[3] = {kNoDescriptor, kNoDescriptor, kNoDescriptor};
  iconv_t encode[3] = {kNoDescriptor, kNoDescriptor, kNoDescriptor};

  void Reset() {
    for (iconv_t& cd : decode) {
      if (cd != kNoDescriptor) iconv_close(cd);
      cd = kNoDescriptor;
    }
    for (iconv_t& cd : encode) {
      if (cd != kNoDescriptor) iconv_close(cd);
      cd = kNoDescriptor;
    }
  }
  ~DescriptorCache() { Reset(); }

  iconv_t Get(Form form, bool toUnicode) {
    const PageInfo& current = Current();
    if (page != current.id) {
      Reset();
      page = current.id;
    }
    iconv_t& cd = toUnicode ? decode[form] : encode[form];
    if (cd == kNoDescriptor) {
      cd = toUnicode ? iconv_open("UTF-32LE", FormName(form, current))
                     : iconv_open(FormName(form, current), "UTF-32LE");
    }
    if (cd != kNoDescriptor) iconv(cd, nullptr, nullptr, nullptr, nullptr);
    return cd;
  }
};

thread_local DescriptorCache tDescriptors;

TextConversion Worse(TextConversion a, TextConversion b) {
  return static_cast<int>(a) > static_cast<int>(b) ? a : b;
}

// Runs iconv over the whole input, growing the output; on a unit it cannot convert, writes
// `replacement` and skips `skip` input bytes. Returns whether anything was replaced.
bool RunIconv(iconv_t cd, const char* in, size_t inLeft, size_t skip, std::string_view replacement,
              std::string& out) {
  bool replaced = false;
  out.clear();
  size_t used = 0;
  out.resize(inLeft > (SIZE_MAX / 8) ? inLeft : inLeft * 4 + 16);
  char* inp = const_cast<char*>(in);
  while (inLeft > 0) {
    char* outp = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t r = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    int err = errno;
    used = out.size() - outLeft;
    if (r != static_cast<size_t>(-1)) break;  // all input consumed
    if (err == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    // EILSEQ, or EINVAL for a sequence cut off at the end: replace one unit and go on.
    replaced = true;
    if (out.size() - used < replacement.size()) out.resize(out.size() * 2 + 16);
    std::memcpy(out.data() + used, replacement.data(), replacement.size());
    used += replacement.size();
    size_t step = skip < inLeft ? skip : inLeft;
    inp += step;
    inLeft -= step;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  for (;;) {  // write out any pending shift state
    char* outp = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t r = iconv(cd, nullptr, nullptr, &outp, &outLeft);
    int err = errno;
    used = out.size() - outLeft;
    if (r == static_cast<size_t>(-1) && err == E2BIG) {
      out.resize(out.size() * 2 + 16);
      continue;
    }
    break;
  }
  out.resize(used);
  return replaced;
}

TextConversion Convert(Form from, const char* in, size_t inBytes, Form to, std::string& out) {
  out.clear();
  if (inBytes == 0) return TextConversion::Ok;
  iconv_t dec = tDescriptors.Get(from, true);
  iconv_t enc = tDescriptors.Get(to, false);
  TextConversion result = TextConversion::Ok;
  std::string wide;
  static constexpr char kWideQuestion[4] = {'?', 0, 0, 0};
  if (dec == kNoDescriptor || enc == kNoDescriptor) {
    // No converter on this system: only ASCII passes, the rest becomes '?'.
    const size_t unit = from == kUtf16 ? 2 : 1;
    for (size_t i = 0; i + unit <= inBytes; i += unit) {
      unsigned c = static_cast<unsigned char>(in[i]);
      if (unit == 2 && in[i + 1] != 0) c = 0x80;
      if (c >= 0x80) {
        c = '?';
        result = TextConversion::Replaced;
      }
      out.push_back(static_cast<char>(c));
      if (to == kUtf16) out.push_back('\0');
    }
    return result;
  }
  const size_t unit = from == kUtf16 ? 2 : 1;
  if (RunIconv(dec, in, inBytes, unit, std::string_view(kWideQuestion, 4), wide))
    result = from == kAcp ? TextConversion::Replaced : TextConversion::Invalid;
  static constexpr char kUtf16Question[2] = {'?', 0};
  std::string_view question = to == kUtf16 ? std::string_view(kUtf16Question, 2) : "?";
  if (RunIconv(enc, wide.data(), wide.size(), 4, question, out))
    result = Worse(result, TextConversion::Replaced);
  return result;
}

std::string Utf16Bytes(std::u16string_view text) {
  std::string bytes(text.size() * 2, '\0');
  for (size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

}  // namespace

uint32_t GetCodePage() { return Current().id; }

bool SetCodePage(uint32_t codePage) {
  int index = IndexOf(codePage);
  if (index < 0) return false;
  AllPages();
  detail::gCodePageIndex.store(index, std::memory_order_release);
  return true;
}

bool IsSupportedCodePage(uint32_t codePage) { return IndexOf(codePage) >= 0; }

uint32_t CodePageForLanguage(uint16_t primaryLanguage) {
  switch (primaryLanguage) {
    case 5:   // Czech
    case 21:  // Polish
      return kCodePageCentralEurope;
    case 25:  // Russian
      return kCodePageCyrillic;
    case 4:  // Chinese
      return kCodePageSimplifiedChinese;
    case 18:  // Korean
      return kCodePageKorean;
    default:
      return kCodePageWestern;
  }
}

bool IsLeadByte(unsigned char c) { return Current().doubleByte && c >= 0x81 && c <= 0xFE; }

bool IsTrailByte(unsigned char c) {
  switch (Current().id) {
    case kCodePageSimplifiedChinese:
      return c >= 0x40 && c <= 0xFE && c != 0x7F;
    case kCodePageKorean:
      return (c >= 0x41 && c <= 0x5A) || (c >= 0x61 && c <= 0x7A) || (c >= 0x81 && c <= 0xFE);
    default:
      return false;
  }
}

TextConversion AcpToUtf8(std::string_view text, std::string& out) {
  return Convert(kAcp, text.data(), text.size(), kUtf8, out);
}

TextConversion Utf8ToAcp(std::string_view text, std::string& out) {
  return Convert(kUtf8, text.data(), text.size(), kAcp, out);
}

TextConversion AcpToUtf16(std::string_view text, std::u16string& out) {
  std::string bytes;
  TextConversion r = Convert(kAcp, text.data(), text.size(), kUtf16, bytes);
  out = Utf16FromLittleEndian(bytes.data(), bytes.size());
  return r;
}

TextConversion Utf16ToAcp(std::u16string_view text, std::string& out) {
  std::string bytes = Utf16Bytes(text);
  return Convert(kUtf16, bytes.data(), bytes.size(), kAcp, out);
}

TextConversion Utf8ToUtf16(std::string_view text, std::u16string& out) {
  std::string bytes;
  TextConversion r = Convert(kUtf8, text.data(), text.size(), kUtf16, bytes);
  out = Utf16FromLittleEndian(bytes.data(), bytes.size());
  return r;
}

TextConversion Utf16ToUtf8(std::u16string_view text, std::string& out) {
  std::string bytes = Utf16Bytes(text);
  return Convert(kUtf16, bytes.data(), bytes.size(), kUtf8, out);
}

std::u16string Utf16FromLittleEndian(const void* bytes, size_t byteCount) {
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  std::u16string out(byteCount / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(p[2 * i] | p[2 * i + 1] << 8);
  return out;
}

const unsigned char* LowerTable() { return Current().lower; }
const unsigned char* UpperTable() { return Current().upper; }
unsigned char ToLower(unsigned char c) { return Current().lower[c]; }
unsigned char ToUpper(unsigned char c) { return Current().upper[c]; }

// In a double-byte page, the byte after a lead byte is the second half of one character:
// it is compared and kept exactly, never case-mapped.
int Strnicmp(const char* a, const char* b, size_t count) {
  const PageInfo& page = Current();
  const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
  bool trail = false;
  for (size_t i = 0; i < count; ++i) {
    int cx = trail ? x[i] : page.lower[x[i]];
    int cy = trail ? y[i] : page.lower[y[i]];
    if (cx != cy) return cx - cy;
    if (x[i] == 0) return 0;
    trail = !trail && page.doubleByte && x[i] >= 0x81 && x[i] <= 0xFE;
  }
  return 0;
}

int Stricmp(const char* a, const char* b) { return Strnicmp(a, b, SIZE_MAX); }

namespace {
void MapInPlace(char* text, size_t length, bool stopAtZero, const unsigned char* table,
                bool doubleByte) {
  unsigned char* p = reinterpret_cast<unsigned char*>(text);
  for (size_t i = 0; i < length; ++i) {
    if (stopAtZero && p[i] == 0) return;
    if (doubleByte && p[i] >= 0x81 && p[i] <= 0xFE) {
      ++i;  // skip the second byte of the character
      if (i < length && stopAtZero && p[i] == 0) return;
      continue;
    }
    p[i] = table[p[i]];
  }
}
}  // namespace

char* Strlwr(char* text) {
  if (!text) return text;
  const PageInfo& page = Current();
  MapInPlace(text, SIZE_MAX, true, page.lower, page.doubleByte);
  return text;
}

char* Strupr(char* text) {
  if (!text) return text;
  const PageInfo& page = Current();
  MapInPlace(text, SIZE_MAX, true, page.upper, page.doubleByte);
  return text;
}

void LowerInPlace(char* text, size_t length) {
  if (!text) return;
  const PageInfo& page = Current();
  MapInPlace(text, length, false, page.lower, page.doubleByte);
}

void UpperInPlace(char* text, size_t length) {
  if (!text) return;
  const PageInfo& page = Current();
  MapInPlace(text, length, false, page.upper, page.doubleByte);
}

}  // namespace platform
