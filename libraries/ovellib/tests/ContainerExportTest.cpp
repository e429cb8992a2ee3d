#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "Container.h"
#include "DataManager.h"
#include "Tag.h"
#include "ValidationRules.h"
#include "ValidationTestSupport.h"
#include "brov/base/DynamicBuffer.h"
#include "files/TBuffer.h"
#include "tags/TagDatabaseFile.h"
#include "values/KUID.h"

namespace {

using OvelLib::Container;
using OvelLib::Tag;
using oveltest::Text;

Tag* AddTag(Container& owner, const char* name, const char* value, int type, const char* datatype = "") {
  Tag* tag = new Tag(0, &owner, name);
  tag->value = value;
  tag->type = type;
  tag->datatype = datatype;
  owner.AddTag(tag);
  return tag;
}

Container* NewChild(const char* name, Container* parent, const char* elementType = "x", const char* saving = "") {
  auto* child = new Container(name, parent, elementType, 0, TagContainer(), TagContainer(), saving);
  if (parent) parent->AddChild(child);
  return child;
}

class ContainerExportTest : public oveltest::ValidationTest {};

TEST_F(ContainerExportTest, EachTypeIsCheckedAndStoredByItsWriter) {
  struct Case {
    int type;
    const char* name;
    const char* value;
    const char* datatype;
    bool result;
    const char* storedName;  // null: nothing stored
    const char* stored;      // the stored value read back as text
    std::vector<std::string> messages;
  } cases[] = {
      {Tag::kFloat, "f", "2.5", "", true, "f", "2.5", {}},
      {Tag::kString, "s", "", "", false, "s", "", {"3 m103 s o"}},
      {Tag::kString, "s", "x", "", true, "s", "x", {}},
      {Tag::kInt, "i", "12abc", "", true, "i", "12", {}},
      {Tag::kBool, "b", "1", "", true, "b", "1", {}},
      {Tag::kBool, "b", "yes", "", true, "b", "0", {}},
      {Tag::kComboBox, "c", "", "", true, "c", "", {"3 m101 c o"}},
      {Tag::kIntComboBox, "ic", "", "", true, "ic", "0", {"3 m101 ic o"}},
      {Tag::kListBox, "l", "", "", true, "l", "", {"3 m102 l o"}},
      {Tag::kDoubleString, "Named", "", "", false, "named", "", {"2 m96 Named o"}},
      {Tag::kDoubleString, "", "v", "", false, "", "v", {"3 m97  o"}},
      {Tag::kKUID, "k", "<kuid:1:2>", "", true, "k", "<kuid:1:2>", {}},
      {Tag::kKUID, "k", "", "", true, "k", "<NULL>", {}},
      {Tag::kStringKUID, "Loco", "<kuid:1:2>", "", true, "loco", "<kuid:1:2>", {}},
      {Tag::kFilePath, "p", "Wall.TGA", "image", true, "p", "Wall.TGA", {}},
      {Tag::kFilePath, "p", "wall.png", "image", true, "p", "wall.png", {"3 m94 p o"}},
      {Tag::kFilePath, "p", "a/b.lm.txt", "meshes", true, "p", "a\\b.lm", {}},
      {Tag::kFilePath, "p", "a/b.txt", "meshes", true, "p", "a\\b", {"3 m95 p o"}},
      {Tag::kFilePathEdit, "p", "a/b.txt", "meshes", true, "p", "a\\b", {}},
      {Tag::kFilePath, "p", "", "meshes", false, "p", "", {"3 m96 p o", "3 m95 p o"}},
      {Tag::kFilePath, "p", "walk.KIN", "animation", true, "p", "walk.KIN", {}},
      {Tag::kFilePath, "p", "walk.im", "animation", true, "p", "walk.im", {"3 m93 p o"}},
      {Tag::kFilePath, "p", "script.gs", "script", true, "p", "script.gs", {}},
      {Tag::kOther, "z", "q", "", true, "z", "q", {}},
      {Tag::kNone, "n", "q", "", true, nullptr, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + c.name + "=" + c.value);
    fixture.Messages().Clear();
    Container owner("o", nullptr, "x", 0, TagContainer(), TagContainer(), "");
    Tag* tag = AddTag(owner, c.name, c.value, c.type, c.datatype);
    TagContainer output;
    EXPECT_EQ(owner.Write(&output), c.result);
    EXPECT_EQ(Messages(), c.messages);
    if (!c.storedName) {
      EXPECT_EQ(output.GetSubTagCount(), 0);
      continue;
    }
    ASSERT_EQ(output.GetSubTagCount(), 1);
    EXPECT_EQ(Text(output.GetSubTagName(0)), c.storedName);
    EXPECT_EQ(Text(tag->name), c.storedName);
    EXPECT_EQ(Text(output.GetString(c.storedName)), c.stored);
  }
}

TEST_F(ContainerExportTest, VectorsAreStoredAsFloatArrays) {
  Container owner("o", nullptr, "x", 0, TagContainer(), TagContainer(), "");
  AddTag(owner, "v", "1, 2, 3", Tag::kVector3);
  AddTag(owner, "w", "4 5", Tag::kFloatList);
  TagContainer output;
  EXPECT_TRUE(owner.Write(&output));
  TagFloatArray v, w;
  ASSERT_TRUE(output.GetFloatArray("v", v));
  ASSERT_TRUE(output.GetFloatArray("w", w));
  ASSERT_EQ(v.Count(), 3u);
  EXPECT_EQ(v[0], 1.0f);
  EXPECT_EQ(v[2], 3.0f);
  ASSERT_EQ(w.Count(), 2u);
  EXPECT_EQ(w[1], 5.0f);
}

TEST_F(ContainerExportTest, TheTreeWritesFalseWhenAnyPartFailsAndKindsAreNormalised) {
  Container top("top", nullptr, "x", 0, TagContainer(), TagContainer(), "");
  Tag* kind = AddTag(top, "kind", "Double-Track", Tag::kString);
  top.MoveHeaderTags();
  Tag* width = AddTag(top, "width", "-1", Tag::kFloat);
  width->AddTagValidationFunctions(Parse("validation\n{\n ispositive 1\n}\n"));
  AddTag(top, "colour", "red", Tag::kString);
  Container* saved = NewChild("item", &top, "x", "saved-item");
  AddTag(*saved, "kuid", "<kuid:5:6>", Tag::kKUID);
  saved->MoveHeaderTags();
  Container* twice = NewChild("twice", &top);
  AddTag(*twice, "t", "1", Tag::kOther);
  AddTag(*twice, "t", "2", Tag::kOther);
  twice->AddContainerValidation(OvelLib::ValidateUniqueNames, TagContainer());

  TagContainer output;
  EXPECT_FALSE(top.Write(&output));
  EXPECT_EQ(Text(kind->value), "bridge");
  EXPECT_EQ(Text(output.GetString("kind")), "bridge");
  EXPECT_FLOAT_EQ(output.GetFloat("width", 0), -1.0f);
  EXPECT_EQ(Text(output.GetString("colour")), "red");
  EXPECT_FALSE(output.HasSubTag("item"));
  EXPECT_EQ(output.GetSubContainer("saved-item").GetAsKUID("kuid", KUID()), KUID(5, 6, 0));
  EXPECT_TRUE(output.GetSubContainer("twice").HasSubTag("t"));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"3 m156 width", "3 m149 t twice"}));

  // Without the failing rule and the duplicate the same tree writes true.
  width->value = "1";
  twice->GetTags()[1]->name = "u";
  fixture.Messages().Clear();
  TagContainer again;
  EXPECT_TRUE(top.Write(&again));
  EXPECT_TRUE(Messages().empty());
}

