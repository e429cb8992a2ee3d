/*
 * Checks the text of a texture combiner program and takes over its declared constants; the
 * combiner instructions themselves are not translated here. Compile tests the version line and the
 * brace balance, then ReadDeclarations finds the declaration block and reads it through
 * HeaderReader. Declarations gather in a local array and reach the object only when the whole
 * block is valid. After that, FindDeclaration looks a constant up by name and SetConstantRegister
 * replaces register values.
 */
#include "brov/gfx/TextureCombiner.h"

#include <charconv>
#include <cstring>
#include <string>

namespace Brov {

namespace {

// Skips blanks, line ends and "#" or "//" comment lines.
const char* SkipSpace(const char* p) {
  // Runs again after each comment line, since more blanks or comments may follow. p[1] is read
  // only when p[0] is a slash, so the test does not pass the terminating zero.
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
    if (*p == '#' || (p[0] == '/' && p[1] == '/')) {
      while (*p && *p != '\n') ++p;
      continue;
    }
    return p;
  }
}

// A version keyword and a number with a decimal point open the text.
bool HasVersionLine(const char* p) {
  p = SkipSpace(p);
  static const char* const kSpellings[] = {"version", "Version", "VERSION"};
  size_t n = 0;
  for (const char* word : kSpellings)
    if (std::strncmp(p, word, std::strlen(word)) == 0) n = std::strlen(word);
  if (n == 0) return false;
  p += n;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '-') ++p;
  const char* digits = p;
  while (*p >= '0' && *p <= '9') ++p;
  // A digit is needed on both sides of the point: "1.0" passes, while "1" and "1." do not.
  if (p == digits || *p != '.') return false;
  ++p;
  return *p >= '0' && *p <= '9';
}

