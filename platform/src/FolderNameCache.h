#pragma once
// FolderNameCache: the names of folders, kept per folder and compared as the path resolver
// compares them (code-page bytes folded to one case), so that asking a folder for a name it does
// not hold costs a look-up and not a read of the whole folder: each "is this name free?" check
// of a copy or a new folder is such a question, in folders of as many entries as the
// installation has assets.
//
// What a folder holds changes under the process's feet: other programs and this one create,
// rename, exchange and delete names at any time. Each kept folder is watched through the
// kernel's change notification (inotify), which reports each such change made through this
// machine's kernel before the call that makes it returns; the reports are applied to the kept
// names before each answer. A report that does not fit the kept names (an add of a name kept, a
// removal of one not kept: a rename over a name, or an exchange of two) leaves its name to be
// looked up on disk before the answer.
//
// The reports are trusted only on local file systems, where every change passes through this
// kernel. Elsewhere (a network share, a user-space file system, an overlay whose layers can be
// changed beneath it) a change can go unreported, so any report, any move of the folder's
// modification or change time, and times too recent to tell one change from the next (younger
// than a few seconds) make the folder be read again. On local file systems too, times that moved
// without a report make it be read again. A folder is kept by its device and inode (what the
// path names at the time of the question), so a folder renamed keeps its names and a folder
// deleted and made anew is read anew.
//
// A folder is kept from its second question on, and only when it holds 128 names or more: the
// first question reads it, as without the table, and a smaller folder is read at each question
// (in about the time a kept one answers), so that a scan asking once or twice in each of many
// asset folders pays no watch and no copy of their names.
//
// One process-wide table, guarded by one lock, shared by all threads. It holds at most 512
// folders and 1,000,000 names (each once, FolderNames); the folders used longest ago make room.
// Where the kernel gives no watch (its limits reached), in a forked child (which shares its
// parent's notifications) and for a folder larger than the table, each question reads the
// folder, as without the table.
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
