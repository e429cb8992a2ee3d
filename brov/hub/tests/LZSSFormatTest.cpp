// Exact byte formats: vectors worked out by hand from the coding rules. Each one must come out
// of the coder and decode back through the decoder.
#include <gtest/gtest.h>

#include "LZSSTestSupport.h"

using namespace lzsstest;
using Brov::LZSSCompress;

namespace {

struct HeaderCase {
  const char* name;
  size_t size;
  unsigned level;
  uint8_t header;
};

const HeaderCase kHeaderCases[] = {
    {"six bytes are stored", 6, 9, 0x00},
    {"level 0 is stored", 1000, 0, 0x00},
    {"100 bytes at level 9 use level 6, ratio 0", 100, 9, 0x06},
    {"3000 bytes at level 2 keep ratio 1", 3000, 2, 0x12},
    {"3000 bytes at level 5 drop to ratio 1", 3000, 5, 0x15},
    {"5000 bytes at level 5 keep ratio 2", 5000, 5, 0x25},
    {"256 bytes at level 2 drop to ratio 0", 256, 2, 0x02},
    {"256 bytes at level 9 use ratio 1", 256, 9, 0x19},
    {"a level above 9 counts as 9", 5000, 200, 0x29},
};

}  // namespace

TEST(LZSSCompressFormat, HeaderByteAndWindowChoice) {
  for (const HeaderCase& c : kHeaderCases) {
    SCOPED_TRACE(c.name);
    LZSSCompress lzss;
    const Bytes in = MakeData(Kind::Text, c.size);
    const Bytes packed = PackBlock(lzss, in, c.level);
    ASSERT_FALSE(packed.empty());
    EXPECT_EQ(packed[0], c.header);
    if (c.header == 0) {
      EXPECT_EQ(packed.size(), c.size + 1);
      EXPECT_TRUE(std::equal(in.begin(), in.end(), packed.begin() + 1));
    }
    Bytes out;
    EXPECT_EQ(UnpackBlock(lzss, packed, in.size(), out), in.size());
    EXPECT_EQ(out, in);
  }
}

TEST(LZSSCompressFormat, StreamLevelZeroCountsAsOneAndHighAsNine) {
  LZSSCompress lzss;
  EXPECT_EQ(PackStream(lzss, Str("abc"), 0, 16).at(0), 0x11);
  EXPECT_EQ(lzss.GetLevel(), 1u);
  EXPECT_EQ(PackStream(lzss, Str("abc"), 12, 16).at(0), 0x29);
  EXPECT_EQ(lzss.GetLevel(), 9u);
  EXPECT_EQ(LZSSCompress().GetLevel(), 5u);
}

namespace {

struct VectorCase {
  const char* name;
  Bytes input;
  unsigned level;
  bool stream;  // coded as a stream instead of a block
  Bytes coded;
};

Bytes Units() {
  // Ten units "x ABC" with x = 'a'..'j': a literal and a match each.
  Bytes out;
  for (char x = 'a'; x <= 'j'; ++x) {
    out.push_back(static_cast<uint8_t>(x));
    for (char c : std::string("ABC")) out.push_back(static_cast<uint8_t>(c));
  }
  return out;
}

std::vector<VectorCase> Vectors() {
  return {
      // Ratio 0: literals a, b, c (flag bits 0-2), then a match of 6 at distance 3: flag 1, the
      // length bits 1, 1, 0 and the distance byte.
      {"ratio 0, short match", Str("abcabcabc"), 1, false,
       {0x01, 0x38, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x03}},
      // Ratio 0: a literal, then a match of 11 at distance 1: length bits 1, 1, 1 and the escape
      // byte 8, then the distance byte.
      {"ratio 0, escaped length", Fill('a', 12), 3, false, {0x03, 0x1E, 0x00, 0x00, 0x00, 'a', 0x08, 0x01}},
      // Ratio 1 (W = 4096, L = 15): a run of nine literals (bits 0, 1; count byte 6); a match of
      // 258 at distance 1 (word 0xF001 and escape byte 255); a match of 5 at distance 267
      // (word 0x210B); then ten units of a literal (bits 0, 0) and a match of 3 (distance 6,
      // then 4). The tenth literal starts at bit 31: its second bit is bit 0 of the next flag
      // word, and its byte follows that word.
      {"ratio 1, run, escape, straddling literal",
       Concat({Str("ABCDEFGH"), Fill('Z', 259), Str("ABCDE"), Units()}), 1, false,
       Concat({{0x11, 0x4E, 0x92, 0x24, 0x49, 0x06},
               Str("ABCDEFGHZ"),
               {0x01, 0xF0, 0xFF, 0x0B, 0x21, 'a', 0x06, 0x00, 'b', 0x04, 0x00, 'c', 0x04, 0x00, 'd', 0x04, 0x00,
                'e', 0x04, 0x00, 'f', 0x04, 0x00, 'g', 0x04, 0x00, 'h', 0x04, 0x00, 'i', 0x04, 0x00},
               {0x02, 0x00, 0x00, 0x00, 'j', 0x04, 0x00}})},
      // A match of 259 is written as 258; coding resumes after those bytes, so the last Z is a
      // literal before the match of "ABCDE" at distance 268.
      {"ratio 1, match of 259", Concat({Str("ABCDEFGH"), Fill('Z', 260), Str("ABCDE")}), 1, false,
       Concat({{0x11, 0x26, 0x00, 0x00, 0x00, 0x06}, Str("ABCDEFGHZ"), {0x01, 0xF0, 0xFF, 'Z', 0x0C, 0x21}})},
      // A match of 260: 258, and the two bytes left over become literals.
      {"ratio 1, match of 260", Concat({Str("ABCDEFGH"), Fill('Z', 261), Str("ABCDE")}), 1, false,
       Concat({{0x11, 0x86, 0x00, 0x00, 0x00, 0x06}, Str("ABCDEFGHZ"), {0x01, 0xF0, 0xFF, 'Z', 'Z', 0x0D, 0x21}})},
      // Huffman, from the initial trees: the literals A, B, C, a match of 3 (symbol 256) at
      // distance 3 (distance symbol 0 and the eight low bits 3), and the end symbol 272, each
      // code the path from the root in the tree as the symbols before it left it.
      {"huffman first symbols", Str("ABCABC"), 9, true, {0x29, 0xB8, 0x78, 0xF8, 0x3B, 0xC0, 0x00, 0x1E, 0x00}},
      {"huffman literals and end", Str("AB"), 9, true, {0x29, 0xB8, 0x78, 0x78, 0x00}},
  };
}

}  // namespace

