/*
 * Converts raw values between text, int, float and KUID formats through small converter objects
 * that link themselves into one global list. ACSConvert::Convert copies the value when both
 * formats are equal, then looks for a direct converter, then for a pair that meets in a middle
 * format. The converters defined here go to or from text, so int to float runs IntText and then
 * TextFloat. Without a route the result is an empty value, not an error. The list has no lock, so
 * converters must not be constructed or destroyed while another thread converts.
 */
#include "ACSConvert.h"

#include <cstdarg>
#include <cstring>
#include <string>

#include "FerroxLog.h"
#include "KUID.h"
#include "brov/String.h"
#include "brov/Alloc.h"
#include "platform/CrtNumbers.h"

namespace {

// The registry: converters link themselves at the front when constructed. A plain pointer is
// constant-initialised, so it is ready before any converter's constructor runs.
ACSConverter* gConverters = nullptr;

// The text of a value: its bytes up to the first zero, never past its length.
std::string TextOf(const ACSRawData& in) {
  const char* bytes = reinterpret_cast<const char*>(in.GetData());
  if (!bytes) return std::string();
  // The value need not be terminated: "ab" in 2 bytes without a zero gives the same text as "ab"
  // in 3 bytes with one.
  const void* zero = std::memchr(bytes, 0, in.GetLength());
  const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : in.GetLength();
  return std::string(bytes, n);
}

// The stored length counts the terminating zero, so "7" becomes 2 bytes and an empty text 1 byte.
ACSRawData TextData(const std::string& text) { return ACSRawData::GetCopy(text.c_str(), uint32_t(text.size() + 1)); }

class TextInt : public ACSConverter {
 public:
  TextInt() : ACSConverter(ACSFormatText, ACSFormatInt) {}
  void Convert(const ACSRawData& in, ACSRawData& out) const override {
    const std::string text = TextOf(in);
    // The check covers the whole text, so a list such as "1,2" gives an empty value instead of its
    // first item. An empty text passes and reads as 0, and "1.5" passes and reads as 1.
    if (!IsNumber(text.c_str())) {
#ifdef BROV_CHECKING
      FerroxLog("ACSConverter_TextInt> Not a number? '%s'", text.c_str());
#endif
      out = ACSRawData();
      return;
    }
    const int32_t value = ACSReadInt(text.c_str());
    out = ACSRawData::GetCopy(&value, 4);
  }
};

class TextFloat : public ACSConverter {
 public:
  TextFloat() : ACSConverter(ACSFormatText, ACSFormatFloat) {}
  void Convert(const ACSRawData& in, ACSRawData& out) const override {
    const std::string text = TextOf(in);
    if (!IsNumber(text.c_str())) {
#ifdef BROV_CHECKING
      FerroxLog("ACSConverter_TextFloat> Not a number? '%s'", text.c_str());
#endif
      out = ACSRawData();
      return;
    }
    const float value = ACSReadFloat(text.c_str());
    out = ACSRawData::GetCopy(&value, 4);
  }
};

class TextKUID : public ACSConverter {
 public:
  TextKUID() : ACSConverter(ACSFormatText, ACSFormatKUID) {}
  void Convert(const ACSRawData& in, ACSRawData& out) const override {
    const std::string text = TextOf(in);
    // Unlike the number converters, this one does not check the text first: whatever the KUID
    // constructor makes of it is stored as two 32-bit words.
    KUID kuid(text.c_str(), false);
    uint32_t words[2];
    kuid.Get64(words);
    out = ACSRawData::GetCopy(words, 8);
  }
};

class IntText : public ACSConverter {
 public:
  IntText() : ACSConverter(ACSFormatInt, ACSFormatText) {}
  void Convert(const ACSRawData& in, ACSRawData& out) const override {
    // Bytes after the last whole 4-byte item are ignored: 10 bytes give 2 items.
    const uint32_t count = in.GetLength() / 4;
    if (count == 0) {
      out = ACSRawData();
      return;
    }
    std::string text;
    // Room for the longest item: a comma, 11 characters for -2147483648 and the zero make 13.
    char item[16];
    for (uint32_t i = 0; i < count; ++i) {
      int32_t value;
      std::memcpy(&value, in.GetData() + 4 * i, 4);
      std::snprintf(item, sizeof item, i ? ",%d" : "%d", value);
      text += item;
    }
    out = TextData(text);
  }
};

class FloatText : public ACSConverter {
 public:
  FloatText() : ACSConverter(ACSFormatFloat, ACSFormatText) {}
  void Convert(const ACSRawData& in, ACSRawData& out) const override {
    const uint32_t count = in.GetLength() / 4;
    if (count == 0) {
      out = ACSRawData();
      return;
    }
    std::string text;
    char item[64];
    for (uint32_t i = 0; i < count; ++i) {
      float value;
      std::memcpy(&value, in.GetData() + 4 * i, 4);
      if (i) text += ',';
      ACSWriteFloat(item, sizeof item, value);
      text += item;
    }
    out = TextData(text);
  }
};

class KUIDText : public ACSConverter {
 public:
  KUIDText() : ACSConverter(ACSFormatKUID, ACSFormatText) {}
  void Convert(const ACSRawData& in, ACSRawData& out) const override {
    // A value shorter than the two packed words has no KUID in it.
    if (in.GetLength() < 8) {
      out = ACSRawData();
      return;
    }
    uint32_t words[2];
    std::memcpy(words, in.GetData(), 8);
    KUID kuid;
    kuid.Set64(words);
    // The "<kuid:...>" form built from the log form, which is not interned: converting a
    // table of values does not fill the interned-text table.
    const Brov::String log = kuid.GetLogString();
    const char* logText = log;
    std::string text;
    if (kuid.IsNull() || !logText) {
      text = "<NULL>";
    } else {
      text = "<";
      // Spaces become colons, so a log text of the form "kuid 1 2" would give "<kuid:1:2>".
      for (const char* p = logText; *p; ++p) text += *p == ' ' ? ':' : *p;
      text += '>';
    }
    out = TextData(text);
  }
};

// Constructed in this order; each links itself at the front.
TextInt gTextInt;
TextFloat gTextFloat;
TextKUID gTextKUID;
IntText gIntText;
FloatText gFloatText;
KUIDText gKUIDText;

}  // namespace

