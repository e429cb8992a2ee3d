// Level-of-detail choice: taking switch values, the measured value of a sphere seen from a
// camera, and the hysteresis of the level.
#include "brov/model/ObjectLOD.h"

#include <gtest/gtest.h>

#include "brov/scene/Camera.h"
#include "brov/scene/Sphere.h"

using Brov::Array;
using Brov::Camera;
using Brov::ObjectLOD;
using Brov::Sphere;
using Brov::Vector3;

namespace {

// Keeps the order of the list, which matters because a level is an index into these values. An
// empty list gives an empty array, which Init refuses.
Array<float, 128> Values(std::initializer_list<float> list) {
  Array<float, 128> out;
  for (float v : list) out.Add(v);
  return out;
}

// The using declaration makes InitInstance callable from the tests.
class Lod : public ObjectLOD {
 public:
  using ObjectLOD::InitInstance;
};

}  // namespace

TEST(ObjectLOD, InitTakesValuesOnce) {
  ObjectLOD lod;
  // A refused Init leaves the defaults alone: the calculation point stays Center although Near was
  // passed.
  EXPECT_FALSE(lod.Init(Values({}), ObjectLOD::Near));
  EXPECT_EQ(lod.GetMaxValue(), 1.0f);
  EXPECT_EQ(lod.GetCalcPoint(), ObjectLOD::Center);

  // Success starts at the last level, index 2 of three values, and takes the last value, 40, as
  // the maximum.
  ASSERT_TRUE(lod.Init(Values({10, 20, 40}), ObjectLOD::Far));
  EXPECT_EQ(lod.GetCurrentLevel(), 2u);
  EXPECT_EQ(lod.GetMaxValue(), 40.0f);
  EXPECT_EQ(lod.GetCalcPoint(), ObjectLOD::Far);

  // Once values are held, a second Init changes nothing: neither the values, nor the maximum, nor
  // the point.
  EXPECT_FALSE(lod.Init(Values({1, 2}), ObjectLOD::Near));
  ASSERT_EQ(lod.GetSwitchValues().Count(), 3u);
  EXPECT_EQ(lod.GetSwitchValues()[2], 40.0f);
  EXPECT_EQ(lod.GetMaxValue(), 40.0f);
  EXPECT_EQ(lod.GetCalcPoint(), ObjectLOD::Far);
}

// Going down compares the value plus the offset with the switch value below the current level;
// going up compares the value minus the offset with the one at the level. With offset 0, 15 passes
// 10 and the first value above it is 20, so level 1; 45 is above them all and ends at the last
// level, 2.
TEST(ObjectLOD, LevelMovesOnlyPastTheBand) {
  struct Case {
    float offset;
    uint32_t from;
    float value;
    uint32_t to;
  } cases[] = {
      {0, 0, 15, 1}, {0, 0, 25, 2}, {0, 0, 45, 2}, {0, 0, 5, 0},
      {2, 2, 30, 2},  // 20 >= 32 fails: stays
      {2, 2, 15, 1},  // 20 >= 17 steps down once, 10 >= 17 stops
      {2, 0, 11, 0},  // 10 < 9 fails: stays inside the band
      {2, 0, 13, 1},  // 10 < 11: first level above 11 is 20
      {2, 1, 41, 2},  // 20 < 39 and nothing above 39 but 40
  };
  for (const Case& c : cases) {
    ObjectLOD lod;
    ASSERT_TRUE(lod.Init(Values({10, 20, 40}), ObjectLOD::Center));
    lod.SetOffset(c.offset);
    // Init leaves the level at 2, and the result depends on where the level starts, so each row
    // sets its own start.
    lod.SetCurrentLevel(c.from);
    EXPECT_EQ(lod.FindLODIndex(c.value), c.to) << c.offset << " " << c.from << " " << c.value;
    EXPECT_EQ(lod.GetCurrentLevel(), c.to);
  }
}

// No Init here, so there are no values to compare with. The level is neither moved nor limited to
// a valid index, whether the value is high or low.
TEST(ObjectLOD, WithoutSwitchValuesTheLevelStays) {
  ObjectLOD lod;
  lod.SetCurrentLevel(3);
  EXPECT_EQ(lod.FindLODIndex(100.0f), 3u);
  EXPECT_EQ(lod.FindLODIndex(0.0f), 3u);
}

