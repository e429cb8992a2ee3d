#pragma once
// Brov::FileSubArchive: an archive file bound to a substitution name. The archive is an
// append-only run of tagged blocks ("FIL " entries, "FIL!" deleted entries, "IDX " indexes)
// after an "ARCH"/"INFO" header; files opened from it read through the archive's one shared
// handle, files written through it are stored as new entries when they close.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "brov/base/files/FileSub.h"
#include "brov/base/KeyedHash.h"
#include "brov/base/SyncObject.h"

namespace Brov {

class FileSubArchive : public FileSub {
 public:
  static constexpr uint32_t kMagic = 0x41524330;
  static constexpr uint32_t kVersion = 0x102;
  static constexpr uint32_t kHeaderSize = 44;  // "ARCH", "INFO", 32, the INFO record
  static constexpr uint32_t kIndexRecordSize = 296;
  static constexpr uint32_t kFreeCursor = 0xFFFFFFFFu;

  // The INFO record.
  struct Info {
    uint32_t magic = 0;
    uint32_t version = 0;
    uint32_t count = 0;        // entries in the index
    uint32_t indexOffset = 0;  // of the "IDX " block, 0 when there is none
  };

  // Opens the archive at path, or creates it when writable; throws Brov::FileEx
  // "Substitute() Open new archive failed" when a writable one cannot be created. A missing
  // read-only or a damaged archive gives an invalid binding.
  FileSubArchive(const char* path, bool writable);
  ~FileSubArchive() override;

  bool IsReadOnly() override;
  bool IsValid() override;
  uint32_t GetVersion() override;
  bool IsKind(int kind) override;
  bool OpenWrite(File& file, const char* path, int flags, int permission) override;
  bool OpenRead(File& file, const char* path, int flags, int permission) override;
  void CloseFile(File& file) override;
  bool Exists(PString& where, const char* path) override;
  bool Unlink(const char* path) override;
  bool Rename(const char* from, const char* to) override;
  bool Md(const char* path) override;
  bool MakeFullPath(char* path) override;
  bool GetWriteTime(uint32_t& time, const char* path) override;
  void SetReadOnly(const char* path, bool readOnly) override;
  void Collect(FileSubCollection& list) override;
  void Lock() override;
  void Unlock() override;
  bool IsSamePath(const char* text) override;

  bool ReadIndex();
  bool WriteIndex();
  // Next entry matching pattern from the cursor. With the name table the pattern is an exact
  // name (case and separators ignored); without it entries are tested in file order with the
  // wildcard matcher, and an entry lying below a folder that the pattern matches reports that
  // folder (attrib 0x11).
  bool FindEntry(int cursor, File::Entry& out, const char* pattern, bool advance, bool useNameTable);
  int AcquireCursor();
  void ReleaseCursor(int cursor);
  void AddEntry(uint32_t dataOffset, uint32_t storedSize, const File::Entry& record);

  const Info& GetInfo() const { return info_; }
  int EntryCount();
  // The most names that share one bucket of the name table: how well the table spreads the
  // archive's names, for tests and diagnostics.
  size_t LargestNameBucket();

  // Test hook: asked before each write to the archive while a file is stored; a true answer
  // makes that write fail.
  static void SetStoreFaultHook(bool (*hook)());

 private:
  struct ArchiveEntry {
    uint32_t dataOffset;
    uint32_t storedSize;
    std::string key;  // normalised, lower-case name
    File::Entry record;
  };
  struct Name {
    ArchiveEntry* entry = nullptr;
    uint32_t below = 0;
  };
  struct Cursor {
    uint32_t position = kFreeCursor;
    size_t next = 0;  // index of the next entry in file order
  };

  void Substitute();
  void Invalidate();
  uint64_t FileSize() const;
  bool ReadAt(uint64_t offset, void* data, size_t size) const;
  bool WriteAt(uint64_t offset, const void* data, size_t size, bool faultable = false);
  // Reads the block at the scan position and adds it when it is an entry; false at the end of
  // the file or at a damaged block.
  bool ScanNext();
  void ScanRest();
  ArchiveEntry* Lookup(const char* name);
  ArchiveEntry* LookupKey(const std::string& key);
  const Name* FindName(const std::string& key);
  void RemoveEntry(ArchiveEntry* entry);
  void Store(int tempHandle, const char* name, uint32_t writeField);
  // Writes the entry's data, decoded when it is stored compressed, to the start of out; false
  // when it cannot be read whole or its coded blocks are damaged.
  bool CopyEntry(const ArchiveEntry& entry, int out);
  static std::string Key(const char* name);
  // Counts the folders that an entry's key implies (every part before a '/') up or down.
  void NoteFolders(const std::string& key, int delta);

  std::vector<ArchiveEntry*> entries_;  // file order
  // Every key: the entry of that name (the latest block) and the number of entries below it
  // when entry names imply a folder of that name. A name that is neither is told apart by one
  // look-up, without walking the entries. The names are the archive's, so the table hashes
  // them with the process's keyed hash: an archive's author cannot make them share a bucket.
  std::unordered_map<std::string, Name, KeyedStdHash, std::equal_to<>> names_;
  std::vector<Cursor> cursors_;
  std::unordered_map<const File*, std::string> pending_;  // temporary files of open writes
  File::Path path_;
  Info info_;
  uint8_t state_ = 0;  // bit 0 the entry list is complete, bit 1 the index must be rewritten
  int handle_ = -1;
  bool readOnly_;
  // Blocks before scanPos_ are known. tailStale_: everything from the index offset to the end
  // of the file is the old index (or what is left of it), free to be overwritten.
  uint64_t scanPos_ = 4;
  bool tailStale_ = false;
  bool scannedToEnd_ = false;  // a scan reached the end: a name not known is not there
  CriticalSection lock_;
};

}  // namespace Brov
