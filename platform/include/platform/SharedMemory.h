#pragma once
// Named shared memory: a block of bytes that every process of this user opening the same name
// sees. A segment lives while some live process has it attached: each attachment holds a
// shared lock on the segment's file, which the kernel drops when the process ends however it
// ends. An attach that finds no live holder starts the segment afresh (all zeros), and the
// last detach removes the name.
#include <cstddef>
#include <cstdint>

namespace platform {

struct SharedAttachment {
  void* data = nullptr;
  size_t size = 0;
  int fd = -1;
  char* path = nullptr;  // the segment's file, owned
  // The process that attached; a forked child that inherited the attachment only unmaps.
  uint32_t process = 0;
};

// Creates or opens the segment of that name, at least size bytes, and maps size bytes of it
// read-write. False (nothing mapped) when the name is empty, the per-user folder cannot be
// made private, the segment belongs to another user, or a live segment is smaller than size.
bool AttachSharedMemory(const char* name, size_t size, SharedAttachment* out);
// Unmaps and closes; the last live attachment removes the name. A detached (empty)
// attachment succeeds and does nothing. What succeeded is cleared; false when a step failed.
bool DetachSharedMemory(SharedAttachment* attachment);

// The path of a named object of this user: a kind prefix ("mutex.", "shm.") and the name,
// encoded one-to-one (letters, digits, '-', '_' and '.' kept, every other byte as %XX; names
// too long for a file name become a prefix and a 128-bit hash), in a private folder (mode
// 0700): $XDG_RUNTIME_DIR/brov-sync, else /tmp/brov-sync-<uid>. The variable
// ZAL_IPC_NAMESPACE, when set, gives a separate namespace: the folder name gets "-ns-" and
// the encoded namespace appended. False when the folder cannot be made private.
bool IpcObjectPath(const char* kind, const char* name, char* out, size_t size);
// The folder of IpcObjectPath (created private when missing).
bool IpcFolder(char* out, size_t size);

}  // namespace platform
