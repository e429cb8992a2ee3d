#pragma once
// A per-thread work buffer that is kept between uses: code that needs a large temporary
// buffer asks for its thread's pad, grows it as needed and releases it when done.
//   Brov::SharedScratchPad* pad = Brov::SharedScratchPad::Get();
//   void* buffer = pad->Reserve(size);
//   ...
//   pad->Release();
#include <cstdint>

#include "brov/base/ReferenceCount.h"

namespace Brov {

class SharedScratchPad : public ReferenceCount {
 public:
  // The calling thread's pad with one more reference, made when the thread has none.
  static SharedScratchPad* Get();
  // A buffer of at least size bytes; a larger request replaces the buffer (its contents are
  // not kept). Null when the memory cannot be had.
  void* Reserve(unsigned int size);

  uint32_t GetOwner() const { return owner_; }
  unsigned int GetCapacity() const { return capacity_; }
  // Number of pads alive in the process.
  static unsigned int GetPadCount();

 protected:
  // The release that reaches 0 takes the pad off the list and frees its buffer.
  void DeleteThis() const override;

 private:
  SharedScratchPad();
  ~SharedScratchPad() override;

  uint32_t owner_;
  void* buffer_ = nullptr;
  unsigned int capacity_ = 0;
};

}  // namespace Brov