TEST(ObjectLOD, MeasuredValueOfASphere) {
  // Window 0.3 x 0.2 at near 0.3: k = 0.3 * 0.5 / 0.3 = 0.5. The camera looks along -z.
  Camera camera;
  // The expected values are the radius over depth times k, held to at most 0.5 and then
  // multiplied. The limit comes before the multiplier, which is why a row can expect 1.5. 0.5 is
  // also the largest switch value given to Init below.
  camera.SetViewCone(0.3f, 0.2f, 0.3f);
  struct Case {
    uint32_t point;
    Sphere sphere;
    float multiplier;
    float value;
  } cases[] = {
      {ObjectLOD::Center, Sphere(Vector3(0, 0, -10), 1), 1, 0.2f},          // 1 / (10 * 0.5)
      {7, Sphere(Vector3(0, 0, -10), 1), 1, 0.2f},                          // unknown point: centre
      {ObjectLOD::Near, Sphere(Vector3(0, 0, -10), 1), 1, 1.0f / 4.5f},     // depth 9
      {ObjectLOD::Far, Sphere(Vector3(0, 0, -10), 1), 1, 1.0f / 5.5f},      // depth 11
      {ObjectLOD::Center, Sphere(Vector3(3, 4, -10), 1), 2, 0.4f},          // sideways does not count
      {ObjectLOD::Center, Sphere(Vector3(0, 0, 10), 1), 3, 1.5f},           // behind: 3 x 0.5
      {ObjectLOD::Near, Sphere(Vector3(0, 0, -1), 1), 2, 1.0f},             // near point at the eye
      {ObjectLOD::Center, Sphere(Vector3(0, 0, -10), 10), 2, 1.0f},         // 2 clamped to 0.5, x 2
  };
  for (const Case& c : cases) {
    ObjectLOD lod;
    // The cast lets the row with point 7 through, a number outside the named points; it is
    // measured like Center.
    ASSERT_TRUE(lod.Init(Values({0.1f, 0.5f}), static_cast<ObjectLOD::CalcPoint>(c.point)));
    lod.SetMultiplier(c.multiplier);
    EXPECT_NEAR(lod.FindLOD(c.sphere, &camera), c.value, 1e-6f) << c.point << " " << c.multiplier;
    // The stored last value already includes the multiplier.
    EXPECT_NEAR(lod.GetLastValue(), c.value, 1e-6f);
  }
}

TEST(ObjectLOD, SphereQueryMovesTheLevel) {
  Camera camera;
  camera.SetViewCone(0.3f, 0.2f, 0.3f);
  // Depth counts from the camera, not from the origin: measured from the origin it would be 5, the
  // value 0.4 and the level 2.
  camera.SetPosition(Vector3(0, 0, 5));
  ObjectLOD lod;
  ASSERT_TRUE(lod.Init(Values({0.1f, 0.3f, 0.5f}), ObjectLOD::Center));
  // Init would leave level 2; starting at 0 makes the query climb.
  lod.SetCurrentLevel(0);
  // Depth 10 from z = 5: value 0.2, first level above it is 0.3.
  EXPECT_EQ(lod.FindLODIndex(Sphere(Vector3(0, 0, -5), 1), &camera), 1u);
}

TEST(ObjectLOD, InstanceCopiesEverything) {
  Lod lod;
  ASSERT_TRUE(lod.Init(Values({10, 20, 40}), ObjectLOD::Near));
  lod.SetMultiplier(2);
  lod.SetOffset(1.5f);
  // Runs a query first, so the level is compared with whatever the source holds by then, not with
  // a fixed number.
  lod.FindLODIndex(15.0f);
  Lod instance;
  // The target already has values, and a second Init would be refused; InitInstance has to replace
  // them all, including their count.
  ASSERT_TRUE(instance.Init(Values({99}), ObjectLOD::Far));
  // The object called is the source and the argument is the target.
  lod.InitInstance(instance);
  ASSERT_EQ(instance.GetSwitchValues().Count(), 3u);
  EXPECT_EQ(instance.GetSwitchValues()[0], 10.0f);
  EXPECT_EQ(instance.GetSwitchValues()[2], 40.0f);
  EXPECT_EQ(instance.GetMaxValue(), 40.0f);
  EXPECT_EQ(instance.GetCurrentLevel(), lod.GetCurrentLevel());
  EXPECT_EQ(instance.GetMultiplier(), 2.0f);
  EXPECT_EQ(instance.GetOffset(), 1.5f);
  EXPECT_EQ(instance.GetCalcPoint(), ObjectLOD::Near);
}
