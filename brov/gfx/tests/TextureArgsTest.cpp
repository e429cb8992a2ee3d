// Stage descriptions: scale, argument storage by the function's argument count, the function
// table; and the software display's stage set-ups built from them.
#include <gtest/gtest.h>

#include <string>

#include "brov/gfx/SoftwareDisplay.h"
#include "brov/gfx/TextureArgs.h"

namespace {

using Brov::TexArg;
using Brov::TextureArgs;

// Stands for an absent argument. The constructor puts the same value into slots it does not fill,
// so the tables below use it both for what is not given and for what is not stored.
const TexArg kNone{false, TexArg::NONE, TexArg::CONST};
const TexArg kPrevColour{false, TexArg::COLOR, TexArg::PREV};
const TexArg kTexColour{false, TexArg::COLOR, TexArg::TEX};
// The only one of these four with the negation flag set, so a constructor that lost the flag would
// be noticed where this argument is stored.
const TexArg kConstAlpha{true, TexArg::ALPHA, TexArg::CONST};

TEST(TextureArgs, ScaleIsOneTwoOrFour) {
  // Anything but 1, 2 or 4 falls back to 1 and is not rounded to a neighbour: 3 and 8 both become
  // 1. Only the first pair names its type, and the other braces take theirs from it.
  for (auto [given, stored] : {std::pair{1u, 1u}, {2u, 2u}, {4u, 4u}, {3u, 1u}, {0u, 1u}, {8u, 1u}}) {
    SCOPED_TRACE(given);
    EXPECT_EQ(TextureArgs(0, given, TextureArgs::MODE_COLOR, Brov::DTEXFUNC_REPLACE, kPrevColour).scale, stored);
  }
}

TEST(TextureArgs, ArgumentsFollowTheFunctionsCount) {
  // A function that takes n arguments looks at the n-th one given. If it is there, the first n are
  // stored and the rest left empty; if it is missing, the mode becomes MODE_INCOMPLETE and only
  // the first is kept. COMBINE_4 with three given therefore stores one.
  struct Case {
    const char* what;
    Brov::DTexFuncType function;
    TexArg given[4];
    int mode;
    uint32_t count;
    TexArg stored[4];
  } cases[] = {
      {"one argument; extras are not stored", Brov::DTEXFUNC_REPLACE, {kPrevColour, kTexColour, kTexColour, kTexColour},
       TextureArgs::MODE_ALPHA, 1, {kPrevColour, kNone, kNone, kNone}},
      {"two given", Brov::DTEXFUNC_MODULATE, {kPrevColour, kTexColour, kConstAlpha, kNone},
       TextureArgs::MODE_ALPHA, 2, {kPrevColour, kTexColour, kNone, kNone}},
      {"second missing", Brov::DTEXFUNC_MODULATE, {kPrevColour, kNone, kTexColour, kNone},
       TextureArgs::MODE_INCOMPLETE, 2, {kPrevColour, kNone, kNone, kNone}},
      {"three given, negation kept", Brov::DTEXFUNC_INTERPOLATE, {kTexColour, kPrevColour, kConstAlpha, kNone},
       TextureArgs::MODE_ALPHA, 3, {kTexColour, kPrevColour, kConstAlpha, kNone}},
      {"third missing", Brov::DTEXFUNC_INTERPOLATE, {kTexColour, kPrevColour, kNone, kTexColour},
       TextureArgs::MODE_INCOMPLETE, 3, {kTexColour, kNone, kNone, kNone}},
      {"fourth missing", Brov::DTEXFUNC_COMBINE_4, {kTexColour, kPrevColour, kConstAlpha, kNone},
       TextureArgs::MODE_INCOMPLETE, 4, {kTexColour, kNone, kNone, kNone}},
      // Only the n-th argument is checked: a gap before it is stored as given.
      {"gap before the last", Brov::DTEXFUNC_MULTIPLY_ADD, {kTexColour, kNone, kConstAlpha, kNone},
       TextureArgs::MODE_ALPHA, 3, {kTexColour, kNone, kConstAlpha, kNone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TextureArgs args(1, 2, TextureArgs::MODE_ALPHA, c.function, c.given[0], c.given[1], c.given[2], c.given[3]);
    EXPECT_EQ(args.mode, c.mode);
    // The count is the one the function needs, not the number stored: an incomplete COMBINE_4
    // still says 4.
    EXPECT_EQ(args.argumentCount, c.count);
    EXPECT_EQ(args.stage, 1);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(args.arguments[i] == c.stored[i]) << "argument " << i;
  }
  // Defaults of the unused slots.
  EXPECT_TRUE(TexArg() == kNone);
}

TEST(TextureArgs, FunctionTable) {
  // The order of the table is checked as well as its contents. The comma at the end is there
  // because the loop adds one after every entry.
  const char* names = "REPLACE 1,MODULATE 2,ADD 2,ADD_SIGNED 2,MULTIPLY_ADD 3,COMBINE_4 4,SUBTRACT 2,"
                      "INTERPOLATE 3,DOT3_RGB 2,DOT3_RGBA 2,";
  std::string got;
  for (const auto& f : TextureArgs::kFunctions) got += std::string(f.name) + " " + std::to_string(f.arguments) + ",";
  EXPECT_EQ(got, names);
}

TEST(StageSetups, BuiltInstalledClearedAndReleasedThroughTheDisplay) {
  using Kind = Brov::DisplayCallKind;
  Brov::SoftwareDisplay display;
  // Both halves name stage 1. The display takes the stage from the descriptions, so installing the
  // set-up later needs only the handle.
  const TextureArgs colour(1, 1, TextureArgs::MODE_COLOR, Brov::DTEXFUNC_INTERPOLATE, kTexColour, kPrevColour,
                           TexArg{false, TexArg::COLOR, TexArg::CONST});
  const TextureArgs alpha(1, 1, TextureArgs::MODE_ALPHA, Brov::DTEXFUNC_REPLACE, TexArg{false, TexArg::ALPHA, TexArg::PREV});
  void* setup = display.CreateTextureCombinerSetup(colour, alpha);
  ASSERT_NE(setup, nullptr);
  // Creating a set-up does not install it: the display holds one, while stage 1 is still empty.
  EXPECT_EQ(display.GetCombinerSetupCount(), 1u);
  EXPECT_EQ(display.GetInstalledSetup(1), nullptr);

  display.SetTextureCombinerSetup(setup);
  ASSERT_NE(display.GetInstalledSetup(1), nullptr);
  EXPECT_EQ(display.GetInstalledSetup(1)->colour.function, Brov::DTEXFUNC_INTERPOLATE);
  EXPECT_EQ(display.GetInstalledSetup(1)->alpha.arguments[0].operand, TexArg::ALPHA);
  display.SetTextureCombinerConstant(1, Brov::Color{0.5f, 0.5f, 0.5f, 0.5f});
  EXPECT_EQ(display.GetStageConstant(1).a, 0.5f);
  // Clearing empties the stage but keeps the set-up alive, which is why the same handle can be
  // installed again on the next lines.
  display.ClearTextureCombinerSetup(1);
  EXPECT_EQ(display.GetInstalledSetup(1), nullptr);
  display.SetTextureCombinerSetup(setup);
  display.ReleaseTextureCombinerSetup(setup);
  EXPECT_EQ(display.GetInstalledSetup(1), nullptr);  // released set-ups are not left installed
  EXPECT_EQ(display.GetCombinerSetupCount(), 0u);

  const Kind order[] = {Kind::CreateCombinerSetup, Kind::SetCombinerSetup, Kind::CombinerConstant,
                        Kind::ClearCombinerSetup, Kind::SetCombinerSetup, Kind::ReleaseCombinerSetup};
  // The sizes must agree before the loop indexes both lists. Six entries also show that the
  // getters called in between are not recorded.
  ASSERT_EQ(display.GetCalls().size(), std::size(order));
  for (size_t i = 0; i < std::size(order); ++i) {
    EXPECT_EQ(display.GetCalls()[i].kind, order[i]);
    // For all of these kinds the field a holds the stage, even for the release, which is given
    // only a handle.
    EXPECT_EQ(display.GetCalls()[i].a, 1);
    EXPECT_FALSE(display.GetCalls()[i].refused);
  }
  // A handle the display does not hold is refused, not used.
  display.SetTextureCombinerSetup(setup);
  // The refused call is recorded too, so the last entry in the list belongs to it.
  EXPECT_TRUE(display.GetCalls().back().refused);
}

TEST(StageSetups, TheProfileCanRefuse) {
  const TextureArgs colour(0, 2, TextureArgs::MODE_COLOR, Brov::DTEXFUNC_MODULATE, kPrevColour, kTexColour);
  const TextureArgs alpha(0, 1, TextureArgs::MODE_ALPHA, Brov::DTEXFUNC_MODULATE, TexArg{false, TexArg::ALPHA, TexArg::PREV},
                          TexArg{false, TexArg::ALPHA, TexArg::TEX});
  const TextureArgs stage2(2, 1, TextureArgs::MODE_COLOR, Brov::DTEXFUNC_REPLACE, kPrevColour);
  Brov::DisplayProfile off;
  off.combinerSetups = false;
  Brov::DisplayProfile twoStages;
  // Two stages are numbered 0 and 1, so a description for stage 2 is the first one past the end.
  twoStages.combinerStages = 2;
  struct Case {
    const char* what;
    Brov::DisplayProfile profile;
    // Held by reference, so the descriptions above have to outlive the table.
    const TextureArgs& colour;
    bool built;
  } cases[] = {
      {"default", Brov::DisplayProfile(), colour, true},
      {"set-ups switched off", off, colour, false},
      {"stage beyond the profile's stages", twoStages, stage2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Brov::SoftwareDisplay display(c.profile);
    void* setup = display.CreateTextureCombinerSetup(c.colour, alpha);
    EXPECT_EQ(setup != nullptr, c.built);
    // Creation is recorded whether or not it succeeds, so the flag must always be the opposite of
    // getting a handle.
    EXPECT_EQ(display.GetCalls().back().refused, !c.built);
    // Set-ups still held are freed with the display.
  }

  // A limit on the set-ups alive: the one past it is refused until one is released.
  Brov::DisplayProfile limited;
  // The limit counts set-ups alive, not set-ups ever made. The first takes the only place, the
  // second gets null, and after the release a third creation succeeds.
  limited.maxCombinerSetups = 1;
  Brov::SoftwareDisplay display(limited);
  void* first = display.CreateTextureCombinerSetup(colour, alpha);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(display.CreateTextureCombinerSetup(colour, alpha), nullptr);
  EXPECT_TRUE(display.GetCalls().back().refused);
  display.ReleaseTextureCombinerSetup(first);
  EXPECT_NE(display.CreateTextureCombinerSetup(colour, alpha), nullptr);
}

}  // namespace
