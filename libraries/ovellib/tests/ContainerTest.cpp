/*
 * Checks how container trees and their tags are built from template text, filed in the store's
 * registries, found by name and taken down again. The fixture writes template files, starts the
 * library and loads them; the tests then pull entries out of the main template, pass them to calls
 * such as CreateTag or AddSubPossibilities, and compare values, lists and messages. Messages,
 * registries, the configuration build and the mesh fakes are shared by everything in a test, so
 * tables clear the messages before a row. A tag from CreateTag belongs to the test until AddTag
 * hands it to a container.
 */
#include "Container.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "FakeMeshes.h"
#include "OvelTestSupport.h"
#include "Tag.h"

namespace {

using OvelLib::Container;
using OvelLib::DataManager;
using OvelLib::Tag;

using oveltest::Text;

// Tag entries in the text form: name { kind "value" type "..." more }.
std::string Entry(const std::string& name, const std::string& type, const std::string& more = "") {
  // The text in more lands directly before the closing brace, so it must be whole lines that end
  // in a newline. Entry("any", "string") gives a block holding just a kind and a type.
  return name + "\n{\n kind \"value\"\n type \"" + type + "\"\n" + more + "}\n";
}

// The template that "thing" inherits. The order of its entries matters: the sub-possibilities test
// expects the possible tags in this same order. The "author" default differs from the one in
// "thing" and from the personal details, so a value shows where it came from.
const std::string kInheritance =
    "base\n{\n subpossibilities\n {\n" + Entry("kind", "string", "compulsory 1\n") +
    Entry("username", "string", "compulsory 1\n") + Entry("author", "string", "default \"Default Author\"\n") +
    Entry("region", "listbox", "source \"regions.txt\"\n") + Entry("class", "combobox", "source \"classes.txt\"\n") +
    Entry("level", "intcombobox", "source \"levels.txt\"\n") +
    Entry("att", "combobox", "source \"attachment\"\n unique 1\n") + Entry("att2", "combobox", "source \"attachment\"\n") +
    Entry("parent-mesh", "combobox", "source \"mesh-table\"\n") +
    Entry("mesh", "filepath", "datatype \"meshes\"\n") + Entry("script", "filepath", "datatype \"script\"\n") +
    Entry("kuid", "kuid") + Entry("target", "kuidbrowser", "category \"TV\"\n") +
    Entry("holder", "string", "default \"parent\"\n") +
    " }\n tagarray\n {\n" + Entry("any", "string") + " }\n obsolete-tag\n {\n  old-tag 1\n }\n}\n";

// "thing" repeats "author" to replace the inherited entry, and its "entries" child has numarray,
// which makes it the match for numeric names. "notkind" lacks top-level, so looking it up as a
// kind must fail even though the entry exists.
const std::string kKind =
    "thing\n{\n top-level 1\n inherit\n {\n  base 1\n }\n subpossibilities\n {\n" +
    Entry("author", "string", "default \"Thing Author\"\n") + Entry("size", "int", "compulsory 1\n") +
    "  items\n  {\n   kind \"element\"\n   element-type \"item\"\n   container-type0 \"item\"\n  }\n"
    "  string-table\n  {\n   kind \"element\"\n   element-type \"strings\"\n  }\n"
    "  entries\n  {\n   kind \"element\"\n   numarray 1\n   element-type \"item\"\n  }\n }\n}\n"
    "notkind\n{\n subpossibilities\n {\n }\n}\n";

// The saving name of "item" differs from its own name so that the two can't be confused. There is
// no "smoke" entry here on purpose: one test needs the lookup of a smoke child to fail, and
// another appends the entry itself.
const std::string kContainers =
    "item\n{\n savingname \"saved-item\"\n subpossibilities\n {\n" + Entry("name", "string") + " }\n}\n"
    "listed\n{\n array-element\n {\n  kind \"element\"\n  element-type \"item\"\n }\n}\n";

// Gives each test a started library with known templates, lists, asset folder and author name.
class ContainerTest : public ::testing::Test {
 protected:
  // The order counts: the template and list files and the asset folder are on disk before the
  // library starts, and the templates are loaded before a test asks for one. The folder set here
  // is why a mesh value of "body.im" is later loaded as "mine/body.im".
  void SetUp() override {
    oveltest::WriteFile(fixture.Templates("inheritance.txt"), kInheritance);
    oveltest::WriteFile(fixture.Templates("kind.txt"), kKind);
    oveltest::WriteFile(fixture.Templates("container.txt"), kContainers);
    oveltest::WriteFile(fixture.Templates("regions.txt"), "GB United Kingdom\nDE Germany\n");
    // The first word of a line is the value and the rest describes it, so this list allows "goods"
    // and "Passenger". The capital letter lets a test show that case counts.
    oveltest::WriteFile(fixture.Templates("classes.txt"), "goods wagon\nPassenger coach\n");
    oveltest::WriteFile(fixture.Templates("levels.txt"), "1 low\n2 high\n");
    std::filesystem::create_directories(fixture.Root() + "/editing/mine");
    ASSERT_TRUE(fixture.Start());
    fixture.Messages().SetEcho(false);
    fixture.Store().LoadTemplateFile();
    fixture.Store().SetAssetFolder("", (fixture.Root() + "/editing/mine").c_str());
    fixture.Store().GetPersonalDetails().author = "Ann";
  }

