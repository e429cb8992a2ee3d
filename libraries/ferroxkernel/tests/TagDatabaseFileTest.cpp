#include "tags/TagDatabaseFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "KernelTestSupport.h"
#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "platform/CodePage.h"

namespace {

TagContainer Parse(const std::string& text, bool utf8 = false) {
  Brov::DynamicBuffer buffer;
  TBuffer stream(&buffer, false);
  stream.Write(text.data(), static_cast<uint32_t>(text.size()));
  stream.Seek(0, 0);
  TagContainer c;
  TagDatabaseFile::Read(c, stream, utf8);
  return c;
}

std::string Print(const TagContainer& c) {
  Brov::DynamicBuffer buffer;
  TBuffer stream(&buffer, false);
  TagDatabaseFile::Write(c.GetChunk(), stream);
  return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

std::string Str(const TagContainer& c, const char* name) {
  Brov::PString s = c.GetString(name);
  return s.Text() ? s.Text() : "";
}

TEST(TagDatabaseFileRead, ValueKinds) {
  TagContainer c = Parse(
      "box\r\n{\r\n a 1\r\n}\n"
      "i 12\nlist 12,5\nf 12.5\nneg -3\ne 1e5\nsp 1 2 3\n"
      "k <KUID:123:456>\nkq \"<KUID:123:456>\"\nkn <null>\n"
      "path c:\\temp\\\nx 1\\\nnl a\\nb\nq \"a\\nb\"\nspan \"one\ntwo\"\nempty\nqe \"\"\n");
  EXPECT_EQ(c.GetSubContainer("box").GetInt("a", 0), 1);
  EXPECT_EQ(c.GetSubTagFormat("i"), ACSFormatInt);
  EXPECT_EQ(c.GetInt("i", 0), 12);
  TagFloatArray values;
  ASSERT_TRUE(c.GetFloatArray("list", values));
  ASSERT_EQ(values.Count(), 2u);
  EXPECT_EQ(values[1], 5.0f);
  EXPECT_EQ(c.GetSubTagFormat("f"), ACSFormatFloat);
  EXPECT_EQ(c.GetFloat("f", 0), 12.5f);
  EXPECT_EQ(c.GetInt("neg", 0), -3);
  EXPECT_EQ(c.GetSubTagFormat("e"), ACSFormatText);
  EXPECT_EQ(Str(c, "e"), "1e5");
  ASSERT_TRUE(c.GetFloatArray("sp", values));
  EXPECT_EQ(values.Count(), 3u);
  EXPECT_EQ(c.GetAsKUID("k", NULLKUID), KUID(123, 456, 0));
  EXPECT_EQ(c.GetAsKUID("kq", NULLKUID), KUID(123, 456, 0));
  EXPECT_EQ(c.GetSubTagFormat("kn"), ACSFormatKUID);
  EXPECT_EQ(c.GetAsKUID("kn", KUID(1, 2, 3)), NULLKUID);
  EXPECT_EQ(Str(c, "path"), "c:\\temp\\");
  EXPECT_EQ(Str(c, "x"), "1\\");
  EXPECT_EQ(Str(c, "nl"), "a\r\nb");
  EXPECT_EQ(Str(c, "q"), "a\\nb");
  EXPECT_EQ(Str(c, "span"), "one\r\ntwo");
  EXPECT_EQ(c.GetSubTagFormat("empty"), ACSFormatNull);
  EXPECT_TRUE(c.HasSubTag("qe"));
  EXPECT_EQ(Str(c, "qe"), "");
}

TEST(TagDatabaseFileRead, BracesNamesAndDuplicates) {
  TagContainer c = Parse("b {\n a 7}\nafter 1\nc {\n a 7 }\nD 1\nd 2\n" + std::string(600, 'N') + " 3\n} ignored 4\n");
  EXPECT_EQ(Str(c.GetSubContainer("b"), "a"), "7");
  EXPECT_EQ(c.GetInt("after", 0), 1);
  EXPECT_EQ(Str(c.GetSubContainer("c"), "a"), "7 ");
  // Lowered names; the last duplicate wins and moves to the end.
  EXPECT_EQ(c.GetInt("d", 0), 2);
  ASSERT_EQ(c.GetSubTagCount(), 5);
  Brov::PString longName = c.GetSubTagName(4);
  EXPECT_EQ(longName.Length(), 511u);
  EXPECT_EQ(longName.Text()[0], 'n');
  EXPECT_FALSE(c.HasSubTag("ignored"));
}

TEST(TagDatabaseFileRead, CodePageWithoutMark) {
  ASSERT_TRUE(platform::SetCodePage(1252));
  TagContainer plain = Parse("t caf\xE9\n");
  EXPECT_EQ(Str(plain, "t"), "caf\xC3\xA9");
  TagContainer marked = Parse("\xEF\xBB\xBFt caf\xE9\n");
  EXPECT_EQ(Str(marked, "t"), "caf\xE9");
}

TEST(TagDatabaseFileRead, MarkSkippedWhenUtf8IsAskedFor) {
  // What the writer writes reads back the same however the caller chose the encoding.
  TagContainer original;
  original.SetString("name", "caf\xC3\xA9");
  original.SetInt("n", 3);
  for (bool utf8 : {false, true}) {
    TagContainer back = Parse(Print(original), utf8);
    EXPECT_EQ(back.GetSubTagCount(), 2) << utf8;
    EXPECT_EQ(Str(back, "name"), "caf\xC3\xA9") << utf8;
    EXPECT_EQ(back.GetInt("n", 0), 3) << utf8;
  }
}

TEST(TagDatabaseFileRead, StoredBytesAndEmptyForms) {
  // A file without tags leaves the container empty; an empty list removes its name.
  EXPECT_FALSE(Parse("").IsValid());
  EXPECT_FALSE(Parse("\r\n\t \r\n").IsValid());
  TagContainer c = Parse("l 1,2\nkeep 1\nl ,\nt \"abc\"\nk <kuid2:1:2:3>\nf -0.5\ni -7\nn\n");
  EXPECT_FALSE(c.HasSubTag("l"));
  EXPECT_EQ(c.GetSubTagCount(), 6);
  struct Case {
    const char* name;
    int format;
    std::string bytes;
  } cases[] = {
      {"t", ACSFormatText, std::string("abc", 4)},  // the terminator is stored
      {"f", ACSFormatFloat, std::string("\x00\x00\x00\xBF", 4)},
      {"i", ACSFormatInt, std::string("\xF9\xFF\xFF\xFF", 4)},
      {"n", ACSFormatNull, std::string()},
  };
  for (const Case& k : cases) {
    const ACSRawData data = c.GetRawData(k.name);
    EXPECT_EQ(c.GetSubTagFormat(k.name), k.format) << k.name;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.GetData()), data.GetLength()), k.bytes) << k.name;
  }
  EXPECT_EQ(c.GetAsKUID("k", NULLKUID), KUID(1, 2, 3));
  // A value node read from a file takes new bytes, and none, as any other.
  ACSChunkRef node = c.GetChunk()->GetSubTag(Brov::PString("t"));
  node->SetRawData(ACSFormatText, ACSRawData::GetCopy("xy", 3));
  EXPECT_STREQ(Str(c, "t").c_str(), "xy");
  node->SetRawData(ACSFormatNull, ACSRawData());
  EXPECT_EQ(node->GetRawDataLength(), 0);
  EXPECT_EQ(node->GetRawDataPtr(), nullptr);
}

