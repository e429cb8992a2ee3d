#pragma once
// AssetIndex: the in-memory database of every known asset. It owns the AssetIndexRec records,
// finds them by KUID through an open-addressed table that doubles as records come, keeps them
// in load order (the order
// of the index file) and, after SortIndex, in display-name order, and keeps the obsolete table.
// The program holds one for its whole life; the patch tools make private ones to compare index
// files. Callers hold the database lock (GetLock, exclusive to change); the index itself does no
// locking, except for its change state, which any thread may touch.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "AssetIndexRec.h"
#include "KELIndexFileTable.h"
#include "KUIDRecordTable.h"
#include "ObsoleteAssetHash.h"
#include "brov/base/FastDynamicArray.h"
#include "brov/base/HashTable.h"
#include "search/AssetSearchIndex.h"
#include "tags/TagContainer.h"
#include "threads/FerroxLock.h"
#include "values/KUID.h"
#include "values/KUIDKey.h"
#include "values/KUIDSet.h"

class TStream;
class KELDependencyTable;

// Reads asset configurations and builds records from them (the asset folders' reader fills it).
class KELAssetConfigReader {
 public:
  virtual ~KELAssetConfigReader();
  // The configuration of the record's asset; an empty container when there is none.
  virtual TagContainer ReadAssetConfigFile(const AssetIndexRec& record) = 0;
  // Rebuilds the record's texts and permissions from a configuration; false when it yields nothing.
  virtual bool UpdateAssetIndexRec(AssetIndexRec& record, const TagContainer& config, bool readKUID) = 0;
};

// Makes new KUIDs for assets the user creates (the KUID generator fills it).
class KELKUIDSource {
 public:
  virtual ~KELKUIDSource();
  virtual KUID CreateKUID() = 0;
  // Brings the generator's user id up to date before the index is written.
  virtual void UpdateUserID() = 0;
};

class AssetIndex {
 public:
  static constexpr uint32_t kSortedStep = 8192;
  static constexpr uint32_t kFileMagic = 0xCEEBA2DB;
  static constexpr uint32_t kFileVersion = 19;

  using RecordList = Brov::FastDynamicArray<AssetIndexRec*, 512>;
  using ClearHook = void (*)(AssetIndex& index);

  // An index over the process's tables (dependency table and the index-file slots).
  AssetIndex();
  // An index over tables of its own.
  explicit AssetIndex(KELIndexTables& tables);
  ~AssetIndex();
  AssetIndex(const AssetIndex&) = delete;
  AssetIndex& operator=(const AssetIndex&) = delete;

  void SetConfigReader(KELAssetConfigReader* reader) { m_configReader = reader; }
  void SetKUIDSource(KELKUIDSource* source) { m_kuidSource = source; }
  KELIndexTables& GetTables() const { return *m_tables; }
  KELDependencyTable& GetDependencyTable() const { return *m_tables->dependencies; }
  ObsoleteAssetHash& GetObsoleteTable() { return m_obsoleteTable; }
  FerroxRecursiveSharedLock& GetLock() { return m_lock; }
  // The records by KUID, for checks of how they spread.
  const KUIDRecordTable& GetKUIDTable() const { return m_kuidHash; }

  // ---- records
  // The record of a KUID, or null. Reading is not activity: only changes restart the writer's
  // quiet time, so a program that keeps asking for an asset (a selected one's details, several
  // times a second) does not keep changes unsaved.
  AssetIndexRec* FindAsset(const KUID& kuid);
  // The same, for const callers.
  AssetIndexRec* LookUp(const KUID& kuid) const;
  // Files a record made with new (the index takes over its count); answers the new count of the
  // sorted array, which is not re-sorted.
  uint32_t InsertRecord(AssetIndexRec* record);
  // A fresh record ("?", "New Asset") for a KUID the index does not hold; a null KUID gets a new
  // one from the KUID source (none without a source). Marks the index changed either way.
  AssetIndexRec* CreateAsset(const KUID& kuid);
  // Files a copy of the template, or merges it into the record already there.
  void AddAsset(const AssetIndexRec& recordTemplate, TagContainer config);
  // Takes the record out of the index and hands its count to the caller (Release when done);
  // null when the index does not hold the KUID.
  AssetIndexRec* RemoveAsset(const KUID& kuid);
  // RemoveAsset for many KUIDs in one pass over the record list and the sorted array; answers
  // the records taken out (in the order given; KUIDs not held are skipped).
  std::vector<AssetIndexRec*> RemoveAssets(const std::vector<KUID>& kuids);
  // Joins the paths of a record found twice; false (nothing changed) when they conflict.
  static bool MergeRecords(const AssetIndexRec& source, AssetIndexRec& target);
  bool UpdateAssetInfo(AssetIndexRec* record);
  // UpdateAssetInfo for a record whose paths come from a saved index, and so are not taken on its
  // word: the configuration read must name the record's KUID, else the copy it came from is
  // another asset's (or no asset's) and the record no longer claims it (a log line says so)
  // before the next copy is read. The configuration read once is also the one the record is
  // refreshed from. A configuration that does not read leaves the record as UpdateAssetInfo does.
  bool UpdateAssetInfoFromOwnCopies(AssetIndexRec* record);
  void UpdateAllAssetInfo();
  void RefreshRecord(AssetIndexRec* record, bool full);
  void RefreshDependants(AssetIndexRec* record);
  // Frees every record (records a handle still holds live on) and empties every table.
  void Clear();
  // Display-name order, case-insensitive, no second key. After the first sort of a filled index
  // only the records appended or whose texts changed since the last sort are put in place (a
  // commit's one record costs a search of the order, not a sort of every record); records of
  // equal names then keep the order they had. Many such records, or an index emptied since,
  // sort every record again.
  void SortIndex();

