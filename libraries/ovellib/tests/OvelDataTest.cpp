// The template folder the program ships: its texts fit the library's arguments, and its
// templates and lists hang together and accept the demo's assets.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Container.h"
#include "DemoInstallation.h"
#include "OvelTestSupport.h"
#include "Tag.h"
#include "search/KELVocabulary.h"

namespace fs = std::filesystem;

namespace {

using OvelLib::Container;
using OvelLib::DataManager;
using OvelLib::Tag;

using oveltest::Text;

// The conversions of a text, in order ("%%" is none): "s" for %s, "d" for %d, "g" for %g.
std::string Conversions(const std::string& text) {
  // Stopping one character before the end keeps text[i + 1] in range, and writing the bound as i +
  // 1 avoids an unsigned wrap for an empty text. A lone "%" at the very end therefore adds
  // nothing.
  std::string out;
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (text[i + 1] == '%') {
      // Steps over the second "%" too, so that "100%%s" is not taken for a "%s".
      ++i;
      continue;
    }
    // Skips flags, width and precision to reach the letter: for "%5.1f", j passes "5.1" and stops
    // at "f", which is added, and the scan goes on behind it.
    size_t j = i + 1;
    while (j < text.size() && std::string("-+ #0123456789.").find(text[j]) != std::string::npos) ++j;
    if (j < text.size()) out += text[j];
    i = j;
  }
  return out;
}

// The element type a template entry offers for a block of that name: the entry's own
// "subpossibilities" first, then those of the templates it inherits; empty when none does.
std::string ElementType(const TagContainer& main, const std::string& templateName, const std::string& name,
                        int depth = 0) {
  const TagContainer templ = main.GetSubContainer(templateName.c_str());
  // The depth limit ends the recursion when templates inherit each other in a circle; the starting
  // template and eight levels above it are searched.
  if (!templ.IsValid() || depth > 8) return "";
  const TagContainer entry = templ.GetSubContainer("subpossibilities").GetSubContainer(name.c_str());
  // An entry of another kind does not end the search, the inherited templates are still asked. An
  // element entry does end it here, even if its type is empty, though a caller one level down then
  // goes on to its next inherited template.
  if (entry.IsValid() && Text(entry.GetString("kind")) == "element") return Text(entry.GetString("element-type"));
  const TagContainer inherit = templ.GetSubContainer("inherit");
  for (int i = 0; i < inherit.GetSubTagCount(); ++i) {
    const std::string found = ElementType(main, Text(inherit.GetSubTagName(i)), name, depth + 1);
    // Depth first in the order of the "inherit" tags, so the first template that yields a type
    // wins.
    if (!found.empty()) return found;
  }
  return "";
}

// The shipped folder copied into the test's own template folder (the store writes there).
class OvelDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The copy comes before Start so that Init finds the shipped files. Overwriting is needed
    // because the fixture's constructor has already put its small stringtable.txt there, which
    // would otherwise make copy_file fail.
    for (const auto& entry : fs::directory_iterator(OVELLIB_DATA_DIR))
      fs::copy_file(entry.path(), fixture.Templates(entry.path().filename().string()),
                    fs::copy_options::overwrite_existing);
    ASSERT_TRUE(fixture.Start());
    fixture.Messages().SetEcho(false);
    // Has to follow Start: Store dereferences the singleton, which is null until Init has run.
    fixture.Store().LoadTemplateFile();
  }
  oveltest::OvelFixture fixture;
};

