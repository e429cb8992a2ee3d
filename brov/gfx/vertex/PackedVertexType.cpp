/*
 * Turns a packed record's offset table back into a one-stream VertexType, registers it under the
 * record's letters and returns it.
 */
#include <algorithm>

#include "brov/gfx/PackedVertex.h"
#include "brov/gfx/VertexType.h"

namespace Brov {

VertexType* MakePackedVertexType(const PackedVertexLayout& layout) {
  // The record's items in storage order; each runs to the next item or the record's end.
  struct Placed {
    int item;
    int32_t offset;
  };
  Placed placed[VIT_COUNT];
  uint32_t count = 0;
  for (const OffsetLookupCheck& entry : *layout.offsets)
    if (entry.offset >= 0) placed[count++] = Placed{entry.check, entry.offset};
  // The table is in item type order, while the lengths below need neighbours in memory.
  std::sort(placed, placed + count, [](const Placed& a, const Placed& b) { return a.offset < b.offset; });

  auto* type = new VertexType(layout.id);
  type->CreateStreams(1);
  // The count must be exact, since the AddItem that fills the last slot computes the stride.
  type->CreateItems(0, count);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t end = i + 1 < count ? placed[i + 1].offset : static_cast<int32_t>(layout.size);
    const VertexElement& element = GetVertexElement(placed[i].item);
    const uint32_t bytes = VertexType::GetDataTypeSize(element.dataType);
    // In PNT the normal runs from 12 to 24, giving 12 / 4 = 3 floats.
    const int components = bytes ? (end - placed[i].offset) / static_cast<int32_t>(bytes) : 0;
    type->AddItem(0, static_cast<VertexItemType>(placed[i].item), components, element.dataType,
                  PString(), placed[i].offset, -1);
  }
  type->RegisterName(PString(layout.letters));
  return type;
}

}  // namespace Brov
