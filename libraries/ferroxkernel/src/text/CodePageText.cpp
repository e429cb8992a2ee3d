/*
 * Converts a caller's char buffer in place between the ANSI code page and UTF-8, both directions
 * sharing one helper that differs only in the converter passed.
 */
#include "text/CodePageText.h"

#include <cstring>
#include <string>

#include "platform/CodePage.h"

namespace {

using Converter = platform::TextConversion (*)(std::string_view, std::string&);

int ConvertInPlace(char* text, int bufferSize, Converter convert) {
  if (!text || bufferSize <= 0) return -1;
  const size_t length = strnlen(text, static_cast<size_t>(bufferSize));
  if (length == 0) return 0;
  std::string out;
  if (convert(std::string_view(text, length), out) != platform::TextConversion::Ok) {
    for (size_t i = 0; i < length; ++i)
      if (static_cast<unsigned char>(text[i]) >= 0x80) text[i] = '?';
    return -1;
  }
  const size_t needed = out.size() + 1;
  // The text is left unconverted here and the size needed, terminator included, is returned: a
  // 5-byte result for a 5-byte buffer returns 6.
  if (needed > static_cast<size_t>(bufferSize)) return static_cast<int>(needed);
  std::memcpy(text, out.data(), out.size());
  text[out.size()] = 0;
  return 0;
}

}  // namespace

int ConvertACPToUTF8(char* text, int bufferSize) { return ConvertInPlace(text, bufferSize, platform::AcpToUtf8); }

int ConvertUTF8ToACP(char* text, int bufferSize) { return ConvertInPlace(text, bufferSize, platform::Utf8ToAcp); }
