#pragma once
// The file system as the engine sees it: names are code-page bytes that may use '\' or '/',
// may start with a drive letter ("c:/tmp/x" is "/tmp/x"), and name existing files and folders
// without regard to case. One resolver turns such a name into the real path on disk (UTF-8);
// every operation here goes through it.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Attribute bits as the engine reports them.
inline constexpr uint16_t kAttribReadOnly = 0x01;
inline constexpr uint16_t kAttribDirectory = 0x10;

// The real path on disk for an engine name. Existing components are found without regard to
// case (the exact name first, else the first match in sorted order); components that do not
// exist are kept as written. Relative names stay relative to the current folder.
std::string ResolvePath(const char* name);

struct FileInfo {
  uint64_t size = 0;
  uint32_t writeTime = 0;  // calendar seconds
  uint32_t accessTime = 0;
  uint32_t changeTime = 0;
  uint16_t attrib = 0;
};

// Information on a file or folder (symbolic links are not followed).
bool GetFileInfo(const char* name, FileInfo& info);
bool PathExists(const char* name);
bool IsDirectory(const char* name);
bool IsSymbolicLink(const char* name);

// Which real folder a name leads to, symbolic links followed: its device and inode. For a walk
// that follows links to folders (the engine's own enumeration does not) and must enter each
// real folder once, so that a link back up the tree ends.
struct FolderIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator<(const FolderIdentity& a, const FolderIdentity& b) {
    return a.device != b.device ? a.device < b.device : a.inode < b.inode;
  }
  friend bool operator==(const FolderIdentity& a, const FolderIdentity& b) = default;
};
// False when the name, links followed, leads to no folder (a link to a file, a broken link,
// nothing).
bool GetFolderIdentity(const char* name, FolderIdentity& id);

// Opens a file. `share` holds between file objects of all processes through flock: a writer
// excludes everybody, readers share. A sharing conflict fails like a missing file (ENOENT).
// Answers the descriptor or -1 with errno set.
enum class Share { Read, Exclusive };
int OpenFile(const char* name, int flags, Share share);
int CloseFile(int fd);

bool DeleteFile(const char* name);
// Renames without replacing: fails when `to` exists, unless it is `from` itself with other
// case. There is no moment at which another file at `to` could be overwritten.
bool RenameFile(const char* from, const char* to);
// Renames a file over `to`, replacing a file of that name in one step (readers see the old or
// the new file, never none). A folder at `to` is not replaced.
bool ReplaceFile(const char* from, const char* to);
// Makes the entries of a folder (names created, renamed or deleted in it) durable on disk.
bool SyncDirectory(const char* name);
bool MakeDirectory(const char* name);
bool RemoveDirectory(const char* name);
// Read-only is the owner's write bit.
bool SetReadOnly(const char* name, bool readOnly);
bool ChangeDirectory(const char* name);

struct DirEntry {
  std::string name;  // code-page bytes
  FileInfo info;
};
// The entries of a folder without "." and "..", sorted by name without regard to case (bytes
// break ties). Symbolic links are entries without the folder bit. False when the folder cannot
// be read.
bool ListDirectory(const char* name, std::vector<DirEntry>& entries);

// Creates a new temporary file beside `besideName` (same folder), exclusively, mode 0600,
// named "%08X.T%08X" from the process id and a process-wide counter; taken names are skipped.
// Answers the descriptor (and the file's engine name in `tempName`) or -1.
int CreateTempFileBeside(const char* besideName, std::string& tempName);

// Gives a temporary file that is about to replace `replacedName` the permissions of the file it
// replaces, or, when there is none yet, those a new file gets under the process's file-creation
// mask, so that a rewrite changes the content and never who may read it. False when the mode
// cannot be set.
bool TakeModeOf(int fd, const char* replacedName);

}  // namespace platform
