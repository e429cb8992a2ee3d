#pragma once
// Templates, messages and configurations of the tests of the walk, the rules, the export and
// the upgrade: a small template folder of the tests' own, message texts that name their number
// and show their arguments, and configurations parsed from text.
//
// Which templates the library's tests run on:
// - The shipped folder (data/OvelData), copied as it is: whole assets through the asset check
//   (AssetVerdictTest, ShippedTemplatesTest in LoadedMeshTest, assetdb/AssetCheckTest), the
//   folder's own coherence and coverage (OvelDataTest), the fuzzed configurations
//   (ValidationFuzzTest). A verdict on what users hold is asked of these only.
// - This small folder, for the mechanisms of the walk, the rules, the export and the upgrade.
//   It keeps the shipped base's header tags, categories, alias and uniquenames rule, and adds
//   what no shipped template has, so that those paths can be reached:
//     "thing": an element of a missing template ("broken"), a child template of no known form
//       ("odd"), a compulsory tag with a default ("size") and a mesh table of its own entries
//       ("mesh-entry", with a KUID, a name and an attachment choice);
//     "plain": a kind template without inheritance, whose obsolete blocks are errors;
//     "smoke": the smoke template of numbered smoke children;
//     "oldblock": an obsolete block name in base; "script" and the categories as plain texts,
//       so the export tests see the values unchanged.
// - ContainerTest and DataManagerTest write templates of their own in the test, for the one
//   behaviour each case shows (sources, string tables, reading the files in order).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Container.h"
#include "FakeMeshes.h"
#include "OvelTestSupport.h"
#include "Tag.h"
#include "tags/TagContainer.h"

