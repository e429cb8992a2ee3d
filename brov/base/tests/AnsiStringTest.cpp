/*
 * Pins down the behaviour of the reference-counted string classes: buffer sizes, sharing and
 * separation on write, editing, formatting, comparison and searching. Many tests run tables of
 * small cases, with SCOPED_TRACE naming the one that fails. Text pointers, ShareCount and Capacity
 * are compared as well as the text, since a wrong sharing decision can still give the right
 * characters. The last tests cover threads copying one string and several texts packed into one
 * block.
 */
#include "brov/base/AnsiString.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "brov/base/PString.h"

using Brov::AnsiString;
using Brov::String;

// The expected capacities are the length plus 2, rounded up to a multiple of 16: 14 gives 16, 15
// needs 17 and gets 32, 31 needs 33 and gets 48.
TEST(AnsiString, CapacityRule) {
  struct Case {
    unsigned length;
    unsigned capacity;
  };
  for (const Case& c : {Case{1, 16}, Case{14, 16}, Case{15, 32}, Case{30, 32}, Case{31, 48}, Case{100, 112}}) {
    SCOPED_TRACE(c.length);
    const AnsiString s(std::string(c.length, 'q').c_str());
    EXPECT_EQ(s.Capacity(), c.capacity);
    EXPECT_EQ(s.Length(), c.length);
  }
  // Growth keeps the larger capacity.
  AnsiString s("0123456789012345678901234567890123456789");
  // Forty characters give a capacity of 48. The nine left after the edits would need only 16, yet
  // the buffer is kept.
  const unsigned before = s.Capacity();
  s.Left(3);
  s += "abc";
  EXPECT_EQ(s.Capacity(), before);
}

// Size counts the closing zero of a string's own buffer and is 0 for the shared empty one. A
// string cut to nothing by Left(0) therefore has Size 1, and Clear takes it back to the shared
// buffer and Size 0.
TEST(AnsiString, EmptyStringsShareOneBufferAndSizeTellsThemApart) {
  const AnsiString a, b(static_cast<const char*>(nullptr)), c("", 0), d('x', 0);
  for (const AnsiString* s : {&a, &b, &c, &d}) {
    EXPECT_EQ(s->Text(), a.Text());
    EXPECT_EQ(s->Size(), 0u);
    EXPECT_STREQ(s->Text(), "");
  }
  AnsiString emptied("abc");
  emptied.Left(0);
  EXPECT_EQ(emptied.Size(), 1u);
  EXPECT_EQ(emptied.Length(), 0u);
  emptied.Clear();
  EXPECT_EQ(emptied.Size(), 0u);
}