TEST(TagDatabaseFileRead, NamesRepeatedAcrossBlocksAndManyNames) {
  // Many blocks sharing names (in either case), then one block of more distinct names than the
  // reader remembers: every name and value lands where it was written.
  std::string text;
  for (int b = 0; b < 50; ++b) {
    text += "block" + std::to_string(b) + " {\n";
    for (int t = 0; t < 100; ++t) text += (t % 2 ? "Tag" : "tag") + std::to_string(t) + " " + std::to_string(b * 1000 + t) + "\n";
    text += "tag7 -1\n}\n";
  }
  text += "wide {\n";
  for (int t = 0; t < 6000; ++t) text += "w" + std::to_string(t) + " " + std::to_string(t) + "\n";
  text += "}\n";
  TagContainer c = Parse(text);
  ASSERT_EQ(c.GetSubTagCount(), 51);
  for (int b = 0; b < 50; b += 7) {
    TagContainer block = c.GetSubContainer(("block" + std::to_string(b)).c_str());
    ASSERT_EQ(block.GetSubTagCount(), 100) << b;
    EXPECT_EQ(block.GetInt("tag3", 0), b * 1000 + 3);
    EXPECT_STREQ(block.GetSubTagName(0).Text(), "tag0");
    EXPECT_STREQ(block.GetSubTagName(1).Text(), "tag1");
    // The repeated name replaced its first entry and moved to the end.
    EXPECT_EQ(block.GetInt("tag7", 0), -1);
    EXPECT_STREQ(block.GetSubTagName(99).Text(), "tag7");
  }
  TagContainer wide = c.GetSubContainer("wide");
  ASSERT_EQ(wide.GetSubTagCount(), 6000);
  for (int t = 0; t < 6000; t += 997) {
    const std::string name = "w" + std::to_string(t);
    EXPECT_EQ(wide.GetInt(name.c_str(), -1), t);
    EXPECT_EQ(wide.GetSubTagName(t), Brov::PString(name.c_str()));
  }
}

