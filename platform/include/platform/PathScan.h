#pragma once
// Scans of engine path text (code-page bytes) by whole characters. In a double-byte page the
// second byte of a character may be any byte from 0x40 up, '\' (0x5C) among them: in page 936
// many common ideographs end in it. The system reads that byte as part of its character, so
// every operation that looks for a separator in a path scans through here and never takes the
// second byte of a character for a separator. Single-byte pages scan byte by byte as always.
//
// A character is two bytes when a lead byte is followed by a byte that can end a character of
// the page; otherwise every byte is a character of its own. So a lead byte before '/', '.',
// ':' or a zero never hides it, and in page 949, which has no 0x5C second byte, a lead byte
// before '\' leaves the separator standing. Positions given to these functions start a
// character (0, or just after an ASCII byte or a whole character).
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The separators of an engine path.
inline constexpr std::string_view kPathSeparators = "\\/";

// Bytes of the character that starts at `pos` of `text`: 2 or 1.
size_t CharLength(std::string_view text, size_t pos);

// Where the first character at or after `from` that is one of `bytes` (single-byte characters)
// starts, or npos.
size_t FindCharOf(std::string_view text, std::string_view bytes, size_t from = 0);
// Where the last such character of `text` starts, or npos.
size_t FindLastCharOf(std::string_view text, std::string_view bytes);

// The same for the separators '\' and '/'.
inline size_t FindSeparator(std::string_view text, size_t from = 0) { return FindCharOf(text, kPathSeparators, from); }
inline size_t FindLastSeparator(std::string_view text) { return FindLastCharOf(text, kPathSeparators); }
// True when the last character of `text` is a separator.
bool EndsWithSeparator(std::string_view text);
// The last component of a folder path, trailing separators left out (empty for none).
std::string LastPathComponent(const char* folder);
// Each '\' separator of `text` becomes '/' (second bytes of characters stay as they are).
void ForwardSlashes(std::string& text);

}  // namespace platform
