#pragma once
// Small text helpers of the validation library.
#include <string>

#include "brov/PString.h"

namespace OvelLib {

inline std::string Str(const Brov::PString& text) { return text.Text() ? std::string(text.Text()) : std::string(); }

inline std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

inline bool EqualNoCase(const std::string& a, const std::string& b) { return Lower(a) == Lower(b); }

inline bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace OvelLib
