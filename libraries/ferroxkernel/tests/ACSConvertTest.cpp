/*
 * Exercises conversion between the ACS data formats and the tag containers that hold such data.
 * The conversion tests pass raw bytes through ACSConvert::Convert and look at the resulting length
 * and content, where an empty result means the conversion was refused. The container tests compare
 * chunks by address, because lookup, removal and swapping work on particular objects and not on
 * equal values. The remaining tests cover the shared null chunk and deep copying.
 */
#include "tags/ACSConvert.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "tags/TDBContainerTag.h"
#include "values/KUID.h"

namespace {

// The extra byte keeps the terminating zero in the data, which AsText needs to find the end.
ACSRawData RawText(const char* text) { return ACSRawData::GetCopy(text, uint32_t(std::strlen(text) + 1)); }

std::string AsText(const ACSRawData& data) {
  if (data.GetLength() == 0) return "<empty>";
  return std::string(reinterpret_cast<const char*>(data.GetData()));
}

TEST(ACSConvertIsNumber, AcceptsAndRefuses) {
  for (const char* yes : {"12", "-0.5", "1.5e+3", "7 ", "3.75e+2"}) {
    EXPECT_TRUE(IsNumber(yes)) << yes;
  }
  // An exponent needs a decimal point before it, a lower-case e, a sign and digits, so "1e+3"
  // fails for lack of a point and "1.5e3" for lack of a sign. A trailing space is accepted but a
  // leading one is not.
  for (const char* no : {"1e+3", "1.5E3", " 7", "1,2", "abc", "-", "1.2.3", "1.5e+", "1.5e3"}) {
    EXPECT_FALSE(IsNumber(no)) << no;
  }
}

TEST(ACSConvertTable, TextToNumbers) {
  ACSRawData out;
  ACSConvert::Convert(ACSFormatText, RawText("3.75"), ACSFormatInt, out);
  ASSERT_EQ(out.GetLength(), 4u);
  int32_t i;
  std::memcpy(&i, out.GetData(), 4);
  // The fraction is dropped, not rounded: 3.75 gives 3.
  EXPECT_EQ(i, 3);

  ACSConvert::Convert(ACSFormatText, RawText("3.75e+2"), ACSFormatFloat, out);
  ASSERT_EQ(out.GetLength(), 4u);
  float f;
  std::memcpy(&f, out.GetData(), 4);
  EXPECT_FLOAT_EQ(f, 375.0f);

  // Refused because the mantissa has no point. The output still held four bytes from the
  // conversion above, so this also shows that a refusal clears it.
  ACSConvert::Convert(ACSFormatText, RawText("1e+10"), ACSFormatFloat, out);
  EXPECT_EQ(out.GetLength(), 0u);
  // An overflowing integer clamps.
  ACSConvert::Convert(ACSFormatText, RawText("99999999999"), ACSFormatInt, out);
  std::memcpy(&i, out.GetData(), 4);
  EXPECT_EQ(i, 2147483647);
}

TEST(ACSConvertTable, ListsGoThroughText) {
  const int32_t ints[3] = {1, 2, 3};
  ACSRawData text;
  ACSConvert::Convert(ACSFormatInt, ACSRawData::GetCopy(ints, 12), ACSFormatText, text);
  // Five characters and the terminating zero.
  ASSERT_EQ(text.GetLength(), 6u);
  EXPECT_EQ(AsText(text), "1,2,3");
  ACSRawData back;
  ACSConvert::Convert(ACSFormatText, text, ACSFormatInt, back);
  // The way back is closed: "1,2,3" is not a number, so a list turned into text does not become
  // integers again.
  EXPECT_TRUE(back.IsEmpty());

  const float floats[2] = {2.5f, 1e10f};
  ACSConvert::Convert(ACSFormatFloat, ACSRawData::GetCopy(floats, 8), ACSFormatText, text);
  EXPECT_EQ(AsText(text).substr(0, 5), "2.5,1");
  // The search starts at index 4, the first character of the second number, to pass over the point
  // in "2.5".
  EXPECT_EQ(AsText(text).find('.', 4), std::string::npos);  // exponent form, no point
  // A float reaches an integer through "%g" text.
  ACSConvert::Convert(ACSFormatFloat, ACSRawData::GetCopy(floats, 4), ACSFormatInt, back);
  int32_t i;
  std::memcpy(&i, back.GetData(), 4);
  EXPECT_EQ(i, 2);
}

TEST(ACSConvertTable, ImpossibleAndIdentity) {
  const uint32_t words[2] = {1, 2};
  ACSRawData kuid = ACSRawData::GetCopy(words, 8), out;
  ACSConvert::Convert(ACSFormatKUID, kuid, ACSFormatInt, out);
  EXPECT_TRUE(out.IsEmpty());
  for (int to : {ACSFormatText, ACSFormatInt, ACSFormatFloat, ACSFormatRaw}) {
    // "5" would convert as text, so the refusal comes from the pair of formats and not from the
    // content.
    ACSConvert::Convert(ACSFormatChars, RawText("5"), to, out);
    EXPECT_TRUE(out.IsEmpty()) << to;
  }
  for (int from : {ACSFormatText, ACSFormatInt, ACSFormatRaw}) {
    ACSConvert::Convert(from, RawText("5"), ACSFormatUser, out);
    EXPECT_TRUE(out.IsEmpty()) << from;
  }
  for (int format : {ACSFormatText, ACSFormatChars}) {
    ACSRawData in = RawText("x");
    ACSConvert::Convert(format, in, format, out);
    // Converting to the same format hands on the same buffer instead of copying the bytes.
    EXPECT_TRUE(out.SharesWith(in));
  }
}

TEST(ACSConvertTable, KUIDTextNeedsBothWords) {
  ACSRawData out;
  const uint8_t three[3] = {1, 2, 3};
  ACSConvert::Convert(ACSFormatKUID, ACSRawData::GetCopy(three, 3), ACSFormatText, out);
  EXPECT_TRUE(out.IsEmpty());
  uint32_t words[2];
  KUID(123, 456, 0).Get64(words);
  ACSConvert::Convert(ACSFormatKUID, ACSRawData::GetCopy(words, 8), ACSFormatText, out);
  EXPECT_EQ(AsText(out), "<kuid:123:456>");
  // A text without its zero is read no further than its length.
  const char unterminated[3] = {'4', '2', '7'};
  // The length of 2 leaves out the '7'; reading past it would give 427 instead of 42.
  ACSConvert::Convert(ACSFormatText, ACSRawData::GetCopy(unterminated, 2), ACSFormatInt, out);
  int32_t i;
  ASSERT_EQ(out.GetLength(), 4u);
  std::memcpy(&i, out.GetData(), 4);
  EXPECT_EQ(i, 42);
}

// Builds a new leaf on each call, so two leaves with equal values still differ by address.
ACSChunkRef Int(int32_t value) {
  ACSChunkRef chunk = ACSChunkRef::Adopt(new TDBDataTag());
  chunk->SetRawData(ACSFormatInt, ACSRawData::GetCopy(&value, 4));
  return chunk;
}

std::vector<std::string> Names(const ACSChunk& chunk) {
  std::vector<std::string> names;
  for (int i = 0; i < chunk.GetSubTagCount(); ++i) names.push_back(chunk.GetSubTagName(i).Text());
  return names;
}

TEST(TDBContainerTag, DuplicatesRemovalSwapAndSort) {
  TDBContainerTag container(true);
  ACSChunkRef first = Int(1), second = Int(2);
  container.InsertSubTag("a", first);
  container.InsertSubTag("a", second);
  EXPECT_EQ(container.GetSubTagCount(), 2);
  // Of two entries with one name, lookup gives the one inserted first.
  EXPECT_EQ(container.GetSubTag("a").Get(), first.Get());

  // By identity: a foreign chunk and the null chunk remove nothing.
  ACSChunkRef stranger = Int(1);
  container.RemoveSubTag(stranger.Get());
  container.RemoveSubTag(ACSChunk::GetNull().Get());
  EXPECT_EQ(container.GetSubTagCount(), 2);
  container.RemoveSubTag(second.Get());
  EXPECT_EQ(container.GetSubTagCount(), 1);

  TDBContainerTag pair;
  ACSChunkRef x = Int(10), y = Int(20);
  pair.InsertSubTag("x", x);
  pair.InsertSubTag("y", y);
  pair.SwapSubTags(x.Get(), y.Get());
  // The names keep their places while the chunks under them change over.
  EXPECT_EQ(Names(pair), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(pair.GetSubTag("x").Get(), y.Get());
  EXPECT_EQ(pair.GetSubTag("y").Get(), x.Get());

  TDBContainerTag sorted(true);
  for (const char* name : {"b", "B", "a", "ab"}) sorted.InsertSubTag(name, Int(0));
  sorted.SortSubTags();
  // The order goes by character code, so "B" (66) precedes "a" (97), and a prefix precedes the
  // longer name.
  EXPECT_EQ(Names(sorted), (std::vector<std::string>{"B", "a", "ab", "b"}));
}

// The first entry of a name, found by walking the entries as the plain container does.
const ACSChunk* FirstOf(const ACSChunk& chunk, const Brov::PString& name) {
  for (int i = 0; i < chunk.GetSubTagCount(); ++i) {
    if (chunk.GetSubTagName(i) == name) return chunk.GetSubTagAt(i).Get();
  }
  // A miss gives the null chunk, as GetSubTag does, so absent names can be compared by address
  // too.
  return ACSChunk::NullChunk();
}

// Narrow and wide blocks (the wide ones keep a name index) answer every name as a walk over
// the entries would, through insertions of duplicates, removals from the front, the middle
// and the back, swaps and a sort.
TEST(TDBContainerTag, LookupsMatchAWalkAtEveryWidth) {
  for (const int width : {5, 33, 40, 300}) {
    SCOPED_TRACE(width);
    TDBContainerTag block(true);
    std::vector<ACSChunkRef> children;
    std::vector<Brov::PString> names;
    // The modulus makes names repeat: width 5 uses three names and gives n0, n1, n2, n0, n1.
    for (int i = 0; i < width; ++i) names.emplace_back(("n" + std::to_string(i % (width / 2 + 1))).c_str());
    names.emplace_back("");  // the empty name is a name like any other
    for (size_t i = 0; i < names.size(); ++i) {
      children.push_back(Int(static_cast<int32_t>(i)));
      block.InsertSubTag(names[i], children.back());
    }
    // Goes through all the names ever inserted, so those whose last entry has been removed must
    // come back as the null chunk.
    const auto check = [&](const char* step) {
      SCOPED_TRACE(step);
      for (const Brov::PString& name : names) EXPECT_EQ(block.GetSubTag(name).Get(), FirstOf(block, name)) << name.Text();
      EXPECT_TRUE(ACSChunk::IsNull(block.GetSubTag("absent").Get()));
      EXPECT_EQ(block.GetSubTag(Brov::PString()).Get(), block.GetSubTag("").Get());
    };
    check("filled");
    block.RemoveSubTag(children[0].Get());
    // At widths 5 and 33 this is the second n0, so that name disappears altogether. At 40 and 300
    // it is the only n20 or n150, while n0 now leads to its later entry.
    block.RemoveSubTag(children[children.size() / 2].Get());
    block.RemoveSubTag(children.back().Get());
    check("removed");
    block.SwapSubTags(children[1].Get(), children[2].Get());
    check("swapped");
    block.SortSubTags();
    check("sorted");
    block.InsertSubTag("n0", Int(-1));
    check("inserted again");
    // Counting down means a removal does not shift the entries still to be visited.
    for (int i = block.GetSubTagCount() - 1; i >= 3; --i) block.RemoveSubTag(block.GetSubTagAt(i).Get());
    EXPECT_EQ(block.GetSubTagCount(), 3);
    check("shrunk");
  }
}

TEST(ACSChunkNull, RacingThreadsGetOneObject) {
  std::vector<const ACSChunk*> seen(8);
  std::vector<std::thread> threads;
  for (size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own slot of a vector that is already full size, so the slots
    // need no lock.
    threads.emplace_back([&seen, i] { seen[i] = ACSChunk::GetNull().Get(); });
  }
  for (auto& t : threads) t.join();
  for (const ACSChunk* chunk : seen) EXPECT_EQ(chunk, seen[0]);
  EXPECT_TRUE(ACSChunk::IsNull(seen[0]));
  // A lookup on the null chunk gives the null chunk again, so lookups can be chained without a
  // test in between.
  EXPECT_EQ(ACSChunk::GetNull()->GetSubTag("a").Get(), seen[0]);
}

TEST(ACSChunkCopy, DeepCopySharesLeafBytes) {
  ACSChunkRef source = ACSChunkRef::Adopt(new TDBContainerTag());
  ACSChunkRef inner = ACSChunkRef::Adopt(new TDBContainerTag());
  ACSChunkRef leaf = Int(7);
  inner->InsertSubTag("v", leaf);
  source->InsertSubTag("box", inner);
  ACSChunkRef copy = ACSChunkRef::Adopt(new TDBContainerTag());
  copy->InsertSubTag("old", Int(1));
  CopyChunk(copy, source);
  // "old" is gone: copying replaces the destination's entries and does not merge into them.
  EXPECT_EQ(Names(*copy), std::vector<std::string>{"box"});
  ACSChunkRef copiedInner = copy->GetSubTag("box");
  EXPECT_NE(copiedInner.Get(), inner.Get());
  ACSChunkRef copiedLeaf = copiedInner->GetSubTag("v");
  EXPECT_NE(copiedLeaf.Get(), leaf.Get());
  // The leaf is a new object, but its bytes are the source's own buffer.
  EXPECT_EQ(copiedLeaf->GetRawDataPtr(), leaf->GetRawDataPtr());
}

}  // namespace
