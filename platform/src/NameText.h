#pragma once
// Names as the file layer handles them: the engine writes code-page bytes, the disk holds UTF-8,
// and names compare without regard to case once folded through the code page's case table.
// Names of ASCII bytes alone read the same in every supported page and in UTF-8, so they are
// taken as they are without a conversion.
#include <string>
#include <string_view>

#include "platform/CodePage.h"

namespace platform::name_text {

inline bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The code-page bytes of a UTF-8 name from the disk.
inline std::string AcpOf(std::string_view utf8) {
  if (IsAscii(utf8)) return std::string(utf8);
  std::string out;
  Utf8ToAcp(utf8, out);
  return out;
}

// The UTF-8 name on disk for code-page bytes.
inline std::string Utf8Of(std::string_view acp) {
  if (IsAscii(acp)) return std::string(acp);
  std::string out;
  AcpToUtf8(acp, out);
  return out;
}

// Code-page bytes folded for comparisons without regard to case.
inline std::string Folded(std::string_view acp) {
  std::string out(acp);
  LowerInPlace(out.data(), out.size());
  return out;
}

// The folded code-page bytes of a UTF-8 name from the disk, into `out` (reused by callers that
// fold many names).
inline void FoldInto(std::string_view utf8, std::string& out) {
  if (IsAscii(utf8)) {
    out.assign(utf8);
  } else {
    out.clear();
    Utf8ToAcp(utf8, out);
  }
  LowerInPlace(out.data(), out.size());
}

}  // namespace platform::name_text
