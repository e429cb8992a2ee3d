#pragma once
// The asset database's frame: the process's asset index with its open and close, the guard
// every database call takes (KELDatabaseLock), the loader thread that reads the index file (or
// recovers or rebuilds it), the writer thread that saves it, and the idle step that the main
// window runs four times a second.
//
// The database on disk is shared with other processes (the simulator) through the
// cross-process lock: a process keeps it from its first acquisition until the idle step hands
// it to a process that asks for it, and reads the index again when it takes it back after
// another process wrote the file.
#include <cstdint>

#include "brov/base/PString.h"
#include "index/AssetIndex.h"

struct KELDatabaseParams {
  char rootPath[260];
  // Called after each built-in folder of a full re-parse, and by the install operations.
  void (*progressHook)();
  // Called with the pending change flags when the lock becomes free.
  void (*changeHook)(uint32_t changeFlags);
  // When false, an index file that does not read leaves the index empty.
  bool rebuildWhenMissing;
  // When false, the idle step leaves the download-service client alone.
  bool runDownloadClient;

  KELDatabaseParams();
  void SetRootPath(const char* path);
};

// The scope guard of every database call: the process's lock on the index (shared for
// readers, exclusive for changes), then the cross-process lock. Before the database is open,
// and after it closed (also when the close came while the guard waited for the lock), it takes
// nothing. Holders of the shared lock only read what other holders share: a cache one of them
// fills has a guard of its own.
class KELDatabaseLock {
 public:
  explicit KELDatabaseLock(bool exclusive = false, bool tryOnly = false) { Acquire(exclusive, tryOnly); }
  ~KELDatabaseLock() { Release(); }
  KELDatabaseLock(const KELDatabaseLock&) = delete;
  KELDatabaseLock& operator=(const KELDatabaseLock&) = delete;

  void Acquire(bool exclusive, bool tryOnly);
  void Release();
  bool IsHeld() const { return m_held; }
  bool IsExclusive() const { return m_exclusive; }

 private:
  // Lets the lock just taken go again when the database closed meanwhile; true then.
  bool ClosedWhileWaiting();

  bool m_held = false;
  bool m_exclusive = false;
};

// Parts of the database that other components provide: each is told of open and close, and
// the idle step runs the idle work of the registered ones in slot order. Nothing is called for
// an empty slot.
class KELDatabaseService {
 public:
  virtual ~KELDatabaseService();
  virtual void Open() {}
  virtual void Close() {}
  virtual void Idle() {}
};

enum KELServiceSlot {
  KEL_SERVICE_SPECS_MANAGER,
  KEL_SERVICE_HAULMARK,
  KEL_SERVICE_PROFILE_REQUESTS,
  KEL_SERVICE_DOWNLOAD_CLIENT,
  KEL_SERVICE_THUMBNAIL_REQUESTS,
  KEL_SERVICE_DESCRIPTION_REQUESTS,
  KEL_SERVICE_SLOT_COUNT
};

// Null empties the slot. Services are registered before the database opens.
void KELSetDatabaseService(KELServiceSlot slot, KELDatabaseService* service);

// The process's asset index.
AssetIndex& KELGetAssetIndex();

void KELOpenDatabase(const KELDatabaseParams& params);
// Saves a changed index, then empties it, resets the root and the settings and marks the
// database closed in one hold of the exclusive lock: it waits for the readers that hold the lock,
// and a reader that comes during or after the close finds no asset and no root to build a path
// from. The caller holds no hold of the lock (a holder cannot raise its hold).
void KELCloseDatabase();
bool KELIsDatabaseOpen();
// True while the loader reads or rebuilds the index.
bool KELIsDatabaseLoading();
const KELDatabaseParams& KELGetDatabaseParams();

void KELIdle();
void KELStartWriteThread();
void KELStopThreads();
bool KELIsThreadRunning();
void KELReloadDatabase();
void KELUnlockDatabase();
void KELUpdateDatabaseIndex();
Brov::PString KELGetInterfaceText(const char* tag);

// The loader's body: the index file, else its copies in "cache", else a full re-parse.
void KELThread_OpenDatabaseLocal();
// Reads the cache copy or the backup and brings it up to date; false when neither reads.
bool KELRecoverDatabase();
// The writer's body: writes the index to "cache/assets.tdx" and puts it over "assets.tdx".
void KELThread_WriteDatabaseLocal();
// Built-in content: each folder and ".ja" archive of "world".
void KELParseWorldFolder();
// The index from every asset folder: "world", "trains", "local" and "editing".
void KELRebuildDatabase();
// Removes the empty folders of "editing".
void KELCleanEditingFolder();

// Test hook: called by the writer body with 1 before its file steps and 5 after them (outside
// the index's change-state lock).
void KELSetWriterStepHook(void (*hook)(int step));
