/*
 * Waits on several SyncObjects with one platform call and remembers in acquired_ which of them it
 * now holds. Wait sets the marks, ReleaseAll unlocks the marked objects, and the destructor calls
 * it. The caller's pointer array is kept, not copied, so it must outlive the list.
 */
#include "brov/base/SyncObjectList.h"

#include <cstring>

#include "brov/base/Alloc.h"

namespace Brov {

SyncObjectList::SyncObjectList(SyncObject** objects, int count, bool waitNow) : objects_(objects) {
  // A refused list keeps count_ at 0, so later waits return 0 at once and nothing is released.
  if (!objects || count <= 0 || static_cast<uint32_t>(count) > platform::MaximumWaitObjects) return;
  handles_ = static_cast<platform::Handle*>(Alloc::New(sizeof(platform::Handle) * static_cast<size_t>(count)));
  acquired_ = static_cast<uint8_t*>(Alloc::New(static_cast<size_t>(count)));
  if (!handles_ || !acquired_) {
    Alloc::Delete(handles_);
    Alloc::Delete(acquired_);
    handles_ = nullptr;
    acquired_ = nullptr;
    return;
  }
  count_ = count;
  for (int i = 0; i < count; ++i) handles_[i] = objects[i] ? objects[i]->GetHandle() : nullptr;
  std::memset(acquired_, 0, static_cast<size_t>(count));
  if (waitNow) Wait(0xFFFFFFFFu, false);
}

SyncObjectList::~SyncObjectList() {
  ReleaseAll();
  Alloc::Delete(handles_);
  Alloc::Delete(acquired_);
}

uint32_t SyncObjectList::Wait(uint32_t timeout, bool waitAll) {
  if (count_ == 0) return 0;
  const uint32_t n = static_cast<uint32_t>(count_);
  uint32_t r = platform::WaitForMultiple(n, handles_, waitAll, timeout);
  if (r == platform::WaitTimeout) return kTimeout;
  uint32_t base;
  uint32_t index;
  if (r < n) {
    base = kSignalled;
    index = r;
  } else if (r >= platform::WaitAbandoned0 && r < platform::WaitAbandoned0 + n) {
    // The abandoned range starts at WaitAbandoned0: that value plus 2 means object 2, held all the
    // same.
    base = kAbandoned;
    index = r - platform::WaitAbandoned0;
  } else {
    return 0;
  }
  if (waitAll)
    std::memset(acquired_, 1, n);
  else
    acquired_[index] = 1;
  return base + index;
}

// A mark is cleared only when Unlock succeeds.
void SyncObjectList::ReleaseAll() {
  for (int i = 0; i < count_; ++i)
    if (acquired_[i] && objects_[i]->Unlock()) acquired_[i] = 0;
}

bool SyncObjectList::IsAcquired(int index) const { return index >= 0 && index < count_ && acquired_[index]; }

}  // namespace Brov
