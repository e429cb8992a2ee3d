/*
 * Owns a copy of a segment's name and attaches the segment on request; attaching again succeeds at
 * once, and destruction detaches before freeing the name.
 */
#include "brov/base/SharedMemory.h"

#include <cstdlib>
#include <cstring>

namespace Brov {

SharedMemory::SharedMemory(const char* name, unsigned int size) : name_(strdup(name ? name : "")), size_(size) {}

SharedMemory::~SharedMemory() {
  ProcessDetach();
  std::free(name_);
}

bool SharedMemory::ProcessAttach() {
  if (attachment_.data) return true;
  return name_ && platform::AttachSharedMemory(name_, size_, &attachment_);
}

bool SharedMemory::ProcessDetach() { return platform::DetachSharedMemory(&attachment_); }

}  // namespace Brov
