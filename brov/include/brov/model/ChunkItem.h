#pragma once
// Where one vertex item of a chunk lies: the item of vertex 0 in the chunk's first vertex set
// and the stride to the next vertex; null when the chunk has no such item or no vertex data.
// The mesh definitions read and fill their chunks' items through it.
#include <cstddef>
#include <cstdint>

#include "brov/model/StridedDestination.h"

namespace Brov {

class GeometryChunk;

struct ChunkItem {
  uint8_t* base = nullptr;
  uint32_t stride = 0;

  uint8_t* At(uint32_t v) const { return base + size_t(v) * stride; }
  // The same place as a destination for queries that write one item per vertex.
  StridedDestination Destination() const {
    StridedDestination out;
    out.address = base;
    out.stride = base ? stride : 0;
    return out;
  }

  static ChunkItem Of(GeometryChunk& chunk, int item);
  // The same through the chunk's read-only vertex data.
  static ChunkItem Of(const GeometryChunk& chunk, int item);
};

}  // namespace Brov
