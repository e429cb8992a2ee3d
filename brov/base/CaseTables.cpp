/*
 * Forwards case changes, for single characters and for counted text in place, to the platform
 * layer.
 */
#include "brov/base/CaseTables.h"

#include "platform/CodePage.h"

namespace Brov {

unsigned char ToLowerChar(unsigned char c) { return platform::ToLower(c); }
unsigned char ToUpperChar(unsigned char c) { return platform::ToUpper(c); }

void ToLowerText(char* text, unsigned int count) { platform::LowerInPlace(text, count); }
void ToUpperText(char* text, unsigned int count) { platform::UpperInPlace(text, count); }

// Null is swapped for a literal, so Stricmp is not handed a null pointer.
int CompareTextIgnoreCase(const char* a, const char* b) { return platform::Stricmp(a ? a : "", b ? b : ""); }

}  // namespace Brov
