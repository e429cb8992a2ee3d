#pragma once
// File operations below the asset database's root folder. A target is built from the root, a
// folder name and a path, or given as an absolute path; either way it must lie below the root
// once "." and ".." are resolved, since folder names and paths come from index records and
// patch files. Targets outside are refused with a log line.
#include "brov/base/files/File.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"

// The root folder (260 characters at most; empty until set).
extern char gKELRootPath[260];

void KELSetRootPath(const char* path);
// The root folder of the open database; a failed check when none is open.
const char* KELGetRootPath();
// The root folder, empty while no database is open, without a check: for callers to which no
// open database is a normal state.
const char* KELRootPathIfOpen();
// root + relative, when a root is set and the relative path stays below it; otherwise false and
// an empty path. Built from an empty root the path would be relative, and name a file in the
// working folder.
bool KELJoinRoot(Brov::File::Path& out, const char* relative);
// A path beginning with '/' or '\'.
bool IsAbsolutePath(const char* path);

// The target for a folder name and a path (or an absolute path alone) when it lies strictly
// below the root; otherwise false and a log line naming function.
bool KELTargetPath(const char* function, const char* folderName, const char* path, Brov::File::Path& target);

// Deletes a folder tree, or a file: root + folder + path, or an absolute path below the root.
bool KELPrune(const char* folderName, const char* path);
// Looks a path up: with a substitution name through it; without one an absolute path directly
// (a relative one counts as found).
bool KELExists(const char* substName, const char* path);
bool KELRename(const char* folderName, const char* from, const char* to);
// Makes every missing folder of the path.
bool KELMd(const char* folderName, const char* path);

// A path in base that names nothing yet: base + the preferred name made safe when that is
// free, else base + prefix + eight random characters + a counter (+ "." + extension).
bool CreateTemporaryFilePath(const char* folderName, const char* base, const char* prefix, const char* extension,
                             Brov::File::Path& out, const char* preferredName);

// Copies a file into a new file (never over an existing one). The copy is made in a
// temporary file beside the target and moved into place only when complete, so a failed
// copy leaves no target behind.
bool CopyFileContents(const Brov::PString& sourceSubst, const char* sourcePath, const Brov::PString& targetSubst,
                      const char* targetPath);
