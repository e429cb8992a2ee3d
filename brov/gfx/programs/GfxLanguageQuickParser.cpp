/*
 * Reads just the header of a package text and collects the names it declares. Parse pulls one
 * token at a time from NextToken and hands it to Shift, which advances the grammar and passes
 * finished names to Record; value_ carries the text of a number or identifier between the two. The
 * scanner's condition selects the rules in force: a keyword search before the header, full tokens
 * inside it, skipping within block comments, and the end of input once the header's brace has
 * closed. The first token that Shift refuses is logged by SyntaxError and ends the parse.
 */
#include "brov/gfx/GfxLanguageQuickParser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "brov/base/Log.h"
#include "brov/base/files/MemoryFile.h"

namespace Brov {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsWordChar(char c) { return IsLetter(c) || IsDigit(c); }

// Formats into a fixed buffer, cutting what does not fit.
__attribute__((format(printf, 3, 4))) void FormatCut(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, size, format, args);
  va_end(args);
}

}  // namespace

// An input that is not open counts as empty text, so Parse then fails at the end of file. data_
// points at the text the input hands out, so the input has to outlive the parser.
GfxLanguageQuickParser::GfxLanguageQuickParser(MemoryFile& input)
    : data_(input.Text()), size_(input.IsOpen() ? input.Size() : 0) {}

GfxLanguageQuickParser::~GfxLanguageQuickParser() = default;

void GfxLanguageQuickParser::Restart() {
  pos_ = 0;
  condition_ = COND_INITIAL;
  depth_ = 0;
  braceDepth_ = 0;
  value_.clear();
}

void GfxLanguageQuickParser::PushCondition(Condition next) {
  if (depth_ < kConditionStack) stack_[depth_] = condition_;
  ++depth_;
  condition_ = next;
}

void GfxLanguageQuickParser::PopCondition() {
  if (depth_ == 0) return;
  --depth_;
  // Levels beyond the stack were all pushed from inside a block comment.
  condition_ = depth_ < kConditionStack ? stack_[depth_] : COND_COMMENT;
}

