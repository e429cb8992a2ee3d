// The gloss-rust and multi-effect display tests asked of the software display.
#include "MaterialDisplayAdapter.h"

#include <gtest/gtest.h>

#include "brov/gfx/OneTextureMaterial.h"
#include "brov/gfx/SoftwareDisplay.h"

namespace {

TEST(MaterialDisplayAdapter, TheDisplaysCapabilityAndStagesDecide) {
  const Brov::PString& oneTexture = Brov::OneTextureMaterial::UNDECORATED_TYPE;
  // The two inputs vary independently: 1 stage with the capability passes gloss-rust only, 8
  // stages without it pass multi-effect only, so an adapter that mixed them up would fail.
  struct Case {
    bool combine;  // capability 1
    int stages;
    bool glossRust, multi;
  } cases[] = {{true, 2, true, true}, {false, 1, false, false}, {true, 1, true, false}, {false, 8, false, true}};
  for (const Case& c : cases) {
    Brov::DisplayProfile profile;
    profile.SetCapability(Brov::Display::D_MULTI_TEX_COMBINE, c.combine);
    profile.combinerStages = c.stages;
    // The profile is filled in before the display is built from it; the adapter is declared after
    // the display it is made from, and so is destroyed first.
    Brov::SoftwareDisplay display(profile);
    MaterialDisplayAdapter adapter(display);
    Brov::PString fallback("none");
    EXPECT_EQ(GlossRustDisplayTest(adapter, fallback, oneTexture), c.glossRust);
    EXPECT_STREQ(fallback.Text(), c.glossRust ? "none" : "onetex");
    Brov::PString fallback2("none");
    EXPECT_EQ(MultiPFXDisplayTest(adapter, fallback2, oneTexture), c.multi) << c.stages;
    EXPECT_STREQ(fallback2.Text(), c.multi ? "none" : "onetex");
  }
}

}  // namespace
