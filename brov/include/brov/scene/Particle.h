#pragma once
// A node of the scene: a name, a position and orientation relative to its parent, flags, an
// owned bounding volume (which also caches the global transform) and an ordered list of child
// particles. Cameras, lights, bones, attachment points, primitives and mesh instances derive
// from it. A particle owns its children: deleting it deletes its subtree. Not thread-safe:
// a scene is used from one thread.
#include <cstdint>

#include "brov/base/DynamicArray.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/Matrix3.h"
#include "brov/base/Matrix4.h"
#include "brov/base/PString.h"
#include "brov/base/Quaternion.h"
#include "brov/base/Vector2.h"
#include "brov/base/Vector3.h"
#include "brov/scene/CollisionResult.h"
#include "brov/scene/Element.h"
#include "brov/scene/ITree.h"
#include "brov/scene/Plane.h"
#include "brov/scene/Sphere.h"

namespace Brov {

class Facility;
class LineSegment;
class ParticleBoundingVolume;
class Ray;

class Particle : public Element, public ITree<Particle> {
 public:
  static constexpr int kTypeId = 1;
  static constexpr uint8_t kFlagDefault = 1;
  static constexpr uint8_t kFlagEnabled = 2;

  Particle();
  ~Particle() override;

  // ---- Element
  void Cull(ViewPoint& viewPoint, const Matrix4& parentMatrix) override;
  // Draws the particle as it is drawn in a viewport (Render with the same display, viewport
  // and matrix).
  void RenderDebug(Display* display, DebugViewPort& viewPort, Matrix4& matrix, unsigned long flags) override;

  // ---- Identity and copies
  virtual Particle* CreateInstance() const;
  virtual int GetID() const;
  virtual bool IsOfType(int id) const;
  virtual void SetName(const PString& name);
  virtual void SetParent(Particle* parent);

  // ---- Transform (local to the parent); the volume is told before the values change
  virtual void SetPosition(const Vector3& position);
  virtual void SetPositionXY(const Vector2& position);  // z becomes 0
  virtual void SetOrientation(const Quaternion& orientation);
  virtual void SetReferenceFrame(const Vector3& position, const Quaternion& orientation);
  virtual float GetOpacity() const;
  virtual void SetOpacity(float opacity);

  // ---- Children. Linking a particle first takes it from its old parent; linking one that
  // is this particle or one of its ancestors changes nothing (it would make a cycle).
  // Adds child under the descendant called name, or here when name is empty.
  virtual bool Add(const PString& name, Particle* child);
  virtual void Add(Particle* child);
  virtual void Push(Particle* child);
  virtual Iterator InsertBefore(Iterator& position, Particle* child);
  virtual Iterator InsertAfter(Iterator& position, Particle* child);
  // Unlinks the iterator's child and returns its former next sibling; an iterator on a
  // particle that is not a child of this one changes nothing and gives End().
  virtual Iterator Remove(Iterator& position);
  virtual Particle* Remove(const PString& name);
  virtual bool Remove(Particle* child);
  virtual Particle* Remove();
  virtual Particle* Pop();
  virtual void RemoveAll();
  virtual void RemoveAllChildren();
  virtual void DeleteAll();

  // ---- Visibility
  virtual bool CheckVisible(const ViewPoint& viewPoint);
  virtual bool IsContainer() const;
  virtual const Particle* FindParentContainer() const;
  virtual Particle* FindParentContainer();

  // ---- Picking and range queries over the subtree
  virtual bool TestCollision(const LineSegment& segment, ConstCollisionResult& result,
                             const Particle* ignore) const;
  virtual bool TestCollision(const LineSegment& segment, CollisionResult& result,
                             const Particle* ignore);
  virtual bool TestCollision(const Ray& ray, ConstCollisionResult& result,
                             const Particle* ignore) const;
  virtual bool TestCollision(const Ray& ray, CollisionResult& result, const Particle* ignore);
  // The exact test against the particle's own geometry; the probe arrives in the particle's
  // frame, and a hit must lie nearer than maxDistance along its direction. hit and face are
  // written only on success. The segment form runs the ray form and rejects hits past the end.
  virtual bool TestCollisionGeometry(const LineSegment& segment, float maxDistance, Vector3& hit,
                                     ConstFaceDescriptor& face) const;
  virtual bool TestCollisionGeometry(const Ray& ray, float maxDistance, Vector3& hit,
                                     ConstFaceDescriptor& face) const;
  // Whether the global bounding sphere lies within (or crosses) every plane.
  virtual bool IsWithin(const DynamicArray<Plane, 16>& planes) const;
  virtual bool GetAllWithin(const Sphere& sphere, FastDynamicArray<const Particle*, 21>& out) const;
  virtual bool GetAllWithin(const Sphere& sphere, FastDynamicArray<Particle*, 21>& out);
  virtual bool GetAllWithin(const DynamicArray<Plane, 16>& planes,
                            FastDynamicArray<const Particle*, 21>& out) const;
  virtual bool GetAllWithin(const DynamicArray<Plane, 16>& planes,
                            FastDynamicArray<Particle*, 21>& out);

