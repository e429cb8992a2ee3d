/*
 * Locates one vertex item inside a chunk, giving the address of its first value and the stride to
 * the next, for const and writable chunks alike.
 */
#include "brov/model/ChunkItem.h"

#include "brov/gfx/GeometryChunk.h"

namespace Brov {

namespace {

template <class Chunk>
ChunkItem Find(Chunk& chunk, int item) {
  ChunkItem at;
  const int32_t offset = chunk.GetItemOffset(item, 0);
  // An absent item gives a default ChunkItem, so callers test base.
  if (offset < 0) return at;
  const int stream = chunk.GetItemStream(item, 0);
  auto* data = static_cast<const uint8_t*>(chunk.GetVertexData(0, stream));
  if (!data) return at;
  at.base = const_cast<uint8_t*>(data) + offset;
  at.stride = chunk.GetVertexSize(stream);
  return at;
}

}  // namespace

ChunkItem ChunkItem::Of(GeometryChunk& chunk, int item) { return Find(chunk, item); }

ChunkItem ChunkItem::Of(const GeometryChunk& chunk, int item) { return Find(chunk, item); }

}  // namespace Brov