// Names the text form would not hold as they stand: two tags it spells alike, a child spelled
// like a tag that stands so, a name holding a '}', and tags spelled alike inside the child. Each
// makes Write false with a message on the tag or child that would be lost; renamed, the tree
// writes true.
TEST_F(ContainerExportTest, NamesTheTextFormWouldNotHoldFailTheWrite) {
  Container top("top", nullptr, "x", 0, TagContainer(), TagContainer(), "");
  AddTag(top, "n\xC3\xA4me", "a", Tag::kOther);
  Tag* second = AddTag(top, "n\xC3\xB6me", "b", Tag::kOther);
  AddTag(top, "a_b", "c", Tag::kOther);
  Tag* brace = AddTag(top, "a}b", "d", Tag::kOther);
  Container* child = NewChild("a b", &top);
  AddTag(*child, "x\x01", "1", Tag::kOther);
  Tag* inner = AddTag(*child, "x\x02", "2", Tag::kOther);

  TagContainer output;
  EXPECT_FALSE(top.Write(&output));
  EXPECT_EQ(Messages(), (std::vector<std::string>{"3 m194 x\x02 a b", "3 m194 n\xC3\xB6me top", "3 m194 a}b top",
                                                  "3 m194 a b top"}));
  const auto& entries = fixture.Messages().GetEntries();
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[0]->tag, inner);
  EXPECT_EQ(entries[1]->tag, second);
  EXPECT_EQ(entries[2]->tag, brace);
  EXPECT_EQ(entries[3]->container, child);

  second->name = "nome";
  brace->name = "ab";
  inner->name = "y";
  child->SetName("c");
  fixture.Messages().Clear();
  TagContainer again;
  EXPECT_TRUE(top.Write(&again));
  EXPECT_TRUE(Messages().empty());
}

