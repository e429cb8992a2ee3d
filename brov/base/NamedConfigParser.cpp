#include "brov/base/NamedConfigParser.h"

#include "brov/base/files/MemoryFile.h"

namespace Brov {

ConfigParser::ParseResult NamedConfigParser::ParseText(MemoryFile& text, const char* name) {
  // Read through a reader of its own, so the whole text is parsed and the file's cursor is
  // not moved.
  MemoryConfigReader reader(name ? name : "", text.IsOpen() ? static_cast<const void*>(text.Data()) : "",
                            text.IsOpen() ? text.Size() : 0);
  return Parse(reader);
}

}  // namespace Brov
