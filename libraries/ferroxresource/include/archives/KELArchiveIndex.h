#pragma once
// KELArchiveIndex: what the asset database knows of one user archive (a ".zala" file that holds
// installed assets taken out of the live folders): its name, where its file is, the id that
// ties the index to that file, and the KUIDs the archive holds. The index keeps the archive
// flags of the assets' records up to date (inUserArchive, archiveStateKnown).
#include <cstdint>
#include <string>

#include "brov/base/String.h"
#include "threads/FerroxLock.h"
#include "values/KUIDHashTable.h"
#include "values/KUIDSet.h"

class ResultsLog;
class TStream;

class KELArchiveIndex {
 public:
  // Sizes toward an archive's limit: an asset of unknown size counts 1 MiB; an archive holds at
  // most 2000 MiB by that measure.
  static constexpr uint64_t kUnknownAssetSize = 0x100000;
  static constexpr uint64_t kMaxArchiveSize = 0x7D000000;
  // The stored index form.
  static constexpr uint32_t kStoredVersion = 1;
  static constexpr uint32_t kEndTag = 0x41494E65;  // "eNIA"
  // Archive paths are at most this many characters (a 260-character buffer with its zero).
  static constexpr size_t kMaxPathLength = 259;

  // A fresh index: no flags, no assets, no file, a new random archive id.
  KELArchiveIndex();
  KELArchiveIndex(const KELArchiveIndex&) = delete;
  KELArchiveIndex& operator=(const KELArchiveIndex&) = delete;

  void SetName(const Brov::String& name);
  Brov::String GetName() const;
  // Records the archive file and marks the asset database changed.
  void SetArchiveFile(uint32_t driveKind, const char* path);
  void GetArchiveFile(uint32_t& driveKind, std::string& path) const;

  // False when already editing or damaged.
  bool BeginEditing();
  // The index becomes valid (and stored); marks the asset database changed.
  void EndEditing();
  bool IsEditing() const;
  bool IsDamaged() const;
  bool IsValid() const;

  // Refused for the null KUID, a KUID already held, or when the archive would pass its limit.
  bool AddAsset(const KUID& kuid);
  void RemoveAsset(const KUID& kuid);
  bool HasAsset(const KUID& kuid) const;
  // Appends the archive's KUIDs that the list does not hold yet.
  void GetAssets(KUIDList& list) const;
  // A copy of the archive's KUIDs, in the order they were added.
  KUIDList GetAssetList() const;
  // Forgets every asset (their records look their archive state up again).
  void Clear();

  // The sum of the archived assets' sizes, worked out on first use after a change.
  uint64_t GetTotalSize();

  uint32_t GetArchiveID() const;
  uint32_t GetDriveKind() const;

  // The stored form of the index file. A refused form leaves the index damaged.
  bool Read(TStream& stream);
  void Write(TStream& stream) const;

  // The entries of an archive file (after its head): each asset's package, then the null KUID.
  // WriteAssets answers false when an asset was left out or an offset would not fit 32 bits.
  bool WriteAssets(TStream& stream, ResultsLog& log);
  // Reads the entries of the file whose length field is fileLength; false when an entry or the
  // terminator lies outside the file. Every entry is checked before any record is touched; the
  // caller holds the database's lock alone (records of assets new to the index are made).
  bool ReadAssets(TStream& stream, uint32_t fileLength);

 private:
  friend class KELArchiveTable;

  // Holds the guard of the archive state (the table and every index), shared or exclusive, for
  // a scope. The guard is not taken again by its holder.
  class Hold {
   public:
    explicit Hold(bool exclusive) { Guard().Lock(exclusive); }
    ~Hold() { Guard().Unlock(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
  };
  static FerroxLock& Guard();

  // The same as the public calls, for a caller that holds the guard.
  bool HasAssetHeld(const KUID& kuid) const { return m_held.Contains(kuid); }
  uint64_t TotalSizeHeld();
  // Forgets every asset; their records look their archive state up again when forget is set.
  void DropAssetsHeld(bool forget);

  static uint64_t AssetSize(const KUID& kuid);
  static void SetRecordArchived(const KUID& kuid);
  static void ForgetRecordState(const KUID& kuid);

  bool m_editing = false;
  bool m_damaged = false;
  bool m_valid = false;
  KUIDList m_assets;
  // The KUIDs of m_assets, for HasAsset and the duplicate checks of reading: an archive may hold
  // many thousands, asked about once per wanted asset.
  KUIDHashTable m_held;
  uint32_t m_driveKind = 0;
  std::string m_archivePath;
  Brov::String m_name;
  uint32_t m_archiveID = 0;
  // The total size while m_totalKnown; a removal or a read leaves it to be counted again (an
  // archive of empty assets totals 0 and is not counted again on each add).
  uint64_t m_totalSize = 0;
  bool m_totalKnown = true;
};
