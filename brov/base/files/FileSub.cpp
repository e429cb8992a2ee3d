/*
 * Implements two file bindings: a base that refuses nearly everything, and one that maps names
 * onto a folder on disk. Folder operations on a name first pass it through Joined, which tidies it
 * and places it under the folder, and go on to the disk when that succeeds. An open records the
 * path in the File, attaches the handle and calls FileOpened; CloseFile balances that with
 * FileClosed. The two bits in flags_ answer IsReadOnly and IsValid.
 */
#include "brov/base/files/FileSub.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "brov/base/Exception.h"
#include "brov/base/PString.h"
#include "platform/FileSystem.h"

namespace Brov {

// --- base binding: refuses everything --------------------------------------------------------

FileSub::~FileSub() = default;
void FileSub::OnSubstRemoved(const PString&) {}
bool FileSub::IsReadOnly() { return true; }
bool FileSub::IsValid() { return false; }
uint32_t FileSub::GetVersion() { return 0; }
bool FileSub::IsKind(int) { return false; }
bool FileSub::OpenWrite(File&, const char*, int, int) { return false; }
bool FileSub::OpenRead(File&, const char*, int, int) { return false; }
// Both opens above refuse, so this binding hands out no file and a close arriving here is a logic
// error.
void FileSub::CloseFile(File&) { throw FileEx(__FILE__, __LINE__, "CloseFile() Logic Error"); }
bool FileSub::Exists(PString&, const char*) { return false; }
bool FileSub::Resolve(PString& where, const char* path, File::Path& out) {
  out = path;
  return Exists(where, path);
}
bool FileSub::Unlink(const char*) { return false; }
bool FileSub::Rename(const char*, const char*) { return false; }
bool FileSub::Md(const char*) { return true; }
bool FileSub::MakeFullPath(char*) { return false; }
bool FileSub::GetWriteTime(uint32_t&, const char*) { return false; }
void FileSub::SetReadOnly(const char*, bool) {}
void FileSub::Collect(FileSubCollection&) {}
void FileSub::Lock() {}
void FileSub::Unlock() {}
bool FileSub::IsSamePath(const char*) { return false; }

// --- folder binding ----------------------------------------------------------------------------

FileSubPath::FileSubPath(const char* folder, bool writable) : folder_(folder) {
  // Bit 0x01 means read-only, bit 0x02 means the folder was found. A missing folder is no error
  // here; the binding just starts out not valid.
  if (!writable) flags_ |= 0x01;
  if (File::Exists(folder_).Failed() == false) flags_ |= 0x02;
}

// Null, empty and too-long names are refused with out left empty; JoinUnder has the last word on
// the rest.
bool FileSubPath::Joined(File::Path& out, const char* path) const {
  out = "";
  if (!path || !*path) return false;
  File::Path relative(path);
  if (relative.IsTooLong()) return false;
  relative.Normalise();
  return File::Path::JoinUnder(out, folder_, relative);
}

bool FileSubPath::IsReadOnly() { return (flags_ & 0x01) != 0; }
bool FileSubPath::IsValid() { return (flags_ & 0x02) != 0; }
uint32_t FileSubPath::GetVersion() { return 0x102; }
bool FileSubPath::IsKind(int kind) { return kind == kKindFolder; }

bool FileSubPath::OpenJoined(File& file, const File::Path& joined, int flags, bool write) {
  // The path is recorded before the open, so it stays in the File even when the open fails.
  std::snprintf(file.PathBuffer(), File::kPathBufferSize, "%s", joined.Text());
  int fd = platform::OpenFile(joined, flags, write ? platform::Share::Exclusive : platform::Share::Read);
  if (fd < 0) return false;
  file.AttachHandle(fd, this, false);
  FileOpened();
  return true;
}

bool FileSubPath::OpenWrite(File& file, const char* path, int flags, int) {
  File::Path joined;
  if (!Joined(joined, path)) return false;
  File::Path dir(joined);
  dir.DelName(false);
  if (!dir.IsEmpty() && File::Exists(dir).Failed() && !File::Md(dir)) return false;
  // A folder missing at construction may just have been made, so the binding counts as valid from
  // here, whether or not the open below succeeds.
  flags_ |= 0x02;
  return OpenJoined(file, joined, flags, true);
}

bool FileSubPath::OpenRead(File& file, const char* path, int flags, int) {
  // A read-only folder is opened for reading only: nothing written, created or cut there.
  if (IsReadOnly() && ((flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0)) return false;
  File::Path joined;
  if (!Joined(joined, path)) return false;
  return OpenJoined(file, joined, flags, false);
}

void FileSubPath::CloseFile(File& file) {
  // A file whose bytes did not all land is left as it is, not turned into a compressed one.
  const bool convert = File::WriteField(file.GetMode()) == 2 && !file.WriteLost();
  const bool closed = file.CloseHandle();
  if (convert && closed) File::ConvertToCompressed(file.Name());
  FileClosed();  // the binding may be gone from here on
  // Thrown last, so that FileClosed has run even for a failed close; closed is a local, so no
  // member is touched here.
  if (!closed) throw FileEx(__FILE__, __LINE__, "CloseFile() Close failed");
}

bool FileSubPath::Exists(PString&, const char* path) {
  File::Path joined;
  return Joined(joined, path) && platform::PathExists(joined);
}

bool FileSubPath::Unlink(const char* path) {
  File::Path joined;
  return Joined(joined, path) && File::Unlink(joined);
}

bool FileSubPath::Rename(const char* from, const char* to) {
  File::Path a, b;
  return Joined(a, from) && Joined(b, to) && File::Rename(a, b);
}

bool FileSubPath::Md(const char* path) {
  File::Path joined;
  return Joined(joined, path) && File::Md(joined);
}

bool FileSubPath::MakeFullPath(char* path) {
  File::Path joined;
  // The name is replaced in place: the caller's buffer must have room for the joined path and its
  // terminating zero. On failure it is left unchanged.
  if (!Joined(joined, path) || !platform::PathExists(joined)) return false;
  std::memcpy(path, joined.Text(), static_cast<size_t>(joined.Length()) + 1);
  return true;
}

bool FileSubPath::GetWriteTime(uint32_t& time, const char* path) {
  File::Path joined;
  return Joined(joined, path) && File::GetWriteTime(time, joined);
}

void FileSubPath::SetReadOnly(const char* path, bool readOnly) {
  File::Path joined;
  if (Joined(joined, path)) File::SetReadOnly(joined, readOnly);
}

void FileSubPath::Collect(FileSubCollection& list) { list.push_back(this); }

// Compares bytes exactly: another case or a trailing separator makes a different path.
bool FileSubPath::IsSamePath(const char* text) { return text && std::strcmp(text, folder_) == 0; }

}  // namespace Brov
