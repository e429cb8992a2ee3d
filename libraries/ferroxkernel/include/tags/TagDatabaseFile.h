#pragma once
// The text form of a tag container: one tag per line, a name and its value, nested blocks in
// braces. The reader infers each value's type from how it is written.
#include <string>
#include <vector>

#include "TagContainer.h"

class TStream;

class TagDatabaseFile {
 public:
  // Deepest block the reader follows; a deeper block ends the reading there (logged).
  static constexpr int kMaxDepth = 128;

  // Clears container, then reads the text form from stream. utf8: the text is known to be
  // UTF-8 (else a byte-order mark says so, and without one texts are converted from the
  // ANSI code page).
  static void Read(TagContainer& container, TStream& stream, bool utf8);
  // Writes the text form of chunk (nothing for a missing chunk). A tag whose name would not
  // read back as written (empty, longer than the reader keeps, holding a '}' or starting with
  // a '{') is left out with what it holds, and the answer is false. So is a tag whose value
  // holds a float that is infinite or not a number (its text would read back as another
  // value), and a tag whose name differs from a sibling's but is written alike (the reader
  // would keep one of them): of such names, the one that already stands so is written, else
  // the first in order.
  static bool Write(const ACSChunkRef& chunk, TStream& stream);
  // The positions of chunk's own tags (not those inside its blocks) that Write leaves out.
  static std::vector<int> TagsLeftOut(const ACSChunkRef& chunk);
  // Whether Write spells name as it stands and the reader reads it back as itself.
  static bool WritesAsItself(const Brov::PString& name);
};

// A name as the writer spells it: lower case, control, blank and high bytes as '_', at most
// 1024 bytes.
Brov::PString MakeTagName(const Brov::PString& name);
