#pragma once
// The process-wide list of substitution names and the dispatchers that ask a name's bindings,
// newest first, all under the list's one lock.
#include <cstdint>

#include "brov/base/FileSub.h"
#include "brov/base/PString.h"

namespace Brov {

class CriticalSection;

class FileSubstEntry {
 public:
  explicit FileSubstEntry(const PString& name) : name(name) {}
  FileSubstEntry* next = nullptr;
  FileSub* bindings = nullptr;  // newest first, linked through nextNode
  int count = 0;
  PString name;
};

class FileSubstList {
 public:
  static FileSubstList& Get();

  FileSubstEntry* Find(const PString& name);
  // Inserts a new, empty entry in order; does not look for an existing one.
  FileSubstEntry* Add(const PString& name);
  // Removes the name with all its bindings; throws Brov::FileEx when it has no entry. A
  // binding that a file or search still uses lives on until that lets go of it.
  void Remove(const PString& name);
  // Links a new binding in at the head of the entry.
  void Bind(FileSubstEntry* entry, FileSub* binding);

  bool Open(FileSubstEntry* entry, File& file, const char* path, uint32_t mode, int flags, int permission);
  File::Results Exists(FileSubstEntry* entry, PString& where, const char* path);
  bool Unlink(FileSubstEntry* entry, const char* path);
  bool Rename(FileSubstEntry* entry, const char* from, const char* to);
  bool Md(FileSubstEntry* entry, const char* path);
  bool GetWriteTime(FileSubstEntry* entry, uint32_t& time, const char* path);
  // Appends the valid bindings, newest first, each with a user added for the caller (who
  // gives it back with FileSub::Release).
  void Collect(FileSubstEntry* entry, FileSubCollection& list);
  int OpenCount(FileSubstEntry* entry);

  void Lock();
  void Unlock();
  int Count() const { return count_; }

  // Removes every name (archives write their index); run at exit before the string table goes.
  void Clear();

 private:
  FileSubstList();
  ~FileSubstList() = delete;
  FileSubstEntry* first_ = nullptr;  // ascending by the identity of the interned name
  int count_ = 0;
  CriticalSection* lock_;
};

}  // namespace Brov
