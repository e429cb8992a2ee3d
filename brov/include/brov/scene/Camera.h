#pragma once
// The scene node a viewport looks through. From its position and orientation (relative to its
// parent) it derives and caches a view transform, a view cone of six planes for culling and
// the projection it gives the display. It holds the root of the scene it shows, culls that
// scene into a viewport's view point, builds picking rays and planes for screen positions
// (fractions of the viewport, 0 at the left and top), and can face or orbit a target.
//
// Axes: the rows of the orientation's rotation matrix are right, up and back; the camera
// looks along -back.
#include "brov/base/DynamicArray.h"
#include "brov/scene/Particle.h"
#include "brov/scene/Ray.h"
#include "brov/scene/ViewCone.h"

namespace Brov {

class DebugViewPort;
class Display;

class Camera : public Particle, public ViewCone {
 public:
  static constexpr int kTypeId = 11;
  // The cone's planes in order; normals point into the cone.
  enum ConePlane { kNear = 0, kLeft, kRight, kTop, kBottom, kFar };

  Camera();

  Particle* CreateInstance() const override;
  int GetID() const override;
  bool IsOfType(int id) const override;
  void SetPosition(const Vector3& position) override;
  void SetOrientation(const Quaternion& orientation) override;
  void SetReferenceFrame(const Vector3& position, const Quaternion& orientation) override;

  virtual const Matrix4& GetGlobalViewTransform() const;
  virtual void Translate(const Vector3& offset);
  // About the parent's origin.
  virtual void Rotate(const Quaternion& rotation);
  virtual void Rotate(const Matrix3& rotation);
  // About the camera's own axes.
  virtual void SelfRotate(const Quaternion& rotation);
  virtual void SelfRotate(const Matrix3& rotation);
  // Recomputes the rotation rows and marks the view transforms and the cone stale.
  virtual void ResetViewCone();
  // Culls the scene into the view point with the view transform; nothing without a scene.
  virtual void Cull(ViewPoint& viewPoint) const;
  using Particle::Cull;
  // Draws the edges of the view cone of the camera of the viewport the debug viewport
  // watches (not this camera's).
  virtual void RenderDebug(Display* display, DebugViewPort& viewPort, Matrix4& matrix,
                           unsigned long flags) const;
  virtual void UpdateGlobalViewTransform() const;

  // ---- ViewCone
  const Plane* GetViewConePlanes() const override;

  // Window (at the near distance), near distance; far becomes 100000, perspective, no scene.
  void SetViewCone(float width, float height, float zNear);
  void SetOrthographic(bool on);
  void SetFar(float zFar);
  void SetScene(Element* scene) { scene_ = scene; }
  Element* GetScene() const { return scene_; }

  float GetWindowWidth() const { return width_; }
  float GetWindowHeight() const { return height_; }
  float GetNear() const { return near_; }
  float GetFar() const { return far_; }
  float GetNearOverWidth() const { return nearOverWidth_; }
  float GetNearOverHeight() const { return nearOverHeight_; }
  bool IsOrthographic() const { return orthographic_ != 0; }

  // Recomputes the (local) view transform and clears its stale mark.
  void UpdateCachedViewTransform() const;
  bool IsViewTransformStale() const { return viewDirty_ != 0; }
  bool IsGlobalViewTransformStale() const { return globalViewDirty_ != 0; }
  bool IsViewConeStale() const { return coneDirty_ != 0; }
  // The view transform, refreshed first when stale.
  const Matrix4& GetViewTransform() const;
  // Rows right, up, back of the orientation.
  const Matrix3& GetRotation() const { return rotation_; }
  Vector3 GetForward() const;
  // Refreshes the cone when stale.
  void UpdateViewCone() const;

  // Turns the camera so it looks at the target. At the target itself it looks along +x; an up
  // along the view is replaced by a horizontal right axis.
  void AlignToTarget(const Vector3& target, const Vector3& up);
  // Moves the camera about the target, keeping its distance, by dx sideways and dy along up
  // (each a twentieth of the distance a unit), then faces the target.
  void Orbit(const Vector3& target, float dx, float dy, const Vector3& up);
  Ray GetPickRay(float x, float y) const;
  // Appends the planes through the camera that bound the screen rectangle: left, right, top,
  // bottom, normals inward.
  void BuildPickPlanes(DynamicArray<Plane, 16>& planes, float x1, float y1, float x2, float y2) const;
  void ApplyProjection(Display* display) const;

 private:
  void BuildViewTransform(Matrix4& out, const Vector3& position, const Matrix3& rotation) const;

  float height_ = 0.195f;
  float width_ = 0.265f;
  float near_ = 0.3f;
  float far_ = 100000.0f;
  float nearOverWidth_ = 0.0f;
  float nearOverHeight_ = 0.0f;
  mutable Plane cone_[6];
  int orthographic_ = 0;
  mutable Matrix4 view_;
  mutable Matrix4 globalView_;
  Matrix3 rotation_;
  mutable uint8_t viewDirty_ = 1;
  mutable uint8_t globalViewDirty_ = 1;
  mutable uint8_t coneDirty_ = 1;
  Element* scene_ = nullptr;
};

}  // namespace Brov
