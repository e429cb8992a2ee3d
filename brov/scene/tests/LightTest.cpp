// Lights: the direction of a parallel light, vertex lighting on the processor, comparison and
// copies.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "SceneFixtures.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/Material.h"
#include "brov/scene/ParallelLight.h"

using Brov::Color;
using Brov::ParallelLight;
using namespace scenetest;

namespace {

std::unique_ptr<ParallelLight> MakeLight(const Quaternion& orientation = Quaternion(0, 0, 0, 1)) {
  return std::make_unique<ParallelLight>(Vector3(0, 0, 0), orientation, 100000.0f, Color(1, 1, 1, 1),
                                         Brov::DLIGHT_DIRECTIONAL);
}

TEST(ParallelLight, ShinesAlongMinusZOfItsGlobalOrientation) {
  std::unique_ptr<ParallelLight> owned = MakeLight();
  ParallelLight& light = *owned;
  const Vector3* d = light.GetLightDirection();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->x, 0.0f);
  EXPECT_EQ(d->y, 0.0f);
  EXPECT_EQ(d->z, -1.0f);
  EXPECT_EQ(light.GetID(), 7);
  EXPECT_TRUE(light.IsOfType(7));
  EXPECT_TRUE(light.IsOfType(5));
  EXPECT_TRUE(light.IsOfType(1));
  EXPECT_FALSE(light.IsOfType(11));
  // Under a parent turned 90 degrees about x (y goes to z), it shines along the parent's turn
  // of -z: +y.
  Particle parent;
  parent.SetOrientation(AxisAngle(Vector3(1, 0, 0), float(M_PI / 2)));
  // Without release() the temporary unique_ptr would delete the light at the end of this
  // statement, before the parent gets it.
  ParallelLight* child = MakeLight().release();
  parent.Add(child);
  d = child->GetLightDirection();
  EXPECT_NEAR(d->x, 0.0f, 1e-6f);
  EXPECT_NEAR(d->y, 1.0f, 1e-6f);
  EXPECT_NEAR(d->z, 0.0f, 1e-6f);
  // Only the parent turns here; the child is not touched, so its direction has to be worked out
  // from the global orientation on request.
  parent.SetOrientation(Quaternion(0, 0, 0, 1));
  EXPECT_NEAR(child->GetLightDirection()->z, -1.0f, 1e-6f) << "follows the parent's turn";
}

TEST(ParallelLight, SetDirectionThenGetDirectionRoundTrips) {
  // All are of unit length, (0.6, -0.8, 0) included, since they are compared with the direction
  // read back. Both (0, 0, 1) and (0, 0, -1) are present because turning -z onto its exact
  // opposite has no single shortest axis.
  const Vector3 directions[] = {Vector3(1, 0, 0),  Vector3(-1, 0, 0), Vector3(0, 1, 0), Vector3(0, -1, 0),
                                Vector3(0, 0, 1),  Vector3(0, 0, -1), Vector3(0.6f, -0.8f, 0)};
  for (const Vector3& d : directions) {
    // Starts from a turned light, so a setter that added to the old orientation instead of
    // replacing it would fail.
    std::unique_ptr<ParallelLight> light = MakeLight(AxisAngle(Vector3(0, 1, 0), 0.7f));
    light->SetLightDirection(d);
    const Vector3* got = light->GetLightDirection();
    EXPECT_NEAR(got->x, d.x, 1e-6f) << d.x << "," << d.y << "," << d.z;
    EXPECT_NEAR(got->y, d.y, 1e-6f) << d.x << "," << d.y << "," << d.z;
    EXPECT_NEAR(got->z, d.z, 1e-6f) << d.x << "," << d.y << "," << d.z;
  }
}

