#include "brov/base/PString.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ChosenNames.h"
#include "brov/base/KeyedHash.h"

using Brov::PString;
using Brov::PStringCache;
using Node = PStringCache::Node;

namespace {

const unsigned char* U(const char* s) { return reinterpret_cast<const unsigned char*>(s); }

std::string TextOf(const PString& p) { return p.Text() ? std::string(p.Text(), p.Length()) : std::string("<null>"); }

}  // namespace

// A text is found from its home slot (the hash's top bits) on, with no free slot between.
TEST(PStringCache, SlotOfANewText) {
  ASSERT_NE(PString::cache, nullptr);
  const PStringCache& table = *PString::cache;
  const unsigned count = table.SlotCount();
  EXPECT_EQ(count & (count - 1), 0u) << "a power of two";
  PString text("SlotOfANewText");
  const uint32_t hash = PStringCache::Hash(U("SlotOfANewText"), 14);
  EXPECT_EQ(text.GetNode()->hash, hash);
  unsigned i = table.HomeOf(hash);
  EXPECT_EQ(i, hash >> (32 - std::countr_zero(table.SlotCount())));
  while (table.GetSlot(i).node && table.GetSlot(i).node != text.GetNode()) i = (i + 1) & (table.SlotCount() - 1);
  EXPECT_EQ(table.GetSlot(i).node, text.GetNode());
  EXPECT_EQ(table.GetSlot(i).hash, hash);
}

// Every byte counts in the hash (names often differ only at their start or in one digit), and
// texts whose hashes meet are still told apart.
TEST(PStringCache, WholeTextsAreHashedAndStayApart) {
  const char* a = "first-prefix/shared-tail-1234567";
  const char* b = "other-prefix/shared-tail-1234567";
  EXPECT_NE(PStringCache::Hash(U(a), 32), PStringCache::Hash(U(b), 32));
  for (unsigned n : {1u, 7u, 8u, 9u, 31u}) EXPECT_NE(PStringCache::Hash(U(a), n), PStringCache::Hash(U(b), n)) << n;
  EXPECT_NE(PStringCache::Hash(U("ab"), 2), PStringCache::Hash(U("ab\0"), 3)) << "the length counts";
  PString pa(a), pb(b);
  EXPECT_NE(pa.GetNode(), pb.GetNode());
  EXPECT_EQ(TextOf(pa), a);
  EXPECT_EQ(TextOf(pb), b);
  EXPECT_EQ(PString(a).GetNode(), pa.GetNode());
  EXPECT_EQ(PString(b).GetNode(), pb.GetNode());
}

// The hash is the engine's keyed hash of the text (its low half), whatever the length: the
// short tails are read in overlapping loads, which must give the bytes read one by one.
TEST(PStringCache, HashIsTheKeyedHashOfTheBytes) {
  const std::string text = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
  for (unsigned offset : {0u, 3u}) {
    for (unsigned n = 0; n + offset <= text.size(); ++n) {
      const auto* at = U(text.c_str() + offset);
      EXPECT_EQ(PStringCache::Hash(at, n), static_cast<uint32_t>(Brov::KeyedHash::Bytes(at, n))) << offset << " " << n;
    }
  }
  EXPECT_EQ(PStringCache::Hash(nullptr, 4), 0u);
}

