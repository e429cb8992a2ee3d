/*
 * Checks how a KUID list is written to a tag container and the two ways of reading one back. The
 * set read takes a container's direct entries as KUIDs; the list read also parses texts and goes
 * down into nested containers. Both add to the caller's list, leave out nulls and what it already
 * holds, and keep first-seen order. Small cases compare with fixed lists, large ones with a plain
 * AddKUIDToSet per entry.
 */
#include "values/KUIDSetContainer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "tags/TDBBinaryFile.h"

namespace {

// Copies the list into a vector, so that one comparison covers length, order and repeats.
std::vector<KUID> KUIDsOf(KUIDList& list) {
  std::vector<KUID> items;
  for (auto it = list.Begin(); it != list.End(); ++it) items.push_back(*it);
  return items;
}

TEST(KUIDSetContainer, WriteSkipsNullsAndStoresTheTagContainerOrder) {
  KUIDList list;
  list.Add(KUID(1, 2, 0));
  // The null takes up no number: the third list item is stored under the name "1", not "2".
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
  // An empty list gives an invalid container, not a valid one without entries.
  EXPECT_FALSE(WriteKUIDSetToContainer(KUIDList()).IsValid());

  KUIDList back;
  // The list already holds the first KUID, so the read may append only the second.
  back.Add(KUID(1, 2, 0));
  ReadKUIDSetFromContainer(c, back);
  EXPECT_EQ(KUIDsOf(back), (std::vector<KUID>{KUID(1, 2, 0), KUID(-3, 4, 5)}));
}

TEST(KUIDSetContainer, ListReadsTextsKUIDsAndNestedContainers) {
  TagContainer c;
  c.SetString("a", "<kuid:7:8>");
  // Neither a text that does not parse nor an integer adds anything to the list.
  c.SetString("junk", "not a kuid");
  c.SetInt("n", 5);
  TagContainer inner;
  inner.SetKUID("x", KUID(9, 10, 0));
  // Repeats 7:8 one level down: the check for repeats spans the nested containers, not just one
  // level.
  inner.SetKUID("again", KUID(7, 8, 0));
  c.SetSubContainer("box", inner);
  KUIDList list;
  ReadKUIDListFromContainer(c, list);
  EXPECT_EQ(KUIDsOf(list), (std::vector<KUID>{KUID(7, 8, 0), KUID(9, 10, 0)}));
}

// A table of entries as a file may hold them: repeats near and far, other versions of one KUID,
// null KUIDs, and names that are not numbers.
TagContainer TableOf(const std::vector<KUID>& entries) {
  TagContainer table;
  table.Create(false);
  // Entries 3, 10, 17 and so on are named "x3", "x10", "x17", the others by their bare index, so
  // no two names are equal.
  for (size_t i = 0; i < entries.size(); ++i)
    table.SetKUID(i % 7 == 3 ? ("x" + std::to_string(i)).c_str() : std::to_string(i).c_str(), entries[i]);
  return table;
}

std::vector<KUID> ManyEntries(int count) {
  std::vector<KUID> entries;
  for (int i = 0; i < count; ++i) {
    // Index 0 lands here, so the list is not empty when the branches below look back. Index 5 then
    // copies entry 2, KUID(2, 0, 2), and index 195 copies entry 97, a null.
    if (i % 97 == 0) entries.push_back(NULLKUID);
    else if (i % 5 == 0) entries.push_back(entries[static_cast<size_t>(i / 2)]);  // seen far before
    else if (i % 11 == 0) entries.push_back(entries.back());
    else entries.push_back(KUID(i % 13, i / 3, i % 3));  // i/3: three versions of most
  }
  return entries;
}

TEST(KUIDSetContainer, SetReadGivesEachKUIDOnceInFirstSeenOrder) {
  // What AddKUIDToSet once per entry gives, the reader gives: a few small cases, and thousands of
  // entries where a search per entry would matter.
  const struct {
    const char* what;
    std::vector<KUID> before;  // the list's items before the read
    std::vector<KUID> entries;
  } cases[] = {
      {"repeats and nulls", {}, {KUID(1, 2, 0), NULLKUID, KUID(1, 2, 0), KUID(3, 4, 5), KUID(1, 2, 0)}},
      {"versions are distinct", {}, {KUID(1, 2, 1), KUID(1, 2, 0), KUID(1, 2, 1)}},
      {"what the list holds is skipped", {KUID(3, 4, 5)}, {KUID(1, 2, 0), KUID(3, 4, 5)}},
      {"a list that is not a set", {KUID(3, 4, 5), NULLKUID, KUID(3, 4, 5)}, {KUID(3, 4, 5), KUID(6, 6, 6)}},
      {"thousands of entries", {KUID(0, 10, 1)}, ManyEntries(6000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TagContainer table = TableOf(c.entries);
    KUIDList read, expected;
    // Both lists start alike, repeats and nulls included; the read must leave such items where
    // they are.
    for (const KUID& kuid : c.before) {
      read.Add(kuid);
      expected.Add(kuid);
    }
    // Goes through the table by its own index and not through c.entries, so the expected order is
    // the one the container really keeps.
    for (int i = 0; i < table.GetSubTagCount(); ++i)
      AddKUIDToSet(table.GetAsKUID(table.GetSubTagName(i), NULLKUID), expected);
    ReadKUIDSetFromContainer(table, read);
    EXPECT_EQ(KUIDsOf(read), KUIDsOf(expected));
  }
}

TEST(KUIDSetContainer, ListReadOfManyNestedEntriesKeepsFirstSeenOrder) {
  // Thousands of KUIDs as values and as texts, spread over nested containers, many repeated.
  const std::vector<KUID> entries = ManyEntries(4000);
  TagContainer c;
  TagContainer inner;
  for (size_t i = 0; i < entries.size(); ++i) {
    const std::string name = "t" + std::to_string(i);
    // Every fourth entry goes to the nested container. The first box, stored at index 999, holds
    // entries 0, 4, ... 996. With 4000 entries the last box is stored at index 3999, so none are
    // left over in inner.
    TagContainer& into = i % 4 == 0 ? inner : c;
    if (i % 3 == 0)
      into.SetString(name.c_str(), entries[i].GetString());
    else
      into.SetKUID(name.c_str(), entries[i]);
    if (i % 1000 == 999) {
      c.SetSubContainer(("box" + std::to_string(i)).c_str(), inner);
      inner = TagContainer();
    }
  }
  KUIDList expected;
  // A std::function, since the walk calls itself. It goes into a nested container at the place
  // where it stands among its siblings, which fixes what "first seen" means.
  std::function<void(const TagContainer&)> walk = [&](const TagContainer& from) {
    for (int i = 0; i < from.GetSubTagCount(); ++i) {
      const Brov::PString name = from.GetSubTagName(i);
      if (from.GetSubTagFormat(name) == ACSFormatSoup)
        walk(from.GetSubContainer(name));
      else if (from.GetSubTagFormat(name) == ACSFormatText)
        AddKUIDToSet(KUID(from.GetString(name).Text(), true), expected);
      else
        AddKUIDToSet(from.GetAsKUID(name, NULLKUID), expected);
    }
  };
  walk(c);
  // Makes sure that the input still has many distinct KUIDs, or the comparison below would prove
  // little.
  ASSERT_GT(expected.Count(), 2000u);
  KUIDList read;
  ReadKUIDListFromContainer(c, read);
  EXPECT_EQ(KUIDsOf(read), KUIDsOf(expected));
}

}  // namespace
