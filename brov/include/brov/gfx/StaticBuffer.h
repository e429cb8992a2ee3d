#pragma once
// A static vertex or index buffer of the display: a block of elements of one size that the
// display fills from a chunk's arrays and draws from. Counted; the creator holds the first
// reference. The software display keeps the block in memory.
#include <cstdint>

#include "brov/base/ReferenceCount.h"

namespace Brov {

class StaticBuffer : public ReferenceCount {
 public:
  enum Kind : int { kVertices = 0, kIndices = 1 };

  // A zeroed block of count elements of elementSize bytes. The caller has bounded the size.
  StaticBuffer(Kind kind, uint32_t count, uint32_t elementSize);

  Kind GetKind() const { return kind_; }
  uint32_t GetCount() const { return count_; }
  uint32_t GetElementSize() const { return elementSize_; }
  unsigned char* GetData() { return data_; }
  const unsigned char* GetData() const { return data_; }
  // How many times the display loaded data into it.
  uint32_t GetLoadCount() const { return loads_; }
  void NoteLoad() { ++loads_; }

 protected:
  ~StaticBuffer() override;

 private:
  Kind kind_;
  uint32_t count_;
  uint32_t elementSize_;
  uint32_t loads_ = 0;
  unsigned char* data_;
};

}  // namespace Brov
