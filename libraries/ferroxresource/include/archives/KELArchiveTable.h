#pragma once
// KELArchiveTable: the user's archives known to the asset database, in the order they were
// added, and the operations on archive files (".zala"): writing one, checking one against its
// index, adding an existing one, choosing the archives that hold a set of wanted assets and
// installing wanted assets from one. The table is stored inside the index file, in its archive
// slot. Every operation except ExtractArchive holds the database lock (shared); callers that
// walk GetArchives or change an index hold it themselves. The list and the indexes are kept
// under the archives' own guard (see KELArchiveIndex), so holders of the shared database lock
// may read and change them at once. An index taken out of the table is emptied but lives on
// with the table, so that a pointer a caller still holds stays valid (it holds nothing then).
//
// An archive file: the tag "crak", version 0, the file's length and the archive id (32-bit
// little-endian words), then per asset its KUID, the offset of the entry's end and the asset's
// package in binary tag-container form, then the null KUID.
#include <cstdint>
#include <vector>

#include "KELArchiveIndex.h"
#include "index/KELIndexFileTable.h"
#include "values/KUIDSet.h"

class AssetIndexRec;
class ResultsLog;
class TStream;

class KELArchiveTable : public KELIndexFileTable {
 public:
  static constexpr uint32_t kArchiveTag = 0x6B617263;  // "crak"
  static constexpr uint32_t kArchiveVersion = 0;
  static constexpr uint32_t kStoredVersion = 0;

  using ArchiveList = std::vector<KELArchiveIndex*>;

  KELArchiveTable() = default;
  ~KELArchiveTable() override;
  KELArchiveTable(const KELArchiveTable&) = delete;
  KELArchiveTable& operator=(const KELArchiveTable&) = delete;

  // A copy of the table's list, in order.
  ArchiveList GetArchives() const;
  // A new empty index, appended to the table; not stored until its EndEditing.
  KELArchiveIndex* NewArchiveIndex();
  // Takes the index out of the table, clears and frees it; one not in the table is ignored.
  void DeleteArchiveIndex(KELArchiveIndex* index);
  KELArchiveIndex* FindArchive(uint32_t archiveID) const;
  bool IsArchived(const KUID& kuid) const;
  // The same without taking the database lock (the archive-state refresh, which holds it).
  bool HoldsAsset(const KUID& kuid) const;
  // Works out whether an archive holds the record's asset and notes the answer in the record's
  // archive flags; answers it.
  bool RefreshRecordState(AssetIndexRec& record) const;
  // Takes every index out of the table.
  void Clear() override;

  // The stored form inside the index file: version 0, the number of valid indices, each of them.
  // A table that does not read whole is left empty.
  bool Read(TStream& stream) override;
  void Write(TStream& stream) override;

  // Writes a whole archive file; false when an asset was left out or the file could not be
  // written whole.
  bool WriteArchive(KELArchiveIndex& index, TStream& stream, ResultsLog& log);
  // The same into a file: written beside it and put in its place only when complete, so an
  // archive that is written again is never lost half-way.
  bool WriteArchiveFile(KELArchiveIndex& index, const char* path, ResultsLog& log);
  // True when the file belongs to the index (tag, version, archive id) and is whole (its length
  // field is the stream's length).
  bool VerifyArchive(TStream& stream, const KELArchiveIndex& index);
  // Adds an existing archive file; the index already there when the table knows its id. None
  // when the file is not an archive or not whole. The caller holds no database lock: the records
  // of assets new to the index are made under the lock held alone.
  KELArchiveIndex* NewArchiveIndexFromArchive(TStream& stream);
  // Appends to archives the indices to read, in order, that hold the wanted KUIDs; wanted keeps
  // the KUIDs no archive holds. Archives already listed count first.
  void FilterArchivedAssets(KUIDList& wanted, ArchiveList& archives);
  // Installs the wanted assets the archive file holds (replacing and committing); they leave the
  // wanted list. Problems with the file go to the log.
  void ExtractArchive(KUIDList& wanted, TStream& stream, ResultsLog& log, bool& pruneFailed);

 private:
  // Takes every index out, under the guard; their records keep their flags.
  void RetireAllHeld();

  ArchiveList m_archives;
  // The indexes taken out of the table: emptied, freed with the table.
  ArchiveList m_retired;
};

// The process's table (the index file's archive slot).
KELArchiveTable& KELGetArchiveTable();
