#pragma once
// Asset folders and the "files" part of a package asset: which names and file types a package
// carries, filling "files" from a folder tree, checking a folder by the same rules, and writing
// "files" back into a folder.
//
// Package contents come from anyone: names are checked and joined below the target folder,
// and every length read from a package is bounded before anything is allocated for it.
#include <cstdint>

#include "brov/base/PString.h"
#include "log/ResultsLog.h"
#include "tags/TagContainer.h"

// The largest file a package carries (its length field is 32 bits and readers allocate it).
inline constexpr uint32_t kMaxPackageFileSize = 0x7D000000u;

bool IsValidPackageFileName(const char* name);
bool IsPackageFileType(const char* path);
bool IsSkippedPackageFile(const char* name);
bool IsSafePackagePath(const char* path);

// printf-style error text of the package operations.
Brov::PString FormatPackageError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// flags bit 0: files of other types are left out without a message. Bit 1: every file is
// carried, of any type, the ones packages leave out too, each under its own name (a copy of an
// asset's own folder); without it names are lower-cased. Two names of one folder that differ
// only in case cannot both be carried: false, with a message.
inline constexpr uint32_t kPackageEveryFile = 2;
bool AddFolderToPackage(TagContainer& files, const Brov::PString& subst, const char* folder,
                        const Brov::PString& compression, ResultsLog& log, uint32_t flags);
bool ValidatePackageFolder(const Brov::PString& subst, const char* folder, ResultsLog& log);
bool ReadPackageFileData(ACSRawData& data, const Brov::PString& subst, const char* path,
                         const Brov::PString& compression, ResultsLog& log);
// Answers the last error met (empty when everything was written); never stops early. Files of
// types packages do not carry are written only with everyType (the counterpart of
// kPackageEveryFile).
Brov::PString ExtractPackageFiles(const TagContainer& files, const char* folder, const Brov::PString& compression,
                                  bool everyType = false);
Brov::PString ExportFile(const ACSRawData& data, const char* path, const Brov::PString& compression);
