#pragma once
// Scope guard over any synchronisation object: one unlock for each lock taken.
#include "brov/base/SyncObject.h"

namespace Brov {

class SyncLock {
 public:
  // When lockNow, waits without limit and holds the object when that succeeded.
  explicit SyncLock(SyncObject* object, bool lockNow = true);
  ~SyncLock();
  SyncLock(const SyncLock&) = delete;
  SyncLock& operator=(const SyncLock&) = delete;
  // Unlocks when held; answers whether it is still held.
  bool Unlock();
  bool IsHeld() const { return held_; }

 private:
  SyncObject* object_;
  bool held_ = false;
};

}  // namespace Brov