  // Entries of the inheritance, kind and container files are all reached through the one main
  // template, so a single lookup by name serves for "base", "thing" and "listed" alike.
  TagContainer Template(const char* name) { return fixture.Store().GetMainTemplate().GetSubContainer(name); }
  TagContainer BaseEntry(const char* name) { return Template("base").GetSubContainer("subpossibilities").GetSubContainer(name); }

  // The messages as "severity text", in order.
  std::vector<std::string> Messages() {
    std::vector<std::string> out;
    for (const OvelLib::ErrorEntry* e : fixture.Messages().GetEntries())
      out.push_back(std::to_string(e->severity) + " " + Text(e->message));
    return out;
  }

  // Declared before the fixture, so the fakes are in place before the library starts and, as
  // members are destroyed in reverse order, still stand while the fixture is taken down.
  oveltest::InstalledFakes fakes;
  oveltest::OvelFixture fixture;
};

// The numbers are spelled out so that a change of a type code shows up here. "rgb" shares code 6
// with "vector3", and the three string-pair types, 13, 17 and 19, are the ones that return false.
// An unknown type and a missing one both end as 20 and still return true.
TEST_F(ContainerTest, TheEntrysTypeGivesTheTagsTypeCode) {
  struct Case {
    const char* type;
    int code;
    bool result;
  } cases[] = {
      {"float", 0, true},        {"string", 1, true},       {"int", 3, true},
      {"bool", 4, true},         {"vector2", 5, true},      {"vector3", 6, true},
      {"rgb", 6, true},          {"vector4", 7, true},      {"vector5", 8, true},
      {"floatlist", 9, true},    {"combobox", 10, true},    {"intcombobox", 11, true},
      {"listbox", 12, true},     {"doublestring", 13, false}, {"kuid", 14, true},
      {"filepath", 15, true},    {"filepathedit", 16, true}, {"stringkuid", 17, false},
      {"kuidbrowser", 18, true}, {"stringkuidbrowser", 19, false}, {"colour", 20, true},
      {"", 20, true},
  };
  Container owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TagContainer entry;
    // For the empty row the key is left out altogether, which tests an entry without a type rather
    // than one with an empty type.
    if (*c.type) entry.SetString("type", c.type);
    Tag tag(0, &owner, "t");
    EXPECT_EQ(owner.CreateGUIBasedOnType(&tag, entry, nullptr, &owner), c.result);
    EXPECT_EQ(tag.type, c.code);
  }
}

