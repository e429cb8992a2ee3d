/*
 * Parses configuration text held in a MemoryFile and checks the version, the node tree and the
 * error text that NamedConfigParser leaves behind. Code reduces a parse result to a number, 0 for
 * success and 3 for failure, and Depth reads one nested value out of the tree. Parser and file are
 * reused within a test to show what a parse keeps and what it replaces.
 */
#include "brov/base/NamedConfigParser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "brov/base/ConfigData.h"
#include "brov/base/files/MemoryFile.h"
#include "brov/base/PString.h"

using Brov::MemoryFile;
using Brov::NamedConfigParser;
using Brov::PString;

namespace {

int Code(const NamedConfigParser::ParseResult& r) {
  r.Failed();
  return static_cast<int>(r.Code());
}

// The start value 0 differs from the 7 the test expects, so an extraction that writes nothing is
// noticed.
int Depth(const Brov::ConfigData& node) {
  int value = 0;
  node.Find(PString("Mesh")).Find(PString("Depth")) >> value;
  return value;
}

}  // namespace

TEST(NamedConfigParser, ParsesTheWholeTextAgainWhereverTheCursorIs) {
  const std::string text = "version 1.0\nMesh { Depth = 7; }\nMaterial ( brick ) { Shininess = 2; }";
  MemoryFile file;
  ASSERT_TRUE(file.Open(text.data(), static_cast<uint32_t>(text.size()), true, 0));
  // Offset 20 lies one character into "Depth"; a parse starting there would miss the version line
  // and the opening of Mesh.
  file.Seek(20, Brov::FileSeekBegin);

  // Parsed once per chunk: each parse sees the whole text and leaves the cursor alone.
  NamedConfigParser parser;
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(Code(parser.ParseText(file, "walls\\house.mesh.txt")), 0) << round;
    EXPECT_FLOAT_EQ(parser.GetVersion(), 1.0f);
    EXPECT_EQ(Depth(*parser.GetRoot()), 7);
    EXPECT_EQ(parser.GetRoot()->Count(PString("Material")), 1);
    EXPECT_EQ(file.Tell(), 20u);
  }
}

TEST(NamedConfigParser, BadEmptyAndClosedTextsGiveThreeNamedByTheCaller) {
  NamedConfigParser parser;
  // The semicolon after 7 is missing, on the second line, hence the "(2)" in the expected message.
  const std::string bad = "version 1.0\nMesh { Depth = 7 }";
  MemoryFile file;
  ASSERT_TRUE(file.Open(bad.data(), static_cast<uint32_t>(bad.size()), true, 0));
  EXPECT_EQ(Code(parser.ParseText(file, "house.mesh.txt")), 3);
  // rfind with position 0 can match just at the start, which makes this a prefix test.
  EXPECT_EQ(std::string(parser.LastError()).rfind("house.mesh.txt(2)", 0), 0u) << parser.LastError();
  // The root can still be dereferenced after a failed parse, but it is empty.
  EXPECT_FALSE(parser.GetRoot()->HasChildren());

  MemoryFile closed;
  EXPECT_EQ(Code(parser.ParseText(closed, "none.mesh.txt")), 3);
  EXPECT_EQ(Code(parser.ParseText(closed, nullptr)), 3);
}

TEST(NamedConfigParser, Utf16TextWithItsMarkReadsAsEightBit) {
  const std::u16string wide = u"version 2.0\nMaterial = caf\u00e9;";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : wide) {
    // Low byte first, as the FF FE mark announces.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  // Held raw (not converted by the memory file), the parser converts it itself.
  MemoryFile file;
  ASSERT_TRUE(file.Open(bytes.data(), static_cast<uint32_t>(bytes.size()), false, 0));
  NamedConfigParser parser;
  ASSERT_EQ(Code(parser.ParseText(file, "wide.mesh.txt")), 0);
  PString name;
  parser.GetRoot()->Find(PString("Material")) >> name;
  // U+00E9 becomes the single byte E9, not a UTF-8 pair.
  EXPECT_STREQ(name.Text(), "caf\xE9");
  EXPECT_FLOAT_EQ(parser.GetVersion(), 2.0f);
}
