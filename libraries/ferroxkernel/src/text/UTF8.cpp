/*
 * Encodes and decodes UTF-8 one character at a time. Decoding takes a length from the lead byte,
 * validates the sequence within the bytes available, and only then assembles the code point. A bad
 * sequence yields '?' with length 1, so a caller stepping by the returned length always moves
 * forward.
 */
#include "text/UTF8.h"

#include "log/FerroxLog.h"

namespace {

// Judges by the lead byte alone: a stray continuation byte gives 1, and lengths 5 and 6 exist to
// be refused by IsValid.
int LeadLength(unsigned char lead) {
  if (lead >= 0xFC) return 6;
  if (lead >= 0xF8) return 5;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

// Validity of the sequence at bytes, of which at most available may be looked at.
bool IsValid(const unsigned char* bytes, int available, int length) {
  if (length > 4 || length > available) return false;
  const unsigned char lead = bytes[0];
  // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin overlong forms, and leads
  // above 0xF4 lie past U+10FFFF.
  if (lead >= 0x80 && (lead < 0xC2 || lead > 0xF4)) return false;
  for (int i = 1; i < length; ++i) {
    const unsigned char c = bytes[i];
    if (c < 0x80 || c > 0xBF) return false;
    if (i == 1) {
      // After these leads the second byte has a narrower range, which excludes overlong forms and,
      // for 0xF4, values past U+10FFFF.
      if (lead == 0xE0 && c < 0xA0) return false;
      if (lead == 0xF0 && c < 0x90) return false;
      if (lead == 0xF4 && c > 0x8F) return false;
    }
  }
  return true;
}

uint32_t Decode(const unsigned char* bytes, int length, int available, int* outLength) {
  if (!IsValid(bytes, available, length)) {
#ifdef BROV_CHECKING
    FerroxLog("GetUTF8Char> Bad UTF8 char encountered %d.", bytes[0]);
#endif
    if (outLength) *outLength = 1;
    return '?';
  }
  static const uint32_t kLeadMask[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  // For E2 82 AC the lead leaves 0x2, the next byte makes it 0x82, and the last 0x20AC.
  uint32_t cp = bytes[0] & kLeadMask[length];
  for (int i = 1; i < length; ++i) cp = (cp << 6) | (bytes[i] & 0x3F);
  if (outLength) *outLength = length;
  return cp;
}

}  // namespace

// Writes up to four bytes and no terminator, so the buffer needs room for four.
int EncodeUTF8(uint32_t cp, char* buffer) {
  auto* out = reinterpret_cast<unsigned char*>(buffer);
  if (cp < 0x80) {
    out[0] = static_cast<unsigned char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
    out[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp <= 0x1FFFFF) {
    out[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
    out[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    return 4;
  }
  out[0] = '?';
  return 1;
}

bool IsValidUTF8Sequence(const unsigned char* bytes, int* length) {
  const int n = LeadLength(bytes[0]);
  if (length) *length = n;
  // A zero-terminated text: the check stops at the first byte that is no continuation, which
  // the terminator never is.
  return IsValid(bytes, 4, n);
}

uint32_t GetUTF8Char(const unsigned char* bytes, int* length) { return Decode(bytes, LeadLength(bytes[0]), 4, length); }

int CountUTF8Characters(const unsigned char* bytes, int byteCount) {
  int count = 0;
  for (int i = 0; i < byteCount; ++count) {
    int step = 1;
    // Passing the bytes left keeps a cut-off sequence from being read past the end; its bytes then
    // count singly, so E2 82 alone counts as 2.
    Decode(bytes + i, LeadLength(bytes[i]), byteCount - i, &step);
    i += step;
  }
  return count;
}