TEST_F(OvelDataTest, EveryMessageTextFitsItsArguments) {
  // The arguments the library passes with each number.
  const std::map<int, std::string> arguments = {
      {88, "s"},   {93, "ss"},  {94, "ss"},  {95, "ss"},  {96, "ss"},  {97, "ss"},  {101, "ss"}, {102, "ss"},
      {103, "ss"}, {104, "sss"}, {107, "ss"}, {108, ""},   {110, "s"},  {112, ""},   {113, "s"},  {114, "s"},
      {115, ""},   {116, "ss"}, {117, "ss"}, {118, "s"},  {119, ""},   {122, ""},   {123, ""},   {124, ""},
      {125, ""},   {126, ""},   {127, ""},   {131, "s"},  {132, "s"},  {133, "s"},  {140, "s"},  {141, "s"},
      {142, "s"},  {143, "s"},  {144, "ss"}, {145, ""},   {149, "ss"}, {151, "s"},  {152, "s"},  {153, "sss"},
      {154, "sss"}, {155, "ss"}, {156, "s"}, {157, "s"},  {158, "sgg"}, {160, ""},  {161, ""},   {162, "d"},
      {163, ""},   {164, "ss"}, {165, "s"},  {166, "s"},  {167, "s"},  {168, "s"},  {186, "s"},  {189, "s"},
      {190, "s"},  {191, "s"},  {192, "s"},  {193, ""},   {194, "ss"}, {195, "ss"},
  };
  const DataManager& store = fixture.Store();
  for (const auto& [n, kinds] : arguments) {
    const std::string text = Text(store.GetMessage(n));
    // Checked apart from the conversions, because an empty text has none and would pass for the
    // numbers whose arguments are "".
    EXPECT_FALSE(text.empty()) << n;
    // Order counts as well as number: 158 has to hold %s, %g, %g in that sequence to yield "sgg".
    EXPECT_EQ(Conversions(text), kinds) << n << ": " << text;
  }
  EXPECT_EQ(Text(store.GetMessage(125)), "Error: ");
  EXPECT_EQ(Text(store.GetMessage(126)), "Warning: ");
  EXPECT_EQ(Text(store.GetMessage(127)), "Note: ");
}

TEST_F(OvelDataTest, EveryKindHasATemplateAndEveryNamedTemplateExists) {
  // An empty container serves here, as it is needed just to call GetKindTemplate.
  Container walker;
  for (const Brov::PString& kind : fixture.Store().GetKindList())
    EXPECT_TRUE(walker.GetKindTemplate(kind).IsValid()) << Text(kind);

  // Every name a template gives for another template, at any depth, names an entry.
  const TagContainer main = fixture.Store().GetMainTemplate();
  // Without entries the walk below would have nothing to check and would fail no name.
  ASSERT_GT(main.GetSubTagCount(), 0);
  // A stack of blocks still to visit, each with its path, such as "base/subpossibilities", so that
  // a failure tells where the name stands.
  std::vector<std::pair<std::string, TagContainer>> pending;
  for (int i = 0; i < main.GetSubTagCount(); ++i) pending.emplace_back(Text(main.GetSubTagName(i)), main.GetSubContainerAt(i));
  int names = 0;
  while (!pending.empty()) {
    // Taken by value, since pop_back destroys the element that a reference would point to.
    auto [where, block] = pending.back();
    pending.pop_back();
    const TagContainer inherit = block.GetSubContainer("inherit");
    for (int i = 0; i < inherit.GetSubTagCount(); ++i, ++names)
      EXPECT_TRUE(main.GetSubContainer(inherit.GetSubTagName(i)).IsValid()) << where << " inherits " << Text(inherit.GetSubTagName(i));
    for (int i = 0; i < block.GetSubTagCount(); ++i) {
      const std::string key = Text(block.GetSubTagName(i));
      // rfind with position 0 is a prefix test, so a numbered key such as "container-type-0" is
      // followed too.
      if (key == "element-type" || key.rfind("container-type", 0) == 0) {
        ++names;
        EXPECT_TRUE(main.GetSubContainer(block.GetString(key.c_str())).IsValid())
            << where << " " << key << " " << Text(block.GetString(key.c_str()));
      }
      if (key == "source") {
        const std::string source = Text(block.GetString("source"));
        // These four values are accepted without a lookup; any other source has to be the name of
        // a line list the store can return.
        if (source != "attachment" && source != "mesh-table" && source != "attached-track" && source != "queues") {
          EXPECT_NE(fixture.Store().GetLineList(source.c_str()), nullptr) << where << " source " << source;
        }
      }
      const TagContainer sub = block.GetSubContainerAt(i);
      if (sub.IsValid()) pending.emplace_back(where + "/" + key, sub);
    }
  }
  // Guards against a walk that passes because it met hardly any names.
  EXPECT_GT(names, 10);
}

TEST_F(OvelDataTest, EveryKindTheDatabaseNamesOrTheKindMappingMakesHasAKindTemplate) {
  // These six are given by hand and the two tables add theirs; the set folds kinds that several
  // rows share, and rows with a null or empty kind are left out.
  std::set<std::string> kinds = {"double-track", "tunnel", "chunky-track", "mesh-reducing-track",
                                 "hybrid-reducing-track", "scenery-trackside"};
  for (const KELKindTypeRow& row : gKELKindTypeTable)
    if (row.kind && *row.kind) kinds.insert(row.kind);
  for (const KELCodeRow& row : gKELCodeTable)
    if (row.kind && *row.kind) kinds.insert(row.kind);
  Container walker;
  for (const std::string& kind : kinds) EXPECT_TRUE(walker.GetKindTemplate(kind.c_str()).IsValid()) << kind;
  EXPECT_GT(kinds.size(), 40u);
}

