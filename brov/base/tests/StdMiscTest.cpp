#include "brov/base/StdMisc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CheckCapture.h"

namespace {

// Distinguishable equal values: equality by key, identity by address.
TEST(StdMisc, MaxAndMinOfEqualValues) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(Brov::Max(3, 7), 7);
  EXPECT_EQ(Brov::Max(7, 3), 7);
  EXPECT_EQ(Brov::Min(3, 7), 3);
  EXPECT_EQ(Brov::Min(-7, 3), -7);
  // Equal floats of different sign: Max answers the first, Min the second.
  EXPECT_TRUE(std::signbit(Brov::Max(-0.0f, 0.0f)));
  EXPECT_FALSE(std::signbit(Brov::Max(0.0f, -0.0f)));
  // An unordered pair gives a.
  EXPECT_EQ(Brov::Max(2.0f, nan), 2.0f);
  EXPECT_TRUE(std::isnan(Brov::Max(nan, 2.0f)));
  EXPECT_EQ(Brov::Max(1.5f, 2.5f), 2.5f);
}

struct Base {
  virtual ~Base() = default;
};
struct Mesh : Base {};
struct SkinnedMesh : Mesh {};
struct Light : Base {};

TEST(StdMisc, SafeCastConvertsSilentlyForTheRightClass) {
#ifdef BROV_CHECKING
  CheckCapture capture;
#endif
  SkinnedMesh skinned;
  Base* null = nullptr;
  EXPECT_EQ(Brov::safe_cast<Mesh>(null), nullptr);
  Base* p = &skinned;
  EXPECT_EQ(Brov::safe_cast<Mesh>(p), static_cast<Mesh*>(&skinned));
  EXPECT_EQ(Brov::safe_cast<SkinnedMesh>(p), &skinned);
  const Base* c = &skinned;
  EXPECT_EQ(Brov::safe_cast<Mesh>(c), static_cast<const Mesh*>(&skinned));
#ifdef BROV_CHECKING
  EXPECT_TRUE(capture.checks.empty());
#endif
}

#ifdef BROV_CHECKING
// Going on past the report never hands out a pointer to a class the object is not of.
TEST(StdMisc, SafeCastReportsAWrongClassAndYieldsNull) {
  CheckCapture capture;
  Light light;
  Base* wrong = &light;
  EXPECT_EQ(Brov::safe_cast<Mesh>(wrong), nullptr);
  ASSERT_EQ(capture.checks.size(), 1u);
  EXPECT_EQ(capture.checks[0].expression, "ASSERT( ptr )");
  EXPECT_EQ(capture.checks[0].message, "safe_cast<(anonymous namespace)::Mesh> from (anonymous namespace)::Light failed");
  EXPECT_EQ(capture.checks[0].file, "StdMisc.h");
}
#endif

}  // namespace
