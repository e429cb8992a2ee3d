#pragma once
// Installing content: one package asset into an editing copy (and, when asked, committed), every
// asset of a package file, and loose asset folders imported as packages without compression.
// Outcomes go to the caller's results log as message keys.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "packages/PackageAsset.h"
#include "values/KUID.h"

class ResultsLog;

// Install flags.
inline constexpr uint32_t kKELInstallReplace = 1;
inline constexpr uint32_t kKELInstallCommit = 2;
inline constexpr uint32_t kKELInstallAsBuiltIn = 4;

// The asset's KUID when installed, else the null KUID.
KUID KELInstallAssetPackage(PackageAsset asset, ResultsLog& log, uint32_t flags, bool& pruneFailed);
// The number of the file's assets installed; each one's KUID is added to `installed` when given.
int32_t KELInstallPackageFile(const char* path, ResultsLog& log, uint32_t flags, bool& pruneFailed,
                              std::vector<KUID>* installed = nullptr);
// Imports one asset folder; a folder that the database keeps for the asset itself (its local,
// editing or built-in copy, however reached) is not imported, and named in the log.
bool KELImportAssetFolder(const char* folder, ResultsLog& log, bool& pruneFailed);
// The number of asset folders found below folder (imported or not). The walk follows symbolic
// links to folders and enters each real folder once; a folder it cannot list is named in the
// log as a warning. It passes over the installation's own folders, the system's /proc, /sys
// and /dev, and links to folders that hold the installation (KELImportBoundary), naming each
// folder passed over in the log as a warning. stopFlag (which another
// thread may raise) is read before every entry at every depth: the walk ends soon after it is
// raised, and what was imported before stays. The KUID of each asset imported is added to
// `imported` when given; `entered` is told each folder as the walk enters it, on the walking
// thread.
int32_t KELImportFolderTree(const char* folder, ResultsLog& log, bool& pruneFailed, const std::atomic<bool>* stopFlag,
                            std::vector<KUID>* imported = nullptr,
                            const std::function<void(const std::string&)>& entered = {});
