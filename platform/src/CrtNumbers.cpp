#include "platform/CrtNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <locale.h>
#include <string>

namespace platform {
namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 99;
}

// Shared scan of strtol/strtoul: magnitude in 64 bits with an overflow flag past 32 bits.
struct IntScan {
  bool negative = false;
  bool overflow = false;
  bool any = false;
  uint64_t value = 0;
};

IntScan ScanInteger(const char* text, const char** end, int base) {
  IntScan r;
  const char* p = text;
  while (IsSpace(*p)) ++p;
  if (*p == '-' || *p == '+') r.negative = *p++ == '-';
  if (base < 0 || base == 1 || base > 36) {
    if (end) *end = text;
    return r;
  }
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && DigitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = p[0] == '0' ? 8 : 10;
  }
  for (int d; (d = DigitValue(*p)) < base; ++p) {
    r.any = true;
    r.value = r.value * base + d;
    if (r.value > 0xFFFFFFFFull) {
      r.overflow = true;
      r.value = 0xFFFFFFFFull;  // keep scanning the digits, the value stays saturated
    }
  }
  if (end) *end = r.any ? p : text;
  return r;
}

// ---------------------------------------------------------------------------------------
// Decimal digits of a double. Value = 0.d1 d2 d3 ... x 10^point, as the runtime's digit
// generator gave them: the exact expansion rounded to 17 significant digits (ties away
// from zero), everything after the 17th digit read as zeros.
struct Digits {
  char d[24];  // at most 17 digits, no terminator needed beyond count
  int count = 0;   // significant digits held (trailing zeros trimmed), 0 for zero
  int point = 0;   // decimal exponent: value = 0.d... x 10^point
  bool negative = false;
};

constexpr int kMaxDigits = 17;

