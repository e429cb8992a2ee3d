#pragma once
// The process's KUID generator: hands out KUIDs for new assets from a base KUID, the last one
// handed out, which it keeps in "settings/kuid.txt" below the simulator's data folder so that
// numbering goes on across runs and across the programs sharing the folder. Its user id follows
// the local user id (gLocalUserID). A mutex of its own guards its state and its file: the user
// interface, the index writer and the asset operations all call it.
#include "brov/base/files/FilePath.h"
#include "index/AssetIndex.h"
#include "packages/KELDataFolders.h"
#include "values/KUID.h"

class KUIDGenerator {
 public:
  // Stores the data folder and reads the base KUID from it.
  static void SetFerroxBuildPath(const char* path);
  // Always true; "-foobar-" when no folder was set. Until one is set nothing is read or written.
  static bool GetFerroxBuildPath(Brov::File::Path& path);
  // The base from the file; the null KUID when it is missing or does not read. A base that is
  // not null also sets the local user id.
  static void ReadBaseKUID();
  // Refuses the null KUID; else stores it as base, takes its user id as the local one and
  // writes the file (the result is the write's).
  static bool SetBaseKUID(const KUID& kuid);
  // The user's id for display and for the index file: -1 while none is known.
  static int32_t GetUserID();
  static KUID GetNextKUID();
  static KUID GetBaseKUID();

  // Forgets the folder and the base (tests).
  static void Reset();

  // The generator behind the asset index's KUID source and the data folders' root interface.
  static KELKUIDSource& Source();
  static KELKUIDGeneratorRoot& Root();
};

// Puts the generator behind the process's asset index and the data-folder layout.
void KELInstallKUIDGenerator();
