/*
 * Scope guard that takes a SyncObject on request and gives it back when it is destroyed.
 */
#include "brov/base/SyncLock.h"

namespace Brov {

SyncLock::SyncLock(SyncObject* object, bool lockNow) : object_(object) {
  if (lockNow && object_) held_ = object_->Lock(0xFFFFFFFFu);
}

SyncLock::~SyncLock() { Unlock(); }

bool SyncLock::Unlock() {
  if (held_ && object_->Unlock()) held_ = false;
  return held_;
}

}  // namespace Brov
