#include "platform/SharedMemory.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Encoded names longer than this become a prefix and a hash, so that a file name stays well
// under the system's 255 bytes.
constexpr size_t kMaxEncoded = 200;
constexpr size_t kHashPrefix = 64;

// Appends the one-to-one encoding of text to out; answers the new length, or size when it
// does not fit.
size_t Encode(const char* text, char* out, size_t at, size_t size) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if (at + 4 > size) return size;
    if ((*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-' ||
        *p == '_' || *p == '.') {
      out[at++] = static_cast<char>(*p);
    } else {
      std::snprintf(out + at, 4, "%%%02X", *p);
      at += 3;
    }
  }
  out[at] = 0;
  return at;
}

uint64_t Fnv1a(const char* text, uint64_t seed) {
  uint64_t h = seed;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    h ^= *p;
    h *= 0x100000001b3ull;
  }
  return h;
}

bool PrivateFolder(const char* dir) {
  if (mkdir(dir, 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(dir, 0700) != 0) return false;
  return true;
}

// Byte 0 of a segment's file is locked shared by every live attachment; an attacher that can
// lock it exclusively is alone. Byte 1 is locked exclusively around that check and around the
// last detach's removal, so that attaches and detaches racing each other meet on one file.
// The locks belong to the open file description and do not touch the data.
constexpr off_t kMemoryHandleByte = 0;
constexpr off_t kMemoryGuardByte = 1;

bool LockFileByte(int fd, off_t byte, short type, bool wait) {
  struct flock fl;
  std::memset(&fl, 0, sizeof fl);
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = byte;
  fl.l_len = 1;
  for (;;) {
    if (fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return true;
    if (errno != EINTR) return false;
  }
}

// Opens the segment's file and takes an attachment lock on it; answers the descriptor and
// its size, or -1.
int OpenSegment(const char* path, size_t size) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
        !LockFileByte(fd, kMemoryGuardByte, F_WRLCK, true)) {
      close(fd);
      return -1;
    }
    // The last holder may have removed the file between our open and our guard.
    struct stat now;
    if (stat(path, &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) {
      close(fd);
      continue;
    }
    bool ok;
    if (LockFileByte(fd, kMemoryHandleByte, F_WRLCK, false)) {
      // No live process holds it: whatever dead holders left is void.
      ok = ftruncate(fd, 0) == 0 && ftruncate(fd, static_cast<off_t>(size)) == 0;
    } else {
      ok = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= size;
    }
    ok = ok && LockFileByte(fd, kMemoryHandleByte, F_RDLCK, true);
    LockFileByte(fd, kMemoryGuardByte, F_UNLCK, false);
    if (!ok) {
      close(fd);
      return -1;
    }
    return fd;
  }
  return -1;
}

// Releases an attachment lock; the last one removes the file. The attachment lock goes before
// the guard: of two processes detaching at once, the second then finds itself the last.
bool CloseSegment(int fd, const char* path) {
  bool ok = true;
  if (LockFileByte(fd, kMemoryGuardByte, F_WRLCK, true)) {
    if (LockFileByte(fd, kMemoryHandleByte, F_WRLCK, false)) {
      struct stat mine, named;
      if (fstat(fd, &mine) == 0 && stat(path, &named) == 0 && mine.st_ino == named.st_ino &&
          mine.st_dev == named.st_dev && unlink(path) != 0)
        ok = false;
    }
    LockFileByte(fd, kMemoryHandleByte, F_UNLCK, false);
    LockFileByte(fd, kMemoryGuardByte, F_UNLCK, false);
  }
  if (close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

bool IpcFolder(char* out, size_t size) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  int n;
  if (runtime && runtime[0] == '/')
    n = std::snprintf(out, size, "%s/brov-sync", runtime);
  else
    n = std::snprintf(out, size, "/tmp/brov-sync-%u", static_cast<unsigned>(geteuid()));
  if (n < 0 || static_cast<size_t>(n) >= size) return false;
  const char* space = std::getenv("ZAL_IPC_NAMESPACE");
  if (space && *space) {
    size_t at = static_cast<size_t>(n);
    if (at + 4 >= size) return false;
    std::memcpy(out + at, "-ns-", 5);
    at += 4;
    char encoded[kMaxEncoded + 4];
    if (Encode(space, encoded, 0, sizeof encoded) >= sizeof encoded) return false;
    if (at + std::strlen(encoded) >= size) return false;
    std::strcpy(out + at, encoded);
  }
  return PrivateFolder(out);
}

bool IpcObjectPath(const char* kind, const char* name, char* out, size_t size) {
  if (!name || !*name) return false;
  char dir[512];
  if (!IpcFolder(dir, sizeof dir)) return false;
  char encoded[kMaxEncoded + 64];
  size_t n = Encode(name, encoded, 0, kMaxEncoded + 4);
  if (n > kMaxEncoded) {
    // Too long for a file name: a readable prefix (whole escapes only) and a hash of it all.
    size_t cut = 0;
    for (size_t i = 0; i < kHashPrefix && encoded[i];) {
      i += encoded[i] == '%' ? 3 : 1;
      if (i <= kHashPrefix) cut = i;
    }
    std::snprintf(encoded + cut, sizeof encoded - cut, "~%016llx%016llx",
                  static_cast<unsigned long long>(Fnv1a(name, 0xcbf29ce484222325ull)),
                  static_cast<unsigned long long>(Fnv1a(name, 0x84222325cbf29ce4ull)));
  }
  int w = std::snprintf(out, size, "%s/%s%s", dir, kind ? kind : "", encoded);
  return w > 0 && static_cast<size_t>(w) < size;
}

bool AttachSharedMemory(const char* name, size_t size, SharedAttachment* out) {
  if (!out || out->fd >= 0 || size == 0) return false;
  char path[1024];
  if (!IpcObjectPath("shm.", name, path, sizeof path)) return false;
  int fd = OpenSegment(path, size);
  if (fd < 0) return false;
  void* view = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (view == MAP_FAILED) {
    CloseSegment(fd, path);
    return false;
  }
  char* ownPath = strdup(path);
  if (!ownPath) {
    munmap(view, size);
    CloseSegment(fd, path);
    return false;
  }
  out->path = ownPath;
  out->data = view;
  out->size = size;
  out->fd = fd;
  out->process = static_cast<uint32_t>(getpid());
  return true;
}

bool DetachSharedMemory(SharedAttachment* a) {
  if (!a) return false;
  bool ok = true;
  if (a->data) {
    if (munmap(a->data, a->size) != 0) ok = false;
    a->data = nullptr;
  }
  if (a->fd >= 0) {
    if (a->process == static_cast<uint32_t>(getpid()) && a->path) {
      if (!CloseSegment(a->fd, a->path)) ok = false;
    } else if (close(a->fd) != 0) {
      // An inherited attachment: the lock is shared with the parent's, which keeps it.
      ok = false;
    }
    a->fd = -1;
  }
  std::free(a->path);
  a->path = nullptr;
  a->size = 0;
  a->process = 0;
  return ok;
}

}  // namespace platform
