// Moving vertex data between chunks and into a chunk: interpolation of new vertices from
// vertices of a source chunk (edge and triangle splits, blends), copying runs of vertices and
// loading vertex data stored with another layout. Written once for every layout: items are
// reached through the item accessors and described by the vertex types.
#include <cmath>
#include <cstring>
#include <vector>

#include "brov/gfx/GeometryChunk.h"
#include "brov/gfx/VertexType.h"

namespace Brov {

namespace {

Vector3 Cross(const Vector3& a, const Vector3& b) {
  return Vector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
// Compares exactly, without a tolerance: it is meant for points that are copies of an end, not for
// points close to one.
bool Same(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// Where p lies between a and b, by distance: exactly 0 on a, 1 on b, 0 when a and b coincide.
float EdgeParameter(const Vector3& p, const Vector3& a, const Vector3& b) {
  // Testing the ends first keeps rounding in the lengths away from the results 0 and 1.
  if (Same(p, a)) return 0.0f;
  if (Same(p, b)) return 1.0f;
  const float edge = (b - a).Length();
  if (edge == 0.0f) return 0.0f;
  // With a at 0, b at 4 and p at 1 on one axis this gives 0.25. The result is not clamped, so p at
  // 6 gives 1.5.
  return (p - a).Length() / edge;
}

// One item as both chunks hold it: raw strided arrays and how to combine them.
struct ItemArrays {
  // Both pointers address the item within vertex 0; vertex i lies i strides further on.
  const unsigned char* from;
  uint32_t fromStride;
  unsigned char* to;
  uint32_t toStride;
  uint32_t floats;  // 1 to 4 float components, or 0 for one packed 32-bit value
};

// Combines up to three source values with weights into one destination value. Packed values
// are combined byte by byte (each truncated and clamped), so channels never carry into each
// other and a weight of exactly 1 reproduces its source.
void Combine(const ItemArrays& item, const uint32_t* corners, const float* weights, uint32_t n, uint32_t destination) {
  if (item.floats) {
    // The sum is built in a local and stored last, so the destination may itself be one of the
    // corners.
    float out[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (uint32_t k = 0; k < n; ++k) {
      float in[4];
      // Copying bytes instead of reading through a float pointer puts no alignment demand on the
      // item.
      std::memcpy(in, item.from + size_t(corners[k]) * item.fromStride, item.floats * sizeof(float));
      for (uint32_t c = 0; c < item.floats; ++c) out[c] += in[c] * weights[k];
    }
    std::memcpy(item.to + size_t(destination) * item.toStride, out, item.floats * sizeof(float));
    return;
  }
  float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  for (uint32_t k = 0; k < n; ++k) {
    uint32_t in;
    std::memcpy(&in, item.from + size_t(corners[k]) * item.fromStride, sizeof in);
    for (int byte = 0; byte < 4; ++byte) sum[byte] += float((in >> (8 * byte)) & 0xFFu) * weights[k];
  }
  uint32_t out = 0;
  for (int byte = 0; byte < 4; ++byte) {
    const float s = sum[byte];
    // Bytes 10 and 15 at half weight each add up to 12.5 and are stored as 12. The range is
    // limited before the cast because converting an out-of-range float to an integer is undefined;
    // a NaN fails both comparisons and becomes 0.
    const uint32_t value = s >= 255.0f ? 255u : (s > 0.0f ? static_cast<uint32_t>(s) : 0u);
    out |= value << (8 * byte);
  }
  std::memcpy(item.to + size_t(destination) * item.toStride, &out, sizeof out);
}

// Copies one item of count vertices between strided arrays. The item sizes that occur (one to
// four 32-bit components) get a fixed-size copy the compiler turns into plain moves.
template <size_t N>
void StridedCopyOf(unsigned char* to, size_t toStride, const unsigned char* from, size_t fromStride, uint32_t count) {
  for (uint32_t v = 0; v < count; ++v, to += toStride, from += fromStride) std::memmove(to, from, N);
}

void StridedCopy(unsigned char* to, size_t toStride, const unsigned char* from, size_t fromStride, size_t bytes,
                 uint32_t count) {
  // The byte count only selects a faster loop; sizes not listed take the general one with the same
  // result.
  switch (bytes) {
    case 4: return StridedCopyOf<4>(to, toStride, from, fromStride, count);
    case 8: return StridedCopyOf<8>(to, toStride, from, fromStride, count);
    case 12: return StridedCopyOf<12>(to, toStride, from, fromStride, count);
    case 16: return StridedCopyOf<16>(to, toStride, from, fromStride, count);
    default:
      for (uint32_t v = 0; v < count; ++v, to += toStride, from += fromStride) std::memmove(to, from, bytes);
  }
}

}  // namespace

// Calls f(ItemArrays) for every listed item both chunks hold alike.
template <class F>
void GeometryChunk::ForEachItem(const GeometryChunk* source, const VertexItemList& items, int pass, const F& f) {
  // With no source, or no vertex type on either side, f is not called and the caller is not told.
  if (!source) return;
  const VertexType* fromType = source->GetVertexType(pass);
  const VertexType* toType = GetVertexType(pass);
  if (!fromType || !toType) return;
  for (auto it = items.Begin(); it != items.End(); ++it) {
    const int type = *it;
    if (source->GetItemOffset(type, pass) == -1 || GetItemOffset(type, pass) == -1) continue;
    const VertexType::Item* a = fromType->FindItem(static_cast<VertexItemType>(type));
    const VertexType::Item* b = toType->FindItem(static_cast<VertexItemType>(type));
    // Nothing is converted: an item whose data type or component count differs is skipped, and the
    // destination keeps its old values for it.
    if (!a || !b || a->dataType != b->dataType || a->components != b->components) continue;
    ItemArrays arrays{};
    const void* from = nullptr;
    void* to = nullptr;
    // The component count chooses the getter, for example 3 the Vector3 one. Just its address and
    // stride are used afterwards, so f works on plain bytes and needs no knowledge of the vector
    // types.
    if (a->dataType == DVIDT_FLOAT && a->components >= 1 && a->components <= 4) {
      arrays.floats = a->components;
      switch (a->components) {
        case 1: {
          auto s = source->GetFloatPtr(type, 0);
          auto d = GetFloatPtr(type, 0);
          from = s.GetAddress(), arrays.fromStride = s.GetStride(), to = d.GetAddress(), arrays.toStride = d.GetStride();
          break;
        }
        case 2: {
          auto s = source->GetVector2Ptr(type, 0);
          auto d = GetVector2Ptr(type, 0);
          from = s.GetAddress(), arrays.fromStride = s.GetStride(), to = d.GetAddress(), arrays.toStride = d.GetStride();
          break;
        }
        case 3: {
          auto s = source->GetVector3Ptr(type, 0);
          auto d = GetVector3Ptr(type, 0);
          from = s.GetAddress(), arrays.fromStride = s.GetStride(), to = d.GetAddress(), arrays.toStride = d.GetStride();
          break;
        }
        default: {
          auto s = source->GetFloat4Ptr(type, 0);
          auto d = GetFloat4Ptr(type, 0);
          from = s.GetAddress(), arrays.fromStride = s.GetStride(), to = d.GetAddress(), arrays.toStride = d.GetStride();
          break;
        }
      }
    } else if (a->dataType == DVIDT_UBYTE4 && a->components == 1) {
      // arrays.floats stays 0 from the initialization above, which tells Combine and CopyChunkData
      // that this is a packed 32-bit value.
      auto s = source->GetDWordPtr(type, 0);
      auto d = GetDWordPtr(type, 0);
      from = s.GetAddress(), arrays.fromStride = s.GetStride(), to = d.GetAddress(), arrays.toStride = d.GetStride();
    } else {
      continue;
    }
    // The getters give a null address when a chunk has no vertex array.
    if (!from || !to) continue;
    arrays.from = static_cast<const unsigned char*>(from);
    arrays.to = static_cast<unsigned char*>(to);
    f(arrays);
  }
}

// Shared path of the interpolation methods: writes count consecutive vertices starting at first,
// each a blend of the same corners with its own weights. weightOf receives i counted from 0, not
// from first, and runs again for every item, so it must give the same weights each time. At most
// three corners fit into w. Corner indices and the destination range are for the caller to keep
// within the chunks.
template <class W>
void GeometryChunk::TransferWeighted(const GeometryChunk* source, uint32_t first, uint32_t count,
                                     const VertexItemList& items, const uint32_t* corners, uint32_t cornerCount,
                                     const W& weightOf) {
  ForEachItem(source, items, 0, [&](const ItemArrays& item) {
    float w[3];
    for (uint32_t i = 0; i < count; ++i) {
      weightOf(i, w);
      Combine(item, corners, w, cornerCount, first + i);
    }
  });
  // Reached even if no item was transferred, so the data is marked dirty in that case too.
  SetVertexDataDirty(true, 0, -2);
}

void GeometryChunk::InterpolateChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, uint32_t destination,
                                         const Vector3& point, const VertexItemList& items, int /*pass*/) {
  float t = 0.0f;
  if (source) {
    const ConstVertexItemPtr<Vector3> positions = source->GetVector3Ptr(VIT_POSITION, 0);
    if (!positions.IsNull()) t = EdgeParameter(point, positions[a], positions[b]);
  }
  const uint32_t corners[2] = {a, b};
  // (1 - t) A + t B rather than A + (B - A) t: both ends are then reproduced exactly.
  TransferWeighted(source, destination, 1, items, corners, 2, [t](uint32_t, float* w) {
    w[0] = 1.0f - t;
    w[1] = t;
  });
}

// Blends three corners with one weight triple per vertex: weights[i] belongs to vertex first + i,
// and x, y and z scale a, b and c. The weights are used as given and not normalized; (1, 0, 0)
// reproduces a.
void GeometryChunk::InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, uint32_t c,
                                            const Vector3* weights, uint32_t first, uint32_t count,
                                            const VertexItemList& items, int /*pass*/) {
  const uint32_t corners[3] = {a, b, c};
  TransferWeighted(source, first, count, items, corners, 3, [weights](uint32_t i, float* w) {
    w[0] = weights[i].x;
    w[1] = weights[i].y;
    w[2] = weights[i].z;
  });
}

// Covers the whole chunk, so weights must have vertexCount_ entries.
void GeometryChunk::InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, uint32_t c,
                                            const Vector3* weights, const VertexItemList& items, int pass) {
  InterpolateAllChunkData(source, a, b, c, weights, 0, vertexCount_, items, pass);
}

// Derives the weights from this chunk's own positions, measured against the source triangle, so
// the positions must be set before the call. If either chunk has no positions, the vertices are
// left as they are.
void GeometryChunk::InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b, uint32_t c,
                                            const VertexItemList& items, int pass) {
  const ConstVertexItemPtr<Vector3> from = source ? source->GetVector3Ptr(VIT_POSITION, 0)
                                                  : ConstVertexItemPtr<Vector3>();
  const WritableVertexItemPtr<Vector3> own = GetVector3Ptr(VIT_POSITION, 0);
  if (from.IsNull() || own.IsNull()) {
    SetVertexDataDirty(true, 0, -2);
    return;
  }
  // Copies, so that writing positions in the loop cannot change the triangle being measured
  // against.
  const Vector3 pa = from[a], pb = from[b], pc = from[c];
  // The cross product of two edges is normal to the triangle and becomes zero when the corners
  // coincide or lie on one line.
  Vector3 n = Cross(pa - pb, pb - pc);
  if (n.x == 0.0f && n.y == 0.0f && n.z == 0.0f) {
    SetVertexDataDirty(true, 0, -2);
    return;  // a degenerate triangle gives no weights: the vertices stay as they are
  }
  n.Normalize();
  const Vector3 e1 = pb - pa;
  const Vector3 e2 = pc - pa;
  const Vector3 q = Cross(n, e2);
  // det comes out as minus twice the triangle's area, whichever way the corners wind. It is the
  // common divisor for u and v, hence the test for values near 0 before dividing.
  const float det = Dot(e1, q);
  for (uint32_t i = 0; i < vertexCount_; ++i) {
    Vector3 w(0.0f, 0.0f, 0.0f);
    if (!(det > -0.000001f && det < 0.000001f)) {
      // u and v are the shares of b and c, and a gets the rest. For corners (0,0,0), (1,0,0),
      // (0,1,0) and a vertex at (0.25,0.5,0), det is -1, u is 0.25 and v is 0.5, so the weights
      // are (0.25, 0.25, 0.5). A distance from the plane along the normal does not affect them.
      const Vector3 d = own[i] - pa;
      const float u = Dot(d, q) / det;
      const float v = Dot(n, Cross(d, e1)) / det;
      w = Vector3(1.0f - u - v, u, v);
    }
    // One vertex per call, since w holds a single triple that is read at index 0. The vertex's own
    // position has been read by then and may be overwritten.
    InterpolateAllChunkData(source, a, b, c, &w, i, 1, items, pass);
  }
}