GfxLanguageQuickParser::Token GfxLanguageQuickParser::NextToken() {
  value_.clear();
  while (pos_ < size_) {
    const char* p = data_ + pos_;
    const uint32_t left = size_ - pos_;
    const char c = *p;
    // Rules of every condition: line comments, line ends, block comments.
    if (c == '#' || (c == '/' && left > 1 && p[1] == '/')) {
      while (pos_ < size_ && data_[pos_] != '\n') ++pos_;
      continue;
    }
    // Tested ahead of the conditions, so line ends inside block comments are counted for messages
    // too. The line comment rule above stops in front of the line end and leaves it to this one.
    if (c == '\n') {
      ++line_;
      ++pos_;
      continue;
    }
    if (c == '/' && left > 1 && p[1] == '*') {
      pos_ += 2;
      PushCondition(COND_COMMENT);
      continue;
    }

    switch (condition_) {
      case COND_COMMENT:
        if (c == '*' && left > 1 && p[1] == '/') {
          pos_ += 2;
          PopCondition();
        } else {
          ++pos_;
        }
        continue;
      case COND_AFTER_HEADER:
        // The header has ended: nothing after it is read.
        pos_ = size_;
        return TOK_END;
      default:
        break;
    }

    // FLOAT: optional "-", digits, ".", digits (both conditions that read tokens).
    {
      // For "-1.5" i starts at 1, stops at 2 on the point and ends at 4, so all four characters
      // become the value. A number without digits after the point is no FLOAT; its characters fall
      // through and are skipped below.
      uint32_t i = c == '-' ? 1 : 0;
      const uint32_t intStart = i;
      while (i < left && IsDigit(p[i])) ++i;
      if (i > intStart && i + 1 < left && p[i] == '.' && IsDigit(p[i + 1])) {
        i += 1;
        while (i < left && IsDigit(p[i])) ++i;
        value_.assign(p, i);
        pos_ += i;
        return TOK_FLOAT;
      }
    }

    if (condition_ == COND_INITIAL) {
      // The longest keyword at this position; any other character is skipped.
      static const struct {
        const char* text;
        Token token;
      } kWords[] = {{"version", TOK_VERSION}, {"Version", TOK_VERSION}, {"VERSION", TOK_VERSION},
                    {"vertexProgram", TOK_PROGRAM}, {"textureCombiner", TOK_PROGRAM},
                    {"vers", TOK_VERSION},    {"Vers", TOK_VERSION},    {"VERS", TOK_VERSION}};
      // There is no test for a word boundary, so a keyword is also found inside a longer word. The
      // first match wins, which is why the long spellings stand before "vers".
      for (const auto& word : kWords) {
        const uint32_t n = static_cast<uint32_t>(std::strlen(word.text));
        if (n <= left && std::memcmp(p, word.text, n) == 0) {
          pos_ += n;
          if (word.token == TOK_PROGRAM) {
            depth_ = 0;
            braceDepth_ = 0;
            condition_ = COND_HEADER;
          }
          return word.token;
        }
      }
      ++pos_;
      continue;
    }

    // The header condition.
    if (IsLetter(c)) {
      uint32_t i = 1;
      while (i < left && IsWordChar(p[i])) ++i;
      pos_ += i;
      // Only the exact word is the keyword: "programs" has eight characters and becomes an
      // IDENTIFIER.
      if (i == 7 && std::memcmp(p, "program", 7) == 0) return TOK_PROGRAM;
      value_.assign(p, i);
      return TOK_IDENTIFIER;
    }
    ++pos_;
    switch (c) {
      case '(': return TOK_OPPAR;
      case ')': return TOK_CLPAR;
      case ',': return TOK_COMMA;
      case '=': return TOK_EQUALS;
      case ';': return TOK_SEMICOLON;
      case '{':
        ++braceDepth_;
        return TOK_OPBRACE;
      case '}':
        // The brace that closes the header's own block brings the count from 1 to 0. The program
        // bodies behind it then yield no tokens, whatever they contain.
        if (--braceDepth_ == 0) condition_ = COND_AFTER_HEADER;
        return TOK_CLBRACE;
      default: break;  // skipped
    }
  }
  return TOK_END;
}

const char* GfxLanguageQuickParser::TokenName(Token token) {
  // Indexed by the token's value, so the names must stay in the order of the Token enumeration.
  static const char* const kNames[] = {"end of file", "CLBRACE",  "CLPAR",     "COMMA",   "EQUALS",
                                       "FLOAT",       "IDENTIFIER", "OPBRACE", "OPPAR",   "PROGRAM",
                                       "SEMICOLON",   "VERSION",  "error"};
  return token <= TOK_ERROR ? kNames[token] : "error";
}

void GfxLanguageQuickParser::SyntaxError(Token token) {
  // value_ still holds the token's text here, because Parse clears it only after Shift has
  // returned.
  const char* what = (token == TOK_FLOAT || token == TOK_IDENTIFIER) ? value_.c_str() : TokenName(token);
  // Both buffers cut what does not fit.
  char message[kMessageBuffer];
  FormatCut(message, sizeof message, "Syntax error at %s.", what);
  char line[kMessageBuffer];
  if (line_ != 0) {
    FormatCut(line, sizeof line, "%s(%u): %s\n", source_.c_str(), line_, message);
  } else {
    FormatCut(line, sizeof line, "%s: %s\n", source_.c_str(), message);
  }
  errors_ += line;
  static LogClient* log = Log::GetClient("Gfx");
  log->OutputStringAt(1, "%s", line);
  failed_ = true;
}

// The name serves only as the source in messages, and null becomes an empty one. Success means the
// grammar accepted the end of input, so an empty text fails on its very first token.
bool GfxLanguageQuickParser::Parse(const char* name) {
  source_ = name ? name : "";
  Restart();
  ResetGrammar();
  failed_ = false;
  for (;;) {
    const Token token = NextToken();
    const bool taken = Shift(token);
    value_.clear();
    if (!taken) return false;
    if (token == TOK_END) return true;
  }
}

void GfxLanguageQuickParser::Record(const std::string& text) {
  names_.Add(PString(text.c_str(), static_cast<unsigned int>(text.size())));
}

}  // namespace Brov
