#pragma once
// A wait over several synchronisation objects, remembering which ones it acquired.
#include <cstdint>

#include "brov/base/SyncObject.h"

namespace Brov {

class SyncObjectList {
 public:
  // Wait results: 1 on time-out, 0x10000000 + i when object i was had, 0x20000000 + i when
  // object i was a mutex abandoned by its owner (now owned by the caller), 0 on failure.
  static constexpr uint32_t kTimeout = 1;
  static constexpr uint32_t kSignalled = 0x10000000u;
  static constexpr uint32_t kAbandoned = 0x20000000u;

  // The objects stay the caller's and must outlive the list. When waitNow, waits without
  // limit for any one of them.
  SyncObjectList(SyncObject** objects, int count, bool waitNow = false);
  ~SyncObjectList();
  SyncObjectList(const SyncObjectList&) = delete;
  SyncObjectList& operator=(const SyncObjectList&) = delete;

  uint32_t Wait(uint32_t timeout, bool waitAll = false);
  // Unlocks every acquired object; those whose Unlock succeeds are no longer acquired.
  void ReleaseAll();
  bool IsAcquired(int index) const;

 private:
  platform::Handle* handles_ = nullptr;
  uint8_t* acquired_ = nullptr;
  int count_ = 0;
  SyncObject** objects_ = nullptr;
};

}  // namespace Brov
