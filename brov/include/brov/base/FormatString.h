#pragma once
// printf-style formatting for the engine's strings and log.
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace Brov {

// Formats a text once, into an inline buffer when it is short (up to 1023 characters) and
// into a heap buffer from Brov::Alloc otherwise. Results longer than 33,554,431 characters,
// and formats the C runtime rejects, give the empty text.
class FormatBuffer {
 public:
  static constexpr size_t kInlineSize = 1024;
  static constexpr size_t kLargestSize = 33554432;

  FormatBuffer(const char* format, va_list args);
  ~FormatBuffer();
  FormatBuffer(const FormatBuffer&) = delete;
  FormatBuffer& operator=(const FormatBuffer&) = delete;

  const char* Text() const { return text_; }
  uint32_t Length() const { return length_; }

 private:
  char* text_;
  uint32_t length_ = 0;
  char* heap_ = nullptr;
  char inline_[kInlineSize];
};

// Formats into a caller's buffer of the given size, cutting the text to fit and always
// terminating it (a size of 0 writes nothing). Returns the number of characters written.
int VFormatString(char* buffer, size_t size, const char* format, va_list args);
int FormatString(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The same for an array, whose size is known.
template <size_t N>
__attribute__((format(printf, 2, 3))) int FormatString(char (&buffer)[N], const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int n = VFormatString(buffer, N, format, args);
  va_end(args);
  return n;
}

}  // namespace Brov
