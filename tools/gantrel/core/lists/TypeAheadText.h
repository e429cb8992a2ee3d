#pragma once
// The text a list's type-ahead looks for: the keys typed in quick succession gathered into one
// text, as a list control gathers them. A pause longer than the keyboard input interval starts a
// new text. A new text is looked for from the row after the current one, so that a letter typed
// on a row that starts with it moves on; a text of one key typed again and again stands for that
// key alone and moves on a row each press (the rows that start with it in turn); a longer text is
// looked for from the current row, which keeps the row its first letters found while it matches.
// Keys are text (UTF-8): a key is what a key press or an input method's commit typed, one letter
// or more of any script, and keys compare without case as Unicode text (FoldedText).
#include <cstdint>
#include <string>

namespace gantrel {

class TypeAheadText {
 public:
  struct Search {
    std::string text;       // the prefix to look for; empty: none
    bool fromNext = false;  // from the row after the current one, not from the current row
  };

  // When a key was typed: the time its handling began (ms of a clock that only goes forward) and,
  // where its event has one, the event's own time (ms of the window system's clock, which need
  // not be the other).
  struct KeyTime {
    int64_t handledMs = 0;
    bool hasEventTime = false;
    uint64_t eventMs = 0;
  };

  // A key's text (UTF-8) typed at `at`; an empty key ends the text.
  Search Type(const std::string& key, KeyTime at, int intervalMs);
  // A key with no time of its own, handled at nowMs.
  Search Type(const std::string& key, int64_t nowMs, int intervalMs) { return Type(key, KeyTime{nowMs}, intervalMs); }
  void Clear();

 private:
  std::string text_;
  std::string firstKey_;
  bool sameKey_ = false;  // every key of the text was the first again
  bool typed_ = false;
  KeyTime last_;
};

}  // namespace gantrel
