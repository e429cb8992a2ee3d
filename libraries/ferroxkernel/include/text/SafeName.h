#pragma once
// Names made safe for files, and interned names in lower case.
#include "brov/base/PString.h"
#include "brov/base/String.h"

// A name for a file or folder made of a text (UTF-8), in the code-page bytes that engine paths
// are written in (the file layer names it on disk in UTF-8 again): of the ASCII characters only
// 0-9, A-Z, a-z, '_' and ' ' stay, every other (the separators, ':', '*', '?', '"', '<', '>',
// '|', '.', the control characters) becomes '_'. Characters beyond ASCII keep their letters
// where the code page has them; each that it has not, and each C1 control character, becomes
// one '_', and so does each byte that is not part of a well-formed UTF-8 character. Trailing
// spaces go. The name is never longer than the text.
Brov::String MakeSafeName(const char* text);
// True when the name is its own interned lower-case form.
bool IsLowerCaseName(const Brov::PString& name);
// Replaces the name by its interned lower-case form.
void PStringToLower(Brov::PString& name);
