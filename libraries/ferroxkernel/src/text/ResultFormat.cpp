#include "text/ResultFormat.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/CrtNumbers.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal field of a conversion; false when it is wider than allowed.
bool ReadNumber(const char*& p, int& value) {
  // No digits at all counts as success with 0, so "%.f" gets precision 0, as in C.
  value = 0;
  while (IsDigit(*p)) {
    value = value * 10 + (*p++ - '0');
    // Tested after each digit, so a long run of digits stops here before it can overflow value.
    if (value > kResultFormatMaxWidth) return false;
  }
  return true;
}

// Keeps only a pointer to the argument array, so the array has to outlive the formatter.
class Formatter {
 public:
  Formatter(const ResultArgument* arguments, size_t count) : m_arguments(arguments), m_count(count) {}

  // Formats the conversion that starts at p (just after its '%'); answers false, with nothing
  // consumed, when it is to be written literally. On success p is past the conversion.
  bool Convert(const char*& p, std::string& out) {
    const char* s = p;
    // Position and argument index advance in locals and are stored just before a true return, so a
    // refusal consumes nothing even when a '*' has already taken an integer.
    size_t next = m_next;
    std::string flags;
    while (*s && std::strchr("-+ #0", *s)) flags += *s++;
    int width = -1, precision = -1;
    if (*s == '*') {
      if (!TakeInteger(next, width)) return false;
      // As in C, a negative '*' width asks for left justification: -8 becomes the '-' flag with
      // width 8.
      if (width < 0) {
        flags += '-';
        width = -width;
      }
      ++s;
    } else if (IsDigit(*s) && !ReadNumber(s, width)) {
      return false;
    }
    if (*s == '.') {
      ++s;
      if (*s == '*') {
        // A negative precision taken here stays negative and is later treated as not given.
        if (!TakeInteger(next, precision)) return false;
        ++s;
      } else if (!ReadNumber(s, precision)) {
        return false;
      }
    }
    if (width > kResultFormatMaxWidth || precision > kResultFormatMaxWidth) return false;
    // Length: h, hh, l, ll, L, z, j, t, and the runtime's I, I32, I64.
    int bits = 32;
    bool wide = false;
    if (s[0] == 'h' && s[1] == 'h') {
      bits = 8;
      s += 2;
    } else if (*s == 'h') {
      bits = 16;
      ++s;
    } else if (s[0] == 'l' && s[1] == 'l') {
      bits = 64;
      s += 2;
    } else if (*s == 'l' || *s == 'w') {
      wide = true;  // a long is 32 bits where these formats were written; "%ls" is wide text
      ++s;
    } else if (s[0] == 'I' && s[1] == '6' && s[2] == '4') {
      bits = 64;
      s += 3;
    } else if (s[0] == 'I' && s[1] == '3' && s[2] == '2') {
      s += 3;
    } else if (*s == 'I' || *s == 'z' || *s == 'j' || *s == 't') {
      bits = 64;
      ++s;
    } else if (*s == 'L') {
      ++s;
    }
    const char conversion = *s;
    // The format may end inside a conversion, as in "%5". This also has to come before the strchr
    // tests below, since strchr finds a zero character at the end of any set.
    if (!conversion) return false;
    std::string directive = "%" + flags;
    if (width >= 0) directive += std::to_string(width);
    if (precision >= 0) directive += "." + std::to_string(precision);
    char buffer[2 * kResultFormatMaxWidth + 64];
    int n = -1;
    const ResultArgument* argument = next < m_count ? &m_arguments[next] : nullptr;
    // Every accepted conversion takes one argument, so running out makes the rest of them literal.
    if (!argument) return false;
    const ResultArgument::Kind kind = argument->GetKind();
    const bool integer = kind == ResultArgument::Kind::Signed || kind == ResultArgument::Kind::Unsigned;
    if (std::strchr("di", conversion)) {
      if (!integer) return false;
      int64_t v = argument->Signed();
      // The length modifier narrows the stored value before printing: 300 through "%hhd" becomes
      // 44.
      if (bits == 8) v = static_cast<int8_t>(v);
      else if (bits == 16) v = static_cast<int16_t>(v);
      else if (bits == 32) v = static_cast<int32_t>(v);
      // The directive was rebuilt without the format's own length modifier, so "ll" matches the
      // 64-bit value passed whatever the format asked for.
      n = std::snprintf(buffer, sizeof buffer, (directive + "lld").c_str(), static_cast<long long>(v));
    } else if (std::strchr("ouxX", conversion)) {
      if (!integer) return false;
      uint64_t v = argument->Unsigned();
      if (bits == 8) v = static_cast<uint8_t>(v);
      else if (bits == 16) v = static_cast<uint16_t>(v);
      else if (bits == 32) v = static_cast<uint32_t>(v);
      n = std::snprintf(buffer, sizeof buffer, (directive + "ll" + conversion).c_str(), static_cast<unsigned long long>(v));
    } else if (conversion == 'c') {
      if (!integer || wide) return false;
      n = std::snprintf(buffer, sizeof buffer, (directive + "c").c_str(), static_cast<int>(static_cast<unsigned char>(argument->Signed())));
    } else if (std::strchr("eEfFgGaA", conversion)) {
      if (kind != ResultArgument::Kind::Real) return false;
      n = platform::CrtSnprintf(buffer, sizeof buffer, (directive + conversion).c_str(), argument->Real());
    } else if (conversion == 's') {
      if (kind != ResultArgument::Kind::Text || wide) return false;
      const char* text = argument->Text() ? argument->Text() : "(null)";
      // Covers both no width (-1) and a width of 0. With a precision, strnlen reads no further
      // than that many bytes, so such text needs no terminator.
      if (width <= 0) {
        // No padding: append directly, whatever the length.
        const size_t length = precision >= 0 ? strnlen(text, static_cast<size_t>(precision)) : std::strlen(text);
        out.append(text, length);
        m_next = next + 1;
        p = s + 1;
        return true;
      }
      const std::string value = precision >= 0 ? std::string(text, strnlen(text, static_cast<size_t>(precision))) : text;
      // Padding is done by hand to keep long text clear of the fixed buffer: "%5s" with "abc"
      // gives two spaces and then abc, "%-5s" puts the spaces after it.
      if (value.size() >= static_cast<size_t>(width)) {
        out += value;
      } else if (flags.find('-') != std::string::npos) {
        out += value;
        out.append(static_cast<size_t>(width) - value.size(), ' ');
      } else {
        out.append(static_cast<size_t>(width) - value.size(), ' ');
        out += value;
      }
      m_next = next + 1;
      p = s + 1;
      return true;
    } else if (conversion == 'p') {
      if (kind != ResultArgument::Kind::Pointer) return false;
      n = std::snprintf(buffer, sizeof buffer, (directive + "p").c_str(), argument->Pointer());
    } else {
      return false;  // %n and unknown conversions
    }
    if (n < 0) return false;
    // snprintf returns the length it wanted, which for "%f" of a huge double can exceed the
    // buffer, so the count is capped at what the buffer holds before its terminator.
    out.append(buffer, std::min(static_cast<size_t>(n), sizeof buffer - 1));
    m_next = next + 1;
    p = s + 1;
    return true;
  }

