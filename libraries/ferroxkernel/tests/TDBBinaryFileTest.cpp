#include "tags/TDBBinaryFile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "CheckCapture.h"
#include "ChosenNames.h"
#include "KernelTestSupport.h"
#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "platform/CodePage.h"
#include "tags/ACSConvert.h"
#include "tags/TDBContainerTag.h"
#include "tags/TagContainer.h"
#include "tags/TagDatabaseFile.h"

namespace {

using Bytes = std::string;

Bytes U32(uint32_t v) { return Bytes(reinterpret_cast<const char*>(&v), 4); }

Bytes Record(const Bytes& name, uint8_t type, const Bytes& data) {
  Bytes body;
  if (name.empty()) {
    body += '\0';
  } else {
    body += static_cast<char>(name.size() + 1);
    body += name;
    body += '\0';
  }
  body += static_cast<char>(type);
  body += data;
  return U32(static_cast<uint32_t>(body.size())) + body;
}

Bytes File(const Bytes& payload, int32_t version = 1) {
  return "ACS$" + U32(static_cast<uint32_t>(version)) + U32(0) + U32(static_cast<uint32_t>(payload.size())) + payload;
}

Bytes Write(const TagContainer& c, bool* complete = nullptr) {
  Brov::DynamicBuffer buffer;
  TBuffer stream(&buffer, false);
  const bool done = TDBBinaryFile::WriteContainer(c.GetChunk(), stream);
  if (complete) *complete = done;
  return Bytes(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize());
}

// Loads bytes as a binary file; the handle keeps the file alive through its views.
TagContainer Load(const Bytes& bytes, bool* loaded = nullptr) {
  Brov::DynamicBuffer buffer;
  TBuffer stream(&buffer, false);
  stream.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  stream.Seek(0, 0);
  auto* file = new TDBBinaryFile();
  file->Read(stream);
  if (loaded) *loaded = file->IsLoaded();
  ACSChunkRef root = file->GetRoot();
  file->Release();
  TagContainer c;
  if (!ACSChunk::IsNull(root.Get())) c.SetChunk(root);
  return c;
}

TEST(TDBBinaryFileWrite, LayoutOfOneInt) {
  TagContainer c;
  c.SetInt("a", 5);
  const Bytes file = Write(c);
  EXPECT_EQ(file, File(Bytes("\x08\0\0\0\x02" "a\0\x01\x05\0\0\0", 12)));
  TagContainer empty;
  EXPECT_EQ(Write(empty), File(""));
}

TEST(TDBBinaryFileRead, AnEmptyContainerRoundTripsAndAPayloadTooShortForOneIsRefused) {
  TagContainer empty;
  empty.Create();
  ASSERT_EQ(Write(empty), File(""));
  const struct {
    const char* label;
    Bytes payload;
    bool loaded;
  } rows[] = {
      {"empty, as written", "", true},
      {"one byte", Bytes("\x01", 1), false},
      {"five zero bytes", Bytes(5, '\0'), false},
      {"smallest record: unnamed, null", U32(2) + Bytes("\0\x05", 2), true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    bool loaded = !row.loaded;
    const TagContainer back = Load(File(row.payload), &loaded);
    EXPECT_EQ(loaded, row.loaded);
    EXPECT_EQ(back.IsValid(), row.loaded);
  }
  const TagContainer back = Load(File(""));
  ASSERT_TRUE(back.IsValid());
  EXPECT_EQ(back.GetSubTagCount(), 0);
  EXPECT_EQ(back.GetChunk()->GetFormat(), ACSFormatSoup);
  // A size below zero still loads nothing.
  bool loaded = true;
  Load("ACS$" + U32(1) + U32(0) + U32(0xFFFFFFFFu), &loaded);
  EXPECT_FALSE(loaded);
}

TEST(TDBBinaryFileWrite, NamesTypesAndRoundTrip) {
  TagContainer c;
  c.SetInt(std::string(254, 'n').c_str(), 1);
  TagContainer box;
  box.SetInt(std::string(255, 'x').c_str(), 2);
  TagContainer under;
  under.SetInt("deep", 3);
  box.SetSubContainer(std::string(300, 'y').c_str(), under);
  box.SetInt("kept", 4);
  c.SetSubContainer("box", box);
  c.SetString("", "unnamed");
  c.GetChunk()->InsertSubTag("user", c.GetChunk()->CreateChunk(9, ACSRawData::GetCopy("abc", 3)));
  c.SetKUID("k", KUID(1, 2, 3));
  c.SetFloat("f", 1.5f);
  c.SetString("t", "text");
  c.SetRawWord("r", 0xDEADBEEF);
  bool complete = true;
  const Bytes file = Write(c, &complete);
  EXPECT_FALSE(complete);
  EXPECT_NE(file.find(Bytes("\x05user\0\x05" "abc", 10)), Bytes::npos);

  TagContainer back = Load(file);
  EXPECT_EQ(back.GetInt(std::string(254, 'n').c_str(), 0), 1);
  TagContainer backBox = back.GetSubContainer("box");
  ASSERT_TRUE(backBox.IsValid());
  EXPECT_EQ(backBox.GetSubTagCount(), 1);
  EXPECT_EQ(backBox.GetInt("kept", 0), 4);
  EXPECT_STREQ(back.GetString("").Text(), "unnamed");
  EXPECT_EQ(back.GetSubTagFormat("user"), ACSFormatNull);
  EXPECT_FALSE(back.HasSubTag("user"));
  EXPECT_EQ(back.GetAsKUID("k", NULLKUID), KUID(1, 2, 3));
  EXPECT_EQ(back.GetFloat("f", 0), 1.5f);
  EXPECT_STREQ(back.GetString("t").Text(), "text");
  EXPECT_EQ(back.GetRawWord("r"), 0xDEADBEEFu);
}

TEST(TDBBinaryFileRead, VersionsAndCodePage) {
  const Bytes payload = Record("t", 3, Bytes("caf\xE9\0", 5));
  EXPECT_FALSE(Load(File(payload, 2)).IsValid());
  ASSERT_TRUE(platform::SetCodePage(1252));
  EXPECT_STREQ(Load(File(payload, 0)).GetString("t").Text(), "caf\xC3\xA9");
  EXPECT_STREQ(Load(File(payload, 1)).GetString("t").Text(), "caf\xE9");
}

TEST(TDBBinaryFileRead, StructureIsChecked) {
  const Bytes good = Record("a", 1, U32(5)) + Record("b", 1, U32(6));
  struct Case {
    const char* what;
    Bytes payload;
    bool accepted;
  } cases[] = {
      {"good", good, true},
      // Fewer bytes than the smallest record after the last one are damage, at any level.
      {"trailing 5", good + Bytes(5, '\x01'), false},
      {"trailing 1", good + Bytes(1, '\x01'), false},
      {"trailing 5 zero bytes", good + Bytes(5, '\0'), false},
      {"empty nested container", Record("box", 0, "") + good, true},
      {"nested container of 1 byte", Record("box", 0, Bytes(1, '\0')) + good, false},
      {"nested container of 5 bytes", Record("box", 0, Bytes(5, '\x01')) + good, false},
      {"nested container with 3 stray bytes", Record("box", 0, good + Bytes(3, '\0')), false},
      {"nested container holding records", Record("box", 0, good) + good, true},
      {"stray bytes two levels down", Record("a", 0, Record("b", 0, Record("v", 1, U32(1)) + "xy")), false},
      {"truncated record", good.substr(0, good.size() - 2), false},
      {"size past the end", U32(200) + good.substr(4), false},
      {"size below name", U32(2) + Bytes("\x05" "abcd\0\x01", 7), false},
      {"container too short", U32(1) + Bytes("\x00\x00", 2) + Bytes(4, '\0'), false},
      {"name past the end", U32(3) + Bytes("\xF0\x01\x02", 3), false},
  };
  for (const Case& c : cases) {
    bool loaded = false;
    Load(File(c.payload), &loaded);
    EXPECT_EQ(loaded, c.accepted) << c.what;
  }
  // A header that claims far more than the stream holds is refused before allocating.
  FerroxTest::LogCapture log;
  bool loaded = true;
  Load("ACS$" + U32(1) + U32(0) + U32(1u << 30) + U32(0), &loaded);
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(log.messages().empty());
}

TEST(TDBBinaryFileRead, CraftedRecordsStayInBounds) {
  // A name without its zero within L bytes is cut at L; name length 0 is the empty name.
  TagContainer c = Load(File(Record("", 1, U32(7)) + U32(8) + Bytes("\x02xy\x01", 4) + U32(9)));
  EXPECT_EQ(c.GetInt("", 0), 7);
  EXPECT_EQ(c.GetInt("xy", 0), 9);
  // A text record without its zero is read no further than its length.
  TagContainer t = Load(File(Record("t", 3, "abc") + Record("u", 1, U32(1))));
  EXPECT_STREQ(t.GetString("t").Text(), "abc");
  // A 3-byte KUID converts to nothing: the default answers.
  TagContainer k = Load(File(Record("k", 13, "abc")));
  EXPECT_EQ(k.GetAsKUID("k", KUID(1, 2, 3)), KUID(1, 2, 3));
  EXPECT_EQ(k.GetString("k").Length(), 0u);
}

TEST(TDBBinaryFileRead, PaddedRawRecords) {
  // The first record's data starts at payload offset 8 and needs 8 bytes of padding; the
  // second's starts at 28 and needs 4, as many as it holds.
  TagContainer c = Load(File(Record("a", 12, Bytes(8, 'p') + "DATA") + Record("b", 12, Bytes(4, 'p'))));
  ACSRawData a = c.GetRawData("a");
  ASSERT_EQ(a.GetLength(), 4u);
  EXPECT_EQ(Bytes(reinterpret_cast<const char*>(a.GetData()), 4), "DATA");
  EXPECT_EQ(c.GetSubTagFormat("b"), ACSFormatRaw);
  EXPECT_EQ(c.GetRawData("b").GetLength(), 0u);
}

TEST(TDBBinaryFileRead, DeepNestingIsRejected) {
  Bytes inner = Record("v", 1, U32(1));
  for (int i = 0; i < 10000; ++i) inner = Record("a", 0, inner);
  bool loaded = true;
  Load(File(inner), &loaded);
  EXPECT_FALSE(loaded);
  Bytes shallow = Record("v", 1, U32(1));
  for (int i = 0; i < 100; ++i) shallow = Record("a", 0, shallow);
  Load(File(shallow), &loaded);
  EXPECT_TRUE(loaded);
}

TEST(TDBBinaryFileRead, FileContentsDoNotTripChecks) {
  CheckCapture checks;
  FerroxTest::LogCapture log;
  TagContainer c = Load(File(Record("f", 2, "abc") + Record("Upper", 1, U32(1))));
  TagContainer copy;
  copy.CopyFrom(c);
  EXPECT_EQ(copy.GetSubTagCount(), 2);
  EXPECT_TRUE(checks.checks.empty());
  EXPECT_FALSE(log.messages().empty());
}

TEST(TDBBinaryOverlay, RemoveInsertAndWrite) {
  TagContainer c = Load(File(Record("a", 1, U32(1)) + Record("a", 1, U32(2)) + Record("b", 1, U32(3))));
  ASSERT_TRUE(c.IsValid());
  EXPECT_FALSE(c.IsModified());
  EXPECT_EQ(c.GetInt("a", 0), 1);
  c.RemoveSubTag("a");
  EXPECT_TRUE(c.IsModified());
  EXPECT_EQ(c.GetInt("a", 0), 2);
  EXPECT_EQ(c.GetSubTagCount(), 2);

  // Inserting under a name the raw data holds leaves the raw child first.
  c.GetChunk()->InsertSubTag("b", c.GetChunk()->CreateChunk(ACSFormatInt, ACSRawData::GetCopy("\x09\0\0\0", 4)));
  EXPECT_EQ(c.GetInt("b", 0), 3);
  EXPECT_EQ(c.GetSubTagCount(), 3);
  EXPECT_STREQ(c.GetSubTagName(2).Text(), "b");

  // Setters replace through the overlay; the file written equals the in-memory tree's.
  c.SetInt("a", 20);
  c.SetString("new", "x");
  TagContainer memory;
  memory.CopyFrom(c);
  EXPECT_EQ(Write(c), Write(memory));
  TagContainer back = Load(Write(c));
  EXPECT_EQ(back.GetInt("a", 0), 20);
  EXPECT_STREQ(back.GetString("new").Text(), "x");
}

// A version-0 text is answered as a converted copy; replacing it must still hide the raw
// record, in lookups and in the file written.
TEST(TDBBinaryOverlay, ReplacesConvertedTextsOfVersionZero) {
  ASSERT_TRUE(platform::SetCodePage(1252));
  TagContainer c = Load(File(Record("t", 3, Bytes("caf\xE9\0", 5)) + Record("u", 3, Bytes("old\0", 4)), 0));
  ASSERT_TRUE(c.IsValid());
  EXPECT_STREQ(c.GetString("t").Text(), "caf\xC3\xA9");
  c.SetString("t", "new");
  c.SetString("u", "caf\xC3\xA9");
  EXPECT_STREQ(c.GetString("t").Text(), "new");
  EXPECT_STREQ(c.GetString("u").Text(), "caf\xC3\xA9");
  EXPECT_EQ(c.GetSubTagCount(), 2);
  c.RemoveSubTag("t");
  EXPECT_FALSE(c.HasSubTag("t"));
  EXPECT_EQ(c.GetSubTagCount(), 1);

  TagContainer back = Load(Write(c));
  EXPECT_EQ(back.GetSubTagCount(), 1);
  EXPECT_FALSE(back.HasSubTag("t"));
  EXPECT_STREQ(back.GetString("u").Text(), "caf\xC3\xA9");
}

// A wide block of a loaded file (it keeps a record index) answers as its in-memory copy does,
// also after removals through the overlay; both writers write duplicate names with their own
// values, in order.
TEST(TDBBinaryOverlay, WideBlocksAnswerAsTheirCopy) {
  for (const int width : {6, 100}) {
    SCOPED_TRACE(width);
    Bytes payload;
    for (int i = 0; i < width; ++i) payload += Record("k" + std::to_string(i % (width / 3)), 1, U32(static_cast<uint32_t>(i)));
    TagContainer view = Load(File(payload));
    ASSERT_TRUE(view.IsValid());
    const auto same = [&](const char* step) {
      SCOPED_TRACE(step);
      TagContainer copy;
      copy.CopyFrom(view);
      ASSERT_EQ(view.GetSubTagCount(), copy.GetSubTagCount());
      for (int i = 0; i < view.GetSubTagCount(); ++i) {
        const Brov::PString name = view.GetSubTagName(i);
        EXPECT_EQ(name, Brov::PString(copy.GetSubTagName(i).Text()));
        EXPECT_EQ(view.GetInt(name, -1), copy.GetInt(name.Text(), -2)) << name.Text();
        EXPECT_EQ(view.GetSubTagIndex(name), copy.GetSubTagIndex(name.Text()));
      }
      EXPECT_FALSE(view.HasSubTag("absent"));
      EXPECT_EQ(Write(view), Write(copy));
    };
    same("loaded");
    EXPECT_EQ(view.GetInt("k0", -1), 0);
    EXPECT_STREQ(view.GetSubTagName(0).Text(), "k0");  // the record last named by position...
    view.RemoveSubTag("k0");  // ...is removed: the next record of that name comes forward
    EXPECT_EQ(view.GetInt("k0", -1), width / 3);
    view.RemoveChunk(view.GetChunk()->GetSubTagAt(view.GetSubTagCount() - 1).Get());
    view.SetInt("k1", 500);
    same("changed");
    EXPECT_EQ(view.GetInt("k1", -1), width / 3 + 1);  // a later record of k1 still comes first

    Brov::DynamicBuffer text;
    TBuffer stream(&text, false);
    TagDatabaseFile::Write(view.GetChunk(), stream);
    const std::string written(reinterpret_cast<const char*>(text.GetData()), text.GetSize());
    EXPECT_NE(written.find("500"), std::string::npos);
    EXPECT_NE(written.find(std::to_string(width / 3 + 1)), std::string::npos);
  }
}

// A wide block whose names all had one slot under the block's former fixed name hash (its low
// bits) is read with its names spread over the table: no look-up walks a long run of slots,
// and each name still finds its own record, also through a name interned from the file.
TEST(TDBBinaryFileRead, NamesChosenAgainstAFixedHashStaySpread) {
  constexpr size_t kNames = 2000;  // the table has 4096 slots: the low 12 bits
  const std::vector<std::string> names = chosen_names::Sharing(
      kNames, "tag-", [](const char* name, size_t n) { return chosen_names::FixedBlockNameHash(name, n) & 4095; });
  ASSERT_EQ(names.size(), kNames);
  Bytes payload;
  for (size_t i = 0; i < kNames; ++i) payload += Record(names[i], 1, U32(static_cast<uint32_t>(i)));
  TagContainer view = Load(File(payload));
  ASSERT_TRUE(view.IsValid());
  const auto* block = dynamic_cast<const TDBBinarySoup*>(view.GetChunk().Get());
  ASSERT_NE(block, nullptr);
  EXPECT_LT(block->LongestNameProbe(), 64u) << "under the fixed hash the last name would pass " << kNames - 1 << " slots";
  for (size_t i = 0; i < kNames; ++i) {
    const Brov::PString name = view.GetSubTagName(static_cast<int>(i));  // interned in batches
    ASSERT_STREQ(name.Text(), names[i].c_str());
    EXPECT_EQ(view.GetInt(name, -1), static_cast<int>(i));
  }
  EXPECT_FALSE(view.HasSubTag("tag-absent"));
}

// A tag with no bytes of its own (an empty container, an empty text, a null) whose record ends
// its block, so that its data starts where the block ends: set again, or taken out, through the
// container read from the file, it is replaced, never doubled, whether it ends the file or the
// record of its block is followed by another.
TEST(TDBBinaryOverlay, AnEmptyTagThatEndsItsBlockIsReplacedNotDoubled) {
  const Bytes one = Record("a", 1, U32(1));
  const struct Case {
    const char* what;
    Bytes payload;
    const char* block;  // the block holding "e", or "" for the root
  } cases[] = {
      {"an empty container ending the file", one + Record("e", 0, ""), ""},
      {"an empty text ending the file", one + Record("e", 3, ""), ""},
      {"a null ending the file", one + Record("e", 5, ""), ""},
      {"an empty container ending a block that ends the file", Record("box", 0, one + Record("e", 0, "")), "box"},
      {"an empty container ending a block that another follows",
       Record("box", 0, one + Record("e", 0, "")) + Record("z", 1, U32(9)), "box"},
      {"an empty container in the middle", Record("e", 0, "") + one, ""},
  };
  // The tags of the block named "e".
  const auto named = [](const TagContainer& block) {
    int n = 0;
    for (int i = 0; i < block.GetSubTagCount(); ++i) n += block.GetSubTagName(i) == "e";
    return n;
  };
  const auto holder = [](const TagContainer& root, const char* block) {
    return *block ? root.GetSubContainer(block) : root;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* change : {"container", "text", "removal"}) {
      SCOPED_TRACE(change);
      TagContainer root = Load(File(c.payload));
      ASSERT_TRUE(root.IsValid());
      TagContainer block = holder(root, c.block);
      ASSERT_EQ(named(block), 1);
      const int count = block.GetSubTagCount();
      if (std::strcmp(change, "container") == 0) {
        TagContainer fresh;
        fresh.SetInt("x", 7);
        block.SetSubContainer("e", fresh);
      } else if (std::strcmp(change, "text") == 0) {
        block.SetString("e", "set");
      } else {
        block.RemoveSubTag("e");
      }
      const bool removed = std::strcmp(change, "removal") == 0;
      for (const TagContainer& seen : {block, holder(Load(Write(root)), c.block)}) {
        EXPECT_EQ(named(seen), removed ? 0 : 1);
        EXPECT_EQ(seen.GetSubTagCount(), removed ? count - 1 : count);
        EXPECT_EQ(seen.GetInt("a", 0), 1);
        if (std::strcmp(change, "container") == 0) {
          EXPECT_EQ(seen.GetSubContainer("e").GetInt("x", 0), 7);
        } else if (std::strcmp(change, "text") == 0) {
          EXPECT_STREQ(seen.GetString("e").Text(), "set");
        }
      }
    }
  }
}

// The entry at a path of names ("a/box"), written as the one tag of a file: its name, type and
// bytes as the file holds them.
Bytes EntryBytes(const TagContainer& c, const std::string& path) {
  TagContainer parent = c;
  size_t start = 0;
  for (size_t slash; (slash = path.find('/', start)) != std::string::npos; start = slash + 1)
    parent = parent.GetSubContainer(path.substr(start, slash - start).c_str());
  const ACSChunkRef entry = parent.GetChunk() ? parent.GetChunk()->GetSubTag(path.substr(start).c_str()) : ACSChunkRef();
  if (ACSChunk::IsNull(entry.Get())) return "missing";
  TagContainer holder;
  holder.Create(false);
  holder.GetChunk()->InsertSubTag("e", entry);
  return Write(holder);
}

// Whatever is set in a file read in, the file's record of changes holds nothing that keeps the
// file alive: once the last handle goes, the file is freed. A block or value of the file set in
// it again (itself, inside an in-memory block, or as bytes shared with it) is held as a copy
// that reads, and writes, the same as the original.
TEST(TDBBinaryOverlay, WhatIsSetFromTheFileItselfLeavesItToBeFreed) {
  ASSERT_TRUE(platform::SetCodePage(1252));
  const Bytes box = Record("box", 0, Record("w", 1, U32(9)));
  const Bytes payload = Record("a", 0, Record("v", 1, U32(7)) + Record("s", 3, Bytes("text\0", 5)) + box) +
                        Record("t", 3, Bytes("caf\xE9\0", 5));
  const auto viewOf = [](TagContainer& c, const char* name) { return c.GetChunk()->GetSubTag(name); };
  const struct Case {
    const char* label;
    int32_t version;
    std::function<void(TagContainer&)> set;
    const char* from;    // what is set
    const char* copied;  // where it lands
  } cases[] = {
      {"a block under another name", 1,
       [](TagContainer& c) {
         TagContainer a = c.GetSubContainer("a");
         c.SetSubContainer("b", a);
       },
       "a", "b"},
      {"a block into itself", 1,
       [](TagContainer& c) {
         TagContainer a = c.GetSubContainer("a");
         a.SetSubContainer("again", a);
       },
       "a", "a/again"},
      {"a block inside an in-memory block", 1,
       [](TagContainer& c) {
         TagContainer table;
         table.Create(false);
         TagContainer inner = c.GetSubContainer("a").GetSubContainer("box");
         table.SetSubContainer("x", inner);
         c.SetSubContainer("table", table);
       },
       "a/box", "table/x"},
      {"a copy sharing the file's bytes", 1,
       [](TagContainer& c) {
         TagContainer copy;
         copy.CopyFrom(c.GetSubContainer("a"));
         c.SetSubContainer("b", copy);
       },
       "a", "b"},
      {"a value", 1, [&](TagContainer& c) { c.GetChunk()->InsertSubTag("u", viewOf(c, "t")); }, "t", "u"},
      {"a value sharing the file's bytes", 1,
       [&](TagContainer& c) {
         c.GetChunk()->InsertSubTag("u", c.GetChunk()->CreateChunk(ACSFormatText, ACSRawData::FromChunk(viewOf(c, "t"))));
       },
       "t", "u"},
      // A text of a version-0 file is answered as a converted copy: its bytes lie outside the
      // file's, and it keeps the file alive all the same.
      {"a converted text", 0, [&](TagContainer& c) { c.GetChunk()->InsertSubTag("u", viewOf(c, "t")); }, "t", "u"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    TDBBinaryFile* file = nullptr;
    {
      TagContainer c = Load(File(payload, k.version));
      const auto* root = dynamic_cast<const TDBBinarySoup*>(c.GetChunk().Get());
      ASSERT_TRUE(root);
      file = root->GetFile();
      file->AddReference();
      const Bytes original = EntryBytes(c, k.from);
      ASSERT_NE(original, "missing");
      k.set(c);
      TagContainer back = Load(Write(c));
      // The original stays as it was, unless the copy went into it.
      const bool inside = std::string(k.copied).rfind(std::string(k.from) + "/", 0) == 0;
      for (const TagContainer* seen : {&c, &back}) {
        SCOPED_TRACE(seen == &c ? "set" : "read back");
        EXPECT_EQ(EntryBytes(*seen, k.copied), original);
        if (!inside) {
          EXPECT_EQ(EntryBytes(*seen, k.from), original);
        }
      }
    }
    // Only the reference taken above is left.
    EXPECT_EQ(file->GetReferenceCount(), 1);
    file->Release();
  }

  // A block that holds nothing of the file is set itself: changes made to it later are the file's.
  TDBBinaryFile* file = nullptr;
  {
    TagContainer c = Load(File(payload));
    file = dynamic_cast<const TDBBinarySoup*>(c.GetChunk().Get())->GetFile();
    file->AddReference();
    TagContainer fresh;
    fresh.Create(false);
    c.SetSubContainer("n", fresh);
    fresh.SetInt("k", 5);
    EXPECT_EQ(c.GetSubContainer("n").GetInt("k", 0), 5);
    EXPECT_EQ(Load(Write(c)).GetSubContainer("n").GetInt("k", 0), 5);
  }
  EXPECT_EQ(file->GetReferenceCount(), 1);
  file->Release();
}

// An in-memory block in a file's record of changes never comes to keep a file alive: not when it
// takes a view of that file (or a value sharing its bytes) after it was set, nor when it, or the
// record of changes itself, takes a view of another file that holds one of the first in turn.
// Both files are freed with their last handles, and what was set reads, and writes, the same as
// its original.
TEST(TDBBinaryOverlay, NoOverlayKeepsAFileAliveThroughABlockOrAnotherFile) {
  const auto payload = [](uint32_t k) {
    const std::string text = "text " + std::to_string(k);
    return Record("a", 0, Record("v", 1, U32(k)) + Record("box", 0, Record("w", 1, U32(k + 1)))) +
           Record("t", 3, Bytes(text.c_str(), text.size() + 1));
  };
  const auto fresh = [] {
    TagContainer block;
    block.Create(false);
    return block;
  };
  struct Landing {
    int into;          // 0: the first file, 1: the second
    const char* path;  // where the copy lands
    int from;
    const char* original;
  };
  const struct Case {
    const char* label;
    std::function<void(TagContainer&, TagContainer&)> set;
    std::vector<Landing> landings;
  } cases[] = {
      {"a block set, then given a block of its file",
       [&](TagContainer& a, TagContainer&) {
         TagContainer n = fresh();
         a.SetSubContainer("n", n);
         TagContainer from = a.GetSubContainer("a");
         n.SetSubContainer("x", from);
       },
       {{0, "n/x", 0, "a"}}},
      {"a block set, then a block inside it given a block of its file",
       [&](TagContainer& a, TagContainer&) {
         TagContainer n = fresh();
         TagContainer inner = fresh();
         n.SetSubContainer("inner", inner);
         a.SetSubContainer("n", n);
         TagContainer from = a.GetSubContainer("a").GetSubContainer("box");
         inner.SetSubContainer("x", from);
       },
       {{0, "n/inner/x", 0, "a/box"}}},
      {"a block set, then given a value of its file and one sharing its bytes",
       [&](TagContainer& a, TagContainer&) {
         TagContainer n = fresh();
         a.SetSubContainer("n", n);
         const ACSChunkRef t = a.GetChunk()->GetSubTag("t");
         n.GetChunk()->InsertSubTag("u", t);
         n.SetRawData("r", ACSRawData::FromChunk(t));
       },
       {{0, "n/u", 0, "t"}}},
      {"two files each given a block of the other",
       [&](TagContainer& a, TagContainer& b) {
         TagContainer fromB = b.GetSubContainer("a");
         a.SetSubContainer("b", fromB);
         TagContainer fromA = a.GetSubContainer("a");
         b.SetSubContainer("b", fromA);
       },
       {{0, "b", 1, "a"}, {1, "b", 0, "a"}}},
      {"two files each given a value of the other",
       [&](TagContainer& a, TagContainer& b) {
         a.GetChunk()->InsertSubTag("u", b.GetChunk()->GetSubTag("t"));
         b.GetChunk()->InsertSubTag("u", a.GetChunk()->GetSubTag("t"));
       },
       {{0, "u", 1, "t"}, {1, "u", 0, "t"}}},
      {"a ring through in-memory blocks, given their views before and after they are set",
       [&](TagContainer& a, TagContainer& b) {
         TagContainer m = fresh();
         a.SetSubContainer("m", m);
         TagContainer fromB = b.GetSubContainer("a");
         m.SetSubContainer("x", fromB);
         TagContainer n = fresh();
         TagContainer fromA = a.GetSubContainer("a").GetSubContainer("box");
         n.SetSubContainer("x", fromA);
         b.SetSubContainer("n", n);
       },
       {{0, "m/x", 1, "a"}, {1, "n/x", 0, "a/box"}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    TDBBinaryFile* files[2] = {};
    {
      TagContainer c[2] = {Load(File(payload(7))), Load(File(payload(70)))};
      for (int i = 0; i < 2; ++i) {
        const auto* root = dynamic_cast<const TDBBinarySoup*>(c[i].GetChunk().Get());
        ASSERT_TRUE(root);
        files[i] = root->GetFile();
        files[i]->AddReference();
      }
      std::vector<Bytes> originals;
      for (const Landing& l : k.landings) originals.push_back(EntryBytes(c[l.from], l.original));
      k.set(c[0], c[1]);
      TagContainer back[2] = {Load(Write(c[0])), Load(Write(c[1]))};
      for (size_t i = 0; i < k.landings.size(); ++i) {
        const Landing& l = k.landings[i];
        SCOPED_TRACE(l.path);
        ASSERT_NE(originals[i], "missing");
        EXPECT_EQ(EntryBytes(c[l.into], l.path), originals[i]);
        EXPECT_EQ(EntryBytes(back[l.into], l.path), originals[i]);
        EXPECT_EQ(EntryBytes(c[l.from], l.original), originals[i]);
      }
    }
    // Only the references taken above are left.
    EXPECT_EQ(files[0]->GetReferenceCount(), 1);
    EXPECT_EQ(files[1]->GetReferenceCount(), 1);
    for (TDBBinaryFile* file : files) file->Release();
  }
}

// A value already held by a file's record of changes (set there itself, or inside an in-memory
// block set there) never comes to keep a file alive when it is given bytes later: of a view of
// its own file or of another, or of a value sharing them, through SetRawData or CopyChunk. It
// takes a copy, which reads and writes the same as the original; the files are freed with their
// last handles.
TEST(TDBBinaryOverlay, AValueInTheOverlayCopiesTheFileBytesItIsGivenLater) {
  const auto payload = [](uint32_t k) {
    const std::string text = "text " + std::to_string(k);
    return Record("a", 0, Record("v", 1, U32(k))) + Record("t", 3, Bytes(text.c_str(), text.size() + 1));
  };
  const auto value = [] { return ACSChunkRef::Adopt(new TDBDataTag()); };
  const auto viewOf = [](TagContainer& c, const char* name) { return c.GetChunk()->GetSubTag(name); };
  // A fresh value holds nothing of a file: the record of changes holds it itself.
  const auto setIn = [](TagContainer& c, const char* name, const ACSChunkRef& chunk) {
    c.GetChunk()->InsertSubTag(name, chunk);
    return chunk;
  };
  const struct Case {
    const char* label;
    // Sets a value in the first file's record of changes and gives it bytes later; answers
    // the value as held there.
    std::function<ACSChunkRef(TagContainer&, TagContainer&)> set;
    const char* path;  // where the value is, in the first file
    int from;          // the file whose "t" it took
  } cases[] = {
      {"set in the file, then given its own view's bytes", [&](TagContainer& a, TagContainer&) {
         ACSChunkRef u = setIn(a, "u", value());
         const ACSChunkRef t = viewOf(a, "t");
         u->SetRawData(t->GetFormat(), ACSRawData::FromChunk(t));
         return u;
       }, "u", 0},
      {"inside a block set in the file, then copied from its view", [&](TagContainer& a, TagContainer&) {
         TagContainer n;
         n.Create(false);
         const ACSChunkRef u = value();
         n.GetChunk()->InsertSubTag("u", u);
         a.SetSubContainer("n", n);
         CopyChunk(u, viewOf(a, "t"));
         return u;
       }, "n/u", 0},
      {"set in the file, then copied from another file's view", [&](TagContainer& a, TagContainer& b) {
         ACSChunkRef u = setIn(a, "u", value());
         CopyChunk(u, viewOf(b, "t"));
         return u;
       }, "u", 1},
      {"set in the file, then given a value that shares its view's bytes", [&](TagContainer& a, TagContainer&) {
         ACSChunkRef u = setIn(a, "u", value());
         const ACSChunkRef t = viewOf(a, "t");
         const ACSChunkRef sharing = a.GetChunk()->CreateChunk(t->GetFormat(), ACSRawData::FromChunk(t));
         u->SetRawData(t->GetFormat(), ACSRawData::FromChunk(sharing));
         return u;
       }, "u", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    TDBBinaryFile* files[2] = {};
    {
      TagContainer c[2] = {Load(File(payload(7))), Load(File(payload(70)))};
      for (int i = 0; i < 2; ++i) {
        const auto* root = dynamic_cast<const TDBBinarySoup*>(c[i].GetChunk().Get());
        ASSERT_TRUE(root);
        files[i] = root->GetFile();
        files[i]->AddReference();
      }
      const Bytes original = EntryBytes(c[k.from], "t");
      ASSERT_NE(original, "missing");
      const ACSChunkRef u = k.set(c[0], c[1]);
      EXPECT_FALSE(TDBBinaryFile::HoldsAFile(*u));
      EXPECT_EQ(EntryBytes(c[0], k.path), original);
      EXPECT_EQ(EntryBytes(Load(Write(c[0])), k.path), original);
    }
    // Only the references taken above are left.
    EXPECT_EQ(files[0]->GetReferenceCount(), 1);
    EXPECT_EQ(files[1]->GetReferenceCount(), 1);
    for (TDBBinaryFile* file : files) file->Release();
  }
}

TEST(TDBBinaryOverlay, CopyChunkSharesTheLoadedBytes) {
  TagContainer copy;
  const uint8_t* viewed = nullptr;
  {
    TagContainer c = Load(File(Record("box", 0, Record("v", 1, U32(42)))));
    viewed = c.GetSubContainer("box").GetChunk()->GetSubTag("v")->GetRawDataPtr();
    copy.CopyFrom(c);
  }
  ACSChunkRef leaf = copy.GetSubContainer("box").GetChunk()->GetSubTag("v");
  EXPECT_EQ(leaf->GetRawDataPtr(), viewed);
  EXPECT_EQ(copy.GetSubContainer("box").GetInt("v", 0), 42);
}

}  // namespace
