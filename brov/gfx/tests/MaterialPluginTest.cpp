// The material plugins: names and identifiers, support and fall-back, the caches and stage
// set-ups they share per render kernel, and what they hand their materials.
#include <gtest/gtest.h>

#include "MaterialTesting.h"
#include "brov/gfx/AlphaMaskCache.h"
#include "brov/gfx/GlossMaterial.h"
#include "brov/gfx/MaterialChunkCache.h"
#include "brov/gfx/NoTextureMaterial.h"
#include "brov/gfx/ReflectiveMaterial.h"
#include "brov/gfx/TextureArgs.h"

namespace Brov {
void MakeOneTextureMaterialPlugin(const PString& name, const UId& classId, const UId& groupId);
}

namespace {

using namespace Brov;
using Testing::StartedKernel;

TEST(MaterialPlugin, NamesIdentifiersBasesAndSupport) {
  Testing::MaterialPlugins p;
  struct Case {
    MaterialPlugin* plugin;
    const char* name;
    const char* classId;
    bool needsCombining;
  } cases[] = {
      {p.oneTexture, "onetex", "45DBFE90-6DE6-46dd-B37F-F3F0A471E068", false},
      {p.reflective, "reflect", "F1AA4E1B-761A-40dd-89E4-B2B13F9B679B", true},
      {p.gloss, "gloss", "2F5C2951-4808-493b-ACF5-2E9D26963B05", true},
      {p.noTexture, "notex", "F9DE4A98-FDF1-459b-BBD4-F4BD2FD034EB", false},
  };
  DisplayProfile without;
  without.SetCapability(Display::D_MULTI_TEX_COMBINE, false);
  SoftwareDisplay full, plain(without);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.plugin->GetName().Text(), c.name);
    EXPECT_TRUE(c.plugin->GetClassId() == UId(c.classId));
    EXPECT_TRUE(c.plugin->IsInGroup(kMaterialGroupId));
    EXPECT_EQ(c.plugin->CreateInstance(), nullptr);
    PString fallback;
    EXPECT_TRUE(c.plugin->IsSupported(&full, fallback));
    EXPECT_EQ(c.plugin->IsSupported(&plain, fallback), !c.needsCombining);
    if (c.needsCombining) {
      EXPECT_STREQ(fallback.Text(), "onetex");
    }
  }
  EXPECT_NE(dynamic_cast<MaterialPluginX*>(p.oneTexture), nullptr);
  EXPECT_NE(dynamic_cast<OneTextureMaterialPlugin*>(p.reflective), nullptr);
  EXPECT_NE(dynamic_cast<ReflectiveMaterialPlugin*>(p.gloss), nullptr);
  EXPECT_EQ(dynamic_cast<MaterialPluginX*>(p.noTexture), nullptr);
}

TEST(MaterialPlugin, ModuleStarMakesEachEnginePluginOnce) {
  Testing::MaterialPlugins p;  // found by name in the material group through module "*"
  ASSERT_TRUE(p.oneTexture && p.noTexture && p.gloss && p.reflective);
  MakeOneTextureMaterialPlugin(PString("onetex"), OneTextureMaterialPlugin::kClassId, kMaterialGroupId);
  int named = 0;
  for (PluginType* member : p.oneTexture->GetGroup()->GetMembers())
    if (member->GetName() == PString("onetex")) ++named;
  EXPECT_EQ(named, 1) << "a maker makes nothing for a name registered already";
}

