#pragma once
// The directional light: it shines along the -z axis of its global orientation, and can light
// vertices on the processor by adding its ambient and diffuse parts to packed vertex colours.
#include "brov/scene/Light.h"

namespace Brov {

class ParallelLight : public Light {
 public:
  static constexpr int kTypeId = 7;

  ParallelLight(const Vector3& position, const Quaternion& orientation, float range, const Color& colour,
                DLightTypes type);

  Particle* CreateInstance() const override;
  int GetID() const override;
  bool IsOfType(int id) const override;

  // Turns the light so that it shines along direction (a unit vector).
  void SetLightDirection(const Vector3& direction) override;
  // The direction, worked out again when the global orientation changed.
  const Vector3* GetLightDirection() const override;
  // Adds to each vertex colour the ambient part and, for normals facing the light, the
  // diffuse part times the cosine; red, green and blue saturate at 255, alpha stays. The
  // light's direction in the object's space (direction x first x second transposed, 3x3 parts)
  // is worked out only after SetLightingBegin. Display and positions are not used.
  void BatchCalculateDiffuse(Display* display, int count, ConstVertexItemPtr<Vector3> positions,
                             ConstVertexItemPtr<Vector3> normals, WritableVertexItemPtr<uint32_t> colours,
                             const Matrix4& first, const Matrix4& second,
                             const Material* material) const override;

  const Vector3& GetObjectSpaceDirection() const { return objectDirection_; }

 private:
  mutable Vector3 objectDirection_{0.0f, 0.0f, 0.0f};
  mutable Vector3 direction_{0.0f, 0.0f, -1.0f};
  mutable Quaternion remembered_{0.0f, 0.0f, 0.0f, 1.0f};
};

}  // namespace Brov
