#pragma once
// Conversions between the UTF-8 texts the asset database keeps (names, regions) and the
// program's 8-bit code page that the views show and type in.
#include <cstddef>
#include <string>

#include "brov/base/String.h"

namespace gantrel {

// UTF-8 text in the code page; characters the page lacks become '?'.
std::string UTF8ToLocalCString(const Brov::String& text);
std::string UTF8CStringToLocal(const std::string& text);
// Code-page text as UTF-8.
std::string LocalCStringToUTF8(const std::string& text);

// The longest start of a UTF-8 text within maxBytes that ends on a whole character.
size_t UTF8WholeCharacterLength(const char* text, size_t length, size_t maxBytes);

}  // namespace gantrel
