/*
 * Lowers one byte by passing it straight to platform::ToLower.
 */
#include "brov/CaseFold.h"

#include "platform/CodePage.h"

namespace Brov {

unsigned char LowerChar(unsigned char c) { return platform::ToLower(c); }

}  // namespace Brov
