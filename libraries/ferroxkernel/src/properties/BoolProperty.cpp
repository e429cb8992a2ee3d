/*
 * Maps a bool to and from text: "true", "t" and "1" in any letter case are true, and anything
 * else, null included, is false.
 */
#include "platform/CodePage.h"
#include "properties/FerroxProperty.h"

bool BoolProperty::IsTrue(const char* text) {
  if (!text) return false;
  return platform::Stricmp(text, "true") == 0 || platform::Stricmp(text, "t") == 0 || platform::Stricmp(text, "1") == 0;
}

void BoolProperty::SetFromString(const Brov::PString& text) { *m_target = IsTrue(text.Text()); }

void BoolProperty::GetAsString(Brov::PString& text) const { text = *m_target ? "true" : "false"; }
