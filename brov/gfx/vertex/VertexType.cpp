/*
 * Describes how vertices are laid out in memory, as streams that each hold an array of items. The
 * order of calls matters: CreateStreams, then CreateItems with the exact number of items, then
 * AddItem until the stream is full, because the add that takes the last slot computes offsets and
 * stride. Adding to a missing or full stream does nothing and reports nothing. A finished type can
 * be registered by name and compared with others.
 */
#include "brov/gfx/VertexType.h"

#include "VertexTypeRegistry.h"
#include "brov/gfx/Display.h"

namespace Brov {

VertexType::VertexType(VertexTypeID id) : id_(id) {}

VertexType::~VertexType() {
  for (uint32_t s = 0; s < streamCount_; ++s) {
    Stream& stream = streams_[s];
    delete[] stream.items;
  }
  delete[] streams_;
  if (displayHandle_) {
    // The handle goes back through the current display; without one there is nobody to hand it to.
    if (Display* display = Display::GetCurrent()) display->ReleaseVertexTypeResource(&displayHandle_);
  }
}

void VertexType::CreateStreams(uint32_t count) {
  // Streams are created once; later calls change nothing.
  if (streams_ || count == 0) return;
  streams_ = new Stream[count]();
  streamCount_ = count;
}

void VertexType::CreateItems(uint32_t stream, uint32_t count) {
  if (stream >= streamCount_) return;
  Stream& s = streams_[stream];
  // A second call for the same stream discards its items and starts again.
  delete[] s.items;
  s.items = count ? new Item[count]() : nullptr;
  s.capacity = count;
  s.used = 0;
  s.stride = 0;
}

void VertexType::AddItem(uint32_t stream, VertexItemType itemType, int components,
                         DVertexItemDataType dataType, const PString& name, int32_t offset,
                         BoolEnum normalised) {
  if (stream >= streamCount_) return;
  Stream& s = streams_[stream];
  if (!s.items || s.used >= s.capacity) return;
  const VertexElement& element = GetVertexElement(itemType);
  Item& item = s.items[s.used];
  item.itemType = itemType;
  item.components = components == -1 ? element.components : static_cast<uint32_t>(components);
  item.dataType = dataType == DVIDT_UNDEFINED ? element.dataType : dataType;
  // An empty name falls back to the item type's standard one.
  item.name = name.Length() ? name : element.name;
  item.offset = offset;
  item.aliasOf = -1;
  // -1 means the data type decides: UBYTE4 is normalised, FLOAT is not.
  if (normalised == -1)
    item.normalised = GetVertexDataType(item.dataType).normalised ? 1 : 0;
  else
    item.normalised = normalised == 1 ? 1 : 0;
  if (++s.used == s.capacity) ComputeLayout(s);
}

// Adds a second item type that reads the same bytes as an existing one, placed in that item's
// stream.
void VertexType::AddItem(VertexItemType newType, VertexItemType existingType, const PString& name) {
  const int index = GetItemStream(existingType);
  if (index < 0) return;
  Stream& s = streams_[index];
  if (!s.items || s.used == 0 || s.used >= s.capacity) return;
  const Item* shared = nullptr;
  for (uint32_t i = 0; i < s.used && !shared; ++i)
    if (s.items[i].itemType == existingType) shared = &s.items[i];
  if (!shared) return;
  Item& item = s.items[s.used];
  item.itemType = newType;
  item.aliasOf = existingType;
  // This may still be -1 while the stream is filling; ComputeLayout copies the offset again once
  // it is known.
  item.offset = shared->offset;
  item.components = shared->components;
  item.dataType = shared->dataType;
  item.normalised = shared->normalised;
  item.name = name.Length() ? name : GetVertexElement(newType).name;
  if (++s.used == s.capacity) ComputeLayout(s);
}

void VertexType::ComputeLayout(Stream& stream) {
  int32_t running = 0;
  int32_t largest = 0;
  for (uint32_t i = 0; i < stream.used; ++i) {
    Item& item = stream.items[i];
    // An alias takes no space, so the running offset stays put. Its target was added before it, so
    // looking at earlier items is enough.
    if (item.aliasOf >= 0) {
      for (uint32_t j = 0; j < i; ++j) {
        if (stream.items[j].itemType == item.aliasOf) {
          item.offset = stream.items[j].offset;
          break;
        }
      }
      continue;
    }
    // -1 asks for the byte after the previous item: position with 3 floats ends at 12, so the next
    // starts there.
    if (item.offset == -1) item.offset = running;
    const int32_t end =
        item.offset + static_cast<int32_t>(GetDataTypeSize(item.dataType) * item.components);
    running = end;
    // The stride is the furthest end, not the last one, since explicit offsets may go backwards:
    // three floats at 12 and then three at 0 give 24.
    if (end > largest) largest = end;
  }
  stream.stride = static_cast<uint32_t>(largest);
}

int VertexType::GetItemStream(VertexItemType itemType) const {
  for (uint32_t s = 0; s < streamCount_; ++s)
    for (uint32_t i = 0; i < streams_[s].used; ++i)
      if (streams_[s].items[i].itemType == itemType) return static_cast<int>(s);
  return -1;
}

const VertexType::Item* VertexType::FindItem(VertexItemType itemType) const {
  for (uint32_t s = 0; s < streamCount_; ++s)
    for (uint32_t i = 0; i < streams_[s].used; ++i)
      if (streams_[s].items[i].itemType == itemType) return &streams_[s].items[i];
  return nullptr;
}

bool VertexType::FindItemByName(const PString& name, uint32_t& streamIndex, uint32_t& itemIndex,
                                const Stream*& stream, const Item*& item) const {
  if (!name.GetNode()) return false;
  for (uint32_t s = 0; s < streamCount_; ++s) {
    for (uint32_t i = 0; i < streams_[s].used; ++i) {
      // Names are interned, so equal names share a node and comparing pointers is enough.
      if (streams_[s].items[i].name.GetNode() == name.GetNode()) {
        streamIndex = s;
        itemIndex = i;
        stream = &streams_[s];
        item = &streams_[s].items[i];
        return true;
      }
    }
  }
  return false;
}

bool VertexType::RegisterName(const PString& name) {
  name_ = name;
  return VertexTypeRegistry::Get().Insert(this, name);
}

VertexType* VertexType::FindRegistered(const PString& name) {
  return VertexTypeRegistry::Get().Find(name);
}

// Stricter than CompareVertex, which ignores id and name and looks only at the layout.
bool VertexType::operator==(const VertexType& other) const {
  return CompareVertex(other) && id_ == other.id_ && name_ == other.name_;
}

bool VertexType::CompareVertex(const VertexType& other) const {
  if (streamCount_ != other.streamCount_) return false;
  for (uint32_t s = 0; s < streamCount_; ++s) {
    const Stream& a = streams_[s];
    const Stream& b = other.streams_[s];
    // Equal capacities let the loop below index both item arrays with one counter.
    if (a.stride != b.stride || a.capacity != b.capacity) return false;
    for (uint32_t i = 0; i < a.capacity; ++i) {
      const Item& x = a.items[i];
      const Item& y = b.items[i];
      if (x.itemType != y.itemType || x.offset != y.offset || x.components != y.components ||
          x.dataType != y.dataType || x.aliasOf != y.aliasOf || x.normalised != y.normalised)
        return false;
    }
  }
  return true;
}

const PString& VertexType::GetItemTypeName(int itemType) { return GetVertexElement(itemType).name; }

uint32_t VertexType::GetDataTypeSize(int dataType) { return GetVertexDataType(dataType).bytesPerComponent; }

}  // namespace Brov