TEST(LZSSCompressFormat, HandWorkedVectorsCodeAndDecode) {
  for (const VectorCase& v : Vectors()) {
    SCOPED_TRACE(v.name);
    LZSSCompress lzss;
    const Bytes coded = v.stream ? PackStream(lzss, v.input, v.level, 1) : PackBlock(lzss, v.input, v.level);
    EXPECT_EQ(coded, v.coded);
    Bytes out;
    EXPECT_EQ(UnpackBlock(lzss, v.coded, v.input.size(), out), v.input.size());
    EXPECT_EQ(out, v.input);
    if (v.coded[0] & 0x30) {
      EXPECT_EQ(UnpackStream(lzss, v.coded, 1), v.input);
    }
  }
}

TEST(LZSSCompressFormat, DecodesHandMadeBlocks) {
  struct Case {
    const char* name;
    Bytes coded;
    Bytes plain;
  };
  const Case cases[] = {
      // Ratio 2 (W = 16384, L = 3): literal A; a match f = 2 (length 5) at distance 1; an
      // escaped match (f = 3, byte 10: length 13) at distance 1.
      {"ratio 2", {0x24, 0x0C, 0x00, 0x00, 0x00, 'A', 0x01, 0x80, 0x01, 0xC0, 0x0A}, Fill('A', 19)},
      // Huffman level 9 with ratio 1 decodes from the same initial main tree.
      {"huffman ratio 1", {0x19, 0xB8, 0x78, 0x78, 0x00}, Str("AB")},
      {"stored", {0x00, 'x', 'y'}, Str("xy")},
      {"header alone", {0x15}, {}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LZSSCompress lzss;
    Bytes out;
    EXPECT_EQ(UnpackBlock(lzss, c.coded, c.plain.size(), out), c.plain.size());
    EXPECT_EQ(out, c.plain);
  }
}

TEST(LZSSCompressFormat, RunOfEqualBytesIsOneLiteralThenMatchesAtDistanceOne) {
  // 300 equal bytes at level 5 (ratio 1 after the window choice, L = 15): a single literal
  // (flag bits 0, 0), a match of 258 and a match of 41, both at distance 1.
  LZSSCompress lzss;
  const Bytes coded = PackBlock(lzss, Fill(7, 300), 5);
  const Bytes expected = {0x15, 0x0C, 0x00, 0x00, 0x00, 0x07, 0x01, 0xF0, 0xFF, 0x01, 0xF0, 38};
  EXPECT_EQ(coded, expected);
}

TEST(LZSSCompressFormat, EarlierCandidateWinsATie) {
  // "ABC" occurs at 0 and 4 with different followers; at 8 both give 3 bytes, and the nearer
  // one (first on the chain) is taken: distance 4.
  LZSSCompress lzss;
  const Bytes coded = PackBlock(lzss, Str("ABCxABCyABCz"), 1);
  // Ratio 0: literals A B C x (bits 0-3), match 3 at distance 4 (bits 4-7: 1, 0, 0, 0), literal
  // y (bit 8), match 3 at distance 4 (bits 9-12), literal z (bit 13).
  const Bytes expected = {0x01, 0x10, 0x02, 0x00, 0x00, 'A', 'B', 'C', 'x', 0x04, 'y', 0x04, 'z'};
  EXPECT_EQ(coded, expected);
}
