// Vertex types: layouts computed from items, defaults from the element table, aliases,
// comparisons and the registry of named types.
#include <gtest/gtest.h>

#include <vector>

#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/VertexType.h"

namespace {

using Brov::PString;
using Brov::VertexType;

// Holds the creation reference of a type and gives it back at the end of the test.
struct HeldType {
  explicit HeldType(VertexType* t) : type(t) {}
  // Releases instead of deleting, because the registry or a display may hold a reference of its
  // own.
  ~HeldType() { type->Release(); }
  VertexType* operator->() const { return type; }
  VertexType* type;
};

// A components value of -1 leaves the count to the element table. For an alias the loop below does
// not pass it on at all.
struct ItemSpec {
  int item;
  int components;
  int aliasOf;  // -1: an item of its own
};

// In the first case position takes 12 bytes, colour 4 and texture 8, so the offsets run 0, 12, 16
// and the stride is 24; the alias shares offset 16 and adds nothing. In the second, 12 + 12 + 8
// puts the last item at 32, and its three floats end at 44.
TEST(VertexTypeLayout, OffsetsAndStrideFollowTheItems) {
  struct Case {
    const char* what;
    std::vector<ItemSpec> items;
    std::vector<int32_t> offsets;
    uint32_t stride;
  } cases[] = {
      {"position, colour, texture and an alias of the texture",
       {{Brov::VIT_POSITION, -1, -1}, {Brov::VIT_COLOR0, -1, -1}, {Brov::VIT_TEXTURE0, -1, -1},
        {Brov::VIT_TEXTURE1, -1, Brov::VIT_TEXTURE0}},
       {0, 12, 16, 16},
       24},
      {"position, normal, texture and three-component item 16",
       {{Brov::VIT_POSITION, -1, -1}, {Brov::VIT_NORMAL, -1, -1}, {Brov::VIT_TEXTURE0, -1, -1},
        {Brov::VIT_TEXTURE1, 3, -1}},
       {0, 12, 24, 32},
       44},
  };
  for (const Case& c : cases) {
    HeldType t(new VertexType(Brov::kProgramVertexTypeID));
    t->CreateStreams(1);
    // The slot count must equal the number of items, aliases included, because offsets and stride
    // are computed only once the last slot is filled.
    t->CreateItems(0, static_cast<uint32_t>(c.items.size()));
    for (const ItemSpec& s : c.items) {
      // An alias names no stream: it goes to the stream that already holds the shared item, so the
      // shared item has to come earlier in the list.
      if (s.aliasOf >= 0)
        t->AddItem(static_cast<Brov::VertexItemType>(s.item), static_cast<Brov::VertexItemType>(s.aliasOf), PString());
      else
        t->AddItem(0, static_cast<Brov::VertexItemType>(s.item), s.components);
    }
    const VertexType::Stream* stream = t->GetStream(0);
    // Stops here on a wrong count, since the loop below indexes the items.
    ASSERT_EQ(stream->used, c.items.size()) << c.what;
    for (size_t i = 0; i < c.offsets.size(); ++i) EXPECT_EQ(stream->items[i].offset, c.offsets[i]) << c.what << " " << i;
    EXPECT_EQ(stream->stride, c.stride) << c.what;
  }
}

// Until the third slot is filled the stride stays 0 and the offsets -1, even for items already
// added. Filling it settles everything at once: position at 0, normal at 12, texture at 24, stride
// 32.
TEST(VertexTypeLayout, AStreamWithAFreeSlotKeepsItsLayoutOpen) {
  HeldType t(new VertexType(98));
  t->CreateStreams(1);
  t->CreateItems(0, 3);
  t->AddItem(0, Brov::VIT_POSITION);
  t->AddItem(0, Brov::VIT_NORMAL);
  const VertexType::Stream* stream = t->GetStream(0);
  EXPECT_EQ(stream->stride, 0u);
  EXPECT_EQ(stream->items[0].offset, -1);
  EXPECT_EQ(stream->items[1].offset, -1);
  t->AddItem(0, Brov::VIT_TEXTURE0);
  EXPECT_EQ(stream->items[1].offset, 12);
  EXPECT_EQ(stream->stride, 32u);
  t->AddItem(0, Brov::VIT_FOG);  // full: ignored
  EXPECT_EQ(stream->used, 3u);
  // Reports no stream for fog, so the ignored item left no trace in lookups either.
  EXPECT_EQ(t->GetItemStream(Brov::VIT_FOG), -1);
}

TEST(VertexTypeLayout, ExplicitOffsetsMayOverlapAndAutomaticOnesFollowThePreviousItem) {
  HeldType t(new VertexType(98));
  t->CreateStreams(1);
  t->CreateItems(0, 3);
  t->AddItem(0, Brov::VIT_POSITION, -1, Brov::DVIDT_UNDEFINED, PString(), 20);  // 20..32
  t->AddItem(0, Brov::VIT_COLOR0, -1, Brov::DVIDT_UNDEFINED, PString(), 0);     // 0..4
  t->AddItem(0, Brov::VIT_TEXTURE0);                                           // follows at 4
  const VertexType::Stream* stream = t->GetStream(0);
  EXPECT_EQ(stream->items[2].offset, 4);
  // The ends are 20 + 12 = 32, 0 + 4 = 4 and 4 + 8 = 12. Taking the end of the last item would
  // give 12 and cut off the position.
  EXPECT_EQ(stream->stride, 32u) << "the largest end, not the last";
}

// Covers three kinds of emptiness: no stream table, a stream with slots but no items, and a stream
// without slots. Reserved slots must not match a lookup before they are filled.
TEST(VertexTypeItems, NoItemsFindNothing) {
  HeldType t(new VertexType(98));
  EXPECT_EQ(t->GetItemStream(Brov::VIT_POSITION), -1) << "no streams";
  t->CreateStreams(2);
  t->CreateItems(0, 2);
  EXPECT_EQ(t->GetItemStream(Brov::VIT_POSITION), -1);
  EXPECT_EQ(t->FindItem(Brov::VIT_POSITION), nullptr);
  EXPECT_EQ(t->GetStream(0)->stride, 0u);
  EXPECT_EQ(t->GetStream(1)->stride, 0u);
}

// Index 1 equals the stream count and is the first one out of range. 0xFFFFFFFF would wrap to 0 in
// a bounds check that added one to it.
TEST(VertexTypeItems, StreamIndicesAtOrAboveTheStreamCountDoNothing) {
  HeldType t(new VertexType(98));
  t->CreateStreams(1);
  t->CreateItems(1, 4);    // outside the stream table
  t->CreateItems(7, 4);
  t->AddItem(1, Brov::VIT_POSITION);
  t->AddItem(0xFFFFFFFFu, Brov::VIT_POSITION);
  // A capacity of 0 shows that the rejected CreateItems calls did not land on stream 0 instead.
  EXPECT_EQ(t->GetStream(0)->capacity, 0u);
  EXPECT_EQ(t->GetStream(1), nullptr);
  EXPECT_EQ(t->FindItem(Brov::VIT_POSITION), nullptr);
  t->AddItem(0, Brov::VIT_POSITION);  // a stream without slots
  EXPECT_EQ(t->FindItem(Brov::VIT_POSITION), nullptr);
}

// The last AddItem argument asks for normalisation: -1 lets the data type decide, 1 sets it and
// other values clear it. Both streams are filled to their last slot, so their offsets are settled
// when the checks run.
TEST(VertexTypeItems, DefaultsNamesAndNormalisation) {
  HeldType t(new VertexType(98));
  t->CreateStreams(2);
  t->CreateItems(0, 4);
  t->CreateItems(1, 2);
  t->AddItem(0, Brov::VIT_POSITION, -1, Brov::DVIDT_UNDEFINED, PString(""));
  t->AddItem(0, Brov::VIT_COLOR0, -1, Brov::DVIDT_UBYTE4, PString("Tint"), -1, -1);
  t->AddItem(0, Brov::VIT_COLOR1, -1, Brov::DVIDT_FLOAT, PString(), -1, -1);
  // The same data type as Color0 above, but an explicit 0 overrides what the type would give. Fog
  // below shows the reverse, a float item with the flag set.
  t->AddItem(0, Brov::VIT_NORMAL, -1, Brov::DVIDT_UBYTE4, PString(), -1, 0);
  t->AddItem(1, Brov::VIT_FOG, -1, Brov::DVIDT_FLOAT, PString(), -1, 1);
  t->AddItem(1, Brov::VIT_TEXTURE2, -1, Brov::DVIDT_FLOAT, PString(), -1, 5);

  const VertexType::Item* position = t->FindItem(Brov::VIT_POSITION);
  EXPECT_STREQ(position->name.Text(), "Position") << "an empty name takes the table's";
  EXPECT_EQ(position->components, 3u);
  EXPECT_EQ(position->dataType, Brov::DVIDT_FLOAT);
  EXPECT_EQ(position->aliasOf, -1);
  EXPECT_STREQ(t->FindItem(Brov::VIT_COLOR0)->name.Text(), "Tint");
  EXPECT_EQ(t->FindItem(Brov::VIT_COLOR0)->normalised, 1) << "-1 with data type 8";
  EXPECT_EQ(t->FindItem(Brov::VIT_COLOR1)->normalised, 0) << "-1 with data type 7";
  EXPECT_EQ(t->FindItem(Brov::VIT_NORMAL)->normalised, 0) << "0 clears";
  EXPECT_EQ(t->FindItem(Brov::VIT_FOG)->normalised, 1) << "1 sets";
  EXPECT_EQ(t->FindItem(Brov::VIT_TEXTURE2)->normalised, 0) << "other values clear";
  EXPECT_EQ(t->GetItemStream(Brov::VIT_FOG), 1);
  // Fog is the fifth item added but the first of stream 1, so its offset starts again at 0.
  EXPECT_EQ(t->FindItem(Brov::VIT_FOG)->offset, 0) << "layout per stream";
}

// Order matters: an alias added before its shared item is dropped and uses up no slot. Once Color0
// is present the alias takes its data type and normalisation flag, and only the item type and name
// are its own.
TEST(VertexTypeItems, AliasesNeedAFilledItemOfTheSharedKind) {
  HeldType t(new VertexType(98));
  t->CreateStreams(1);
  t->CreateItems(0, 3);
  t->AddItem(Brov::VIT_TEXTURE1, Brov::VIT_TEXTURE0, PString());  // no stream holds Texture0
  EXPECT_EQ(t->GetStream(0)->used, 0u);
  t->AddItem(0, Brov::VIT_COLOR0);
  t->AddItem(Brov::VIT_COLOR1, Brov::VIT_COLOR0, PString("Shade"));
  const VertexType::Item* alias = t->FindItem(Brov::VIT_COLOR1);
  // Stops here if the alias is missing, since the checks below read through the pointer.
  ASSERT_NE(alias, nullptr);
  EXPECT_STREQ(alias->name.Text(), "Shade");
  EXPECT_EQ(alias->aliasOf, Brov::VIT_COLOR0);
  EXPECT_EQ(alias->dataType, Brov::DVIDT_UBYTE4);
  EXPECT_EQ(alias->normalised, 1) << "the shared item's flag";
}

TEST(VertexTypeItems, FindItemByNameComparesInternedNames) {
  HeldType t(new VertexType(98));
  t->CreateStreams(2);
  t->CreateItems(0, 1);
  t->CreateItems(1, 2);
  t->AddItem(0, Brov::VIT_POSITION);
  t->AddItem(1, Brov::VIT_TEXTURE0, -1, Brov::DVIDT_UNDEFINED, PString("uvMain"));
  t->AddItem(1, Brov::VIT_TEXTURE1, -1, Brov::DVIDT_UNDEFINED, PString("uvDetail"));
  // Both start at 9, a value no valid result here can have, so the checks show that the call wrote
  // them.
  uint32_t s = 9, i = 9;
  const VertexType::Stream* stream = nullptr;
  const VertexType::Item* item = nullptr;
  // The name is built afresh from equal text and still matches, while a difference in case alone
  // does not.
  ASSERT_TRUE(t->FindItemByName(PString("uvDetail"), s, i, stream, item));
  EXPECT_EQ(s, 1u);
  EXPECT_EQ(i, 1u);
  EXPECT_EQ(item->itemType, Brov::VIT_TEXTURE1);
  EXPECT_EQ(stream, t->GetStream(1));
  EXPECT_FALSE(t->FindItemByName(PString("uvdetail"), s, i, stream, item)) << "another text";
  EXPECT_FALSE(t->FindItemByName(PString(), s, i, stream, item));
}

// Position, colour and texture fill all three slots, so the layout is settled at stride 24. The
// caller owns the creation reference and must release it.
VertexType* BuildPct(Brov::VertexTypeID id) {
  auto* t = new VertexType(id);
  t->CreateStreams(1);
  t->CreateItems(0, 3);
  t->AddItem(0, Brov::VIT_POSITION);
  t->AddItem(0, Brov::VIT_COLOR0);
  t->AddItem(0, Brov::VIT_TEXTURE0);
  return t;
}

// A second type with a taken name is refused by the registry but keeps the name itself. HeldType
// gives back only the creation reference, so the registry's own reference to the first type
// outlasts this test and other tests need other names.
TEST(VertexTypeRegistry, TheFirstTypeOfANameStaysRegistered) {
  HeldType first(BuildPct(98));
  HeldType second(BuildPct(98));
  const PString name("VertexTypeTest.Pct");
  EXPECT_TRUE(first->RegisterName(name));
  EXPECT_FALSE(second->RegisterName(PString("VertexTypeTest.Pct")));
  EXPECT_EQ(VertexType::FindRegistered(name), first.type);
  EXPECT_STREQ(second->GetName().Text(), "VertexTypeTest.Pct") << "the second still bears the name";
  EXPECT_EQ(first->GetReferenceCount(), 2) << "the registry holds the first";
  EXPECT_EQ(second->GetReferenceCount(), 1);
  EXPECT_TRUE(*first.type == *second.type) << "same layout, identifier and name";
  EXPECT_EQ(VertexType::FindRegistered(PString("VertexTypeTest.Other")), nullptr);
}

// CompareVertex looks at the layout only, while operator== also wants equal identifiers and
// registered names. The types b, c and d each differ from a in one of these respects.
TEST(VertexTypeCompare, LayoutComparisonIgnoresIdentifierAndNames) {
  HeldType a(BuildPct(98));
  HeldType b(BuildPct(99));
  EXPECT_TRUE(a->CompareVertex(*b.type));
  EXPECT_FALSE(*a.type == *b.type) << "different identifiers";
  HeldType c(BuildPct(98));
  c->RegisterName(PString("VertexTypeTest.Named"));
  EXPECT_TRUE(a->CompareVertex(*c.type));
  EXPECT_FALSE(*a.type == *c.type) << "different registered names";
  HeldType d(new VertexType(98));
  d->CreateStreams(1);
  d->CreateItems(0, 3);
  d->AddItem(0, Brov::VIT_POSITION);
  // The colour item is normalised by default, so passing 0 changes just that flag and leaves
  // offsets and stride as they are.
  d->AddItem(0, Brov::VIT_COLOR0, -1, Brov::DVIDT_UNDEFINED, PString(), -1, 0);
  d->AddItem(0, Brov::VIT_TEXTURE0);
  EXPECT_FALSE(a->CompareVertex(*d.type)) << "normalisation differs";
}

TEST(VertexTypeDisplayHandle, DestroyingATypeReleasesTheCurrentDisplaysResource) {
  Brov::SoftwareDisplay display;
  // A type gives its resource back through the current display when it is destroyed, so the
  // display must be set before any type here goes.
  Brov::Display::SetCurrent(&display);
  VertexType* first = BuildPct(98);
  ASSERT_TRUE(display.SetVertexType(first));
  EXPECT_NE(first->GetDisplayHandle(), nullptr);
  EXPECT_EQ(display.GetVertexType(98), first) << "kept under its identifier";
  EXPECT_EQ(display.GetVertexTypeResourceCount(), 1u);
  first->Release();  // the display still holds it
  VertexType* second = BuildPct(98);
  // Both types use identifier 98, so the second takes the first one's place. That drops the last
  // reference to the first, and the count stays 1: one resource gone, one made.
  display.SetVertexType(second);  // the first goes, with its resource
  EXPECT_EQ(display.GetVertexType(98), second);
  EXPECT_EQ(display.GetVertexTypeResourceCount(), 1u);

  int foreign = 0;
  VertexType* stranger = BuildPct(97);
  stranger->SetDisplayHandle(&foreign);  // not made by this display
  stranger->Release();
  EXPECT_EQ(display.GetVertexTypeResourceCount(), 1u) << "a handle it did not make is ignored";
  // Drops only the creation reference; the display still holds the type.
  second->Release();
  // The display is a local object, so the current pointer must be cleared before it goes out of
  // scope.
  Brov::Display::SetCurrent(nullptr);
}

}  // namespace