// Blends two corners: weights[i] belongs to vertex first + i, with x scaling a and y scaling b.
// The weights need not add up to 1.
void GeometryChunk::InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b,
                                            const Vector2* weights, uint32_t first, uint32_t count,
                                            const VertexItemList& items, int /*pass*/) {
  const uint32_t corners[2] = {a, b};
  TransferWeighted(source, first, count, items, corners, 2, [weights](uint32_t i, float* w) {
    w[0] = weights[i].x;
    w[1] = weights[i].y;
  });
}

void GeometryChunk::InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b,
                                            const Vector2* weights, const VertexItemList& items, int pass) {
  InterpolateAllChunkData(source, a, b, weights, 0, vertexCount_, items, pass);
}

void GeometryChunk::InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, uint32_t b,
                                            const VertexItemList& items, int pass) {
  // The starting value (1, 0) gives every vertex the values of a when either chunk has no
  // positions.
  std::vector<Vector2> weights(vertexCount_, Vector2(1.0f, 0.0f));
  const ConstVertexItemPtr<Vector3> from = source ? source->GetVector3Ptr(VIT_POSITION, 0)
                                                  : ConstVertexItemPtr<Vector3>();
  const WritableVertexItemPtr<Vector3> own = GetVector3Ptr(VIT_POSITION, 0);
  if (!from.IsNull() && !own.IsNull()) {
    for (uint32_t i = 0; i < vertexCount_; ++i) {
      // All weights are computed before any vertex is written, so the positions measured here are
      // still the original ones.
      const float t = EdgeParameter(own[i], from[a], from[b]);
      weights[i] = Vector2(1.0f - t, t);
    }
  }
  InterpolateAllChunkData(source, a, b, weights.data(), 0, vertexCount_, items, pass);
}

