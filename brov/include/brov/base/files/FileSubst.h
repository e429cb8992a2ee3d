#pragma once
// The process-wide list of substitution names and the dispatchers that ask a name's bindings,
// newest first, all under the list's one lock.
#include <cstdint>
#include <optional>

#include "brov/base/files/FileSub.h"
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

  // The entry of a name, or null. The entry may go as soon as the lock is left: a caller that
  // looks into it holds the lock (Lock, Unlock) from the look-up until it is done.
  FileSubstEntry* Find(const PString& name);
  // Splits "name:rest" at the first ':' (a name of any length); false without a ':'.
  static bool NameOf(const char* path, PString& name, const char*& rest);
  // Inserts a new, empty entry in order; does not look for an existing one.
  FileSubstEntry* Add(const PString& name);
  // Removes the name with all its bindings; throws Brov::FileEx when it has no entry. A
  // binding that a file or search still uses lives on until that lets go of it.
  void Remove(const PString& name);
  // Links a new binding in at the head of the entry.
  void Bind(FileSubstEntry* entry, FileSub* binding);

  // Dispatchers: each looks the name up and asks its bindings, newest first, in one hold of
  // the lock. The answer is empty when the name has no entry (the caller then takes the path
  // as a plain one).
  std::optional<bool> Open(const PString& name, File& file, const char* path, uint32_t mode, int flags, int permission);
  std::optional<File::Results> Exists(const PString& name, PString& where, const char* path);
  std::optional<bool> Unlink(const PString& name, const char* path);
  std::optional<bool> Rename(const PString& name, const char* from, const char* to);
  std::optional<bool> Md(const PString& name, const char* path);
  std::optional<bool> GetWriteTime(const PString& name, uint32_t& time, const char* path);
  // Appends the valid bindings, newest first, each with a user added for the caller (who
  // gives it back with FileSub::Release); false when the name has no entry.
  bool Collect(const PString& name, FileSubCollection& list);
  // The files open through all bindings of the name; 0 when it has no entry.
  int OpenCount(const PString& name);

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
