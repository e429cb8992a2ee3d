#pragma once
// Brov::NamedConfigParser: a configuration parser for texts already held in memory, such as a
// mesh's options file that is read once and parsed again for every chunk it configures. The
// text is parsed whole, from its first byte, whatever its cursor says, and messages carry the
// name the caller gives (a memory block has none of its own).
#include "brov/base/ConfigParser.h"

namespace Brov {

class MemoryFile;

class NamedConfigParser : public ConfigParser {
 public:
  // 0 parsed, 3 the text does not parse (an empty or closed text included). The tree of the
  // last parse is replaced as by every parse; the file's cursor is left where it was.
  ParseResult ParseText(MemoryFile& text, const char* name);
};

}  // namespace Brov
