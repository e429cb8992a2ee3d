/*
 * Opens, writes and closes a local file through a bare POSIX descriptor, where a negative value
 * means no file.
 */
#include "LocalFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

int OpenLocalFile(const char* path, bool append) {
  if (!path || !*path) return -1;
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
  return open(path, flags, 0644);
}

bool WriteLocalFile(int file, const void* data, size_t length) {
  const char* p = static_cast<const char*>(data);
  while (length > 0) {
    const ssize_t written = write(file, p, length);
    // Interrupted by a signal before any byte was taken: try again. A partial write also loops,
    // with the rest.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    p += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

void CloseLocalFile(int file) {
  if (file >= 0) close(file);
}
