/*
 * Converts base-10 text to a byte and back; empty text stores 0, and the cast keeps the low eight
 * bits, so "300" stores 44.
 */
#include <cstdio>

#include "platform/CrtNumbers.h"
#include "properties/FerroxProperty.h"

void Uint8Property::SetFromString(const Brov::PString& text) {
  *m_target = static_cast<uint8_t>(text.Length() ? platform::CrtStrtol(text.Text(), nullptr, 10) : 0);
}

void Uint8Property::GetAsString(Brov::PString& text) const {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "%d", static_cast<int>(*m_target));
  text = buffer;
}
