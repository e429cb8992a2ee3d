/*
 * Implements the parts of a mesh chunk that do not depend on the vertex layout: counts, flags, the
 * 16-bit index array, face normals, named properties and the bones' matrices. Vertex data is
 * reached through calls such as GetVertexData and GetVector3Ptr that derived chunks answer; the
 * base GetDWordPtr gives a null accessor, on which the colour methods return early. InitInstance
 * hands the arrays to another chunk by reference count, and DuplicateIndexArray gives a chunk its
 * own indices again. SetOpacity, ResetToAmbient and AppendChunk mark changed data dirty, which the
 * drawing code hands to the display.
 */
#include "brov/gfx/GeometryChunk.h"

#include <cstring>
#include <vector>

#include "brov/base/Log.h"
#include "brov/base/LogClient.h"
#include "brov/gfx/Display.h"
#include "brov/gfx/DisplayLight.h"
#include "brov/gfx/Material.h"
#include "brov/gfx/StaticBuffer.h"
#include "brov/gfx/VertexType.h"

namespace Brov {

namespace {

LogClient* ChunkLog() {
  static LogClient* log = Log::GetClient("Geometry");
  return log;
}

// The display primitive of the low five flag bits.
constexpr DPrimitive kPrimitiveTable[32] = {
    DPRIM_POINT_LIST, DPRIM_LINE_LIST,      DPRIM_LINE_STRIP, DPRIM_POINT_LIST, DPRIM_TRIANGLE_LIST,
    DPRIM_POINT_LIST, DPRIM_POINT_LIST,     DPRIM_POINT_LIST, DPRIM_TRIANGLE_STRIP, DPRIM_POINT_LIST,
    DPRIM_POINT_LIST, DPRIM_POINT_LIST,     DPRIM_POINT_LIST, DPRIM_POINT_LIST, DPRIM_POINT_LIST,
    DPRIM_POINT_LIST, DPRIM_TRIANGLE_FAN,   DPRIM_POINT_LIST, DPRIM_POINT_LIST, DPRIM_POINT_LIST,
    DPRIM_POINT_LIST, DPRIM_POINT_LIST,     DPRIM_POINT_LIST, DPRIM_POINT_LIST, DPRIM_POINT_LIST,
    DPRIM_POINT_LIST, DPRIM_POINT_LIST,     DPRIM_POINT_LIST, DPRIM_POINT_LIST, DPRIM_POINT_LIST,
    DPRIM_POINT_LIST, DPRIM_POINT_LIST,
};

// One vertex of the debug overlays: position and packed colour, 16 bytes.
struct DebugVertex {
  float x, y, z;
  uint32_t colour;
};
// The vector's storage goes to the display as raw vertices, so the layout must have no padding:
// three floats and one uint32_t, 12 + 4 bytes.
static_assert(sizeof(DebugVertex) == 16);

void AddSegment(std::vector<DebugVertex>& out, const Vector3& from, const Vector3& to, uint32_t colour) {
  out.push_back(DebugVertex{from.x, from.y, from.z, colour});
  out.push_back(DebugVertex{to.x, to.y, to.z, colour});
}

void DrawLines(Display* display, const std::vector<DebugVertex>& lines) {
  if (lines.empty()) return;
  const uint32_t count = static_cast<uint32_t>(lines.size());
  // Two vertices make a line, so a triangle's 6 vertices count as 3 primitives.
  display->DrawUserPrimitives(DUSERVERTEX_POSITION_COLOR, DPRIM_LINE_LIST, count / 2, lines.data(), count);
}

}  // namespace

GeometryChunk::GeometryChunk() = default;

GeometryChunk::GeometryChunk(uint32_t vertexCount, uint32_t primitiveCount, uint32_t indexCount,
                             uint32_t faceNormalCount, uint32_t flags)
    : flags_(flags),
      vertexCount_(vertexCount),
      maxVertexCount_(vertexCount),
      primitiveCount_(primitiveCount),
      indexCount_(indexCount),
      faceNormalCount_(faceNormalCount) {
  if (indexCount) AllocateBlock(indices_, indexCount);
  if (faceNormalCount) AllocateBlock(faceNormals_, faceNormalCount);
}

GeometryChunk::~GeometryChunk() {
  if (reservedObject_) reservedObject_->Release();
  ResetMatrixArray();
}

int32_t GeometryChunk::BlockReferences(const void* items) {
  if (!items) return 0;
  using Head = AutoReferenceArray<uint8_t>::Head;
  // The head lies directly in front of the first item, so items must be the start of such a block;
  // the count is read through the uint8_t head whatever the real item type.
  return (reinterpret_cast<const Head*>(items) - 1)->referenceCount;
}

// Flag values 1, 2, 4, 8 and 16 under the mask select line list, line strip, triangle list,
// triangle strip and triangle fan; 0 or a mix such as 3 gives a point list.
DPrimitive GeometryChunk::GetDisplayPrimitive() const { return kPrimitiveTable[flags_ & kPrimitiveMask]; }

float GeometryChunk::GetSizeScalar() const {
  float scale;
  // reservedA_ carries the float's bit pattern; memcpy moves it without a numeric conversion or an
  // aliasing breach, and InitInstance passes it on with the field.
  std::memcpy(&scale, &reservedA_, sizeof scale);
  return scale;
}

void GeometryChunk::SetSizeScalar(float scale) { std::memcpy(&reservedA_, &scale, sizeof scale); }

// ---- Properties

bool GeometryChunk::HasChunkProperty(const PString& name) const {
  float ignored;
  return GetChunkProperty(name, ignored);
}

bool GeometryChunk::GetChunkProperty(const PString& name, float& value) const {
  for (auto it = properties_.Begin(); it != properties_.End(); ++it) {
    // Names are compared by node, not by text; value is left untouched when none matches.
    if (it->name.GetNode() == name.GetNode()) {
      value = it->value;
      return true;
    }
  }
  return false;
}

bool GeometryChunk::AddChunkProperty(const PString& name) {
  if (HasChunkProperty(name)) return false;
  // Starts at 0; SetChunkProperty changes only properties already added.
  properties_.Add(Property{name, 0.0f});
  return true;
}

bool GeometryChunk::SetChunkProperty(const PString& name, float value) {
  for (auto it = properties_.Begin(); it != properties_.End(); ++it) {
    if (it->name.GetNode() == name.GetNode()) {
      it->value = value;
      return true;
    }
  }
  return false;
}

// ---- Influence matrices

int GeometryChunk::AddInfluenceMatrix(int bone) {
  // One record for each bone: adding bones 7, 3, 7 returns 0, 1, 0.
  for (uint32_t i = 0; i < influences_.Count(); ++i)
    if (influences_[i]->bone == bone) return static_cast<int>(i);
  // The matrix stays null until AssignInfluenceMatrix supplies it.
  InfluenceMatrix* record = new InfluenceMatrix{nullptr, bone};
  influences_.Add(record);
  return static_cast<int>(influences_.Count() - 1);
}

bool GeometryChunk::AssignInfluenceMatrix(int bone, const Matrix4* matrix) {
  for (uint32_t i = 0; i < influences_.Count(); ++i) {
    if (influences_[i]->bone == bone) {
      // Only the pointer is stored, so the matrix must outlive its use by this chunk.
      influences_[i]->matrix = matrix;
      return true;
    }
  }
  return false;
}

void GeometryChunk::ResetMatrixArray() {
  for (uint32_t i = 0; i < influences_.Count(); ++i) delete influences_[i];
  influences_.Clear();
}

// ---- Instances and arrays

void GeometryChunk::InitInstance(GeometryChunk& instance) const {
  instance.reservedA_ = reservedA_;
  instance.reservedB_ = reservedB_;
  instance.opacity_ = opacity_;
  instance.flags_ = flags_;
  // The new reference is taken before the old one is released, in case both chunks already hold
  // the same object.
  if (reservedObject_) reservedObject_->AddReference();
  if (instance.reservedObject_) instance.reservedObject_->Release();
  instance.reservedObject_ = reservedObject_;
  instance.vertexCount_ = vertexCount_;
  instance.maxVertexCount_ = maxVertexCount_;
  instance.primitiveCount_ = primitiveCount_;
  instance.indexCount_ = indexCount_;
  instance.faceNormalCount_ = faceNormalCount_;
  instance.indices_ = indices_;
  instance.faceNormals_ = faceNormals_;
  instance.neighbors_ = neighbors_;
  // Only the bones go over: records newly made in the instance have a null matrix and need their
  // own AssignInfluenceMatrix call.
  for (uint32_t i = 0; i < influences_.Count(); ++i) instance.AddInfluenceMatrix(influences_[i]->bone);
}

void GeometryChunk::SetVertexType(Display* display, VertexTypeID id, int pass) {
  if (!display) return;
  SetVertexType(display->GetVertexType(id), pass);
}

void GeometryChunk::DuplicateUnsharedArrays(Display* display) {
  for (int p = 0; p < GetNumPasses(); ++p)
    for (int s = 0; s < GetNumStreams(); ++s)
      if (!GetVertexDataShared(p, s)) DuplicateVertexArray(display, p, s);
}

void GeometryChunk::DuplicateIndexArray(Display* /*display*/) {
  if (!indices_.Items()) return;
  const uint32_t n = indices_.Count();
  AutoReferenceArray<uint16_t> copy;
  AllocateBlock(copy, n);
  if (n) std::memcpy(copy.Items(), indices_.Items(), size_t(n) * sizeof(uint16_t));
  // Swapped in after the copy, so other chunks on the old block no longer see this one's index
  // changes.
  indices_ = copy;
}

// The base stores no vertices; a chunk that does overrides this, and AppendChunk relies on it to
// make the room.
void GeometryChunk::ResizeVertexArray(Display* /*display*/, uint32_t /*count*/, int /*pass*/, int /*stream*/) {}

void GeometryChunk::ResizeIndexArray(Display* display, uint32_t count) {
  AutoReferenceArray<uint16_t> grown;
  AllocateBlock(grown, count);
  // Copies no more than the new size, the old count and the old block all allow: from 6 indices to
  // 9 keeps 6, to 3 keeps 3.
  uint32_t keep = count < indexCount_ ? count : indexCount_;
  if (keep > indices_.Count()) keep = indices_.Count();
  if (keep) std::memcpy(grown.Items(), indices_.Items(), size_t(keep) * sizeof(uint16_t));
  indices_ = grown;
  indexCount_ = count;
  // A static buffer made for the old array no longer fits, so it is let go and built anew.
  if (GetStaticIndexBuffer(0)) {
    SetStaticIndexBuffer(nullptr, 0);
    CreateStaticBuffers(display, false);
  }
}

void GeometryChunk::AppendChunk(Display* display, const GeometryChunk& other) {
  const uint32_t v = vertexCount_;
  const uint32_t w = other.vertexCount_;
  // Raw vertex bytes are copied, so type and stride must agree, and the total is capped because
  // indices have 16 bits; the sum is taken in 64 bits so that it cannot wrap.
  if (other.GetVertexTypeID(0) != GetVertexTypeID(0) || other.GetVertexSize(0) != GetVertexSize(0) ||
      uint64_t(v) + w > kMaxIndexedVertices) {
    if (ChunkLog()->IsEnabled(2)) {
      ChunkLog()->OutputStringAt(2, "Chunk append refused: layouts %d and %d, %u + %u vertices",
                                 GetVertexTypeID(0), other.GetVertexTypeID(0), v, w);
    }
    return;
  }
  // Read the other's counts first: it may be this chunk.
  const uint32_t j = other.indexCount_;
  const uint32_t otherPrimitives = other.primitiveCount_;
  const uint32_t g = other.faceNormalCount_;
  const AutoReferenceArray<Vector3> otherNormals = other.faceNormals_;
  // This second reference keeps the old index block alive when other is this chunk and
  // ResizeIndexArray replaces indices_.
  const AutoReferenceArray<uint16_t> otherIndices = other.indices_;

  for (int p = 0; p < GetNumPasses(); ++p) {
    for (int s = 0; s < GetNumStreams(); ++s) {
      ResizeVertexArray(display, v + w, p, s);
      const uint32_t stride = GetVertexSize(s);
      unsigned char* to = static_cast<unsigned char*>(GetVertexData(p, s));
      const unsigned char* from = static_cast<const unsigned char*>(other.GetVertexData(p, s));
      // v is the count from before the resize, so the new vertices follow the old ones: at v = 100
      // and a stride of 24 they start at byte 2400.
      if (w && to && from) std::memmove(to + size_t(v) * stride, from, size_t(w) * stride);
      SetVertexDataDirty(true, p, s);
    }
  }

  const uint32_t i = indexCount_;
  ResizeIndexArray(display, i + j);
  uint16_t* indices = indices_.Items();
  const uint16_t* source = otherIndices.Items();
  const uint32_t available = otherIndices.Count() < j ? otherIndices.Count() : j;
  // Indices are rebased past the old vertices: with v = 4 the other's 0, 1, 2 become 4, 5, 6.
  for (uint32_t k = 0; k < available; ++k) indices[i + k] = static_cast<uint16_t>(source[k] + v);
  SetIndexDataDirty(true);

  primitiveCount_ += otherPrimitives;

  const uint32_t f = faceNormalCount_;
  if (f + g) {
    AutoReferenceArray<Vector3> normals;
    AllocateBlock(normals, f + g);
    const uint32_t keep = f < faceNormals_.Count() ? f : faceNormals_.Count();
    if (keep) std::memcpy(normals.Items(), faceNormals_.Items(), size_t(keep) * sizeof(Vector3));
    const uint32_t add = g < otherNormals.Count() ? g : otherNormals.Count();
    // Written at f even when fewer than f normals were there to keep, so that the other's normals
    // stay lined up with its triangles.
    if (add) std::memcpy(normals.Items() + f, otherNormals.Items(), size_t(add) * sizeof(Vector3));
    faceNormals_ = normals;
    faceNormalCount_ = f + g;
  }
}

// ---- Item accessors the base answers

ConstVertexItemPtr<uint32_t> GeometryChunk::GetDWordPtr(int /*item*/, int /*pass*/) const {
  return ConstVertexItemPtr<uint32_t>(4, nullptr);
}

WritableVertexItemPtr<uint32_t> GeometryChunk::GetDWordPtr(int /*item*/, int /*pass*/) {
  return WritableVertexItemPtr<uint32_t>(4, nullptr);
}

// ---- Colours and lighting

void GeometryChunk::SetOpacity(Display* /*display*/, float opacity) {
  // Kept even when there are no vertex colours to change.
  opacity_ = opacity;
  WritableVertexItemPtr<uint32_t> colours = GetDWordPtr(VIT_COLOR0, 0);
  if (colours.IsNull()) return;
  // Packing full alpha alone yields the alpha bits wherever PackColor puts them; were they the top
  // byte, 0x80112233 at opacity 1 would become 0xFF112233.
  const uint32_t mask = Display::PackColor(Color(0.0f, 0.0f, 0.0f, 1.0f));
  const uint32_t bits = Display::PackColor(Color(0.0f, 0.0f, 0.0f, opacity));
  for (uint32_t v = 0; v < vertexCount_; ++v) colours[v] = (colours[v] & ~mask) | bits;
  SetVertexDataDirty(true, 0, GetItemStream(VIT_COLOR0, 0));
}

void GeometryChunk::UpdateLighting(Display* display, const DisplayLight& light, const Material* material,
                                   const Matrix4& first, const Matrix4& second) {
  // Only chunks flagged for processor lighting are lit here, and the batch call needs positions,
  // normals and colours together.
  if (!(flags_ & kProcessorLighting) || vertexCount_ == 0) return;
  WritableVertexItemPtr<Vector3> positions = GetVector3Ptr(VIT_POSITION, 0);
  WritableVertexItemPtr<Vector3> normals = GetVector3Ptr(VIT_NORMAL, 0);
  WritableVertexItemPtr<uint32_t> colours = GetDWordPtr(VIT_COLOR0, 0);
  if (positions.IsNull() || normals.IsNull() || colours.IsNull()) return;
  light.BatchCalculateDiffuse(display, static_cast<int>(vertexCount_), positions, normals, colours, first, second,
                              material);
}

void GeometryChunk::ResetToAmbient(Display* /*display*/, const Material* material, const Color& ambient) {
  if (!(flags_ & kProcessorLighting) || !material) return;
  WritableVertexItemPtr<uint32_t> colours = GetDWordPtr(VIT_COLOR0, 0);
  if (colours.IsNull()) return;
  const DisplayMaterial& m = material->GetDisplayMaterial();
  // Emissive plus reflected ambient: 0.1 + 0.5 * 0.4 gives 0.3 for a channel.
  const Color c(m.emissive.r + m.ambient.r * ambient.r, m.emissive.g + m.ambient.g * ambient.g,
                m.emissive.b + m.ambient.b * ambient.b, m.emissive.a);
  // Masks out alpha, so that the value SetOpacity wrote survives and m.emissive.a has no effect.
  const uint32_t mask = Display::PackColor(Color(1.0f, 1.0f, 1.0f, 0.0f));
  const uint32_t rgb = Display::PackColor(c) & mask;
  for (uint32_t v = 0; v < vertexCount_; ++v) colours[v] = (colours[v] & ~mask) | rgb;
  SetVertexDataDirty(true, 0, GetItemStream(VIT_COLOR0, 0));
}

// ---- Debug overlays

void GeometryChunk::RenderDebug(Display* display) const {
  if (!display) return;
  const DisplayDebugSettings& settings = display->GetDebugSettings();
  if (settings.overlayMask == 0 && !settings.firstSwitch && !settings.secondSwitch) return;

  // Lines are drawn unlit and without fog; both are put back afterwards.
  const bool lightingBefore = display->GetState().lightingOn;
  display->SetLightingMode(false);
  const DFogMode fogBefore = display->GetFogMode();
  display->SetFogMode(DFOG_OFF);

  const float length = settings.length;
  const bool triangleList = GetDisplayPrimitive() == DPRIM_TRIANGLE_LIST;
  const ConstVertexItemPtr<Vector3> positions = GetVector3Ptr(VIT_POSITION, 0);
  const uint16_t* indices = indices_.Items();
  // The smaller of the stated count and the real block size bounds the index reads below.
  const uint32_t indexLimit = indices ? (indexCount_ < indices_.Count() ? indexCount_ : indices_.Count()) : 0;
  // The corners of triangle t, false when its indices lie outside the arrays (mesh files
  // supply them).
  auto corners = [&](uint32_t t, Vector3 (&p)[3]) {
    // Triangle 1 reads indices 3 to 5 and needs a limit of at least 6; 64 bits keep t * 3 from
    // wrapping.
    if (uint64_t(t) * 3 + 3 > indexLimit) return false;
    for (int k = 0; k < 3; ++k) {
      const uint16_t index = indices[t * 3 + k];
      if (index >= vertexCount_) return false;
      p[k] = positions[index];
    }
    return true;
  };

  std::vector<DebugVertex> lines;
  // The overlayMask bits combine, so 5 draws edges and face normals. Both need a triangle list,
  // where three indices in a row form one triangle.
  if ((settings.overlayMask & 1) && triangleList && primitiveCount_ > 0 && !positions.IsNull()) {
    const uint32_t colour = Display::PackColor(Color(0.8f, 0.8f, 0.8f, 1.0f));
    for (uint32_t t = 0; t < primitiveCount_; ++t) {
      Vector3 p[3];
      if (!corners(t, p)) continue;
      AddSegment(lines, p[0], p[1], colour);
      AddSegment(lines, p[1], p[2], colour);
      AddSegment(lines, p[2], p[0], colour);
    }
    DrawLines(display, lines);
  }
  // Vertex normals need no indices, so they are drawn whatever the primitive type; each line is
  // the stored normal scaled by length.
  if (settings.overlayMask & 2) {
    const ConstVertexItemPtr<Vector3> normals = GetVector3Ptr(VIT_NORMAL, 0);
    if (vertexCount_ > 0 && !positions.IsNull() && !normals.IsNull()) {
      lines.clear();
      const uint32_t colour = Display::PackColor(Color(0.4f, 0.4f, 1.0f, 1.0f));
      for (uint32_t v = 0; v < vertexCount_; ++v) AddSegment(lines, positions[v], positions[v] + normals[v] * length, colour);
      DrawLines(display, lines);
    }
  }
  const Vector3* faceNormals = faceNormals_.Items();
  if ((settings.overlayMask & 4) && triangleList && faceNormalCount_ > 0 && faceNormals && !positions.IsNull()) {
    lines.clear();
    const uint32_t colour = Display::PackColor(Color(0.6f, 0.6f, 0.6f, 1.0f));
    uint32_t n = faceNormalCount_ < primitiveCount_ ? faceNormalCount_ : primitiveCount_;
    if (n > faceNormals_.Count()) n = faceNormals_.Count();
    for (uint32_t t = 0; t < n; ++t) {
      Vector3 p[3];
      if (!corners(t, p)) continue;
      const Vector3 centre = (p[0] + p[1] + p[2]) * (1.0f / 3.0f);
      AddSegment(lines, centre, centre + faceNormals[t] * length, colour);
    }
    DrawLines(display, lines);
  }
  if (settings.overlayMask & 8) {
    lines.clear();
    // The axes reach 50 times as far as a unit normal's line, 5 units at a length of 0.1; the
    // positive halves are bright, the negative ones dark.
    const float reach = 50.0f * length;
    const Vector3 origin(0.0f, 0.0f, 0.0f);
    AddSegment(lines, origin, Vector3(reach, 0.0f, 0.0f), Display::PackColor(Color(1.0f, 0.0f, 0.0f, 1.0f)));
    AddSegment(lines, origin, Vector3(-reach, 0.0f, 0.0f), Display::PackColor(Color(0.2f, 0.0f, 0.0f, 1.0f)));
    AddSegment(lines, origin, Vector3(0.0f, reach, 0.0f), Display::PackColor(Color(0.0f, 1.0f, 0.0f, 1.0f)));
    AddSegment(lines, origin, Vector3(0.0f, -reach, 0.0f), Display::PackColor(Color(0.0f, 0.2f, 0.0f, 1.0f)));
    AddSegment(lines, origin, Vector3(0.0f, 0.0f, reach), Display::PackColor(Color(0.0f, 0.0f, 1.0f, 1.0f)));
    AddSegment(lines, origin, Vector3(0.0f, 0.0f, -reach), Display::PackColor(Color(0.0f, 0.0f, 0.2f, 1.0f)));
    DrawLines(display, lines);
  }

  if (display->GetState().lightingOn != lightingBefore) display->SetLightingMode(lightingBefore);
  display->SetFogMode(fogBefore);
}

}  // namespace Brov
