/*
 * Checks how a particle's bounding volume asks for, places and replaces its debug box, without a
 * renderer: a substitute maker hands out boxes that only record what they are told. The maker and
 * the boxes' destructor report through file-level counters, because a box can be deleted inside
 * the call under test and can't be asked afterwards. The fixture installs the maker for its own
 * tests and removes it afterwards; the last test stays outside the fixture because it needs no
 * maker to be set.
 */
#include <gtest/gtest.h>

#include "SceneFixtures.h"
#include "brov/scene/DebugBox.h"

using Brov::AxisAlignedBox;
using Brov::Color;
using Brov::DebugBox;
using Brov::Particle;
using Brov::Vector3;
using namespace scenetest;

namespace {

int g_made = 0, g_deleted = 0, g_segments = 0;
uint32_t g_flags = 0;

// Records what the volumes ask of a debug box.
class RecordingBox : public DebugBox {
 public:
  RecordingBox(const Color& c, const Vector3& s) : colour(c), size(s) {}
  ~RecordingBox() override { ++g_deleted; }
  Vector3 GetBoxSize() const override { return size; }
  Color GetBoxColor() const override { return colour; }
  void ClearBoxState(uint8_t bits) override { state &= uint8_t(~bits); }
  void PlaceBox(const Vector3& p) override { position = p; }
  void PlaceBox(const Vector3& p, const Brov::Quaternion& q) override {
    position = p;
    orientation = q;
  }
  Color colour;
  Vector3 size;
  // Starts with all bits set so that a cleared one shows: clearing mask 8 leaves 0xF7.
  uint8_t state = 0xFF;
  Vector3 position{-1, -1, -1};
  // All zeros is no rotation, so an orientation that was never placed can't pass for a real one.
  Brov::Quaternion orientation{0, 0, 0, 0};
};

DebugBox* MakeRecordingBox(Brov::RenderKernel*, const Color& c, const Vector3& size, int segments,
                           uint32_t flags) {
  ++g_made;
  g_segments = segments;
  g_flags = flags;
  return new RecordingBox(c, size);
}

class DebugBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // g_segments and g_flags are not reset: they hold the values of the last maker call and mean
    // something only after a box was made.
    g_made = g_deleted = 0;
    DebugBox::SetMaker(MakeRecordingBox);
  }
  void TearDown() override { DebugBox::SetMaker(nullptr); }
};

TEST_F(DebugBoxTest, AxisAlignedBoxIsMadePlacedAndRemadeWhenTheSizeChanges) {
  Particle p;
  // Size (2, 4, 1) and centre (2, 4, 3.5), different on each axis so that swapped components show.
  p.GetBoundingVolume()->SetLocalVolume(AxisAlignedBox(Vector3(1, 2, 3), Vector3(3, 6, 4)));
  auto* box = static_cast<RecordingBox*>(p.GetBoundingVolume()->CreateRenderableObject(nullptr, Color(1, 0, 0, 1)));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(g_segments, 1);
  EXPECT_EQ(g_flags, 4u) << "two-sided";
  EXPECT_EQ(box->state, 0xF7) << "state bit 3 cleared";
  EXPECT_EQ(box->size.y, 4.0f);
  EXPECT_EQ(box->position.x, 2.0f);
  EXPECT_EQ(box->position.z, 3.5f);

  p.SetPosition(Vector3(10, 0, 0));
  DebugBox* same = p.GetBoundingVolume()->CheckRenderableObjectPosition(nullptr, box);
  EXPECT_EQ(same, box) << "size unchanged: the same box, moved";
  EXPECT_EQ(box->position.x, 12.0f);
  EXPECT_EQ(g_deleted, 0);

  p.GetBoundingVolume()->SetLocalVolume(AxisAlignedBox(Vector3(0, 0, 0), Vector3(1, 1, 1)));
  // The size change deletes the old box inside this call, so box dangles from here on and only the
  // returned pointer may be used.
  auto* remade = static_cast<RecordingBox*>(p.GetBoundingVolume()->CheckRenderableObjectPosition(nullptr, box));
  EXPECT_EQ(g_deleted, 1);
  EXPECT_EQ(g_made, 2);
  EXPECT_EQ(remade->colour.r, 1.0f) << "same colour";
  EXPECT_EQ(remade->size.x, 1.0f);
  EXPECT_EQ(remade->position.x, 10.5f);
  delete remade;
}

TEST_F(DebugBoxTest, OrientedBoxIsSizedByItsExtentsAndTurned) {
  Particle p;
  ASSERT_TRUE(p.SetBoundingVolume(new Brov::ParticleOrientedBoundingBox(&p)));
  p.GetBoundingVolume()->SetLocalVolume(AxisAlignedBox(Vector3(-1, -2, -3), Vector3(1, 2, 3)));
  // A turn by 0.5 about z is the quaternion (0, 0, sin 0.25, cos 0.25), as it stores half the
  // angle.
  p.SetReferenceFrame(Vector3(5, 0, 0), AxisAngle(Vector3(0, 0, 1), 0.5f));
  auto* box = static_cast<RecordingBox*>(p.GetBoundingVolume()->CreateRenderableObject(nullptr, Color()));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->size.x, 2.0f);
  EXPECT_EQ(box->size.z, 6.0f);
  EXPECT_NEAR(box->position.x, 5.0f, 1e-6f);
  EXPECT_NEAR(box->orientation.z, std::sin(0.25f), 1e-6f);
  EXPECT_NEAR(box->orientation.w, std::cos(0.25f), 1e-6f);
  delete box;
}

TEST(DebugBoxMaker, WithoutAMakerNoBoxIsMade) {
  Particle p;
  EXPECT_EQ(p.GetBoundingVolume()->CreateRenderableObject(nullptr, Color()), nullptr);
}

}  // namespace
