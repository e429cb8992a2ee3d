#include "text/SafeName.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "brov/base/CaseTables.h"
#include "platform/CodePage.h"

namespace {
Brov::PString LowerForm(const Brov::PString& name) {
  if (name.Length() == 0) return name;
  std::string lower(name.Text(), name.Length());
  Brov::ToLowerText(lower.data(), static_cast<unsigned int>(lower.size()));
  return Brov::PString(lower.data(), static_cast<unsigned int>(lower.size()));
}

// The length of the well-formed UTF-8 sequence at `p` (at most `left` bytes), and its code point;
// 0 when the bytes there are not one (a stray or missing continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF).
size_t Utf8Sequence(const unsigned char* p, size_t left, uint32_t& point) {
  size_t length = 0;
  if (p[0] >= 0xC2 && p[0] <= 0xDF) {
    length = 2;
    point = p[0] & 0x1Fu;
  } else if (p[0] >= 0xE0 && p[0] <= 0xEF) {
    length = 3;
    point = p[0] & 0x0Fu;
  } else if (p[0] >= 0xF0 && p[0] <= 0xF4) {
    length = 4;
    point = p[0] & 0x07u;
  } else {
    return 0;
  }
  if (length > left) return 0;
  for (size_t i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    point = (point << 6) | (p[i] & 0x3Fu);
  }
  const uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
  if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

Brov::String MakeSafeName(const char* text) {
  const std::string given = text ? text : "";
  std::string safe;
  safe.reserve(given.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(given.data());
  for (size_t i = 0; i < given.size();) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      const bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ' ';
      safe += keep ? static_cast<char>(c) : '_';
      ++i;
      continue;
    }
    uint32_t point = 0;
    const size_t length = Utf8Sequence(bytes + i, given.size() - i, point);
    if (length == 0) {
      safe += '_';  // one mark for each byte that is not part of a character
      ++i;
      continue;
    }
    // The C1 control characters are no more a name's than the C0 ones; a character the code page
    // has no bytes for cannot be named on disk through it.
    std::string converted;
    if (point >= 0xA0 &&
        platform::Utf8ToAcp(std::string_view(given).substr(i, length), converted) == platform::TextConversion::Ok &&
        !converted.empty())
      safe += converted;
    else
      safe += '_';
    i += length;
  }
  while (!safe.empty() && safe.back() == ' ') safe.pop_back();
  return Brov::String(safe.data(), static_cast<int>(safe.size()));
}

bool IsLowerCaseName(const Brov::PString& name) { return LowerForm(name).GetNode() == name.GetNode(); }

void PStringToLower(Brov::PString& name) { name = LowerForm(name); }