namespace oveltest {

// A value entry: name { kind "value" type "..." more }.
inline std::string Value(const std::string& name, const std::string& type, const std::string& more = "") {
  return name + "\n{\n kind \"value\"\n type \"" + type + "\"\n" + more + "}\n";
}

// Message n reads "mN" followed by its arguments' conversions.
inline std::string ValidationStringTable() {
  const std::map<int, std::string> conversions = {
      {93, " %s %s"},  {94, " %s %s"},     {95, " %s %s"},  {96, " %s %s"},  {97, " %s %s"},  {101, " %s %s"},
      {102, " %s %s"}, {103, " %s %s"},    {104, " %s %s %s"}, {107, " %s %s"}, {110, " %s"},  {113, " %s"},
      {114, " %s"},    {116, " %s %s"},    {117, " %s %s"}, {118, " %s"},    {131, " %s"},    {132, " %s"},    {133, " %s"},    {140, " %s"},    {141, " %s"},    {142, " %s"},    {143, " %s"},
      {144, " %s %s"},
      {149, " %s %s"}, {151, " %s"},       {152, " %s"},    {153, " %s %s %s"}, {154, " %s %s %s"}, {155, " %s %s"},
      {156, " %s"},    {157, " %s"},       {158, " %s %g %g"}, {162, " %d"}, {164, " %s %s"},  {165, " %s"},
      {166, " %s"},    {167, " %s"},       {168, " %s"},    {186, " %s"},    {189, " %s"},    {190, " %s"},
      {191, " %s"},    {194, " %s %s"},    {195, " %s %s"},
  };
  std::string table;
  for (int n = 0; n < 200; ++n) {
    const auto it = conversions.find(n);
    table += std::to_string(n) + " \"m" + std::to_string(n) + (it == conversions.end() ? "" : it->second) + "\"\n";
  }
  return table;
}

inline const std::string& BaseTemplates() {
  static const std::string text =
      "base\n{\n subpossibilities\n {\n" + Value("kind", "string", "compulsory 1\n") +
      Value("kuid", "kuid", "compulsory 1\n") + Value("username", "string", "compulsory 1\n") +
      Value("ferrox-build", "float") + Value("category-region", "string") + Value("category-era", "string") +
      Value("author", "string") + Value("script", "string") + Value("description", "string") +
      Value("alias", "kuid") +
      " }\n obsolete-tag\n {\n  oldblock 1\n }\n validation\n {\n  uniquenames\n  {\n  }\n }\n}\n";
  return text;
}

inline const std::string& KindTemplates() {
  static const std::string bridgeLike =
      " top-level 1\n inherit\n {\n  base 1\n }\n subpossibilities\n {\n" + Value("height", "float") + " }\n}\n";
  static const std::string text =
      "bridge\n{\n" + bridgeLike + "double-track\n{\n" + bridgeLike + "tunnel\n{\n" + bridgeLike +
      "chunky-track\n{\n top-level 1\n inherit\n {\n  base 1\n }\n subpossibilities\n {\n" +
      Value("chunky_mesh", "string") + Value("unit_mesh", "string") + " }\n}\n" +
      "thing\n{\n top-level 1\n inherit\n {\n  base 1\n }\n subpossibilities\n {\n" +
      Value("size", "int", "compulsory 1\n default \"7\"\n") + Value("colour", "string") +
      Value("width", "float", "validation\n {\n  ispositive\n  {\n  }\n }\n") +
      "  mesh-table\n  {\n   kind \"element\"\n   element-type \"mesh-table\"\n   container-type0 \"mesh-table\"\n  }\n"
      "  broken\n  {\n   kind \"element\"\n   element-type \"nosuch\"\n  }\n"
      "  odd\n  {\n   kind \"strange\"\n  }\n"
      " }\n}\n"
      "plain\n{\n top-level 1\n subpossibilities\n {\n" + Value("kind", "string") + Value("ferrox-build", "float") +
      " }\n obsolete-tag\n {\n  oldblock 1\n }\n}\n";
  return text;
}

inline const std::string& ContainerTemplates() {
  static const std::string text =
      "mesh-table\n{\n array-element\n {\n  kind \"element\"\n  element-type \"mesh-entry\"\n }\n"
      " validation\n {\n  uniquenames\n  {\n  }\n }\n}\n"
      "mesh-entry\n{\n subpossibilities\n {\n" +
      Value("mesh", "filepath", "datatype \"meshes\"\n") + Value("kuid", "kuid") + Value("name", "string") +
      Value("att", "combobox", "source \"attachment\"\n") + " }\n}\n" +
      "smoke\n{\n icon \"smoke\"\n subpossibilities\n {\n" + Value("file", "string") +
      Value("rate", "int", "compulsory 1\n default \"5\"\n") + " }\n}\n";
  return text;
}

// The library started on the tests' template folder, with mesh stand-ins, an asset folder
// "mine" in the database "editing", and the echo off.
class ValidationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(fixture.Templates("stringtable.txt"), ValidationStringTable());
    WriteFile(fixture.Templates("inheritance.txt"), BaseTemplates());
    WriteFile(fixture.Templates("kind.txt"), KindTemplates());
    WriteFile(fixture.Templates("container.txt"), ContainerTemplates());
    assetFolder = fixture.Root() + "/editing/mine";
    std::filesystem::create_directories(assetFolder);
    ASSERT_TRUE(fixture.Start());
    fixture.Messages().SetEcho(false);
    fixture.Store().LoadTemplateFile();
    fixture.Store().SetAssetFolder("", assetFolder.c_str());
  }

  // A configuration from its text form.
  TagContainer Parse(const std::string& text) {
    const std::string path = fixture.Root() + "/parsed.txt";
    WriteFile(path, text);
    TagContainer config;
    EXPECT_TRUE(config.Read(nullptr, path.c_str()));
    config.Create();
    return config;
  }

  // The messages as "severity text", in order.
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const OvelLib::ErrorEntry* e : fixture.Messages().GetEntries())
      out.push_back(std::to_string(e->severity) + " " + Text(e->message));
    return out;
  }

  // The names of a container's tags, as "name=value", in order.
  static std::vector<std::string> TagList(const OvelLib::Container& container) {
    std::vector<std::string> out;
    for (const OvelLib::Tag* tag : container.GetTags()) out.push_back(Text(tag->name) + "=" + Text(tag->value));
    return out;
  }

  InstalledFakes fakes;
  OvelFixture fixture;
  std::string assetFolder;
};

}  // namespace oveltest
