#pragma once
// The folder-difference stream: the commands that turn one asset folder (the old copy) into
// another (the new copy), written from two folders and applied to a copy of the old one.
//
// One level is a series of records, each opening with a command byte: 0 ends the level, 1 a
// new file (name, file record), 2 a removed entry (name), 3 a changed file (name, a 32-bit 0,
// file record), 4 a sub-folder (name, then its own level). A file record is a 32-bit 0, a
// 32-bit length and the bytes. Integers are little-endian; names are counted texts.
#include "brov/base/PString.h"
#include "files/TStream.h"

// A substitution is an engine substitution name, empty for plain paths.
void WriteFolderDiffToStream(const Brov::PString& newSubst, const char* newFolder, const Brov::PString& oldSubst,
                             const char* oldFolder, TStream& stream);
// False when the file does not open; the record then has length 0.
bool WriteFileToStream(const Brov::PString& subst, const char* path, TStream& stream);
bool WriteFileDiffToStream(const Brov::PString& subst, const char* path, TStream& stream);

// Applies one level to a folder. Stops with false at an invalid name, an unknown command, a
// non-zero version, a file that cannot be written or a stream that ends early; what was
// applied before stays applied.
bool ApplyFolderDiffFromStream(const char* folder, TStream& stream);
bool ReadFileFromStream(const char* path, TStream& stream);
bool ApplyFileDiffFromStream(const char* path, TStream& stream);

// One path component: not empty, ".", "..", and without '/', '\' or ':'.
bool IsValidFolderDiffName(const char* name);
