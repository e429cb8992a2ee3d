/*
 * Feeds the parser texts from memory, from special readers and from files, and checks the result
 * code, the tree and the error line. Trees are compared as one-line pictures made by Dump, so an
 * expected tree can stand beside its source text. Result 0 means the text was parsed, 3 that its
 * content could not be read or is malformed, and 2 that a file could not be opened. After a 3 the
 * root is there but has no children, while a 2 leaves the previous tree in place.
 */
#include "brov/base/ConfigParser.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "brov/base/ConfigData.h"
#include "brov/base/files/File.h"
#include "brov/base/PString.h"
#include "TempFolder.h"

using Brov::ConfigData;
using Brov::ConfigParser;
using Brov::MemoryConfigReader;
using Brov::PString;

namespace {

std::string FloatText(float f) {
  char buf[48];
  // Infinities and NaNs are shown as their bits, because printed text would not tell one NaN from
  // another: #7fe00000 and #ffc00000 are both NaNs.
  if (std::isfinite(f)) {
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
  } else {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    std::snprintf(buf, sizeof buf, "#%08x", bits);
  }
  return buf;
}

// A compact picture of a tree: name (or _), then =kind:value, then {children}.
std::string Dump(const ConfigData& n) {
  // A null name and an empty one both show as an underscore.
  std::string s = n.Name().Text() && n.Name().Length() ? n.Name().Text() : "_";
  switch (n.GetType()) {
    case ConfigData::TYPE_NONE: break;
    case ConfigData::TYPE_INT: s += "=i:" + std::to_string(*n.GetIntegerData()); break;
    case ConfigData::TYPE_FLOAT: s += "=f:" + FloatText(*n.GetFloatData()); break;
    case ConfigData::TYPE_STRING: s += "=s:'" + std::string(n.GetStringData()->Text()) + "'"; break;
    case ConfigData::TYPE_RAW: {
      s += "=r:";
      char b[4];
      for (uint32_t i = 0; i < n.DataCount(); ++i) {
        std::snprintf(b, sizeof b, "%02x", n.GetRawData()[i]);
        s += b;
      }
      break;
    }
    case ConfigData::TYPE_INT_ARRAY:
    case ConfigData::TYPE_FLOAT_ARRAY:
    case ConfigData::TYPE_STRING_ARRAY: {
      // Indexing the letters needs the int, float and string array types to be consecutive and in
      // this order.
      const char kind = "IFS"[n.GetType() - ConfigData::TYPE_INT_ARRAY];
      s += std::string("=") + kind + ":[";
      for (uint32_t i = 0; i < n.DataCount(); ++i) {
        if (i) s += ",";
        if (kind == 'I') s += std::to_string(n.GetIntegerData()[i]);
        if (kind == 'F') s += FloatText(n.GetFloatData()[i]);
        if (kind == 'S') s += "'" + std::string(n.GetStringData()[i].Text()) + "'";
      }
      s += "]";
      break;
    }
    default: s += "=?"; break;
  }
  if (n.HasChildren()) {
    s += "{";
    // Find answers unknownItem past the last child, so comparing its address ends the walk without
    // a child count.
    for (int i = 0; &n.Find(i) != &ConfigData::unknownItem; ++i) {
      if (i) s += " ";
      s += Dump(n.Find(i));
    }
    s += "}";
  }
  return s;
}

// The top-level nodes only.
std::string DumpChildren(const ConfigData& root) {
  // The root itself is left out because its name is that of the source, which changes from test to
  // test; deeper levels come in through Dump.
  std::string s;
  for (int i = 0; &root.Find(i) != &ConfigData::unknownItem; ++i) {
    if (i) s += " ";
    s += Dump(root.Find(i));
  }
  return s;
}

int ParseBytes(ConfigParser& p, const std::string& bytes) {
  // The name given here becomes the root's name and the start of error lines. The size is passed
  // along, so NUL bytes inside the text reach the parser.
  MemoryConfigReader reader("test.txt", bytes.data(), bytes.size());
  const ConfigParser::ParseResult r = p.Parse(reader);
  r.Failed();  // tested here
  return static_cast<int>(r.Code());
}

struct Case {
  const char* text;  // after the version line unless it starts with '!'
  int result;
  const char* tree;   // top-level nodes, when the result is 0
  const char* error;  // the composed error line ("" for none)
};

std::string Source(const Case& c) {
  if (c.text[0] == '!') return c.text + 1;
  return std::string("version 1.0\n") + c.text;
}

}  // namespace