// Linking at the front means that a converter constructed later is found before an earlier one for
// the same pair of formats.
ACSConverter::ACSConverter(int from, int to) : m_from(from), m_to(to) {
  m_next = gConverters;
  if (m_next) m_next->m_prev = this;
  gConverters = this;
}

ACSConverter::~ACSConverter() {
  if (m_prev) m_prev->m_next = m_next;
  else if (gConverters == this) gConverters = m_next;
  if (m_next) m_next->m_prev = m_prev;
}

ACSConverter* ACSConvert::First() { return gConverters; }

void ACSConvert::Convert(int from, const ACSRawData& in, int to, ACSRawData& out) {
  if (from == to) {
    out = in;
    return;
  }
  if (from == ACSFormatNull || to == ACSFormatNull) {
    out = ACSRawData();
    return;
  }
  for (ACSConverter* c = gConverters; c; c = c->m_next) {
    if (c->m_from == from && c->m_to == to) {
      c->Convert(in, out);
      return;
    }
  }
  // Takes the first pair in list order whose formats meet; longer chains are not tried. The second
  // step runs even when the first gave an empty value.
  for (ACSConverter* a = gConverters; a; a = a->m_next) {
    if (a->m_from != from) continue;
    for (ACSConverter* b = gConverters; b; b = b->m_next) {
      if (b->m_from == a->m_to && b->m_to == to) {
        ACSRawData temporary;
        a->Convert(in, temporary);
        b->Convert(temporary, out);
        return;
      }
    }
  }
  out = ACSRawData();
#ifdef BROV_CHECKING
  FerroxLog("ACSConvert::Convert> Unable to find a conversion from %d (%s) to %d (%s)", from, ACSFormatName(from), to,
            ACSFormatName(to));
#endif
}

// Accepts an optional minus, digits, at most one dot, and an exponent that must follow a dot and
// carry a sign: "-1.5e+3" passes, "1e5" and "+1" fail. Trailing spaces and tabs are ignored,
// leading ones are not. Null and a lone "-" fail.
bool IsNumber(const char* text) {
  if (!text) return false;
  const char* p = text;
  if (*p == '-') {
    ++p;
    if (*p == 0) return false;
  }
  const char* end = p + std::strlen(p);
  while (end > p && (end[-1] == ' ' || end[-1] == '\t')) --end;
  if (end == p) return true;
  bool dot = false, exponent = false;
  for (const char* q = p; q < end; ++q) {
    const char c = *q;
    if (c >= '0' && c <= '9') continue;
    if (c == '.' && !dot) {
      dot = true;
      continue;
    }
    if (c == 'e' && dot && !exponent) {
      exponent = true;
      // Something must follow the sign, so "1.5e+" fails. The extra step below passes over the
      // sign, which the loop would otherwise reject.
      if (q + 1 >= end || (q[1] != '+' && q[1] != '-') || q + 2 >= end) return false;
      ++q;
      continue;
    }
    return false;
  }
  return true;
}

int32_t ACSReadInt(const char* text) { return platform::CrtStrtol(text, nullptr, 10); }

float ACSReadFloat(const char* text) { return static_cast<float>(platform::CrtAtof(text)); }

// %g keeps six significant digits: 16777216 is written as 1.67772e+07, so reading the text back
// can give a different float.
int ACSWriteFloat(char* buffer, size_t size, float value) {
  return platform::CrtSnprintf(buffer, size, "%g", static_cast<double>(value));
}
