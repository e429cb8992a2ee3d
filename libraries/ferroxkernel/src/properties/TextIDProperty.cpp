/*
 * Packs four characters into a 32-bit code with the first in the top byte, and unpacks them again.
 * Short text is padded with spaces and longer text is cut: "ab" becomes 0x61622020 and reads back
 * with its padding.
 */
#include "properties/FerroxProperty.h"

void TextIDProperty::SetFromString(const Brov::PString& text) {
  const char* s = text.Text();
  uint32_t code = 0;
  for (int i = 0; i < 4; ++i) {
    const unsigned char c = (s && *s) ? static_cast<unsigned char>(*s++) : ' ';
    code = code << 8 | c;
  }
  *m_target = code;
}

void TextIDProperty::GetAsString(Brov::PString& text) const {
  const uint32_t code = *m_target;
  const char chars[4] = {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
                         static_cast<char>(code)};
  text.AssignN(chars, 4);
}