TEST(ParallelLight, LightsVerticesWithAmbientAndSaturatedDiffuse) {
  // Diffuse (1, 0.5, 0.2), ambient (0.1, 0.2, 0.3) packs to red 25, green 51, blue 76. The
  // light shines along -z. Colours are packed red in the low byte, alpha in the top byte.
  ASSERT_EQ(Brov::Display::GetColorOrder(), 2);
  std::unique_ptr<ParallelLight> owned = MakeLight();
  ParallelLight& light = *owned;
  light.SetDiffuse(Color(1.0f, 0.5f, 0.2f, 1.0f));
  light.SetAmbient(Color(0.1f, 0.2f, 0.3f, 0.0f));
  const Vector3 normals[] = {Vector3(0, 0, -1), Vector3(0, 0, 1), Vector3(0, 0.6f, 0.8f)};
  // Light is added to the colour already in the vertex. The first has red 0x30, green 0x20 and
  // blue 0x10: 48 + 25 = 73 (0x49), 32 + 51 = 83 (0x53) and 16 + 76 = 92 (0x5C), with alpha 0x80
  // untouched.
  uint32_t colours[] = {0x80102030u, 0x40F0F0F0u, 0x00000000u};
  Brov::Matrix4 identity;
  identity.SetIdentity();
  light.BatchCalculateDiffuse(nullptr, 3, {}, Brov::ConstVertexItemPtr<Vector3>(sizeof(Vector3), normals),
                              Brov::WritableVertexItemPtr<uint32_t>(sizeof(uint32_t), colours), identity, identity,
                              nullptr);
  EXPECT_EQ(colours[0], 0x805C5349u) << "facing away: the ambient only, alpha kept";
  // Even the weakest channel overflows: blue is 240 + 51 + 76 = 367 and must stop at 255 rather
  // than carry into the alpha byte.
  EXPECT_EQ(colours[1], 0x40FFFFFFu) << "every channel saturates, alpha kept";
  // Cosine 0.8: diffuse (204, 102, 40) plus ambient (25, 51, 76).
  EXPECT_EQ(colours[2], 0x007499E5u);

  // A material's diffuse and ambient colours scale the light's.
  Brov::Material* material = new Brov::Material;
  // This is a copy, so the edited colours reach the material only through
  // SetDisplayMaterialProperties.
  Brov::DisplayMaterial dm = material->GetDisplayMaterial();
  dm.diffuse = Color(0.5f, 1.0f, 1.0f, 1.0f);
  dm.ambient = Color(0.0f, 1.0f, 1.0f, 1.0f);
  material->SetDisplayMaterialProperties(dm);
  uint32_t lit = 0;
  const Vector3 up(0, 0, 1);
  // With a single vertex there is no next element to step to, so the stride can be 0.
  light.BatchCalculateDiffuse(nullptr, 1, {}, Brov::ConstVertexItemPtr<Vector3>(0, &up),
                              Brov::WritableVertexItemPtr<uint32_t>(0, &lit), identity, identity, material);
  EXPECT_EQ(lit, 0x007FB27Fu);  // red 127 + 0, green 127 + 51, blue 51 + 76
  material->Release();
}

TEST(ParallelLight, TheObjectSpaceDirectionStaysUntilTheNextLightingPass) {
  std::unique_ptr<ParallelLight> owned = MakeLight();
  ParallelLight& light = *owned;
  Brov::Matrix4 identity;
  identity.SetIdentity();
  // A turn of 90 degrees about z (x goes to y) as the first matrix: the direction (0, 0, -1)
  // stays, a direction (1, 0, 0) becomes (0, 1, 0).
  Brov::Matrix4 turn = identity;
  // Vectors are rows multiplied from the left, so (1, 0, 0) picks out the first row, (0, 1, 0).
  // The transposed matrix would turn it to -y and fail the last checks.
  turn.m[0] = 0.0f;
  turn.m[1] = 1.0f;
  turn.m[4] = -1.0f;
  turn.m[5] = 0.0f;
  const Vector3 normal(0, 0, 1);
  uint32_t colour = 0;
  auto lightOne = [&] {
    light.BatchCalculateDiffuse(nullptr, 1, {}, Brov::ConstVertexItemPtr<Vector3>(0, &normal),
                                Brov::WritableVertexItemPtr<uint32_t>(0, &colour), turn, identity, nullptr);
  };
  EXPECT_TRUE(light.IsChanged());
  lightOne();
  EXPECT_FALSE(light.IsChanged());
  EXPECT_EQ(light.GetObjectSpaceDirection().z, -1.0f);
  // The light now points elsewhere, but the object-space direction worked out by the first batch
  // is still in use. Code that turns a light between passes has to call SetLightingBegin, or
  // vertices go on being lit from the old direction.
  light.SetLightDirection(Vector3(1, 0, 0));
  lightOne();
  EXPECT_EQ(light.GetObjectSpaceDirection().z, -1.0f) << "kept until SetLightingBegin";
  light.SetLightingBegin();
  lightOne();
  // (1, 0, 0) put through the turn gives (0, 1, 0); the tolerance allows for rounding on the way
  // through the orientation.
  EXPECT_NEAR(light.GetObjectSpaceDirection().x, 0.0f, 1e-6f);
  EXPECT_NEAR(light.GetObjectSpaceDirection().y, 1.0f, 1e-6f);
  EXPECT_NEAR(light.GetObjectSpaceDirection().z, 0.0f, 1e-6f);
}

