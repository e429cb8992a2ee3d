#pragma once
// Bindings of substitution names: a name can stand for several folders and archive files,
// asked newest first. Files, the static file operations and searches reach folders and
// archives only through the virtual interface of Brov::FileSub.
#include <atomic>
#include <cstdint>
#include <vector>

#include "brov/base/files/File.h"
#include "brov/base/files/FilePath.h"

namespace Brov {

class PString;

// Link of an intrusive singly linked list.
class ISingleListNode {
 public:
  ISingleListNode* nextNode = nullptr;
};

class FileSub;
using FileSubCollection = std::vector<FileSub*>;

class FileSub : public ISingleListNode {
 public:
  enum Kind { kKindArchive = 0, kKindFolder = 1 };

  FileSub() = default;
  FileSub(const FileSub&) = delete;
  FileSub& operator=(const FileSub&) = delete;
  virtual ~FileSub();
  virtual void OnSubstRemoved(const PString& name);
  virtual bool IsReadOnly();
  virtual bool IsValid();
  virtual uint32_t GetVersion();
  virtual bool IsKind(int kind);
  // Open `path` (relative to the binding) for the file object with low-level flags and the
  // permission of a created file.
  virtual bool OpenWrite(File& file, const char* path, int flags, int permission);
  virtual bool OpenRead(File& file, const char* path, int flags, int permission);
  virtual void CloseFile(File& file);
  virtual bool Exists(PString& where, const char* path);
  virtual bool Resolve(PString& where, const char* path, File::Path& out);
  virtual bool Unlink(const char* path);
  virtual bool Rename(const char* from, const char* to);
  virtual bool Md(const char* path);
  virtual bool MakeFullPath(char* path);
  virtual bool GetWriteTime(uint32_t& time, const char* path);
  virtual void SetReadOnly(const char* path, bool readOnly);
  virtual void Collect(FileSubCollection& list);
  virtual void Lock();
  virtual void Unlock();
  virtual bool IsSamePath(const char* text);

  // Files currently open through the binding.
  int OpenCount() const { return openCount_.load(); }
  void FileOpened() {
    users_.fetch_add(1);
    openCount_.fetch_add(1);
  }
  // The last thing a binding does for a closing file: the binding may be gone afterwards.
  void FileClosed() {
    openCount_.fetch_sub(1);
    Release();
  }

  // A binding lives while its name is bound or a file or search still uses it: removing the
  // name drops the list's hold, and the last user to let go destroys the binding.
  void AddUser() { users_.fetch_add(1); }
  void Release() {
    if (users_.fetch_sub(1) == 1) delete this;
  }

 private:
  std::atomic<int32_t> openCount_{0};
  std::atomic<int32_t> users_{1};  // the list's hold, open files and searches
};

// A folder bound to a name. The folder text ends with a separator.
class FileSubPath : public FileSub {
 public:
  FileSubPath(const char* folder, bool writable);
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
  bool IsSamePath(const char* text) override;

  const char* Folder() const { return folder_; }

 private:
  // The folder followed by the normalised relative path; false (out empty) when the path would
  // leave the folder (absolute, drive or substitution prefix, ".." above it).
  bool Joined(File::Path& out, const char* path) const;
  bool OpenJoined(File& file, const File::Path& joined, int flags, bool write);

  File::Path folder_;
  uint8_t flags_ = 0;  // bit 0 read-only, bit 1 the folder exists
};

}  // namespace Brov