// Counts every brace, those in comments included. A closing brace without an opener fails at once,
// so "} {" is refused although its counts are equal.
bool BracesBalance(const char* p) {
  long depth = 0;
  for (; *p; ++p) {
    if (*p == '{') ++depth;
    if (*p == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

bool IsWordStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsCombinerWordChar(char c) { return IsWordStart(c) || (c >= '0' && c <= '9'); }

// Reads the declarations of a header block, one token at a time; comments and blanks between
// tokens are skipped. Every step stops at the text's end.
class HeaderReader {
 public:
  explicit HeaderReader(const char* p) : p_(p) {}

  const char* Position() const { return p_; }
  void SkipSpace() {
    for (;;) {
      p_ = Brov::SkipSpace(p_);
      if (p_[0] == '/' && p_[1] == '*') {
        // An unclosed block comment swallows the rest of the text, and the reads that follow then
        // fail at its end.
        const char* end = std::strstr(p_ + 2, "*/");
        p_ = end ? end + 2 : p_ + std::strlen(p_);
        continue;
      }
      return;
    }
  }
  // A mismatch consumes only blanks and comments, so the caller can try something else at the same
  // place. The loop over the declarations relies on this when it looks for the closing brace.
  bool Char(char c) {
    SkipSpace();
    if (*p_ != c) return false;
    ++p_;
    return true;
  }
  bool Word(std::string& out) {
    SkipSpace();
    if (!IsWordStart(*p_)) return false;
    const char* start = p_;
    while (IsCombinerWordChar(*p_)) ++p_;
    out.assign(start, p_);
    return true;
  }
  bool Index(uint32_t& out) {
    SkipSpace();
    const char* end = p_;
    while (*end >= '0' && *end <= '9' && end - p_ < 10) ++end;
    const auto [stop, error] = std::from_chars(p_, end, out);
    if (error != std::errc() || stop == p_) return false;
    p_ = stop;
    return true;
  }
  bool Number(float& out) {
    SkipSpace();
    // Collects characters that may form a number, then requires the conversion to use all of them:
    // "1.2.3" stops after "1.2" and is refused. An exponent is not collected, so in "1e5" the
    // value is 1 and the caller fails on the "e".
    const char* end = p_;
    while ((*end == '-' || *end == '.' || (*end >= '0' && *end <= '9')) && end - p_ < 32) ++end;
    const auto [stop, error] = std::from_chars(p_, end, out);
    if (error != std::errc() || stop != end) return false;
    p_ = stop;
    return true;
  }

 private:
  const char* p_;
};

// The word that opens the declaration block ("header" or "constants"), outside every braced
// block; null when the text has none. word receives the opener.
const char* FindDeclarationBlock(const char* p, std::string& word) {
  long depth = 0;
  while (*p) {
    if (depth == 0) {
      p = SkipSpace(p);
      if (!*p) break;
    }
    if (*p == '{') {
      ++depth;
    } else if (*p == '}') {
      --depth;
    } else if (depth == 0 && IsWordStart(*p)) {
      const char* start = p;
      while (IsCombinerWordChar(*p)) ++p;
      word.assign(start, p);
      if (word == "header" || word == "constants") return p;
      // Goes on without the step below, because p already stands behind the word. In "program{"
      // that step would jump over the brace and spoil the depth.
      continue;
    }
    ++p;
  }
  return nullptr;
}

// "c" and a register number.
bool RegisterIndex(const std::string& word, uint32_t& index) {
  // Allows one to three digits, so "c12" gives 12 and "c1x" is refused. The caller still has to
  // check the upper limit.
  if (word.size() < 2 || word.size() > 4 || word[0] != 'c') return false;
  const auto [stop, error] = std::from_chars(word.data() + 1, word.data() + word.size(), index);
  return error == std::errc() && stop == word.data() + word.size();
}

}  // namespace

const TextureCombiner::ConstantDeclaration* TextureCombiner::FindDeclaration(const char* name) const {
  if (!name) return nullptr;
  for (uint32_t i = 0; i < declarationCount_; ++i)
    if (std::strcmp(declarations_[i].name.Text(), name) == 0) return &declarations_[i];
  return nullptr;
}

// header(program) { constant Name(cN) = x, y, z, w; ... }   (or "constants(program) { ... }")
bool TextureCombiner::ReadDeclarations(const char* text) {
  declarationCount_ = 0;
  std::string word;
  const char* block = FindDeclarationBlock(text, word);
  // The block is optional: a text without one is accepted with no declarations.
  if (!block) return true;
  HeaderReader in(block);
  // The program's name in parentheses may follow either opener.
  if (in.Char('(') && (!in.Word(word) || !in.Char(')'))) return false;
  if (!in.Char('{')) return false;
  ConstantDeclaration read[kConstantRegisters];
  uint32_t count = 0;
  while (!in.Char('}')) {
    ConstantDeclaration d;
    std::string name;
    // The steps run from left to right and each consumes its piece. For "constant Tint(c1) = 1, 0,
    // 0, 1;" word is first "constant" and later "c1", name is "Tint" and the index is 1.
    if (!in.Word(word) || word != "constant" || !in.Word(name) || !in.Char('(') || !in.Word(word) ||
        !RegisterIndex(word, d.index) || d.index >= kConstantRegisters || !in.Char(')') || !in.Char('='))
      return false;
    for (int i = 0; i < 4; ++i)
      if ((i > 0 && !in.Char(',')) || !in.Number(d.defaults[i])) return false;
    if (!in.Char(';')) return false;
    // Neither a register nor a name may be declared twice. Comparing numbers also catches "c1" and
    // "c01" as the same register.
    for (uint32_t i = 0; i < count; ++i)
      if (read[i].index == d.index || name == read[i].name.Text()) return false;
    if (count == kConstantRegisters) return false;
    d.name = PString(name.c_str(), static_cast<unsigned>(name.size()));
    read[count++] = d;
  }
  // No constant has been written up to here, so a refused block leaves the registers as they were.
  // Registers without a declaration keep their values even on success.
  for (uint32_t i = 0; i < count; ++i) {
    declarations_[i] = read[i];
    std::memcpy(constants_[read[i].index], read[i].defaults, sizeof constants_[0]);
  }
  declarationCount_ = count;
  return true;
}

bool TextureCombiner::Compile(const PString& name, const char* text, uint32_t /*options*/) {
  // The chain stops at the first failure. Null text is caught before any test reads it, and
  // ReadDeclarations comes last because it is the test that writes to the object.
  compiled_ = canCompile_ && text && HasVersionLine(text) && BracesBalance(text) && ReadDeclarations(text);
  if (!compiled_) return false;
  name_ = name;
  text_ = text;
  return true;
}

bool TextureCombiner::SetConstantRegister(uint32_t index, const float values[4]) {
  if (index >= kConstantRegisters || !values) return false;
  std::memcpy(constants_[index], values, sizeof constants_[index]);
  // Counts accepted writes, including those that repeat the values already present.
  ++constantSets_;
  return true;
}

}  // namespace Brov
