/*
 * Box with its own axes, fitted to points and tested against rays and segments. FromPoints takes
 * the axes from the points' covariance and the extents from their projections, and Merge refits
 * the corners of both boxes through it. The collision tests turn the probe into the box's frame
 * and leave the rest to AxisAlignedBox.
 */
#include "brov/scene/OrientedBox.h"

#include <cmath>
#include <cstdint>

#include "SceneMath.h"
#include "brov/scene/AxisAlignedBox.h"
#include "brov/scene/LineSegment.h"
#include "brov/scene/Ray.h"
#include "brov/scene/SymmetricEigen3.h"

namespace Brov {

using SceneMath::Cross;
using SceneMath::Dot;

bool OrientedBox::IsEmpty() const {
  return extents[0] == 0.0f && extents[1] == 0.0f && extents[2] == 0.0f;
}

OrientedBox OrientedBox::FromAxisAlignedBox(const AxisAlignedBox& box) {
  // Only centre and extents are set below, so the result depends on the default axes being the
  // coordinate axes.
  OrientedBox b;
  b.centre = (box.minimum + box.maximum) * 0.5f;
  const Vector3 half = (box.maximum - box.minimum) * 0.5f;
  b.extents[0] = half.x;
  b.extents[1] = half.y;
  b.extents[2] = half.z;
  return b;
}

void OrientedBox::GetCorners(Vector3 corners[8]) const {
  static const float kSigns[8][3] = {{-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
                                     {-1, -1, 1},  {1, -1, 1},  {1, 1, 1},  {-1, 1, 1}};
  for (int i = 0; i < 8; ++i)
    corners[i] = centre + axes[0] * (kSigns[i][0] * extents[0]) +
                 axes[1] * (kSigns[i][1] * extents[1]) + axes[2] * (kSigns[i][2] * extents[2]);
}

// Refits all 16 corners, so the merged box may get axes that neither box had.
void OrientedBox::Merge(const OrientedBox& other) {
  Vector3 points[16];
  GetCorners(points);
  other.GetCorners(points + 8);
  *this = FromPoints(16, sizeof(Vector3), points);
}

// Stride is in bytes, so positions can be read straight out of interleaved vertices. No points
// give a default box.
OrientedBox OrientedBox::FromPoints(unsigned count, unsigned stride, const Vector3* first) {
  OrientedBox box;
  if (count == 0) return box;
  const auto at = [&](unsigned i) {
    return *reinterpret_cast<const Vector3*>(reinterpret_cast<const std::uint8_t*>(first) +
                                             std::size_t(i) * stride);
  };
  // The mean needs a pass of its own, because the covariance sums use offsets from it.
  Vector3 mean(0.0f, 0.0f, 0.0f);
  for (unsigned i = 0; i < count; ++i) mean = mean + at(i);
  const float inv = 1.0f / float(count);
  mean *= inv;
  float c00 = 0, c01 = 0, c02 = 0, c11 = 0, c12 = 0, c22 = 0;
  for (unsigned i = 0; i < count; ++i) {
    const Vector3 p = at(i) - mean;
    c00 += p.x * p.x;
    c01 += p.x * p.y;
    c02 += p.x * p.z;
    c11 += p.y * p.y;
    c12 += p.y * p.z;
    c22 += p.z * p.z;
  }
  const float cov[3][3] = {{c00 * inv, c01 * inv, c02 * inv},
                           {c01 * inv, c11 * inv, c12 * inv},
                           {c02 * inv, c12 * inv, c22 * inv}};
  SymmetricEigen3 eigen(cov);
  eigen.Solve();  // a decomposition that does not converge still gives usable axes
  // The axes are the columns of the solved matrix, not its rows.
  box.axes[0] = Vector3(eigen.m[0][0], eigen.m[1][0], eigen.m[2][0]);
  box.axes[1] = Vector3(eigen.m[0][1], eigen.m[1][1], eigen.m[2][1]);
  // The third axis is derived from the other two, which makes the frame right-handed whatever sign
  // the solver gave its third vector.
  box.axes[2] = Cross(box.axes[0], box.axes[1]);
  box.axes[2].Normalize();
  float lo[3], hi[3];
  for (unsigned i = 0; i < count; ++i) {
    const Vector3 p = at(i) - mean;
    for (int k = 0; k < 3; ++k) {
      const float s = Dot(p, box.axes[k]);
      // The first point seeds both bounds, as lo and hi start uninitialised.
      if (i == 0 || s < lo[k]) lo[k] = s;
      if (i == 0 || s > hi[k]) hi[k] = s;
    }
  }
  box.centre = mean;
  for (int k = 0; k < 3; ++k) {
    // The mean is seldom midway between the bounds: projections from -1 to 3 move the centre by 1
    // along the axis and give an extent of 2.
    box.centre = box.centre + box.axes[k] * ((lo[k] + hi[k]) * 0.5f);
    box.extents[k] = (hi[k] - lo[k]) * 0.5f;
  }
  return box;
}

AxisAlignedBox OrientedBox::GetEnclosingAxisAlignedBox() const {
  float half[3];
  for (int k = 0; k < 3; ++k) {
    half[k] = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float a = k == 0 ? axes[i].x : (k == 1 ? axes[i].y : axes[i].z);
      // Absolute values add each axis's largest reach along k. Extents 1 and 1 turned by 45
      // degrees in the xy plane reach about 1.414 in x and y.
      half[k] += std::fabs(a) * extents[i];
    }
  }
  const Vector3 h(half[0], half[1], half[2]);
  AxisAlignedBox box;
  box.minimum = centre - h;
  box.maximum = centre + h;
  return box;
}

namespace {
// Brings a point and a direction into the box's axes, relative to its centre.
void ToBoxFrame(const OrientedBox& b, const Vector3& point, const Vector3& direction,
                Vector3& localPoint, Vector3& localDirection) {
  // Only the point is taken relative to the centre; the direction is just projected. With
  // orthonormal axes the projections keep lengths, so distances along the probe remain valid in
  // the box's frame.
  const Vector3 v = point - b.centre;
  localPoint = Vector3(Dot(v, b.axes[0]), Dot(v, b.axes[1]), Dot(v, b.axes[2]));
  localDirection =
      Vector3(Dot(direction, b.axes[0]), Dot(direction, b.axes[1]), Dot(direction, b.axes[2]));
}

// The same box seen in its own frame: centred on the origin and aligned with the axes.
AxisAlignedBox LocalBox(const OrientedBox& b) {
  const Vector3 e(b.extents[0], b.extents[1], b.extents[2]);
  AxisAlignedBox box;
  box.minimum = e * -1.0f;
  box.maximum = e;
  return box;
}
}  // namespace

bool OrientedBox::TestCollision(const Ray& ray) const {
  Ray local;
  ToBoxFrame(*this, ray.origin, ray.direction, local.origin, local.direction);
  return LocalBox(*this).TestCollision(local);
}

bool OrientedBox::TestCollision(const LineSegment& segment) const {
  LineSegment local;
  ToBoxFrame(*this, segment.start, segment.direction, local.start, local.direction);
  const Vector3 v = segment.end - centre;
  // ToBoxFrame converts only one point, so the end is projected here. The segment test needs it
  // because it cuts the range at the segment's length.
  local.end = Vector3(Dot(v, axes[0]), Dot(v, axes[1]), Dot(v, axes[2]));
  return LocalBox(*this).TestCollision(local);
}

}  // namespace Brov
