// The display's cached setters, capability names, colour packing and colour conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "brov/base/PString.h"
#include "brov/gfx/SoftwareDisplay.h"

namespace {

using Brov::Display;
using Brov::DisplayCallKind;
using Brov::SoftwareDisplay;

// Sets the process-wide colour order for one test and puts the old one back.
struct ColorOrder {
  // The old order is saved in the initialiser, before the body changes it; the other way round the
  // destructor would put back the new order.
  explicit ColorOrder(int order) : saved(Display::GetColorOrder()) { Display::SetColorOrder(order); }
  ~ColorOrder() { Display::SetColorOrder(saved); }
  int saved;
};

TEST(DisplayPackColor, ClampsTruncatesAndFollowsTheColourOrder) {
  const float nan = std::nanf("");
  struct Case {
    int order;
    Brov::Color colour;
    uint32_t packed;
  } cases[] = {
      {2, {1.0f, 0.5f, 0.0f, 1.0f}, 0xFF007FFFu},
      {1, {1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF7F00u},
      {2, {-0.5f, 2.0f, nan, 1.0f}, 0xFF00FF00u},  // below 0, above 1, NaN
      {2, {0.999f, 0.0f, 0.0f, 0.0f}, 0x000000FEu},
      {1, {0.0f, 0.0f, 0.999f, nan}, 0x000000FEu},
      {0, {0.0f, 0.0f, 0.0f, 0.0f}, 0xFFFFFFFFu},
      {3, {0.2f, 0.2f, 0.2f, 0.2f}, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    // The guard lives for one turn of the loop, so a case never sees the order of the case before
    // it.
    ColorOrder order(c.order);
    EXPECT_EQ(Display::PackColor(c.colour), c.packed) << std::hex << c.packed;
  }
  EXPECT_EQ(Display::GetColorOrder(), 2) << "the order at start";
}

TEST(DisplayColorConversion, ExchangesRedAndBlueOnlyInOrderOne) {
  uint32_t colours[2] = {0x11223344u, 0xA0B0C0D0u};
  {
    // The guard's block ends before the next one begins, so the two orders do not nest.
    ColorOrder order(2);
    Display::ConvertColorArray(colours, 2);
    EXPECT_EQ(colours[0], 0x11223344u);
  }
  {
    ColorOrder order(1);
    Display::ConvertColorArray(colours, 2);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(colours);
    EXPECT_EQ(bytes[0], 0x22);  // bytes 44 33 22 11 become 22 33 44 11
    EXPECT_EQ(bytes[1], 0x33);
    EXPECT_EQ(bytes[2], 0x44);
    EXPECT_EQ(bytes[3], 0x11);
    // The lowest byte D0 and the third byte B0 change places; green C0 and alpha A0 stay.
    EXPECT_EQ(colours[1], 0xA0D0C0B0u);
  }
  // Colours 24 bytes apart; the bytes between stay.
  unsigned char records[48];
  // Each byte holds its own index, so a value found later tells where it came from.
  for (int i = 0; i < 48; ++i) records[i] = static_cast<unsigned char>(i);
  {
    ColorOrder order(2);
    // Two colours 24 bytes apart from byte 12 on cover bytes 12 to 15 and 36 to 39.
    Display::ConvertColorBytes(2, 24, records + 12);
    EXPECT_EQ(records[12], 12);
  }
  {
    ColorOrder order(1);
    Display::ConvertColorBytes(2, 24, records + 12);
  }
  // In each colour the first and third bytes are exchanged: 12, 13, 14, 15 becomes 14, 13, 12, 15.
  const unsigned char want[8] = {14, 13, 12, 15, 38, 37, 36, 39};
  EXPECT_EQ(std::memcmp(records + 12, want, 4), 0);
  EXPECT_EQ(std::memcmp(records + 36, want + 4, 4), 0);
  // Bytes 16 and 35 are the neighbours just after the first colour and just before the second.
  EXPECT_EQ(records[16], 16);
  EXPECT_EQ(records[35], 35);
}

TEST(DisplayStateCache, BlendAndLightingReachTheDriverOnlyOnAChange) {
  SoftwareDisplay d;
  d.SetAlphaBlendFunction(Brov::Src::SrcAlpha, Brov::Dst::OneMinusSrcAlpha);
  d.SetAlphaBlendFunction(Brov::Src::SrcAlpha, Brov::Dst::OneMinusSrcAlpha);
  EXPECT_EQ(d.CountOf(DisplayCallKind::BlendFunction), 1u);
  EXPECT_EQ(d.GetState().blendSource, Brov::Src::SrcAlpha);
  EXPECT_EQ(d.GetState().blendDestination, Brov::Dst::OneMinusSrcAlpha);
  // The source is the same as before; a new destination alone is enough to send the pair again.
  d.SetAlphaBlendFunction(Brov::Src::SrcAlpha, Brov::Dst::One);
  EXPECT_EQ(d.CountOf(DisplayCallKind::BlendFunction), 2u);

  d.SetAlphaBlendMode(false);  // the record starts off
  EXPECT_EQ(d.CountOf(DisplayCallKind::BlendEnable), 0u);
  d.SetAlphaBlendMode(true);
  d.SetAlphaBlendMode(true);
  EXPECT_EQ(d.CountOf(DisplayCallKind::BlendEnable), 1u);
  EXPECT_TRUE(d.GetState().blendOn);

  d.SetLightingMode(true);
  d.SetLightingMode(true);
  d.SetLightingMode(false);
  // The record starts with lighting off, so the first true and the final false are changes and the
  // repeated true is not.
  EXPECT_EQ(d.CountOf(DisplayCallKind::Lighting), 2u);
  EXPECT_FALSE(d.GetState().lightingOn);
}

// The cache compares the mode and the coordinate count but not the stage. A second call that
// differs in its stage alone is therefore dropped, and the driver keeps the stage of the first.
TEST(DisplayStateCache, TextureCoordinateGenerationIgnoresTheStage) {
  SoftwareDisplay d;
  d.SetTextureCoordGen(1, Brov::DTEXGEN_SPHERE_MAP, 2);
  d.SetTextureCoordGen(0, Brov::DTEXGEN_SPHERE_MAP, 2);
  EXPECT_EQ(d.CountOf(DisplayCallKind::TexCoordGen), 1u);
  EXPECT_EQ(d.GetCalls().back().a, 1) << "the stage of the one call";
  d.SetTextureCoordGen(1, Brov::DTEXGEN_SPHERE_MAP, 3);
  d.SetTextureCoordGen(1, Brov::DTEXGEN_REFLECTION_MAP, 3);
  // Going from 2 to 3 coordinates is the second call, the new mode is the third.
  EXPECT_EQ(d.CountOf(DisplayCallKind::TexCoordGen), 3u);
  EXPECT_EQ(d.GetState().texGenMode, Brov::DTEXGEN_REFLECTION_MAP);
  EXPECT_EQ(d.GetState().texGenCoordinates, 3u);
}

TEST(DisplayStateCache, MirroredViewsCullTheOtherWinding) {
  SoftwareDisplay d;
  d.SetCullMode(Brov::DCULL_NONE);
  EXPECT_EQ(d.GetDriverCull(), 0);
  d.SetMirrored(true);
  // The one call counted comes from SetCullMode itself.
  EXPECT_EQ(d.CountOf(DisplayCallKind::Cull), 1u) << "no culling: nothing to re-send";
  d.SetCullMode(Brov::DCULL_BACK);
  // The driver value is 1 for back faces in a plain view and 2 for the same mode in a mirrored
  // view; 0 is no culling.
  EXPECT_EQ(d.GetDriverCull(), 2);
  EXPECT_EQ(d.GetState().cullState, 1);
  d.SetCullMode(Brov::DCULL_BACK);
  EXPECT_EQ(d.CountOf(DisplayCallKind::Cull), 2u) << "asking again does nothing";

  // Leaving the mirrored view while back faces are culled sends the plain winding again.
  d.SetMirrored(false);
  EXPECT_EQ(d.GetDriverCull(), 1);
  d.SetMirrored(false);
  // The repeated SetMirrored(false) adds nothing: the calls so far are no culling, mirrored back
  // faces and plain back faces.
  EXPECT_EQ(d.CountOf(DisplayCallKind::Cull), 3u);
  d.SetMirrored(true);
  EXPECT_EQ(d.GetDriverCull(), 2);
  EXPECT_EQ(d.GetState().cullState, 1) << "the record keeps the logical mode";
}

TEST(DisplayCapabilityNames, AnswerTheProfilesCapabilityOfAnExactName) {
  Brov::DisplayProfile profile;
  profile.SetCapability(Display::D_CUBE_MAPPING, false);
  SoftwareDisplay d(profile);
  EXPECT_TRUE(d.CheckExtensionString(Brov::PString("D_SPHERE_MAPPING")));
  EXPECT_FALSE(d.CheckExtensionString(Brov::PString("D_CUBE_MAPPING")));
  EXPECT_TRUE(d.CheckExtensionString(Brov::PString("D_BLEND_EQUATION")));
  EXPECT_FALSE(d.CheckExtensionString(Brov::PString("d_sphere_mapping")));
  EXPECT_FALSE(d.CheckExtensionString(Brov::PString("D_SPHERE_MAP")));
  EXPECT_FALSE(d.CheckExtensionString(Brov::PString()));
  // The answers must follow a profile set later, not just the one given at construction.
  profile.SetCapability(Display::D_SPHERE_MAPPING, false);
  d.SetProfile(profile);
  EXPECT_FALSE(d.CheckExtensionString(Brov::PString("D_SPHERE_MAPPING")));
}

}  // namespace