// Repeated names and empty lists at the end of a narrow block and of one wide enough for a
// name index: each acts as it does read one by one.
TEST(TagDatabaseFileRead, RepeatsAndRemovalsInNarrowAndWideBlocks) {
  struct Case {
    const char* tail;
    int count;         // children in the block, as a change to n
    const char* last;  // the last child's name
    int value;         // its value
    bool hasW3;
  };
  const Case cases[] = {
      {"w3 ,\n", -1, "wl", 0, false},            // the list removes w3
      {"w3 ,\nw3 9\n", 0, "w3", 9, true},        // removed, then set again at the end
      {"w0 5\nw0 6\n", 0, "w0", 6, true},        // the last repeat wins and moves to the end
      {"x ,\nw3 ,\nw3 ,\n", -1, "wl", 0, false},  // removing what is not there changes nothing
  };
  for (const int n : {6, 40}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.tail) + " in " + std::to_string(n));
      std::string text = "block {\n";
      for (int t = 0; t < n; ++t) text += "w" + std::to_string(t) + " " + std::to_string(t) + "\n";
      text += std::string(c.tail) + "}\n";
      TagContainer block = Parse(text).GetSubContainer("block");
      ASSERT_EQ(block.GetSubTagCount(), n + c.count);
      const std::string last = std::string(c.last) == "wl" ? "w" + std::to_string(n - 1) : c.last;
      EXPECT_EQ(std::string(block.GetSubTagName(n + c.count - 1).Text()), last);
      EXPECT_EQ(block.GetInt(last.c_str(), -1), std::string(c.last) == "wl" ? n - 1 : c.value);
      EXPECT_EQ(block.HasSubTag("w3"), c.hasW3);
      EXPECT_EQ(block.GetInt("w2", -1), 2);
      EXPECT_STREQ(block.GetSubTagName(2).Text(), std::string(c.tail).rfind("w0", 0) == 0 ? "w3" : "w2");
    }
  }
}

TEST(TagDatabaseFileRead, DeepNestingStopsWithALogLine) {
  std::string text;
  for (int i = 0; i < 100000; ++i) text += "a {\n";
  FerroxTest::LogCapture log;
  TagContainer c = Parse(text);
  int depth = 0;
  for (TagContainer level = c; level.IsValid(); level = level.GetSubContainer("a")) ++depth;
  EXPECT_LE(depth, TagDatabaseFile::kMaxDepth);
  EXPECT_GE(depth, TagDatabaseFile::kMaxDepth - 2);
  bool logged = false;
  for (const auto& m : log.messages()) logged |= m.text.find("TagDatabaseFile::Read>") == 0;
  EXPECT_TRUE(logged);
}

