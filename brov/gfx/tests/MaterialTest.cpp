// The material base: sort keys, properties, generated names of copies, the base comparison,
// chunk flags, lighting set-up and decorated names.
#include <gtest/gtest.h>

#include "MaterialTesting.h"
#include "brov/base/Matrix4.h"
#include "brov/base/String.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/VertexProgram.h"

namespace {

using namespace Brov;
using Testing::Kinds;
using Testing::PlainMaterial;

// Holds a material for the length of a test.
struct HeldMaterial {
  explicit HeldMaterial(Material* m) : material(m) {}
  ~HeldMaterial() {
    if (material) material->Release();
  }
  Material* operator->() const { return material; }
  Material* material;
};

TEST(Material, SortKeyHashesTheLastSixteenCharacters) {
  HeldMaterial unnamed(new PlainMaterial());
  EXPECT_EQ(unnamed->GetSortKey(), 0u);
  HeldMaterial roof(new PlainMaterial());
  roof->SetName("roof");
  // ((('r' * 8 ^ 'o') * 8 ^ 'o') * 8 ^ 'f') = 0xFCDE
  EXPECT_EQ(roof->GetSortKey(), 0xFCDEu);
  HeldMaterial a(new PlainMaterial()), b(new PlainMaterial());
  a->SetName("first.0123456789abcdef");
  b->SetName("other-0123456789abcdef");
  EXPECT_EQ(a->GetSortKey(), b->GetSortKey());
  b->SetName("other-0123456789abcdeF");
  EXPECT_NE(a->GetSortKey(), b->GetSortKey());
}

TEST(Material, PropertiesReplaceTheirValueAndReportWhatIsMissing) {
  HeldMaterial m(new PlainMaterial());
  m->AddProperty("Glow", "1");
  m->AddProperty("Wet", "yes");
  m->AddProperty("Glow", "2");
  EXPECT_EQ(m->GetNumProperties(), 2u);
  bool found = false;
  EXPECT_STREQ(m->GetPropertyString("Glow", found).Text(), "2");
  EXPECT_TRUE(found);
  EXPECT_STREQ(m->GetPropertyString("glow", found).Text(), "StringNotFound");
  EXPECT_FALSE(found);
  EXPECT_STREQ(m->GetPropertyString("Dry").Text(), "StringNotFound");
}

TEST(Material, CopiesAreNamedWithTheCounterAndRegistered) {
  auto* manager = new MaterialManager(nullptr, nullptr);
  HeldMaterial roof(new PlainMaterial(manager));
  roof->SetName("roof");
  roof->SetRequestName("roofm.onetex");
  roof->AddProperty("Glow", "1");
  roof->SetTextureDefinition(1, "tiles", 0.5f);
  roof->SetOpacity(0.25f);
  roof->SetTwoSided(true);
  roof->SetBlendingOff(false);

  Material::SetNameCounter(0x2a);
  HeldMaterial copy(new PlainMaterial(manager));
  roof->InitInstance(*copy.material);
  EXPECT_STREQ(copy->GetName().Text(), "0000002a%%roof");
  EXPECT_STREQ(copy->GetRequestName().Text(), "roofm.onetex");
  EXPECT_EQ(copy->GetOpacity(), 0.25f);
  EXPECT_TRUE(copy->IsTwoSided());
  EXPECT_FALSE(copy->IsBlendingOff());
  EXPECT_EQ(copy->GetNumTextures(), 1u);
  EXPECT_STREQ(copy->GetPropertyString("Glow").Text(), "1");
  EXPECT_TRUE(roof->Equals(*copy.material));
  EXPECT_EQ(manager->GetMaterialCount(), 1u) << "the copy, registered by the copy step";

  HeldMaterial second(new PlainMaterial(manager));
  copy->InitInstance(*second.material);
  EXPECT_STREQ(second->GetName().Text(), "0000002b%%roof") << "digits replaced, not prefixed";

  HeldMaterial unnamed(new PlainMaterial());
  HeldMaterial third(new PlainMaterial());
  unnamed->InitInstance(*third.material);
  EXPECT_STREQ(third->GetName().Text(), "0000002c%%");

  second.material->Release();
  second.material = nullptr;
  EXPECT_EQ(manager->GetMaterialCount(), 1u) << "a destroyed material unregisters";
  manager->Release();
}

TEST(Material, EqualsIgnoresNamesButNotSettings) {
  HeldMaterial a(new PlainMaterial()), b(new PlainMaterial());
  a->SetName("one");
  a->SetRequestName("onem.notex");
  b->SetName("two");
  a->AddProperty("Glow", "1");
  b->AddProperty("Glow", "1");
  EXPECT_TRUE(a->Equals(*b.material));
  struct Change {
    const char* what;
    void (*apply)(Material&);
  } changes[] = {
      {"opacity", [](Material& m) { m.SetOpacity(0.5f); }},
      {"diffuse", [](Material& m) { m.SetDiffuseColor(Color(1.0f, 0.0f, 0.0f, 1.0f)); }},
      {"blend", [](Material& m) { m.SetBlendFactors(Src::SrcAlpha, Dst::OneMinusSrcAlpha); }},
      {"two-sided", [](Material& m) { m.SetTwoSided(true); }},
      {"priority", [](Material& m) { m.SetResourcePriority(2.0f); }},
      {"property value", [](Material& m) { m.AddProperty("Glow", "2"); }},
      {"texture", [](Material& m) { m.SetTextureDefinition(1, "tiles", 1.0f); }},
  };
  for (const Change& c : changes) {
    HeldMaterial changed(new PlainMaterial());
    changed->AddProperty("Glow", "1");
    EXPECT_TRUE(a->Equals(*changed.material));
    c.apply(*changed.material);
    EXPECT_FALSE(a->Equals(*changed.material)) << c.what;
  }
}

TEST(Material, ChunkFlagsFollowTypeAndValidOptions) {
  const uint32_t primitive[] = {4, 8, 16, 1, 2, 0};
  for (int type = 0; type < 6; ++type)
    EXPECT_EQ(Material::MakeGeometryChunkFlags(Material::GeometryType(type), nullptr), primitive[type]) << type;
  StandardChunkHint hint;
  hint.options = GeometryChunkCreateHint::kVertexColours | GeometryChunkCreateHint::kProcessorSkinning |
                 GeometryChunkCreateHint::kSkinned;
  EXPECT_EQ(Material::MakeGeometryChunkFlags(Material::GT_TRIANGLE_LIST, &hint), 4u + 32u + 64u);
  hint.validity = 0;
  EXPECT_EQ(Material::MakeGeometryChunkFlags(Material::GT_TRIANGLE_LIST, &hint), 4u) << "options not valid";
}

TEST(Material, TrianglePresetFillsTheExtendedHintAndKeepsHighOptions) {
  ExtendedChunkHint hint;
  hint.vertexUsage = 1;
  hint.indexUsage = 1;
  hint.reserved = 7;
  hint.options = 0xA5;  // high bits 0xA0 stay, low bits 0x05 go
  hint.weights = 4;
  hint.bones = 20;
  hint.last = 3;
  hint.extra = 9;
  StandardChunkHint::StandardChunkHintTriangles(hint);
  EXPECT_EQ(hint.vertexUsage, 2);
  EXPECT_EQ(hint.indexUsage, 2);
  EXPECT_EQ(hint.validity, 3u);
  EXPECT_EQ(hint.reserved, 0u);
  EXPECT_EQ(hint.options, 0xA0);
  EXPECT_EQ(hint.weights, 0);
  EXPECT_EQ(hint.bones, 0);
  EXPECT_EQ(hint.last, 1);
  EXPECT_EQ(hint.extra, 0u);
  // The materials read validity bit 0 only: the high option bits count.
  EXPECT_EQ(hint.EffectiveOptions(), 0xA0);
}

TEST(Material, LightingThroughAProgramHandsItTheColours) {
  SoftwareDisplay display;
  display.SetLightingMode(true);
  display.ClearCalls();
  HeldMaterial m(new PlainMaterial());
  auto* program = new VertexProgram(nullptr);
  m->SetLightingState(&display, nullptr, nullptr, program, nullptr, nullptr, 0.5f, true);
  const VertexProgram::LightingCall& call = program->GetLastLighting();
  EXPECT_EQ(program->GetLightingCount(), 1u);
  EXPECT_EQ(call.colours.ambient, Color(1.0f, 1.0f, 1.0f, 1.0f));
  EXPECT_EQ(call.colours.diffuse, Color(1.0f, 1.0f, 1.0f, 0.5f));
  EXPECT_EQ(call.colours.specular, Color(0.0f, 0.0f, 0.0f, 1.0f));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(call.view.m[i], i % 5 == 0 ? 1.0f : 0.0f) << "identity for no view";
  EXPECT_EQ(Kinds(display), std::vector<DisplayCallKind>{DisplayCallKind::Lighting});
  EXPECT_FALSE(display.GetState().lightingOn);

  // Without the override the material's own colours go, with the opacity as diffuse alpha.
  m->SetDiffuseColor(Color(0.2f, 0.4f, 0.6f, 1.0f));
  m->SetLightingState(&display, nullptr, nullptr, program, nullptr, nullptr, 0.25f, false);
  EXPECT_EQ(program->GetLastLighting().colours.diffuse, Color(0.2f, 0.4f, 0.6f, 0.25f));
  program->Release();
}

TEST(Material, LightingOfAVertexColouredChunkOnlySwitchesLightingOff) {
  SoftwareDisplay display;
  display.SetLightingMode(true);
  display.ClearCalls();
  HeldMaterial m(new PlainMaterial());
  auto* chunk = new GeometryChunkTemplate<PackedVertexPNT, GeometryChunkSingleStream>(3, 1, 3, 0, 4 | 32);
  m->SetLightingState(&display, nullptr, chunk, nullptr, nullptr, nullptr, 1.0f, false);
  EXPECT_EQ(Kinds(display), std::vector<DisplayCallKind>{DisplayCallKind::Lighting});
  chunk->Release();
}

TEST(Material, FixedFunctionLightingSetsAtMostTheDisplaysLights) {
  SoftwareDisplay display;  // eight lights
  std::vector<DisplayLight*> owned;
  Material::LightArray lights;
  for (int i = 0; i < 10; ++i) {
    owned.push_back(new DisplayLight(DLIGHT_DIRECTIONAL));
    lights.Add(owned.back());
  }
  HeldMaterial m(new PlainMaterial());
  m->SetLightingState(&display, nullptr, nullptr, nullptr, &lights, nullptr, 1.0f, false);
  EXPECT_EQ(display.CountOf(DisplayCallKind::BeginLights), 1u);
  EXPECT_EQ(display.GetLightsBegun(), 10);
  EXPECT_EQ(display.CountOf(DisplayCallKind::SetLight), 8u);
  EXPECT_EQ(display.CountOf(DisplayCallKind::EnableLight), 8u);
  EXPECT_EQ(display.CountOf(DisplayCallKind::SetMaterial), 1u);
  EXPECT_EQ(display.CountOf(DisplayCallKind::Lighting), 1u);
  EXPECT_EQ(display.GetMaterial(), m->GetDisplayMaterial());
  // The second chunk: lights set again, none enabled again, lighting already on.
  m->SetLightingState(&display, nullptr, nullptr, nullptr, &lights, nullptr, 1.0f, false);
  EXPECT_EQ(display.CountOf(DisplayCallKind::SetLight), 16u);
  EXPECT_EQ(display.CountOf(DisplayCallKind::EnableLight), 8u);
  EXPECT_EQ(display.CountOf(DisplayCallKind::Lighting), 1u);
  for (DisplayLight* l : owned) delete l;
}

TEST(Material, VerifyDecoratedNameCompletesNames) {
  struct Case {
    const char* name;
    unsigned count;
    std::vector<std::pair<int, const char*>> textures;
    const char* expected;
  } cases[] = {
      {"Wall", 1, {}, "wallm.onetex"},
      {"Wall", 0, {}, "wallm.notex"},
      {"Wall.m.Gloss", 1, {}, "wall.m.gloss"},
      {"Tree", 2, {{1, "sb_leaf"}, {9, "sky"}, {6, "shine"}}, "treem.gloss"},
      {"Tree", 2, {{1, "sb_tree"}}, "treem.billboard"},
      {"Tree", 2, {{1, "tb_tree"}}, "treem.tribillboard"},
      {"Car", 2, {{1, "paint"}, {9, "sky"}}, "carm.reflect"},
      {"Car", 2, {{1, "paint"}}, "carm.onetex"},
      {"Car", 2, {}, "carm.notex"},
      {"", 1, {}, "m.onetex"},
  };
  for (const Case& c : cases) {
    Material::TextureList list;
    for (const auto& t : c.textures) list.Add(Material::TextureDef{t.first, t.second, 1.0f});
    String name(c.name);
    Material::VerifyDecoratedName(name, c.count, list);
    EXPECT_STREQ(name.Text(), c.expected) << c.name << " " << c.count;
  }
}

TEST(Material, SplitDecoratedMaterialName) {
  struct Case {
    const char* decorated;
    uint32_t code;
    const char* base;
    const char* type;
  } cases[] = {
      {"Body.m.onetex", 0, "body.", "onetex"}, {"bodym.notex", 0, "body", "notex"}, {".x", 6, "", ""},
      {"abc", 6, "", ""},  {"abc.", 6, "", ""}, {"", 5, "", ""},
  };
  for (const Case& c : cases) {
    PString type, base;
    auto result = MaterialManager::SplitDecoratedMaterialName(c.decorated, type, base);
    EXPECT_EQ(result.Code(), c.code) << c.decorated;
    if (c.code == 0) {
      EXPECT_STREQ(base.Text(), c.base) << c.decorated;
      EXPECT_STREQ(type.Text(), c.type) << c.decorated;
    }
  }
  PString type, base;
  EXPECT_EQ(MaterialManager::SplitDecoratedMaterialName(PString(), type, base).Code(), 5u) << "null name";
}

}  // namespace
