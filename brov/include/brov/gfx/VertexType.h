#pragma once
// How one vertex of a geometry chunk lies in memory: in how many streams its data lies and,
// per stream, which items (position, colours, normal, weights, texture coordinates, ...) it
// holds, with data type, component count, byte offset and normalisation, and the stride.
// A type is built once (construction, CreateStreams, CreateItems, AddItem), may be registered
// under a name in the process-wide registry, and is then shared by reference counting.
#include <cstdint>

#include "brov/base/PString.h"
#include "brov/base/ReferenceCount.h"
#include "brov/gfx/VertexElement.h"

namespace Brov {

class VertexType : public ReferenceCount {
 public:
  // A three-valued flag argument: -1 asks for the default, 1 means true, anything else false.
  using BoolEnum = int;

  struct Item {
    VertexItemType itemType;
    PString name;
    int32_t offset;  // -1: placed when the stream's last slot is filled
    uint32_t components;
    DVertexItemDataType dataType;
    int32_t aliasOf;  // the item kind whose data this item shares; -1 for its own data
    uint8_t normalised;
  };

  struct Stream {
    uint32_t stride;
    uint32_t capacity;
    uint32_t used;
    Item* items;
  };

  explicit VertexType(VertexTypeID id);

  // Allocates count empty streams. Called once, before any items.
  void CreateStreams(uint32_t count);
  // Gives a stream a table of count empty item slots. An index at or above the stream count
  // does nothing.
  void CreateItems(uint32_t stream, uint32_t count);
  // Fills the next free slot of a stream; a full stream, or an index at or above the stream
  // count, does nothing. components -1 and data type 0 take the element table's defaults, an
  // empty name the element's name; normalised -1 takes the data type's default. Filling the
  // last slot computes the stream's layout.
  void AddItem(uint32_t stream, VertexItemType itemType, int components = -1,
               DVertexItemDataType dataType = DVIDT_UNDEFINED, const PString& name = PString(),
               int32_t offset = -1, BoolEnum normalised = -1);
  // Adds an item of a new kind that shares the data of the first item of an existing kind,
  // in the stream that holds it. The alias takes the shared item's normalisation.
  void AddItem(VertexItemType newType, VertexItemType existingType, const PString& name);

  // The first stream holding a used item of that kind; -1 when none.
  int GetItemStream(VertexItemType itemType) const;
  // The first used item of that kind (streams in order, then items in order), or null.
  const Item* FindItem(VertexItemType itemType) const;
  // The first used item whose name is the same interned text; false when none.
  bool FindItemByName(const PString& name, uint32_t& streamIndex, uint32_t& itemIndex,
                      const Stream*& stream, const Item*& item) const;

  // Takes the name (always) and enters this type into the registry under it; false when the
  // registry already holds the name (it keeps its earlier type).
  bool RegisterName(const PString& name);
  // The registered type of that name, or null.
  static VertexType* FindRegistered(const PString& name);

  // Same layout, identifier and registered name.
  virtual bool operator==(const VertexType& other) const;
  // Same streams, strides, capacities and, slot by slot, the same item kind, offset,
  // component count, data type, alias and normalisation. Names are not compared.
  virtual bool CompareVertex(const VertexType& other) const;

  VertexTypeID GetID() const { return id_; }
  uint32_t GetStreamCount() const { return streamCount_; }
  // Null for an index at or above the stream count.
  const Stream* GetStream(uint32_t index) const { return index < streamCount_ ? &streams_[index] : nullptr; }
  const PString& GetName() const { return name_; }

  // The display layer's resource for this type (pointer-sized; null until a display sets it).
  void* GetDisplayHandle() const { return displayHandle_; }
  void SetDisplayHandle(void* handle) { displayHandle_ = handle; }

  static const PString& GetItemTypeName(int itemType);
  static uint32_t GetDataTypeSize(int dataType);

 protected:
  // Releases item names and tables; a type holding a display handle asks the current display
  // to release its resource.
  ~VertexType() override;

 private:
  void ComputeLayout(Stream& stream);

  VertexTypeID id_;
  uint32_t streamCount_ = 0;
  Stream* streams_ = nullptr;
  void* displayHandle_ = nullptr;
  uintptr_t reserved_[2] = {0, 0};
  PString name_;
};

}  // namespace Brov