  // ---- Facilities (none here)
  virtual bool GetFacilities(FastDynamicArray<const Facility*, 13>& out) const;
  virtual bool GetFacilities(FastDynamicArray<Facility*, 13>& out);
  virtual const Facility* GetFacility(const PString& name) const;
  virtual Facility* GetFacility(const PString& name);

  // Adopts a volume built for this particle; the current volume answers true and stays.
  virtual bool SetBoundingVolume(ParticleBoundingVolume* volume);

  // ---- Non-virtual access
  const PString& GetName() const { return name_; }
  const Vector3& GetPosition() const { return position_; }
  const Quaternion& GetOrientation() const { return orientation_; }
  uint8_t GetFlags() const { return flags_; }
  bool IsEnabled() const { return (flags_ & kFlagEnabled) != 0; }
  ParticleBoundingVolume* GetBoundingVolume() const { return volume_; }
  uint32_t GetUserWord(int i) const { return userWords_[i & 1]; }
  void SetUserWord(int i, uint32_t value) { userWords_[i & 1] = value; }

  const Vector3& GetGlobalPosition() const;
  const Quaternion& GetGlobalOrientation() const;
  const Sphere& GetBoundingSphere(bool refresh) const;
  Sphere GetGlobalBoundingSphere(bool refresh) const;
  void GetGlobalBoundingSphere(Sphere& out, bool refresh) const;

  // Never matches this particle itself; direct children come before deeper matches.
  Particle* FindByName(const PString& name) const;
  // Appends every descendant in depth-first pre-order; false for a leaf.
  bool EnumerateParticles(FastDynamicArray<Particle*, 21>& out);

  void Translate(const Vector3& offset);
  void Rotate(const Quaternion& rotation);
  void Rotate(const Matrix3& rotation);
  void SelfRotate(const Matrix3& rotation);
  void SelfRotate(const Quaternion& rotation);
  // World to this particle's frame: p' = rotate(inverse(global orientation), p - global
  // position), q' = conjugate(global orientation) * q.
  void GlobalToLocal(Vector3& point, Quaternion& rotation) const;
  void GlobalToLocal(Vector3& point) const;
  void SetEnabled(bool enabled);
  // out = local matrix (orientation, then position) x parent: the local transform applies first.
  void CalculateWorldMatrix(Matrix4& out, const Matrix4& parent) const;

 protected:
  virtual void SetRawPosition(const Vector3& position);
  virtual void SetRawOrientation(const Quaternion& orientation);
  // The colour of the debug sphere drawn for this particle.
  virtual void GetDebugSphereColor(float rgba[4]) const;

  // Copies this particle's state, volume kind and (deep) children into dest.
  void InitInstance(Particle* dest) const;

 private:
  friend class ITree<Particle>;

  // True when p is this particle or one of its ancestors: linking p here would close a cycle.
  bool IsSelfOrAncestor(const Particle* p) const;
  // True when this particle is p or one of p's ancestors.
  bool IsSelfOrAncestorOf(const Particle* p) const;
  // Takes child from its old parent; false when linking it here is refused.
  bool PrepareLink(Particle* child);
  void FinishLink(Particle* child);
  void UnlinkChild(Particle* child);

  uint32_t userWords_[2] = {0, 0};
  PString name_;
  Vector3 position_{0.0f, 0.0f, 0.0f};
  Quaternion orientation_{0.0f, 0.0f, 0.0f, 1.0f};
  uint8_t flags_ = kFlagDefault | kFlagEnabled;
  ParticleBoundingVolume* volume_ = nullptr;
};

}  // namespace Brov
