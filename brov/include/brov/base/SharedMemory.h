#pragma once
// A named block of memory shared by every process of this user that attaches the same name.
// Users guard the block themselves (the database lock pairs it with a named mutex).
#include "platform/SharedMemory.h"

namespace Brov {

class SharedMemory {
 public:
  // Records a copy of the name and the size; nothing is created yet.
  SharedMemory(const char* name, unsigned int size);
  // Detaches, ignoring failures.
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates the block (zeros) or opens the existing one, and maps all of it writable.
  bool ProcessAttach();
  // Null until ProcessAttach succeeded.
  void* Data() const { return attachment_.data; }
  // Unmaps and closes; succeeds and does nothing when not attached.
  bool ProcessDetach();

  const char* GetName() const { return name_; }
  unsigned int GetSize() const { return size_; }

 private:
  platform::SharedAttachment attachment_;
  char* name_;
  unsigned int size_;
};

}  // namespace Brov