// Numbers a float cannot hold: beyond its range either side, or spelled as an infinity or a NaN
// (as the C library and the number texts spell them), alone or as one member of a list. Each
// fails the write with a message naming the number and the tag, and is kept as the text it was;
// the numbers a float holds, up to the largest and down to the denormals, are stored as floats.
// Either way the output writes whole as text and reads back as the same value, not 1 or 0.
TEST_F(ContainerExportTest, NumbersAFloatCannotHoldFailTheWrite) {
  const struct Case {
    int type;
    const char* value;
    const char* refused;  // the number the message names; null: the value is held
  } cases[] = {
      {Tag::kFloat, "1e38", nullptr},
      {Tag::kFloat, "3.4028235e38", nullptr},  // rounds to the largest float
      {Tag::kFloat, "-3.4028235e38", nullptr},
      {Tag::kFloat, "1e-40", nullptr},  // a denormal
      {Tag::kFloat, "1e39", "1e39"},
      {Tag::kFloat, "-1e39", "-1e39"},
      {Tag::kFloat, "3.4028236e38", "3.4028236e38"},  // rounds to infinity
      {Tag::kFloat, "1e400", "1e400"},                // beyond a double too
      {Tag::kFloat, "inf", "inf"},
      {Tag::kFloat, " -Infinity", " -Infinity"},
      {Tag::kFloat, "nan", "nan"},
      {Tag::kFloat, "1.#INF", "1.#INF"},
      {Tag::kFloat, "-1.#IND", "-1.#IND"},
      {Tag::kFloat, "1.#QNAN", "1.#QNAN"},
      {Tag::kVector3, "1, 3.4028235e38, -1e-40", nullptr},
      {Tag::kVector3, "1, 1e39, 2", "1e39"},
      {Tag::kVector3, "0,1.#INF,0", "1.#INF"},
      {Tag::kVector2, "NaN 1", "NaN"},
      {Tag::kFloatList, "4 5 -1e39 1e40", "-1e39"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value));
    fixture.Messages().Clear();
    Container owner("o", nullptr, "x", 0, TagContainer(), TagContainer(), "");
    AddTag(owner, "n", c.value, c.type);
    TagContainer output;
    EXPECT_EQ(owner.Write(&output), c.refused == nullptr);
    if (c.refused) {
      EXPECT_EQ(Messages(), std::vector<std::string>{std::string("3 m195 ") + c.refused + " n"});
      EXPECT_EQ(output.GetSubTagFormat("n"), ACSFormatText);
      EXPECT_EQ(Text(output.GetString("n")), c.value);
    } else {
      EXPECT_TRUE(Messages().empty());
      EXPECT_EQ(output.GetSubTagFormat("n"), ACSFormatFloat);
    }

    Brov::DynamicBuffer buffer;
    TBuffer stream(&buffer, false);
    EXPECT_TRUE(TagDatabaseFile::Write(output.GetChunk(), stream));
    stream.Seek(0, 0);
    TagContainer back;
    TagDatabaseFile::Read(back, stream, false);
    if (c.refused) {
      EXPECT_EQ(Text(back.GetString("n")), c.value);
      continue;
    }
    // The text form keeps six significant digits.
    const std::vector<float> held = OvelLib::ParseFloatList(c.value);
    const std::vector<float> written = OvelLib::ParseFloatList(Text(back.GetString("n")).c_str());
    ASSERT_EQ(written.size(), held.size());
    for (size_t i = 0; i < held.size(); ++i) {
      EXPECT_TRUE(std::isfinite(written[i]));
      EXPECT_NEAR(written[i], held[i], std::fabs(held[i]) * 1e-5f);
    }
  }
}

