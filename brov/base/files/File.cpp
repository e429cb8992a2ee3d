/*
 * Buffered file access with 32-bit offsets over plain files, files inside a substitution's
 * binding, and block-compressed files marked CFIL. Open settles which kind it has; Read then
 * drains buffer_, which FillBuffer refills through ReadNext and ReadAt, while Write collects bytes
 * in the same buffer until WriteBuffer sends them out. position_ is the logical place of cursor_,
 * and for reading rawOffset_ is the place on disk after the buffered bytes, so a step that moves
 * one must keep the other in line. Compressed output is written plain and converted by Close.
 */
#include "brov/base/files/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>

#include "brov/base/Alloc.h"
#include "brov/base/Exception.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/files/FileSubst.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "platform/PathScan.h"

namespace Brov {

// The null pair ends the table, so it can be walked without a count.
const ResultEntry kFileResults[] = {
    {"RES_UNKNOWN", "Unknown file error"},
    {"RES_FILENOTFOUND", "File not found"},
    {"RES_ALREADYOPEN", "File is already open"},
    {"RES_MODENOTSUPPORTED", "Open mode not supported"},
    {"RES_CANTWRITECOMPRESSED", "Can't write to a compressed file"},
    {"RES_NOTCOMPRESSED", "Can't open non-compressed as read compressed file"},
    {"RES_SUBSTNOTFOUND", "Subst not found"},
    {"RES_FILEALREADYEXISTS", "File already exists"},
    {"RES_READONLY", "File is read-only"},
    {nullptr, nullptr},
};

namespace {

// Bits of flags_. This one makes the destructor free buffer_, and Reset leaves it alone.
constexpr uint8_t kOwnsBuffer = 0x01;
// Set for a handle that belongs to someone else: neither CloseHandle nor the destructor closes it.
constexpr uint8_t kBorrowedHandle = 0x02;
// Written into the header by ConvertToCompressed. Open takes the unpacked size from a header only
// when its version is above 0x100, so a lower value here would lose the size.
constexpr uint32_t kCfilVersion = 0x101;

[[noreturn]] void Throw(int line, const char* reason) { throw FileEx(__FILE__, line, reason); }

// Built byte by byte, so the result does not depend on the host's byte order: 01 01 00 00 gives
// 0x101. The top byte is widened first, because shifting a value of 0x80 or more by 24 would not
// fit a signed int.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }
void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Reads until count bytes arrived or the file ends; -1 on an error.
long ReadFully(int fd, void* dst, size_t count) {
  size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(fd, static_cast<char*>(dst) + got, count - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // The end of the file is no error here: the caller sees it as a count smaller than it asked
    // for.
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

// Writes all count bytes; -1 when any of them did not land (an error, a full disk, a file-size
// limit), since a file cut short must never pass for a whole one.
long WriteFully(int fd, const void* src, size_t count) {
  size_t put = 0;
  while (put < count) {
    ssize_t n = ::write(fd, static_cast<const char*>(src) + put, count - put);
    if (n < 0 && errno == EINTR) continue;
    // A write that takes nothing counts as a failure too, otherwise the loop could spin for ever.
    if (n <= 0) return -1;
    put += static_cast<size_t>(n);
  }
  return static_cast<long>(put);
}

// Asked before each piece the conversion writes; true makes that write fail.
bool (*gConversionFaultHook)() = nullptr;
// Asked before an open for writing, a removal or a rename, and while a written file is closed;
// true makes the operation report failure.
File::FaultHook gFaultHook = nullptr;

// Splits "name:rest" when the name has at least two characters.
bool SplitSubst(const char* path, std::string& name, const char*& rest) {
  const char* colon = path ? std::strchr(path, ':') : nullptr;
  // A single letter before the colon is left in the path as a drive: "C:/a" is not split, while
  // "data:a" gives "data" and "a".
  if (!colon || colon - path < 2) return false;
  name.assign(path, static_cast<size_t>(colon - path));
  rest = colon + 1;
  return true;
}

// The substitution name of a path's prefix (any length before the first ':') and the path
// after it, one leading separator removed; false when the path has no prefix.
bool NameOf(const char* path, PString& name, const char*& rest) {
  rest = path;
  if (!FileSubstList::NameOf(path, name, rest)) return false;
  if (*rest == '/' || *rest == '\\') ++rest;
  return true;
}

// The length must leave room for the terminator, so kCapacity - 1 characters is the longest path
// accepted.
bool Refused(const char* path) { return !path || !*path || std::strlen(path) >= File::Path::kCapacity; }

}  // namespace

// --- object life -------------------------------------------------------------------------------

File::File() {
  // One block, kept for the object's whole life and used again by each Open.
  buffer_ = static_cast<uint8_t*>(Alloc::New(kBlockSize));
  if (!buffer_) throw std::bad_alloc();
  cursor_ = buffer_;
  flags_ = kOwnsBuffer;
}

// Closing may still write buffered bytes and convert the file, so destroying an open File can take
// disk work. A caller that must learn of a lost write has to call Close itself, since the error
// ends here.
File::~File() {
  try {
    Close();
  } catch (const Exception&) {
    // A destructor cannot report; the handle is closed regardless.
  }
  if (handle_ >= 0 && !(flags_ & kBorrowedHandle)) platform::CloseFile(handle_);
  if (flags_ & kOwnsBuffer) Alloc::Delete(buffer_);
  Alloc::Delete(scratch_);
}

// Made at the first coded block, so files that are never read compressed do not pay for it.
// ReadNext and Seek share it, and its contents last only until the next block is decoded.
uint8_t* File::Scratch() {
  if (!scratch_) {
    scratch_ = static_cast<uint8_t*>(Alloc::New(kBlockSize));
    if (!scratch_) throw std::bad_alloc();
  }
  return scratch_;
}

// Puts the state of the previous file away before a new one is opened. With size_ unknown, Size
// asks the handle at its first call; Open sets a size at once for a file it creates.
void File::Reset(uint32_t mode) {
  cursor_ = buffer_;
  flags_ &= static_cast<uint8_t>(~kBorrowedHandle);
  owner_ = nullptr;
  mode_ = mode;
  writeLost_ = false;
  valid_ = dataStart_ = position_ = rawOffset_ = pending_ = 0;
  size_ = kUnknownSize;
}

// An owner changes two things later: ReadAt holds its lock during each read, and Close gives the
// file back to it instead of closing directly.
void File::AttachHandle(int handle, FileSub* owner, bool borrowed) {
  handle_ = handle;
  owner_ = owner;
  if (borrowed)
    flags_ |= kBorrowedHandle;
  else
    flags_ &= static_cast<uint8_t>(~kBorrowedHandle);
}

// False only when a file opened for writing did not close properly, as its last bytes may be lost
// then; for a file that was only read, a failed close counts as success. A second call finds
// handle_ at -1 and returns true.
bool File::CloseHandle() {
  bool closed = true;
  if (handle_ >= 0 && !(flags_ & kBorrowedHandle)) {
    const bool writing = WriteField(mode_) != 0;
    const bool refused = writing && gFaultHook && gFaultHook(FaultPoint::Close, path_);
    // The real close stands first in the condition, so the handle is released even when the hook
    // refuses.
    closed = (platform::CloseFile(handle_) == 0 && !refused) || !writing;
  }
  handle_ = -1;
  return closed;
}

// --- opening ----------------------------------------------------------------------------------

File::Result File::Open(const char* path, uint32_t mode, int encoding) {
  std::string name;
  const char* rest = path;
  // "data:maps/a.bin" opens "maps/a.bin" under the substitution "data"; "C:/a.bin" goes on whole
  // with no substitution.
  if (SplitSubst(path, name, rest)) return Open(PString(name.c_str()), rest, mode, encoding);
  return Open(PString(), path, mode, encoding);
}

File::Result File::Open(const PString& subst, const char* path, uint32_t mode, int encoding) {
  // Encoding 0 asks for the default, 1. The value 2 makes ReadLine and WriteString work in 16-bit
  // units.
  encoding_ = encoding == 0 ? 1 : encoding;
  // Must come before Reset, which would forget the pending bytes and the owner of the file that is
  // still open.
  if (IsOpen()) return RES_ALREADYOPEN;
  Reset(mode);
  const uint32_t create = CreateField(mode);
  // Both of these start with an empty file, so the size is known without asking; Write raises it
  // as bytes are added.
  if (create == 1 || create == 3) size_ = 0;
  if (((mode >> 12) & 0xF) == 1) return RES_MODENOTSUPPORTED;
  if (Refused(path)) return RES_FILENOTFOUND;
  if (WriteField(mode) != 0 && gFaultHook && gFaultHook(FaultPoint::OpenForWrite, path)) return RES_READONLY;

  // Every writing mode opens for reading as well, since the detection below may have to read the
  // header of an existing file.
  int flags = WriteField(mode) != 0 ? O_RDWR : O_RDONLY;
  // Create 1 empties an existing file, 2 keeps it and moves to its end further down, and 3 fails
  // when the file is already there.
  if (create == 1) flags |= O_CREAT | O_TRUNC;
  if (create == 2) flags |= O_CREAT;
  if (create == 3) flags |= O_CREAT | O_EXCL;
  const int permission = 0666;

  bool directOrWrite = true;
  // Cleared so that the EEXIST test below cannot see a value left by an earlier call.
  errno = 0;
  std::optional<bool> throughName;
  if (subst.Length() != 0) {
    const char* rel = path;
    if (*rel == '/' || *rel == '\\') ++rel;
    // An empty result means the list did not deal with the name, and the path is then opened
    // directly. A filled one ends the search either way; whether it worked is read from handle_,
    // not from the value.
    throughName = FileSubstList::Get().Open(subst, *this, rel, mode, flags, permission);
    // An open through a substitution reports an existing file as such only when the mode does not
    // read; otherwise the answer is the plain not found.
    if (throughName) directOrWrite = ReadField(mode) == 0;
  }
  if (!throughName) {
    // Kept beyond the open: CloseHandle passes it to the hook and Close converts the file under
    // this name.
    std::snprintf(path_, sizeof path_, "%s", path);
    int fd = platform::OpenFile(path_, flags,
                                WriteField(mode) == 0 ? platform::Share::Read : platform::Share::Exclusive);
    if (fd >= 0) AttachHandle(fd, nullptr, false);
  }
  if (handle_ < 0) {
    if (create == 3 && directOrWrite && errno == EEXIST) return RES_FILEALREADYEXISTS;
    return RES_FILENOTFOUND;
  }

  // Compression detection.
  uint32_t read = ReadField(mode);
  // A new file has nothing to detect, so the read field, bits 4 to 7, goes from 1 (detect) to 2
  // (plain): mode 0x11 becomes 0x21.
  if ((create == 1 || create == 3) && read == 1) {
    mode_ = (mode_ & ~0xF0u) | 0x20u;
  } else if (read == 1 || read == 3) {
    // The full header is the tag, a version and the unpacked size, four bytes each. Entries of an
    // owner with version 0x101 carry the tag alone.
    const uint32_t header = (owner_ && owner_->GetVersion() == 0x101) ? 4 : 12;
    // Read into buffer_ on purpose: if the file turns out to be plain, these bytes are already its
    // first buffered ones.
    long got = ReadAt(dataStart_, buffer_, header);
    if (got < 0) return Abandon(RES_UNKNOWN);
    // An archive entry shorter than the header ends before the bytes that follow it.
    if (size_ != kUnknownSize && static_cast<uint64_t>(got) > size_) got = static_cast<long>(size_);
    const bool isCfil = got >= 4 && std::memcmp(buffer_, "CFIL", 4) == 0;
    if (static_cast<uint32_t>(got) < header || !isCfil) {
      // Mode 3 insists on compressed data, while mode 1 goes on with a plain file.
      if (read == 3) return Abandon(RES_NOTCOMPRESSED);
      mode_ = (mode_ & ~0xF0u) | 0x20u;
      // The detection bytes stay readable: after 12 of them valid_ is 12, position_ still 0, and
      // the next raw read starts 12 bytes past dataStart_.
      valid_ = static_cast<uint32_t>(got);
      rawOffset_ = dataStart_ + valid_;
    } else {
      mode_ = (mode_ & ~0xF0u) | 0x30u;
      // The last four bytes hold the unpacked size, which the handle cannot tell, as its length is
      // that of the packed data.
      if (header == 12 && Le32(buffer_ + 4) > 0x100) size_ = Le32(buffer_ + 8);
      // From here on logical offset 0 is the first block, not the header.
      dataStart_ += header;
      rawOffset_ = dataStart_;
      valid_ = 0;
      // Goes through Abandon because the handle is already held and may belong to a binding.
      if (WriteField(mode) != 0) return Abandon(RES_CANTWRITECOMPRESSED);
    }
  }
  if (create == 2) {
    // Appending starts at the end; placed here directly, since Seek refuses a compressed write.
    try {
      position_ = Size();
    } catch (const FileEx&) {
      return Abandon(RES_UNKNOWN);
    }
    // Drops the bytes left by the detection: they belong to the start of the file, and WriteBuffer
    // would place them by the new position.
    cursor_ = buffer_;
    valid_ = 0;
    rawOffset_ = ReadField(mode_) == 3 ? dataStart_ : dataStart_ + position_;
  }
  return RES_OK;
}

// An open that fails after the handle was had gives the file back to the binding that opened
// it (its count of open files falls) with nothing to keep, and closes a handle of its own.
File::Results File::Abandon(Results code) {
  writeLost_ = true;
  if (FileSub* owner = owner_) {
    owner_ = nullptr;
    try {
      owner->CloseFile(*this);
    } catch (const FileEx&) {
      // The open failed already; that is what the caller learns.
    }
  }
  // Does nothing when the owner has closed the handle already.
  CloseHandle();
  return code;
}

// --- raw access -------------------------------------------------------------------------------

long File::ReadAt(uint32_t offset, void* dst, uint32_t count) {
  // Keeps the owner locked for the whole read, and also unlocks it when the error path below
  // throws. A file without an owner needs no lock.
  struct Guard {
    FileSub* owner;
    explicit Guard(FileSub* o) : owner(o) {
      if (owner) owner->Lock();
    }
    ~Guard() {
      if (owner) owner->Unlock();
    }
  } guard(owner_);
  // One positioned read per block (no seek first); the handle's own position is not used by
  // reads, and writes set it themselves.
  size_t got = 0;
  // Runs until count bytes arrived or the file ended, so a result below count means the end was
  // reached. An offset or handle that cannot be read throws; other errors return -1.
  while (got < count) {
    const ssize_t n = ::pread(handle_, static_cast<char*>(dst) + got, count - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EBADF || errno == ESPIPE || errno == EINVAL || errno == ENXIO || errno == EOVERFLOW) {
        // What a seek to the offset would have failed on.
        char reason[96];
        std::snprintf(reason, sizeof reason, "Seek failure handle=%d to %d", handle_, static_cast<int>(offset));
        Throw(__LINE__, reason);
      }
      return -1;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

// Delivers the next piece from rawOffset_ and moves only rawOffset_; the caller must update
// position_, cursor_ and valid_. A compressed file gives one block per call and ignores most, so
// dst needs room for kBlockSize bytes. Returns 0 at the end and throws on damage.
int File::ReadNext(uint8_t* dst, uint32_t most) {
  if (size_ != kUnknownSize && size_ <= position_) return 0;
  if (ReadField(mode_) == 3) {
    uint8_t h[2];
    if (ReadAt(rawOffset_, h, 2) != 2) Throw(__LINE__, "ReadNext() Failed to read block size");
    rawOffset_ += 2;
    // The low byte comes first. The top bit marks a block stored as it is, and the other 15 bits
    // are its length: 0x8005 is 5 stored bytes, 0x0123 is 291 coded bytes.
    const uint32_t header = h[0] | (h[1] << 8);
    if (header & 0x8000) {
      const uint32_t len = header & 0x7FFF;
      // The length comes from the file, so it is checked before anything is read into dst, which
      // may hold just one block.
      if (len == 0 || len > static_cast<uint32_t>(kBlockSize) || ReadAt(rawOffset_, dst, len) != static_cast<long>(len))
        Throw(__LINE__, "ReadNext() Failed to read uncompressed block");
      rawOffset_ += len;
      return static_cast<int>(len);
    }
    // A coded block is always shorter than a full one, since the conversion stores a block that
    // did not shrink. The test also keeps the read inside the scratch block.
    if (header >= static_cast<uint32_t>(kBlockSize)) Throw(__LINE__, "ReadNext() Failed to read compressed block");
    uint8_t* coded = Scratch();
    if (ReadAt(rawOffset_, coded, header) != static_cast<long>(header))
      Throw(__LINE__, "ReadNext() Failed to read compressed block");
    rawOffset_ += header;
    int n = DecompressBlock(dst, coded, static_cast<int>(header), kBlockSize);
    if (n <= 0) Throw(__LINE__, "ReadNext() Failed to read compressed block");
    return n;
  }
  if (size_ != kUnknownSize) {
    // Stops at the logical size even if the handle has more bytes after it, as with an entry
    // inside an archive.
    uint32_t want = std::min<uint32_t>(size_ - position_, most);
    long n = ReadAt(rawOffset_, dst, want);
    if (n < 0) Throw(__LINE__, "ReadNext() Failed to read block");
    rawOffset_ += static_cast<uint32_t>(n);
    return static_cast<int>(n);
  }
  long n = ReadAt(rawOffset_, dst, kBlockSize);
  if (n < 0) Throw(__LINE__, "ReadNext() Read failed");
  rawOffset_ += static_cast<uint32_t>(n);
  return static_cast<int>(n);
}

// To be called only when the buffer is used up, as its contents are replaced. position_ stays as
// it is: the new bytes begin there and count as read only when they are taken out.
bool File::FillBuffer() {
  if (position_ >= Size()) return false;
  int n = ReadNext(buffer_);
  cursor_ = buffer_;
  valid_ = static_cast<uint32_t>(n);
  return n > 0;
}

// --- reading ----------------------------------------------------------------------------------

uint32_t File::Read(void* buffer, uint32_t count, uint32_t size) {
  if (!IsOpen()) Throw(__LINE__, "Read() File is not open");
  if (ReadField(mode_) == 0) Throw(__LINE__, "Read() File not open for reading");
  if (pending_) WriteBuffer();  // written bytes go out before the buffer is refilled
  const uint64_t total64 = static_cast<uint64_t>(count) * size;
  // Also keeps a size of 0 away from the division at the end.
  if (total64 == 0) return 0;
  // Clipped so that the 32-bit counters below cannot overflow.
  const uint32_t total = total64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total64);
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t delivered = 0;
  while (delivered < total) {
    const uint32_t avail = valid_ - static_cast<uint32_t>(cursor_ - buffer_);
    if (avail > 0) {
      const uint32_t n = std::min(avail, total - delivered);
      std::memcpy(out + delivered, cursor_, n);
      cursor_ += n;
      delivered += n;
      position_ += n;
      continue;
    }
    // Small requests go through the buffer, so that many short reads cost one disk read.
    if (total - delivered < static_cast<uint32_t>(kBlockSize)) {
      if (!FillBuffer()) break;
      continue;
    }
    // A whole block or more is wanted: it goes straight into the caller's memory (all of it
    // in one read for a plain file).
    valid_ = 0;
    // The buffer is emptied before position_ moves on, or its old bytes would be taken for those
    // at the new place.
    cursor_ = buffer_;
    if (position_ >= Size()) break;
    // The limit of 1 GiB keeps the result within an int; the loop fetches what is left.
    int n = ReadNext(out + delivered, std::min<uint32_t>(total - delivered, 1u << 30));
    if (n <= 0) break;
    delivered += static_cast<uint32_t>(n);
    position_ += static_cast<uint32_t>(n);
  }
  // Only whole items count, although a partial one has been copied and passed: with 10 bytes left,
  // a request for 3 items of 4 bytes copies all 10 and returns 2.
  return delivered / size;
}

uint32_t File::ReadLine(void* buffer, uint32_t size, int encoding) {
  // Both line readers take two bytes off the size, which would wrap round for a smaller buffer.
  if (size < 2) return 0;
  if (!IsOpen()) Throw(__LINE__, "Read() File is not open");
  if (ReadField(mode_) == 0) Throw(__LINE__, "Read() File not open for reading");
  if (pending_) WriteBuffer();
  if (encoding == 0) encoding = encoding_;
  return encoding == 2 ? ReadLine16(static_cast<char*>(buffer), size) : ReadLine8(static_cast<char*>(buffer), size);
}

// Copies up to and including the line feed, so an empty line returns 1 and "abc" with its line
// feed returns 4. At the end of the file the result is 0 and out is an empty string.
uint32_t File::ReadLine8(char* out, uint32_t size) {
  // A buffer of 10 bytes takes at most 8 of the line, and the terminator follows them.
  const uint32_t limit = size - 2;
  uint32_t stored = 0;
  bool ended = false;
  bool any = false;
  while (!ended) {
    uint32_t avail = valid_ - static_cast<uint32_t>(cursor_ - buffer_);
    if (avail == 0) {
      if (!FillBuffer()) break;
      continue;
    }
    any = true;
    const uint8_t* lf = static_cast<const uint8_t*>(std::memchr(cursor_, '\n', avail));
    uint32_t run = lf ? static_cast<uint32_t>(lf - cursor_) + 1 : avail;
    ended = lf != nullptr;
    uint32_t copy = std::min(run, limit - stored);
    std::memcpy(out + stored, cursor_, copy);
    stored += copy;
    cursor_ += run;  // what did not fit is dropped with the rest of the line
    position_ += run;
  }
  out[stored] = 0;
  return any ? stored : 0;
}

// Reads 16-bit units up to a line feed and returns them converted to the 8-bit code page. Unlike
// ReadLine8, it leaves the rest of a line that is too long for the next call.
uint32_t File::ReadLine16(char* out, uint32_t size) {
  // Rounded down to whole units with one kept back: a size of 10 or 11 allows 8 bytes, which is 4
  // units.
  const uint32_t maxBytes = (size & ~1u) - 2;
  std::u16string units;
  bool ended = false;
  while (!ended && units.size() * 2 < maxBytes) {
    uint8_t two[2];
    if (Read(two, 1, 2) != 1) break;
    char16_t u = static_cast<char16_t>(two[0] | (two[1] << 8));
    units.push_back(u);
    ended = u == 0x000A;
  }
  out[0] = 0;
  if (units.empty()) return 0;
  std::string text;
  // Text that converted only in part is still returned; nothing comes back only when no character
  // survived.
  if (platform::Utf16ToAcp(units, text) == platform::TextConversion::Invalid && text.empty()) return 0;
  // The converted length need not match the number of units, so it is clipped again to leave room
  // for the terminator.
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(text.size(), size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

// Looks for the UTF-16 little-endian mark FF FE. When it is there, the position stays after it, so
// the first line does not begin with the mark; otherwise the file is rewound and treated as 8-bit.
// A file shorter than two bytes is 8-bit as well.
void File::DetectEncoding() {
  Seek(0, FileSeekBegin);
  uint8_t mark[2];
  if (Read(mark, 1, 2) == 1 && mark[0] == 0xFF && mark[1] == 0xFE) {
    encoding_ = 2;
    return;
  }
  Seek(0, FileSeekBegin);
  encoding_ = 1;
}

// --- writing ----------------------------------------------------------------------------------

void File::WriteBuffer() {
  if (pending_ == 0) return;
  // The buffer's first byte lies as far behind position_ as the cursor has moved: at position 100
  // with the cursor 20 bytes in, it belongs at 80.
  const uint32_t bufferStart = position_ - static_cast<uint32_t>(cursor_ - buffer_);
  const off_t want = static_cast<off_t>(dataStart_) + bufferStart;
  // Moves the handle only when it is not there already, which saves a call when blocks follow each
  // other.
  if (::lseek(handle_, 0, SEEK_CUR) != want && ::lseek(handle_, want, SEEK_SET) != want)
    Throw(__LINE__, "WriteBuffer(void) Seek failed");
  // All valid_ bytes go out, not just the pending ones: bytes read earlier into the same block are
  // written back unchanged around the new ones.
  const long n = WriteFully(handle_, buffer_, valid_);
  // The buffer is given up either way: bytes that did not land are not offered again by a
  // later write or by closing, so the failure is reported once, here.
  cursor_ = buffer_;
  const uint32_t buffered = valid_;
  valid_ = pending_ = 0;
  rawOffset_ = dataStart_ + position_;  // a read that follows starts where the writes ended
  if (n != static_cast<long>(buffered)) {
    writeLost_ = true;
    Throw(__LINE__, "WriteBuffer(void) Writing failed");
  }
}

// Writes the caller's bytes straight to position_. The buffer must be empty by then, and the
// caller moves position_ and rawOffset_ afterwards.
void File::WriteBuffer(const void* data, uint32_t count) {
  const off_t want = static_cast<off_t>(dataStart_) + position_;
  if (::lseek(handle_, want, SEEK_SET) != want || WriteFully(handle_, data, count) != static_cast<long>(count)) {
    writeLost_ = true;
    Throw(__LINE__, "WriteBuffer() Write failed");
  }
}

uint32_t File::Write(const void* buffer, uint32_t count, uint32_t size) {
  if (!IsOpen()) Throw(__LINE__, "Write() File not open");
  if (WriteField(mode_) == 0) Throw(__LINE__, "Write() File not open for writing");
  const uint64_t total64 = static_cast<uint64_t>(count) * size;
  if (total64 == 0) return 0;
  const uint32_t total = total64 > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total64);
  const auto* in = static_cast<const uint8_t*>(buffer);
  uint32_t written = 0;
  while (written < total) {
    const uint32_t rest = total - written;
    const uint32_t used = static_cast<uint32_t>(cursor_ - buffer_);
    // A block or more, or a buffer with no room left, bypasses the buffer, and the whole remainder
    // goes out in one write.
    if (rest >= static_cast<uint32_t>(kBlockSize) || used >= static_cast<uint32_t>(kBlockSize)) {
      WriteBuffer();
      // Needed even after WriteBuffer, which returns early when nothing is pending and so leaves
      // bytes from an earlier read in place.
      cursor_ = buffer_;
      valid_ = 0;
      WriteBuffer(in + written, rest);
      written += rest;
      position_ += rest;
      rawOffset_ = dataStart_ + position_;
      break;
    }
    const uint32_t n = std::min(rest, static_cast<uint32_t>(kBlockSize) - used);
    std::memcpy(cursor_, in + written, n);
    cursor_ += n;
    pending_ += n;
    // Bytes read earlier beyond the cursor stay valid: with 12 valid bytes and the cursor at 4,
    // writing 4 leaves 12, while writing 10 makes it 14.
    valid_ = std::max(valid_, static_cast<uint32_t>(cursor_ - buffer_));
    written += n;
    position_ += n;
    if (valid_ >= static_cast<uint32_t>(kBlockSize)) WriteBuffer();
  }
  // Grows with writes past the old end; overwriting inside the file leaves it alone.
  if (size_ != kUnknownSize && position_ > size_) size_ = position_;
  return written / size;
}

// Stores the bit pattern with the low byte first: 1.0f becomes 00 00 80 3F.
bool File::Write(float value) {
  uint8_t b[4];
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  PutLe32(b, bits);
  return Write(b, 1, 4) == 1;
}

bool File::Write(unsigned char value) { return Write(&value, 1, 1) == 1; }

bool File::Write(uint32_t value) {
  uint8_t b[4];
  PutLe32(b, value);
  return Write(b, 1, 4) == 1;
}

// Writes the text without a terminator and returns the number of bytes, which for encoding 2 is
// twice the number of units: "A" goes out as 41 00 and returns 2. Null and empty text write
// nothing.
uint32_t File::WriteString(const char* text, int encoding) {
  if (!text || !*text) return 0;
  if (encoding == 0) encoding = encoding_;
  // The whole text is passed as a single item, so Write returns 1 or 0 and a partly written string
  // is not reported as a success.
  if (encoding != 2) return Write(text, 1, static_cast<uint32_t>(std::strlen(text))) ? static_cast<uint32_t>(std::strlen(text)) : 0;
  std::u16string wide;
  platform::AcpToUtf16(text, wide);
  std::string bytes;
  bytes.reserve(wide.size() * 2);
  for (char16_t u : wide) {
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
  return Write(bytes.data(), 1, static_cast<uint32_t>(bytes.size())) ? static_cast<uint32_t>(bytes.size()) : 0;
}

// Returns false for a closed file or a failed fsync, but a failed write of the buffer throws.
// EINVAL and EROFS are let through, as they mean that the handle does not support being
// synchronised.
bool File::Flush() {
  if (!IsOpen()) return false;
  if (pending_ != 0) {
    WriteBuffer();
    ::lseek(handle_, static_cast<off_t>(dataStart_) + position_, SEEK_SET);
  }
  // Bytes written earlier, straight through the handle, are made durable too.
  return ::fsync(handle_) == 0 || errno == EINVAL || errno == EROFS;
}

// --- positioning ------------------------------------------------------------------------------

uint32_t File::Size() {
  // The handle is asked once and the answer kept, so later growth of the file by others is not
  // seen while it is open.
  if (size_ != kUnknownSize) return size_;
  struct stat st;
  if (handle_ < 0 || ::fstat(handle_, &st) != 0) Throw(__LINE__, "Size() failed to get file length");
  // A length that does not fit the 32-bit positions is an error rather than a truncated value.
  if (static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull) Throw(__LINE__, "Size() failed to get file length");
  size_ = static_cast<uint32_t>(st.st_size);
  return size_;
}

bool File::Eof() { return !IsOpen() || position_ >= Size(); }

uint32_t File::Seek(long offset, FileSeek origin) {
  if (!IsOpen()) Throw(__LINE__, "Seek() File is not open");
  if (WriteField(mode_) == 2) Throw(__LINE__, "Seek() Can't seek writing compressed file");
  // Has to run before the position changes, since the place of the buffered bytes is worked out
  // from position_.
  WriteBuffer();
  uint32_t target;
  switch (origin) {
    case FileSeekBegin: target = static_cast<uint32_t>(offset); break;
    // A negative offset works through unsigned wrap-around: position 20 with offset -5 gives 15.
    case FileSeekCurrent: target = position_ + static_cast<uint32_t>(offset); break;
    // Counted backwards from the end: with a size of 100, an offset of 10 goes to 90.
    case FileSeekEnd: target = Size() - static_cast<uint32_t>(offset); break;
    default: return kSeekError;
  }
  // Here only the bookkeeping changes, and the next read fetches the data. A place past the end is
  // accepted as it is; reading there delivers nothing.
  if (ReadField(mode_) != 3 || target >= Size()) {
    cursor_ = buffer_;
    valid_ = 0;
    // A coded file has no raw offset for a place past its blocks: the next seek walks from
    // the first block again.
    rawOffset_ = ReadField(mode_) == 3 ? dataStart_ : dataStart_ + target;
    position_ = target;
    return position_;
  }
  // Compressed: inside the buffered block only the cursor moves.
  const uint32_t consumed = static_cast<uint32_t>(cursor_ - buffer_);
  const uint32_t blockStart = ((position_ - consumed) / kBlockSize) * kBlockSize;
  // The place just after the block is allowed as well: the buffer then counts as used up, and the
  // next read continues at rawOffset_.
  if (valid_ > 0 && target >= blockStart && target <= blockStart + valid_) {
    cursor_ = buffer_ + (target - blockStart);
    position_ = target;
    return position_;
  }
  uint32_t raw, logical;
  // Blocks can be walked only forwards. A target behind the buffered block, or a rawOffset_ that
  // was set back, means starting at the first block; otherwise the walk goes on after the buffered
  // one.
  if (target < blockStart || rawOffset_ == dataStart_) {
    raw = dataStart_;
    logical = 0;
  } else {
    raw = rawOffset_;
    logical = blockStart + valid_;
  }
  for (;;) {
    uint8_t h[2];
    if (ReadAt(raw, h, 2) != 2) Throw(__LINE__, "ReadNext() Failed to read block size");
    const uint32_t header = h[0] | (h[1] << 8);
    const bool stored = (header & 0x8000) != 0;
    const uint32_t storedLen = stored ? (header & 0x7FFF) : header;
    // A coded block does not tell its unpacked length, so it counts as a full one. Only the last
    // can be shorter, and a target below Size() that reaches it lies inside it.
    const uint32_t span = stored ? storedLen : static_cast<uint32_t>(kBlockSize);
    // A block of no bytes before the end is damage, as it is to ReadNext.
    if (storedLen == 0)
      Throw(__LINE__, stored ? "ReadNext() Failed to read uncompressed block" : "ReadNext() Failed to read compressed block");
    // Blocks before the target are passed by their headers alone: a stored block of 5 bytes moves
    // raw by 7 and logical by 5.
    if (logical + span <= target) {
      raw += 2 + storedLen;
      logical += span;
      continue;
    }
    if (storedLen > static_cast<uint32_t>(kBlockSize) || (!stored && storedLen >= static_cast<uint32_t>(kBlockSize)))
      Throw(__LINE__, "ReadNext() Failed to read compressed block");
    int len;
    if (stored) {
      if (ReadAt(raw + 2, buffer_, storedLen) != static_cast<long>(storedLen))
        Throw(__LINE__, "ReadNext() Failed to read uncompressed block");
      len = static_cast<int>(storedLen);
    } else {
      uint8_t* coded = Scratch();
      if (ReadAt(raw + 2, coded, storedLen) != static_cast<long>(storedLen))
        Throw(__LINE__, "ReadNext() Failed to read compressed block");
      len = DecompressBlock(buffer_, coded, static_cast<int>(storedLen), kBlockSize);
      if (len <= 0) Throw(__LINE__, "ReadNext() Failed to read compressed block");
    }
    // Leaves the same state as a normal fill followed by reading up to the target, so Read can go
    // straight on.
    rawOffset_ = raw + 2 + storedLen;
    valid_ = static_cast<uint32_t>(len);
    cursor_ = buffer_ + std::min<uint32_t>(target - logical, valid_);
    position_ = target;
    return position_;
  }
}

// --- closing ----------------------------------------------------------------------------------

int File::Close() {
  if (!IsOpen()) return 0;
  // Runs on each way out, thrown errors included, so the handle is gone and the buffer empty
  // whatever happened before.
  struct Finish {
    File* f;
    ~Finish() {
      if (f->handle_ >= 0) f->CloseHandle();
      f->cursor_ = f->buffer_;
      f->valid_ = f->pending_ = 0;
    }
  } finish{this};
  // Whatever the last write does, the binding still finishes the file (its count of open
  // files falls, an archive drops its temporary file); a failed write is reported after that.
  std::exception_ptr lost;
  try {
    WriteBuffer();
  } catch (const FileEx&) {
    // The first failure is kept, and an error from closing the binding does not replace it.
    lost = std::current_exception();
  }
  if (owner_) {
    FileSub* owner = owner_;
    owner_ = nullptr;
    try {
      owner->CloseFile(*this);
    } catch (const FileEx&) {
      if (!lost) throw;
    }
  } else {
    // A file that lost bytes is left plain, since a converted copy would make the cut contents
    // look complete.
    const bool convert = WriteField(mode_) == 2 && !writeLost_;
    const bool closed = CloseHandle();
    if (!closed && !lost) Throw(__LINE__, "Close() Close failed");
    // Runs after the close because it opens the file again by name. If the conversion fails, the
    // plain file stays in place.
    if (convert && closed) ConvertToCompressed(path_);
  }
  if (lost) std::rethrow_exception(lost);
  return 0;
}

// Null switches the hook off, as put tests it before each call.
void File::SetConversionFaultHook(bool (*hook)()) { gConversionFaultHook = hook; }

void File::SetFaultHook(FaultHook hook) { gFaultHook = hook; }

// Writes a CFIL copy beside the plain file and renames it over the original only when every step
// worked. On failure the temporary file is removed, the original is untouched and the result is
// false.
bool File::ConvertToCompressed(const char* path) {
  int in = platform::OpenFile(path, O_RDONLY, platform::Share::Read);
  if (in < 0) return false;
  struct stat st;
  if (::fstat(in, &st) != 0 || static_cast<uint64_t>(st.st_size) >= 0xFFFFFFFFull) {
    platform::CloseFile(in);
    return false;
  }
  std::string tempName;
  int out = platform::CreateTempFileBeside(path, tempName);
  if (out < 0) {
    platform::CloseFile(in);
    return false;
  }
  // The compressed copy takes the original's place with the original's permissions (the
  // temporary file starts private to its owner).
  bool ok = platform::TakeModeOf(out, path);
  auto put = [&](const void* data, size_t n) {
    if (gConversionFaultHook && gConversionFaultHook()) return false;
    return WriteFully(out, data, n) == static_cast<long>(n);
  };
  auto* piece = static_cast<uint8_t*>(Alloc::New(kBlockSize));
  auto* coded = static_cast<uint8_t*>(Alloc::New(kBlockSize));
  // A failed allocation joins the other errors, so the common clean-up below still runs.
  ok = ok && piece && coded;
  uint8_t header[12];
  std::memcpy(header, "CFIL", 4);
  PutLe32(header + 4, kCfilVersion);
  // Fits in four bytes, as larger files were turned away above.
  PutLe32(header + 8, static_cast<uint32_t>(st.st_size));
  ok = ok && put(header, sizeof header);
  uint64_t left = static_cast<uint64_t>(st.st_size);
  while (ok && left > 0) {
    const int want = static_cast<int>(std::min<uint64_t>(left, kBlockSize));
    // Fewer bytes than fstat promised means the file changed meanwhile, and the copy is given up.
    if (ReadFully(in, piece, static_cast<size_t>(want)) != want) {
      ok = false;
      break;
    }
    int n = CompressBlock(coded, piece, want);
    // A result as long as the input marks the block as stored: 300 bytes coded to 120 get the
    // header 78 00, while 300 that stay 300 get 2C 81.
    uint16_t h = n == want ? static_cast<uint16_t>(want | 0x8000) : static_cast<uint16_t>(n);
    uint8_t hb[2] = {static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>(h >> 8)};
    ok = put(hb, 2) && put(coded, static_cast<size_t>(n));
    left -= static_cast<uint64_t>(want);
  }
  Alloc::Delete(piece);
  Alloc::Delete(coded);
  // The data must be on disk before the rename, or a crash could leave the name on an incomplete
  // file.
  ok = ok && ::fsync(out) == 0;
  // The close stands first so that it runs even when an earlier step failed.
  ok = (::close(out) == 0) && ok;
  platform::CloseFile(in);
  // rename and unlink are called directly here, so the path has to be resolved for the disk first.
  const std::string tempDisk = platform::ResolvePath(tempName.c_str());
  if (ok) ok = ::rename(tempDisk.c_str(), platform::ResolvePath(path).c_str()) == 0;
  if (!ok) ::unlink(tempDisk.c_str());
  return ok;
}

// --- static operations ----------------------------------------------------------------------

FileSubstEntry* File::FindSubst(const char* path) {
  // Unlike SplitSubst, this accepts a name of any length, so "C:/a" looks up "C".
  const char* colon = path ? std::strchr(path, ':') : nullptr;
  if (!colon) return nullptr;
  std::string name(path, static_cast<size_t>(colon - path));
  return FileSubstList::Get().Find(PString(name.c_str()));
}

File::Result File::Exists(const char* path) {
  if (Refused(path)) return RES_FILENOTFOUND;
  PString name, where;
  const char* rest;
  // The substitution list answers first; when it has no answer, the whole path, prefix included,
  // is looked up on disk.
  if (NameOf(path, name, rest))
    if (auto found = FileSubstList::Get().Exists(name, where, rest)) return *found;
  return platform::PathExists(path) ? RES_OK : RES_FILENOTFOUND;
}

File::Result File::Exists(PString& subst, const char* path) {
  if (Refused(path)) return RES_FILENOTFOUND;
  if ((subst.Length() == 0)) return Exists(path);
  const char* rel = (*path == '/' || *path == '\\') ? path + 1 : path;
  // subst is passed both as the name, in a copy, and as the place for the result, so the caller's
  // string may change while the list still reads the old name.
  if (auto found = FileSubstList::Get().Exists(PString(subst), subst, rel)) return *found;
  return platform::PathExists(path) ? RES_OK : RES_FILENOTFOUND;
}

bool File::Unlink(const char* path) {
  if (Refused(path)) return false;
  if (gFaultHook && gFaultHook(FaultPoint::Remove, path)) return false;
  PString name;
  const char* rest;
  if (NameOf(path, name, rest))
    if (auto done = FileSubstList::Get().Unlink(name, rest)) return *done;
  return platform::DeleteFile(path);
}

bool File::Unlink(const PString& subst, const char* path) {
  if (Refused(path)) return false;
  if (gFaultHook && gFaultHook(FaultPoint::Remove, path)) return false;
  const char* rel = (*path == '/' || *path == '\\') ? path + 1 : path;
  if (subst.Length() != 0)
    if (auto done = FileSubstList::Get().Unlink(subst, rel)) return *done;
  return platform::DeleteFile(path);
}

namespace {
// "data:/a" gives "a", and a path without a colon comes back unchanged.
const char* DropPrefix(const char* path) {
  const char* colon = std::strchr(path, ':');
  if (!colon) return path;
  const char* rest = colon + 1;
  if (*rest == '/' || *rest == '\\') ++rest;
  return rest;
}
}  // namespace

// When the list handles the rename, the new name is taken under the substitution of the old one,
// with any prefix of its own dropped.
bool File::Rename(const char* from, const char* to) {
  if (Refused(from) || Refused(to)) return false;
  if (gFaultHook && gFaultHook(FaultPoint::Rename, from)) return false;
  PString name;
  const char* rest;
  if (NameOf(from, name, rest))
    if (auto done = FileSubstList::Get().Rename(name, rest, DropPrefix(to))) return *done;
  return platform::RenameFile(from, to);
}

bool File::Rename(const PString& subst, const char* from, const char* to) {
  if (Refused(from) || Refused(to)) return false;
  if (gFaultHook && gFaultHook(FaultPoint::Rename, from)) return false;
  if (subst.Length() != 0)
    if (auto done = FileSubstList::Get().Rename(subst, DropPrefix(from), DropPrefix(to))) return *done;
  return platform::RenameFile(from, to);
}

// Creates each missing directory along the path: "C:/a/b" tries "C:/a" and then "C:/a/b". A path
// with no component, such as "/", returns false.
bool File::Md(const char* path) {
  if (Refused(path)) return false;
  PString name;
  const char* rest;
  if (NameOf(path, name, rest))
    if (auto done = FileSubstList::Get().Md(name, rest)) return *done;
  // Root (drive and root separator), then one component at a time.
  std::string p(path);
  platform::ForwardSlashes(p);
  std::string built;
  size_t pos = 0;
  if (p.size() >= 2 && p[1] == ':') {
    built = p.substr(0, 2);
    pos = 2;
  }
  if (pos < p.size() && p[pos] == '/') {
    built += '/';
    ++pos;
  }
  bool any = false;
  while (pos < p.size()) {
    size_t end = p.find('/', pos);
    if (end == std::string::npos) end = p.size();
    std::string comp = p.substr(pos, end - pos);
    pos = end + 1;
    // Doubled and trailing separators give empty components, which are skipped.
    if (comp.empty()) continue;
    if (!built.empty() && built.back() != '/') built += '/';
    built += comp;
    any = true;
    if (platform::PathExists(built.c_str())) {
      if (!platform::IsDirectory(built.c_str())) return false;
      continue;
    }
    // A failed creation is forgiven when the directory exists by now, for instance because another
    // process made it in between.
    if (!platform::MakeDirectory(built.c_str()) && !platform::IsDirectory(built.c_str())) return false;
  }
  return any;
}

bool File::Rd(const char* path) { return !Refused(path) && platform::RemoveDirectory(path); }

// Deletes a directory with all it contains, depth first, and stops at the first entry that fails.
// What was deleted before that stays deleted.
bool File::Prune(const char* path) {
  if (Refused(path)) return false;
  if (gFaultHook && gFaultHook(FaultPoint::Remove, path)) return false;
  // A link goes itself; what it points to is never listed or deleted through it.
  if (platform::IsSymbolicLink(path)) return platform::DeleteFile(path);
  std::vector<platform::DirEntry> entries;
  if (!platform::ListDirectory(path, entries)) return false;
  bool ok = true;
  for (const auto& e : entries) {
    if (!ok) break;
    std::string child = std::string(path);
    if (!platform::EndsWithSeparator(child)) child += '/';
    child += e.name;
    // A link listed as a directory is also sent through Prune, whose first check removes just the
    // link.
    if (e.info.attrib & platform::kAttribDirectory) {
      ok = Prune(child.c_str());
    } else {
      if (e.info.attrib & platform::kAttribReadOnly) platform::SetReadOnly(child.c_str(), false);
      ok = platform::DeleteFile(child.c_str());
    }
  }
  return platform::RemoveDirectory(path) && ok;
}

// Looks only at the read-only attribute of the path on disk; substitutions are not consulted.
File::Result File::CheckWritable(const char* path) {
  if (Refused(path)) return RES_FILENOTFOUND;
  platform::FileInfo info;
  if (!platform::GetFileInfo(path, info)) return RES_FILENOTFOUND;
  return (info.attrib & platform::kAttribReadOnly) ? RES_READONLY : RES_OK;
}

// On the direct path time is set only on success, so after a false result the caller's value is
// unchanged.
bool File::GetWriteTime(uint32_t& time, const char* path) {
  if (Refused(path)) return false;
  PString name;
  const char* rest;
  if (NameOf(path, name, rest))
    if (auto found = FileSubstList::Get().GetWriteTime(name, time, rest)) return *found;
  platform::FileInfo info;
  if (!platform::GetFileInfo(path, info)) return false;
  time = info.writeTime;
  return true;
}

bool File::SetReadOnly(const char* path, bool readOnly) { return !Refused(path) && platform::SetReadOnly(path, readOnly); }

bool File::Cd(const char* path) { return !Refused(path) && platform::ChangeDirectory(path); }

// --- tagged blocks ------------------------------------------------------------------------------

uint32_t File::WriteBlock(int handle, const char* tag, const void* data, uint32_t size) {
  uint8_t header[8];
  std::memcpy(header, tag, 4);
  PutLe32(header + 4, size);
  if (WriteFully(handle, header, 8) != 8) return 0;
  long n = size ? WriteFully(handle, data, size) : 0;
  return n < 0 ? 0 : static_cast<uint32_t>(n);
}

// Searches forward from the handle's position, skipping blocks with other tags. Returns the
// block's full size, which can exceed max: for a block of 100 bytes and a max of 40, it copies 40,
// skips 60 and returns 100. 0 also stands for the end or an error.
uint32_t File::ReadBlock(int handle, const char* tag, void* data, uint32_t max) {
  for (;;) {
    uint8_t header[8];
    if (ReadFully(handle, header, 8) != 8) return 0;
    const uint32_t size = Le32(header + 4);
    if (std::memcmp(header, tag, 4) != 0) {
      if (::lseek(handle, static_cast<off_t>(size), SEEK_CUR) < 0) return 0;
      continue;
    }
    const uint32_t copy = std::min(size, max);
    if (copy && ReadFully(handle, data, copy) != static_cast<long>(copy)) return 0;
    if (size > copy && ::lseek(handle, static_cast<off_t>(size - copy), SEEK_CUR) < 0) return 0;
    return size;
  }
}

// --- entries ----------------------------------------------------------------------------------

void File::Entry::Store(uint8_t out[kStoredSize]) const {
  // The layout is fixed: the name in the first 260 bytes, six 32-bit values up to 283, the
  // attributes at 284 and two zero bytes, 288 in all. Load has to use the same offsets.
  std::memcpy(out, name, sizeof name);
  PutLe32(out + 260, size);
  PutLe32(out + 264, storedSize);
  PutLe32(out + 268, crc);
  PutLe32(out + 272, timeCreate);
  PutLe32(out + 276, timeAccess);
  PutLe32(out + 280, timeWrite);
  out[284] = static_cast<uint8_t>(attrib);
  out[285] = static_cast<uint8_t>(attrib >> 8);
  out[286] = out[287] = 0;
}

void File::Entry::Load(const uint8_t in[kStoredSize]) {
  std::memcpy(name, in, sizeof name);
  // Ends the name by force, since stored bytes may fill the whole field without a terminator.
  name[sizeof name - 1] = 0;
  size = Le32(in + 260);
  storedSize = Le32(in + 264);
  crc = Le32(in + 268);
  timeCreate = Le32(in + 272);
  timeAccess = Le32(in + 276);
  timeWrite = Le32(in + 280);
  attrib = static_cast<uint16_t>(in[284] | (in[285] << 8));
}

}  // namespace Brov
