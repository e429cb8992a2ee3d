/*
 * Builds and draws box geometry: a material shared by colour, a chunk of solid triangles or wire
 * lines, and a shape transform on top of the matrix passed to Render. Create runs its steps in a
 * fixed order, since each needs what an earlier one stored: material, half sizes, geometry,
 * bounding volume. The shape setters raise bits in state_, and Render composes the extra matrix
 * only when one of them is set. Cull queues the primitive with the view point, and Render hands
 * its chunks to the material.
 */
#include "brov/scene/RenderPrimitive.h"

#include <cmath>
#include <cstdio>

#include "brov/base/Matrix4.h"
#include "brov/base/PString.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/MaterialManager.h"
#include "brov/gfx/RenderKernel.h"
#include "brov/scene/ParticleBoundingVolume.h"
#include "brov/scene/Sphere.h"
#include "brov/scene/ViewPoint.h"

namespace Brov {

namespace {

constexpr int kItemPosition = 1;
constexpr int kItemColour = 2;
constexpr int kItemNormal = 4;

// A box's vertices: the bottom and top face grids, then rings around the sides at the inner
// heights. Ring positions walk the outline from (0, 0) along +x, +y, -x, -y.
struct BoxLayout {
  // Segment counts per axis. BuildBox keeps them at 1 or more, which the modulo by Ring() and the
  // divisions in its vertex formula rely on.
  uint32_t sx, sy, sz;
  uint32_t Grid() const { return (sx + 1) * (sy + 1); }
  uint32_t Ring() const { return 2 * (sx + sy); }
  // Grid cell (i, j) of the outline position p.
  void Cell(uint32_t p, uint32_t& i, uint32_t& j) const {
    // Wrapping lets callers pass p + 1 at the last position. With sx = 2 and sy = 1 the ring has 6
    // positions: (0,0), (1,0), (2,0), (2,1), (1,1), (0,1), and p = 6 is (0,0) again.
    p %= Ring();
    if (p < sx) { i = p; j = 0; }
    else if (p < sx + sy) { i = sx; j = p - sx; }
    else if (p < 2 * sx + sy) { i = sx - (p - sx - sy); j = sy; }
    else { i = 0; j = sy - (p - 2 * sx - sy); }
  }
  // Solid box: vertex of outline position p at height level k (0 bottom, sz top).
  uint32_t SolidOutline(uint32_t k, uint32_t p) const {
    uint32_t i, j;
    Cell(p, i, j);
    // The bottom and top outlines reuse the face grids' vertices; only inner levels have rings of
    // their own. With sx = 2, sy = 1, sz = 2, position 3 is vertex 5 at the bottom, 15 in the
    // middle and 11 at the top.
    if (k == 0) return i + j * (sx + 1);
    if (k == sz) return Grid() + i + j * (sx + 1);
    return 2 * Grid() + (k - 1) * Ring() + p % Ring();
  }
};

// Compares the triangle's normal with its centroid. This works only because the box is convex and
// centred on the origin, where the centroid itself points outward.
bool Outward(const Vector3& a, const Vector3& b, const Vector3& c) {
  const Vector3 u = b - a, v = c - a;
  const Vector3 n(u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x);
  const Vector3 m = (a + b + c) * (1.0f / 3.0f);
  return n.x * m.x + n.y * m.y + n.z * m.z > 0.0f;
}

}  // namespace

RenderPrimitive::RenderPrimitive(uint32_t chunkSlots) : chunkSlots_(chunkSlots ? chunkSlots : 1) {}

RenderPrimitive::~RenderPrimitive() {
  materials_.Release();
  chunks_.Release();
}

void RenderPrimitive::InitInstance(RenderPrimitive* dest) const {
  ViewPortParticle::InitInstance(dest);
  dest->chunks_ = chunks_;
  dest->materials_ = materials_;
  dest->colour_ = colour_;
  dest->flags_ = flags_;
  dest->shapeOrientation_ = shapeOrientation_;
  dest->shapeOffset_ = shapeOffset_;
  dest->shapeScale_ = shapeScale_;
  dest->kernel_ = kernel_;
  // Only the low three bits of state_ are carried over; dest keeps its own higher bits.
  dest->state_ = static_cast<uint8_t>((dest->state_ & ~7u) | (state_ & 7u));
}

// Works once per primitive: if a material is already held it returns false and changes nothing.
// After that check colour_, kernel_ and flags_ are stored, and they stay stored even if the
// material cannot be made.
bool RenderPrimitive::CreateMaterial(RenderKernel* kernel, const Color& colour, uint32_t flags) {
  if (materials_.Count()) return false;
  colour_ = colour;
  kernel_ = kernel;
  flags_ = flags;
  MaterialManager* manager = kernel ? kernel->GetMaterialManager() : nullptr;
  if (!manager) return false;
  // Primitives of one colour share one material; a two-sided one gets its own name, since the
  // two-sided bit lives in the material.
  char name[64];
  // A packed colour of 80FF0000 gives "RPM_Color_80FF0000m.notex", or
  // "RPM_Color_80FF0000_2Sm.notex" when two-sided. The longest name has 28 characters and fits the
  // buffer.
  std::snprintf(name, sizeof name, "RPM_Color_%X%sm.notex", static_cast<unsigned>(Display::PackColor(colour)),
                (flags & kTwoSided) ? "_2S" : "");
  Material* material = nullptr;
  if (manager->FindOrCreateMaterial(&material, PString(name)).Failed() || !material) return false;
  material->SetAmbientColor(colour);
  material->SetDiffuseColor(colour);
  material->SetSpecularColor(colour);
  material->SetEmissiveColor(colour);
  material->SetOpacity(colour.a);
  material->SetTwoSided((flags & kTwoSided) != 0);
  materials_.Reallocate(1);
  materials_.Append().Attach(material);
  return true;
}

// The bit is raised when an axis differs from 1 by more than 0.01 and is not lowered here. Going
// back to scale 1 therefore keeps the matrix path in Render, which then just multiplies by 1.
void RenderPrimitive::SetShapeScale(const Vector3& scale) {
  shapeScale_ = scale;
  if (std::fabs(scale.x - 1.0f) > 0.01f || std::fabs(scale.y - 1.0f) > 0.01f || std::fabs(scale.z - 1.0f) > 0.01f)
    state_ |= kStateScaled;
  UpdateBoundingVolume();
}

void RenderPrimitive::SetShapeOrientation(const Quaternion& orientation) {
  shapeOrientation_ = orientation;
  // A unit quaternion with w = 1 is the identity and needs no matrix.
  if (orientation.w != 1.0f) state_ |= kStateRotated;
  UpdateBoundingVolume();
}

// Offsets add up over calls, and the threshold is applied to the sum: two moves of 0.006 along x
// raise the bit, although one alone does not.
void RenderPrimitive::MoveShape(const Vector3& offset) {
  shapeOffset_ = shapeOffset_ + offset;
  if (std::fabs(shapeOffset_.x) > 0.01f || std::fabs(shapeOffset_.y) > 0.01f || std::fabs(shapeOffset_.z) > 0.01f)
    state_ |= kStateOffset;
  UpdateBoundingVolume();
}

// Refreshes a volume that is already there and never makes one; RenderBox replaces this with a fit
// to its vertices.
void RenderPrimitive::UpdateBoundingVolume() {
  if (ParticleBoundingVolume* volume = GetBoundingVolume())
    volume->SetLocalVolume(Sphere(GetBoundingCentre(), GetBoundingRadius()));
}

bool RenderPrimitive::Create(RenderKernel* kernel, const Color& colour, float sizeX, float sizeY, float sizeZ,
                             int segmentsX, int segmentsY, int segmentsZ, uint32_t flags) {
  // The material comes first because CreateChunk allocates through it. If a later step fails the
  // material stays, so a second Create on the same object returns false.
  if (!CreateMaterial(kernel, colour, flags)) return false;
  // BuildBox reads these back through GetHalfSizes, so they must be set before it runs.
  SetHalfSizes(Vector3(sizeX * 0.5f, sizeY * 0.5f, sizeZ * 0.5f));
  if (!BuildBox(kernel, colour, segmentsX, segmentsY, segmentsZ, flags)) return false;
  UpdateBoundingVolume();
  return true;
}

// Allocates a chunk through the primitive's material and stores it in chunks_. Returns null when
// there is no material, when all chunkSlots_ are taken or when the allocation fails.
GeometryChunk* RenderPrimitive::CreateChunk(uint32_t vertices, uint32_t primitives, uint32_t indices,
                                            Material::GeometryType type, const GeometryChunkCreateHint& hint) {
  Material* material = GetMaterial();
  if (!material || chunks_.Count() >= chunkSlots_) return nullptr;
  GeometryChunk* chunk = material->CreateGeometryChunk(vertices, primitives, indices, 0, type, &hint);
  if (!chunk) return nullptr;
  // Room for all slots is reserved with the first chunk.
  if (!chunks_.Capacity()) chunks_.Reallocate(chunkSlots_);
  chunks_.Append().Attach(chunk);
  // BuildBox writes no normals, so any normal channel is zeroed here instead of keeping whatever
  // the new chunk holds.
  WritableVertexItemPtr<Vector3> normals = chunk->GetVector3Ptr(kItemNormal, 0);
  if (!normals.IsNull())
    for (uint32_t v = 0; v < chunk->GetNumVertices(); ++v) normals[v] = Vector3(0.0f, 0.0f, 0.0f);
  return chunk;
}

// Lays out the vertices, checks the counts, then fills positions, indices and colours in one
// chunk. Size and count checks come before CreateChunk, so a refused box allocates no chunk.
bool RenderPrimitive::BuildBox(RenderKernel* kernel, const Color& colour, int segmentsX, int segmentsY,
                               int segmentsZ, uint32_t flags) {
  const Vector3 h = GetHalfSizes();
  // Written as negated comparisons so that NaN is refused along with zero and negative sizes.
  if (!(h.x > 0.0f) || !(h.y > 0.0f) || !(h.z > 0.0f)) return false;
  // Bounded before any arithmetic: anything larger fails the vertex limit anyway.
  const auto clampSegments = [](int s) { return s < 1 ? 1u : s > 65536 ? 65536u : uint32_t(s); };
  BoxLayout box{clampSegments(segmentsX), clampSegments(segmentsY), clampSegments(segmentsZ)};
  // The unsplit wire box ignores the requested segments and draws just the 12 edges.
  if (flags & kWireUnsplit) box = BoxLayout{1, 1, 1};
  const bool wire = (flags & (kWireUnsplit | kWire)) != 0;
  const uint64_t sx = box.sx, sy = box.sy, sz = box.sz;
  // A solid box of 1 x 1 x 1 segments has 8 vertices, 12 triangles and 36 indices; as wire it has
  // 8 vertices, 12 lines and 24 indices. At 2 x 2 x 2 the solid box has 26 vertices, 48 triangles
  // and 144 indices. The sums are 64-bit so that clamped but large segment counts cannot wrap
  // before they are tested.
  const uint64_t vertexCount = wire ? 2 * (sx + sy) * (sz + 1) : 2 * ((sx + 1) * (sy + 1) + (sx + sy) * (sz - 1));
  if (vertexCount > kMaxVertices) return false;
  const uint64_t primitiveCount = wire ? 4 * (sx + sy + sz) : 4 * (sx * sy + sx * sz + sy * sz);
  const uint64_t indexCount = wire ? 2 * primitiveCount : 3 * primitiveCount;
  if (indexCount > UINT32_MAX) return false;

  GeometryChunkCreateHint hint;
  hint.vertexUsage = 2;
  hint.indexUsage = 2;
  hint.validity = GeometryChunkCreateHint::kOptionsValid;
  hint.reserved = 0;
  // Replaces the low four option bits and keeps the high four.
  hint.options = static_cast<uint8_t>((hint.options & 0xF0) | GeometryChunkCreateHint::kVertexColours);
  hint.weights = 0;
  hint.bones = 0;
  hint.last = 1;
  GeometryChunk* chunk = CreateChunk(uint32_t(vertexCount), uint32_t(primitiveCount), uint32_t(indexCount),
                                     wire ? Material::GT_LINE_LIST : Material::GT_TRIANGLE_LIST, hint);
  if (!chunk) return false;
  WritableVertexItemPtr<Vector3> positions = chunk->GetVector3Ptr(kItemPosition, 0);
  uint16_t* indices = chunk->GetIndexArray();
  if (positions.IsNull() || !indices) return false;

  // Maps grid steps to positions from -h to +h: with h.x = 1 and 4 segments, i = 0, 1, 4 give x =
  // -1, -0.5, 1.
  const auto at = [&](uint32_t i, uint32_t j, uint32_t k) {
    return Vector3(-h.x + 2.0f * h.x * float(i) / float(box.sx), -h.y + 2.0f * h.y * float(j) / float(box.sy),
                   -h.z + 2.0f * h.z * float(k) / float(box.sz));
  };
  uint32_t n = 0;
  if (wire) {
    // Rings at every height; the outline's corners carry the vertical edges.
    const uint32_t ring = box.Ring();
    for (uint32_t k = 0; k <= box.sz; ++k)
      for (uint32_t p = 0; p < ring; ++p) {
        uint32_t i, j;
        box.Cell(p, i, j);
        positions[k * ring + p] = at(i, j, k);
      }
    // Stepping by sz visits only the bottom and top rings. Inner rings get no horizontal lines;
    // they are there to split the vertical edges.
    for (uint32_t k = 0; k <= box.sz; k += box.sz)
      for (uint32_t p = 0; p < ring; ++p) {
        indices[n++] = uint16_t(k * ring + p);
        // The modulo closes the ring by joining its last position to the first.
        indices[n++] = uint16_t(k * ring + (p + 1) % ring);
      }
    // Outline positions of (0, 0), (sx, 0), (sx, sy) and (0, sy), in the order Cell walks them.
    const uint32_t corners[4] = {0, box.sx, box.sx + box.sy, 2 * box.sx + box.sy};
    for (uint32_t c : corners)
      for (uint32_t k = 0; k < box.sz; ++k) {
        indices[n++] = uint16_t(k * ring + c);
        indices[n++] = uint16_t((k + 1) * ring + c);
      }
  } else {
    const uint32_t grid = box.Grid(), ring = box.Ring();
    for (uint32_t j = 0; j <= box.sy; ++j)
      for (uint32_t i = 0; i <= box.sx; ++i) {
        positions[i + j * (box.sx + 1)] = at(i, j, 0);
        positions[grid + i + j * (box.sx + 1)] = at(i, j, box.sz);
      }
    // Inner levels only, since the two grids already hold levels 0 and sz; with sz = 1 the loop
    // does not run.
    for (uint32_t k = 1; k < box.sz; ++k)
      for (uint32_t p = 0; p < ring; ++p) {
        uint32_t i, j;
        box.Cell(p, i, j);
        positions[2 * grid + (k - 1) * ring + p] = at(i, j, k);
      }
    // A quad from corner a, its row neighbour b, and c, d a row further: (a, c, d), (a, d, b),
    // each wound to face away from the centre.
    const auto triangle = [&](uint32_t a, uint32_t b, uint32_t c) {
      if (!Outward(positions[a], positions[b], positions[c])) std::swap(b, c);
      indices[n++] = uint16_t(a);
      indices[n++] = uint16_t(b);
      indices[n++] = uint16_t(c);
    };
    const auto quad = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
      triangle(a, c, d);
      triangle(a, d, b);
    };
    for (uint32_t base : {0u, grid})
      for (uint32_t j = 0; j < box.sy; ++j)
        for (uint32_t i = 0; i < box.sx; ++i) {
          // w is the length of a grid row, so a + w is the same column one row further.
          const uint32_t a = base + i + j * (box.sx + 1), w = box.sx + 1;
          quad(a, a + 1, a + w, a + w + 1);
        }
    for (uint32_t k = 0; k < box.sz; ++k)
      for (uint32_t p = 0; p < ring; ++p)
        quad(box.SolidOutline(k, p), box.SolidOutline(k, p + 1), box.SolidOutline(k + 1, p),
             box.SolidOutline(k + 1, p + 1));
  }
  WritableVertexItemPtr<uint32_t> colours = chunk->GetDWordPtr(kItemColour, 0);
  if (!colours.IsNull()) {
    const uint32_t packed = Display::PackColor(colour);
    for (uint32_t v = 0; v < chunk->GetNumVertices(); ++v) colours[v] = packed;
  }
  Display* display = kernel ? kernel->GetDisplay() : nullptr;
  // Done last, when positions, indices and colours are all written. Without a display this step is
  // skipped and the build still succeeds.
  if (display) chunk->CreateStaticBuffers(display, true);
  return true;
}