// Scales a single source vertex: each destination vertex gets the listed items of a times its own
// weight, so 1 copies a and 0.5 halves it.
void GeometryChunk::InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, const float* weights,
                                            uint32_t first, uint32_t count, const VertexItemList& items,
                                            int /*pass*/) {
  const uint32_t corners[1] = {a};
  TransferWeighted(source, first, count, items, corners, 1, [weights](uint32_t i, float* w) { w[0] = weights[i]; });
}

void GeometryChunk::InterpolateAllChunkData(const GeometryChunk* source, uint32_t a, const float* weights,
                                            const VertexItemList& items, int pass) {
  InterpolateAllChunkData(source, a, weights, 0, vertexCount_, items, pass);
}

// Copies a run of vertices item by item without blending, so the two chunks may have different
// layouts. As in ForEachItem, items the chunks do not hold alike are left out. Both ranges must
// lie within their chunks.
void GeometryChunk::CopyChunkData(const GeometryChunk* source, uint32_t firstSource, uint32_t firstDestination,
                                  uint32_t count, const VertexItemList& items, int pass) {
  ForEachItem(source, items, pass, [&](const ItemArrays& item) {
    const size_t bytes = item.floats ? item.floats * sizeof(float) : sizeof(uint32_t);
    StridedCopy(item.to + size_t(firstDestination) * item.toStride, item.toStride,
                item.from + size_t(firstSource) * item.fromStride, item.fromStride, bytes, count);
  });
  SetVertexDataDirty(true, 0, -2);
}

