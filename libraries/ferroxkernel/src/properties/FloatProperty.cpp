/*
 * Converts a float to and from text; empty text stores 0, and writing keeps six significant
 * digits, so 0.1234567 becomes "0.123457".
 */
#include "platform/CrtNumbers.h"
#include "properties/FerroxProperty.h"

void FloatProperty::SetFromString(const Brov::PString& text) {
  *m_target = text.Length() ? static_cast<float>(platform::CrtAtof(text.Text())) : 0.0f;
}

void FloatProperty::GetAsString(Brov::PString& text) const {
  char buffer[64];
  platform::CrtSnprintf(buffer, sizeof buffer, "%g", static_cast<double>(*m_target));
  text = buffer;
}
