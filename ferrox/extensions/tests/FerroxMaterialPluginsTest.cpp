// The simulator's material plugins: what each needs of the display, the stage set-ups they
// register and share, and what belongs to a render kernel.
#include "FerroxMaterialTesting.h"

#include "FerroxGlossRustMaterial.h"
#include "FerroxGlossRustMaterialPlugin.h"
#include "FerroxMultiPFXMaterial.h"
#include "FerroxMultiPFXMaterialPlugin.h"
#include "FerroxTextureArgs.h"
#include "brov/hub/PluginGroup.h"

namespace {

using namespace Brov;
using namespace Brov::PluginTesting;

// Stands for an argument slot that a stage function does not use. ExpectTable compares with it
// field by field through TexArg's equality, so a spare slot has to hold this same value, source
// included.
constexpr TexArg kNone{false, TexArg::NONE, TexArg::CONST};
// Shorthand for the table rows below: a plain colour argument, or with A a plain alpha one, whose
// first flag is off. The one row that needs the flag on, the sixth, spells out its TexArg in full.
TexArg C(int source) { return TexArg{false, TexArg::COLOR, source}; }
TexArg A(int source) { return TexArg{false, TexArg::ALPHA, source}; }

// Expected content of one stage description. It lists three arguments; ExpectTable requires the
// fourth to be kNone in every table.
struct Table {
  int stage;
  unsigned scale;
  TextureArgs::ModeType mode;
  DTexFuncType function;
  TexArg a1, a2, a3;
};

// The twelve stage descriptions, as the materials' drawing needs them.
const Table kTables[12] = {
    {0, 2, TextureArgs::MODE_COLOR, DTEXFUNC_MODULATE, C(TexArg::PREV), C(TexArg::TEX), kNone},
    {0, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_REPLACE, A(TexArg::PREV), kNone, kNone},
    {1, 1, TextureArgs::MODE_COLOR, DTEXFUNC_INTERPOLATE, C(TexArg::TEX), C(TexArg::PREV), C(TexArg::CONST)},
    {1, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_REPLACE, A(TexArg::PRIM), kNone, kNone},
    {0, 2, TextureArgs::MODE_COLOR, DTEXFUNC_MODULATE, C(TexArg::PREV), C(TexArg::TEX), kNone},
    {0, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_MODULATE, TexArg{true, TexArg::ALPHA, TexArg::TEX}, A(TexArg::CONST),
     kNone},
    {1, 1, TextureArgs::MODE_COLOR, DTEXFUNC_INTERPOLATE, C(TexArg::CONST), C(TexArg::PREV), A(TexArg::PREV)},
    {1, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_REPLACE, A(TexArg::PRIM), kNone, kNone},
    {0, 2, TextureArgs::MODE_COLOR, DTEXFUNC_MODULATE, C(TexArg::TEX), C(TexArg::PREV), kNone},
    {0, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_MODULATE, A(TexArg::TEX), A(TexArg::PREV), kNone},
    {1, 1, TextureArgs::MODE_COLOR, DTEXFUNC_REPLACE, C(TexArg::PREV), kNone, kNone},
    {1, 1, TextureArgs::MODE_ALPHA, DTEXFUNC_MODULATE, A(TexArg::PREV), A(TexArg::TEX), kNone},
};

// Takes the table number counted from 1, as FerroxTextureArgs does, so table 1 is kTables[0]. The
// trace puts that number into each failure message, since the expectations themselves look alike
// for all twelve.
void ExpectTable(const TextureArgs& args, int n) {
  SCOPED_TRACE("table " + std::to_string(n));
  const Table& t = kTables[n - 1];
  EXPECT_EQ(args.stage, t.stage);
  EXPECT_EQ(args.scale, t.scale);
  EXPECT_EQ(args.mode, t.mode);
  EXPECT_EQ(args.function, t.function);
  EXPECT_TRUE(args.arguments[0] == t.a1);
  EXPECT_TRUE(args.arguments[1] == t.a2);
  EXPECT_TRUE(args.arguments[2] == t.a3);
  EXPECT_TRUE(args.arguments[3] == kNone);
}

// The set-up a handle stands for, as the software display keeps it: installed on its stage.
const SoftwareDisplay::CombinerSetup* Installed(SoftwareDisplay& display, void* handle) {
  // Installing is itself logged, so the last entry of the call log tells how this request went. A
  // refused handle gives null. The call changes what the display has installed and lengthens its
  // log, which matters to a test that counts calls.
  display.SetTextureCombinerSetup(handle);
  const DisplayCall& call = display.GetCalls().back();
  return call.refused ? nullptr : display.GetInstalledSetup(call.a);
}

// Checks the tables twice: first as FerroxTextureArgs builds them, then as the display holds them
// after the plugins have registered their set-ups.
TEST(FerroxMaterialPlugins, TheDisplayReceivesTheTwelveTables) {
  for (int n = 1; n <= 12; ++n) ExpectTable(FerroxTextureArgs(n), n);

  Kernel k;
  Held<FerroxGlossRustMaterialPlugin> glossRust("tglossrust");
  Held<FerroxMultiPFXMaterialPlugin> multi("tmpfx");
  ASSERT_TRUE(glossRust.Get() && multi.Get());
  // The plugins make their set-ups while a material is created for a kernel, so one material of
  // each type has to exist before the handles are read.
  Material* a = Make<FerroxGlossRustMaterial>(k, "tglossrust");
  Material* b = Make<FerroxMultiPFXMaterial>(k, "tmpfx");
  ASSERT_TRUE(a && b);
  ASSERT_EQ(glossRust->GetSetupCount(), 4u);
  void* const handles[6] = {glossRust->GetSetups()[0], glossRust->GetSetups()[1], glossRust->GetSetups()[2],
                            glossRust->GetSetups()[3], multi->GetSetups()[0], multi->GetSetups()[1]};
  // Each set-up pairs a colour table with the alpha table after it. Handle 0 carries tables 1 and
  // 2; handle 4, the multi-effect plugin's first, carries 9 and 10; handle 5 ends with 11 and 12.
  for (int i = 0; i < 6; ++i) {
    const SoftwareDisplay::CombinerSetup* setup = Installed(*k.display, handles[i]);
    ASSERT_NE(setup, nullptr) << "set-up " << i;
    ExpectTable(setup->colour, 2 * i + 1);
    ExpectTable(setup->alpha, 2 * i + 2);
  }
  a->Release();
  b->Release();
}

// The two plugins have different needs: gloss-rust requires the combine capability but manages
// with one stage, while multi-effect does without the capability but not with a single stage. Each
// of the last two cases therefore turns down exactly one of them.
TEST(FerroxMaterialPlugins, UnsupportedDisplaysFallBack) {
  Held<FerroxGlossRustMaterialPlugin> glossRust("tglossrust");
  Held<FerroxMultiPFXMaterialPlugin> multi("tmpfx");
  ASSERT_TRUE(glossRust.Get() && multi.Get());
  struct Case {
    const char* what;
    bool combine;  // capability 1
    int stages;
    bool glossRust, multi;
  } cases[] = {
      {"full", true, 8, true, true},
      {"no combining", false, 8, false, true},
      {"one stage", true, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DisplayProfile profile;
    profile.SetCapability(Display::D_MULTI_TEX_COMBINE, c.combine);
    profile.combinerStages = c.stages;
    SoftwareDisplay display(profile);
    // A marker text: a supported display must leave the argument as it was, and only a refusal
    // writes the name of the material type to use instead.
    PString fallback("unchanged");
    EXPECT_EQ(glossRust->IsSupported(&display, fallback), c.glossRust);
    EXPECT_STREQ(fallback.Text(), c.glossRust ? "unchanged" : "onetex");
    // Set again because the gloss-rust check may have replaced it with "onetex".
    fallback = "unchanged";
    EXPECT_EQ(multi->IsSupported(&display, fallback), c.multi);
    EXPECT_STREQ(fallback.Text(), c.multi ? "unchanged" : "onetex");
  }
}

// A set-up refused midway must undo the ones already made and leave the plugin able to start over,
// which the last part proves by lifting the limit.
TEST(FerroxMaterialPlugins, RefusedSetupsAreReleasedAndTriedAgain) {
  // The one-texture preparation builds one set-up; the limit lets two of the gloss-rust
  // plugin's four through, so its third is refused.
  DisplayProfile limited;
  limited.maxCombinerSetups = 3;
  Kernel k(limited);
  Held<FerroxGlossRustMaterialPlugin> glossRust("tglossrust");
  Held<FerroxMultiPFXMaterialPlugin> multi("tmpfx");
  EXPECT_EQ(Make<FerroxGlossRustMaterial>(k, "tglossrust"), nullptr);
  EXPECT_EQ(glossRust->GetSetupCount(), 0u);
  EXPECT_EQ(glossRust->GetSetups()[0], nullptr);
  // Three set-ups were on the display when the next was refused; releasing the plugin's two leaves
  // the one from the one-texture preparation.
  EXPECT_EQ(k.display->GetCombinerSetupCount(), 1u) << "the first two released";
  EXPECT_EQ(CallsOf(*k.display, DisplayCallKind::ReleaseCombinerSetup).size(), 2u);

  // Two places left: the multi-effect plugin's first set-up fits, its second does not.
  limited.maxCombinerSetups = 2;
  k.display->SetProfile(limited);
  EXPECT_EQ(Make<FerroxMultiPFXMaterial>(k, "tmpfx"), nullptr);
  EXPECT_EQ(multi->GetSetups()[0], nullptr);
  EXPECT_EQ(k.display->GetCombinerSetupCount(), 1u);

  // A limit of -1 lets every set-up through.
  limited.maxCombinerSetups = -1;
  k.display->SetProfile(limited);
  // Empties the log so that the four creations counted below belong to the next Make alone and not
  // to the refused attempts.
  k.display->ClearCalls();
  FerroxGlossRustMaterial* made = Make<FerroxGlossRustMaterial>(k, "tglossrust");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(glossRust->GetSetupCount(), 4u);
  EXPECT_EQ(CallsOf(*k.display, DisplayCallKind::CreateCombinerSetup).size(), 4u) << "all four tried again";
  FerroxMultiPFXMaterial* multiMade = Make<FerroxMultiPFXMaterial>(k, "tmpfx");
  ASSERT_NE(multiMade, nullptr);
  // One from the one-texture preparation, four from gloss-rust and two from multi-effect.
  EXPECT_EQ(k.display->GetCombinerSetupCount(), 7u);
  made->Release();
  multiMade->Release();
}

TEST(FerroxMaterialPlugins, MaterialsOfAKernelShareWhatTheirPluginMadeForIt) {
  // The plugins are held outside the kernel's block so that their state can still be read once the
  // kernel is gone.
  Held<FerroxGlossRustMaterialPlugin> glossRust("tglossrust");
  Held<FerroxMultiPFXMaterialPlugin> multi("tmpfx");
  {
    Kernel k;
    FerroxGlossRustMaterial* a = Make<FerroxGlossRustMaterial>(k, "tglossrust");
    FerroxMultiPFXMaterial* b = Make<FerroxMultiPFXMaterial>(k, "tmpfx");
    ASSERT_TRUE(a && b);
    const uint32_t setups = k.display->GetCombinerSetupCount();
    EXPECT_EQ(setups, 7u);
    // Kept to compare after the second pair of materials is made: equal pointers show that the
    // plugin reused its objects, which an unchanged count alone would not.
    void* const glossSetup = glossRust->GetSetups()[0];
    MaterialChunkCache* chunks = multi->GetChunkCache();
    FerroxGlossRustMaterial* a2 = Make<FerroxGlossRustMaterial>(k, "tglossrust");
    FerroxMultiPFXMaterial* b2 = Make<FerroxMultiPFXMaterial>(k, "tmpfx");
    ASSERT_TRUE(a2 && b2);
    EXPECT_EQ(k.display->GetCombinerSetupCount(), setups) << "nothing built twice";
    EXPECT_EQ(glossRust->GetSetups()[0], glossSetup);
    EXPECT_EQ(multi->GetChunkCache(), chunks);
    EXPECT_EQ(a2->GetChunkCache(), a->GetChunkCache());
    EXPECT_EQ(b2->GetAlphaBlendCache(), b->GetAlphaBlendCache());
    EXPECT_EQ(a->GetAlphaMaskCache(), nullptr) << "gloss-rust takes no alpha-mask cache";
    EXPECT_NE(b->GetAlphaMaskCache(), nullptr);
    // All four go before the block ends, while their kernel is still alive.
    for (Material* m : {static_cast<Material*>(a), static_cast<Material*>(b), static_cast<Material*>(a2),
                        static_cast<Material*>(b2)})
      m->Release();
  }
  // The kernel's shutdown took back what was made for it.
  EXPECT_EQ(glossRust->GetSetupCount(), 0u);
  EXPECT_EQ(glossRust->GetChunkCache(), nullptr);
  EXPECT_EQ(multi->GetChunkCache(), nullptr);
  EXPECT_EQ(multi->GetSetups()[0], nullptr);

  Kernel next;
  FerroxGlossRustMaterial* c = Make<FerroxGlossRustMaterial>(next, "tglossrust");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(glossRust->GetSetupCount(), 4u);
  // A handle that is merely not null could be left over from the first kernel. Installing it shows
  // that this display knows it.
  EXPECT_NE(Installed(*next.display, glossRust->GetSetups()[0]), nullptr) << "made on the new display";
  c->Release();
}

// Two kernels at once: the second kernel's materials get set-ups of their own, and the first
// kernel's materials go on installing set-ups their display knows.
TEST(FerroxMaterialPlugins, TwoKernelsEachKeepTheirSetups) {
  Held<FerroxGlossRustMaterialPlugin> glossRust("tglossrust");
  Held<FerroxMultiPFXMaterialPlugin> multi("tmpfx");
  Kernel first;
  Kernel second;
  // All four materials exist before the first Bind, so the first kernel's materials draw after the
  // plugins have already served the second kernel. Handles kept only for the latest kernel would
  // be refused there.
  Material* made[4] = {Make<FerroxGlossRustMaterial>(first, "tglossrust"), Make<FerroxMultiPFXMaterial>(first, "tmpfx"),
                       Make<FerroxGlossRustMaterial>(second, "tglossrust"), Make<FerroxMultiPFXMaterial>(second, "tmpfx")};
  for (Material* m : made) ASSERT_NE(m, nullptr);
  EXPECT_EQ(first.display->GetCombinerSetupCount(), 7u);
  EXPECT_EQ(second.display->GetCombinerSetupCount(), 7u);
  // Runs parallel to made: entry i is the kernel whose display material i must draw on.
  Kernel* kernels[4] = {&first, &first, &second, &second};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    SoftwareDisplay& display = *kernels[i]->display;
    // Marks the end of the log so far, so that only what this material's Bind and Unbind add is
    // examined.
    const size_t from = display.GetCalls().size();
    made[i]->Bind(&display, nullptr, 0);
    made[i]->Unbind(&display, nullptr, 0);
    uint32_t installed = 0;
    for (size_t c = from; c < display.GetCalls().size(); ++c) {
      if (display.GetCalls()[c].kind != DisplayCallKind::SetCombinerSetup) continue;
      EXPECT_FALSE(display.GetCalls()[c].refused) << "a set-up the display does not know";
      ++installed;
    }
    // Without this a material that installed nothing would pass, as the loop would have no call to
    // check.
    EXPECT_GE(installed, 2u);
  }
  for (Material* m : made) m->Release();
}

// With null arguments creation has to answer null or false instead of reaching for a display.
TEST(FerroxMaterialPlugins, CreationNeedsAKernel) {
  Held<FerroxGlossRustMaterialPlugin> glossRust("tglossrust");
  Held<FerroxMultiPFXMaterialPlugin> multi("tmpfx");
  EXPECT_EQ(glossRust->CreateMaterial(nullptr, nullptr), nullptr);
  EXPECT_FALSE(glossRust->CreateCombinerSetups(nullptr));
  EXPECT_EQ(multi->CreateMaterial(nullptr, nullptr), nullptr);
}

TEST(FerroxMaterialPlugins, MakersRegisterUnderTheirOwnNamesOnce) {
  PluginType* found = nullptr;
  ASSERT_FALSE(PluginSystem::CreateInstance(&found, kMaterialGroupId, PString("tmpfx")).Failed());
  // The shared header calls the maker with default-made ids only, yet the plugin must report this
  // fixed class id.
  EXPECT_TRUE(found->GetClassId() == UId("643AFE90-426A-46EE-C19F-FFA0A471ABD7"));
  // A maker asked again for a registered name makes nothing.
  MakeFerroxMultiPFXMaterialPlugin(PString("tmpfx"), UId(), UId());
  PluginGroup* group = nullptr;
  ASSERT_FALSE(PluginSystem::Get()->FindGroup(&group, kMaterialGroupId).Failed());
  // Counts by walking the group's members, because a lookup by name hands back a single plugin and
  // would not show a second one under the same name.
  int named = 0;
  for (PluginType* member : group->GetMembers())
    if (member->GetName() == PString("tmpfx")) ++named;
  EXPECT_EQ(named, 1);
  // Both lookups handed out a reference that the test has to give back.
  group->ReleaseReference();
  found->ReleaseReference();
}

}  // namespace
