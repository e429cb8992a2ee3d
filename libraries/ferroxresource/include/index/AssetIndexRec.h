#pragma once
// AssetIndexRec: what the asset database knows of one asset: its KUID, the texts lists and
// searches show, where its copies lie below the database root (built-in, "local", "editing") and
// its status flags. The asset index owns the records; handles (AssetRef) keep a record alive with
// a count of their own, so a record that leaves the index lives until its last holder lets go.
//
// The flag bytes are atomic: the cached dependency checks set their bits while other readers hold
// the database lock shared.
#include <atomic>
#include <cstdint>

#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "brov/base/String.h"
#include "values/KUID.h"

class AssetIndex;
namespace Brov {
class BulkArena;
}

// One byte of flags that threads may change bit by bit at the same time.
class AssetFlagByte {
 public:
  AssetFlagByte(uint8_t value = 0) : m_value(value) {}  // NOLINT: a byte value
  AssetFlagByte(const AssetFlagByte& other) : m_value(other.Get()) {}
  AssetFlagByte& operator=(const AssetFlagByte& other) {
    Set(other.Get());
    return *this;
  }

  uint8_t Get() const { return m_value.load(std::memory_order_relaxed); }
  void Set(uint8_t value) { m_value.store(value, std::memory_order_relaxed); }
  bool Test(uint8_t mask) const { return (Get() & mask) != 0; }
  void Put(uint8_t mask, bool on) {
    if (on)
      m_value.fetch_or(mask, std::memory_order_relaxed);
    else
      m_value.fetch_and(static_cast<uint8_t>(~mask), std::memory_order_relaxed);
  }

 private:
  std::atomic<uint8_t> m_value;
};

class AssetIndexRec {
 public:
  // flags0
  static constexpr uint8_t USER_FLAG = 0x01;
  static constexpr uint8_t ENABLED = 0x02;
  static constexpr uint8_t SPARE_FLAG = 0x04;
  static constexpr uint8_t RESKIN = 0x08;
  static constexpr uint8_t IN_USER_ARCHIVE = 0x10;
  static constexpr uint8_t ARCHIVE_STATE_KNOWN = 0x20;
  static constexpr uint8_t ON_DOWNLOAD_SERVICE = 0x40;
  static constexpr uint8_t IN_ORIGINAL_ARCHIVE = 0x80;
  // flags1
  static constexpr uint8_t BUILT_IN = 0x01;
  static constexpr uint8_t HAS_MISSING_DEPENDENCIES = 0x02;
  static constexpr uint8_t MISSING_DEPENDENCIES_KNOWN = 0x04;
  static constexpr uint8_t FAULTY = 0x08;
  static constexpr uint8_t HAS_BROKEN_DEPENDENCIES = 0x10;
  static constexpr uint8_t BROKEN_DEPENDENCIES_KNOWN = 0x20;
  static constexpr uint8_t PERMIT_COMMIT = 0x40;
  static constexpr uint8_t PERMIT_EDIT = 0x80;
  // flags2
  static constexpr uint8_t PERMIT_LISTING = 0x01;

  // Fields in their stored order (the search words and obsolete are worked out, never stored).
  KUID kuid;
  Brov::String categoryClass;
  Brov::String region;
  Brov::String era;
  int32_t size = -1;
  float build = 0.0f;
  Brov::String editingPath;
  Brov::String originalPath;
  Brov::PString originalArchive;
  Brov::String localPath;
  KUID mapKUID;
  AssetFlagByte flags0{0x22};
  AssetFlagByte flags1{0xC0};
  AssetFlagByte flags2{0x01};
  uint8_t rating = 255;
  uint64_t firstSeen = 0;
  uint64_t lastModified = 0;
  Brov::String description;
  Brov::String keywords;
  Brov::String userName;
  Brov::String overrideName;
  std::atomic<bool> obsolete{false};

  AssetIndexRec() = default;
  // A record carved from the arena (one count, like new): records read in bulk. Null when the
  // arena cannot give the memory.
  static AssetIndexRec* NewIn(Brov::BulkArena& arena);
  // Copies every field, the worked-out ones too; the copy belongs to no index and has one count.
  AssetIndexRec(const AssetIndexRec& other);
  AssetIndexRec& operator=(const AssetIndexRec&) = delete;
  ~AssetIndexRec() = default;

  // Counted life of records made with new: one count from construction, one more for each holder.
  void AddRef() { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void Release();
  int32_t GetRefCount() const { return m_refs.load(std::memory_order_relaxed); }
  // The index the record is filed in; null once it left it.
  AssetIndex* GetIndex() const { return m_index.load(std::memory_order_acquire); }
  void SetIndex(AssetIndex* index) { m_index.store(index, std::memory_order_release); }

  // overrideName when set, else userName.
  const Brov::String& GetDisplayName() const;
  // Any copy: built-in, editing or local.
  bool IsInstalled() const;
  bool IsBuildSupported() const;
  bool IsCurrentVersion() const;

  // Where a copy lies: the database root joined with the stored relative path. A stored path that
  // would leave the root (absolute, a drive or a ".." component), or an unset root, gives an empty
  // path and false.
  bool GetEditingPath(Brov::PString& archiveName, Brov::File::Path& path) const;
  bool GetLocalPath(Brov::PString& archiveName, Brov::File::Path& path) const;
  // The built-in copy: its archive (or folder) name and the path inside it, both checked the same
  // way.
  bool GetOriginalPath(Brov::PString& archiveName, Brov::File::Path& path) const;

  // Stores an absolute path below the database root as a relative one; an archive name, an empty
  // path or one outside the root changes nothing. Opening for edit also dates the record.
  void SetEditingPath(const char* archiveName, const char* path);
  void SetLocalPath(const char* archiveName, const char* path);
  // A local copy becomes the built-in one (archive "local").
  void SetOriginalPathFromLocalPath();
  void ClearEditingPath() { editingPath = Brov::String(); }
  void ClearLocalPath() { localPath = Brov::String(); }
  void ClearOriginalPath();

  void SetKeywords(const Brov::String& text);
  void SetUserName(const Brov::String& text);
  void SetOverrideName(const Brov::String& text);
  // The record's search words: keywords, then the display name's words, then the words of some
  // classes. Worked out from the texts on each call, never kept (a large index would hold tens
  // of megabytes of them); the index's word index keeps what it filed.
  Brov::String GetSearchWords() const { return SearchWordsOf(GetDisplayName(), keywords, categoryClass.Text()); }
  // Tells the record's index that its search words may have changed (its texts changed).
  void UpdateSearchWords();
  // The search words of a record with these texts, as UpdateSearchWords works them out.
  static Brov::String SearchWordsOf(const Brov::String& displayName, const Brov::String& keywords,
                                    const char* categoryClass);
  // Puts the record's texts in one block of memory (records read in bulk hold many small texts),
  // carved from the arena when one is given.
  void PackTexts(Brov::BulkArena* arena = nullptr);

 private:
  friend class AssetIndex;

  std::atomic<int32_t> m_refs{1};
  std::atomic<AssetIndex*> m_index{nullptr};
  // The index's small number for the record while it is filed.
  uint32_t m_slot = 0xFFFFFFFFu;
  // Carved from a BulkArena (given back there), else made with new.
  bool m_inArena = false;
};