TEST(TagDatabaseFileWrite, Golden) {
  TagContainer c;
  c.SetInt("i", 12);
  TagFloatArray values;
  values.Add(1.5f);
  values.Add(2.0f);
  c.SetFloatArray("f", values);
  c.SetKUID("kuid", KUID(123, 456, 0));
  c.SetKUID("none", NULLKUID);
  c.SetString("quote", "say \"hi\"");
  c.SetString("two", "a\r\nb");
  c.SetString("empty", "");
  c.SetNull("null");
  TagContainer box;
  box.SetInt("x", 1);
  c.SetSubContainer("box", box);
  c.SetInt(std::string(56, 'l').c_str(), 3);
  c.SetInt("Up Case", 4);
  const std::string expected =
      "\xEF\xBB\xBF\r\n"
      "i\t\t\t\t\t\t\t12\r\n"
      "f\t\t\t\t\t\t\t1.5,2\r\n"
      "kuid\t\t\t\t\t\t\t<kuid:123:456>\r\n"
      "none\t\t\t\t\t\t\t<NULL>\r\n"
      "quote\t\t\t\t\t\t\t\"say 'hi'\"\r\n"
      "two\t\t\t\t\t\t\t\"a\r\nb\"\r\n"
      "empty\t\t\t\t\t\t\t\r\n"
      "null\t\t\t\t\t\t\t\r\n"
      "box {\r\n"
      "\tx\t\t\t\t\t\t1\r\n"
      "}\r\n" +
      std::string(56, 'l') + "\t3\r\n" + "up_case\t\t\t\t\t\t\t4\r\n";
  EXPECT_EQ(Print(c), expected);

  // Read back: the quote comes back as an apostrophe, CR LF survives.
  TagContainer back = Parse(expected);
  EXPECT_EQ(Str(back, "quote"), "say 'hi'");
  EXPECT_EQ(Str(back, "two"), "a\r\nb");
  EXPECT_EQ(back.GetAsKUID("kuid", NULLKUID), KUID(123, 456, 0));
  EXPECT_EQ(back.GetSubContainer("box").GetInt("x", 0), 1);
}

// Each name sits after a tag without a value and before another, as a value and as a block:
// what the writer writes reads back to the same tags (names as the writer spells them), and a
// tag whose name would not read back is left out with a false answer, nothing else changed.
TEST(TagDatabaseFileWrite, WhatIsWrittenReadsBackForEveryName) {
  const struct {
    std::string name;
    const char* spelled;  // null: refused; empty: as it stands
  } rows[] = {
      {"{", nullptr},
      {"{c", nullptr},
      {"}", nullptr},
      {"a}b", nullptr},
      {"", nullptr},
      {std::string(512, 'n'), nullptr},
      {std::string(511, 'n'), ""},
      {"a{b", "a{b"},
      {"Mixed Case", "mixed_case"},
      {"\"q\"", "\"q\""},
      {"asset-filename", "asset-filename"},
  };
  for (const auto& row : rows) {
    for (const bool block : {false, true}) {
      SCOPED_TRACE((block ? "block " : "value ") + row.name.substr(0, 16));
      TagContainer c;
      c.Create();
      c.SetString("kind", "scenery");
      c.SetNull("x");
      if (block) {
        TagContainer inner;
        inner.SetString("c", "d.wav");
        c.SetSubContainer(row.name.c_str(), inner);
      } else {
        c.SetString(row.name.c_str(), "c d.wav");
      }
      c.SetString("after", "z");
      Brov::DynamicBuffer buffer;
      TBuffer stream(&buffer, false);
      const bool complete = TagDatabaseFile::Write(c.GetChunk(), stream);
      const std::string text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
      EXPECT_EQ(complete, row.spelled != nullptr);
      const TagContainer back = Parse(text);
      EXPECT_EQ(back.GetSubTagCount(), row.spelled ? 4 : 3);
      EXPECT_EQ(back.GetSubTagFormat("x"), ACSFormatNull);
      EXPECT_EQ(Str(back, "kind"), "scenery");
      EXPECT_EQ(Str(back, "after"), "z");
      EXPECT_EQ(Print(back), text);
      if (!row.spelled || back.GetSubTagCount() != 4) continue;
      const std::string spelled = *row.spelled ? row.spelled : row.name;
      EXPECT_EQ(std::string(back.GetSubTagName(2).Text()), spelled);
      if (block) {
        EXPECT_EQ(Str(back.GetSubContainer(spelled.c_str()), "c"), "d.wav");
      } else {
        EXPECT_EQ(Str(back, spelled.c_str()), "c d.wav");
      }
    }
  }
}