  uint32_t GetRecordCount() const { return m_records.Count(); }
  RecordList& GetRecords() { return m_records; }
  uint32_t GetSortedCount() const { return m_sortedCount; }
  uint32_t GetSortedCapacity() const { return m_sortedCapacity; }
  AssetIndexRec* GetSorted(uint32_t i) const { return i < m_sortedCount ? m_sorted[i] : nullptr; }

  // ---- slots: each filed record has a small number of its own, given again once it leaves
  // The slot of the record at a sorted position (below GetSortedCount).
  uint32_t GetSortedSlot(uint32_t i) const { return m_sortedSlots[i]; }
  // The KUID of the record filed at a slot.
  const KUID& GetSlotKUID(uint32_t slot) const { return m_slotKuids[slot]; }
  // The record filed at a slot: found by its KUID, or by a walk when another record of the same
  // KUID (a damaged file's) is found first.
  AssetIndexRec* GetSlotRecord(uint32_t slot) const;
  // Puts filed slots in sorted order (slots of no record are dropped).
  void SortSlots(std::vector<uint32_t>& slots) const;
  // The searches' word index over the records, by slot; built on the first call (readers that
  // share the lock may ask at once) and kept in step with every change after it.
  const AssetSearchIndex& GetSearchIndex();
  // A filed record's texts changed: its search words are filed again, and its place in the
  // display-name order is checked at the next SortIndex.
  void SearchTextsChanged(const AssetIndexRec& record);

  // ---- configurations
  // The record's configuration as its files hold it now, read on each call and never kept:
  // readers that share the database lock ask at once, and each gets a tree of its own (a reader
  // may change its copy, as packing does). A read takes well under a millisecond
  // (bench/asset_config_bench); walks over many assets never ask for one asset twice in a row,
  // and the callers that do (a menu's rules, the details of a selected asset) ask a few times
  // per action of the user, so a kept answer would save nothing anyone notices.
  TagContainer GetAssetConfig(AssetIndexRec* record);
  TagContainer ReadAssetConfigFile(const AssetIndexRec& record);
  bool UpdateAssetIndexRec(AssetIndexRec& record, const TagContainer& config, bool readKUID);

  // ---- records from asset folders (kind 0 built-in, 1 "local", 2 "editing")
  // Reads the configuration of the asset folder and files or merges its record; false when the
  // folder has no readable configuration or no KUID, or the kind is unknown. `named`, when given,
  // receives the KUID the configuration names (null when none).
  bool ParseAsset(const char* archiveName, const char* folder, int kind, KUID* named = nullptr);
  // ParseAsset for every sub-folder of folder (inside the named archive or folder when given).
  void ParseAssetDirectory(const char* archiveName, const char* folder, int kind);
  // The names of the sub-folders of folder that ParseAssetDirectory walks, in its order.
  static std::vector<std::string> ListAssetFolders(const char* archiveName, const char* folder);
  // The walk of ParseAssetDirectory over the sub-folders named (as ListAssetFolders gives them).
  // `named`, when given, receives for each name the KUID its configuration names (null when
  // none), read in the same reading.
  void ParseAssetFolders(const char* archiveName, const char* folder, int kind, const std::vector<std::string>& names,
                         std::vector<KUID>* named = nullptr);
  // The built-in assets of an archive or folder: ParseAssetDirectory of each of its folders.
  void ParseAssetArchive(const char* archiveName);
  // "config.chump" when it reads, else "config.txt"; false when neither reads.
  static bool ReadConfigFileFromPath(const char* archiveName, const char* folder, TagContainer& config);
  static bool HasConfigFile(const char* archiveName, const char* folder);
  // Both configuration files, or neither.
  static bool HasNoUniqueConfigFile(const char* archiveName, const char* folder);

