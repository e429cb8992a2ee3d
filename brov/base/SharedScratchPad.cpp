/*
 * Gives each thread one reference-counted scratch buffer. Get searches the shared list for the
 * calling thread's pad and adds a reference, or creates and lists a new one; DeleteThis unlists
 * the pad before destroying it. The list's lock guards the list, not the contents of a pad.
 */
#include "brov/base/SharedScratchPad.h"

#include "brov/base/Alloc.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/SyncObject.h"
#include "platform/Thread.h"

namespace Brov {
namespace {

// The pads of all threads. Built on first use and never destroyed, so that a pad released
// by a late static destructor still finds its list.
struct PadList {
  CriticalSection lock{"SharedScratchPadLock"};
  FastDynamicArray<SharedScratchPad*, 16> pads;
};

PadList& Pads() {
  static PadList* list = new PadList;
  return *list;
}

}  // namespace

SharedScratchPad::SharedScratchPad() : owner_(platform::CurrentThreadId()) {}

SharedScratchPad::~SharedScratchPad() { Alloc::Delete(buffer_); }

SharedScratchPad* SharedScratchPad::Get() {
  PadList& list = Pads();
  const uint32_t me = platform::CurrentThreadId();
  list.lock.Lock();
  SharedScratchPad* found = nullptr;
  for (auto it = list.pads.Begin(); it != list.pads.End(); ++it) {
    if ((*it)->owner_ == me) {
      found = *it;
      break;
    }
  }
  if (found) {
    found->AddReference();
  } else {
    found = new SharedScratchPad;
    list.pads.Add(found);
  }
  list.lock.Unlock();
  return found;
}

// Growing discards the old contents and invalidates earlier pointers: after Reserve(100),
// Reserve(40) returns the same buffer, while Reserve(200) replaces it. If allocation fails,
// capacity becomes 0, so the next nonzero request tries again.
void* SharedScratchPad::Reserve(unsigned int size) {
  if (size > capacity_) {
    Alloc::Delete(buffer_);
    buffer_ = Alloc::New(size);
    capacity_ = buffer_ ? size : 0;
  }
  return buffer_;
}

unsigned int SharedScratchPad::GetPadCount() {
  PadList& list = Pads();
  list.lock.Lock();
  unsigned int n = list.pads.Count();
  list.lock.Unlock();
  return n;
}

void SharedScratchPad::DeleteThis() const {
  PadList& list = Pads();
  list.lock.Lock();
  list.pads.Remove(const_cast<SharedScratchPad*>(this));
  list.lock.Unlock();
  delete this;
}

}  // namespace Brov
