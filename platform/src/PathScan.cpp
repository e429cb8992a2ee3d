/*
 * Searches paths character by character in the current code page, so that the second byte of a
 * double-byte character is not mistaken for a separator.
 */
#include "platform/PathScan.h"

#include "platform/CodePage.h"

namespace platform {

// A lead byte at the end, or without a valid second byte, counts as one, so a scan always moves
// on.
size_t CharLength(std::string_view text, size_t pos) {
  return pos + 1 < text.size() && IsLeadByte(static_cast<unsigned char>(text[pos])) &&
                 IsTrailByte(static_cast<unsigned char>(text[pos + 1]))
             ? 2
             : 1;
}

// The start must be the first byte of a character, or the pairs are read out of step.
size_t FindCharOf(std::string_view text, std::string_view bytes, size_t from) {
  for (size_t i = from; i < text.size(); i += CharLength(text, i))
    if (bytes.find(text[i]) != std::string_view::npos) return i;
  return std::string_view::npos;
}

size_t FindLastCharOf(std::string_view text, std::string_view bytes) {
  // A second byte is known only from the bytes before it, so the scan goes forward.
  size_t last = std::string_view::npos;
  for (size_t at = FindCharOf(text, bytes); at != std::string_view::npos; at = FindCharOf(text, bytes, at + 1))
    last = at;
  return last;
}

bool EndsWithSeparator(std::string_view text) {
  const size_t last = FindLastSeparator(text);
  return last != std::string_view::npos && last + 1 == text.size();
}

// Trailing separators go first, so a folder written with them still gives its name; null or
// separators alone give an empty string.
std::string LastPathComponent(const char* folder) {
  std::string name = folder ? folder : "";
  while (EndsWithSeparator(name)) name.pop_back();
  const size_t slash = FindLastSeparator(name);
  return slash == std::string::npos ? name : name.substr(slash + 1);
}

void ForwardSlashes(std::string& text) {
  // One byte replaces one byte, so positions stay valid during the scan.
  for (size_t at = FindCharOf(text, "\\"); at != std::string::npos; at = FindCharOf(text, "\\", at + 1))
    text[at] = '/';
}

}  // namespace platform