// Names that shared one home slot under the table's former fixed hash (a file's author can find
// thousands in a moment) are spread by the keyed hash: no look-up walks a long run of slots.
TEST(PStringCache, NamesChosenAgainstAFixedHashStaySpread) {
  constexpr size_t kNames = 2000;  // the table ends at 4096 slots: homes are the top 12 bits
  const std::vector<std::string> names = chosen_names::Sharing(
      kNames, "tag-", [](const char* name, size_t n) { return chosen_names::FixedStringHash(name, n) >> 20; });
  ASSERT_EQ(names.size(), kNames);
  PStringCache table(16);
  for (const std::string& name : names) ASSERT_NE(table.Create(U(name.c_str())), nullptr);
  ASSERT_EQ(table.SlotCount(), 4096u);
  const unsigned mask = table.SlotCount() - 1;
  unsigned longest = 0;
  for (unsigned s = 0; s < table.SlotCount(); ++s) {
    const PStringCache::Slot& slot = table.GetSlot(s);
    if (slot.node) longest = std::max(longest, (s - table.HomeOf(slot.hash)) & mask);
  }
  EXPECT_LT(longest, 64u) << "under the fixed hash the last name would pass " << kNames - 1 << " slots";
  for (const std::string& name : names) {
    Node* again = table.Create(U(name.c_str()));
    EXPECT_EQ(std::string(again->Text(), again->length), name);
  }
  EXPECT_EQ(table.NodeCount(), kNames);
}

