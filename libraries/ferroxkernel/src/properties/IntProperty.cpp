/*
 * Converts an integer to and from base-10 text; empty text stores 0.
 */
#include <cstdio>

#include "platform/CrtNumbers.h"
#include "properties/FerroxProperty.h"

void IntProperty::SetFromString(const Brov::PString& text) {
  *m_target = text.Length() ? platform::CrtStrtol(text.Text(), nullptr, 10) : 0;
}

void IntProperty::GetAsString(Brov::PString& text) const {
  // The longest 32-bit value, -2147483648, needs 12 bytes with its terminator.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(*m_target));
  text = buffer;
}
