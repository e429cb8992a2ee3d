#pragma once
// Small text helpers of the validation library.
#include <string>

#include "brov/base/PString.h"
#include "platform/PathScan.h"

namespace OvelLib {

inline std::string Str(const Brov::PString& text) { return text.Text() ? std::string(text.Text()) : std::string(); }

inline std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

inline bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

inline bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Whether a byte that starts a character is a separator; FindSeparator for a scan.
inline bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// The engine's path join: one '/' between the parts unless the left part is empty or ends in a
// separator; leading separators of the right part dropped (when there is a left part).
inline std::string JoinPath(const std::string& left, const std::string& right) {
  if (left.empty()) return right;
  size_t skip = 0;
  while (skip < right.size() && IsSeparator(right[skip])) ++skip;
  return (platform::EndsWithSeparator(left) ? left : left + "/") + right.substr(skip);
}

// Whether a name read from an asset's files stays below the folder it is joined to: not
// absolute, no drive or substitution prefix, no ".." component.
inline bool StaysBelow(const std::string& name) {
  if (name.empty()) return true;
  if (IsSeparator(name[0]) || name.find(':') != std::string::npos) return false;
  for (size_t start = 0;;) {
    const size_t end = platform::FindSeparator(name, start);
    const size_t i = end == std::string::npos ? name.size() : end;
    if (i - start == 2 && name.compare(start, 2, "..") == 0) return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Whether the name ends in '.' and the extension, without regard to case ("lm.txt" too).
inline bool HasExtension(const std::string& name, const char* extension) {
  const std::string tail = std::string(".") + extension;
  if (name.size() < tail.size()) return false;
  const std::string end = name.substr(name.size() - tail.size());
  if (!EqualNoCase(end, tail)) return false;
  // The dot must belong to the last component.
  const size_t slash = platform::FindLastSeparator(name);
  return slash == std::string::npos || slash < name.size() - tail.size();
}

}  // namespace OvelLib