// A table grows with what it holds (about one node per bucket) and keeps every node, its
// text and its count through the growth.
TEST(PStringCache, TableGrowsAndKeepsItsNodes) {
  PStringCache table(16);
  EXPECT_EQ(table.SlotCount(), 16u);
  std::vector<Node*> nodes;
  for (int i = 0; i < 5000; ++i) nodes.push_back(table.Create(U(("asset/" + std::to_string(i) + ".tga").c_str())));
  // At most three nodes for four slots, and no more than twice that room.
  EXPECT_GE(table.SlotCount() * 3u, 5000u * 4u);
  EXPECT_LE(table.SlotCount(), 16384u);
  uint32_t held = 0;
  for (unsigned s = 0; s < table.SlotCount(); ++s) held += table.GetSlot(s).node != nullptr;
  EXPECT_EQ(held, 5000u);
  EXPECT_EQ(table.NodeCount(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    const std::string text = "asset/" + std::to_string(i) + ".tga";
    Node* again = table.Create(U(text.c_str()));
    ASSERT_EQ(again, nodes[static_cast<size_t>(i)]) << text;
    EXPECT_EQ(std::string(again->Text(), again->length), text);
    EXPECT_EQ(again->refs, 2u);
    table.Destroy(again);
    table.Destroy(again);
  }
  // Editing a node held once takes it out of its slot and puts it back under its new text
  // (when its block has room; others are copied): it is found under that text only, and every
  // other node is still found (the slots behind one taken out moved up as needed).
  for (int i = 0; i < 5000; i += 7) {
    Node* n = table.Create(U(("asset/" + std::to_string(i) + ".tga").c_str()));  // the one handle
    nodes[static_cast<size_t>(i)] = table.Ins(n, U("-x"), 0);
  }
  held = 0;
  for (unsigned s = 0; s < table.SlotCount(); ++s) held += table.GetSlot(s).node != nullptr;
  EXPECT_EQ(held, table.NodeCount());
  for (int i = 0; i < 5000; ++i) {
    const std::string text = (i % 7 == 0 ? "-x" : "") + ("asset/" + std::to_string(i) + ".tga");
    Node* again = table.Create(U(text.c_str()));
    ASSERT_EQ(again, nodes[static_cast<size_t>(i)]) << text;
    table.Destroy(again);
  }
  Node* edited = table.Ins(table.Create(U("solo")), U("-x"), 4);
  EXPECT_EQ(table.Create(U("solo-x")), edited);
  EXPECT_NE(table.Create(U("solo")), edited);
}

// A batch interns as Create would one by one: texts already there get their node, a text
// twice in one batch gets one node, new texts join (the table growing in the middle of the
// batch), the empty text has its node, and a null text gets none.
TEST(PStringCache, BatchesInternAsOneByOne) {
  PStringCache table(16);
  Node* held = table.Create(U("held"));
  std::vector<std::string> texts = {"held", "twice", "", "twice"};
  for (int i = 0; i < 40; ++i) texts.push_back("new/" + std::to_string(i));
  std::vector<PStringCache::Request> batch;
  for (const std::string& t : texts) {
    batch.push_back({t.data(), static_cast<uint32_t>(t.size()), PStringCache::Hash(U(t.data()), static_cast<unsigned>(t.size())), nullptr});
  }
  batch.push_back({nullptr, 0, 0, held});
  table.CreateBatch(batch.data(), batch.size());
  EXPECT_EQ(batch[0].node, held);
  EXPECT_EQ(held->refs, 2u);
  ASSERT_NE(batch[1].node, nullptr);
  EXPECT_EQ(batch[3].node, batch[1].node);
  EXPECT_EQ(batch[1].node->refs, 2u);
  ASSERT_NE(batch[2].node, nullptr);
  EXPECT_EQ(batch[2].node->length, 0u);
  EXPECT_EQ(batch.back().node, nullptr);
  EXPECT_EQ(table.NodeCount(), 43u);
  EXPECT_GE(table.SlotCount(), 64u);
  for (size_t i = 0; i < texts.size(); ++i) {
    Node* again = table.Create(U(texts[i].c_str()));
    EXPECT_EQ(again, batch[i].node) << texts[i];
    EXPECT_EQ(std::string(again->Text(), again->length), texts[i]);
  }
}

TEST(PStringCache, NodesOutliveTheirLastHandle) {
  PStringCache& cache = *PString::cache;
  Node* first = cache.Create(U("Track"));
  Node* second = cache.Create(U("Track"));
  ASSERT_EQ(first, second);
  EXPECT_EQ(first->refs, 2u);
  cache.Destroy(first);
  cache.Destroy(second);
  EXPECT_EQ(first->refs, 0u);
  Node* again = cache.Create(U("Track"));
  EXPECT_EQ(again, first);
  EXPECT_EQ(again->refs, 1u);
  cache.Destroy(again);
}

TEST(PStringCache, CreateFormsAndNullVersusEmpty) {
  PStringCache& cache = *PString::cache;
  EXPECT_EQ(cache.Create(nullptr), nullptr);
  EXPECT_EQ(cache.Create(nullptr, 0), nullptr);
  EXPECT_EQ(cache.InsertN(nullptr, 4), nullptr);
  Node* empty = cache.Create(U(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->length, 0u);
  // Counted texts need no terminator.
  const char raw[] = {'a', 'b', 'c', 'd'};
  Node* ab = cache.Create(U(raw), 2);
  EXPECT_STREQ(ab->Text(), "ab");
  Node* abc = cache.InsertN(U("abc"), 10);
  Node* whole = cache.InsertN(U("abc"), -1);
  Node* cut = cache.InsertN(U("abcdef"), 2);
  EXPECT_STREQ(abc->Text(), "abc");
  EXPECT_EQ(whole, abc);
  EXPECT_EQ(cut, ab);
  for (Node* n : {empty, ab, abc, whole, cut}) cache.Destroy(n);
}

TEST(PStringCache, InsEditsInPlaceOnlyWhenAlone) {
  PString alone("in-place-Trac");
  Node* node = alone.GetNode();
  ASSERT_EQ(node->refs, 1u);
  node = PString::cache->Ins(node, U("k"), 13);
  EXPECT_EQ(node, alone.GetNode());
  EXPECT_STREQ(node->Text(), "in-place-Track");
  EXPECT_EQ(PString("in-place-Track").GetNode(), node);  // re-interned under its new text
  EXPECT_EQ(node->refs, 1u);
  // Growing past the capacity needs a new node.
  node = PString::cache->Ins(node, U("-and-a-much-longer-tail"), 14);
  EXPECT_NE(node, alone.GetNode());
  PString grown;
  grown = PString("in-place-Track-and-a-much-longer-tail");
  EXPECT_EQ(grown.GetNode(), node);
  PString::cache->Destroy(node);

  PString shared("Wago");
  PString other(shared);
  Node* before = shared.GetNode();
  shared += PString("n");
  EXPECT_NE(shared.GetNode(), before);
  EXPECT_EQ(TextOf(shared), "Wagon");
  EXPECT_EQ(TextOf(other), "Wago");
  EXPECT_EQ(other.GetNode()->refs, 1u);
}

TEST(PStringCache, EditingToAnExistingTextReturnsThatNode) {
  PString ab("ab");
  Node* abNode = ab.GetNode();
  PString a("a");
  a += PString("b");
  EXPECT_EQ(a.GetNode(), abNode);
  EXPECT_EQ(abNode->refs, 2u);
}

TEST(PStringCache, InsDelAndCaseEdgeCases) {
  PStringCache& cache = *PString::cache;
  struct Case {
    const char* name;
    const char* text;
    Node* (*edit)(PStringCache&, Node*);
    const char* want;
  };
  const Case cases[] = {
      {"insert in the middle", "abc", [](PStringCache& c, Node* n) { return c.Ins(n, U("xy"), 1); }, "axybc"},
      {"insert at the end", "abc", [](PStringCache& c, Node* n) { return c.Ins(n, U("xy"), 3); }, "abcxy"},
      {"insert beyond the end", "abc", [](PStringCache& c, Node* n) { return c.Ins(n, U("xy"), 4); }, "abc"},
      {"insert empty text", "abc", [](PStringCache& c, Node* n) { return c.Ins(n, U(""), 0); }, "abc"},
      {"insert into null", nullptr, [](PStringCache& c, Node* n) { return c.Ins(n, U("xy"), 0); }, "xy"},
      {"delete clipped at the end", "abcdef", [](PStringCache& c, Node* n) { return c.Del(n, 2, 100); }, "ab"},
      {"delete at the length", "abcdef", [](PStringCache& c, Node* n) { return c.Del(n, 6, 1); }, "abcdef"},
      {"delete nothing", "abcdef", [](PStringCache& c, Node* n) { return c.Del(n, 1, 0); }, "abcdef"},
      {"delete in the middle", "abcdef", [](PStringCache& c, Node* n) { return c.Del(n, 1, 2); }, "adef"},
      {"lower case", "MiXeD \xC0\xC9", [](PStringCache& c, Node* n) { return c.ToLower(n); }, "mixed \xE0\xE9"},
      {"upper case", "MiXeD \xE0\xFF", [](PStringCache& c, Node* n) { return c.ToUpper(n); }, "MIXED \xC0\x9F"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Node* n = c.text ? cache.Create(U(c.text)) : nullptr;
    Node* out = c.edit(cache, n);
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out->Text(), c.want);
    EXPECT_EQ(out->length, std::strlen(c.want));
    // The result is the interned node of its text.
    Node* lookup = cache.Create(U(c.want));
    EXPECT_EQ(lookup, out);
    cache.Destroy(lookup);
    cache.Destroy(out);
  }
  EXPECT_EQ(cache.Del(nullptr, 0, 3), nullptr);
  EXPECT_EQ(cache.ToLower(nullptr), nullptr);
}

TEST(PStringCache, AppendingItsOwnTextIsSafe) {
  PString p("abcdef");
  p += p;
  EXPECT_EQ(TextOf(p), "abcdefabcdef");
  PString q("xy");
  q = q + q.Text();
  EXPECT_EQ(TextOf(q), "xyxy");
}

TEST(PStringCache, FindAndCopyText) {
  PStringCache& cache = *PString::cache;
  PString p("path/to/file.txt");
  Node* n = p.GetNode();
  EXPECT_EQ(cache.Find(n, '/', 0), 4);
  EXPECT_EQ(cache.Find(n, '/', 5), 7);
  EXPECT_EQ(cache.Find(n, 'z', 0), -1);
  EXPECT_EQ(cache.Find(nullptr, '/', 0), -1);
  EXPECT_EQ(cache.Find(n, U("file"), 0), 8);
  EXPECT_EQ(cache.Find(n, U("to"), 6), -1);
  PString empty("");
  EXPECT_EQ(cache.Find(empty.GetNode(), U(""), 0), -1);

  char buffer[8];
  std::memset(buffer, 'X', sizeof buffer);
  EXPECT_EQ(cache.CopyText(n, buffer, 8), 7);
  EXPECT_STREQ(buffer, "path/to");
  EXPECT_EQ(cache.CopyText(n, buffer, 1), 0);
  EXPECT_STREQ(buffer, "");
  buffer[0] = 'X';
  EXPECT_EQ(cache.CopyText(n, buffer, 0), 0);  // no room even for the terminator
  EXPECT_EQ(buffer[0], 'X');
  EXPECT_EQ(cache.CopyText(nullptr, buffer, 8), 0);
  EXPECT_STREQ(buffer, "");
  char big[32];
  EXPECT_EQ(cache.CopyText(n, big, -1), 16);
  EXPECT_STREQ(big, "path/to/file.txt");
}

TEST(PString, AssignmentsAndConcatenation) {
  PString a("abc");
  PString b(a);
  EXPECT_EQ(a.GetNode(), b.GetNode());
  EXPECT_EQ(a.GetNode()->refs, 2u);
  a = a;  // self-assignment keeps the node alive
  EXPECT_EQ(TextOf(a), "abc");
  EXPECT_EQ(a.GetNode()->refs, 2u);
  b = "xyz";
  EXPECT_EQ(a.GetNode()->refs, 1u);
  b.AssignN("hello world", 5);
  EXPECT_EQ(TextOf(b), "hello");
  EXPECT_TRUE(b.Set(nullptr, 3));
  EXPECT_EQ(b.GetNode(), nullptr);
  EXPECT_TRUE(b.Set("abcdef", 3));
  EXPECT_EQ(b.GetNode(), a.GetNode());
  EXPECT_EQ(TextOf(PString("ab", 10)), "ab");

  EXPECT_EQ(TextOf(a + "def"), "abcdef");
  EXPECT_EQ(TextOf("xy" + a), "xyabc");
  EXPECT_EQ(TextOf(a + PString("!")), "abc!");
  EXPECT_EQ(TextOf(PString() + "new"), "new");
  EXPECT_EQ(TextOf(a), "abc");
  PString none;
  none += a;
  EXPECT_EQ(none.GetNode(), a.GetNode());
  EXPECT_EQ(none.Length(), 3u);
  EXPECT_EQ(static_cast<const char*>(PString()), nullptr);
}

// Moving hands the reference over: the count stays, the source becomes the null handle.
TEST(PString, MovesHandTheReferenceOver) {
  PString a("MovedText");
  Node* node = a.GetNode();
  const uint32_t refs = node->refs;
  PString b(std::move(a));
  EXPECT_EQ(b.GetNode(), node);
  EXPECT_EQ(a.GetNode(), nullptr);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(node->refs, refs);
  PString c("Other");
  c = std::move(b);
  EXPECT_EQ(c.GetNode(), node);
  EXPECT_EQ(b.GetNode(), nullptr);  // NOLINT(bugprone-use-after-move)
  EXPECT_EQ(node->refs, refs);
  PString& self = c;
  c = std::move(self);
  EXPECT_EQ(c.GetNode(), node);
  std::vector<PString> grown;
  for (int i = 0; i < 100; ++i) grown.push_back(c);
  EXPECT_EQ(node->refs, refs + 100);
}

TEST(PString, Formatting) {
  PString p("old");
  p.Setf("%s-%03d", "mesh", 7);
  EXPECT_EQ(TextOf(p), "mesh-007");
  EXPECT_EQ(p.Addf(".%s", "im"), 3);
  EXPECT_EQ(TextOf(p), "mesh-007.im");
  EXPECT_EQ(p.Addf("%s", ""), 0);
  EXPECT_EQ(TextOf(p), "mesh-007.im");
  p.Setf("%s", "");
  EXPECT_EQ(p.GetNode(), nullptr);
  PString q;
  EXPECT_EQ(q.Addf("%d", 42), 2);
  EXPECT_EQ(TextOf(q), "42");
  std::string longText(5000, 'z');
  q.Setf("%s", longText.c_str());
  EXPECT_EQ(q.Length(), 5000u);
}

TEST(PString, ComparisonsWithNullAndZeroLengthNodes) {
  const PString null;
  const PString empty("");
  ASSERT_NE(empty.GetNode(), nullptr);
  EXPECT_EQ(null.Compare(""), 0);
  EXPECT_EQ(null.Compare(nullptr), 0);
  EXPECT_EQ(empty.Compare(nullptr), 0);
  EXPECT_EQ(null.CompareIgnoreCase(empty), 0);
  EXPECT_EQ(empty.CompareIgnoreCase(null), 0);
  EXPECT_TRUE(null == empty);
  EXPECT_TRUE(null < empty);
  EXPECT_FALSE(empty < null);
  EXPECT_FALSE(null.EqualsIgnoreCase(empty));
  EXPECT_TRUE(null.EqualsIgnoreCase(PString()));

  const PString apple("apple"), banana("Banana"), upperApple("APPLE");
  EXPECT_EQ(apple.Compare("apple"), 0);
  EXPECT_EQ(apple.Compare("applf"), -1);
  EXPECT_EQ(apple.Compare("Apple"), 1);
  EXPECT_EQ(apple.Compare("app"), 1);
  EXPECT_EQ(apple.Compare("\xE9"), -1);  // bytes compare unsigned
  EXPECT_EQ(null.Compare("a"), -1);
  EXPECT_TRUE(banana < apple);  // byte order: 'B' < 'a'
  EXPECT_EQ(apple.CompareIgnoreCase(banana), -1);
  EXPECT_EQ(banana.CompareIgnoreCase("BANANA"), 0);
  EXPECT_EQ(null.CompareIgnoreCase("x"), -1);
  EXPECT_TRUE(apple.EqualsIgnoreCase(upperApple));
  EXPECT_FALSE(apple == upperApple);
  EXPECT_TRUE(apple == "apple");
  EXPECT_TRUE(apple != "apples");
}

TEST(PString, ConcurrentInterningKeepsOneNodePerText) {
  constexpr int kThreads = 8;
  constexpr int kTexts = 300;
  std::vector<std::vector<PString>> held(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &held] {
      char name[32];
      for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < kTexts; ++i) {
          // Each thread walks the names in its own order.
          const int k = (i * 7 + t * 31) % kTexts;
          std::snprintf(name, sizeof name, "texture_%d.tga", k);
          PString p(name);
          if (round == 2) held[t].push_back(p);
          PString copy = p;
          copy += PString(".bak");
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  char name[32];
  for (int k = 0; k < kTexts; ++k) {
    std::snprintf(name, sizeof name, "texture_%d.tga", k);
    PString p(name);
    for (int t = 0; t < kThreads; ++t) {
      bool found = false;
      for (const PString& h : held[t]) found = found || h.GetNode() == p.GetNode();
      ASSERT_TRUE(found) << name << " on thread " << t;
    }
    // One reference per thread's kept handle plus this one.
    EXPECT_EQ(p.GetNode()->refs, static_cast<uint32_t>(kThreads + 1)) << name;
  }
}

TEST(PStringDeathTest, HandlesDoNothingAfterTheTableIsGone) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto* held = new PString("kept past the table");
        PString local("local name");
        PStringCache::DestroyAtExit();
        if (PString::cache != nullptr) std::_Exit(3);
        PString copy(local);  // no table: no reference is taken
        delete held;          // the destructor must not reach the freed table
        PString made("made after exit");
        if (made.GetNode() != nullptr) std::_Exit(4);
        std::fputs("handles quiet\n", stderr);
        std::exit(0);
      },
      testing::ExitedWithCode(0), "handles quiet");
}