  // ---- the download service's asset list
  // The most bytes the gzip-compressed list may inflate to.
  static constexpr uint64_t kAssetListLimit = 256ull << 20;
  // Tests lower the limit; 0 restores it.
  static void SetAssetListLimit(uint64_t bytes);
  bool ParseAssetIndexGZIP(const char* path);
  bool ParseAssetIndex(TStream& stream);

  // ---- obsolete assets
  // Files the replacements that the record's configuration declares.
  void AddObsoletionInfo(AssetIndexRec* record);
  void RemoveObsoletionInfo(AssetIndexRec* record);
  // Works the obsolete flags of every record out first when a change left them stale; readers
  // that share the lock may ask at once.
  bool IsObsolete(AssetIndexRec* record);
  // Works out the obsolete flag of every record (under the exclusive lock, or through IsObsolete).
  void UpdateObsoleteFlags();
  // The replacement one step away, else the KUID itself.
  KUID GetReplacement(const KUID& kuid) const;
  // Starts reading where GetReplacement of this KUID looks, so that several are on their way at once.
  void PrefetchReplacement(const KUID& kuid) const { m_obsoleteTable.Prefetch(kuid); }
  // False when GetReplacement certainly gives the KUID itself (asks nothing beyond a filter).
  bool MayHaveReplacement(const KUID& kuid) const { return m_obsoleteTable.MayHold(kuid); }
  // Changes whenever a replacement may have: answers of GetReplacement kept with it hold while it stays.
  uint64_t ReplacementGeneration() const { return m_obsoleteTable.Generation(); }
  // The last usable asset along the declared replacements, else the KUID itself. A chain that
  // comes back to a KUID met before ends there.
  KUID ResolveReplacement(const KUID& kuid) const;
  bool AreObsoleteFlagsValid() const { return m_obsoleteFlagsValid.load(std::memory_order_relaxed); }

  // ---- cached dependency checks (worked out once, kept in the record until RefreshRecord)
  // Whether an installed record lacks a dependency, directly or further down (flags1.1).
  bool HasMissingDependencies(AssetIndexRec* record);
  // Whether an installed record depends on a faulty asset, directly or further down (flags1.4).
  bool HasBrokenDependencies(AssetIndexRec* record);

  // ---- change state
  // Notes a change: the writer waits for some quiet time after the last one (reads do not
  // count). The first change since the file was last read or written moves "assets.tdx" aside
  // to "cache/assets.bku". Answers the pending change flags.
  uint32_t Touch(uint32_t changeFlags);
  void SetActivityTime();
  bool IsChanged() const { return m_changed.load(std::memory_order_acquire); }
  // The index writer's step: the file is up to date (under GetFileStepLock).
  void SetUnchanged() { m_changed.store(false, std::memory_order_release); }
  float GetActivityTime() const { return m_activityTime.load(std::memory_order_relaxed); }
  // Takes and clears the change flags not yet reported.
  uint32_t TakePendingChangeFlags() { return m_pendingChangeFlags.exchange(0); }
  uint32_t GetPendingChangeFlags() const { return m_pendingChangeFlags.load(); }
  // Puts taken flags back when they cannot be reported yet.
  void RestorePendingChangeFlags(uint32_t flags) { m_pendingChangeFlags.fetch_or(flags); }
  // Held by the move-aside of the first change and by the index writer over its file steps.
  std::mutex& GetFileStepLock() { return m_fileStepLock; }

  // ---- the index file "assets.tdx"
  bool WriteDatabase(TStream& stream);
  bool WriteDatabase(const char* path);
  bool ReadDatabase(TStream& stream);
  bool ReadDatabase(const char* path);

  // Work that Clear runs for tables kept elsewhere (request queues).
  static void AddClearHook(ClearHook hook);
  static void RemoveClearHook(ClearHook hook);