TEST(AnsiString, CopyOnWriteIsolation) {
  AnsiString first("shared text");
  AnsiString second(first);
  // Copying alone duplicates no text: both strings point at one buffer until the first edit.
  EXPECT_EQ(first.Text(), second.Text());
  EXPECT_EQ(first.ShareCount(), 2);
  second += " grows";
  EXPECT_STREQ(first.Text(), "shared text");
  EXPECT_STREQ(second.Text(), "shared text grows");
  EXPECT_EQ(first.ShareCount(), 1);
  EXPECT_EQ(second.ShareCount(), 1);

  // Every edit separates the copies.
  struct Case {
    const char* name;
    void (*edit)(AnsiString&);
    const char* want;
  };
  // The writable index has to separate the copies before it hands out the character, because the
  // write comes afterwards. Token leaves "CDEF" because the delimiter that ended the token stays
  // in the text.
  const Case cases[] = {
      {"Del", [](AnsiString& s) { s.Del(0, 2); }, "CDEF"},
      {"Insert", [](AnsiString& s) { s.Insert("-", 3); }, "ABC-DEF"},
      {"Left", [](AnsiString& s) { s.Left(2); }, "AB"},
      {"Right", [](AnsiString& s) { s.Right(2); }, "EF"},
      {"ToLower", [](AnsiString& s) { s.ToLower(); }, "abcdef"},
      {"Setf", [](AnsiString& s) { s.Setf("%d", 12); }, "12"},
      {"Addf", [](AnsiString& s) { s.Addf("%d", 12); }, "ABCDEF12"},
      {"assign text", [](AnsiString& s) { s = "new"; }, "new"},
      {"Assign", [](AnsiString& s) { s.Assign("xyzw", 2); }, "xy"},
      {"writable index", [](AnsiString& s) { s[0] = 'Z'; }, "ZBCDEF"},
      {"Token", [](AnsiString& s) { s.Token("C"); }, "CDEF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiString original("ABCDEF");
    AnsiString copy(original);
    c.edit(copy);
    EXPECT_STREQ(copy.Text(), c.want);
    EXPECT_STREQ(original.Text(), "ABCDEF");
    // A count of 1 shows that the edited copy gave up its hold on the old buffer; a count left too
    // high would keep that buffer from being freed.
    EXPECT_EQ(original.ShareCount(), 1);
  }
}

// A counted assignment takes exactly n bytes: in place when the buffer is the string's own and
// large enough, never into a buffer another string shares, and from inside its own text.
TEST(AnsiString, CountedAssignment) {
  // The source has 42 characters, so the largest self-assignment, 34 bytes from offset 1, stays
  // inside it.
  const std::string source = "0123456789abcdefghijklmnopqrstuvwxyzABCDEF";
  for (unsigned n = 0; n <= 34; ++n) {
    SCOPED_TRACE(n);
    const std::string want = source.substr(0, n);
    // Sixty characters leave room for each n, so the text pointer must not change, not even for n
    // = 0.
    AnsiString roomy(std::string(60, 'o').c_str());
    const char* buffer = roomy.Text();
    roomy.AssignCounted(source.data(), n);
    EXPECT_EQ(std::string(roomy.Text()), want);
    EXPECT_EQ(roomy.Length(), n);
    EXPECT_EQ(roomy.Text(), buffer);

    AnsiString shared(std::string(60, 's').c_str());
    // The copy holds the same buffer, so an in-place write would show up in its text.
    const AnsiString copy(shared);
    shared.AssignCounted(source.data(), n);
    EXPECT_EQ(std::string(shared.Text()), want);
    EXPECT_EQ(std::string(copy.Text()), std::string(60, 's'));

    AnsiString self(source.c_str());
    // Source and destination overlap here: the bytes must reach their new place intact although
    // they come from the buffer being assigned.
    self.AssignCounted(self.Text() + 1, n);
    EXPECT_EQ(std::string(self.Text()), source.substr(1, n));
  }
}

// A String and an AnsiString made from each other count as holders of one buffer. ToUpper on the
// editable one must therefore move it to a new buffer and leave both String holders unchanged.
TEST(AnsiString, StringAndAnsiStringShareTheBuffer) {
  const String holder("config.txt");
  AnsiString editable(holder);
  EXPECT_EQ(editable.Text(), holder.Text());
  EXPECT_EQ(editable.ShareCount(), 2);
  const String back(editable);
  EXPECT_EQ(editable.ShareCount(), 3);
  editable.ToUpper();
  EXPECT_STREQ(holder.Text(), "config.txt");
  EXPECT_STREQ(back.Text(), "config.txt");
  EXPECT_STREQ(editable.Text(), "CONFIG.TXT");

  const Brov::PString name("interned");
  const String fromName(name);
  EXPECT_STREQ(fromName.Text(), "interned");
  String assigned("something longer than the name");
  assigned = name;
  EXPECT_STREQ(assigned.Text(), "interned");
  // Assigning a default PString must replace the earlier text with the empty one.
  assigned = Brov::PString();
  EXPECT_STREQ(assigned.Text(), "");
  const String repeated('-', 5);
  EXPECT_STREQ(repeated.Text(), "-----");
  EXPECT_STREQ(String("abcdef", 3).Text(), "abc");
  // A length of -1 takes the whole text up to its closing zero.
  EXPECT_STREQ(String("abcdef", -1).Text(), "abcdef");
}

// Token skips leading delimiters, returns the text up to the next one and leaves that one in
// place. From ",a,,b" it takes "a" and leaves ",,b"; the next call skips both commas. When nothing
// is left, it returns an empty string of Size 0.
TEST(AnsiString, TokenSplitsCommaLists) {
  AnsiString s(",a,,b");
  AnsiString t = s.Token(",");
  EXPECT_STREQ(t.Text(), "a");
  EXPECT_STREQ(s.Text(), ",,b");
  t = s.Token(",");
  EXPECT_STREQ(t.Text(), "b");
  EXPECT_STREQ(s.Text(), "");
  t = s.Token(",");
  EXPECT_STREQ(t.Text(), "");
  EXPECT_EQ(t.Size(), 0u);

  AnsiString words("  one two\tthree ");
  std::vector<std::string> got;
  // Each character of the argument is a delimiter by itself. The trailing space yields an empty
  // token, which ends the loop.
  for (AnsiString w = words.Token(" \t"); w.Length(); w = words.Token(" \t")) got.emplace_back(w.Text());
  EXPECT_EQ(got, (std::vector<std::string>{"one", "two", "three"}));
}

TEST(AnsiString, DelAndInsert) {
  struct Case {
    const char* name;
    const char* text;
    void (*edit)(AnsiString&);
    const char* want;
  };
  // Deleting past the end is clipped, while inserting past the end does nothing: position 3 of
  // "abc" appends, position 4 is ignored. The own-text cases pass pointers into the string being
  // edited, so the source must survive the buffer being moved or rewritten.
  const Case cases[] = {
      {"Del clipped", "abcdef", [](AnsiString& s) { s.Del(2, 100); }, "ab"},
      {"Del at the end", "abcdef", [](AnsiString& s) { s.Del(6, 1); }, "abcdef"},
      {"Del nothing", "abcdef", [](AnsiString& s) { s.Del(1, 0); }, "abcdef"},
      {"Del middle", "abcdef", [](AnsiString& s) { s.Del(1, 3); }, "aef"},
      {"Insert middle", "abc", [](AnsiString& s) { s.Insert("xy", 1); }, "axybc"},
      {"Insert end", "abc", [](AnsiString& s) { s.Insert("xy", 3); }, "abcxy"},
      {"Insert beyond", "abc", [](AnsiString& s) { s.Insert("xy", 4); }, "abc"},
      {"Insert null", "abc", [](AnsiString& s) { s.Insert(nullptr, 0); }, "abc"},
      {"Insert own text", "abc", [](AnsiString& s) { s.Insert(s.Text() + 1, 0); }, "bcabc"},
      {"append self", "abc", [](AnsiString& s) { s += s; }, "abcabc"},
      {"assign own tail", "abcdef", [](AnsiString& s) { s = s.Text() + 2; }, "cdef"},
      {"Insert into empty", "", [](AnsiString& s) { s.Insert("xy", 0); }, "xy"},
      {"Right longer than text", "abc", [](AnsiString& s) { s.Right(5); }, "abc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnsiString s(c.text);
    c.edit(s);
    EXPECT_STREQ(s.Text(), c.want);
    // The stored length is checked too, since a stale one would not show in a comparison that
    // stops at the closing zero.
    EXPECT_EQ(s.Length(), std::strlen(c.want));
  }
  // Appending a string that holds the empty buffer changes nothing, even on an empty string.
  AnsiString empty;
  empty += AnsiString();
  EXPECT_EQ(empty.Size(), 0u);
  EXPECT_STREQ((AnsiString("ab") + AnsiString("cd")).Text(), "abcd");
  EXPECT_STREQ(("ab" + AnsiString("cd")).Text(), "abcd");
}

TEST(AnsiString, Formatting) {
  AnsiString s("old");
  // Long enough that formatting has to cope with far more than a short line.
  std::string big(5000, 'k');
  s.Setf("%s", big.c_str());
  EXPECT_EQ(s.Length(), 5000u);
  EXPECT_EQ(std::string(s.Text()), big);
  // An empty result leads to the shared empty buffer, with Size 0, unlike Left(0), which keeps
  // Size 1.
  s.Setf("%s", "");
  EXPECT_EQ(s.Size(), 0u);
  // Addf returns the number of characters it added, not the new length.
  EXPECT_EQ(s.Addf("%s=%d", "n", 3), 3);
  EXPECT_STREQ(s.Text(), "n=3");
  EXPECT_EQ(s.Addf("%s", ""), 0);
  EXPECT_STREQ(s.Text(), "n=3");
}

// The limit is 2^25 bytes including the closing zero: 33554431 characters fit and one more does
// not. Past it Setf leaves an empty string, while Addf returns 0 and keeps the old text. The "%*s"
// width pads an empty argument, so no huge source text is needed.
TEST(AnsiString, ResultsBeyondTheLargestFormatBufferBecomeEmpty) {
  AnsiString s("before");
  s.Setf("%*s", 33554431, "");
  EXPECT_EQ(s.Length(), 33554431u);
  s.Setf("%*s", 33554432, "");
  EXPECT_EQ(s.Size(), 0u);
  AnsiString t("kept");
  EXPECT_EQ(t.Addf("%*s", 33554432, ""), 0);
  EXPECT_STREQ(t.Text(), "kept");
}

// Compare returns 0 for less, 1 for equal and 2 for greater. A string on the shared empty buffer
// equals null and sorts below "", while one emptied by Left(0) equals "" and sorts above null.
// Bytes compare as unsigned: 'a' is 0x61 and below 0xE0, which as a signed char would be negative
// and reverse the result.
TEST(AnsiString, CompareWithEmptySides) {
  const AnsiString defaulted;
  AnsiString emptied("x");
  emptied.Left(0);
  const AnsiString abc("abc");
  struct Case {
    const char* name;
    const AnsiString* left;
    const char* right;
    int compare;
  };
  const Case cases[] = {
      {"default vs null", &defaulted, nullptr, 1}, {"default vs empty text", &defaulted, "", 0},
      {"default vs text", &defaulted, "a", 0},     {"emptied vs empty text", &emptied, "", 1},
      {"emptied vs null", &emptied, nullptr, 2},   {"text vs null", &abc, nullptr, 2},
      {"text vs empty", &abc, "", 2},              {"equal", &abc, "abc", 1},
      {"less", &abc, "abd", 0},                    {"greater", &abc, "ab", 2},
      {"unsigned bytes", &abc, "\xE0", 0},         {"case matters", &abc, "ABC", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.left->Compare(c.right), c.compare);
  }
  // The same distinction reaches the operators: a default string is not equal to "" but is equal
  // to another default string.
  EXPECT_FALSE(defaulted == "");
  EXPECT_TRUE(emptied == "");
  EXPECT_TRUE(defaulted == AnsiString());
  EXPECT_EQ(emptied.Compare(defaulted), 2);
  EXPECT_EQ(defaulted.Compare(emptied), 0);
  EXPECT_EQ(abc.CompareIgnoreCase("ABC"), 1);
  EXPECT_EQ(abc.CompareIgnoreCase(AnsiString("ABD")), 0);
  // _stricmp order compares lower-case forms: '_' comes before 'A'.
  EXPECT_EQ(AnsiString("_").CompareIgnoreCase("A"), 0);
  // With case kept the order turns round: '_' is 0x5F and 'A' is 0x41.
  EXPECT_EQ(AnsiString("_").Compare("A"), 2);
  // Folding covers letters above ASCII: 0xC9 and 0xE9 are the two cases of one accented letter in
  // Windows-1252.
  EXPECT_TRUE(AnsiString("\xC9T\xC9").EqualsIgnoreCase("\xE9t\xE9"));
  EXPECT_FALSE(defaulted.EqualsIgnoreCase(""));
  EXPECT_TRUE(abc != "abd");
}

// The second argument of Find and FindText is the start index, and results count from the
// beginning of the text: the dots are at 3 and 7, so a search from 4 gives 7. A start past the end
// gives -1.
TEST(AnsiString, Finding) {
  const AnsiString s("one.two.three");
  EXPECT_EQ(s.Find('.', 0), 3);
  EXPECT_EQ(s.Find('.', 4), 7);
  EXPECT_EQ(s.Find('x', 0), -1);
  EXPECT_EQ(s.Find('.', 100), -1);
  // The closing zero is not part of the text, so searching for it finds nothing.
  EXPECT_EQ(AnsiString().Find(0, 0), -1);
  EXPECT_EQ(s.FindText("two", 0), 4);
  EXPECT_EQ(s.FindText("two", 5), -1);
  EXPECT_EQ(AnsiString().FindText("", 0), -1);

  // With a text to find, the second argument is the length of the searched text and the last one
  // the start. An empty text is found at the start index itself, and null input gives -1.
  EXPECT_EQ(AnsiString::FindIgnoreCase("Hello", 5, "LL", 0), 2);
  EXPECT_EQ(AnsiString::FindIgnoreCase("Hello", 5, "LL", 4), -1);
  EXPECT_EQ(AnsiString::FindIgnoreCase("Hello", 5, "", 3), 3);
  EXPECT_EQ(AnsiString::FindIgnoreCase(nullptr, 5, "LL", 0), -1);
  EXPECT_EQ(AnsiString::FindIgnoreCase("Hello", 5, "HELLO!", 0), -1);
  // The overload for a single character takes no length: its last argument is the start index.
  EXPECT_EQ(AnsiString::FindIgnoreCase("Hello", 'L', 0), 2);
  EXPECT_EQ(AnsiString::FindIgnoreCase("Hello", 'h', 0), 0);
  EXPECT_EQ(AnsiString::FindIgnoreCase("Hello", 'h', 1), -1);
  EXPECT_EQ(AnsiString::FindIgnoreCase("Hello", 'o', 9), -1);
  EXPECT_EQ(AnsiString::FindIgnoreCase(nullptr, 'o', 0), -1);
}

// Four threads each make and drop 50000 pairs of copies. A lost update of the shared count would
// leave it different from 1 at the end or free the buffer too early.
TEST(AnsiString, SharedBuffersAcrossThreads) {
  const AnsiString shared("a text that many threads copy");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 50000; ++i) {
        AnsiString copy(shared);
        String other(copy);
        // Now and then a copy is changed while another String still shares its buffer, so
        // separation also runs under contention.
        if (i % 1000 == 0) copy += "!";
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(shared.ShareCount(), 1);
  EXPECT_STREQ(shared.Text(), "a text that many threads copy");
}

// Texts moved into one shared block read, change and outlive their block's other texts as
// texts of their own do (the sanitizer build checks the memory).
TEST(AnsiString, PackedTextsBehaveAsTheirOwn) {
  // Allocated with new so that the test can destroy them before the copy that still uses their
  // block.
  auto* a = new AnsiString("alpha");
  auto* b = new AnsiString("a longer text of thirty-four bytes");
  AnsiString empty;
  AnsiString shared("shared");
  // This second holder keeps "shared" from being moved, so its capacity stays at 16.
  const AnsiString holder = shared;
  // The first text is listed twice to check that a repeated entry is moved once.
  String* const list[] = {a, b, &empty, &shared, a};
  String::PackTogether(list, 5);
  // Only the texts held alone moved, each once: their capacity is the odd room they have.
  EXPECT_EQ(a->Capacity(), 7u);
  // A packed text has room for its closing zero, rounded up to an odd number: 5 + 1 becomes 7, and
  // 34 + 1 is already 35. Ordinary capacities are multiples of 16, so the two kinds can be told
  // apart.
  EXPECT_EQ(b->Capacity(), 35u);
  EXPECT_EQ(shared.Capacity(), 16u);
  EXPECT_STREQ(a->Text(), "alpha");
  EXPECT_STREQ(b->Text(), "a longer text of thirty-four bytes");

  // Shortened in place; copied before a change, the copy keeps the old text.
  a->Left(3);
  EXPECT_STREQ(a->Text(), "alp");
  EXPECT_EQ(a->Capacity(), 7u);
  const AnsiString copy = *a;
  // The piece now has two holders, so this cut cannot be made in place as the first one was.
  a->Left(1);
  EXPECT_STREQ(a->Text(), "a");
  EXPECT_EQ(a->Capacity(), 16u);  // a buffer of its own, in whole sixteens
  EXPECT_STREQ(copy.Text(), "alp");

  // Lengthened into a buffer of its own.
  *b += " and more";
  EXPECT_STREQ(b->Text(), "a longer text of thirty-four bytes and more");
  EXPECT_EQ(b->Capacity() % 16, 0u);

  // The block lives as long as any of its texts.
  delete a;
  delete b;
  // This copy is now the last holder of the piece with "alp", after both strings packed with it
  // are gone.
  EXPECT_STREQ(copy.Text(), "alp");
  EXPECT_STREQ(holder.Text(), "shared");
}

// Texts set straight into one shared block: the empty one shares the empty buffer, the others
// are pieces (odd capacity) that read and change as texts of their own; a lone text gets a
// buffer of its own.
TEST(AnsiString, SetPackedFillsOneBlock) {
  // The first string starts with other text to show that SetPacked replaces what was there.
  AnsiString a("stale"), b, c;
  String* const list[] = {&a, &b, &c};
  const char* texts[] = {"alpha", "", "a longer text of thirty-four bytes"};
  const uint32_t lengths[] = {5, 0, 34};
  ASSERT_TRUE(String::SetPacked(list, texts, lengths, 3));
  EXPECT_STREQ(a.Text(), "alpha");
  EXPECT_STREQ(b.Text(), "");
  EXPECT_STREQ(c.Text(), "a longer text of thirty-four bytes");
  EXPECT_EQ(a.Capacity(), 7u);
  EXPECT_EQ(b.Capacity(), 0u);
  EXPECT_EQ(c.Capacity(), 35u);
  const AnsiString copy = c;
  // The copy still holds the piece, so the longer text must go to a new buffer and leave the piece
  // unchanged.
  c += "!";
  EXPECT_STREQ(copy.Text(), "a longer text of thirty-four bytes");
  EXPECT_STREQ(c.Text(), "a longer text of thirty-four bytes!");

  String* const one[] = {&a};
  const char* lone[] = {"solo"};
  const uint32_t loneLength[] = {4};
  ASSERT_TRUE(String::SetPacked(one, lone, loneLength, 1));
  EXPECT_STREQ(a.Text(), "solo");
  // Four characters plus 2 round up to 16, the ordinary rule, where a piece would have had an odd
  // capacity.
  EXPECT_EQ(a.Capacity(), 16u);
}