// Siblings whose names the writer spells alike (bytes it writes as '_', letter case) would read
// back as one tag, the others lost: one of them is written, the one a look-up under that
// spelling finds when there is one, else the first, and the others are left out with a false
// answer, as values and as blocks alike.
TEST(TagDatabaseFileWrite, SiblingsSpelledAlikeAreWrittenOnce) {
  const struct {
    std::vector<std::string> names;  // stored in this order with the values "v0", "v1", ...
    const char* spelled;
    size_t kept;  // the one written
  } rows[] = {
      {{"a\x01", "a\x02"}, "a_", 0},
      {{"n\xC3\xA4me", "n\xC3\xB6me"}, "n__me", 0},
      {{"a b", "a\x80" "b"}, "a_b", 0},
      {{"a\x01", "a_"}, "a_", 1},
      {{"a_", "a\x01", "a\x02"}, "a_", 0},
      {{"Kind", "KIND", "kind"}, "kind", 2},
  };
  for (const auto& row : rows) {
    for (const bool block : {false, true}) {
      SCOPED_TRACE(std::string(block ? "block " : "value ") + row.spelled);
      TagContainer c;
      c.Create();
      c.SetString("first", "f");
      for (size_t i = 0; i < row.names.size(); ++i) {
        const std::string value = "v" + std::to_string(i);
        if (block) {
          TagContainer inner;
          inner.SetString("v", value.c_str());
          c.SetSubContainer(row.names[i].c_str(), inner);
        } else {
          c.SetString(row.names[i].c_str(), value.c_str());
        }
      }
      c.SetString("last", "l");
      ASSERT_EQ(c.GetSubTagCount(), static_cast<int>(row.names.size() + 2));
      Brov::DynamicBuffer buffer;
      TBuffer stream(&buffer, false);
      EXPECT_FALSE(TagDatabaseFile::Write(c.GetChunk(), stream));
      const std::string text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
      const TagContainer back = Parse(text);
      ASSERT_EQ(back.GetSubTagCount(), 3);
      EXPECT_STREQ(back.GetSubTagName(1).Text(), row.spelled);
      const std::string kept = "v" + std::to_string(row.kept);
      EXPECT_EQ(block ? Str(back.GetSubContainer(row.spelled), "v") : Str(back, row.spelled), kept);
      EXPECT_EQ(Str(back, "first"), "f");
      EXPECT_EQ(Str(back, "last"), "l");
      EXPECT_EQ(Print(back), text);
      std::vector<int> leftOut;
      for (size_t i = 0; i < row.names.size(); ++i)
        if (i != row.kept) leftOut.push_back(static_cast<int>(i) + 1);
      EXPECT_EQ(TagDatabaseFile::TagsLeftOut(c.GetChunk()), leftOut);
    }
  }
}

// Two names of a file that differ only in bytes the writer spells '_': written back, the file
// holds one of them, and the write says so; a block holding such names fails the write while
// its parent's own tags are all written.
TEST(TagDatabaseFileWrite, AFileWhoseNamesFoldToOneIsNotWrittenWhole) {
  const TagContainer read = Parse("a\x01 \"x\"\r\na\x02 \"y\"\r\n");
  ASSERT_EQ(read.GetSubTagCount(), 2);
  Brov::DynamicBuffer buffer;
  TBuffer stream(&buffer, false);
  EXPECT_FALSE(TagDatabaseFile::Write(read.GetChunk(), stream));
  const TagContainer back = Parse(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()));
  ASSERT_EQ(back.GetSubTagCount(), 1);
  EXPECT_EQ(Str(back, "a_"), "x");

  const TagContainer nested = Parse("box {\r\n\ta\x01 1\r\n\ta\x02 2\r\n}\r\nafter 3\r\n");
  EXPECT_TRUE(TagDatabaseFile::TagsLeftOut(nested.GetChunk()).empty());
  EXPECT_EQ(TagDatabaseFile::TagsLeftOut(nested.GetSubContainer("box").GetChunk()), std::vector<int>{1});
  Brov::DynamicBuffer nestedBuffer;
  TBuffer nestedStream(&nestedBuffer, false);
  EXPECT_FALSE(TagDatabaseFile::Write(nested.GetChunk(), nestedStream));
  // One name that the writer spells otherwise, with no sibling spelled alike, is written.
  EXPECT_TRUE(TagDatabaseFile::TagsLeftOut(Parse("a\x01 1\r\nb 2\r\n").GetChunk()).empty());
}

