#pragma once
// FolderNameCache: the names of folders as the path resolver compares them (code-page bytes
// folded to one case), kept per folder, so that asking a folder for a name it does not hold
// costs a look-up and not a read of the whole folder: each "is this name free?" check of a copy
// or a new folder is such a question, in folders of as many entries as the installation has
// assets.
//
// What a folder holds changes under the process's feet: other programs and this one create,
// rename and delete names at any time. Each kept folder is watched through the kernel's change
// notification (inotify), which reports every such change made on this machine, by whoever
// makes it, before the call that makes it returns; the reports are applied to the kept names
// before each answer. The folder's modification and change times are compared as well, so that
// a change the kernel cannot report (one made on another machine, on a network file system)
// makes the folder be read again; such a change within the same tick of the file system's
// clock as one reported is not seen, as no stamp of that file system can tell it. A folder is
// kept by its device and inode (what the path names at the time of the question), so a folder
// renamed keeps its names and a folder deleted and made anew is read anew.
//
// One process-wide table, guarded by one lock, shared by all threads. It holds at most 512
// folders and 1,000,000 names; the folders used longest ago make room. Where the kernel gives no
// watch (its limits reached), in a forked child (which shares its parent's notifications) and
// for a folder larger than the table, each question reads the folder, as without the table.
#include <string>

namespace platform {

class FolderNameCache {
 public:
  // The real name (UTF-8, as on disk) of the entry of folder `dir` (a path on disk; empty for
  // the current folder) whose name equals `acpName` (code-page bytes) without regard to case:
  // the least in byte order when several do. Empty when none does or the folder cannot be read.
  static std::string FindNoCase(const std::string& dir, const std::string& acpName);
};

}  // namespace platform
