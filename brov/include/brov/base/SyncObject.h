#pragma once
// The engine's synchronisation objects: one interface (lock with a time-out, unlock) over
// critical sections, mutexes, semaphores, events and threads, so that guards and wait lists
// work with any of them.
#include <atomic>
#include <cstdint>

#include "platform/Sync.h"

namespace Brov {

class SyncObject {
 public:
  SyncObject() = default;
  SyncObject(const SyncObject&) = delete;
  SyncObject& operator=(const SyncObject&) = delete;
  // Closes the handle when there is one.
  virtual ~SyncObject();
  // The handle a wait list waits on; null when there is none.
  virtual platform::Handle GetHandle();
  // Waits for the object; timeout in milliseconds, 0xFFFFFFFF (or -1) without limit. True
  // when it was had within the time-out. A mutex whose last owner ended holding it is had
  // too: Lock answers true and WasAbandoned() tells.
  virtual bool Lock(uint32_t timeout = 0xFFFFFFFFu);
  virtual bool Unlock(int count);
  virtual bool Unlock();

  // True when the last successful Lock took a mutex its owner had abandoned; whatever that
  // owner guarded may be half done.
  bool WasAbandoned() const { return abandoned_.load(std::memory_order_relaxed); }

 protected:
  platform::Handle handle_ = nullptr;
  std::atomic<bool> abandoned_{false};
};

// A lock for threads of this process, taken again freely by the thread that holds it.
// Lock ignores the time-out. Has no handle, so it cannot go into a wait list.
class CriticalSection : public SyncObject {
 public:
  explicit CriticalSection(const char* name = nullptr);
  ~CriticalSection() override;
  bool Lock(uint32_t timeout = 0xFFFFFFFFu) override;
  bool Unlock(int count) override;
  bool Unlock() override;

 private:
  void* section_ = nullptr;
};

// A mutex owned by the thread that took it. With a name it is shared by every process of
// this user that uses the name, and owner asks for initial ownership, granted only when it
// was not there yet (Existed() tells).
class Mutex : public SyncObject {
 public:
  explicit Mutex(bool owner = false, const char* name = nullptr);
  bool Unlock(int count) override;
  bool Unlock() override;
  bool Existed() const { return existed_; }

 private:
  bool existed_ = false;
};

class Semaphore : public SyncObject {
 public:
  // The name is not used: semaphores are local to the process.
  Semaphore(int initial, int maximum, const char* name = nullptr);
  // Gives back count units; refused when the maximum would be passed.
  bool Unlock(int count) override;
  bool Unlock() override;
};

class WEvent : public SyncObject {
 public:
  // The name is not used: events are local to the process.
  WEvent(bool manualReset, bool initiallySet, const char* name = nullptr);
  // An event is not released by its waiter: Unlock() answers true and does nothing.
  using SyncObject::Unlock;
  bool Unlock() override;
  bool Set();
  bool Reset();
};

}  // namespace Brov
