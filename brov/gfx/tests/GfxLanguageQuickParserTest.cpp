// Package headers: accepted texts and their names, the first failing token, the scanner's
// conditions, comments, line counting and the bounds on nesting and message lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "brov/base/files/MemoryFile.h"
#include "brov/gfx/GfxLanguageQuickParser.h"

namespace {

using Brov::GfxLanguageQuickParser;

struct Outcome {
  bool ok;
  std::vector<std::string> names;
  std::string errors;
};

Outcome ParseText(const std::string& text, const char* source = "src") {
  Brov::MemoryFile file(text.data(), static_cast<uint32_t>(text.size()), false, 0);
  GfxLanguageQuickParser parser(file);
  Outcome out;
  out.ok = parser.Parse(source);
  for (auto it = parser.GetNames().Begin(); it != parser.GetNames().End(); ++it)
    out.names.emplace_back(it->Text() ? it->Text() : "");
  out.errors = parser.GetErrors();
  return out;
}

TEST(GfxLanguageQuickParser, ResultsNamesAndFirstFailingToken) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* text;
    bool ok;
    Names names;
    const char* message;  // the message of the error line, "" when accepted
  } cases[] = {
      {"version 2.0 vertexProgram { program A; }", true, {"A"}, ""},
      {"version 1.1 textureCombiner(P) { program A(PNT) = x, y; program B = z; }", true, {"P", "A", "B"}, ""},
      {"version 1.1 textureCombiner(P) { }", true, {"P"}, ""},
      {"vertexProgram { program A; }", false, {}, "Syntax error at PROGRAM."},
      {"version 2.0 version 2.0 vertexProgram { program A; }", false, {}, "Syntax error at VERSION."},
      {"version 2 vertexProgram { program A; }", false, {}, "Syntax error at PROGRAM."},
      {"version 2.0 vertexProgram { program A = ; }", false, {}, "Syntax error at SEMICOLON."},
      {"version 2.0 vertexProgram { program A }", false, {}, "Syntax error at CLBRACE."},
      {"version 2.0 vertexProgram { Program A; }", false, {}, "Syntax error at Program."},
      {"version 2.0 vertexProgram { programs A; }", false, {}, "Syntax error at programs."},
      {"version 2.0 vertexProgram { program A(T) = s, ; }", false, {}, "Syntax error at SEMICOLON."},
      {"version 2.0 vertexProgram { program A = s t; }", false, {}, "Syntax error at t."},
      {"version 2.0 vertexProgram { program A; { }", false, {"A"}, "Syntax error at OPBRACE."},
      // An unclosed header keeps the names recorded before the end.
      {"version 2.0 vertexProgram(P) { program A; program B", false, {"P", "A"}, "Syntax error at end of file."},
      {"", false, {}, "Syntax error at end of file."},
      // Text after the header is not read, whatever it holds.
      {"version 2.0 vertexProgram { program A; } }}} {{ ( program ; \x01\xff version", true, {"A"}, ""},
      // Nested block comments close at the matching "*/": the inner version line stays hidden.
      {"/* /* */ version 1.0 */ version 2.0 vertexProgram { program A; }", true, {"A"}, ""},
      // "*/" after a line comment inside a block comment does not close it.
      {"/* a // */ version 9.9\n */ version 2.0 vertexProgram { program A; }", true, {"A"}, ""},
      {"/* a # */ version 9.9\n */ version 2.0 vertexProgram { program A; }", true, {"A"}, ""},
      {"version 2.0 vertexProgram {\n# program B;\n// program C;\n program A; }", true, {"A"}, ""},
      // In the initial condition a keyword inside a longer word is still found.
      {"myversion 2.0 vertexProgram { program A; }", true, {"A"}, ""},
      {"VERS -1.5 xtextureCombiner(Q) { program A; }", true, {"Q", "A"}, ""},
      // In the header a digit that starts no number is skipped.
      {"version 2.0 vertexProgram { program 2x; }", true, {"x"}, ""},
      {"version 2.0 vertexProgram { program A; program A; }", true, {"A", "A"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Outcome out = ParseText(c.text);
    EXPECT_EQ(out.ok, c.ok);
    EXPECT_EQ(out.names, c.names);
    if (c.ok) {
      EXPECT_EQ(out.errors, "");
    } else {
      EXPECT_EQ(out.errors.substr(out.errors.find(": ") + 2), std::string(c.message) + "\n");
    }
  }
}

TEST(GfxLanguageQuickParser, ErrorLinesCountLineFeedsOnly) {
  for (const char* text : {"version 2.0\nvertexProgram {\nprogram A }\n",
                           "version 2.0\r\nvertexProgram {\r\nprogram A }\r\n",
                           "/* one\n two */ version 2.0 vertexProgram {\r\n  program A }"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(ParseText(text).errors, "src(3): Syntax error at CLBRACE.\n");
  }
}

TEST(GfxLanguageQuickParser, LongTokenTextIsCutToTheBuffer) {
  const std::string name(5000, 'a');
  const Outcome out = ParseText("version 2.0 vertexProgram { " + name + " }");
  EXPECT_FALSE(out.ok);
  ASSERT_EQ(out.errors.size(), 1023u);
  EXPECT_EQ(out.errors.substr(0, 28), "src(1): Syntax error at aaaa");
  EXPECT_EQ(out.errors.back(), 'a');
}

TEST(GfxLanguageQuickParser, CommentsNestDeeperThanTheConditionStack) {
  std::string open, close;
  for (int i = 0; i < 25; ++i) open += "/* ", close += "*/ ";
  const std::string rest = " version 2.0 vertexProgram { program A; }";
  // The inner version line is hidden by all 25 levels, and the 25th "*/" returns to the start.
  const Outcome closed = ParseText(open + "version 9.9 " + close + rest);
  EXPECT_TRUE(closed.ok);
  EXPECT_EQ(closed.names, std::vector<std::string>{"A"});
  // One "*/" short: the rest of the text is still comment.
  const Outcome open24 = ParseText(open + "version 9.9 " + close.substr(3) + rest);
  EXPECT_FALSE(open24.ok);
  EXPECT_EQ(open24.errors, "src(1): Syntax error at end of file.\n");
}

TEST(GfxLanguageQuickParser, AParseAfterAFailedOneStartsFresh) {
  const std::string good = "version 2.0 vertexProgram(P) { program A; }";
  for (const char* bad : {"version 2.0 /* open", "version 2.0 vertexProgram { program A;",
                          "version 2.0 vertexProgram { /* { program"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(ParseText(bad).ok);
    const Outcome after = ParseText(good);
    EXPECT_TRUE(after.ok);
    EXPECT_EQ(after.names, (std::vector<std::string>{"P", "A"}));
    // The same parser object parsed twice gives the same answer each time.
    Brov::MemoryFile file(bad, static_cast<uint32_t>(std::strlen(bad)), false, 0);
    GfxLanguageQuickParser parser(file);
    EXPECT_FALSE(parser.Parse("a"));
    EXPECT_FALSE(parser.Parse("a"));
  }
}

TEST(GfxLanguageQuickParser, ScannerConditionsTokensAndTexts) {
  using T = GfxLanguageQuickParser::Token;
  struct Tok {
    T token;
    const char* text;
  };
  const std::string text =
      "conversion 1.5 vers 7 VERSIONS textureCombiner ( programs 2x -1.5 program Program_9 ) "
      "{ = , ; version } } program";
  Brov::MemoryFile file(text.data(), static_cast<uint32_t>(text.size()), false, 0);
  GfxLanguageQuickParser parser(file);
  parser.Restart();
  const std::vector<Tok> expected = {
      {T::TOK_VERSION, ""},     {T::TOK_FLOAT, "1.5"},      {T::TOK_VERSION, ""},
      {T::TOK_VERSION, ""},     {T::TOK_PROGRAM, ""},       {T::TOK_OPPAR, ""},
      {T::TOK_IDENTIFIER, "programs"}, {T::TOK_IDENTIFIER, "x"}, {T::TOK_FLOAT, "-1.5"},
      {T::TOK_PROGRAM, ""},     {T::TOK_IDENTIFIER, "Program_9"}, {T::TOK_CLPAR, ""},
      {T::TOK_OPBRACE, ""},     {T::TOK_EQUALS, ""},        {T::TOK_COMMA, ""},
      {T::TOK_SEMICOLON, ""},   {T::TOK_IDENTIFIER, "version"}, {T::TOK_CLBRACE, ""},
      // The header has closed: nothing after it is read.
      {T::TOK_END, ""}};
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parser.NextToken(), expected[i].token);
    EXPECT_EQ(parser.TokenText(), expected[i].text);
  }
  EXPECT_EQ(parser.GetCondition(), GfxLanguageQuickParser::COND_AFTER_HEADER);
}

TEST(GfxLanguageQuickParser, VersionNumberIsConverted) {
  const std::string text = "version -1.5 vertexProgram { }";
  Brov::MemoryFile file(text.data(), static_cast<uint32_t>(text.size()), false, 0);
  GfxLanguageQuickParser parser(file);
  EXPECT_TRUE(parser.Parse("v"));
  EXPECT_FLOAT_EQ(parser.GetVersion(), -1.5f);
  EXPECT_EQ(parser.GetNames().Count(), 0u);
}

}  // namespace