TEST_F(OvelDataTest, TheListsAcceptWhatUsersTypeAndWhatTheLibraryWrites) {
  const TagContainer base = fixture.Store().GetMainTemplate().GetSubContainer("base").GetSubContainer("subpossibilities");
  const TagContainer regions = base.GetSubContainer("category-region");
  const TagContainer eras = base.GetSubContainer("category-era");
  Container walker;
  // Every region code the asset database knows, "00" (the upgrade's default) among them.
  for (int row = 0; row <= KEL_GENERIC_REGION_ROW; ++row)
    EXPECT_TRUE(walker.IsListBoxValue(gKELRegionTable[row].code, regions)) << gKELRegionTable[row].code;
  // Eras as typed and as the clean-up and the upgrade write them, alone and in lists.
  for (const char* era : {"1800", "1800s", "1950", "1950s", "2020s", "1950s;1960", "1920;1930s"})
    EXPECT_TRUE(walker.IsListBoxValue(era, eras)) << era;
  // The refusals show that the list really decides: a year inside a decade, a two-digit decade, a
  // doubled "s" and an empty value all fail, while "1950" and "1950s" pass above.
  for (const char* era : {"1955", "50s", "1800ss", ""}) EXPECT_FALSE(walker.IsListBoxValue(era, eras)) << era;
}

TEST_F(OvelDataTest, EveryTagOfTheDemoAssetsIsKnownAndAllowed) {
  int assets = 0;
  for (const fixtures::AssetFolder& asset : fixtures::DemoAssets()) {
    SCOPED_TRACE(asset.folder);
    oveltest::WriteFile(fixture.Templates("demo-config.txt"), asset.text);
    TagContainer config;
    ASSERT_TRUE(config.Read(nullptr, fixture.Templates("demo-config.txt").c_str()));
    ++assets;
    TagContainer kindTemplate;
    // This container collects what the kind offers. AddSubPossibilities fills its tag lists, and
    // the template entries are then gathered by tag name; for a name in several lists the last one
    // read wins.
    Container top(config.GetString("kind"), nullptr, config.GetString("kind"), 0, TagContainer(), config, "");
    kindTemplate = top.GetKindTemplate(config.GetString("kind"));
    ASSERT_TRUE(kindTemplate.IsValid());
    top.AddSubPossibilities(kindTemplate, false);
    std::map<std::string, TagContainer> entries;
    for (const std::vector<Tag*>* list : {&top.GetTags(), &top.GetHeaderTags(), &top.GetPossibleTags()})
      for (const Tag* tag : *list) entries[Text(tag->name)] = tag->templateEntry;
    // Drops what collecting the entries may have reported, so the check at the end of the round
    // covers the tags created below.
    fixture.Messages().Clear();
    // A second container receives the created tags, keeping them apart from those
    // AddSubPossibilities put into the first.
    Container owner(config.GetString("kind"), nullptr, config.GetString("kind"), 0, TagContainer(), config, "");
    for (int i = 0; i < config.GetSubTagCount(); ++i) {
      const std::string name = Text(config.GetSubTagName(i));
      if (config.GetSubContainer(name.c_str()).IsValid()) {
        // A block of the configuration is an element the kind's template (or one it
        // inherits) offers; the library's walk checks what the block holds.
        EXPECT_NE(ElementType(fixture.Store().GetMainTemplate(), Text(config.GetString("kind")), name), "") << name;
        continue;
      }
      // Must come before entries[name], which would insert an empty template entry for an unknown
      // name and hide the gap.
      ASSERT_TRUE(entries.count(name)) << name;
      Tag* tag = owner.CreateTag(&owner, name.c_str(), entries[name], &config);
      ASSERT_NE(tag, nullptr) << name;
      EXPECT_EQ(Text(tag->value), Text(config.GetString(name.c_str()))) << name;
      owner.AddTag(tag);
    }
    EXPECT_TRUE(fixture.Messages().GetEntries().empty());
  }
  // Pins the number of demo assets, so an empty or shortened list cannot pass; adding an asset
  // means changing it.
  EXPECT_EQ(assets, 9);
}

}  // namespace