 private:
  void AppendRecord(AssetIndexRec* record);
  // Grows the KUID table and the arrays beside the records for this many records more at once.
  void ReserveRecords(uint32_t more);
  void AppendSorted(AssetIndexRec* record);
  // Finds the record by its slot's order, in steps that halve the sorted array.
  void RemoveSorted(AssetIndexRec* record);
  void RenumberOrders();
  // The sorted position of a filed slot, found by its order; m_sortedCount when it has none.
  uint32_t SortedPosition(uint32_t slot) const;
  // Gives the record just put at a sorted position an order between its neighbours', spreading
  // the orders of the positions around it when they leave no room.
  void OrderInserted(uint32_t at);
  // The slot's record may be out of its place in the sorted array until the next sort.
  void MarkUnplaced(uint32_t slot);
  // SortIndex for the records marked out of place alone; false, with nothing changed, when too
  // many of them must move for that to be cheaper than a sort.
  bool PlaceMarked();
  static constexpr uint32_t kNoOrder = 0xFFFFFFFFu;
  // Orders are given this far apart, so that a record put in place mostly finds room for its
  // order between its neighbours'.
  static constexpr uint32_t kOrderSpacing = 4;
  // A slot for a record being filed, and its return when the record leaves.
  void TakeSlot(AssetIndexRec* record);
  void GiveBackSlot(AssetIndexRec* record);
  // Files the record's search words, author and name in the word index at the slot.
  void FileSearchTexts(const AssetIndexRec& record, uint32_t slot);
  void MoveIndexFileAside();
  bool ReadAll(TStream& stream);
  bool HasBuiltInOrLocalCopy(const AssetIndexRec& record) const;
  // What an update of a record's information finds once DropMissingCopies has run.
  enum class Copies { kNone, kOne, kEditingAndOther };
  // Clears the record's local and editing paths whose folders are gone, and tells which copies
  // remain: none (nothing to read), one (read it), or an editing copy beside another (read
  // neither).
  Copies DropMissingCopies(AssetIndexRec* record);
  // RefreshRecord(record, true) with the configuration the record reads from, which the caller
  // has just read: a walk that has the file in hand does not read it a second time.
  void RefreshRecordFrom(AssetIndexRec* record, const TagContainer& config);
  // The record's cached dependency checks, and those of everything that depends on it, dropped.
  void PassOnRefresh(AssetIndexRec* record);
  // AddObsoletionInfo with the record's configuration read already.
  void AddObsoletionInfo(AssetIndexRec* record, const TagContainer& config);

  KUIDRecordTable m_kuidHash;
  ObsoleteAssetHash m_obsoleteTable;
  RecordList m_records;
  AssetIndexRec** m_sorted = nullptr;
  uint32_t m_sortedCount = 0;
  uint32_t m_sortedCapacity = 0;
  // The slot of each sorted position. Each slot's order rises along the sorted array (a record
  // appended takes the next one); the orders start again from the positions when they run far
  // past the count.
  std::vector<uint32_t> m_sortedSlots;
  uint32_t m_nextOrder = 0;
  std::vector<uint32_t> m_slotOrders;
  std::vector<KUID> m_slotKuids;
  std::vector<uint32_t> m_freeSlots;
  // The slots whose records may be out of place in the sorted array since the last sort
  // (appended, or their texts changed; a slot may come more than once, or have left since). Past
  // a limit the list gives way to m_sortAll, which an emptied index also sets: the next sort
  // then sorts every record.
  std::vector<uint32_t> m_unplaced;
  bool m_sortAll = true;
  AssetSearchIndex m_search;
  // Once the word index is built: the search words it filed for each slot, so that they are
  // taken out as filed whatever the record's texts have become.
  std::vector<Brov::String> m_slotWords;
  std::atomic<bool> m_searchBuilt{false};
  std::mutex m_searchBuildLock;
  std::atomic<bool> m_obsoleteFlagsValid{false};
  // Taken by a reader that works the obsolete flags out (IsObsolete under the shared lock).
  std::mutex m_obsoleteFlagsLock;
  FerroxRecursiveSharedLock m_lock;

  std::atomic<bool> m_changed{false};
  std::atomic<float> m_activityTime{0.0f};
  std::atomic<uint32_t> m_pendingChangeFlags{0};
  std::mutex m_fileStepLock;

  KELIndexTables* m_tables;
  bool m_processTables;
  KELAssetConfigReader* m_configReader = nullptr;
  KELKUIDSource* m_kuidSource = nullptr;
};

// One index record in the file's form.
void WriteAssetIndexRec(TStream& stream, const AssetIndexRec& record);
// False when the stream ended within the record.
bool ReadAssetIndexRec(TStream& stream, AssetIndexRec& record);
// The same when the stream's length (end) is known.
bool ReadAssetIndexRec(TStream& stream, AssetIndexRec& record, uint32_t end);