TEST(MaterialPlugin, PluginsOfOneKernelShareItsCaches) {
  Testing::MaterialPlugins p;
  StartedKernel k;
  p.oneTexture->CreatePluginResources(k.kernel);
  MaterialChunkCache* chunks = p.oneTexture->GetChunkCache();
  ASSERT_NE(chunks, nullptr);
  EXPECT_EQ(chunks->GetReferenceCount(), 1);
  p.reflective->CreatePluginResources(k.kernel);
  EXPECT_EQ(p.reflective->GetChunkCache(), chunks);
  EXPECT_EQ(p.reflective->GetAlphaMaskCache(), p.oneTexture->GetAlphaMaskCache());
  EXPECT_EQ(p.reflective->GetAlphaBlendCache(), p.oneTexture->GetAlphaBlendCache());
  EXPECT_EQ(chunks->GetReferenceCount(), 2);
  EXPECT_EQ(p.oneTexture->GetAlphaMaskCache()->GetReferenceCount(), 2);
  EXPECT_EQ(p.oneTexture->GetAlphaBlendCache()->GetReferenceCount(), 2);
  EXPECT_EQ(k.kernel->FindCache(MaterialChunkCache::MaterialChunkCacheID), chunks);
  EXPECT_EQ(k.kernel->GetCacheCount(), 3u);
}

TEST(MaterialPlugin, WithoutAKernelMaterialsGetNoCachesOrSetUps) {
  Testing::MaterialPlugins p;
  Material* one = p.oneTexture->CreateMaterial(nullptr, nullptr);
  auto* oneTexture = dynamic_cast<OneTextureMaterial*>(one);
  ASSERT_NE(oneTexture, nullptr);
  EXPECT_EQ(oneTexture->GetChunkCache(), nullptr);
  EXPECT_EQ(oneTexture->GetAlphaMaskCache(), nullptr);
  EXPECT_EQ(oneTexture->GetCombiner(), nullptr);
  EXPECT_EQ(one->GetReferenceCount(), 1);
  Material* none = p.noTexture->CreateMaterial(nullptr, nullptr);
  EXPECT_EQ(dynamic_cast<NoTextureMaterial*>(none)->GetChunkCache(), nullptr);
  Material* reflective = p.reflective->CreateMaterial(nullptr, nullptr);
  EXPECT_EQ(dynamic_cast<ReflectiveMaterial*>(reflective)->GetCombinerCount(), 0u);
  for (Material* m : {one, none, reflective}) m->Release();
}

TEST(MaterialPlugin, ARefusedSecondSetUpIsRetriedAtTheNextCreation) {
  Testing::MaterialPlugins p;
  DisplayProfile oneStage;
  oneStage.combinerStages = 1;  // stage 1 set-ups are refused
  StartedKernel k(&oneStage);
  auto* first = dynamic_cast<ReflectiveMaterial*>(p.reflective->CreateMaterial(k.manager, k.kernel));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(p.reflective->GetCombinerCount(), 0u);
  EXPECT_EQ(first->GetCombinerCount(), 0u);
  EXPECT_EQ(k.display->GetCombinerSetupCount(), 1u) << "only the one-texture set-up is kept";
  EXPECT_EQ(k.display->CountOf(DisplayCallKind::ReleaseCombinerSetup), 1u);
  EXPECT_EQ(first->GetCombiner(), nullptr) << "a reflective material carries no one-texture set-up";

  k.display->SetProfile(DisplayProfile());
  auto* second = dynamic_cast<ReflectiveMaterial*>(p.reflective->CreateMaterial(k.manager, k.kernel));
  EXPECT_EQ(second->GetCombinerCount(), 2u);
  EXPECT_EQ(k.display->GetCombinerSetupCount(), 3u);
  auto* one = dynamic_cast<OneTextureMaterial*>(p.oneTexture->CreateMaterial(k.manager, k.kernel));
  EXPECT_NE(one->GetCombiner(), nullptr);
  EXPECT_EQ(one->GetCombiner(), p.oneTexture->GetCombiner());
  for (Material* m : {static_cast<Material*>(first), static_cast<Material*>(second), static_cast<Material*>(one)})
    m->Release();
}

