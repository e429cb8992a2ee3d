#pragma once
// The text form of a tag container: one tag per line, a name and its value, nested blocks in
// braces. The reader infers each value's type from how it is written.
#include <string>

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
  // a '{') is left out with what it holds, and the answer is false.
  static bool Write(const ACSChunkRef& chunk, TStream& stream);
};

// A name as the writer spells it: lower case, control, blank and high bytes as '_', at most
// 1024 bytes.
Brov::PString MakeTagName(const Brov::PString& name);