TEST(ConfigParser, TextsAndTheirTrees) {
  // Blanks between words are dropped, so a b reads as ab. A leading 0 means octal: 010 is 8, and
  // 09 gives 0 because 9 is no octal digit. Integers beyond the range are clamped, so 0xFFFFFFFF
  // becomes 2147483647. In 1, x, 2.5 the word comes first and makes all items strings; in 1, 2.5,
  // x the list is already float and x becomes 0. Parentheses around one value make an array of
  // one.
  const Case cases[] = {
      // The version line.
      {"!version 1.0\n", 3, "", "test.txt(2): Syntax error at end of file."},
      {"!version 1\na = 1;", 3, "", "test.txt(1): Syntax error at 1."},
      {"!ver 1.0 a = 1;", 0, "a=i:1", ""},
      {"!version1.0 a=1;", 0, "a=i:1", ""},
      {"!Version 1.0 a = 1;", 3, "", ""},
      {"!\xEF\xBB\xBFversion 1.0 a = 1;", 3, "", ""},
      {"!\xFE\xFFversion 1.0 a = 1;", 3, "", ""},
      {"!# lead\n/* block\n */ version 1.0 a = 1;", 0, "a=i:1", ""},
      // Words, quotes, backquotes and escapes.
      {"n = ab cd;", 0, "n=s:'abcd'", ""},
      {"n = a b;", 0, "n=s:'ab'", ""},
      {"a b = 1;", 3, "", "test.txt(2): Syntax error at ASSIGN."},
      {"n = \"one\"\n   \"two\";", 0, "n=s:'onetwo'", ""},
      {"n = \"a\\tb\\\"c\" d\\;e;", 0, "n=s:'a\tb\"cd;e'", ""},
      {"n = \"a\\qb\";", 3, "", ""},
      {"n = a\\q;", 3, "", ""},
      {"n = `x\\n;\"y`;", 0, "n=s:'x\\n;\"y'", ""},
      {"n = 1e5;", 0, "n=s:'1e5'", ""},
      {"n = 12abc;", 0, "n=s:'12abc'", ""},
      {"a = \"\";", 0, "a=s:''", ""},
      {"a = ;", 0, "a", ""},
      // Raw data.
      {"n = : 0A 1b ;", 0, "n=r:0a1b", ""},
      {"n = : 0A1 ;", 3, "", "test.txt(2): Syntax error."},
      {"n = :0A;", 0, "n=s:':0A'", ""},
      {"n = : /* c */ 0A\n 0B ;", 0, "n=r:0a0b", ""},
      // Numbers.
      {"a = 010; b = 09; c = 0x1F; d = -5; e = .; f = -1.5e2;", 0,
       "a=i:8 b=i:0 c=i:31 d=i:-5 e=f:0 f=f:-150", ""},
      {"a = 0xFFFFFFFF; b = -2147483649;", 0, "a=i:2147483647 b=i:-2147483648", ""},
      {"a = -1.#INF; b = 1.#QNAN; c = -1.#IND; d = 1.#INF;", 0,
       "a=f:#ff800000 b=f:#7fe00000 c=f:#ffc00000 d=f:#7f800000", ""},
      // Arrays: the first item of another kind decides.
      {"a = 1, 2.5;", 0, "a=F:[1,2.5]", ""},
      {"a = 1, x, 2.5;", 0, "a=S:['1','x','2.500000']", ""},
      {"a = 1, 2.5, x;", 0, "a=F:[1,2.5,0]", ""},
      {"a = x, 1;", 0, "a=S:['x','1']", ""},
      {"a = 2.5, 7;", 0, "a=F:[2.5,7]", ""},
      {"a = 7, 2.9, -3.9;", 0, "a=F:[7,2.9,-3.9]", ""},
      {"a = (7);", 0, "a=I:[7]", ""},
      {"a = (1, 2);", 0, "a=I:[1,2]", ""},
      {"a = (1), 2;", 0, "a=I:[1,2]", ""},
      {"a = ((1), 2);", 0, "a=I:[1,2]", ""},
      {"a = (1, 2), 3;", 3, "", "test.txt(2): Syntax error at COMMA."},
      {"a = x, 0x80000000;", 0, "a=S:['x','2147483647']", ""},
      {"a = 1, -1.#IND;", 0, "a=F:[1,#ffc00000]", ""},
      {"a = 1.5, 1.#INF, x;", 0, "a=S:['1.500000','1.#INF00','x']", ""},
      // Blocks and anonymous values.
      {"b { c = 1; d { } } e (txt) { f = 2.5; }", 0, "b{c=i:1 d} e=s:'txt'{f=f:2.5}", ""},
      {"= 5; 6; x y;", 0, "_=i:5 _=i:6 _=s:'xy'", ""},
      {"b { c = 1;", 3, "", "test.txt(2): Syntax error at end of file."},
      {"}", 3, "", "test.txt(2): Syntax error at END."},
      {"a = 1 2;", 3, "", "test.txt(2): Syntax error at 2."},
      // Comments count lines; a comment on the last line needs no line end.
      {"/* one\n two\n*/ # three\n// four\n a = 1 2;", 3, "", "test.txt(6): Syntax error at 2."},
      {"a = 1; # done", 0, "a=i:1", ""},
      {"a = 1; # done for now", 0, "a=i:1", ""},
      {"a = 1; // x", 0, "a=i:1", ""},
      {"a = 1;\r\nb = 2;\r\n", 0, "a=i:1 b=i:2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigParser p;
    EXPECT_EQ(ParseBytes(p, Source(c)), c.result);
    ASSERT_NE(p.GetRoot(), nullptr);
    EXPECT_EQ(p.GetRoot()->Name(), PString("test.txt"));
    if (c.result == 0) {
      EXPECT_EQ(DumpChildren(*p.GetRoot()), c.tree);
    } else {
      // Nodes read before the error are dropped too: "b { c = 1;" leaves no b behind.
      EXPECT_FALSE(p.GetRoot()->HasChildren());
    }
    // An empty error line does not prove success: the text with "Version" in capitals fails with 3
    // and has none. Only the result code tells.
    EXPECT_STREQ(p.LastError(), c.error);
  }
}

TEST(ConfigParser, NulBytesAndOddEncodings) {
  ConfigParser p;
  // The length is given because a plain literal would end at the NUL: 12 + 6 bytes, the NUL and 6
  // more make 25. Text after a NUL is not silently ignored; the whole parse fails.
  const std::string withNul("version 1.0\na = 1;\0b = 2;", 25);
  EXPECT_EQ(ParseBytes(p, withNul), 3);
  EXPECT_EQ(ParseBytes(p, std::string("version 1.0\na = \"x\0\";", 22)), 3);
  EXPECT_EQ(ParseBytes(p, std::string("version 1.0\na = : 0A\0;", 23)), 3);

  // Little-endian UTF-16 with its mark reads like its 8-bit form (é becomes 0xE9).
  const std::u16string wide = u"version 1.5\nname = caf\u00e9;";
  std::string bytes = "\xFF\xFE";
  for (char16_t c : wide) {
    // The low byte goes first to match the FF FE mark, whatever the byte order of the machine.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  ASSERT_EQ(ParseBytes(p, bytes), 0);
  EXPECT_EQ(DumpChildren(*p.GetRoot()), "name=s:'caf\xE9'");
  EXPECT_FLOAT_EQ(p.GetVersion(), 1.5f);
  EXPECT_EQ(ParseBytes(p, "\xFF\xFE"), 3);  // the mark alone
}

TEST(ConfigParser, EachParseReplacesTheTree) {
  ConfigParser p;
  // There is no root until the first parse, so callers must check for null.
  EXPECT_EQ(p.GetRoot(), nullptr);
  ASSERT_EQ(ParseBytes(p, "version 2.0\na = 1; b { c = x; }"), 0);
  EXPECT_FLOAT_EQ(p.GetVersion(), 2.0f);
  EXPECT_EQ(DumpChildren(*p.GetRoot()), "a=i:1 b{c=s:'x'}");
  // The version line is read before the faulty statement, so the version changes to 3.0 although
  // the tree ends up empty.
  ASSERT_EQ(ParseBytes(p, "version 3.0\na = 1 1;"), 3);
  EXPECT_FALSE(p.GetRoot()->HasChildren());
  EXPECT_FLOAT_EQ(p.GetVersion(), 3.0f);
  ASSERT_EQ(ParseBytes(p, "version 1.0\nz = 9;"), 0);
  // A parse that succeeds also clears the error line of the failed one before it.
  EXPECT_STREQ(p.LastError(), "");
  EXPECT_EQ(DumpChildren(*p.GetRoot()), "z=i:9");
}

TEST(ConfigParser, UnreadableOrEndlessTextsFail) {
  // A read error, and a source that never ends, give 3 without reading without bound.
  struct Failing : Brov::ConfigReader {
    const char* Name() const override { return "failing"; }
    long Read(void*, size_t) override { return -1; }
  } failing;
  struct Endless : Brov::ConfigReader {
    size_t total = 0;
    const char* Name() const override { return "endless"; }
    // Never answers 0, so the reader gives no end of text and the parser has to stop by its own
    // size limit.
    long Read(void* buffer, size_t size) override {
      std::memset(buffer, ' ', size);
      total += size;
      return static_cast<long>(size);
    }
  } endless;
  ConfigParser p;
  EXPECT_FALSE(p.Parse(failing) != ConfigParser::RES_FILE_FORMAT_ERROR);
  EXPECT_FALSE(p.Parse(endless) != ConfigParser::RES_FILE_FORMAT_ERROR);
  // The 2 MiB on top allow for a last read that goes past the limit before the parser notices.
  EXPECT_LE(endless.total, ConfigParser::kMaxTextSize + (2u << 20));
  // The parser takes the name of the latest source even when that parse fails.
  EXPECT_STREQ(p.Name().Text(), "endless");
}

TEST(ConfigParser, DeepNestingFailsWithoutExhaustingTheStack) {
  ConfigParser p;
  std::string ok = "version 1.0\n";
  // 150 nested blocks must still parse, so a depth limit may not be set below that.
  for (int i = 0; i < 150; ++i) ok += "a {";
  ok += "x = 1;";
  for (int i = 0; i < 150; ++i) ok += "}";
  EXPECT_EQ(ParseBytes(p, ok), 0);

  // The braces are balanced, so depth alone is the reason for the failure. The parser must give up
  // at some level, as recursion that followed the text would use up the stack.
  std::string deep = "version 1.0\n";
  for (int i = 0; i < 10000; ++i) deep += "a { ";
  for (int i = 0; i < 10000; ++i) deep += "} ";
  EXPECT_EQ(ParseBytes(p, deep), 3);
  EXPECT_FALSE(p.GetRoot()->HasChildren());
}

TEST(ConfigParser, LongTokensAreCutInTheMessage) {
  ConfigParser p;
  const std::string word(5000, 'w');
  ASSERT_EQ(ParseBytes(p, "version 1.0\na = 1 " + word + ";"), 3);
  const std::string error = p.LastError();
  // The line is cut at 1023 characters. The part before the word takes 29, so at most 994 of its
  // 5000 letters fit.
  EXPECT_EQ(error.size(), 1023u);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(error.rfind("test.txt(2): Syntax error at www", 0), 0u);
}

TEST(ConfigParser, MutatedTextsGiveZeroOrThree) {
  const char* seeds[] = {
      "version 1.0\nb { c = 1, 2.5, x; d = : 0A 1b ; } e (t) { f = \"q\\\"\" g; }\n",
      "ver 1.0 /* c\n */ a = `x`; # x\n n = -1.#IND, 1.#QNAN; m = ((1), 2); k = 0x1F;",
      "version 1.0\n= 5; x y; a = \"one\"\n \"two\"; z = ;\r\n",
  };
  // The fixed seed gives the same 12000 texts on every run, so a failure can be repeated.
  std::mt19937 rng(20261212);
  const char alphabet[] = "{}();,=:\"\\`#/*\n\r\t 0aA1.xF-+";
  for (const char* seed : seeds) {
    for (int n = 0; n < 4000; ++n) {
      std::string s = seed;
      const int edits = 1 + static_cast<int>(rng() % 4);
      // Erasing can empty the text, and the modulo by its size below would then divide by zero.
      for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = rng() % s.size();
        switch (rng() % 4) {
          // The size less one leaves out the literal's closing NUL; a NUL can come only from the
          // last branch, which writes an arbitrary byte.
          case 0: s[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
          case 1: s.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
          case 2: s.erase(at, 1); break;
          default: s[at] = static_cast<char>(rng() & 0xFF); break;
        }
      }
      ConfigParser p;
      const int r = ParseBytes(p, s);
      ASSERT_TRUE(r == 0 || r == 3) << s;
      // A changed text may still be valid, so only failures have a known tree to check: none.
      if (r == 3) {
        ASSERT_FALSE(p.GetRoot()->HasChildren()) << s;
      }
    }
  }
}

TEST(ConfigParser, FilesPlainCompressedAndSubstituted) {
  const testsupport::TempFolder folder("brov-configparser");
  // The closing slash lets file names be appended directly, here and in the substitution below.
  const std::string dir = folder.Path() + "/";
  const std::string plain = "version 1.0\nmesh { file = a.im; scale = 2.5; }\n";
  {
    // The temporary stream closes at the end of this statement and f at the closing brace, so both
    // files are complete before they are parsed.
    std::ofstream(dir + "plain.txt", std::ios::binary) << plain;
    Brov::File f;  // written as a "CFIL" compressed file
    ASSERT_FALSE(f.Open((dir + "packed.txt").c_str(), 0x102).Failed());
    ASSERT_EQ(f.Write(plain.data(), static_cast<uint32_t>(plain.size()), 1), plain.size());
  }
  ConfigParser p;
  auto parse = [&](const std::string& path) {
    const ConfigParser::ParseResult r = p.Parse(path.c_str());
    r.Failed();
    return static_cast<int>(r.Code());
  };
  ASSERT_EQ(parse(dir + "plain.txt"), 0);
  EXPECT_EQ(DumpChildren(*p.GetRoot()), "mesh{file=s:'a.im' scale=f:2.5}");
  EXPECT_EQ(p.GetRoot()->Name(), PString((dir + "plain.txt").c_str()));
  ASSERT_EQ(parse(dir + "packed.txt"), 0);
  EXPECT_EQ(DumpChildren(*p.GetRoot()), "mesh{file=s:'a.im' scale=f:2.5}");

  // The process id keeps the name apart from that of another test process running at the same
  // time.
  const PString subst(("cfg" + std::to_string(::getpid())).c_str());
  Brov::File::Subst(subst, dir.c_str(), false);
  ASSERT_EQ(parse(std::string(subst.Text()) + ":packed.txt"), 0);
  // A file that cannot be opened: 2, and the last tree stays.
  EXPECT_EQ(parse(std::string(subst.Text()) + ":missing.txt"), 2);
  EXPECT_EQ(DumpChildren(*p.GetRoot()), "mesh{file=s:'a.im' scale=f:2.5}");
  Brov::File::Subst(subst, nullptr, false);

  // Empty files, and files of the UTF-16 mark alone, cannot be read into memory.
  std::ofstream(dir + "empty.txt", std::ios::binary).flush();
  std::ofstream(dir + "mark.txt", std::ios::binary) << "\xFF\xFE";
  // These files do open, so the answer is 3 and not the 2 of a missing file.
  EXPECT_EQ(parse(dir + "empty.txt"), 3);
  EXPECT_EQ(parse(dir + "mark.txt"), 3);
}
