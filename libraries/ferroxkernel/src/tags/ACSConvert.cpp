/*
 * Converts raw values between formats through a registry of converter objects. Converters link
 * themselves into a global list from their constructors, and the instances defined here cover text
 * to and from int, float and KUID. ACSConvert::Convert looks for a direct converter, then for a
 * chain of two, and gives empty data when neither exists. The list has no lock, so converters must
 * not be made or destroyed while another thread converts.
 */
#include "tags/ACSConvert.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "log/FerroxLog.h"
#include "values/KUID.h"
#include "brov/base/String.h"
#include "brov/base/Alloc.h"
#include "platform/CrtNumbers.h"

namespace {

// The registry: converters link themselves at the front when constructed. A plain pointer is
// constant-initialised, so it is ready before any converter's constructor runs.
ACSConverter* gConverters = nullptr;

// The text of a value: its bytes up to the first zero, never past its length.
std::string TextOf(const ACSRawData& in) {
  const char* bytes = reinterpret_cast<const char*>(in.GetData());
  if (!bytes) return std::string();
  const void* zero = std::memchr(bytes, 0, in.GetLength());
  const size_t n = zero ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : in.GetLength();
  return std::string(bytes, n);
}

// The length counts the closing zero: "12" makes three bytes.
ACSRawData TextData(const std::string& text) { return ACSRawData::GetCopy(text.c_str(), uint32_t(text.size() + 1)); }

// Text to one 4-byte number; a text that is not a number gives empty data.
template <typename T, T (*Read)(const char*)>
class TextNumber : public ACSConverter {
 public:
  TextNumber(int to, const char* name) : ACSConverter(ACSFormatText, to), name_(name) {}
  void Convert(const ACSRawData& in, ACSRawData& out) const override {
    const std::string text = TextOf(in);
    // The whole text is checked first, because a strtol-style read stops at the first odd
    // character and would take "12abc" as 12. Empty text passes the check.
    if (!IsNumber(text.c_str())) {
#ifdef BROV_CHECKING
      FerroxLog("ACSConverter_%s> Not a number? '%s'", name_, text.c_str());
#endif
      out = ACSRawData();
      return;
    }
    const T value = Read(text.c_str());
    out = ACSRawData::GetCopy(&value, 4);
  }

 private:
  // Used only by the checking build's log line.
  [[maybe_unused]] const char* name_;
};

// Gives eight bytes, the two words of Get64, whatever the text was; unlike the number converters
// it does not test the text first.
class TextKUID : public ACSConverter {
 public:
  TextKUID() : ACSConverter(ACSFormatText, ACSFormatKUID) {}
  void Convert(const ACSRawData& in, ACSRawData& out) const override {
    const std::string text = TextOf(in);
    KUID kuid(text.c_str(), false);
    uint32_t words[2];
    kuid.Get64(words);
    out = ACSRawData::GetCopy(words, 8);
  }
};

void WriteIntItem(char* buffer, size_t size, int32_t value) { std::snprintf(buffer, size, "%d", value); }
void WriteFloatItem(char* buffer, size_t size, float value) { ACSWriteFloat(buffer, size, value); }

// 4-byte numbers to their text, separated by commas; no whole number gives empty data.
template <typename T, void (*Write)(char*, size_t, T)>
class NumberText : public ACSConverter {
 public:
  explicit NumberText(int from) : ACSConverter(from, ACSFormatText) {}
  void Convert(const ACSRawData& in, ACSRawData& out) const override {
    // The division drops a tail too short for a number: 10 bytes give two numbers and the last two
    // bytes are ignored.
    const uint32_t count = in.GetLength() / 4;
    if (count == 0) {
      out = ACSRawData();
      return;
    }
    std::string text;
    char item[64];
    for (uint32_t i = 0; i < count; ++i) {
      T value;
      // Copied bytewise because the data need not be aligned for T.
      std::memcpy(&value, in.GetData() + 4 * i, 4);
      if (i) text += ',';
      Write(item, sizeof item, value);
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
      // Each space of the log form becomes a colon, so parts written "a b" come out as "a:b".
      for (const char* p = logText; *p; ++p) text += *p == ' ' ? ':' : *p;
      text += '>';
    }
    out = TextData(text);
  }
};

// Constructed in this order; each links itself at the front.
TextNumber<int32_t, ACSReadInt> gTextInt(ACSFormatInt, "TextInt");
TextNumber<float, ACSReadFloat> gTextFloat(ACSFormatFloat, "TextFloat");
TextKUID gTextKUID;
NumberText<int32_t, WriteIntItem> gIntText(ACSFormatInt);
NumberText<float, WriteFloatItem> gFloatText(ACSFormatFloat);
KUIDText gKUIDText;

}  // namespace

// Linking at the front means a converter made later is found before an earlier one for the same
// pair of formats.
ACSConverter::ACSConverter(int from, int to) : m_from(from), m_to(to) {
  m_next = gConverters;
  if (m_next) m_next->m_prev = this;
  gConverters = this;
}

// Neighbours are joined past this converter; the head moves only when this converter is the head.
ACSConverter::~ACSConverter() {
  if (m_prev) m_prev->m_next = m_next;
  else if (gConverters == this) gConverters = m_next;
  if (m_next) m_next->m_prev = m_prev;
}

ACSConverter* ACSConvert::First() { return gConverters; }

void ACSConvert::Convert(int from, const ACSRawData& in, int to, ACSRawData& out) {
  // Equal formats share the input's core; no bytes are copied. This comes before the null test, so
  // null to null also passes the input on.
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
  // Allows exactly one format in between. Int to float has no direct converter, so it goes through
  // text: 5 becomes "5" and then 5.0. An array does not survive that route, since "1,2" fails
  // IsNumber on the comma and gives empty data.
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

// Accepts an optional minus, digits with at most one dot, and trailing blanks. An exponent must be
// a lower-case e that follows a dot and carries a sign: "1.5e+3" passes, while "1e+3", "1.5e3" and
// "+5" fail. Null and a lone "-" fail, but empty text passes.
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
      if (q + 1 >= end || (q[1] != '+' && q[1] != '-') || q + 2 >= end) return false;
      // Steps over the exponent's sign; the loop's own increment then moves to the character after
      // it.
      ++q;
      continue;
    }
    return false;
  }
  return true;
}

int32_t ACSReadInt(const char* text) { return platform::CrtStrtol(text, nullptr, 10); }

float ACSReadFloat(const char* text) { return static_cast<float>(platform::CrtAtof(text)); }

// Six significant digits are kept and large values switch to an exponent: 16777216 is written as
// "1.67772e+07".
int ACSWriteFloat(char* buffer, size_t size, float value) {
  return platform::CrtSnprintf(buffer, size, "%g", static_cast<double>(value));
}
