// The bump, bump-gloss and no-fog plugins: fall-backs through the manager, the programs they
// make from the bump packages and share, and what they give back.
#include "FerroxMaterialTesting.h"

#include "FerroxBumpGlossMaterial.h"
#include "FerroxBumpGlossMaterialPlugin.h"
#include "FerroxBumpMaterial.h"
#include "FerroxBumpMaterialPlugin.h"
#include "FerroxGlossRustMaterial.h"
#include "FerroxNoFogMaterial.h"
#include "FerroxNoFogMaterialPlugin.h"
#include "brov/gfx/OneTextureMaterial.h"
#include "brov/gfx/TextureCombiner.h"
#include "brov/gfx/VertexProgram.h"
#include "brov/gfx/VertexProgramManager.h"

namespace {

using namespace Brov;
using namespace Brov::PluginTesting;

// The engine's plugin list names no "nofogtex", so the type is found among the registered
// ones while the held plugins keep module "*" (which made it) loaded.
struct Plugins {
  Held<FerroxBumpMaterialPlugin> bump{"tbumptex"};
  Held<FerroxBumpGlossMaterialPlugin> bumpGloss{"tbumpgloss"};
  // Members are initialised in declaration order, so this lookup runs after both held plugins have
  // been obtained; moved above them, it could search before the module is loaded. It gives null
  // without a plugin system, without that class id, or if the object is of another type, so tests
  // check it before use.
  FerroxNoFogMaterialPlugin* noFog = dynamic_cast<FerroxNoFogMaterialPlugin*>(
      PluginSystem::Get() ? PluginSystem::Get()->FindRegistered(FerroxNoFogMaterialPlugin::kClassId) : nullptr);
};

// A null program gives "(none)", so a name comparison fails with readable text instead of
// following a null pointer.
const char* NameOf(const VertexProgram* p) { return p ? p->GetName().Text() : "(none)"; }
const char* NameOf(const TextureCombiner* p) { return p ? p->GetName().Text() : "(none)"; }

TEST(FerroxBumpMaterialPlugins, TheManagerFallsBackAlongTheChain) {
  Plugins plugins;
  ASSERT_NE(plugins.bump.Get(), nullptr);
  ASSERT_NE(plugins.bumpGloss.Get(), nullptr);
  ASSERT_NE(plugins.noFog, nullptr);
  // Each row is one walk down the chain. With pixel programs off, both bump types are refused:
  // "tbumptex" ends at "onetex", while "tbumpgloss" stops at "tglossrust" because combining is
  // still there. Only the last row, without combining, takes it on to "onetex".
  struct Case {
    const char* what;
    bool pixelPrograms, vertexPrograms, combine;  // capabilities 18, 14, 1
    const char* bump;                             // the type "tbumptex" is made as
    const char* bumpGloss;
  } cases[] = {
      {"full profile", true, true, true, "tbumptex", "tbumpgloss"},
      {"no pixel programs", false, true, true, "onetex", "tglossrust"},
      {"no vertex programs", true, false, true, "onetex", "tglossrust"},
      {"neither programs nor combining", false, false, false, "onetex", "onetex"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The capabilities have to be set before the Kernel is built from the profile, and each row
    // gets a kernel of its own so that no material made for one row can answer for the next.
    DisplayProfile profile;
    profile.SetCapability(Display::D_PIXEL_SHADER_1_1, c.pixelPrograms);
    profile.SetCapability(Display::D_VERTEX_PROGRAM, c.vertexPrograms);
    profile.SetCapability(Display::D_MULTI_TEX_COMBINE, c.combine);
    Kernel k(profile);
    PString fallback("unchanged");
    const bool full = c.pixelPrograms && c.vertexPrograms;
    EXPECT_EQ(plugins.bump->IsSupported(k.display, fallback), full);
    // The no-fog type is expected to be supported in every row, even the one with all three
    // capabilities off.
    EXPECT_EQ(plugins.noFog->IsSupported(k.display, fallback), true);
    for (const auto& [name, expected] : {std::pair{"x.m.tbumptex", c.bump}, std::pair{"x.m.tbumpgloss", c.bumpGloss}}) {
      Material* m = nullptr;
      // Falling back is not an error: the code is 0 in every row and only the type name of the
      // material shows what was made. The caller owns the returned reference.
      ASSERT_EQ(k.manager->FindOrCreateMaterial(&m, PString(name)).Code(), 0u) << name;
      ASSERT_NE(m, nullptr);
      EXPECT_STREQ(m->GetTypeName()->Text(), expected) << name;
      m->Release();
    }
  }
  PString fallback;
  // A null display counts as unsupported, and the fall-back name is still filled in.
  EXPECT_FALSE(plugins.bumpGloss->IsSupported(nullptr, fallback));
  EXPECT_STREQ(fallback.Text(), "tglossrust");
}

TEST(FerroxBumpMaterialPlugins, ProgramsComeFromTheBumpPackagesAndAreShared) {
  Plugins plugins;
  Kernel k;
  // One material of each type is made before the sets are read, because programs belong to a
  // display and the plugins hold none without a kernel.
  FerroxBumpMaterial* bump = Make<FerroxBumpMaterial>(k, "tbumptex");
  FerroxBumpGlossMaterial* gloss = Make<FerroxBumpGlossMaterial>(k, "tbumpgloss");
  ASSERT_TRUE(bump && gloss);

  const FerroxBumpMaterial::Programs& b = plugins.bump->GetPrograms();
  EXPECT_STREQ(NameOf(b.parallelVertex), "FerroxBump_ParallelLight");
  EXPECT_STREQ(NameOf(b.spotVertex), "FerroxBump_SpotLight");
  EXPECT_STREQ(NameOf(b.parallelPixel), "FerroxBumpMat_ParallelLight");
  EXPECT_EQ(b.spotPixel, b.parallelPixel) << "the parallel-light pixel program serves the spot pass";
  const FerroxBumpMaterial::Programs& g = plugins.bumpGloss->GetPrograms();
  EXPECT_STREQ(NameOf(g.parallelVertex), "FerroxBumpGloss_ParallelLight");
  EXPECT_STREQ(NameOf(g.spotVertex), "FerroxBumpGloss_SpotLight");
  EXPECT_STREQ(NameOf(g.parallelPixel), "FerroxBumpGlossMat_ParallelLight");
  EXPECT_STREQ(NameOf(g.spotPixel), "FerroxBumpGlossMat_SpotLight");
  const FerroxBumpMaterial::Programs& r = plugins.bumpGloss->GetRustPrograms();
  // Compared by address, since an equal name would also fit a second copy of the program.
  EXPECT_EQ(r.parallelVertex, b.parallelVertex) << "the plain bump vertex programs, made once per display";
  EXPECT_EQ(r.spotVertex, b.spotVertex);
  EXPECT_STREQ(NameOf(r.parallelPixel), "FerroxBumpRustMat_ParallelLight");
  EXPECT_EQ(r.spotPixel, r.parallelPixel);
  // The materials were handed the plugins' sets.
  EXPECT_EQ(bump->GetPrograms().parallelPixel, b.parallelPixel);
  EXPECT_EQ(gloss->GetRustPrograms().parallelPixel, r.parallelPixel);

  // The pixel programs keep the registers their packages declare.
  const TextureCombiner::ConstantDeclaration* specular = b.parallelPixel->FindDeclaration("Specular");
  ASSERT_NE(specular, nullptr);
  EXPECT_EQ(specular->index, 2u);
  EXPECT_EQ(specular->defaults[0], 0.9f);
  // The same 0.75 stands in the fourth component when the material writes its own specular colour.
  EXPECT_EQ(specular->defaults[3], 0.75f);
  ASSERT_NE(g.parallelPixel->FindDeclaration("Lerp"), nullptr);
  EXPECT_EQ(g.parallelPixel->FindDeclaration("Lerp")->index, 2u);
  ASSERT_NE(r.parallelPixel->FindDeclaration("RustColor"), nullptr);
  // Specular sits one register higher than in the plain bump program, as register 2 holds
  // RustColor here. Code that sets these constants must follow the program in use.
  EXPECT_EQ(r.parallelPixel->FindDeclaration("Specular")->index, 3u);

  // A second material of each type makes nothing new.
  const uint32_t made = k.display->GetVertexProgramManager()->GetMadeCount();
  // Two plain bump programs and two gloss ones. The rust set borrows the plain pair; had it made
  // its own, the count would be 6.
  EXPECT_EQ(made, 4u);
  FerroxBumpMaterial* bump2 = Make<FerroxBumpMaterial>(k, "tbumptex");
  FerroxBumpGlossMaterial* gloss2 = Make<FerroxBumpGlossMaterial>(k, "tbumpgloss");
  ASSERT_TRUE(bump2 && gloss2);
  EXPECT_EQ(k.display->GetVertexProgramManager()->GetMadeCount(), made);
  EXPECT_EQ(plugins.bump->GetPrograms().parallelVertex, b.parallelVertex);
  EXPECT_EQ(bump2->GetChunkCache(), bump->GetChunkCache());
  // The alpha blend cache is shared across the two types, not just between materials of one type.
  EXPECT_EQ(gloss2->GetAlphaBlendCache(), bump->GetAlphaBlendCache());
  EXPECT_NE(gloss2->GetAlphaMaskCache(), nullptr);
  for (Material* m : {static_cast<Material*>(bump), static_cast<Material*>(gloss), static_cast<Material*>(bump2),
                      static_cast<Material*>(gloss2)})
    m->Release();
}

TEST(FerroxBumpMaterialPlugins, AProgramThatCannotBeHadReleasesThemAll) {
  Plugins plugins;
  DisplayProfile noVertexPrograms;
  // Here the programs themselves cannot be had, whereas the fall-back test switches off
  // capabilities.
  noVertexPrograms.vertexProgramsUsable = false;
  DisplayProfile noCombinerPrograms;
  noCombinerPrograms.combinerPrograms = false;  // the vertex programs are found, the pixel ones not
  struct Case {
    const char* what;
    DisplayProfile profile;
  } cases[] = {{"no vertex programs", noVertexPrograms}, {"no pixel programs", noCombinerPrograms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Kernel k(c.profile);
    EXPECT_EQ(Make<FerroxBumpMaterial>(k, "tbumptex"), nullptr);
    EXPECT_EQ(Make<FerroxBumpGlossMaterial>(k, "tbumpgloss"), nullptr);
    // In the second row the vertex programs were already obtained when the pixel program failed,
    // so a set must be emptied whole and never left half filled.
    for (const FerroxBumpMaterial::Programs* set :
         {&plugins.bump->GetPrograms(), &plugins.bumpGloss->GetPrograms(), &plugins.bumpGloss->GetRustPrograms()}) {
      EXPECT_EQ(set->parallelVertex, nullptr);
      EXPECT_EQ(set->parallelPixel, nullptr);
      EXPECT_EQ(set->spotVertex, nullptr);
      EXPECT_EQ(set->spotPixel, nullptr);
    }
    // Only the display's own manager holds what it made.
    if (VertexProgramManager* manager = k.display->GetVertexProgramManager()) {
      VertexProgram* p = nullptr;
      if (!manager->FindVertexProgram(&p, PString("FerroxBumpMaterial_Vtx"), PString("FerroxBump_ParallelLight"),
                                      nullptr, 0)
               .Failed()) {
        // A count of 3 or more would mean that a plugin kept its reference after the failure; both
        // the bump and the rust set use this program.
        EXPECT_EQ(p->GetReferenceCount(), 2) << "the manager's and this lookup's";
        p->Release();
      }
    }
  }
}

TEST(FerroxBumpMaterialPlugins, WhatIsHeldForAKernelGoesWithIt) {
  Plugins plugins;
  VertexProgram* first = nullptr;
  {
    Kernel k;
    FerroxBumpGlossMaterial* m = Make<FerroxBumpGlossMaterial>(k, "tbumpgloss");
    ASSERT_NE(plugins.noFog, nullptr);
    // Made through the plugin directly, as the manager has no type name that leads to it.
    auto* n = dynamic_cast<FerroxNoFogMaterial*>(plugins.noFog->CreateMaterial(k.manager, k.kernel));
    ASSERT_NE(m, nullptr);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->GetCombiner(), plugins.noFog->GetCombiner()) << "the one-texture plugin's set-up";
    EXPECT_EQ(n->GetChunkCache(), plugins.noFog->GetChunkCache());
    EXPECT_NE(n->GetAlphaMaskCache(), nullptr);
    first = plugins.bumpGloss->GetPrograms().parallelVertex;
    ASSERT_NE(first, nullptr);
    // Both materials go before the kernel does, so what remains to be given back at the end of the
    // block is the plugins' own share.
    m->Release();
    n->Release();
  }
  // The plugins outlive the kernel and must have dropped its objects by themselves; a pointer left
  // here would belong to a display that is gone.
  EXPECT_EQ(plugins.bumpGloss->GetPrograms().parallelVertex, nullptr);
  EXPECT_EQ(plugins.bumpGloss->GetRustPrograms().parallelPixel, nullptr);
  EXPECT_EQ(plugins.bumpGloss->GetChunkCache(), nullptr);
  EXPECT_EQ(plugins.noFog->GetChunkCache(), nullptr);

  Kernel next;
  FerroxBumpGlossMaterial* again = Make<FerroxBumpGlossMaterial>(next, "tbumpgloss");
  ASSERT_NE(again, nullptr);
  // The display is compared, not the program's address, because a new program may be allocated
  // where the old one was.
  EXPECT_EQ(plugins.bumpGloss->GetPrograms().parallelVertex->GetDisplay(), next.display) << "made for the new one";
  again->Release();
}

}  // namespace
