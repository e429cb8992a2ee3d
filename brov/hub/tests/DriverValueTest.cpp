// The cached display capability: asked of the display only while it is 0.
#include <gtest/gtest.h>

#include "brov/hub/DriverValue.h"

namespace {

struct FakeCaps : Brov::DisplayProgramCapabilities {
  int first = 0;
  int released = 0;
  // Indexes other than 0 give 11 or more, so reading the wrong one cannot pass for first.
  int GetValue(int index) const override { return index == 0 ? first : 10 + index; }
  // Only counts, because the object is a member of FakeDisplay and must not be freed.
  void Release() override { ++released; }
};

struct FakeDisplay : Brov::Display {
  FakeCaps caps;
  int asked = 0;
  Brov::DisplayProgramCapabilities* GetProgramCapabilities(int which) override {
    ++asked;
    return which == 0 ? &caps : nullptr;
  }
};

TEST(GetCachedDriverValueTest, AsksUntilTheFirstValueIsSet) {
  FakeDisplay display;
  // A result of 0 is returned but not kept, so the next call asks the display again.
  EXPECT_EQ(Brov::GetCachedDriverValue(&display), 0);
  EXPECT_EQ(display.asked, 1);
  EXPECT_EQ(display.caps.released, 1);
  display.caps.first = 7;
  EXPECT_EQ(Brov::GetCachedDriverValue(&display), 7);
  EXPECT_EQ(display.asked, 2);
  // The display now says 9, but the kept 7 must win without another request.
  display.caps.first = 9;
  EXPECT_EQ(Brov::GetCachedDriverValue(&display), 7) << "kept once set";
  EXPECT_EQ(display.asked, 2);
  EXPECT_EQ(display.caps.released, 2);
}

}  // namespace
