/*
 * Grows a sphere to the smallest one enclosing both itself and another.
 */
#include "brov/scene/Sphere.h"

#include "SceneMath.h"

namespace Brov {

void Sphere::Merge(const Sphere& other) {
  const Vector3 d = other.centre - centre;
  const float d2 = SceneMath::Dot(d, d);
  const float k = other.radius - radius;
  if (k * k >= d2) {
    // One sphere contains the other.
    if (k > 0.0f) *this = other;
    return;
  }
  const float dist = std::sqrt(d2);
  // The shift is the new radius minus the old: two unit spheres 4 apart move the centre by 2 and
  // get radius 3. This line needs the old radius, so radius changes after it.
  centre = centre + d * ((dist + other.radius - radius) / (2.0f * dist));
  radius = (dist + other.radius + radius) * 0.5f;
}

}  // namespace Brov
