#include "values/KUIDSetContainer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "tags/TDBBinaryFile.h"

namespace {

std::vector<KUID> Items(KUIDList& list) {
  std::vector<KUID> items;
  for (auto it = list.Begin(); it != list.End(); ++it) items.push_back(*it);
  return items;
}

TEST(KUIDSetContainer, WriteSkipsNullsAndStoresTheTagContainerOrder) {
  KUIDList list;
  list.Add(KUID(1, 2, 0));
  list.Add(NULLKUID);
  list.Add(KUID(-3, 4, 5));
  TagContainer c = WriteKUIDSetToContainer(list);
  ASSERT_EQ(c.GetSubTagCount(), 2);
  EXPECT_STREQ(c.GetSubTagName(1).Text(), "1");
  EXPECT_EQ(c.GetAsKUID("1", NULLKUID), KUID(-3, 4, 5));
  // The value holds the packed word first, then the content id.
  ACSRawData raw = c.GetRawData("0");
  ASSERT_EQ(raw.GetLength(), 8u);
  uint32_t words[2], expected[2];
  std::memcpy(words, raw.GetData(), 8);
  KUID(1, 2, 0).Get64(expected);
  EXPECT_EQ(words[0], expected[0]);
  EXPECT_EQ(words[1], 2u);
  EXPECT_FALSE(WriteKUIDSetToContainer(KUIDList()).IsValid());

  KUIDList back;
  back.Add(KUID(1, 2, 0));
  ReadKUIDSetFromContainer(c, back);
  EXPECT_EQ(Items(back), (std::vector<KUID>{KUID(1, 2, 0), KUID(-3, 4, 5)}));
}

TEST(KUIDSetContainer, ListReadsTextsKUIDsAndNestedContainers) {
  TagContainer c;
  c.SetString("a", "<kuid:7:8>");
  c.SetString("junk", "not a kuid");
  c.SetInt("n", 5);
  TagContainer inner;
  inner.SetKUID("x", KUID(9, 10, 0));
  inner.SetKUID("again", KUID(7, 8, 0));
  c.SetSubContainer("box", inner);
  KUIDList list;
  ReadKUIDListFromContainer(c, list);
  EXPECT_EQ(Items(list), (std::vector<KUID>{KUID(7, 8, 0), KUID(9, 10, 0)}));
}

}  // namespace