TEST_F(ContainerExportTest, ExtensionsAreWrittenInsteadOfTheTags) {
  Container top("top", nullptr, "x", 0, TagContainer(), TagContainer(), "");
  AddTag(top, "s", "", Tag::kString);
  TagContainer extensions = Parse("own-value 3\n");
  top.SetExtensions(extensions);
  TagContainer output;
  EXPECT_TRUE(top.Write(&output));
  EXPECT_EQ(output.GetSubTagCount(), 1);
  EXPECT_EQ(output.GetSubContainer("extensions").GetInt("own-value", 0), 3);
}

TEST_F(ContainerExportTest, AttachmentChoicesMustNameAPointOfAnInspectedMesh) {
  Container top("top", nullptr, "x", 0, TagContainer(), TagContainer(), "");
  Container* table = NewChild("mesh-table", &top);
  Container* body = NewChild("body", table, "mesh-entry");
  ASSERT_NE(fixture.Store().LoadMeshForInspection("mine/body.im", body), nullptr);
  Container* element = NewChild("light", table, "mesh-element");
  const auto choice = [&](Container& owner, const char* value) {
    Tag* tag = AddTag(owner, "att", value, Tag::kComboBox);
    tag->source = "attachment";
    tag->sourceRegistered = true;
    return tag;
  };
  struct Case {
    const char* value;
    const char* parentTag;  // "att-parent" value, or null for none
    bool result;
    std::vector<std::string> messages;
  } cases[] = {
      {"a.front", nullptr, true, {}},  // a point of an inspected mesh passes
      {"a.back", nullptr, false, {"3 m118 light"}},
      {"a.back", "body", false, {"3 m104 att light mine/body.im"}},
      {"a.back", "nobody", true, {}},  // a sibling without a mesh says nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.value) + " " + (c.parentTag ? c.parentTag : "-"));
    fixture.Messages().Clear();
    Container* owner = NewChild("light", table, "mesh-element");
    Tag* tag = choice(*owner, c.value);
    if (c.parentTag) AddTag(*owner, "att-parent", c.parentTag, Tag::kOther);
    TagContainer output;
    EXPECT_EQ(owner->Write(&output), c.result);
    EXPECT_EQ(Messages(), c.messages);
    EXPECT_EQ(Text(output.GetString("att")), c.value);
    (void)tag;
    delete owner;
  }

  // Any other owner: the choice fails unless a mesh could not be inspected or the asset is an
  // alias.
  fixture.Messages().Clear();
  choice(*element, "a.back");
  element->SetElementType("effect");
  TagContainer output;
  EXPECT_FALSE(element->Write(&output));
  EXPECT_EQ(Messages(), std::vector<std::string>{"3 m104 att light ..."});
  fixture.Store().SetMeshProblem(true);
  EXPECT_TRUE(element->Write(&output));
  fixture.Store().SetMeshProblem(false);
}

}  // namespace