void RenderPrimitive::Cull(ViewPoint& viewPoint, const Matrix4& parentMatrix) {
  if (Material* material = GetMaterial()) material->Activate(1.0f);
  viewPoint.Add(this, parentMatrix);
}

// Changes the caller's matrix in place whenever a shape bit is set, even if there turns out to be
// no material to draw with.
void RenderPrimitive::Render(Display* display, ViewPort& viewPort, Matrix4& matrix) {
  if (state_ & (kStateRotated | kStateOffset | kStateScaled)) {
    Matrix4 shape;
    shape.SetIdentity();
    if (state_ & kStateRotated) shapeOrientation_.ToMatrix4(shape, false);
    const float s[3] = {shapeScale_.x, shapeScale_.y, shapeScale_.z};
    // Scaling whole rows applies the scale along the shape's own axes before its rotation: scale
    // (2, 1, 1) doubles m[0], m[1] and m[2]. It must come after ToMatrix4 has written the rotation
    // and before the offset goes into the last row.
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) shape.m[r * 4 + c] *= s[r];
    shape.m[12] = shapeOffset_.x;
    shape.m[13] = shapeOffset_.y;
    shape.m[14] = shapeOffset_.z;
    matrix *= shape;
  }
  Material* material = GetMaterial();
  if (!material) return;
  const Material::LightArray noLights;
  for (uint32_t i = 0; i < chunks_.Count(); ++i)
    material->CacheChunk(display, &viewPort, GetChunk(i), &noLights, &matrix);
}

// Chunk 0 can speak for the others because SetOpacity gives them all the same value.
float RenderPrimitive::GetOpacity() const { return chunks_.Count() ? GetChunk(0)->GetOpacity() : 1.0f; }

void RenderPrimitive::SetOpacity(float opacity) {
  Display* display = kernel_ ? kernel_->GetDisplay() : nullptr;
  // Set on the chunks and not on the material, which other primitives of the same colour share.
  for (uint32_t i = 0; i < chunks_.Count(); ++i) GetChunk(i)->SetOpacity(display, opacity);
  ViewPortParticle::SetOpacity(opacity);
}

}  // namespace Brov
