#pragma once
// Number conversions with the results of the original 32-bit Windows C runtime, so that
// numbers read from and written to texts come out the same on every system: 32-bit
// saturating integer parsing, decimal-only atof, _gcvt, and printf's %e %f %g (at most 17
// significant digits, ties away from zero, three-digit exponents, "1.#INF" and the NaN
// texts). Nothing here reads the process locale: the decimal point is always ".".
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace platform {

// strtol with a 32-bit long: leading white space and a sign, base 0 picks 0x (hex), 0
// (octal) or decimal; out-of-range values saturate at INT32_MAX / INT32_MIN (by the
// sign), so "0xFFFFFFFF" gives 2147483647. *end (when given) points past the digits, or
// at text when there are none.
int32_t CrtStrtol(const char* text, const char** end, int base);

// strtoul with a 32-bit long: values beyond 32 bits give 4294967295; a minus sign negates
// in 32 bits ("-1" gives 4294967295).
uint32_t CrtStrtoul(const char* text, const char** end, int base);

// atof: white space, a sign, digits with an optional ".", an optional exponent led by e,
// E, d or D. No hexadecimal, infinity or NaN forms (they read as 0).
double CrtAtof(const char* text);

// _gcvt: digits significant digits, fixed notation while the decimal exponent is from -1
// to digits - 1, otherwise d.ddde+XXX; trailing zeros dropped, the point kept ("100.",
// "1.e+020"); infinities and NaNs as "1.#INF", "-1.#INF", "1.#QNAN", "-1.#IND", "1.#SNAN".
// buffer must hold digits + 16 characters. Returns buffer.
char* CrtGcvt(double value, int digits, char* buffer);

// vsnprintf whose %e %E %f %F %g %G are the original runtime's; other conversions are the
// C library's ("%hs" is a narrow text). Writes at most size - 1 characters and a
// terminator (when size > 0); returns the length of the full result.
int CrtVsnprintf(char* buffer, size_t size, const char* format, va_list args);
// No printf format check: the engine's texts use "%hs", which the compiler flags.
int CrtSnprintf(char* buffer, size_t size, const char* format, ...);

}  // namespace platform