// Picks the stored layout that suits this chunk best. A layout with the same stream count and
// strides, and with each stored item in the same stream at the same offset, is exact and ends the
// search. Otherwise the one sharing the most items by name, data type and component count is
// taken. exact is set on every path, chosen only when the result is true.
bool GeometryChunk::GetLoadChunkDataType(const GeometryStreamLayouts& candidates, uint32_t& chosen,
                                         bool& exact) const {
  exact = false;
  const VertexType* type = GetVertexType(0);
  if (!type) return false;
  bool found = false;
  uint32_t best = 0;
  uint32_t bestScore = 0;
  for (uint32_t k = 0; k < candidates.Count(); ++k) {
    const GeometryStreamLayout& layout = candidates[k];
    bool matches = layout.Count() == type->GetStreamCount();
    uint32_t score = 0;
    for (uint32_t j = 0; j < layout.Count(); ++j) {
      const GeometryStreamType& stored = layout[j];
      const VertexType::Stream* own = type->GetStream(j);
      if (own && own->stride != stored.stride) matches = false;
      for (uint32_t i = 0; i < stored.items.Count(); ++i) {
        const GeometryStreamType::Item& item = stored.items[i];
        uint32_t streamIndex = 0, itemIndex = 0;
        const VertexType::Stream* stream = nullptr;
        const VertexType::Item* found_item = nullptr;
        if (type->FindItemByName(item.name, streamIndex, itemIndex, stream, found_item) &&
            found_item->dataType == item.dataType && found_item->components == item.components) {
          // An item found in another stream or at another offset still counts for the score, since
          // LoadChunkData can move it, but the layout is no longer exact.
          ++score;
          if (streamIndex != j || found_item->offset < 0 || uint32_t(found_item->offset) != item.offset)
            matches = false;
        } else {
          matches = false;
        }
      }
    }
    if (matches) {
      chosen = k;
      exact = true;
      return true;
    }
    // Strictly greater, so the earlier candidate wins a tie: scores 2, 3, 3 choose index 1. An
    // inexact layout without a usable item is never chosen.
    if (score > 0 && score > bestScore) {
      best = k;
      bestScore = score;
      found = true;
    }
  }
  if (!found) return false;
  chosen = best;
  return true;
}

