// The scanner of configuration texts: six states (start, main, word, quoted, hex, comment),
// each a set of patterns of which the longest match wins and, among equally long matches,
// the one listed first. Tokens carry their text in Text().
#include <cstring>

#include "brov/base/ConfigParser.h"

namespace Brov {
namespace {

using Ptr = const unsigned char*;

// Line feeds are left out on purpose: patterns that take one are matched separately so that line_
// can be counted.
bool IsWs(unsigned char c) { return c == ' ' || c == '\t'; }
// Any byte but NUL, tab, LF, CR, blank, the quotation mark, ( ) , ; = \ { }.
bool IsWord(unsigned char c) {
  // Colon, slash, '#' and backquote do count as word bytes, as do bytes above 127. Whether they
  // start a comment or a raw value is settled by match length and offer order in the Step methods.
  switch (c) {
    case 0: case '\t': case '\n': case '\r': case ' ': case '"': case '(': case ')':
    case ',': case ';': case '=': case '\\': case '{': case '}':
      return false;
    default:
      return true;
  }
}
bool IsHex(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// Matchers answer the length matched at p (text ends at e), or -1.
int Ws(Ptr p, Ptr e) {
  // Answers 0 and not -1 when there are no blanks, so callers can add the result to a length
  // directly.
  int n = 0;
  while (p + n < e && IsWs(p[n])) ++n;
  return n;
}
int WsPlus(Ptr p, Ptr e) {
  const int n = Ws(p, e);
  // An empty match must not be offered: Pick would accept length 0 when nothing else matched, and
  // Next would loop without moving.
  return n > 0 ? n : -1;
}
int WordRun(Ptr p, Ptr e) {
  int n = 0;
  while (p + n < e && IsWord(p[n])) ++n;
  return n > 0 ? n : -1;
}
// Bytes up to, not including, a line feed (or NUL, which no pattern takes).
int ToLineEnd(Ptr p, Ptr e) {
  int n = 0;
  while (p + n < e && p[n] != '\n' && p[n] != 0) ++n;
  return n;
}
// ws*(#|//)[^\n]*  ; withNewline adds the \n.
int LineComment(Ptr p, Ptr e, bool withNewline) {
  // The leading blanks belong to the match, which lets an indented comment beat the plain blank
  // skip.
  int n = Ws(p, e);
  if (p + n < e && p[n] == '#')
    n += 1;
  else if (p + n + 1 < e && p[n] == '/' && p[n + 1] == '/')
    n += 2;
  else
    return -1;
  n += ToLineEnd(p + n, e);
  if (!withNewline) return n;
  // Fails when the text ends before a line feed, so callers offer the form without the newline as
  // well.
  return p + n < e && p[n] == '\n' ? n + 1 : -1;
}
// ws* followed by the character c.
int WsThen(Ptr p, Ptr e, unsigned char c) {
  // c is the last byte of the match. Callers that want it scanned again step pos_ back by 1 and
  // leave the blanks consumed.
  const int n = Ws(p, e);
  return p + n < e && p[n] == c ? n + 1 : -1;
}
// ws*\n ws*
int WsNewlineWs(Ptr p, Ptr e) {
  // Takes exactly one line feed, so a caller that adds 1 to line_ stays correct over empty lines.
  int n = Ws(p, e);
  if (!(p + n < e && p[n] == '\n')) return -1;
  ++n;
  return n + Ws(p + n, e);
}
int Literal(Ptr p, Ptr e, const char* s) {
  const int n = static_cast<int>(std::strlen(s));
  // The remaining length is tested first, so the comparison does not read past the end of the
  // text.
  return e - p >= n && std::memcmp(p, s, n) == 0 ? n : -1;
}
int Char(Ptr p, Ptr e, unsigned char c) { return p < e && *p == c ? 1 : -1; }

// [+-]?[0-9]*\.[0-9]*([eE][+-]?[0-9]+)?
int FloatNumber(Ptr p, Ptr e) {
  int n = 0;
  if (p < e && (*p == '+' || *p == '-')) ++n;
  while (p + n < e && IsDigit(p[n])) ++n;
  // The point is required and the digits around it are not: "5." and ".5" match, "1e5" does not.
  if (!(p + n < e && p[n] == '.')) return -1;
  ++n;
  while (p + n < e && IsDigit(p[n])) ++n;
  if (p + n < e && (p[n] == 'e' || p[n] == 'E')) {
    // The exponent is measured apart and accepted once a digit follows, so for "1.5e+" this
    // matcher answers 3, the length of "1.5".
    int k = n + 1;
    if (p + k < e && (p[k] == '+' || p[k] == '-')) ++k;
    if (p + k < e && IsDigit(p[k])) {
      while (p + k < e && IsDigit(p[k])) ++k;
      n = k;
    }
  }
  return n;
}
// [+-]?1\.#NAME
int Special(Ptr p, Ptr e, const char* name) {
  // For "-1.#INF" the length is 1 for the sign, 3 for "1.#" and 3 for the name, 7 in all.
  int n = 0;
  if (p < e && (*p == '+' || *p == '-')) ++n;
  const int m = Literal(p + n, e, "1.#");
  if (m < 0) return -1;
  n += m;
  const int k = Literal(p + n, e, name);
  return k < 0 ? -1 : n + k;
}
// 0xH+ or [+-]?[0-9]+
int IntNumber(Ptr p, Ptr e) {
  // The longer of the two forms wins: "0x1F" gives 4 as hexadecimal against 1 for the decimal "0".
  // The hexadecimal form takes no sign and needs a lower-case x.
  int best = -1;
  if (e - p >= 3 && p[0] == '0' && p[1] == 'x' && IsHex(p[2])) {
    int n = 2;
    while (p + n < e && IsHex(p[n])) ++n;
    best = n;
  }
  int n = 0;
  if (p < e && (*p == '+' || *p == '-')) ++n;
  const int digits0 = n;
  while (p + n < e && IsDigit(p[n])) ++n;
  if (n > digits0 && n > best) best = n;
  return best;
}
// `...` without backquote, CR or LF inside.
int Backquoted(Ptr p, Ptr e) {
  // The length includes both backquotes, and a backslash inside has no special meaning.
  if (!(p < e && *p == '`')) return -1;
  int n = 1;
  while (p + n < e && p[n] != '`' && p[n] != '\r' && p[n] != '\n' && p[n] != 0) ++n;
  return p + n < e && p[n] == '`' ? n + 1 : -1;
}
// Escapes of the word and quoted states; the escaped character goes to *out.
int Escape(Ptr p, Ptr e, char* out) {
  // Answers -1 for a backslash at the end of the text or before a character not listed, and then
  // leaves *out alone. The word and quoted states both turn that into a scan error.
  if (!(e - p >= 2 && p[0] == '\\')) return -1;
  switch (p[1]) {
    case '"': *out = '"'; return 2;
    case 'n': *out = '\n'; return 2;
    case 'r': *out = '\r'; return 2;
    case 't': *out = '\t'; return 2;
    case 'b': *out = '\b'; return 2;
    case '/': case '\\': case '#': case ' ': case '`': case ';': case '=': case '(': case ')':
    case '{': case '}': case ',': case ':':
      *out = static_cast<char>(p[1]);
      return 2;
    default:
      return -1;
  }
}
// [^\n\r"\\]+
int QuotedRun(Ptr p, Ptr e) {
  int n = 0;
  while (p + n < e && p[n] != '\n' && p[n] != '\r' && p[n] != '"' && p[n] != '\\' && p[n] != 0) ++n;
  return n > 0 ? n : -1;
}

// Longest-match selection: the first pattern of the greatest length wins.
struct Pick {
  int length = -1;
  int rule = -1;
  void Offer(int rule_, int len) {
    // The strict comparison keeps the earlier offer on a tie, so priority follows the order of the
    // Offer calls and not the rule numbers. A matcher's -1 cannot win, as length starts there.
    if (len > length) {
      length = len;
      rule = rule_;
    }
  }
};

}  // namespace

// Keeps pointers and makes no copy of the bytes. The text needs no closing NUL, since end_ bounds
// each match.
ConfigParserCore::ConfigParserCore(const PString& name, const char* text, size_t length)
    : name_(name),
      pos_(reinterpret_cast<const unsigned char*>(text)),
      end_(reinterpret_cast<const unsigned char*>(text) + length) {}

// Remembers where to return, so one comment state serves the start, main, word and hexadecimal
// states.
void ConfigParserCore::Push(State s) {
  stack_.push_back(state_);
  state_ = s;
}

void ConfigParserCore::Pop() {
  if (stack_.empty()) {
    state_ = kMain;
    return;
  }
  state_ = stack_.back();
  stack_.pop_back();
}

// Runs one step of the current state at a time until a step yields a token. A step that answers 0
// has consumed input without finishing a token; at the end of the text each further call gives
// kEndOfInput again.
int ConfigParserCore::Next() {
  hasText_ = false;
  text_.clear();
  for (;;) {
    if (pos_ >= end_) return kEndOfInput;  // pending word, quoted or hex text is dropped
    // No pattern takes a NUL byte: the text is not a configuration text.
    if (*pos_ == 0) return kErrorScan;
    int token = 0;
    switch (state_) {
      case kStart: token = StepStart(); break;
      case kComment: token = StepComment(); break;
      case kMain: token = StepMain(); break;
      case kWord: token = StepWord(); break;
      case kQuoted: token = StepQuoted(); break;
      case kHex: token = StepHex(); break;
    }
    if (token != 0) return token;
  }
}

int ConfigParserCore::Emit(int token, std::string text) {
  text_ = std::move(text);
  hasText_ = true;
  return token;
}

int ConfigParserCore::EmitBuffer(int token) {
  // Takes over the text gathered across several steps. An empty buffer still counts as text, which
  // is how a pair of quotation marks with nothing between them becomes an empty STRING.
  text_.swap(buffer_);
  buffer_.clear();
  hasText_ = true;
  return token;
}

int ConfigParserCore::StepStart() {
  Ptr p = pos_, e = end_;
  Pick k;
  k.Offer(0, WsPlus(p, e));
  k.Offer(1, Literal(p, e, "/*"));
  // The line feed is left out of the match, so rule 4 takes it next and counts the line.
  k.Offer(2, LineComment(p, e, false));
  // Both spellings share a rule. For "version" the 7-byte offer beats the 3-byte one, so no "sion"
  // is left over for the main state.
  k.Offer(3, Literal(p, e, "ver"));
  k.Offer(3, Literal(p, e, "version"));
  k.Offer(4, WsNewlineWs(p, e));
  k.Offer(4, Char(p, e, '\n'));
  k.Offer(5, Char(p, e, '\r'));
  k.Offer(5, Char(p, e, '\b'));
  if (k.rule < 0) return kErrorScan;
  pos_ += k.length;
  switch (k.rule) {
    case 1: Push(kComment); break;
    case 3: Push(kMain); return VERSION;
    case 4: ++line_; break;
    default: break;
  }
  return 0;
}

// Works through the comment in pieces that stop at a star or take at most one line feed, so that
// line_ stays exact. Comments do not nest: the first star directly followed by a slash returns to
// the state that was interrupted.
int ConfigParserCore::StepComment() {
  Ptr p = pos_, e = end_;
  Pick k;
  k.Offer(0, WsPlus(p, e));
  // [^*\n]+
  int run = 0;
  while (p + run < e && p[run] != '*' && p[run] != '\n' && p[run] != 0) ++run;
  k.Offer(0, run > 0 ? run : -1);
  // \*+[^*/\n]*  and the same with \n
  int stars = 0;
  while (p + stars < e && p[stars] == '*') ++stars;
  int tail = -1;
  if (stars > 0) {
    tail = stars;
    while (p + tail < e && p[tail] != '*' && p[tail] != '/' && p[tail] != '\n' && p[tail] != 0) ++tail;
    k.Offer(0, tail);
  }
  k.Offer(0, Char(p, e, '\r'));
  k.Offer(1, p + run < e && p[run] == '\n' ? run + 1 : -1);
  if (stars > 0) k.Offer(1, p + tail < e && p[tail] == '\n' ? tail + 1 : -1);
  if (stars > 0) k.Offer(2, p + stars < e && p[stars] == '/' ? stars + 1 : -1);
  if (k.rule < 0) return kErrorScan;
  pos_ += k.length;
  if (k.rule == 1) ++line_;
  if (k.rule == 2) Pop();
  return 0;
}

// Several patterns can match the same bytes, so the order of the offers matters: numbers come
// before words and win ties. "12" is 2 bytes either way and becomes INT, while "12ab" is longer as
// a word and becomes a STRING.
int ConfigParserCore::StepMain() {
  Ptr p = pos_, e = end_;
  enum {
    kSkip, kOpenComment, kCommentLine, kStart_, kEnd_, kOpen_, kClose_, kSc_, kComma_, kAssign_,
    kRaw_, kFloat_, kQnan_, kInf_, kInd_, kInt_, kBack_, kWord_, kQuoteOrSlash, kLine, kCommentEof
  };
  Pick k;
  k.Offer(kSkip, WsPlus(p, e));
  k.Offer(kOpenComment, Literal(p, e, "/*"));
  {
    // Since '#' and '/' are also word bytes, the line feed in the match makes the comment longer
    // than the word: "#ab" with its line end is 4 against 3.
    const int c = LineComment(p, e, true);
    k.Offer(kCommentLine, c < 0 ? -1 : c + Ws(p + c, e));
  }
  k.Offer(kStart_, WsThen(p, e, '{'));
  k.Offer(kEnd_, WsThen(p, e, '}'));
  k.Offer(kOpen_, WsThen(p, e, '('));
  k.Offer(kClose_, WsThen(p, e, ')'));
  k.Offer(kSc_, WsThen(p, e, ';'));
  k.Offer(kComma_, WsThen(p, e, ','));
  {
    const int a = WsThen(p, e, '=');
    k.Offer(kAssign_, a < 0 ? -1 : a + Ws(p + a, e));
    // A colon is a word byte too, so the blank after it decides: ": 0A" matches 2 bytes here
    // against a 1-byte word, while ":0A" is 3 bytes as a word and starts a string.
    const int r = WsThen(p, e, ':');
    k.Offer(kRaw_, r < 0 ? -1 : r + Ws(p + r, e));
  }
  k.Offer(kFloat_, FloatNumber(p, e));
  k.Offer(kQnan_, Special(p, e, "QNAN"));
  k.Offer(kInf_, Special(p, e, "INF"));
  k.Offer(kInd_, Special(p, e, "IND"));
  k.Offer(kInt_, IntNumber(p, e));
  k.Offer(kBack_, Backquoted(p, e));
  k.Offer(kWord_, WordRun(p, e));
  k.Offer(kQuoteOrSlash, (p < e && (*p == '\\' || *p == '"')) ? 1 : -1);
  k.Offer(kLine, WsNewlineWs(p, e));
  k.Offer(kLine, Char(p, e, '\n'));
  k.Offer(kSkip, Char(p, e, '\r'));
  // A line comment that runs to the end of the text (no line end after it) is skipped too.
  {
    const int c = LineComment(p, e, false);
    k.Offer(kCommentEof, c >= 0 && p + c == e ? c : -1);
  }
  if (k.rule < 0) return kErrorScan;
  const char* text = reinterpret_cast<const char*>(p);
  pos_ += k.length;
  switch (k.rule) {
    case kOpenComment: Push(kComment); return 0;
    case kCommentLine: case kLine: ++line_; return 0;
    case kStart_: return START;
    case kEnd_: return END;
    case kOpen_: return OPEN;
    case kClose_: return CLOSE;
    case kSc_: return SC;
    case kComma_: return COMMA;
    case kAssign_: return ASSIGN;
    case kRaw_:
      // The state changes before RAWASSIGN is returned, so the very next call already reads digits
      // into an empty buffer.
      buffer_.clear();
      Push(kHex);
      return RAWASSIGN;
    case kFloat_: return Emit(FLOAT, std::string(text, k.length));
    case kQnan_: return Emit(FLOATQNAN, std::string(text, k.length));
    case kInf_: return Emit(FLOATINF, std::string(text, k.length));
    case kInd_: return Emit(FLOATIND, std::string(text, k.length));
    case kInt_: return Emit(INT, std::string(text, k.length));
    // Drops the two backquotes: a match of 4 bytes gives 2 bytes of text.
    case kBack_: return Emit(STRING, std::string(text + 1, k.length - 2));
    case kWord_:
      // This run is just the first piece; the word state may add more before the STRING is
      // returned.
      buffer_.assign(text, k.length);
      Push(kWord);
      return 0;
    case kQuoteOrSlash:
      pos_ -= 1;  // read again in the word state
      buffer_.clear();
      Push(kWord);
      return 0;
    default: return 0;
  }
}

// Gathers one STRING from bare words, quoted parts and escapes, skipping blanks, comments and line
// ends between them. For example ab "c d" ef; gives abc def, the one blank kept being the one
// inside the quotation marks.
int ConfigParserCore::StepWord() {
  Ptr p = pos_, e = end_;
  enum {
    kSkip, kEndWord, kCommentQuote, kQuote, kOpenComment, kCommentLine, kLine, kSingle, kEscape,
    kBadEscape, kAppend
  };
  Pick k;
  k.Offer(kSkip, WsPlus(p, e));
  // A comma and a closing brace are not in this list; they end the word through kSingle instead.
  for (unsigned char c : {'=', ';', '{', '(', ')'}) k.Offer(kEndWord, WsThen(p, e, c));
  {
    const int c = LineComment(p, e, true);
    if (c >= 0) {
      const int w = c + Ws(p + c, e);
      // A string may go on in quotation marks on the next line. Comment, line end and opening mark
      // are taken as one match, which counts one line.
      k.Offer(kCommentQuote, p + w < e && p[w] == '"' ? w + 1 : -1);
    }
    const int nl = WsNewlineWs(p, e);
    k.Offer(kCommentQuote, nl >= 0 && p + nl < e && p[nl] == '"' ? nl + 1 : -1);
  }
  k.Offer(kQuote, WsThen(p, e, '"'));
  k.Offer(kOpenComment, Literal(p, e, "/*"));
  k.Offer(kCommentLine, LineComment(p, e, true));
  k.Offer(kSkip, LineComment(p, e, false));
  k.Offer(kLine, Char(p, e, '\n'));
  // A backslash that starts no escape is an error, not a character to read again.
  char escaped = 0;
  const int esc = Escape(p, e, &escaped);
  k.Offer(kBadEscape, (p < e && *p == '\\' && esc < 0) ? 1 : -1);
  // Offered before kAppend, so a one-byte word wins here on a tie: in "x = ab c;" the STRING ab is
  // returned, c is read again by the main state, and the grammar's StringRest joins them to abc.
  k.Offer(kSingle, (p < e && *p != '\n' && *p != '\r') ? 1 : -1);
  k.Offer(kEscape, esc);
  k.Offer(kAppend, WordRun(p, e));
  k.Offer(kLine, WsNewlineWs(p, e));
  k.Offer(kSkip, Char(p, e, '\r'));
  if (k.rule < 0) return kErrorScan;
  const char* text = reinterpret_cast<const char*>(p);
  pos_ += k.length;
  switch (k.rule) {
    case kEndWord:
      Pop();
      pos_ -= 1;  // the terminator is read again in the main state
      return EmitBuffer(STRING);
    case kCommentQuote:
      ++line_;
      Push(kQuoted);
      return 0;
    case kQuote: Push(kQuoted); return 0;
    case kOpenComment: Push(kComment); return 0;
    case kCommentLine: case kLine: ++line_; return 0;
    case kSingle:
      pos_ -= 1;
      Pop();
      return EmitBuffer(STRING);
    case kBadEscape: return kErrorScan;
    case kEscape: buffer_ += escaped; return 0;
    case kAppend: buffer_.append(text, k.length); return 0;
    default: return 0;
  }
}

int ConfigParserCore::StepQuoted() {
  Ptr p = pos_, e = end_;
  enum { kSkip, kClose, kAppend, kLineAppend, kEscape, kLine };
  Pick k;
  k.Offer(kClose, Char(p, e, '"'));
  k.Offer(kAppend, QuotedRun(p, e));
  {
    // The line feed itself is not stored, so text broken over two lines is joined directly; a line
    // feed in the value has to be written as \n.
    const int r = (p < e && *p == '\n') ? QuotedRun(p + 1, e) : -1;
    k.Offer(kLineAppend, r < 0 ? -1 : r + 1);
  }
  char escaped = 0;
  k.Offer(kEscape, Escape(p, e, &escaped));
  k.Offer(kLine, Char(p, e, '\n'));
  k.Offer(kSkip, Char(p, e, '\r'));
  // Reached by a backslash that starts no known escape.
  if (k.rule < 0) return kErrorScan;
  const char* text = reinterpret_cast<const char*>(p);
  pos_ += k.length;
  switch (k.rule) {
    // Goes back to the word state without returning a token, so further pieces can still join the
    // same string.
    case kClose: Pop(); break;
    case kAppend: buffer_.append(text, k.length); break;
    case kLineAppend:
      ++line_;
      buffer_.append(text + 1, k.length - 1);
      break;
    case kEscape: buffer_ += escaped; break;
    case kLine: ++line_; break;
    default: break;
  }
  return 0;
}

int ConfigParserCore::StepHex() {
  Ptr p = pos_, e = end_;
  enum { kSkip, kEndHex, kPair, kOpenComment, kLine };
  Pick k;
  k.Offer(kEndHex, WsThen(p, e, ';'));
  k.Offer(kSkip, WsPlus(p, e));
  // The two digits must stand together: "0A 1F" is accepted, "0 A" is an error. They are kept as
  // text, and DataNode turns them into bytes.
  k.Offer(kPair, (e - p >= 2 && IsHex(p[0]) && IsHex(p[1])) ? 2 : -1);
  {
    const int w = Ws(p, e);
    k.Offer(kOpenComment, Literal(p + w, e, "/*") < 0 ? -1 : w + 2);
  }
  k.Offer(kLine, LineComment(p, e, true));
  {
    const int nl = WsThen(p, e, '\n');
    k.Offer(kLine, nl);
  }
  k.Offer(kSkip, LineComment(p, e, false));
  k.Offer(kSkip, WsThen(p, e, '\r'));
  const char* text = reinterpret_cast<const char*>(p);
  if (k.rule < 0) {
    // Anything else in hexadecimal data: the data is dropped and the parse fails.
    Pop();
    buffer_.clear();
    // Steps past the offending byte, so that a further call would not stop at it again.
    pos_ += 1;
    return kErrorHex;
  }
  pos_ += k.length;
  switch (k.rule) {
    case kEndHex:
      Pop();
      pos_ -= 1;  // the semicolon ends the value in the main state
      // With no digits before the semicolon the text is empty, and the value becomes raw data of
      // zero bytes.
      return EmitBuffer(HEXSTRING);
    case kPair: buffer_.append(text, 2); break;
    case kOpenComment: Push(kComment); break;
    case kLine: ++line_; break;
    default: break;
  }
  return 0;
}

}  // namespace Brov
