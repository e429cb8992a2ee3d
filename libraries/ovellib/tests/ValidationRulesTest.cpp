/*
 * Checks the validation rules on containers and tags built by hand: number list parsing, rules on
 * one tag, rules that look up the container tree, unique names, and references to assets. A rule
 * is looked up by name, called directly, or attached to a tag or container and run from there.
 * Each test compares the returned bool and the logged messages, written as severity, message
 * number and arguments, so "3 m156 t" is message 156 of severity 3 about tag t. The fixture's
 * message log gathers entries until it is cleared, so tests clear it wherever earlier entries
 * would spoil a comparison.
 */
#include "ValidationRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ValidationTestSupport.h"
#include "database/KELDatabase.h"
#include "index/AssetIndex.h"
#include "index/AssetIndexRec.h"

namespace {

using OvelLib::Container;
using OvelLib::Tag;
using oveltest::Text;

// The container is hooked into the parent when there is one. Tests delete just the root of a tree
// they build, not the children.
Container* NewContainer(const char* name, Container* parent) {
  auto* container = new Container(name, parent, "x", 0, TagContainer(), TagContainer(), "");
  if (parent) parent->AddChild(container);
  return container;
}

// The tag is registered with its owner here, and no test deletes a tag itself. The returned
// pointer lets a test change the value between calls.
Tag* AddTag(Container& owner, const char* name, const char* value) {
  Tag* tag = new Tag(0, &owner, name);
  tag->value = value;
  owner.AddTag(tag);
  return tag;
}

class ValidationRulesTest : public oveltest::ValidationTest {};

// A list is not left empty: text without any token gives a single 0, and a token that is no number
// counts as 0, so "abc 2" gives 0 and 2. The expected fractions are exact in binary, so the
// vectors can be compared with plain equality.
TEST_F(ValidationRulesTest, NumberListsSkipEmptyTokens) {
  struct Case {
    const char* text;
    std::vector<float> numbers;
  } cases[] = {
      {"1, 2, 3", {1, 2, 3}}, {"1 0", {1, 0}},       {",5,", {5}},        {"", {0}},
      {"  ", {0}},            {"abc 2", {0, 2}},     {"1.5e1,-0.25", {15, -0.25f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(OvelLib::ParseFloatList(c.text), c.numbers);
  }
}

TEST_F(ValidationRulesTest, TagRulesCheckTheValueAndTheContainersTags) {
  // Some rows fix details that are easy to lose. snapmodezero rejects "00", so the text counts and
  // not its numeric value. ispositive accepts 0, while an empty value fails it and isnotzero
  // without a message. range takes 0 as the lower bound when no min is given, so -1 with "max 5"
  // reports "0 5". In m164 the second argument is the missing tag: with only a present the text is
  // "a b", and with neither present both orders are reported.
  struct Case {
    const char* rule;
    const char* tagName;
    const char* value;
    std::vector<std::pair<const char*, const char*>> others;  // further tags of the container
    std::string arguments;                                     // text form of the argument container
    bool result;
    std::vector<std::string> messages;
  } cases[] = {
      {"snapmodezero", "t", "", {{"snapmode", "00"}}, "", false, {"3 m152 t"}},
      {"snapmodezero", "t", "", {{"snapmode", "0"}}, "", true, {}},
      {"snapmodezero", "t", "", {}, "", false, {"3 m151 t"}},
      {"istracksidetype", "t", "", {{"type", "track"}}, "", false, {"3 m153 type trackside t"}},
      {"istracksidetype", "t", "", {{"type", "trackside"}}, "", true, {}},
      {"istracksidetype", "t", "", {}, "", false, {"3 m154 t type trackside"}},
      {"needcollatemeshes", "t", "", {}, "", false, {"3 m155 t collate-meshes"}},
      {"needcollatemeshes", "t", "", {{"collate-meshes", "1"}}, "", true, {}},
      {"ispositive", "t", "0", {}, "", true, {}},
      {"ispositive", "t", "1 -1", {}, "", false, {"3 m156 t"}},
      {"ispositive", "t", "", {}, "", false, {}},
      {"isnotzero", "t", "1 0", {}, "", false, {"3 m157 t"}},
      {"isnotzero", "t", "1, 2, 3", {}, "", true, {}},
      {"isnotzero", "t", "", {}, "", false, {}},
      {"range", "t", "-1", {}, "max 5\n", false, {"3 m158 t 0 5"}},
      {"range", "t", "3 5", {}, "max 5\n", true, {}},
      {"range", "t", "1.5, 2.5", {}, "min 1\nmax 2\n", false, {"3 m158 t 1 2"}},
      // A value written as a bound equals it, though binary holds neither exactly.
      {"range", "t", "0.3", {}, "min 0\nmax 0.3\n", true, {}},
      {"range", "t", "-0.1", {}, "min -0.1\nmax 0\n", true, {}},
      {"range", "t", "0.7 0.1", {}, "min 0.1\nmax 0.7\n", true, {}},
      {"range", "t", "0.30001", {}, "min 0\nmax 0.3\n", false, {"3 m158 t 0 0.3"}},
      {"range", "t", "-0.10001", {}, "min -0.1\nmax 0\n", false, {"3 m158 t -0.1 0"}},
      {"notownparent", "o", "x", {}, "", false, {"3 m160"}},
      {"notownparent", "t", "o", {}, "", true, {}},
      {"mustbepaired", "initial-count", "0", {}, "0 \"a\"\n1 \"b\"\n", true, {}},
      {"mustbepaired", "initial-count", "1", {{"a", "1"}, {"b", "1"}}, "0 \"a\"\n1 \"b\"\n", true, {}},
      {"mustbepaired", "t", "", {{"a", "1"}}, "0 \"a\"\n1 \"b\"\n", false, {"3 m164 a b"}},
      {"mustbepaired", "t", "", {}, "0 \"a\"\n1 \"b\"\n", false, {"3 m164 b a", "3 m164 a b"}},
      // A tag named like the first is not taken as the second as well.
      {"mustbepaired", "t", "", {{"a", "1"}}, "0 \"a\"\n1 \"a\"\n", false, {"3 m164 a a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.rule) + " " + c.tagName + "=" + c.value);
    fixture.Messages().Clear();
    // The owner is always named "o", which the notownparent rows rely on: a tag named o fails,
    // while a tag t whose value is o passes, so the tag's name is compared and not its value.
    Container owner("o", nullptr, "x", 0, TagContainer(), TagContainer(), "");
    Tag* tag = AddTag(owner, c.tagName, c.value);
    // The further tags come after the tag under test, which is therefore the owner's first.
    for (const auto& [name, value] : c.others) AddTag(owner, name, value);
    TagContainer arguments = Parse(c.arguments);
    const OvelLib::TagRule rule = OvelLib::FindTagRule(c.rule);
    // An unknown rule name yields null, so the test must stop here before calling through the
    // pointer.
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(rule(*tag, arguments), c.result);
    EXPECT_EQ(Messages(), c.messages);
  }
}

TEST_F(ValidationRulesTest, MeshAndLightRulesLookTwoLevelsUp) {
  // The tags sit on "effect", whose grandparent is "top". Both rules search there: one for a mesh
  // inspected for it, the other for a child container named "lights".
  Container* top = NewContainer("top", nullptr);
  Container* entry = NewContainer("entry", top);
  Container* owner = NewContainer("effect", entry);
  Tag* point = AddTag(*owner, "att", "a.front");
  Tag* lamp = AddTag(*owner, "light", "0 2");
  TagContainer none;

  // No mesh inspected for the grandparent: the rule cannot pass, and says nothing.
  EXPECT_FALSE(OvelLib::ValidateMustBeOwnParent(*point, none));
  // The mesh is recorded against top, the grandparent, and that alone turns the same tag from
  // failing to passing.
  ASSERT_NE(fixture.Store().LoadMeshForInspection("mine/m.im", top), nullptr);
  EXPECT_TRUE(OvelLib::ValidateMustBeOwnParent(*point, none));
  point->value = "a.back";
  EXPECT_FALSE(OvelLib::ValidateMustBeOwnParent(*point, none));
  // One message for two failures: the call made before the mesh was loaded logged nothing.
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 m161"});

  fixture.Messages().Clear();
  // There is no "lights" container yet, which gives m163; that entry stays in the log and leads
  // the list compared below.
  EXPECT_FALSE(OvelLib::ValidateMustBeInLightContainer(*lamp, none));
  Container* lights = NewContainer("lights", top);
  NewContainer("0", lights);
  NewContainer("2", lights);
  EXPECT_TRUE(OvelLib::ValidateMustBeInLightContainer(*lamp, none));
  // The children of lights are named 0 and 2, so of the four numbers 1 and 3 are each reported, in
  // the order of the value.
  lamp->value = "0,1, 2, 3";
  EXPECT_FALSE(OvelLib::ValidateMustBeInLightContainer(*lamp, none));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"3 m163", "3 m162 1", "3 m162 3"}));

  // A container without a parent or grandparent.
  fixture.Messages().Clear();
  Container* lone = NewContainer("lone", nullptr);
  Tag* lonePoint = AddTag(*lone, "att", "a.front");
  EXPECT_FALSE(OvelLib::ValidateMustBeOwnParent(*lonePoint, none));
  EXPECT_FALSE(OvelLib::ValidateMustBeInLightContainer(*lonePoint, none));
  // The single entry comes from the light rule; the mesh rule stays silent when there is no
  // grandparent.
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 m163"});
  delete lone;
  delete top;
}

TEST_F(ValidationRulesTest, EntriesAttachKnownRulesAndEveryRuleRuns) {
  // The middle rule name is unknown. It must be skipped without stopping the range entry after it
  // from being attached.
  const TagContainer entry = Parse("validation\n{\n ispositive\n {\n }\n nosuchrule\n {\n }\n range\n {\n  max 5\n }\n}\n");
  Container owner("o", nullptr, "x", 0, TagContainer(), TagContainer(), "");
  Tag* tag = AddTag(owner, "t", "-1");
  tag->AddTagValidationFunctions(entry);
  // Callbacks keep the order of the entry text. The count is asserted because the next lines index
  // into the list.
  ASSERT_EQ(tag->validationCallbacks.size(), 2u);
  EXPECT_EQ(tag->validationCallbacks[0], OvelLib::FindTagRule("ispositive"));
  EXPECT_EQ(tag->validationCallbacks[1], OvelLib::FindTagRule("range"));
  // The value -1 breaks both rules, and both messages are expected, so a failing rule must not end
  // the run early.
  EXPECT_FALSE(tag->Validate());
  EXPECT_EQ(Messages(), (std::vector<std::string>{"3 m156 t", "3 m158 t 0 5"}));
  tag->value = "4";
  EXPECT_TRUE(tag->Validate());
  EXPECT_EQ(OvelLib::FindTagRule("IsPositive"), nullptr);  // names compare exactly
}

TEST_F(ValidationRulesTest, UniqueNamesIsAttachedOnceAndReportsEachLaterDuplicateOnce) {
  // This container only lends its method; the rules are attached to the container passed as the
  // second argument.
  Container walker;
  struct Case {
    const char* templ;
    // The first row has the rule both in its own validation block and through base, yet expects 1.
    // The third writes it as a plain tag instead of a block, which counts too. The last inherits
    // from a template without the rule and names an unknown one, so nothing is attached.
    size_t rules;
  } cases[] = {
      {"inherit\n{\n base 1\n}\nvalidation\n{\n uniquenames\n {\n }\n}\n", 1},
      {"inherit\n{\n thing 1\n}\n", 1},  // through "thing", which inherits "base"
      {"validation\n{\n uniquenames 1\n}\n", 1},
      {"inherit\n{\n mesh-entry 1\n}\nvalidation\n{\n other\n {\n }\n}\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.templ);
    // A new container for each case, so the rule counts do not add up.
    Container container;
    walker.AddContainerValidationFunctions(Parse(c.templ), &container);
    EXPECT_EQ(container.containerRules.size(), c.rules);
  }

  Container* parent = NewContainer("c", nullptr);
  for (int i = 0; i < 3; ++i) NewContainer("x", parent);
  NewContainer("y", parent);
  AddTag(*parent, "t", "1");
  AddTag(*parent, "t", "2");
  parent->AddContainerValidation(OvelLib::ValidateUniqueNames, TagContainer());
  EXPECT_FALSE(parent->RunContainerValidation());
  // Three children named x give two reports: the third matches both earlier ones but is reported
  // once. Child containers are reported before tags.
  ASSERT_EQ(Messages(), (std::vector<std::string>{"3 m149 x c", "3 m149 x c", "3 m149 t c"}));
  const auto& entries = fixture.Messages().GetEntries();
  // An entry points at the later duplicate, not at the first item of that name.
  EXPECT_EQ(entries[0]->container, parent->GetChildren()[1]);
  EXPECT_EQ(entries[1]->container, parent->GetChildren()[2]);
  EXPECT_EQ(entries[2]->tag, parent->GetTags()[1]);
  delete parent;
}

// A repeat is reported in the order a walk over every pair (earlier item, later item) first
// meets it: by the first item of its name, then by position; empty names are one name.
TEST_F(ValidationRulesTest, UniqueNamesReportsRepeatsByTheirNamesFirstItem) {
  const struct {
    std::vector<const char*> names;
    // In the second row a starts at 0 and repeats at 4 and 5, the empty name starts at 1 and
    // repeats at 3, and b starts at 2 and repeats at 6, which gives 4, 5, 3, 6.
    std::vector<size_t> reported;  // positions of the items reported, in order
  } cases[] = {
      {{"a", "b", "b", "a"}, {3, 2}},
      {{"a", "", "b", "", "a", "a", "b"}, {4, 5, 3, 6}},
      {{"a", "b", "c"}, {}},
      {{"x", "x", "x"}, {1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.names));
    // The same names are tried as child containers and then as tags, and both must be reported in
    // the same order.
    for (bool tags : {false, true}) {
      Container* parent = NewContainer("c", nullptr);
      for (const char* name : c.names) {
        if (tags)
          AddTag(*parent, name, "1");
        else
          NewContainer(name, parent);
      }
      parent->AddContainerValidation(OvelLib::ValidateUniqueNames, TagContainer());
      EXPECT_EQ(parent->RunContainerValidation(), c.reported.empty());
      const auto& entries = fixture.Messages().GetEntries();
      ASSERT_EQ(entries.size(), c.reported.size());
      for (size_t i = 0; i < entries.size(); ++i) {
        if (tags)
          EXPECT_EQ(entries[i]->tag, parent->GetTags()[c.reported[i]]);
        else
          EXPECT_EQ(entries[i]->container, parent->GetChildren()[c.reported[i]]);
      }
      // The next round compares the size of the whole log, so it has to start empty.
      fixture.Messages().Clear();
      delete parent;
    }
  }
}

// The asset index of the process, emptied before and after.
class KUIDTagTest : public ValidationRulesTest {
 protected:
  // The base class starts the library first; the index is then emptied so that it holds just these
  // two records. Shed has a path and two categories, Ghost is known but has no path.
  void SetUp() override {
    ValidationRulesTest::SetUp();
    Reset();
    Add(KUID(1, 2, 0), "Shed", "BD;IND", true);
    Add(KUID(1, 3, 0), "Ghost", "BD", false);
  }
  void TearDown() override {
    Reset();
    ValidationRulesTest::TearDown();
  }
  // The index outlives each test, so the pending change flags are taken and dropped along with the
  // records.
  void Reset() {
    AssetIndex& index = KELGetAssetIndex();
    index.Clear();
    index.SetUnchanged();
    index.TakePendingChangeFlags();
  }
  // The record is handed to the index and not deleted here. The index is sorted again after each
  // insertion, before a test looks anything up.
  void Add(const KUID& kuid, const char* name, const char* categories, bool located) {
    auto* record = new AssetIndexRec();
    record->kuid = kuid;
    record->userName = name;
    record->categoryClass = categories;
    if (located) record->localPath = "local/shed";
    AssetIndex& index = KELGetAssetIndex();
    index.InsertRecord(record);
    index.SortIndex();
  }
};

TEST_F(KUIDTagTest, AssetReferencesMustBeKnownLocatedAndOfTheirCategory) {
  // Only a wrong category makes the check fail. An empty value, an unknown asset and one without a
  // path give warnings of severity 2 and still pass, and inside obsolete-table an unknown asset
  // passes without a message. IND matches as the second entry of Shed's "BD;IND".
  struct Case {
    const char* container;
    const char* value;
    const char* category;  // null: no filter
    bool result;
    std::vector<std::string> messages;
  } cases[] = {
      {"obsolete-table", "<kuid:9:9>", nullptr, true, {}},
      {"o", "", nullptr, true, {"2 m165 t"}},
      {"o", "<kuid:9:9>", nullptr, true, {"2 m166 <kuid:9:9>"}},
      {"o", "<kuid:1:3>", nullptr, true, {"2 m168 <kuid:1:3>"}},
      {"o", "<kuid:1:2>", "TV", false, {"3 m167 t"}},
      {"o", "<kuid:1:2>", "IND", true, {}},
      {"o", "<kuid:1:2>", nullptr, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.container) + " " + c.value);
    fixture.Messages().Clear();
    Container owner(c.container, nullptr, "x", 0, TagContainer(), TagContainer(), "");
    Tag* tag = AddTag(owner, "t", c.value);
    // Without a filter the tag's category stays as constructed.
    if (c.category) tag->category = c.category;
    EXPECT_EQ(OvelLib::CheckKUIDTag(*tag), c.result);
    EXPECT_EQ(Messages(), c.messages);
  }
}

}  // namespace
