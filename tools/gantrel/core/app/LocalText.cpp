#include "LocalText.h"

#include <cstring>
#include <vector>

#include "text/CodePageText.h"

namespace gantrel {

namespace {

using Converter = int (*)(char*, int);

// Converts in a buffer of the text's length plus 2; when the converter asks for more room the
// text is converted again in a zeroed buffer of the size it named plus 1.
std::string ConvertInBuffer(const char* text, size_t length, Converter convert) {
  std::vector<char> buffer(length + 2, 0);
  std::memcpy(buffer.data(), text, length);
  int needed = convert(buffer.data(), static_cast<int>(buffer.size()));
  if (needed > 0) {
    buffer.assign(static_cast<size_t>(needed) + 1, 0);
    std::memcpy(buffer.data(), text, length);
    convert(buffer.data(), static_cast<int>(buffer.size()));
  }
  return std::string(buffer.data());
}

}  // namespace

std::string UTF8ToLocalCString(const Brov::String& text) {
  const char* t = text.Text();
  return ConvertInBuffer(t, std::strlen(t), ConvertUTF8ToACP);
}

std::string UTF8CStringToLocal(const std::string& text) {
  return ConvertInBuffer(text.c_str(), std::strlen(text.c_str()), ConvertUTF8ToACP);
}

std::string LocalCStringToUTF8(const std::string& text) {
  return ConvertInBuffer(text.c_str(), std::strlen(text.c_str()), ConvertACPToUTF8);
}

size_t UTF8WholeCharacterLength(const char* text, size_t length, size_t maxBytes) {
  if (length <= maxBytes) return length;
  size_t cut = maxBytes;
  // Step back over continuation bytes to the start of the character the cut falls in.
  size_t start = cut;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  if (start == cut) return cut;  // the cut lies between characters
  return start;
}

}  // namespace gantrel