TEST(Light, LightsDifferingOnlyInTheSpotCutOffAreUnequal) {
  Brov::DisplayLight a(Brov::DLIGHT_SPOT), b(Brov::DLIGHT_SPOT);
  EXPECT_TRUE(a == b);
  b.spotCutOff = 45.0f;
  EXPECT_FALSE(a == b);
  std::unique_ptr<ParallelLight> ownedC = MakeLight(), ownedD = MakeLight();
  ParallelLight &c = *ownedC, &d = *ownedD;
  EXPECT_TRUE(c == d);
  d.SetLightPosition(Vector3(0, 1, 0));
  EXPECT_FALSE(c == d) << "positions differ";
  // Put back so that the positions agree again; otherwise the last comparison would fail on them
  // and prove nothing about the changed mark.
  d.SetLightPosition(Vector3(0, 0, 0));
  Brov::Matrix4 identity;
  identity.SetIdentity();
  // A batch of zero vertices needs no arrays, yet it still clears the changed mark of d while c
  // keeps its own.
  d.BatchCalculateDiffuse(nullptr, 0, {}, {}, {}, identity, identity, nullptr);
  EXPECT_FALSE(c == d) << "changed marks differ";
}

TEST(ParallelLight, ACopyTakesTheLightsValuesAndStartsUnchanged) {
  // A spot type, a range of 250 and a turned orientation differ from what MakeLight uses, so a
  // copy that fell back on such values would be noticed.
  ParallelLight light(Vector3(1, 2, 3), AxisAngle(Vector3(0, 1, 0), 0.5f), 250.0f, Color(0.5f, 0.25f, 1.0f, 1.0f),
                      Brov::DLIGHT_SPOT);
  light.SetAmbient(Color(0.1f, 0.1f, 0.1f, 1.0f));
  light.SetName(Brov::PString("sun"));
  // CreateInstance returns a base pointer that the caller owns; the cast below proves that the
  // copy is a ParallelLight and not a plain Particle.
  std::unique_ptr<Particle> copy(light.CreateInstance());
  auto* c = dynamic_cast<ParallelLight*>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->type, Brov::DLIGHT_SPOT);
  EXPECT_EQ(c->range, 250.0f);
  EXPECT_EQ(c->diffuse, Color(0.5f, 0.25f, 1.0f, 1.0f));
  EXPECT_EQ(c->ambient, Color(0.1f, 0.1f, 0.1f, 1.0f));
  // The changed mark is the one value not carried over: the source still has it set.
  EXPECT_FALSE(c->IsChanged());
  EXPECT_TRUE(light.IsChanged());
  EXPECT_EQ(c->GetPosition().z, 3.0f);
  // Compared exactly: equal orientations go through the same arithmetic, so no rounding difference
  // can arise.
  EXPECT_EQ(c->GetLightDirection()->x, light.GetLightDirection()->x);
  EXPECT_EQ(c->GetLightDirection()->z, light.GetLightDirection()->z);
}

}  // namespace
