/*
 * Implements a node of the scene tree: a named transform that owns its children and one bounding
 * volume. Changes to the child list pass through PrepareLink and FinishLink or through
 * UnlinkChild, which keep the sibling pointers, the child count and the volume in step. Transform
 * setters likewise notify the volume, while the raw setters bypass it. Culling walks down from the
 * parent, handing each visible child its world matrix.
 */
#include "brov/scene/Particle.h"

#include <new>

#include "SceneMath.h"
#include "brov/scene/DebugViewPort.h"
#include "brov/scene/ParticleAxisAlignedBoundingBox.h"
#include "brov/scene/ViewPoint.h"

namespace Brov {

using SceneMath::Inverse;
using SceneMath::Product;

Particle::Particle() { volume_ = new (std::nothrow) ParticleAxisAlignedBoundingBox(this); }

// The volume has to outlive both steps before its deletion, because unlinking a child calls
// OnChildRemoved on it.
Particle::~Particle() {
  // Children leave from the end and are deleted with their subtrees; then this particle
  // leaves its parent.
  while (Particle* child = Remove()) delete child;
  if (parent_) parent_->Remove(this);
  delete volume_;
  volume_ = nullptr;
}

// ---- Element

void Particle::Cull(ViewPoint& viewPoint, const Matrix4& parentMatrix) {
  // Only children are tested here, not this particle. A child that fails CheckVisible takes its
  // whole subtree out of the pass, and one that passes hands its own world matrix down as the
  // parent matrix of the next level.
  for (Particle* child = firstChild_; child; child = child->nextSibling_) {
    if (!child->CheckVisible(viewPoint)) continue;
    Matrix4 world;
    child->CalculateWorldMatrix(world, parentMatrix);
    child->Cull(viewPoint, world);
  }
}

void Particle::RenderDebug(Display* display, DebugViewPort& viewPort, Matrix4& matrix, unsigned long) {
  Render(display, viewPort, matrix);
}

// ---- Identity and copies

Particle* Particle::CreateInstance() const {
  Particle* copy = new (std::nothrow) Particle;
  if (copy) InitInstance(copy);
  return copy;
}

void Particle::InitInstance(Particle* dest) const {
  // Only the two lowest flag bits come from the source. With source flags 5 (101) and destination
  // flags 6 (110), the result is 4 | 1 = 5.
  dest->flags_ = uint8_t((dest->flags_ & ~3u) | (flags_ & 3u));
  dest->name_ = name_;
  dest->orientation_ = orientation_;
  dest->position_ = position_;
  dest->userWords_[1] = userWords_[1];
  if (volume_) {
    // The volume is cloned with dest as its owner, since SetBoundingVolume refuses a volume owned
    // by another particle. A refused clone still belongs to this function and is deleted.
    if (ParticleBoundingVolume* v = volume_->CreateInstance(dest)) {
      if (!dest->SetBoundingVolume(v)) delete v;
    }
  }
  // Children are cloned recursively and appended in order, so the copy keeps the sibling order. A
  // child whose allocation fails is left out and the rest still follow.
  for (const Particle* child = firstChild_; child; child = child->nextSibling_)
    if (Particle* c = child->CreateInstance()) dest->Add(c);
}

int Particle::GetID() const { return kTypeId; }
bool Particle::IsOfType(int id) const { return id == kTypeId; }
void Particle::SetName(const PString& name) { name_ = name; }

void Particle::SetParent(Particle* parent) {
  if (parent == parent_) return;
  // A particle can't move below itself or one of its descendants, as that would close a loop in
  // the tree. Such a request is ignored and the current parent stays.
  if (parent && IsSelfOrAncestorOf(parent)) return;
  if (parent_) parent_->Remove(this);
  if (parent) parent->Add(this);
}

// ---- Transform

void Particle::SetPosition(const Vector3& position) {
  // The volume gets the old and the new value before the field changes; the other transform
  // setters follow the same order.
  if (volume_) volume_->OnPositionChanged(position_, position);
  position_ = position;
}

void Particle::SetPositionXY(const Vector2& position) { SetPosition(Vector3(position.x, position.y, 0.0f)); }

void Particle::SetOrientation(const Quaternion& orientation) {
  if (volume_) volume_->OnOrientationChanged(orientation_, orientation);
  orientation_ = orientation;
}

void Particle::SetReferenceFrame(const Vector3& position, const Quaternion& orientation) {
  // Position and orientation change together here, so the volume gets one notification covering
  // both instead of two with a half-updated frame between them.
  if (volume_) volume_->OnReferenceFrameChanged(position_, position, orientation_, orientation);
  position_ = position;
  orientation_ = orientation;
}

float Particle::GetOpacity() const { return 1.0f; }

void Particle::SetOpacity(float opacity) {
  // Nothing is stored at this level: the value is only passed down, and GetOpacity above still
  // returns 1.
  for (Particle* child = firstChild_; child; child = child->nextSibling_) child->SetOpacity(opacity);
}

// The raw setters write the field without telling the volume, so bounds it has already worked out
// are not marked as outdated by this call.
void Particle::SetRawPosition(const Vector3& position) { position_ = position; }
void Particle::SetRawOrientation(const Quaternion& orientation) { orientation_ = orientation; }

void Particle::GetDebugSphereColor(float rgba[4]) const { rgba[0] = rgba[1] = rgba[2] = rgba[3] = 1.0f; }

// ---- Children

bool Particle::IsSelfOrAncestor(const Particle* p) const {
  // The walk starts at this particle, so p counts as found when it is this particle itself or
  // anything above it. A null p gives false.
  for (const Particle* a = this; a; a = a->parent_)
    if (a == p) return true;
  return false;
}

bool Particle::IsSelfOrAncestorOf(const Particle* p) const { return p->IsSelfOrAncestor(this); }

bool Particle::PrepareLink(Particle* child) {
  // Refuses null, a child that is already here, and a child that is this particle or one of its
  // ancestors. Adding an existing child again therefore leaves its place in the order unchanged.
  if (!child || child->parent_ == this || IsSelfOrAncestor(child)) return false;
  if (child->parent_) child->parent_->Remove(child);
  // The link goes ahead only if the old parent has really let go; otherwise the child would sit in
  // two lists.
  return child->parent_ == nullptr;
}

// Runs after the sibling pointers are set, so the volume sees a complete list when it is told
// about the new child.
void Particle::FinishLink(Particle* child) {
  child->parent_ = this;
  ++childCount_;
  if (volume_) volume_->OnChildAdded(child);
}

void Particle::Add(Particle* child) {
  if (!PrepareLink(child)) return;
  child->previousSibling_ = lastChild_;
  child->nextSibling_ = nullptr;
  if (lastChild_) lastChild_->nextSibling_ = child;
  else firstChild_ = child;
  lastChild_ = child;
  FinishLink(child);
}

void Particle::Push(Particle* child) {
  if (!PrepareLink(child)) return;
  child->nextSibling_ = firstChild_;
  child->previousSibling_ = nullptr;
  if (firstChild_) firstChild_->previousSibling_ = child;
  else lastChild_ = child;
  firstChild_ = child;
  FinishLink(child);
}

ITree<Particle>::Iterator Particle::InsertBefore(Iterator& position, Particle* child) {
  Particle* at = position.Get();
  // The position must refer to a child of this particle, and a child can't be placed next to
  // itself. Each refusal returns End() with the tree untouched.
  if (!at || at->parent_ != this || at == child) return End();
  if (!PrepareLink(child)) return End();
  child->nextSibling_ = at;
  // Inserting B before C in the list A, C sets B's neighbours to A and C, then A's next and C's
  // previous to B. With no A, B becomes firstChild_.
  child->previousSibling_ = at->previousSibling_;
  if (at->previousSibling_) at->previousSibling_->nextSibling_ = child;
  else firstChild_ = child;
  at->previousSibling_ = child;
  FinishLink(child);
  return Iterator(child);
}

ITree<Particle>::Iterator Particle::InsertAfter(Iterator& position, Particle* child) {
  Particle* at = position.Get();
  if (!at || at->parent_ != this || at == child) return End();
  if (!PrepareLink(child)) return End();
  child->previousSibling_ = at;
  child->nextSibling_ = at->nextSibling_;
  if (at->nextSibling_) at->nextSibling_->previousSibling_ = child;
  else lastChild_ = child;
  at->nextSibling_ = child;
  FinishLink(child);
  return Iterator(child);
}

bool Particle::Add(const PString& name, Particle* child) {
  // An empty name means this particle itself; otherwise the first descendant found by that name
  // receives the child.
  if (name.Length() == 0) {
    if (!child || IsSelfOrAncestor(child)) return false;
    Add(child);
    return child->parent_ == this;
  }
  Particle* found = FindByName(name);
  if (!found || !child || found->IsSelfOrAncestor(child)) return false;
  found->Add(child);
  // Add reports nothing, so success is read from the parent pointer. A child that was already
  // under found also gives true.
  return child->parent_ == found;
}

// The child must be in this list, as callers check or ensure. Removing the only child sets both
// firstChild_ and lastChild_ to null. The child is not deleted, so it passes to the caller.
void Particle::UnlinkChild(Particle* child) {
  if (child->previousSibling_) child->previousSibling_->nextSibling_ = child->nextSibling_;
  else firstChild_ = child->nextSibling_;
  if (child->nextSibling_) child->nextSibling_->previousSibling_ = child->previousSibling_;
  else lastChild_ = child->previousSibling_;
  child->parent_ = child->nextSibling_ = child->previousSibling_ = nullptr;
  --childCount_;
  if (volume_) volume_->OnChildRemoved(child);
}

ITree<Particle>::Iterator Particle::Remove(Iterator& position) {
  Particle* child = position.Get();
  if (!child || child->parent_ != this) return End();
  // Read before UnlinkChild clears the pointer. The returned iterator stands on the following
  // sibling, so a loop can go on removing from there.
  Particle* next = child->nextSibling_;
  UnlinkChild(child);
  return Iterator(next);
}

Particle* Particle::Remove(const PString& name) {
  Particle* found = FindByName(name);
  // The match may lie deep in the subtree, so it is detached from its own parent rather than from
  // this particle. The caller receives it undeleted, or null if the name is not found.
  if (found) found->SetParent(nullptr);
  return found;
}

bool Particle::Remove(Particle* child) {
  if (!child || child->parent_ != this) return false;
  UnlinkChild(child);
  return true;
}

Particle* Particle::Remove() {
  Particle* child = lastChild_;
  if (child) UnlinkChild(child);
  return child;
}

Particle* Particle::Pop() {
  Particle* child = firstChild_;
  if (child) UnlinkChild(child);
  return child;
}

// Detaches the direct children without deleting them; each keeps its own subtree.
void Particle::RemoveAll() {
  while (Remove()) {
  }
}

// Takes the whole subtree apart, leaving every descendant without parent or children. Nothing is
// deleted, so whoever holds the particles must still do that.
void Particle::RemoveAllChildren() {
  while (Particle* child = Remove()) child->RemoveAllChildren();
}

void Particle::DeleteAll() {
  while (Particle* child = Remove()) delete child;
}

// ---- Visibility

bool Particle::CheckVisible(const ViewPoint& viewPoint) {
  // A particle without a volume counts as invisible. The visit and frame stamps are written only
  // after all three tests pass, so a rejected particle keeps its older ones.
  if (!IsEnabled() || !volume_ || !volume_->IsWithinView(viewPoint)) return false;
  SetVisited();
  SetLastCulledFrame(viewPoint.GetFrameNumber());
  return true;
}

bool Particle::IsContainer() const { return false; }

const Particle* Particle::FindParentContainer() const {
  // The search begins at the parent, so a container never finds itself.
  for (const Particle* p = parent_; p; p = p->parent_)
    if (p->IsContainer()) return p;
  return nullptr;
}

Particle* Particle::FindParentContainer() {
  for (Particle* p = parent_; p; p = p->parent_)
    if (p->IsContainer()) return p;
  return nullptr;
}

// ---- Facilities

bool Particle::GetFacilities(FastDynamicArray<const Facility*, 13>&) const { return false; }
bool Particle::GetFacilities(FastDynamicArray<Facility*, 13>&) { return false; }
const Facility* Particle::GetFacility(const PString&) const { return nullptr; }
Facility* Particle::GetFacility(const PString&) { return nullptr; }

bool Particle::SetBoundingVolume(ParticleBoundingVolume* volume) {
  // On true this particle owns the volume and has deleted its previous one; on false the caller
  // still owns what it passed.
  if (!volume || volume->GetOwner() != this) return false;
  if (volume == volume_) return true;  // already adopted: deleting it would leave it dangling
  delete volume_;
  volume_ = volume;
  return true;
}

// ---- Non-virtual access

const Vector3& Particle::GetGlobalPosition() const { return volume_->GetGlobalPosition(); }
const Quaternion& Particle::GetGlobalOrientation() const { return volume_->GetGlobalOrientation(); }
const Sphere& Particle::GetBoundingSphere(bool refresh) const { return volume_->GetLocalSphere(refresh); }

Sphere Particle::GetGlobalBoundingSphere(bool refresh) const {
  Sphere s;
  GetGlobalBoundingSphere(s, refresh);
  return s;
}

void Particle::GetGlobalBoundingSphere(Sphere& out, bool refresh) const {
  // The radius comes from the local sphere and the centre is in global space, so the two halves of
  // the result have different sources.
  out.radius = volume_->GetLocalSphere(refresh).radius;
  out.centre = volume_->GetGlobalSphereCentre();
}

// Direct children are compared before any deeper level; after that each child's subtree is
// searched fully in turn. A deep match under the first child thus wins over a grandchild under the
// second. This particle's own name is not compared.
Particle* Particle::FindByName(const PString& name) const {
  for (Particle* child = firstChild_; child; child = child->nextSibling_)
    if (child->name_ == name) return child;
  for (Particle* child = firstChild_; child; child = child->nextSibling_)
    if (Particle* found = child->FindByName(name)) return found;
  return nullptr;
}

bool Particle::EnumerateParticles(FastDynamicArray<Particle*, 21>& out) {
  if (!firstChild_) return false;
  // Visits parents before their children, and passing this as root stops the walk from leaving the
  // subtree. Results are appended to whatever out already holds.
  for (Particle* p = firstChild_; p; p = IteratorNext(p, this)) out.Add(p);
  return true;
}

void Particle::Translate(const Vector3& offset) { SetPosition(position_ + offset); }

void Particle::Rotate(const Quaternion& rotation) {
  // The position turns about the parent's origin along with the orientation, unlike SelfRotate,
  // which leaves the position alone.
  SetReferenceFrame(SceneMath::Rotate(rotation, position_), Product(rotation, orientation_));
}

void Particle::Rotate(const Matrix3& rotation) {
  SetPosition(position_ * rotation);
  Quaternion q;
  q.Set(rotation);
  SetOrientation(Product(q, orientation_));
}

void Particle::SelfRotate(const Matrix3& rotation) {
  Quaternion q;
  q.Set(rotation);
  SetOrientation(Product(q, orientation_));
}

void Particle::SelfRotate(const Quaternion& rotation) { SetOrientation(Product(rotation, orientation_)); }

void Particle::GlobalToLocal(Vector3& point, Quaternion& rotation) const {
  const Quaternion& g = GetGlobalOrientation();
  // Subtracting the global position comes before undoing the rotation. For an unrotated particle
  // at (5, 0, 0), the global point (7, 0, 0) becomes (2, 0, 0).
  point = SceneMath::Rotate(Inverse(g), point - GetGlobalPosition());
  // Negating x, y and z gives the conjugate, which equals the inverse for a unit quaternion.
  rotation = Product(Quaternion(-g.x, -g.y, -g.z, g.w), rotation);
}

void Particle::GlobalToLocal(Vector3& point) const {
  point = SceneMath::Rotate(Inverse(GetGlobalOrientation()), point - GetGlobalPosition());
}

void Particle::SetEnabled(bool enabled) {
  if (enabled) flags_ |= kFlagEnabled;
  else flags_ &= uint8_t(~kFlagEnabled);
  // The state is forced on the whole subtree, so a child disabled by itself is enabled again when
  // its parent is.
  for (Particle* child = firstChild_; child; child = child->nextSibling_) child->SetEnabled(enabled);
}

void Particle::CalculateWorldMatrix(Matrix4& out, const Matrix4& parent) const {
  Matrix4 local;
  // Rotation is written first and the position then goes into elements 12 to 14, the translation
  // part.
  orientation_.ToMatrix4(local, false);
  local.m[12] = position_.x;
  local.m[13] = position_.y;
  local.m[14] = position_.z;
  out = parent;
  out *= local;  // out = local x parent
}

}  // namespace Brov
