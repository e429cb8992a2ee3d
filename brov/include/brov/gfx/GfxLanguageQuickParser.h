#pragma once
// Brov::GfxLanguageQuickParser: reads the header of a graphics program package (its version
// line, package keyword, optional package name and program lines) and records the package name
// and the program names in order. The code after the header is not read. The scanner and the
// grammar are hand-written; the grammar takes one token at a time and stops at the first token
// it cannot take, with "Syntax error at %s." in an error line that goes to the engine log at
// level error and stays with the parser for its caller.
//
// The text comes from a memory file that must outlive the parser. Everything about it is
// bounded: block comments nest to any depth (the condition stack holds 20 and deeper levels
// are counted), and messages and error lines are cut to 1023 characters.
#include <cstdint>
#include <string>

#include "brov/base/FastDynamicArray.h"
#include "brov/base/PString.h"

namespace Brov {

class MemoryFile;

class GfxLanguageQuickParser {
 public:
  // Token codes: the grammar's symbol numbers.
  enum Token : uint32_t {
    TOK_END = 0,
    TOK_CLBRACE = 1,
    TOK_CLPAR = 2,
    TOK_COMMA = 3,
    TOK_EQUALS = 4,
    TOK_FLOAT = 5,
    TOK_IDENTIFIER = 6,
    TOK_OPBRACE = 7,
    TOK_OPPAR = 8,
    TOK_PROGRAM = 9,
    TOK_SEMICOLON = 10,
    TOK_VERSION = 11,
    TOK_ERROR = 12,
  };
  // Scanner conditions.
  enum Condition : uint8_t { COND_INITIAL, COND_HEADER, COND_COMMENT, COND_AFTER_HEADER };

  static constexpr uint32_t kReadBlock = 16384;
  static constexpr uint32_t kConditionStack = 20;
  static constexpr uint32_t kMessageBuffer = 1024;

  using NameList = FastDynamicArray<PString, 13>;

  explicit GfxLanguageQuickParser(MemoryFile& input);
  ~GfxLanguageQuickParser();
  GfxLanguageQuickParser(const GfxLanguageQuickParser&) = delete;
  GfxLanguageQuickParser& operator=(const GfxLanguageQuickParser&) = delete;

  // Reads the header from the start of the input; true when it is well formed. name is the
  // source name of the error lines.
  bool Parse(const char* name);

  const NameList& GetNames() const { return names_; }
  uint32_t GetLine() const { return line_; }
  // The error lines of the parses so far ("src(3): Syntax error at CLBRACE.\n").
  const std::string& GetErrors() const { return errors_; }
  // The version number of the last parse that reached it.
  float GetVersion() const { return version_; }

  // The scanner alone, for tests of its conditions: the next token from the current position
  // and its text (FLOAT and IDENTIFIER only). Restart puts the scanner at the input's start in
  // the initial condition.
  void Restart();
  Token NextToken();
  const std::string& TokenText() const { return value_; }
  Condition GetCondition() const { return condition_; }
  // The scanner's byte offset in the input.
  uint32_t GetPosition() const { return pos_; }

  // The name a message gives a token without text.
  static const char* TokenName(Token token);

 private:
  // The grammar (GfxLanguageQuickGrammer.cpp): takes one token; false flags a syntax error.
  bool Shift(Token token);
  void ResetGrammar();
  void Record(const std::string& text);
  void SyntaxError(Token token);
  void PushCondition(Condition next);
  void PopCondition();

  const char* data_;
  uint32_t size_;
  uint32_t pos_ = 0;
  uint32_t line_ = 1;
  Condition condition_ = COND_INITIAL;
  Condition stack_[kConditionStack] = {};
  uint32_t depth_ = 0;      // levels pushed; those beyond the stack are block comments
  int32_t braceDepth_ = 0;  // header braces open

  std::string value_;        // text of the last FLOAT or IDENTIFIER token
  std::string source_;       // source name of error lines
  std::string pendingName_;  // the IDENTIFIER that a program line will record
  NameList names_;
  std::string errors_;
  uint32_t state_ = 0;  // grammar state
  bool failed_ = false;
  float version_ = 0.0f;
};

}  // namespace Brov