// A float value, alone or in a list, as a value of the top level and of a block: a finite one
// is written and reads back as the number it was (to the six digits written), while one that
// is infinite or not a number, which would be spelled "1.#INF" and read back as a text that the
// number readers take for 1, is left out with a false answer and the tags around it written.
TEST(TagDatabaseFileWrite, FloatsThatAreNotFiniteAreLeftOut) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  const struct {
    std::vector<float> values;
    const char* spelled;  // null: left out
  } rows[] = {
      {{1e38f}, "1e+038"},
      {{std::numeric_limits<float>::max()}, "3.40282e+038"},
      {{-std::numeric_limits<float>::max()}, "-3.40282e+038"},
      {{std::numeric_limits<float>::denorm_min()}, "1.4013e-045"},
      {{1.5f, 2.0f}, "1.5,2"},
      {{kInf}, nullptr},
      {{-kInf}, nullptr},
      {{kNaN}, nullptr},
      {{-kNaN}, nullptr},
      {{1.5f, kInf, 2.0f}, nullptr},
      {{1.5f, 2.0f, kNaN}, nullptr},
  };
  for (const auto& row : rows) {
    for (const bool block : {false, true}) {
      SCOPED_TRACE(std::string(block ? "block, row " : "value, row ") + std::to_string(&row - rows));
      TagFloatArray values;
      for (const float value : row.values) values.Add(value);
      TagContainer c;
      c.Create();
      c.SetString("first", "f");
      TagContainer holder = c;
      if (block) {
        holder = TagContainer();
        holder.SetInt("i", 1);
        c.SetSubContainer("box", holder);
      }
      holder.SetFloatArray("v", values);
      c.SetString("last", "l");
      Brov::DynamicBuffer buffer;
      TBuffer stream(&buffer, false);
      EXPECT_EQ(TagDatabaseFile::Write(c.GetChunk(), stream), row.spelled != nullptr);
      const std::string text(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
      EXPECT_EQ(text.find('#'), std::string::npos);
      EXPECT_EQ(TagDatabaseFile::TagsLeftOut(holder.GetChunk()), row.spelled ? std::vector<int>{} : std::vector<int>{1});
      const TagContainer back = Parse(text);
      EXPECT_EQ(Str(back, "first"), "f");
      EXPECT_EQ(Str(back, "last"), "l");
      const TagContainer backHolder = block ? back.GetSubContainer("box") : back;
      if (block) {
        EXPECT_EQ(backHolder.GetInt("i", 0), 1);
      }
      if (!row.spelled) {
        EXPECT_FALSE(backHolder.HasSubTag("v"));
        continue;
      }
      EXPECT_EQ(Str(backHolder, "v"), row.spelled);
    }
  }

  // Of two names spelled alike, the one left out for its value does not take the other with it.
  TagContainer alike;
  alike.SetFloat("a", kInf);
  alike.SetFloat("A", 2.5f);
  Brov::DynamicBuffer buffer;
  TBuffer stream(&buffer, false);
  EXPECT_FALSE(TagDatabaseFile::Write(alike.GetChunk(), stream));
  EXPECT_EQ(TagDatabaseFile::TagsLeftOut(alike.GetChunk()), std::vector<int>{0});
  const TagContainer back = Parse(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()));
  ASSERT_EQ(back.GetSubTagCount(), 1);
  EXPECT_EQ(back.GetFloat("a", 0), 2.5f);
}

TEST(TagDatabaseFileWrite, WhichNamesAreWrittenAsThemselves) {
  const struct {
    std::string name;
    bool itself;
  } rows[] = {
      {"kind", true},          {"a{b", true},           {std::string(511, 'n'), true}, {"a\x7F", true},
      {"Kind", false},         {"a\x01", false},        {"a b", false},
      {"n\xC3\xA4me", false},  {"{a", false},           {"a}b", false},
      {"", false},             {std::string(512, 'n'), false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name.substr(0, 16));
    EXPECT_EQ(TagDatabaseFile::WritesAsItself(Brov::PString(row.name.c_str())), row.itself);
  }
  EXPECT_FALSE(TagDatabaseFile::WritesAsItself(Brov::PString()));
}

TEST(TagDatabaseFileWrite, DepthTabsAndEmpty) {
  TagContainer root;
  root.Create();
  TagContainer level = root;
  for (int d = 0; d < 7; ++d) {
    TagContainer next;
    level.SetSubContainer("n", next);
    level = next;
  }
  level.SetInt("v", 1);
  const std::string text = Print(root);
  EXPECT_NE(text.find("\t\t\t\t\t\t\tv\t1\r\n"), std::string::npos);

  TagContainer empty;
  empty.Create();
  EXPECT_EQ(Print(empty), "\xEF\xBB\xBF\r\n");
  EXPECT_EQ(Print(TagContainer()), "");
  EXPECT_STREQ(MakeTagName("A b\x01\x80z").Text(), "a_b__z");
}

}  // namespace