 private:
  bool TakeInteger(size_t& next, int& value) {
    if (next >= m_count) return false;
    const ResultArgument& a = m_arguments[next];
    if (a.GetKind() != ResultArgument::Kind::Signed && a.GetKind() != ResultArgument::Kind::Unsigned) return false;
    const int64_t v = a.Signed();
    // The range is checked in 64 bits, before the cast, so neither the narrowing nor a later
    // negation of the width can overflow.
    if (v > kResultFormatMaxWidth || v < -kResultFormatMaxWidth) return false;
    value = static_cast<int>(v);
    ++next;
    return true;
  }

  const ResultArgument* m_arguments;
  size_t m_count;
  size_t m_next = 0;
};

}  // namespace

void FormatResultText(Brov::AnsiString& out, const char* format, const ResultArgument* arguments, size_t count) {
  std::string text;
  Formatter formatter(arguments, count);
  for (const char* p = format ? format : ""; *p;) {
    if (*p != '%') {
      const char* end = std::strchr(p, '%');
      const size_t n = end ? static_cast<size_t>(end - p) : std::strlen(p);
      text.append(p, n);
      p += n;
      continue;
    }
    if (p[1] == '%') {
      text += '%';
      p += 2;
      continue;
    }
    const char* q = p + 1;
    if (formatter.Convert(q, text)) {
      p = q;
    } else {
      text += '%';  // the conversion is kept literally, from its '%' on
      // Only the '%' is passed over, so the rest is scanned again: "%5%d" writes "%5" and then
      // converts "%d".
      ++p;
    }
  }
  // The text is built aside and assigned last, so an argument pointing into out stays readable
  // during formatting.
  out.Assign(text.data(), static_cast<unsigned int>(text.size()));
}
