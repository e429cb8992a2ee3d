/*
 * Turns the text of a package into the code of one program in stages that must run in this order.
 * Build has ReadHeader scan the header, which yields the vertex type, the program's section list
 * and the offset where the search for blocks starts. From there it works on raw characters: it
 * matches braces to cut out each common block, and SelectSections appends the kept lines to one
 * shared string. Defines are replaced last, so they never affect which sections are kept.
 */
#include "VertexProgramSource.h"

#include <algorithm>
#include <cstring>

#include "brov/base/files/MemoryFile.h"
#include "brov/gfx/GfxLanguageQuickParser.h"

namespace Brov {

namespace {

using Token = GfxLanguageQuickParser::Token;

// Reads the header up to its closing brace; finds the line of program. Gives the offset just
// after the header.
bool ReadHeader(const char* text, uint32_t size, const char* program, std::string& vertexType,
                std::vector<std::string>& sections, uint32_t& end) {
  MemoryFile file(text, size, false, 0);
  GfxLanguageQuickParser scanner(file);
  scanner.Restart();
  bool found = false;
  Token token;
  // Up to the header's opening brace.
  while ((token = scanner.NextToken()) != Token::TOK_OPBRACE)
    if (token == Token::TOK_END) return false;
  for (;;) {
    token = scanner.NextToken();
    if (token == Token::TOK_CLBRACE) break;
    if (token == Token::TOK_END) return false;
    if (token != Token::TOK_PROGRAM) continue;
    if (scanner.NextToken() != Token::TOK_IDENTIFIER) return false;
    // The first line with this name wins; later program lines are still read, because the scan
    // must reach the closing brace to give the offset.
    const bool mine = !found && scanner.TokenText() == program;
    std::string type;
    std::vector<std::string> list;
    while ((token = scanner.NextToken()) != Token::TOK_SEMICOLON) {
      if (token == Token::TOK_END || token == Token::TOK_CLBRACE) return false;
      // The identifier right after an opening parenthesis is the type, the others are sections:
      // "(basic) FOG SKIN;" gives type "basic" and the list FOG, SKIN.
      if (token == Token::TOK_OPPAR && scanner.NextToken() == Token::TOK_IDENTIFIER) type = scanner.TokenText();
      else if (token == Token::TOK_IDENTIFIER) list.push_back(scanner.TokenText());
    }
    if (mine) {
      found = true;
      vertexType = type;
      sections = std::move(list);
    }
  }
  end = scanner.GetPosition();
  return found;
}

// The name points into the package text and has no terminating null, so the length is compared
// first; "FOG" does not match "FOG2".
bool Listed(const std::vector<std::string>& sections, const char* name, size_t length) {
  for (const std::string& s : sections)
    if (s.size() == length && std::memcmp(s.data(), name, length) == 0) return true;
  return false;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Appends the lines of one block body, keeping the listed sections.
bool SelectSections(const char* p, const char* end, const std::vector<std::string>& sections, std::string& out) {
  // keep[d] tells whether lines at nesting depth d are copied; entry 0 is the body itself, hence
  // one more than kMaxNesting.
  bool keep[VertexProgramSource::kMaxNesting + 1] = {true};
  uint32_t depth = 0;
  while (p < end) {
    const char* lineEnd = std::find(p, end, '\n');
    const char* q = p;
    while (q < lineEnd && IsBlank(*q)) ++q;
    const size_t left = static_cast<size_t>(lineEnd - q);
    if (left >= 6 && std::memcmp(q, "%ifdef", 6) == 0 && (left == 6 || IsBlank(q[6]))) {
      if (depth == VertexProgramSource::kMaxNesting) return false;
      const char* name = q + 6;
      while (name < lineEnd && IsBlank(*name)) ++name;
      const char* nameEnd = name;
      while (nameEnd < lineEnd && !IsBlank(*nameEnd)) ++nameEnd;
      // A section inside a dropped one is dropped too, even when it is listed.
      keep[depth + 1] = keep[depth] && Listed(sections, name, static_cast<size_t>(nameEnd - name));
      ++depth;
    } else if (left >= 6 && std::memcmp(q, "%endif", 6) == 0) {
      if (depth == 0) return false;
      --depth;
    } else if (keep[depth]) {
      out.append(p, lineEnd);
      out += '\n';
      if (out.size() > VertexProgramSource::kMaxCode) return false;
    }
    p = lineEnd < end ? lineEnd + 1 : end;
  }
  return depth == 0;
}

}  // namespace

VertexProgramSource::Outcome VertexProgramSource::Build(const char* text, const char* program, const Define* defines, uint32_t defineCount,
                                std::string& code, std::string& vertexType, std::vector<std::string>* sectionsOut) {
  code.clear();
  vertexType.clear();
  if (!text || !program) return FAILED;
  const size_t size = std::strlen(text);
  if (size > UINT32_MAX) return FAILED;
  std::vector<std::string> sections;
  uint32_t offset = 0;
  if (!ReadHeader(text, static_cast<uint32_t>(size), program, vertexType, sections, offset)) return NO_PROGRAM_LINE;
  if (sectionsOut) *sectionsOut = sections;

  // The "API(common)" blocks after the header; other APIs are not this display's.
  std::string selected;
  bool any = false;
  const char* p = text + offset;
  const char* end = text + size;
  static const char kCommon[] = "API(common)";
  const size_t commonLength = sizeof kCommon - 1;
  while ((p = std::search(p, end, kCommon, kCommon + commonLength)) != end) {
    p += commonLength;
    while (p < end && (IsBlank(*p) || *p == '\n')) ++p;
    if (p == end || *p != '{') return FAILED;
    const char* body = ++p;
    long depth = 1;
    // Braces are counted before sections are selected, so those in dropped sections count as well.
    // The loop leaves p just past the closing brace, hence p - 1 below.
    for (; p < end && depth > 0; ++p) {
      if (*p == '{') ++depth;
      if (*p == '}') --depth;
    }
    if (depth != 0) return FAILED;
    if (!SelectSections(body, p - 1, sections, selected)) return FAILED;
    any = true;
  }
  if (!any) return FAILED;

  // Each define name is replaced by its value wherever it stands; longer names go first so
  // that a name never replaces part of a longer one.
  std::vector<Define> order(defines, defines + (defines ? defineCount : 0));
  // An empty name would match at every position without advancing i.
  order.erase(std::remove_if(order.begin(), order.end(), [](const Define& d) { return !d.name || !*d.name || !d.value; }),
              order.end());
  // The sort is stable, so of two defines with the same name the one given first is used.
  std::stable_sort(order.begin(), order.end(),
                   [](const Define& a, const Define& b) { return std::strlen(a.name) > std::strlen(b.name); });
  size_t i = 0;
  while (i < selected.size()) {
    bool replaced = false;
    for (const Define& d : order) {
      const size_t n = std::strlen(d.name);
      if (selected.compare(i, n, d.name) == 0) {
        // Values are not scanned again: with A as B and B as C, "AB" becomes "BC".
        code += d.value;
        i += n;
        replaced = true;
        break;
      }
    }
    if (!replaced) code += selected[i++];
    if (code.size() > kMaxCode) return FAILED;
  }
  return BUILT;
}

}  // namespace Brov