Digits ExactDigits(double v) {
  Digits out;
  out.negative = std::signbit(v);
  v = std::fabs(v);
  if (v == 0.0) return out;
  // The C library prints the exact expansion when asked for enough digits (767 is the
  // longest a double has). Only ASCII digits and the exponent are read, so the decimal
  // point of whatever locale is active does not matter.
  // 41 correctly rounded digits decide the rounding at the 18th digit, except when they read
  // exactly d1..d17 5 000...: the exact value may lie just below that, so take every digit.
  char text[900];
  std::string digits;
  const char* p = text;
  for (int precision : {40, 780}) {
    std::snprintf(text, sizeof text, "%.*e", precision, v);
    digits.clear();
    for (p = text; *p && *p != 'e' && *p != 'E'; ++p)
      if (*p >= '0' && *p <= '9') digits += *p;
    if (precision == 780 || digits.size() < 41) break;
    if (digits[17] != '5' || digits.find_first_not_of('0', 18) != std::string::npos) break;
  }
  const int exp10 = (*p == 'e' || *p == 'E') ? std::atoi(p + 1) : 0;
  // Round to 17 digits, ties away from zero.
  int point = exp10 + 1;
  if (digits.size() > kMaxDigits) {
    const bool up = digits[kMaxDigits] >= '5';
    digits.resize(kMaxDigits);
    if (up) {
      int i = kMaxDigits - 1;
      while (i >= 0 && digits[i] == '9') digits[i--] = '0';
      if (i < 0) {
        digits.insert(digits.begin(), '1');
        digits.resize(kMaxDigits);
        ++point;
      } else {
        ++digits[i];
      }
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  out.count = static_cast<int>(digits.size());
  std::memcpy(out.d, digits.data(), digits.size());
  out.point = point;
  return out;
}

// Rounds to n significant digits (ties away from zero); n <= 0 rounds at the first digit's
// left, so the value becomes 0 or one unit at that place.
void RoundTo(Digits& g, int n) {
  if (g.count == 0 || n >= g.count) return;
  if (n < 0) {
    g.count = 0;
    return;
  }
  const bool up = g.d[n] >= '5';
  g.count = n;
  if (up) {
    int i = n - 1;
    while (i >= 0 && g.d[i] == '9') --i;
    if (i < 0) {
      g.d[0] = '1';
      g.count = 1;
      ++g.point;
    } else {
      ++g.d[i];
      g.count = i + 1;
    }
  }
  while (g.count > 0 && g.d[g.count - 1] == '0') --g.count;
  if (g.count == 0) g.point = 0;
}

// Digit at decimal place k of 0.d1d2... x 10^point (k = 0 is the units).
char DigitAt(const Digits& g, int k) {
  const int i = g.point - 1 - k;
  return (i >= 0 && i < g.count) ? g.d[i] : '0';
}

void AppendExponent(std::string& s, int e, char mark) {
  s += mark;
  s += e < 0 ? '-' : '+';
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", e < 0 ? -e : e);
  s += buf;
}

// Fixed notation of a rounded digit set with `decimals` places.
void Fixed(std::string& s, const Digits& g, int decimals, bool forcePoint) {
  const int top = g.count > 0 && g.point > 0 ? g.point - 1 : 0;
  for (int k = top; k >= 0; --k) s += DigitAt(g, k);
  if (decimals > 0 || forcePoint) s += '.';
  for (int k = 1; k <= decimals; ++k) s += DigitAt(g, -k);
}

// d.ddd with `decimals` places, exponent of three digits at least.
void Exponential(std::string& s, const Digits& g, int decimals, bool forcePoint, char mark) {
  s += g.count > 0 ? g.d[0] : '0';
  if (decimals > 0 || forcePoint) s += '.';
  for (int i = 1; i <= decimals; ++i) s += i < g.count ? g.d[i] : '0';
  AppendExponent(s, g.count > 0 ? g.point - 1 : 0, mark);
}

// Infinities and NaNs: the runtime treated "1#INF" and the like as the digit string and
// ran it through its usual rounding, so precision cuts and "rounds" the letters.
const char* SpecialTail(double v) {
  if (std::isinf(v)) return "#INF";
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  const uint64_t mantissa = bits & 0x000FFFFFFFFFFFFFull;
  const bool quiet = (mantissa & 0x0008000000000000ull) != 0;
  if (std::signbit(v) && mantissa == 0x0008000000000000ull) return "#IND";
  return quiet ? "#QNAN" : "#SNAN";
}

// "1" + tail at `decimals` places: truncated with the character after the cut rounding
// the last kept character up when it is '5' or above (hence "1.#J" for two places).
std::string SpecialDigits(const char* tail, int decimals, bool forcePoint) {
  std::string frac(tail);
  std::string lead = "1";
  if (decimals < static_cast<int>(frac.size())) {
    const bool up = frac[decimals] >= '5';
    frac.resize(decimals);
    if (up) {
      if (decimals == 0)
        lead = "2";
      else
        ++frac.back();
    }
  } else {
    frac.append(decimals - frac.size(), '0');
  }
  std::string s = lead;
  if (decimals > 0 || forcePoint) s += '.';
  return s + frac;
}

struct ConversionSpec {
  bool left = false, plus = false, space = false, alt = false, zero = false;
  int width = 0;
  int precision = -1;
};

// The body (without sign) of %e %f %g of a finite or special value.
std::string FloatBody(double v, char conv, int precision, bool alt, bool& negative) {
  const bool upper = conv == 'E' || conv == 'G';
  const char mark = upper ? 'E' : 'e';
  const char lower = static_cast<char>(conv | 0x20);
  if (precision < 0) precision = 6;
  negative = std::signbit(v);
  std::string s;
  if (!std::isfinite(v)) {
    const char* tail = SpecialTail(v);
    if (lower == 'f') return SpecialDigits(tail, precision, alt);
    if (lower == 'e') {
      s = SpecialDigits(tail, precision, alt);
      AppendExponent(s, 0, mark);
      return s;
    }
    const int p = precision == 0 ? 1 : precision;
    s = SpecialDigits(tail, p - 1, alt);
    if (!alt && s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s;
  }
  Digits g = ExactDigits(v);
  if (lower == 'f') {
    RoundTo(g, g.point + precision);
    Fixed(s, g, precision, alt);
  } else if (lower == 'e') {
    RoundTo(g, precision + 1);
    Exponential(s, g, precision, alt, mark);
  } else {
    const int p = precision == 0 ? 1 : precision;
    RoundTo(g, p);
    const int x = g.count > 0 ? g.point - 1 : 0;
    if (x < -4 || x >= p) {
      Exponential(s, g, p - 1, alt, mark);
      if (!alt) {
        const size_t e = s.find(mark);
        std::string m = s.substr(0, e);
        if (m.find('.') != std::string::npos) {
          while (m.back() == '0') m.pop_back();
          if (m.back() == '.') m.pop_back();
        }
        s = m + s.substr(e);
      }
    } else {
      Fixed(s, g, p - 1 - x, alt);
      if (!alt && s.find('.') != std::string::npos) {
        while (s.back() == '0') s.pop_back();
        if (s.back() == '.') s.pop_back();
      }
    }
  }
  return s;
}

// Output of CrtVsnprintf: writes what fits, counts everything.
struct Sink {
  char* buffer;
  size_t size;
  size_t length = 0;
  void Put(const char* text, size_t n) {
    if (length + 1 < size) {
      const size_t room = size - 1 - length;
      std::memcpy(buffer + length, text, n < room ? n : room);
    }
    length += n;
  }
  void Pad(char c, size_t n) {
    while (n > 0 && length + 1 < size) {
      Put(&c, 1);
      --n;
    }
    length += n;  // beyond the buffer only the count grows
  }
};

void PutPadded(Sink& out, const ConversionSpec& cs, const std::string& sign, const std::string& body,
               bool zeroAllowed) {
  const size_t len = sign.size() + body.size();
  const size_t pad = cs.width > 0 && static_cast<size_t>(cs.width) > len ? cs.width - len : 0;
  if (cs.left) {
    out.Put(sign.data(), sign.size());
    out.Put(body.data(), body.size());
    out.Pad(' ', pad);
  } else if (cs.zero && zeroAllowed) {
    out.Put(sign.data(), sign.size());
    out.Pad('0', pad);
    out.Put(body.data(), body.size());
  } else {
    out.Pad(' ', pad);
    out.Put(sign.data(), sign.size());
    out.Put(body.data(), body.size());
  }
}

// One conversion that the C library formats from a cs without width; the width is applied
// here, so a wide field costs no buffer. The value is passed as already fetched.
template <typename T>
void PutLibrary(Sink& out, const ConversionSpec& cs, const std::string& fmt, T value, bool numeric) {
  char small[128];
  std::string big;
  const char* body = small;
  const int n = std::snprintf(small, sizeof small, fmt.c_str(), value);
  if (n < 0) return;
  if (static_cast<size_t>(n) >= sizeof small) {
    big.assign(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), fmt.c_str(), value);
    body = big.data();
  }
  const size_t len = static_cast<size_t>(n);
  if (cs.width <= 0 || static_cast<size_t>(cs.width) <= len) {
    out.Put(body, len);
    return;
  }
  const size_t pad = cs.width - len;
  if (cs.left) {
    out.Put(body, len);
    out.Pad(' ', pad);
  } else if (numeric && cs.zero && cs.precision < 0) {
    // Zeros go between the sign or 0x prefix and the digits.
    size_t lead = 0;
    if (lead < len && (body[lead] == '-' || body[lead] == '+' || body[lead] == ' ')) ++lead;
    if (lead + 1 < len && body[lead] == '0' && (body[lead + 1] == 'x' || body[lead + 1] == 'X')) lead += 2;
    out.Put(body, lead);
    out.Pad('0', pad);
    out.Put(body + lead, len - lead);
  } else {
    out.Pad(' ', pad);
    out.Put(body, len);
  }
}

}  // namespace

int32_t CrtStrtol(const char* text, const char** end, int base) {
  const IntScan r = ScanInteger(text, end, base);
  if (!r.negative) return r.overflow || r.value > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(r.value);
  if (r.overflow || r.value > 0x80000000ull) return INT32_MIN;
  return static_cast<int32_t>(-static_cast<int64_t>(r.value));
}

uint32_t CrtStrtoul(const char* text, const char** end, int base) {
  const IntScan r = ScanInteger(text, end, base);
  if (r.overflow) return 0xFFFFFFFFu;
  const uint32_t v = static_cast<uint32_t>(r.value);
  return r.negative ? 0u - v : v;
}

double CrtAtof(const char* text) {
  const char* p = text;
  while (IsSpace(*p)) ++p;
  std::string clean;
  if (*p == '+' || *p == '-') clean += *p++;
  bool any = false;
  // Leading zeros add nothing; dropping them keeps the copy short.
  while (*p == '0' && p[1] >= '0' && p[1] <= '9') ++p;
  for (; *p >= '0' && *p <= '9'; ++p, any = true) clean += *p;
  if (*p == '.') {
    clean += '.';
    for (++p; *p >= '0' && *p <= '9'; ++p, any = true) clean += *p;
  }
  if (!any) return 0.0;
  if (*p == 'e' || *p == 'E' || *p == 'd' || *p == 'D') {
    const char* q = p + 1;
    std::string e = "e";
    if (*q == '+' || *q == '-') e += *q++;
    if (*q >= '0' && *q <= '9') {
      while (*q == '0' && q[1] >= '0' && q[1] <= '9') ++q;
      int n = 0;
      for (; *q >= '0' && *q <= '9'; ++q)
        if (++n <= 6) e += *q;  // beyond six digits the result is 0 or infinite anyway
      clean += e;
    }
  }
  // The cleaned text is plain decimal, which from_chars rounds exactly as strtod does, without
  // the locale look-ups; results out of range (infinite or below the smallest) go to strtod for
  // its answer.
  const char* first = clean.c_str();
  const char* last = first + clean.size();
  if (*first == '+') ++first;
  double value = 0;
  const std::from_chars_result read = std::from_chars(first, last, value);
  if (read.ec == std::errc() && read.ptr == last) return value;
  // The C locale, so the decimal point is "." whatever locale the process has set.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(clean.c_str(), nullptr, c);
}

char* CrtGcvt(double value, int digits, char* buffer) {
  if (digits < 1) digits = 1;
  if (digits > kMaxDigits) digits = kMaxDigits;
  std::string s;
  if (std::signbit(value)) s = "-";
  if (!std::isfinite(value)) {
    s += "1.";
    s += SpecialTail(value);
  } else {
    Digits g = ExactDigits(value);
    RoundTo(g, digits);
    const int x = g.count > 0 ? g.point - 1 : 0;
    if (x >= -1 && x < digits) {
      const int decimals = g.count - g.point > 0 ? g.count - g.point : 0;
      Fixed(s, g, decimals, true);
    } else {
      Exponential(s, g, g.count > 1 ? g.count - 1 : 0, true, 'e');
    }
  }
  std::memcpy(buffer, s.c_str(), s.size() + 1);
  return buffer;
}

int CrtVsnprintf(char* buffer, size_t size, const char* format, va_list args) {
  Sink out{buffer, size};
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      const char* q = p;
      while (*q && *q != '%') ++q;
      out.Put(p, q - p);
      p = q;
      continue;
    }
    const char* start = p++;
    if (*p == '%') {
      out.Put("%", 1);
      ++p;
      continue;
    }
    ConversionSpec cs;
    for (;; ++p) {
      if (*p == '-') cs.left = true;
      else if (*p == '+') cs.plus = true;
      else if (*p == ' ') cs.space = true;
      else if (*p == '#') cs.alt = true;
      else if (*p == '0') cs.zero = true;
      else break;
    }
    if (*p == '*') {
      cs.width = va_arg(args, int);
      if (cs.width < 0) {
        cs.left = true;
        cs.width = cs.width == INT32_MIN ? 0 : -cs.width;
      }
      ++p;
    } else {
      for (; *p >= '0' && *p <= '9'; ++p) cs.width = cs.width < 100000000 ? cs.width * 10 + (*p - '0') : cs.width;
    }
    if (*p == '.') {
      ++p;
      cs.precision = 0;
      if (*p == '*') {
        cs.precision = va_arg(args, int);
        if (cs.precision < 0) cs.precision = -1;
        ++p;
      } else {
        for (; *p >= '0' && *p <= '9'; ++p)
          cs.precision = cs.precision < 100000000 ? cs.precision * 10 + (*p - '0') : cs.precision;
      }
    }
    // Length modifier.
    std::string length;
    if (*p == 'h' || *p == 'l') {
      length += *p++;
      if (*p == length[0]) length += *p++;
    } else if (*p == 'L' || *p == 'z' || *p == 'j' || *p == 't' || *p == 'q') {
      length += *p++;
    }
    const char conv = *p;
    if (!conv) {
      out.Put(start, p - start);
      break;
    }
    ++p;
    // Rebuild the cs for the C library with numbers in place of '*'.
    std::string fmt = "%";
    if (cs.plus) fmt += '+';
    if (cs.space) fmt += ' ';
    if (cs.alt) fmt += '#';
    if (cs.precision >= 0) fmt += '.' + std::to_string(cs.precision);
    switch (conv) {
      case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': {
        double v = length == "L" ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double);
        // The runtime capped the precision of floats at 512 digits.
        if (cs.precision > 512) cs.precision = 512;
        bool negative = false;
        const std::string body = FloatBody(v, conv == 'F' ? 'f' : conv, cs.precision, cs.alt, negative);
        const std::string sign = negative ? "-" : cs.plus ? "+" : cs.space ? " " : "";
        PutPadded(out, cs, sign, body, true);
        break;
      }
      case 'a': case 'A':
        if (length == "L")
          PutLibrary(out, cs, fmt + "L" + conv, va_arg(args, long double), true);
        else
          PutLibrary(out, cs, fmt + conv, va_arg(args, double), true);
        break;
      case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': {
        const std::string f = fmt + (length == "q" ? "ll" : length) + conv;
        if (length == "ll" || length == "q") PutLibrary(out, cs, f, va_arg(args, long long), true);
        else if (length == "l") PutLibrary(out, cs, f, va_arg(args, long), true);
        else if (length == "z") PutLibrary(out, cs, f, va_arg(args, size_t), true);
        else if (length == "j") PutLibrary(out, cs, f, va_arg(args, intmax_t), true);
        else if (length == "t") PutLibrary(out, cs, f, va_arg(args, ptrdiff_t), true);
        else PutLibrary(out, cs, f, va_arg(args, int), true);  // also hh and h: promoted to int
        break;
      }
      case 'c':
        if (length == "l") PutLibrary(out, cs, fmt + "lc", va_arg(args, wint_t), false);
        else PutLibrary(out, cs, fmt + "c", va_arg(args, int), false);
        break;
      case 's':
        if (length == "l") {
          const wchar_t* w = va_arg(args, const wchar_t*);
          PutLibrary(out, cs, fmt + "ls", w ? w : L"(null)", false);
        } else {  // "%s" and "%hs": a narrow text
          const char* s = va_arg(args, const char*);
          if (!s) s = "(null)";
          const size_t n = cs.precision >= 0 ? strnlen(s, cs.precision) : std::strlen(s);
          PutPadded(out, cs, "", std::string(s, n), false);
        }
        break;
      case 'p':
        PutLibrary(out, cs, fmt + "p", va_arg(args, void*), false);
        break;
      case 'n':
        // Writing through a pointer taken from the argument list is refused: the
        // argument is consumed and nothing is stored.
        (void)va_arg(args, void*);
        break;
      default:
        // Not a conversion: copied as written.
        out.Put(start, p - start);
        break;
    }
  }
  if (size > 0) buffer[out.length < size ? out.length : size - 1] = '\0';
  return out.length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(out.length);
}

int CrtSnprintf(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = CrtVsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

}  // namespace platform