// The fixed stage descriptions as the display received them.
TEST(MaterialPlugin, FixedStageDescriptionsReachTheDisplay) {
  Testing::MaterialPlugins p;
  StartedKernel k;
  p.oneTexture->CreatePluginResources(k.kernel);
  p.reflective->CreatePluginResources(k.kernel);
  p.gloss->CreatePluginResources(k.kernel);
  Material* none = p.noTexture->CreateMaterial(nullptr, k.kernel);
  using S = SoftwareDisplay::CombinerSetup;
  const auto* one = static_cast<const S*>(p.oneTexture->GetCombiner());
  const auto* r1 = static_cast<const S*>(p.reflective->GetCombiners()[0]);
  const auto* r2 = static_cast<const S*>(p.reflective->GetCombiners()[1]);
  const auto* g1 = static_cast<const S*>(p.gloss->GetCombiners()[0]);
  const auto* g2 = static_cast<const S*>(p.gloss->GetCombiners()[1]);
  const auto* u = static_cast<const S*>(p.noTexture->GetCombiner());
  ASSERT_TRUE(one && r1 && r2 && g1 && g2 && u);
  enum { C = TexArg::COLOR, A = TexArg::ALPHA, PREV = TexArg::PREV, PRIM = TexArg::PRIM, TEX = TexArg::TEX,
         CONST = TexArg::CONST };
  struct Row {
    const char* what;
    const TextureArgs& args;
    int mode, stage;
    unsigned scale;
    DTexFuncType function;
    std::vector<std::pair<int, int>> arguments;  // operand, source
  } rows[] = {
      {"one colour", one->colour, 0, 0, 2, DTEXFUNC_MODULATE, {{C, PREV}, {C, TEX}}},
      {"one alpha", one->alpha, 1, 0, 1, DTEXFUNC_MODULATE, {{A, PREV}, {A, TEX}}},
      {"reflect 1 colour", r1->colour, 0, 0, 2, DTEXFUNC_MODULATE, {{C, PREV}, {C, TEX}}},
      {"reflect 1 alpha", r1->alpha, 1, 0, 1, DTEXFUNC_REPLACE, {{A, PREV}}},
      {"reflect 2 colour", r2->colour, 0, 1, 1, DTEXFUNC_INTERPOLATE, {{C, TEX}, {C, PREV}, {C, CONST}}},
      {"reflect 2 alpha", r2->alpha, 1, 1, 1, DTEXFUNC_REPLACE, {{A, PREV}}},
      {"gloss 1 colour", g1->colour, 0, 0, 2, DTEXFUNC_MODULATE, {{C, PREV}, {C, TEX}}},
      {"gloss 1 alpha", g1->alpha, 1, 0, 1, DTEXFUNC_MODULATE, {{A, PREV}, {A, TEX}}},
      {"gloss 2 colour", g2->colour, 0, 1, 1, DTEXFUNC_INTERPOLATE, {{C, TEX}, {C, PREV}, {A, PREV}}},
      {"gloss 2 alpha", g2->alpha, 1, 1, 1, DTEXFUNC_REPLACE, {{A, PRIM}}},
      {"untextured colour", u->colour, 0, 0, 1, DTEXFUNC_ADD, {{C, PRIM}, {C, PRIM}}},
      {"untextured alpha", u->alpha, 1, 0, 1, DTEXFUNC_REPLACE, {{A, PREV}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.args.mode, r.mode);
    EXPECT_EQ(r.args.stage, r.stage);
    EXPECT_EQ(r.args.scale, r.scale);
    EXPECT_EQ(r.args.function, r.function);
    ASSERT_EQ(r.args.argumentCount, r.arguments.size());
    for (size_t i = 0; i < r.arguments.size(); ++i) {
      EXPECT_FALSE(r.args.arguments[i].negate);
      EXPECT_EQ(r.args.arguments[i].operand, r.arguments[i].first) << i;
      EXPECT_EQ(r.args.arguments[i].source, r.arguments[i].second) << i;
    }
  }
  none->Release();
}

TEST(MaterialPlugin, AKernelTakesWhatWasPreparedForItWhenItGoes) {
  Testing::MaterialPlugins p;
  Material* survivor = nullptr;
  MaterialChunkCache* oldCache = nullptr;
  {
    StartedKernel a;
    survivor = p.oneTexture->CreateMaterial(a.manager, a.kernel);
    oldCache = p.oneTexture->GetChunkCache();
    Material* none = p.noTexture->CreateMaterial(a.manager, a.kernel);
    none->Release();
    EXPECT_EQ(a.display->GetCombinerSetupCount(), 2u);
  }
  EXPECT_EQ(p.oneTexture->GetChunkCache(), nullptr);
  EXPECT_EQ(p.oneTexture->GetCombiner(), nullptr);
  EXPECT_EQ(p.noTexture->GetChunkCache(), nullptr);
  EXPECT_EQ(survivor->GetMaterialManager()->GetRenderKernel(), nullptr);

  StartedKernel b;
  Material* fresh = p.oneTexture->CreateMaterial(b.manager, b.kernel);
  MaterialChunkCache* newCache = p.oneTexture->GetChunkCache();
  ASSERT_NE(newCache, nullptr);
  EXPECT_EQ(b.kernel->FindCache(MaterialChunkCache::MaterialChunkCacheID), newCache);
  EXPECT_EQ(b.kernel->GetCacheCount(), 3u);
  EXPECT_EQ(newCache->GetHost(), b.kernel);
  EXPECT_EQ(b.display->GetCombinerSetupCount(), 1u);
  EXPECT_EQ(dynamic_cast<OneTextureMaterial*>(survivor)->GetChunkCache()->GetHost(), nullptr)
      << "the old cache lives on with its material, in no kernel";
  (void)oldCache;
  fresh->Release();
  survivor->Release();
}

// Two kernels at once, each drawing a one-texture and a reflective material: making materials
// for the second kernel leaves the first kernel's set-ups alone, so its materials go on
// installing set-ups its display knows, and each display ends with the set-ups made on it.
TEST(MaterialPlugin, TwoKernelsEachKeepTheirSetups) {
  StartedKernel a;
  StartedKernel b;
  auto make = [](StartedKernel& k, const char* name) {
    Material* m = nullptr;
    EXPECT_EQ(k.manager->FindOrCreateMaterial(&m, name).Code(), 0u) << name;
    return m;
  };
  Material* wallA = make(a, "wallm.onetex");
  Material* carA = make(a, "carm.reflect");
  Material* wallB = make(b, "wallm.onetex");
  Material* carB = make(b, "carm.reflect");
  ASSERT_TRUE(wallA && carA && wallB && carB);
  // Per kernel: the one-texture plugin's set-up, and the reflective plugin's own one-texture
  // set-up and its pair.
  EXPECT_EQ(a.display->GetCombinerSetupCount(), 4u);
  EXPECT_EQ(b.display->GetCombinerSetupCount(), 4u);
  // Drawing the first kernel's materials again after the second kernel's were made, and then
  // the second's.
  struct Draw {
    StartedKernel& k;
    Material* m;
    uint32_t setups;  // set-ups the material installs
  } draws[] = {{a, wallA, 1}, {a, carA, 2}, {b, wallB, 1}, {b, carB, 2}};
  for (const Draw& d : draws) {
    SCOPED_TRACE(d.m->GetName().Text());
    const size_t from = d.k.display->GetCalls().size();
    d.m->Bind(d.k.display, nullptr, 0);
    d.m->Unbind(d.k.display, nullptr, 0);
    uint32_t installed = 0;
    for (size_t i = from; i < d.k.display->GetCalls().size(); ++i) {
      const DisplayCall& c = d.k.display->GetCalls()[i];
      if (c.kind != DisplayCallKind::SetCombinerSetup) continue;
      EXPECT_FALSE(c.refused) << "a set-up the display does not know";
      ++installed;
    }
    EXPECT_EQ(installed, d.setups);
  }
  for (Material* m : {wallA, carA, wallB, carB}) m->Release();
}

}  // namespace