// Shows which source wins. Text in the configuration comes first; a configuration without the name
// gives the entry's default; with no configuration at all the personal details fill the author. So
// "author" yields "Bob", "Default Author" and "Ann" from the same entry.
TEST_F(ContainerTest, TagsTakeTheirValuesFromConfigurationDefaultsAndPersonalDetails) {
  Container owner("wagon", nullptr, "thing", 0, TagContainer(), TagContainer(), "");
  TagContainer config;
  config.SetString("author", "Bob");
  config.SetString("class", "goods");
  // A configuration that is present but doesn't hold the names asked for, which is a different
  // case from passing null.
  TagContainer bare;
  bare.SetString("other", "x");
  // Set to a build late enough for "!" to be reported; with 2.4 the same name passes quietly, as a
  // later test shows.
  fixture.Store().SetConfigurationBuild(2.8f);
  struct Case {
    const char* name;
    const TagContainer* configuration;
    const char* entryName;  // base entry, or "" for none
    const char* value;
    std::vector<std::string> messages;
  } cases[] = {
      {"author", nullptr, "author", "Ann", {}},          // personal details beat the default
      {"author", &config, "author", "Bob", {}},          // the configuration's own text
      {"author", &bare, "author", "Default Author", {}},  // else the default
      {"holder", &bare, "holder", "wagon", {}},          // "parent": the owner's name
      {"class", &config, "class", "goods", {}},
      {"region", nullptr, "region", "", {}},
      {"kuid", nullptr, "kuid", "<NULL>", {}},
      {"!", &bare, "", "", {"3 m107 ! in wagon"}},
      {"category-era-x", &bare, "", "", {"2 m117 category-era-x in wagon"}},
      {"strange", &bare, "", "", {"3 m107 strange in wagon"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.Messages().Clear();
    // An empty entry stands for a name the templates don't know, which is what brings up message
    // 107, or 117 for an obsolete category name.
    TagContainer entry = *c.entryName ? BaseEntry(c.entryName) : TagContainer();
    Tag* tag = owner.CreateTag(&owner, c.name, entry, c.configuration);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(Text(tag->value), c.value);
    EXPECT_EQ(tag->owner, &owner);
    EXPECT_EQ(Messages(), c.messages);
    // The tag was not added to the owner, so it is freed here. Adding it would also spoil later
    // rows: "author" comes up three times, and CreateTag returns null for a name the owner already
    // holds.
    delete tag;
  }
}

// A combo value must equal an allowed value in full, case included: the file has "Passenger", so
// "passenger" is cleared. A list box value is split at semicolons for the check, yet kept or
// cleared as a whole: "ZZ;DE" stays complete because DE is allowed, although ZZ is not.
TEST_F(ContainerTest, ValuesOutsideTheirListAreClearedWithAWarning) {
  Container owner("wagon", nullptr, "thing", 0, TagContainer(), TagContainer(), "");
  struct Case {
    const char* name;
    const char* value;
    const char* kept;
    std::vector<std::string> messages;
  } cases[] = {
      {"class", "goods", "goods", {}},
      {"class", "wagon", "", {"2 m116 wagon for class"}},  // the rest of a line is not a value
      {"class", "passenger", "", {"2 m116 passenger for class"}},
      {"level", "2", "2", {}},
      {"level", "3", "", {"2 m116 3 for level"}},
      {"region", "GB", "GB", {}},
      {"region", "GB;ZZ", "GB;ZZ", {}},  // any allowed item will do
      {"region", "ZZ;DE", "ZZ;DE", {}},
      {"region", "ZZ", "", {"2 m116 ZZ for region"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    fixture.Messages().Clear();
    TagContainer config;
    config.SetString(c.name, c.value);
    Tag* tag = owner.CreateTag(&owner, c.name, BaseEntry(c.name), &config);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(Text(tag->value), c.kept);
    EXPECT_EQ(Messages(), c.messages);
    delete tag;
  }
}

// Fixes the boundary for comment names: "!" is silent at build 2.4 and reported at 2.5, while an
// ordinary unknown name is reported even at 2.4. Obsolete names get severity 2 and message 117
// instead of severity 3 and message 107.
TEST_F(ContainerTest, CommentsOfOldBuildsAreQuietAndObsoleteNamesWarn) {
  Container walker;
  TagContainer bare;
  bare.SetString("x", "1");
  struct Case {
    float build;
    bool obsolete;
    const char* name;
    std::vector<std::string> messages;
  } cases[] = {
      {2.4f, false, "!", {}},
      {2.4f, false, "rem", {}},
      {2.4f, false, "other", {"3 m107 other in "}},
      {2.5f, false, "!", {"3 m107 ! in "}},
      {2.8f, true, "old-tag", {"2 m117 old-tag in "}},
      {2.8f, false, "category-region-x", {"2 m117 category-region-x in "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fixture.Messages().Clear();
    // The build is held by the store, not by a container, so it has to be set before the tag of
    // this row is made.
    fixture.Store().SetConfigurationBuild(c.build);
    Container obsoleteAware;
    if (c.obsolete) obsoleteAware.AddObsoleteTags(Template("base"));
    // The obsolete list is read from the container that runs CreateTag, not from the owner passed
    // in: walker owns the tag in both cases and never receives a list. Walker has no name either,
    // which is why the expected messages end in "in ".
    Container& runner = c.obsolete ? obsoleteAware : walker;
    Tag* tag = runner.CreateTag(&walker, c.name, TagContainer(), &bare);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->type, Tag::kOther);
    EXPECT_EQ(Messages(), c.messages);
    delete tag;
  }
}

TEST_F(ContainerTest, ComboSourcesFilePathsAndBrowsersDoTheirTypesWork) {
  Container owner("mesh-entry", nullptr, "item", 0, TagContainer(), TagContainer(), "");
  TagContainer config;
  config.SetString("mesh", "body.im");
  // The script has a mesh's file extension on purpose, so that the datatype alone decides whether
  // a mesh is loaded.
  config.SetString("script", "run.im");
  Tag* unique = owner.CreateTag(&owner, "att", BaseEntry("att"), &config);
  Tag* plain = owner.CreateTag(&owner, "att2", BaseEntry("att2"), &config);
  Tag* parentMesh = owner.CreateTag(&owner, "parent-mesh", BaseEntry("parent-mesh"), &config);
  Tag* script = owner.CreateTag(&owner, "script", BaseEntry("script"), &config);
  Tag* mesh = owner.CreateTag(&owner, "mesh", BaseEntry("mesh"), &config);
  Tag* target = owner.CreateTag(&owner, "target", BaseEntry("target"), &config);
  for (Tag* tag : {unique, plain, parentMesh, script, mesh, target}) {
    ASSERT_NE(tag, nullptr);
    // The owner now holds the tags and frees them with itself. The last check of this test relies
    // on this step, since a name counts as taken once its tag is in the owner's lists.
    owner.AddTag(tag);
  }
  DataManager& store = fixture.Store();
  EXPECT_EQ(store.GetUniqueAttachmentTags(), std::vector<Tag*>{unique});
  EXPECT_EQ(store.GetAttachmentTags(), std::vector<Tag*>{plain});
  // A source nothing was filed under can give a null list, so the pointer is checked before it is
  // followed.
  ASSERT_NE(store.GetTagSources("mesh-table"), nullptr);
  EXPECT_EQ(*store.GetTagSources("mesh-table"), std::vector<Tag*>{parentMesh});
  EXPECT_TRUE(unique->sourceRegistered && plain->sourceRegistered && parentMesh->sourceRegistered);
  EXPECT_EQ(Text(unique->source), "attachment");
  EXPECT_EQ(Text(mesh->datatype), "meshes");
  // Only the mesh path loads a mesh (the script's does not), from the asset's folder.
  EXPECT_EQ(fakes.meshes.made, std::vector<std::string>{"mesh mine/body.im"});
  EXPECT_NE(owner.GetMesh(), nullptr);
  EXPECT_EQ(Text(target->category), "TV");
  // A name the owner holds already makes nothing.
  EXPECT_EQ(owner.CreateTag(&owner, "mesh", BaseEntry("mesh"), &config), nullptr);
}

// A name is tried as a direct entry first; a number, negative ones included, falls to the entry
// marked numarray, so "7" and "-3" both give "entries". A name that is neither, such as "x", gives
// an invalid container.
TEST_F(ContainerTest, ChildTemplatesAreFoundByNameArrayElementNumberAndSpecialPrefix) {
  Container walker;
  const TagContainer thing = Template("thing");
  const TagContainer subs = thing.GetSubContainer("subpossibilities");
  struct Case {
    const char* name;
    const char* found;  // the sub-possibility found, "" for none
  } cases[] = {{"items", "items"}, {"0", "entries"}, {"7", "entries"}, {"x", ""}, {"-3", "entries"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TagContainer found = walker.FindChildTemplate(thing, c.name);
    // Comparing chunk pointers proves that the template's own node is returned, not another entry
    // or a copy with the same content.
    if (*c.found)
      EXPECT_EQ(found.GetChunk().Get(), subs.GetSubContainer(c.found).GetChunk().Get());
    else
      EXPECT_FALSE(found.IsValid());
  }
  // An array element serves every name.
  const TagContainer listed = Template("listed");
  EXPECT_EQ(walker.FindChildTemplate(listed, "anything").GetChunk().Get(), listed.GetSubContainer("array-element").GetChunk().Get());

  TagContainer child;
  Container owner;
  // "string-table-de" has no entry of its own and is served by "string-table", whose name it
  // begins with.
  EXPECT_TRUE(walker.ObtainTheChildTemplate(thing, "string-table-de", &owner, child));
  EXPECT_EQ(child.GetChunk().Get(), subs.GetSubContainer("string-table").GetChunk().Get());
  // A smoke name takes its template from a "smoke" container entry. As none is loaded, the call
  // fails and leaves message 108 on the owner, whereas "unknown" below fails without a message, so
  // the count stays at 1.
  EXPECT_FALSE(walker.ObtainTheChildTemplate(thing, "smoke2", &owner, child));
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 m108"});
  EXPECT_EQ(fixture.Messages().GetEntries()[0]->container, &owner);
  EXPECT_FALSE(walker.ObtainTheChildTemplate(thing, "unknown", &owner, child));
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(ContainerTest, ASmokeChildUsesTheSmokeTemplate) {
  // SetUp has already loaded templates without "smoke", so the library is shut down before the
  // file is rewritten, then started and loaded afresh.
  OvelLib::Shutdown();
  oveltest::WriteFile(fixture.Templates("container.txt"), kContainers + "smoke\n{\n rate 1\n}\n");
  ASSERT_TRUE(fixture.Start());
  fixture.Store().LoadTemplateFile();
  Container walker, owner;
  TagContainer child;
  EXPECT_TRUE(walker.ObtainTheChildTemplate(Template("thing"), "smoke2", &owner, child));
  // No other template in these files has a "rate", so the value 1 identifies the smoke entry.
  EXPECT_EQ(child.GetInt("rate", 0), 1);
  EXPECT_TRUE(fixture.Messages().GetEntries().empty());
}

// The kind is looked for as a piece of text inside container-type0, 1, 2 and so on, and the first
// hit wins. "gamma" therefore gives "beta-gamma" from slot 1 although slot 2 matches exactly,
// "ta-g" hits the same slot from the middle, and "zeta", found nowhere, falls back to slot 0.
TEST_F(ContainerTest, ElementTypesAndContainersComeFromTheTemplates) {
  Container walker;
  TagContainer entry;
  entry.SetString("container-type0", "alpha");
  entry.SetString("container-type1", "beta-gamma");
  entry.SetString("container-type2", "gamma");
  struct Case {
    const char* kind;
    const char* type;
  } cases[] = {{"gamma", "beta-gamma"}, {"alpha", "alpha"}, {"zeta", "alpha"}, {"ta-g", "beta-gamma"}};
  for (const Case& c : cases) EXPECT_EQ(Text(walker.FetchElementType(entry, c.kind)), c.type) << c.kind;

  Container parent("top", nullptr, "thing", 0, TagContainer(), TagContainer(), "");
  // CreateContainer sets the parent but doesn't enter the new container among the parent's
  // children. Until AddChild below, the parent doesn't list it.
  Container* made = walker.CreateContainer("first", &parent, "item", 3, TagContainer());
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(Text(made->GetName()), "first");
  EXPECT_EQ(Text(made->GetSavingName()), "saved-item");
  EXPECT_EQ(made->GetIndex(), 3);
  EXPECT_EQ(made->GetParent(), &parent);
  EXPECT_TRUE(parent.GetChildren().empty());
  parent.AddChild(made);

  // An element type without a template makes no container, so a caller must expect null; the
  // message is filed on the intended parent.
  EXPECT_EQ(walker.CreateContainer("second", &parent, "no-such", 4, TagContainer()), nullptr);
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 m110 no-such"});
  EXPECT_EQ(fixture.Messages().GetEntries()[0]->container, &parent);

  // Kind names are matched without regard to case: the entry is spelled "thing".
  EXPECT_TRUE(walker.GetKindTemplate("Thing").IsValid());
  EXPECT_FALSE(walker.GetKindTemplate("notkind").IsValid());  // not a top-level entry
  EXPECT_FALSE(walker.GetKindTemplate("missing").IsValid());
}

// The flag says whether a configuration will supply the tags. With true, compulsory tags are
// neither made nor listed as possible; with false they are made at once, "size" among the tags,
// "kind" and "username" among the header tags.
TEST_F(ContainerTest, SubPossibilitiesTakeInTheInheritedTemplatesFirst) {
  Container fromConfig("thing", nullptr, "thing", 0, TagContainer(), TagContainer(), "");
  fromConfig.AddSubPossibilities(Template("thing"), true);
  EXPECT_TRUE(fromConfig.GetTags().empty());
  EXPECT_TRUE(fromConfig.GetHeaderTags().empty());
  std::vector<std::string> possible;
  for (const Tag* tag : fromConfig.GetPossibleTags()) possible.push_back(Text(tag->name) + "=" + Text(tag->value));
  // The kind's own "author" replaced the inherited one in its place; the personal details
  // fill it, as no configuration was given.
  EXPECT_EQ(possible, (std::vector<std::string>{"author=Ann", "region=", "class=", "level=", "att=", "att2=",
                                                "parent-mesh=", "mesh=", "script=", "kuid=<NULL>", "target=",
                                                "holder=thing"}));
  EXPECT_TRUE(fromConfig.GetTagArrayTemplate().HasSubTag("any"));

  Container fresh("thing", nullptr, "thing", 0, TagContainer(), TagContainer(), "");
  fresh.AddSubPossibilities(Template("thing"), false);
  std::vector<std::string> tags, header;
  for (const Tag* tag : fresh.GetTags()) tags.push_back(Text(tag->name));
  for (const Tag* tag : fresh.GetHeaderTags()) header.push_back(Text(tag->name));
  EXPECT_EQ(tags, std::vector<std::string>{"size"});
  EXPECT_EQ(header, (std::vector<std::string>{"kind", "username"}));
  // Answers for the one template passed in, so "size", which is compulsory in "thing", is not
  // among the names.
  EXPECT_EQ(fresh.GetCompulsoryTags(Template("base")), (std::vector<Brov::PString>{"kind", "username"}));

  // A configuration's tag takes its possible tag off the list.
  TagContainer config;
  config.SetString("region", "GB");
  Tag* region = fromConfig.CreateTag(&fromConfig, "region", BaseEntry("region"), &config);
  ASSERT_NE(region, nullptr);
  fromConfig.AddTag(region);
  // Twelve possible tags stood before. Without "region" eleven remain, in unchanged order, so
  // "class" moves up from index 2 to index 1.
  EXPECT_EQ(fromConfig.GetPossibleTags().size(), 11u);
  EXPECT_EQ(Text(fromConfig.GetPossibleTags()[1]->name), "class");
}

// The result is that of putting the header tags at the front one after another: KIND, then kuid
// before it, then UserName before both. Header names are recognised in any case and keep their
// spelling, and the other tags keep their order.
TEST_F(ContainerTest, HeaderTagsComeFirstInReverseOrderOfAddition) {
  Container owner;
  for (const char* name : {"KIND", "a", "kuid", "b", "UserName"}) owner.AddTag(new Tag(0, &owner, name));
  owner.MoveHeaderTags();
  std::vector<std::string> names;
  for (const Tag* tag : owner.GetTags()) names.push_back(Text(tag->name));
  EXPECT_EQ(names, (std::vector<std::string>{"UserName", "kuid", "KIND", "a", "b"}));
  EXPECT_TRUE(owner.GetHeaderTags().empty());
}

TEST_F(ContainerTest, ADestroyedTreeLeavesNothingNamingItsContainersOrTags) {
  DataManager& store = fixture.Store();
  auto* top = new Container("top", nullptr, "thing", 0, TagContainer(), TagContainer(), "");
  auto* child = new Container("child", top, "item", 0, TagContainer(), TagContainer(), "");
  top->AddChild(child);
  TagContainer config;
  config.SetString("mesh", "body.im");
  // Top runs the call but child is the owner, so the tag, its message and its registry entry must
  // vanish along with child.
  Tag* att = top->CreateTag(child, "att2", BaseEntry("att2"), &config);
  Tag* mesh = top->CreateTag(child, "mesh", BaseEntry("mesh"), &config);
  Tag* parentMesh = top->CreateTag(child, "parent-mesh", BaseEntry("parent-mesh"), &config);
  child->AddTag(att);
  child->AddTag(mesh);
  child->AddTag(parentMesh);
  store.AddContainerSource("mesh-table", child);
  store.AddContainerSource("lights", child);
  // This container is outside the tree and outlives it. Its place in "lights" and its message must
  // survive, which shows that entries are removed one by one and not by emptying the shared list
  // or the messages.
  Container other;
  store.AddContainerSource("lights", &other);
  fixture.Messages().AddError("about the child", child);
  fixture.Messages().AddError("about a tag", att);
  fixture.Messages().AddError("about the top", top);
  fixture.Messages().AddError("about the other", &other);
  ASSERT_EQ(fakes.meshes.made.size(), 1u);
  ASSERT_NE(child->GetMesh(), nullptr);

  // A child leaves its parent and every list; the rest of the tree keeps its meshes.
  Container* second = new Container("second", top, "item", 1, TagContainer(), TagContainer(), "");
  top->AddChild(second);
  delete second;
  EXPECT_EQ(top->GetChildren(), std::vector<Container*>{child});
  EXPECT_EQ(fakes.meshes.deleted, 0);

  // Deleting the root also frees the child and its tags. The number of deleted meshes goes from 0
  // to 1 here, not when a mere child was deleted above.
  delete top;
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 about the other"});
  EXPECT_TRUE(store.GetAttachmentTags().empty());
  EXPECT_TRUE(store.GetTagSources("mesh-table") == nullptr || store.GetTagSources("mesh-table")->empty());
  EXPECT_EQ(store.GetContainerSources("mesh-table"), nullptr);  // cleared with the top container
  ASSERT_NE(store.GetContainerSources("lights"), nullptr);
  EXPECT_EQ(*store.GetContainerSources("lights"), std::vector<Container*>{&other});
  EXPECT_TRUE(store.GetMeshCache().empty());
  EXPECT_EQ(fakes.meshes.deleted, 1);
}

TEST_F(ContainerTest, ExtensionsAreACopy) {
  Container owner;
  TagContainer extensions;
  extensions.SetInt("a", 1);
  owner.SetExtensions(extensions);
  extensions.SetInt("a", 2);
  ASSERT_NE(owner.GetExtensions(), nullptr);
  EXPECT_EQ(owner.GetExtensions()->GetInt("a", 0), 1);
  owner.SetExtensions(extensions);  // the earlier copy is freed (ASan)
  EXPECT_EQ(owner.GetExtensions()->GetInt("a", 0), 2);
}

// The first tag of the name among the tags, then among the header tags, by a walk.
Tag* WalkFor(const Container& container, const char* name) {
  // The order of the two lists decides which tag wins when both hold the name. FindTag has to
  // return the same pointer as this plain scan, null included.
  for (const std::vector<Tag*>* list : {&container.GetTags(), &container.GetHeaderTags()})
    for (Tag* tag : *list)
      if (tag->name == name) return tag;
  return nullptr;
}

// Tags whose number is a multiple of 97 get one of four header spellings, the others "n" and the
// number modulo 1000. So "n7" is borne by tags 7, 1007 and 2007, and the lookup must give tag 7.
TEST_F(ContainerTest, FindTagAnswersTheFirstOfTheNameAsTheListsAndNamesChange) {
  Container owner;
  constexpr int kTags = 3000;
  // Names repeat (AddTag takes any tag), header names in several spellings among them.
  const char* const kHeaderNames[] = {"kind", "KUID", "username", "Kind"};
  std::vector<Tag*> made;
  for (int i = 0; i < kTags; ++i) {
    const std::string name = i % 97 == 0 ? kHeaderNames[(i / 97) % 4] : "n" + std::to_string(i % 1000);
    made.push_back(new Tag(i, &owner, name.c_str()));
    owner.AddTag(made.back());
    if (i == kTags / 2) {
      // The index is in use while tags are still coming.
      EXPECT_EQ(owner.FindTag("n7"), made[7]);
    }
  }
  // "absent" and the empty name belong to no tag at first, so both lookups must give null until
  // the renames below hand these names out.
  std::vector<std::string> names = {"kind", "KUID", "username", "Kind", "kuid", "absent", ""};
  for (int i = 0; i < 1000; i += 37) names.push_back("n" + std::to_string(i));
  // Reads the list of names by reference, so names pushed later are covered by the following
  // calls.
  const auto agree = [&](const char* step) {
    SCOPED_TRACE(step);
    for (const std::string& name : names) {
      EXPECT_EQ(owner.FindTag(name.c_str()), WalkFor(owner, name.c_str())) << name;
    }
  };
  agree("as added");
  owner.MoveHeaderTags();
  agree("header tags moved to the front");
  // 2910 is 30 times 97, the last multiple below 3000, so this is the final header tag added.
  EXPECT_EQ(owner.GetTags().front(), made[2910]);  // the last header tag added comes first
  // Renames: the first of a name loses it, a later tag gains an earlier one's name, a tag takes
  // a name no other has.
  names.push_back("renamed");
  // The first tag to rename is looked up here, before any name changes. Once tag 37 is "renamed",
  // "n37" must lead to tag 1037; tag 2500 becoming "n74" must change nothing, as tag 74 comes
  // earlier.
  const struct {
    Tag* tag;
    const char* name;
  } renames[] = {{WalkFor(owner, "n37"), "renamed"}, {made[2500], "n74"}, {made[2000], "absent"}, {made[10], ""}};
  for (const auto& rename : renames) {
    rename.tag->name = rename.name;
    agree(rename.name);
  }
  // Assigns a string object where the loop above assigned plain character pointers, so both ways
  // of setting a name are covered.
  made[20]->name = Brov::PString("n21");
  agree("after a rename to another text");
  EXPECT_EQ(owner.FindTag("absent"), made[2000]);
  EXPECT_EQ(owner.FindTag(""), made[10]);
  // Tags added after a rename are indexed too.
  Tag* late = new Tag(kTags, &owner, "late");
  owner.AddTag(late);
  EXPECT_EQ(owner.FindTag("late"), late);
  names.push_back("late");
  agree("after a late addition");
}

// Lookups respect case, so "MiXed" and "mixed" are two names until the writer changes one of them.
TEST_F(ContainerTest, FindTagFollowsTheNamesTheWritersLowerCase) {
  Container owner("c", nullptr, "x", 0, TagContainer(), TagContainer(), "");
  auto* mixed = new Tag(0, &owner, "MiXed");
  mixed->type = Tag::kDoubleString;
  mixed->value = "v";
  auto* lower = new Tag(1, &owner, "mixed");
  lower->type = Tag::kString;
  lower->value = "w";
  owner.AddTag(mixed);
  owner.AddTag(lower);
  EXPECT_EQ(owner.FindTag("mixed"), lower);
  EXPECT_EQ(owner.FindTag("MiXed"), mixed);
  TagContainer output;
  // Called for its side effect: writing a double string lower-cases the tag's own name, not just
  // the stored one. The lookup must notice this rename although the test never touched the name.
  owner.Write(&output);
  // The double string's name was lower-cased on the way out: it is now the first "mixed".
  EXPECT_EQ(Text(mixed->name), "mixed");
  EXPECT_EQ(owner.FindTag("mixed"), mixed);
  EXPECT_EQ(owner.FindTag("MiXed"), nullptr);
}

TEST_F(ContainerTest, RegistriesKeepTheirOrderAsThousandsOfTagsAndContainersLeave) {
  DataManager& store = fixture.Store();
  constexpr int kItems = 2000;
  std::vector<Tag*> tags;
  std::vector<Container*> containers;
  // Serves as owner and parent but is never given the tags or containers through AddTag or
  // AddChild, so the test deletes them itself. It stands until the end of the test, after the last
  // of them is gone.
  Container holder;
  for (int i = 0; i < kItems; ++i) {
    tags.push_back(new Tag(i, &holder, "t"));
    containers.push_back(new Container(("c" + std::to_string(i)).c_str(), &holder, "item", i, TagContainer(),
                                       TagContainer(), ""));
    store.AddAttachmentTag(tags[i]);
    store.AddAttachmentTag(tags[i]);  // listed once
    store.AddUniqueAttachmentTag(tags[i]);
    // Odd tags go to "mesh-table" and even ones to "queues", which is why leftSources is indexed
    // by i % 2 with "queues" at 0.
    store.AddTagSource(i % 2 ? "mesh-table" : "queues", tags[i]);
    // Container sources are filed under names from the configuration.
    store.AddContainerSource(("owner" + std::to_string(i % 3)).c_str(), containers[i]);
  }
  // Items leave from all over the lists, not just from the ends: 667 tags and 500 containers go,
  // leaving 1333 and 1500, which must keep their order of addition.
  for (int i = 0; i < kItems; i += 3) delete tags[i];
  for (int i = 1; i < kItems; i += 4) delete containers[i];
  std::vector<Tag*> left, leftSources[2];
  for (int i = 0; i < kItems; ++i)
    if (i % 3 != 0) {
      left.push_back(tags[i]);
      leftSources[i % 2].push_back(tags[i]);
    }
  // Rebuilds the expected lists by the rules used above: container 5 was deleted since 5 % 4 is 1,
  // while container 6 remains and belongs to "owner0".
  std::vector<Container*> leftContainers[3];
  for (int i = 0; i < kItems; ++i)
    if (i % 4 != 1) leftContainers[i % 3].push_back(containers[i]);
  EXPECT_EQ(store.GetAttachmentTags(), left);
  EXPECT_EQ(store.GetUniqueAttachmentTags(), left);
  ASSERT_NE(store.GetTagSources("queues"), nullptr);
  EXPECT_EQ(*store.GetTagSources("queues"), leftSources[0]);
  EXPECT_EQ(*store.GetTagSources("mesh-table"), leftSources[1]);
  for (int k = 0; k < 3; ++k) {
    ASSERT_NE(store.GetContainerSources(("owner" + std::to_string(k)).c_str()), nullptr);
    EXPECT_EQ(*store.GetContainerSources(("owner" + std::to_string(k)).c_str()), leftContainers[k]);
  }
  // A container outlives a list emptied under it, and a new list of that name.
  store.ClearSources();
  // Container 0 was filed under "owner0" before the clearing and is now in a new list, so its
  // deletion must take it out of "queues" without tripping over the old place.
  store.AddContainerSource("queues", containers[0]);
  for (int i = 0; i < kItems; ++i)
    if (i % 4 != 1) delete containers[i];
  // Both lists are still there to be asked, but empty, after the containers filed in them are
  // gone.
  EXPECT_TRUE(store.GetContainerSources("queues")->empty());
  EXPECT_TRUE(store.GetContainerSources("owner0")->empty());
  for (int i = 0; i < kItems; ++i)
    if (i % 3 != 0) delete tags[i];
  EXPECT_TRUE(store.GetAttachmentTags().empty());
  EXPECT_TRUE(store.GetTagSources("queues")->empty());
}

}  // namespace
