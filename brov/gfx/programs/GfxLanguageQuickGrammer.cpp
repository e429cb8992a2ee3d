// The grammar of package headers, driven one token at a time:
//
//   programDefinition      ::= version header
//   version                ::= VERSION float
//   header                 ::= PROGRAM programName OPBRACE headerDefn CLBRACE
//   programName            ::= OPPAR IDENTIFIER CLPAR | (empty)        records the package name
//   headerDefn             ::= headerItems | (empty)
//   headerItems            ::= headerItems headerItem | headerItem
//   headerItem             ::= subProgramList
//   subProgramList         ::= PROGRAM IDENTIFIER optionalVertexName optionalSubsectionList
//                              SEMICOLON                                records the program name
//   optionalVertexName     ::= OPPAR IDENTIFIER CLPAR | (empty)         the type name is dropped
//   optionalSubsectionList ::= EQUALS subsectionList | (empty)
//   subsectionList         ::= subsectionList COMMA subsection | subsection
//   subsection             ::= IDENTIFIER                               the name is dropped
//   float                  ::= FLOAT
//
// Each state below is the set of tokens that may follow what was read, so the first token that
// no state takes is the first token no sentence of the grammar can continue with. A name is
// recorded as soon as the token that completes its rule is taken.
#include <cstdlib>

#include "brov/gfx/GfxLanguageQuickParser.h"

namespace Brov {

namespace {

enum State : uint32_t {
  kVersion,         // VERSION
  kVersionNumber,   // FLOAT
  kPackage,         // PROGRAM
  kPackageName,     // OPPAR or OPBRACE
  kPackageIdent,    // IDENTIFIER
  kPackageClose,    // CLPAR
  kOpenBrace,       // OPBRACE
  kItems,           // PROGRAM or CLBRACE
  kProgramIdent,    // IDENTIFIER
  kAfterProgram,    // OPPAR, EQUALS or SEMICOLON
  kVertexIdent,     // IDENTIFIER
  kVertexClose,     // CLPAR
  kAfterVertex,     // EQUALS or SEMICOLON
  kSectionIdent,    // IDENTIFIER
  kAfterSection,    // COMMA or SEMICOLON
  kEnd,             // end of input: accept
};

}  // namespace

void GfxLanguageQuickParser::ResetGrammar() {
  state_ = kVersion;
  pendingName_.clear();
}

bool GfxLanguageQuickParser::Shift(Token token) {
  constexpr uint32_t kRefused = ~0u;
  uint32_t next = kRefused;
  switch (state_) {
    case kVersion:
      if (token == TOK_VERSION) next = kVersionNumber;
      break;
    case kVersionNumber:
      if (token == TOK_FLOAT) {
        version_ = std::strtof(value_.c_str(), nullptr);
        next = kPackage;
      }
      break;
    case kPackage:
      if (token == TOK_PROGRAM) next = kPackageName;
      break;
    case kPackageName:
      if (token == TOK_OPPAR) next = kPackageIdent;
      else if (token == TOK_OPBRACE) next = kItems;
      break;
    case kPackageIdent:
      if (token == TOK_IDENTIFIER) {
        pendingName_ = value_;
        next = kPackageClose;
      }
      break;
    case kPackageClose:
      if (token == TOK_CLPAR) {
        Record(pendingName_);
        next = kOpenBrace;
      }
      break;
    case kOpenBrace:
      if (token == TOK_OPBRACE) next = kItems;
      break;
    case kItems:
      if (token == TOK_PROGRAM) next = kProgramIdent;
      else if (token == TOK_CLBRACE) next = kEnd;
      break;
    case kProgramIdent:
      if (token == TOK_IDENTIFIER) {
        pendingName_ = value_;
        next = kAfterProgram;
      }
      break;
    case kAfterProgram:
      if (token == TOK_OPPAR) next = kVertexIdent;
      else if (token == TOK_EQUALS) next = kSectionIdent;
      else if (token == TOK_SEMICOLON) next = kItems;
      break;
    case kVertexIdent:
      if (token == TOK_IDENTIFIER) next = kVertexClose;
      break;
    case kVertexClose:
      if (token == TOK_CLPAR) next = kAfterVertex;
      break;
    case kAfterVertex:
      if (token == TOK_EQUALS) next = kSectionIdent;
      else if (token == TOK_SEMICOLON) next = kItems;
      break;
    case kSectionIdent:
      if (token == TOK_IDENTIFIER) next = kAfterSection;
      break;
    case kAfterSection:
      if (token == TOK_COMMA) next = kSectionIdent;
      else if (token == TOK_SEMICOLON) next = kItems;
      break;
    case kEnd:
      if (token == TOK_END) return true;
      break;
  }
  if (next == kRefused) {
    SyntaxError(token);
    ResetGrammar();
    return false;
  }
  if (next == kItems && token == TOK_SEMICOLON) Record(pendingName_);
  state_ = next;
  return true;
}

}  // namespace Brov