// Spreads stored streams over this chunk's own layout, matching items by name. data needs one
// pointer per stored stream, each covering vertexCount_ strides. Stored items the chunk lacks or
// holds in another form are skipped and the result is still true; chunk items with no stored
// counterpart keep their values.
bool GeometryChunk::LoadChunkData(const GeometryStreamLayout& layout, const void* const* data) {
  const VertexType* type = GetVertexType(0);
  if (!type || !data) return false;
  // Stored layouts come from files: every stored item must lie inside its stride, and every
  // stream with vertices to read must have data, before anything is copied.
  for (uint32_t j = 0; j < layout.Count(); ++j) {
    const GeometryStreamType& stored = layout[j];
    if (stored.stride == 0) return false;
    if (vertexCount_ && !data[j]) return false;
    for (uint32_t i = 0; i < stored.items.Count(); ++i) {
      const GeometryStreamType::Item& item = stored.items[i];
      const uint64_t size = uint64_t(item.components) * VertexType::GetDataTypeSize(item.dataType);
      // Added in 64 bits so that a huge offset cannot wrap: 4294967292 + 8 is 4294967300 and is
      // refused, whereas in 32 bits it would become 4 and pass.
      if (uint64_t(item.offset) + size > stored.stride) return false;
    }
  }
  // The copying is a separate pass, so a layout refused above leaves the chunk unchanged.
  for (uint32_t j = 0; j < layout.Count(); ++j) {
    const GeometryStreamType& stored = layout[j];
    const unsigned char* from = static_cast<const unsigned char*>(data[j]);
    for (uint32_t i = 0; i < stored.items.Count(); ++i) {
      const GeometryStreamType::Item& item = stored.items[i];
      uint32_t streamIndex = 0, itemIndex = 0;
      const VertexType::Stream* stream = nullptr;
      const VertexType::Item* own = nullptr;
      if (!type->FindItemByName(item.name, streamIndex, itemIndex, stream, own)) continue;
      if (own->dataType != item.dataType || own->components != item.components || own->offset < 0) continue;
      const size_t bytes = size_t(item.components) * VertexType::GetDataTypeSize(item.dataType);
      // The chunk's own side is held to the same limit, but here a misfit skips the item instead
      // of failing the load.
      if (uint64_t(own->offset) + bytes > stream->stride) continue;
      unsigned char* to = static_cast<unsigned char*>(GetVertexData(0, static_cast<int>(streamIndex)));
      if (!to) continue;
      // Each side advances by its own stride. A 12-byte item stored at offset 24 of a 36-byte
      // stride and held here at offset 12 of a 24-byte stride moves, for vertex 1, from byte 60 to
      // byte 36.
      StridedCopy(to + size_t(own->offset), stream->stride, from + size_t(item.offset), stored.stride, bytes,
                  vertexCount_);
    }
  }
  return true;
}

}  // namespace Brov
