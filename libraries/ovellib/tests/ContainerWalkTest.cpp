/*
 * Feeds configuration text to Container and checks what is left behind: the tags and child
 * containers, the rewritten configuration and the findings in the fixture's message store. Read
 * parses text into the fixture's config and then calls ReadConfiguration; the clean-up tests call
 * CleanUpConfiguration on a tree of their own. A finding is compared as severity, message number
 * and arguments, so "2 m114 size" is warning 114 about size, and a leading 3 marks an error.
 * Findings leave the store with their container, so they are read while that container is alive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Container.h"
#include "DataManager.h"
#include "Tag.h"
#include "ValidationTestSupport.h"

namespace {

using OvelLib::Container;
using oveltest::Text;

class ContainerWalkTest : public oveltest::ValidationTest {
 protected:
  // Parses into the member, not a local, because ReadConfiguration edits the tree and tests look
  // at it afterwards, for example for tags the upgrade renamed. A second call replaces the tree of
  // the first.
  bool Read(Container& top, const std::string& text) {
    config = Parse(text);
    return top.ReadConfiguration(config);
  }
  TagContainer config;
};

// For kind "bridge" the height decides: -2 keeps bridge, 3 gives tunnel, and a missing height or
// 0.0005 gives double-track, so a value that close to zero counts as level. The top container's
// name shows which template was picked.
TEST_F(ContainerWalkTest, TheKindPicksTheTemplate) {
  struct Case {
    const char* config;
    bool result;
    const char* name;  // the top container's name
    std::vector<std::string> messages;
  } cases[] = {
      // An alias first: the configurations after it are no aliases.
      {"kind \"bridge\"\nheight -2\nalias <kuid:1:2>\n", true, "bridge", {"2 m119"}},
      {"kind \"bridge\"\nheight 0.0005\n", true, "double-track", {}},
      {"kind \"bridge\"\n", true, "double-track", {}},
      {"kind \"bridge\"\nheight -2\n", true, "bridge", {}},
      {"kind \"bridge\"\nheight 3\n", true, "tunnel", {}},
      {"kind \"track\"\nchunky_mesh \"c\"\nunit_mesh \"u\"\n", true, "chunky-track", {}},
      // Not mapped (the mapping compares exactly), but the template lookup ignores case.
      {"kind \"Bridge\"\nheight -2\n", true, "Bridge", {}},
      {"username \"u\"\n", false, "", {"3 m115"}},
      {"kind \"nothing\"\n", false, "", {"3 m112"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    // One fixture serves the whole loop, so earlier findings have to go before this case's list is
    // compared.
    fixture.Messages().Clear();
    // Every case has a KUID and a user name, so only the case's own findings are listed.
    const std::string text = std::string(c.config) + (c.result ? "kuid <kuid:1:2>\nusername \"u\"\nferrox-build 2.8\n" : "");
    Container top;
    EXPECT_EQ(Read(top, text), c.result);
    EXPECT_EQ(Text(top.GetName()), c.name);
    EXPECT_EQ(Messages(), c.messages);
    // The expected flag is derived from the case's text. The first case alone contains "alias", so
    // a flag that stayed set in the store would fail the second case.
    EXPECT_EQ(fixture.Store().IsAlias(), std::string(c.config).find("alias") != std::string::npos);
    if (!c.result) {
      EXPECT_TRUE(top.GetTags().empty());
    }
  }
}

// A configuration without ferrox-build is handled as build 1.3 and rewritten in place before it is
// walked: "scriptlibrary" becomes "script" with its text kept, and ferrox-build is set to 2.8.
TEST_F(ContainerWalkTest, OlderBuildsAreUpgradedFirst) {
  Container older;
  ASSERT_TRUE(Read(older, "kind \"bridge\"\nheight -2\nkuid <kuid:1:2>\nusername \"u\"\nscriptlibrary \"x\"\n"));
  EXPECT_EQ(Text(config.GetString("script")), "x");
  EXPECT_FALSE(config.HasSubTag("scriptlibrary"));
  EXPECT_FLOAT_EQ(config.GetFloat("ferrox-build", 0), 2.8f);
  // The store keeps the build the configuration came with, while the tag already holds the
  // upgraded 2.8.
  EXPECT_FLOAT_EQ(fixture.Store().GetConfigurationBuild(), 1.3f);

  Container current;
  ASSERT_TRUE(Read(current, "kind \"bridge\"\nheight -2\nkuid <kuid:1:2>\nusername \"u\"\nferrox-build 2.5\nscriptlibrary \"x\"\n"));
  // Build 2.5 is recent enough to skip this renaming, so the old tag name stays.
  EXPECT_TRUE(config.HasSubTag("scriptlibrary"));
  EXPECT_FALSE(config.HasSubTag("script"));
}

// Numbered tags are joined with ";" from number 0 or 1 up to the first gap: with 0 and 2 present,
// "us" is gathered and category-region-2 stays. Regions are put in upper case, and an era gains a
// final "s" if it has none. "name" moves to "username" if that is absent; an empty "name" lets
// "asset-filename" supply the text instead.
TEST_F(ContainerWalkTest, CleanUpGathersNumberedTagsAndDropsOldOnes) {
  struct Case {
    const char* config;
    std::vector<std::pair<std::string, std::string>> expected;  // name, text ("-" absent)
  } cases[] = {
      {"category-region-1 \"gb\"\ncategory-region-2 \"de\"\n",
       {{"category-region", "GB;DE"}, {"category-region-1", "-"}, {"category-region-2", "-"}}},
      {"category-region-0 \"us\"\ncategory-region-2 \"de\"\n",
       {{"category-region", "US"}, {"category-region-2", "de"}}},
      {"category-era-1 \"1950\"\ncategory-era-2 \"1960s\"\n", {{"category-era", "1950s;1960s"}}},
      {"name \"Shed\"\nasset-filename \"shed\"\n", {{"username", "Shed"}, {"name", "-"}, {"asset-filename", "shed"}}},
      {"name \"\"\nasset-filename \"shed\"\n", {{"username", "shed"}, {"asset-filename", "shed"}}},
      {"username \"Mine\"\nname \"Shed\"\n", {{"username", "Mine"}, {"name", "Shed"}}},
      {"kind \"map\"\nregion <NULL>\n", {{"region", "-"}}},
      {"kind \"map\"\nregion <kuid:1:2>\n", {{"region", "<kuid:1:2>"}}},
      {"license \"\"\nrem \"x\"\nlicence \"y\"\nthumbnail \"t\"\n__dir \"d\"\n",
       {{"license", "-"}, {"rem", "-"}, {"licence", "-"}, {"thumbnail", "-"}, {"__dir", "-"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    TagContainer configuration = Parse(c.config);
    Container top;
    // Clean-up edits the tree in place and is called directly, so cases without a kind can be
    // checked without a template lookup.
    top.CleanUpConfiguration(configuration);
    for (const auto& [name, text] : c.expected) {
      SCOPED_TRACE(name);
      if (text == "-")
        EXPECT_FALSE(configuration.HasSubTag(name.c_str()));
      else
        EXPECT_EQ(Text(configuration.GetString(name.c_str())), text);
    }
  }
}

TEST_F(ContainerWalkTest, ThousandsOfNumberedTagsAreGatheredAndTheOthersKeepTheirOrder) {
  // Numbered regions and eras among other tags, up to a gap; the tags after the gap stay.
  for (const int count : {5, 40, 3000}) {
    SCOPED_TRACE(count);
    std::string text, regions, eras;
    std::vector<std::string> others;
    // The three families are interleaved, so gathering has to pick tags out from between others
    // rather than remove one solid run.
    for (int n = 1; n <= count; ++n) {
      text += "category-region-" + std::to_string(n) + " \"r" + std::to_string(n) + "\"\n";
      text += "other-" + std::to_string(n) + " 1\n";
      others.push_back("other-" + std::to_string(n));
      text += "category-era-" + std::to_string(n) + " \"" + std::to_string(1800 + n) + "\"\n";
      // The values are written as "r1", "r2" and so on but expected as "R1;R2", since regions are
      // put in upper case.
      regions += (n > 1 ? ";R" : "R") + std::to_string(n);
      eras += (n > 1 ? ";" : "") + std::to_string(1800 + n) + "s";
    }
    // Leaves one number out: with count 5, regions 1 to 5 are gathered, 6 is missing and
    // category-region-7 must survive as an ordinary tag.
    text += "category-region-" + std::to_string(count + 2) + " \"after the gap\"\n";
    others.push_back("category-region-" + std::to_string(count + 2));
    TagContainer configuration = Parse(text);
    Container top;
    top.CleanUpConfiguration(configuration);
    EXPECT_EQ(Text(configuration.GetString("category-region")), regions);
    EXPECT_EQ(Text(configuration.GetString("category-era")), eras);
    // The gathered tags are appended behind the survivors, region before era, so they are added to
    // the expected names in that order.
    others.push_back("category-region");
    others.push_back("category-era");
    std::vector<std::string> names;
    for (int i = 0; i < configuration.GetSubTagCount(); ++i) names.push_back(Text(configuration.GetSubTagName(i)));
    EXPECT_EQ(names, others);
    // Looks up the last survivor by name, which shows that lookups still find the right value
    // after thousands of removals.
    EXPECT_EQ(Text(configuration.GetString(("other-" + std::to_string(count)).c_str())), "1");
  }
}

TEST_F(ContainerWalkTest, ValuesBecomeTagsAndMissingCompulsoryOnesGetDefaults) {
  config = Parse("kind \"thing\"\nferrox-build 2.8\ncolour \"red\"\nsize \"\"\nusername-de \"Ding\"\nusername \"u\"\n");
  // A second value of one name (the text reader keeps one, packages may hold two).
  ACSChunkRef chunk = config.GetChunk();
  // The length of 5 counts the terminating zero of "blue". The walk keeps the first value, so the
  // tag list below has colour=red and no blue.
  chunk->InsertSubTag("colour", chunk->CreateChunk(ACSFormatText, ACSRawData::GetCopy("blue", 5)));
  // Six tags from the text and the inserted second colour.
  ASSERT_EQ(config.GetSubTagCount(), 7);
  Container top;
  ASSERT_TRUE(top.ReadConfiguration(config));
  // Header tags first (in reverse order of their addition), then the configuration's values,
  // then the compulsory ones that were missing.
  EXPECT_EQ(TagList(top), (std::vector<std::string>{"kuid=<NULL>", "username=u", "kind=thing", "ferrox-build=2.8",
                                                    "colour=red", "username-de=Ding", "size=7"}));
  // An empty value counts as missing: size "" is warned about just like the absent kuid, and then
  // gets the template's default of 7.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"2 m114 kuid", "2 m114 size"}));
  // "username-de" takes the entry of "username": a string, not an unknown tag.
  EXPECT_EQ(top.GetTags()[4]->type, OvelLib::Tag::kString);
}

TEST_F(ContainerWalkTest, NestedContainersAreWalkedWithTheirTemplates) {
  Container top;
  ASSERT_TRUE(Read(top,
                   "kind \"thing\"\nferrox-build 2.8\nkuid <kuid:1:2>\nusername \"u\"\nsize 3\n"
                   "mesh-table\n{\n a\n {\n  mesh \"a.im\"\n  kuid <kuid:3:4>\n }\n b\n {\n  .cache\n  {\n  }\n }\n"
                   " c\n {\n }\n}\n"
                   "smoke0\n{\n file \"f\"\n}\nsmoke1\n{\n}\noldblock\n{\n}\nodd\n{\n}\n"));
  // The children are mesh-table, smoke0 and smoke1. The blocks "oldblock" and "odd" produce
  // findings but no child, and the walk still succeeds.
  ASSERT_EQ(top.GetChildren().size(), 3u);
  const Container& table = *top.GetChildren()[0];
  EXPECT_EQ(Text(table.GetElementType()), "mesh-table");
  ASSERT_EQ(table.GetChildren().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(table.GetChildren()[i]->GetIndex(), i);
    EXPECT_EQ(Text(table.GetChildren()[i]->GetElementType()), "mesh-entry");
  }
  // The child's "kuid" joins its tags when its walk ends.
  EXPECT_EQ(TagList(*table.GetChildren()[0]), (std::vector<std::string>{"kuid=<kuid:3:4>", "mesh=a.im"}));
  EXPECT_TRUE(table.GetChildren()[0]->GetHeaderTags().empty());
  // The mesh table registers under the top container's name; its entries, made from an
  // element entry, do not register.
  ASSERT_NE(fixture.Store().GetContainerSources("thing"), nullptr);
  EXPECT_EQ(*fixture.Store().GetContainerSources("thing"), std::vector<Container*>{top.GetChildren()[0]});
  EXPECT_EQ(fixture.Store().GetContainerSources("mesh-table"), nullptr);
  // Smoke containers: "rate" is not added beside "file".
  EXPECT_EQ(Text(top.GetChildren()[1]->GetElementType()), "smoke");
  EXPECT_EQ(TagList(*top.GetChildren()[1]), std::vector<std::string>{"file=f"});
  EXPECT_EQ(TagList(*top.GetChildren()[2]), std::vector<std::string>{"rate=5"});
  // The index is the position among all of the parent's children, not the number in the name:
  // smoke1 is third and so has index 2.
  EXPECT_EQ(top.GetChildren()[2]->GetIndex(), 2);
  EXPECT_EQ(Messages(), (std::vector<std::string>{"3 m107 .cache b", "3 m145", "2 m114 rate", "2 m117 oldblock thing",
                                                  "3 m113 strange"}));
}

// The same block under kind "thing" is warning 117; here it is error 107. Neither makes
// ReadConfiguration return false.
TEST_F(ContainerWalkTest, ObsoleteBlocksUnderATemplateWithoutInheritanceAreErrors) {
  Container top;
  ASSERT_TRUE(Read(top, "kind \"plain\"\nferrox-build 2.8\noldblock\n{\n}\n"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 m107 oldblock plain"});
}

TEST_F(ContainerWalkTest, AMissingElementTemplateStopsTheWalkUpToTheTop) {
  Container top;
  EXPECT_FALSE(Read(top, "kind \"thing\"\nbroken\n{\n}\ncolour \"red\"\nferrox-build 2.8\n"));
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 m110 nosuch"});
  // Nothing after the failed child is read, and no compulsory tags are added.
  EXPECT_TRUE(TagList(top).empty());
  // Just the kind stands before the broken block. It is still a header tag, because header tags
  // join the others when a walk ends and this one was cut short.
  EXPECT_EQ(top.GetHeaderTags().size(), 1u);
}

TEST_F(ContainerWalkTest, EachOfThousandsOfRefusedTagsIsReportedInFileOrderAndLeavesWithItsContainer) {
  constexpr int kRefused = 3000;
  std::string text = "kind \"plain\"\nferrox-build 2.8\n";
  std::vector<std::string> expected;
  for (int i = 0; i < kRefused; ++i) {
    text += "refused-" + std::to_string(i) + " \"" + std::to_string(i) + "\"\n";
    expected.push_back("3 m107 refused-" + std::to_string(i) + " plain");
  }
  // Held by pointer so that the container can be destroyed while the fixture and its message store
  // live on.
  auto top = std::make_unique<Container>();
  ASSERT_TRUE(Read(*top, text));
  EXPECT_EQ(Messages(), expected);
  // A refused tag is reported but still kept in the container, so all 3000 are counted.
  ASSERT_EQ(top->GetTags().size(), size_t(kRefused) + 2);  // with "kind" and "ferrox-build" first
  EXPECT_EQ(top->FindTag("refused-2999"), top->GetTags().back());
  // Destroying the container must take its findings out of the store, or they would refer to a
  // container that is gone.
  top.reset();
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
