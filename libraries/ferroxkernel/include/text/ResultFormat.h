#pragma once
// The formatter of results-log texts. Formats often come from interface-text files, so the
// arguments are typed and every conversion is checked against its argument: a conversion
// without an argument, one that names the wrong kind of argument, one of an unknown kind,
// one wider than kResultFormatMaxWidth, and every "%n", are written out as they stand.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "brov/base/AnsiString.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"

inline constexpr int kResultFormatMaxWidth = 4096;

class ResultArgument {
 public:
  enum class Kind : uint8_t { Signed, Unsigned, Real, Text, Pointer };

  template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
  ResultArgument(T value) : m_kind(Kind::Signed), m_signed(value) {}  // NOLINT
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
  ResultArgument(T value) : m_kind(Kind::Unsigned), m_unsigned(value) {}  // NOLINT
  ResultArgument(double value) : m_kind(Kind::Real), m_real(value) {}  // NOLINT
  ResultArgument(const char* text) : m_kind(Kind::Text), m_text(text) {}  // NOLINT
  ResultArgument(const Brov::String& text) : m_kind(Kind::Text), m_text(text.Text()) {}  // NOLINT
  ResultArgument(const Brov::PString& text) : m_kind(Kind::Text), m_text(text.Text()) {}  // NOLINT
  ResultArgument(const void* pointer) : m_kind(Kind::Pointer), m_pointer(pointer) {}  // NOLINT

  Kind GetKind() const { return m_kind; }
  int64_t Signed() const { return m_kind == Kind::Signed ? m_signed : static_cast<int64_t>(m_unsigned); }
  uint64_t Unsigned() const { return m_kind == Kind::Unsigned ? m_unsigned : static_cast<uint64_t>(m_signed); }
  double Real() const { return m_real; }
  const char* Text() const { return m_text; }
  const void* Pointer() const { return m_pointer; }

 private:
  Kind m_kind;
  union {
    int64_t m_signed;
    uint64_t m_unsigned;
    double m_real;
    const char* m_text;
    const void* m_pointer;
  };
};

// Expands the format with the arguments into out (replacing its text).
void FormatResultText(Brov::AnsiString& out, const char* format, const ResultArgument* arguments, size_t count);
