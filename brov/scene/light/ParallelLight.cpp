/*
 * A light that shines along minus the z axis of its global orientation, and the calculation of its
 * effect on vertex colours. GetLightDirection remembers the last orientation and recomputes the
 * direction when that has changed. BatchCalculateDiffuse keeps the direction in the space of the
 * normals from batch to batch, so SetLightingBegin must come before a batch whose matrices or
 * light direction differ.
 */
#include "brov/scene/ParallelLight.h"

#include <cmath>
#include <new>

#include "SceneMath.h"
#include "brov/base/Profiler.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/Material.h"

namespace Brov {

using SceneMath::Dot;

namespace {

// Adds the red, green and blue bytes of b to those of a, each limited to 255; a's alpha (the
// top byte, in either colour order) stays.
uint32_t AddSaturated(uint32_t a, uint32_t b) {
  uint32_t out = a & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    // The bytes are summed apart so that no carry reaches the next colour: 200 + 100 gives 300,
    // stored as 255.
    const uint32_t sum = ((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu);
    out |= (sum > 255u ? 255u : sum) << shift;
  }
  return out;
}

// v times the upper-left 3x3 part of m (v as a row vector).
Vector3 Times3(const Vector3& v, const Matrix4& m) {
  return Vector3(v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
                 v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]);
}

// v times the transpose of the upper-left 3x3 part of m.
Vector3 TimesTransposed3(const Vector3& v, const Matrix4& m) {
  // For a pure rotation the transpose is the inverse, so this turns a vector back without
  // inverting the matrix.
  return Vector3(v.x * m.m[0] + v.y * m.m[1] + v.z * m.m[2], v.x * m.m[4] + v.y * m.m[5] + v.z * m.m[6],
                 v.x * m.m[8] + v.y * m.m[9] + v.z * m.m[10]);
}

}  // namespace

ParallelLight::ParallelLight(const Vector3& position, const Quaternion& orientation, float lightRange,
                             const Color& colour, DLightTypes lightType)
    : Light(lightType) {
  SetPosition(position);
  range = lightRange;
  SetOrientation(orientation);
  diffuse = colour;
  remembered_ = GetGlobalOrientation();
  // The direction is the negated third row of q's rotation matrix: the identity gives (0, 0, -1),
  // a half turn about y (0, 0, 1). It is set together with remembered_, since GetLightDirection
  // trusts direction_ while the orientation matches.
  const Quaternion& q = remembered_;
  direction_ = Vector3(-2.0f * (q.x * q.z + q.y * q.w), -2.0f * (q.y * q.z - q.x * q.w),
                       -(1.0f - 2.0f * (q.x * q.x + q.y * q.y)));
}

Particle* ParallelLight::CreateInstance() const {
  auto* copy = new (std::nothrow) ParallelLight(Vector3(0.0f, 0.0f, 0.0f), Quaternion(0.0f, 0.0f, 0.0f, 1.0f),
                                                100000.0f, Color(1.0f, 1.0f, 1.0f, 1.0f), DLIGHT_DIRECTIONAL);
  if (!copy) return nullptr;
  InitInstance(copy);
  copy->DisplayLight::operator=(*this);
  copy->remembered_ = remembered_;
  copy->objectDirection_ = objectDirection_;
  copy->direction_ = direction_;
  // The copied objectDirection_ stays in use until SetLightingBegin is called on the copy.
  copy->changed_ = 0;
  return copy;
}

int ParallelLight::GetID() const { return kTypeId; }
bool ParallelLight::IsOfType(int id) const { return id == kTypeId || Light::IsOfType(id); }

const Vector3* ParallelLight::GetLightDirection() const {
  const Quaternion& q = GetGlobalOrientation();
  if (q.x != remembered_.x || q.y != remembered_.y || q.z != remembered_.z || q.w != remembered_.w) {
    remembered_ = q;
    direction_ = Vector3(-2.0f * (q.x * q.z + q.y * q.w), -2.0f * (q.y * q.z - q.x * q.w),
                         -(1.0f - 2.0f * (q.x * q.x + q.y * q.y)));
  }
  // Points at the cached member, so a later call after a turn changes what the caller sees through
  // it.
  return &direction_;
}

void ParallelLight::SetLightDirection(const Vector3& direction) {
  // The orientation's z axis points against the light. The hint must not run along that axis,
  // or the orientation would not be a rotation.
  const Vector3 back = direction * -1.0f;
  const float length = back.Length();
  // Above 0.9 the light runs within about 26 degrees of the y axis, and z becomes the hint: (0,
  // -1, 0) gives back (0, 1, 0) and a ratio of 1. The length test keeps a zero direction from
  // dividing by zero.
  const bool vertical = length > 0.0f && std::fabs(back.y / length) > 0.9f;
  Quaternion q;
  q.FromDirection(back, vertical ? Vector3(0.0f, 0.0f, 1.0f) : Vector3(0.0f, 1.0f, 0.0f));
  SetOrientation(q);
}

void ParallelLight::BatchCalculateDiffuse(Display*, int count, ConstVertexItemPtr<Vector3>,
                                          ConstVertexItemPtr<Vector3> normals,
                                          WritableVertexItemPtr<uint32_t> colours, const Matrix4& first,
                                          const Matrix4& second, const Material* material) const {
  BROV_PROFILE_ZONE("ParallelLight::BatchCalculateDiffuse", 1);
  if (changed_) {
    // Done once after SetLightingBegin and not per vertex, so the loop needs just a dot product.
    objectDirection_ = TimesTransposed3(Times3(*GetLightDirection(), first), second);
    changed_ = 0;
  }
  // Local copies, so the material's factors do not alter the light's own colours.
  Color lit(diffuse.r, diffuse.g, diffuse.b, diffuse.a);
  Color ambientPart(ambient.r, ambient.g, ambient.b, ambient.a);
  if (material) {
    const DisplayMaterial& m = material->GetDisplayMaterial();
    lit.r *= m.diffuse.r;
    lit.g *= m.diffuse.g;
    lit.b *= m.diffuse.b;
    ambientPart.r *= m.ambient.r;
    ambientPart.g *= m.ambient.g;
    ambientPart.b *= m.ambient.b;
  }
  const uint32_t packedAmbient = Display::PackColor(ambientPart);
  for (int i = 0; i < count; ++i) {
    uint32_t& colour = colours[static_cast<uint32_t>(i)];
    // The direction runs away from the light, hence the minus: direction (0, 0, -1) and normal (0,
    // 0, 1) give 1. Normals are used as they come, so their length scales the result.
    const float intensity = -Dot(objectDirection_, normals[static_cast<uint32_t>(i)]);
    // A vertex turned away from the light, or edge on to it, still gets the ambient part.
    if (intensity <= 0.0f) {
      colour = AddSaturated(colour, packedAmbient);
    } else {
      const uint32_t packedDiffuse =
          Display::PackColor(Color(lit.r * intensity, lit.g * intensity, lit.b * intensity, lit.a));
      // The light is added to the colour already there, so the results of several lights add up
      // and the vertex keeps its alpha.
      colour = AddSaturated(AddSaturated(colour, packedDiffuse), packedAmbient);
    }
  }
}

}  // namespace Brov
