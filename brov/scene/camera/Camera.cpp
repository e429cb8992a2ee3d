/*
 * Derives view matrices, cone planes, projection, pick rays and debug lines from a camera's
 * placement and its window at the near plane. The moves run Particle's version and then
 * ResetViewCone, which refreshes the rotation matrix and marks the caches stale; the const getters
 * rebuild a stale cache on demand. The rows of the rotation matrix are the right, up and backward
 * axes, so the camera looks along minus the third row. Cone normals point inwards: a point is
 * inside a plane when Dot(normal, point) is at least its distance.
 */
#include "brov/scene/Camera.h"

#include <cmath>
#include <new>

#include "SceneMath.h"
#include "brov/gfx/Display.h"
#include "brov/scene/DebugViewPort.h"
#include "brov/scene/ViewPoint.h"
#include "brov/scene/ViewPointOwner.h"
#include "brov/scene/ViewPort.h"

namespace Brov {

using SceneMath::Cross;
using SceneMath::Dot;

namespace {

Vector3 Row(const Matrix3& m, int i) { return Vector3(m.m[i * 3], m.m[i * 3 + 1], m.m[i * 3 + 2]); }

Vector3 Normalised(const Vector3& v) { return v * (1.0f / v.Length()); }

// The distance is measured along the normal, so a point p lies on the plane when Dot(normal, p)
// equals it.
Plane PlaneThrough(const Vector3& normal, const Vector3& point) { return Plane(normal, Dot(normal, point)); }

// The point where the line meeting planes a and b crosses plane c.
Vector3 Corner(const Plane& a, const Plane& b, const Plane& c) {
  const Vector3 direction = Cross(a.normal, b.normal);
  const float aa = Dot(a.normal, a.normal), bb = Dot(b.normal, b.normal), ab = Dot(a.normal, b.normal);
  // This is zero for parallel planes, so a and b must cross: RenderDebug pairs a left or right
  // plane with a top or bottom one.
  const float det = aa * bb - ab * ab;
  // The point on both planes, written as a mix of the two normals. The return then slides it along
  // the common line until it meets c, which must not run parallel to that line.
  const Vector3 onLine =
      (a.normal * (a.distance * bb - b.distance * ab) + b.normal * (b.distance * aa - a.distance * ab)) *
      (1.0f / det);
  return onLine + direction * ((c.distance - Dot(c.normal, onLine)) / Dot(c.normal, direction));
}

}  // namespace

// A window of 0.265 by 0.195 at distance 0.3 opens about 48 degrees across and 36 degrees high
// (twice the arctangent of 0.1325 / 0.3 and of 0.0975 / 0.3).
Camera::Camera() { SetViewCone(0.265f, 0.195f, 0.3f); }

// This is a full reset as well: it returns to perspective, puts the far plane at 100000 and drops
// the scene. SetOrthographic and SetFar therefore have to come after it. The width and height must
// not be zero, since both are divided by.
void Camera::SetViewCone(float width, float height, float zNear) {
  width_ = width;
  height_ = height;
  near_ = zNear;
  far_ = 100000.0f;
  nearOverWidth_ = zNear / width;
  nearOverHeight_ = zNear / height;
  orthographic_ = 0;
  scene_ = nullptr;
  viewDirty_ = globalViewDirty_ = coneDirty_ = 1;
  ResetViewCone();
}

void Camera::SetOrthographic(bool on) {
  orthographic_ = on ? 1 : 0;
  coneDirty_ = 1;
}

void Camera::SetFar(float zFar) {
  far_ = zFar;
  coneDirty_ = 1;
}

Particle* Camera::CreateInstance() const {
  auto* copy = new (std::nothrow) Camera;
  if (!copy) return nullptr;
  InitInstance(copy);
  copy->height_ = height_;
  copy->width_ = width_;
  copy->near_ = near_;
  copy->far_ = far_;
  copy->nearOverWidth_ = nearOverWidth_;
  copy->nearOverHeight_ = nearOverHeight_;
  for (int i = 0; i < 6; ++i) copy->cone_[i] = cone_[i];
  copy->orthographic_ = orthographic_;
  copy->view_ = view_;
  copy->globalView_ = globalView_;
  copy->rotation_ = rotation_;
  // The stale flags travel with the cached matrices and planes, so the copy rebuilds just what was
  // stale in the original.
  copy->viewDirty_ = viewDirty_;
  copy->globalViewDirty_ = globalViewDirty_;
  copy->coneDirty_ = coneDirty_;
  // The pointer is shared: the copy culls the same scene.
  copy->scene_ = scene_;
  return copy;
}

int Camera::GetID() const { return kTypeId; }
bool Camera::IsOfType(int id) const { return id == kTypeId || Particle::IsOfType(id); }

// ---- Moves: each ends with the caches marked stale

void Camera::SetPosition(const Vector3& position) {
  Particle::SetPosition(position);
  ResetViewCone();
}

void Camera::SetOrientation(const Quaternion& orientation) {
  Particle::SetOrientation(orientation);
  ResetViewCone();
}

void Camera::SetReferenceFrame(const Vector3& position, const Quaternion& orientation) {
  Particle::SetReferenceFrame(position, orientation);
  ResetViewCone();
}

void Camera::Translate(const Vector3& offset) {
  Particle::Translate(offset);
  ResetViewCone();
}

void Camera::Rotate(const Quaternion& rotation) {
  Particle::Rotate(rotation);
  ResetViewCone();
}

void Camera::Rotate(const Matrix3& rotation) {
  Particle::Rotate(rotation);
  ResetViewCone();
}

void Camera::SelfRotate(const Quaternion& rotation) {
  Particle::SelfRotate(rotation);
  ResetViewCone();
}

void Camera::SelfRotate(const Matrix3& rotation) {
  Particle::SelfRotate(rotation);
  ResetViewCone();
}

void Camera::ResetViewCone() {
  // Refreshed at once and not on demand, because GetForward and BuildPickPlanes read rotation_
  // without testing a flag.
  GetOrientation().ToMatrix3(rotation_);
  viewDirty_ = globalViewDirty_ = coneDirty_ = 1;
}

// ---- View transforms

void Camera::BuildViewTransform(Matrix4& out, const Vector3& p, const Matrix3& rotation) const {
  // The inverse of the camera's placement, for row vectors. A rotation's inverse is its transpose,
  // so the axes go down the columns, and the last row is minus the position measured along each
  // axis. An unturned camera at (0, 0, 5) gets m[14] = -5, which puts the origin at z = -5, in
  // front of it.
  const Vector3 r = Row(rotation, 0), u = Row(rotation, 1), b = Row(rotation, 2);
  out.m[0] = r.x;
  out.m[4] = r.y;
  out.m[8] = r.z;
  out.m[1] = u.x;
  out.m[5] = u.y;
  out.m[9] = u.z;
  out.m[2] = b.x;
  out.m[6] = b.y;
  out.m[10] = b.z;
  out.m[3] = out.m[7] = out.m[11] = 0.0f;
  out.m[12] = -Dot(p, r);
  out.m[13] = -Dot(p, u);
  out.m[14] = -Dot(p, b);
  out.m[15] = 1.0f;
}

void Camera::UpdateCachedViewTransform() const {
  BuildViewTransform(view_, GetPosition(), rotation_);
  viewDirty_ = 0;
}

const Matrix4& Camera::GetViewTransform() const {
  if (viewDirty_) UpdateCachedViewTransform();
  return view_;
}

void Camera::UpdateGlobalViewTransform() const {
  // A local matrix is needed because rotation_ holds the camera's own orientation, not the global
  // one.
  Matrix3 rotation;
  GetGlobalOrientation().ToMatrix3(rotation);
  BuildViewTransform(globalView_, GetGlobalPosition(), rotation);
  globalViewDirty_ = 0;
}

const Matrix4& Camera::GetGlobalViewTransform() const {
  if (globalViewDirty_) UpdateGlobalViewTransform();
  return globalView_;
}

Vector3 Camera::GetForward() const { return Row(rotation_, 2) * -1.0f; }

// ---- View cone

void Camera::UpdateViewCone() const {
  if (!coneDirty_) return;
  const Vector3& p = GetPosition();
  const Vector3 r = Row(rotation_, 0), u = Row(rotation_, 1), forward = GetForward();
  cone_[kNear] = PlaneThrough(forward, p + forward * near_);
  cone_[kFar] = PlaneThrough(forward * -1.0f, p + forward * far_);
  if (orthographic_) {
    // The side planes are parallel to the view direction, half a width or height from the axis, so
    // the box is equally wide at every depth.
    cone_[kTop] = PlaneThrough(u * -1.0f, p + u * (height_ * 0.5f));
    cone_[kBottom] = PlaneThrough(u, p - u * (height_ * 0.5f));
    cone_[kRight] = PlaneThrough(r * -1.0f, p + r * (width_ * 0.5f));
    cone_[kLeft] = PlaneThrough(r, p - r * (width_ * 0.5f));
  } else {
    // From the eye, f reaches the middle of the near window, and x and y go from there to its
    // right and top edges. Each side plane holds the eye and one window edge, and the order of the
    // factors turns its normal inwards. With near 1 and a 2 by 2 window, an unturned camera's
    // right normal is (-1, 0, -1) before scaling: straight ahead (0, 0, -1) gives 1, inside, and
    // (2, 0, -1) gives -1, outside.
    const Vector3 f = forward * near_, x = r * (width_ * 0.5f), y = u * (height_ * 0.5f);
    cone_[kTop] = PlaneThrough(Normalised(Cross(f + y, x)), p);
    cone_[kBottom] = PlaneThrough(Normalised(Cross(x, f - y)), p);
    cone_[kRight] = PlaneThrough(Normalised(Cross(y, f + x)), p);
    cone_[kLeft] = PlaneThrough(Normalised(Cross(f - x, y)), p);
  }
  coneDirty_ = 0;
}

const Plane* Camera::GetViewConePlanes() const {
  UpdateViewCone();
  return cone_;
}

void Camera::ApplyProjection(Display* display) const {
  if (!display) return;
  if (orthographic_)
    display->SetOrthographic(-width_ * 0.5f, width_ * 0.5f, -height_ * 0.5f, height_ * 0.5f, 0.0f, far_);
  else
    display->SetPerspectiveWindow(width_, height_, near_, far_);
}

// ---- Culling

void Camera::Cull(ViewPoint& viewPoint) const {
  if (!scene_) return;
  // The counter advances once for a visit pass, before the scene is walked. An owner can let
  // several culls share one pass; without an owner this cull is a pass of its own.
  if (!viewPoint.owner || viewPoint.owner->StartsVisitPass()) Element::AdvanceVisitCounter();
  scene_->Cull(viewPoint, GetViewTransform());
}

// ---- Moves towards a target

void Camera::AlignToTarget(const Vector3& target, const Vector3& up) {
  Vector3 f = target - GetPosition();
  // A target at the camera's own position gives no direction, and normalising it would divide by
  // zero.
  if (Dot(f, f) == 0.0f)
    f = Vector3(1.0f, 0.0f, 0.0f);
  else
    f = Normalised(f);
  Vector3 s = Cross(f, up);
  if (s.Length() <= 0.0001f) {
    // An up along the view gives no right axis: take the horizontal one, which is (1, 0, 0)
    // for a camera looking along -z; a view along y takes the right axis from z.
    s = Cross(f, Vector3(0.0f, 1.0f, 0.0f));
    if (s.Length() <= 0.0001f) s = Cross(f, Vector3(0.0f, 0.0f, 1.0f));
  }
  s = Normalised(s);
  const Vector3 u = Cross(s, f);
  // Right, up and backward, the same row order as rotation_. From (0, 0, 5) towards the origin
  // with up (0, 1, 0), f is (0, 0, -1), s is (1, 0, 0) and u is (0, 1, 0), which gives the
  // identity.
  const Matrix3 rows{{s.x, s.y, s.z, u.x, u.y, u.z, -f.x, -f.y, -f.z}};
  Quaternion q;
  q.Set(rows);
  SetOrientation(q);
}

void Camera::Orbit(const Vector3& target, float dx, float dy, const Vector3& up) {
  GetOrientation().ToMatrix3(rotation_);
  const Vector3 a = Normalised(Row(rotation_, 1));
  // The right axis with its z dropped, so sideways steps stay level in the xy plane.
  Vector3 h(rotation_.m[0], rotation_.m[1], 0.0f);
  // A camera whose right axis is vertical has no horizontal axis to step along.
  h = h.Length() > 0.0f ? Normalised(h) : Vector3(0.0f, 0.0f, 0.0f);
  const Vector3 o = GetPosition() - target;
  const float distance = o.Length();
  if (distance > 0.0f) {
    // The step grows with the distance, 5 percent of it per unit of dx or dy, so the turn is alike
    // near and far.
    const Vector3 step = (h * dx + a * dy) * (0.05f * distance);
    const Vector3 moved = o + step;
    const float length = moved.Length();
    // Pulls the camera back to its old distance. At distance 10 a step of 0.5 square to the offset
    // gives length 10.012, scaled back to 10. If the step cancels the offset, the position stays.
    if (length > 0.0f) SetPosition(target + moved * (distance / length));
  }
  AlignToTarget(target, up);
}

// ---- Picking

Ray Camera::GetPickRay(float x, float y) const {
  Matrix3 rotation;
  GetOrientation().ToMatrix3(rotation);
  const Vector3 r = Row(rotation, 0), u = Row(rotation, 1), b = Row(rotation, 2);
  // x and y run from 0 to 1 from the top left corner, hence the flipped y: (0.5, 0.5) is the
  // middle and (1, 0) the top right corner.
  const float sx = x - 0.5f, sy = 0.5f - y;
  const Vector3& p = GetPosition();
  // Orthographic rays start side by side and run parallel; perspective rays leave the eye through
  // a point of the near window.
  if (orthographic_) return Ray(p + r * (sx * width_) + u * (sy * height_), Normalised(b * -1.0f));
  return Ray(p, Normalised(r * (sx * width_) + u * (sy * height_) - b * near_));
}

void Camera::BuildPickPlanes(DynamicArray<Plane, 16>& planes, float x1, float y1, float x2, float y2) const {
  const Vector3& p = GetPosition();
  const Vector3 r = Row(rotation_, 0), u = Row(rotation_, 1);
  const Vector3 f = GetForward() * near_, x = r * width_, y = u * height_;
  // The direction through the rectangle's middle. It lies between the four planes, so its sign
  // against a normal shows whether that normal points inwards.
  const Vector3 centre = f + x * ((x1 + x2) * 0.5f - 0.5f) + y * (0.5f - (y1 + y2) * 0.5f);
  const Vector3 left = f + x * (x1 - 0.5f), right = f + x * (x2 - 0.5f);
  const Vector3 top = f + y * (0.5f - y1), bottom = f + y * (0.5f - y2);
  const Vector3 normals[4] = {Cross(left, y), Cross(y, right), Cross(top, x), Cross(x, bottom)};
  for (Vector3 n : normals) {
    n = Normalised(n);
    if (Dot(n, centre) < 0.0f) n = n * -1.0f;  // a rectangle given right to left or bottom up
    planes.Add(PlaneThrough(n, p));
  }
}

// ---- Debug drawing

void Camera::RenderDebug(Display* display, DebugViewPort& viewPort, Matrix4& matrix, unsigned long) const {
  const ViewPort* watched = viewPort.GetWatchedViewPort();
  // The cone drawn belongs to the watched viewport's camera, not to this one.
  const Camera* camera = watched ? watched->GetCamera() : nullptr;
  if (!display || !camera) return;
  const Plane* c = camera->GetViewConePlanes();
  // The four side lines, each cut by the near and the far plane.
  const int sides[4][2] = {{kLeft, kTop}, {kRight, kTop}, {kRight, kBottom}, {kLeft, kBottom}};
  Vector3 corners[8];
  for (int i = 0; i < 4; ++i) {
    // Corners 0 to 3 go round the near end and 4 to 7 round the far end in the same order, so i
    // and i + 4 share a side line.
    corners[i] = Corner(c[sides[i][0]], c[sides[i][1]], c[kNear]);
    corners[i + 4] = Corner(c[sides[i][0]], c[sides[i][1]], c[kFar]);
  }
  struct LineVertex {
    Vector3 position;
    uint32_t colour;
  };
  const uint32_t colour = Display::PackColor(Color(1.0f, 1.0f, 0.0f, 0.5f));
  LineVertex vertices[24];
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    // Wraps from 3 to 0 to close both rings. Each turn adds one near, one far and one joining
    // line, 12 lines or 24 vertices altogether.
    const int j = (i + 1) % 4;
    vertices[n++] = {corners[i], colour};
    vertices[n++] = {corners[j], colour};
    vertices[n++] = {corners[i + 4], colour};
    vertices[n++] = {corners[j + 4], colour};
    vertices[n++] = {corners[i], colour};
    vertices[n++] = {corners[i + 4], colour};
  }
  // Saved so that the caller gets its modes back. Blending is needed for the half transparent
  // colour, and with the depth test off the scene does not hide the lines.
  const bool blend = display->GetState().blendOn;
  const bool depthTest = display->GetDepthTestMode();
  const DFogMode fog = display->GetFogMode();
  display->SetAlphaBlendMode(true);
  display->SetDepthTestMode(false);
  display->SetFogMode(DFOG_OFF);
  display->SetWorldMatrix(matrix);
  display->DrawUserPrimitives(DUSERVERTEX_POSITION_COLOR, DPRIM_LINE_LIST, 12, vertices, 24);
  display->SetAlphaBlendMode(blend);
  display->SetDepthTestMode(depthTest);
  display->SetFogMode(fog);
}

}  // namespace Brov
