#include "brov/base/files/FileSubst.h"

#include <cstring>
#include <functional>
#include <string>

#include "brov/base/Exception.h"
#include "brov/base/files/FileSubArchive.h"
#include "brov/base/KernelExit.h"
#include "brov/base/PStringCache.h"
#include "brov/base/SyncLock.h"
#include "brov/base/SyncObject.h"
#include "platform/PathScan.h"

namespace Brov {

namespace {

FileSubstList* gList = nullptr;

void ClearAtExit() {
  if (gList) gList->Clear();
}

// Destroys an entry's bindings, newest first; those still in use live on with their users.
void ReleaseBindings(FileSubstEntry* entry) {
  while (entry->bindings) {
    FileSub* b = entry->bindings;
    entry->bindings = static_cast<FileSub*>(b->nextNode);
    b->nextNode = nullptr;
    b->Release();
  }
  entry->count = 0;
}

// Built while static objects are initialised, so that it exists before the engine starts.
const bool gListBuilt = (FileSubstList::Get(), true);

}  // namespace

FileSubstList::FileSubstList() : lock_(new CriticalSection()) {
  // The string table registers its own exit handler when it starts; starting it first makes
  // the list's handler run before the table is torn down.
  PStringCache::Startup();
  AtKernelExit(&ClearAtExit);
}

FileSubstList& FileSubstList::Get() {
  // Never destroyed: files and searches may still hold bindings when static objects go.
  static FileSubstList* list = gList = new FileSubstList();
  (void)gListBuilt;
  return *list;
}

void FileSubstList::Clear() {
  SyncLock held(lock_);
  while (first_) {
    FileSubstEntry* e = first_;
    first_ = e->next;
    ReleaseBindings(e);
    delete e;
  }
  count_ = 0;
}

void FileSubstList::Lock() { lock_->Lock(); }
void FileSubstList::Unlock() { lock_->Unlock(); }

FileSubstEntry* FileSubstList::Find(const PString& name) {
  if (name.Length() == 0) return nullptr;
  SyncLock held(lock_);
  for (FileSubstEntry* e = first_; e; e = e->next)
    if (e->name == name) return e;
  return nullptr;
}

FileSubstEntry* FileSubstList::Add(const PString& name) {
  SyncLock held(lock_);
  auto* entry = new FileSubstEntry(name);
  FileSubstEntry** link = &first_;
  while (*link && std::less<const void*>()((*link)->name.GetNode(), name.GetNode())) link = &(*link)->next;
  entry->next = *link;
  *link = entry;
  ++count_;
  return entry;
}

void FileSubstList::Bind(FileSubstEntry* entry, FileSub* binding) {
  SyncLock held(lock_);
  binding->nextNode = entry->bindings;
  entry->bindings = binding;
  ++entry->count;
}

void FileSubstList::Remove(const PString& name) {
  SyncLock held(lock_);
  FileSubstEntry** link = &first_;
  while (*link && !((*link)->name == name)) link = &(*link)->next;
  if (!*link) {
    FileEx ex(__FILE__, __LINE__, "");
    ex.SetReason("Subst(%s) Closing non-existant subst?", name.Text() ? name.Text() : "");
    throw ex;
  }
  for (FileSubstEntry* e = first_; e; e = e->next)
    for (FileSub* b = e->bindings; b; b = static_cast<FileSub*>(b->nextNode)) b->OnSubstRemoved(name);
  FileSubstEntry* entry = *link;
  *link = entry->next;
  --count_;
  ReleaseBindings(entry);
  delete entry;
}

#define FOR_BINDINGS(entry, b) for (FileSub* b = (entry)->bindings; b; b = static_cast<FileSub*>(b->nextNode))

// Every dispatcher looks the name up and asks its bindings in one hold of the lock: a name
// that another thread removes is seen whole or not at all, never after its entry is gone.
#define ENTRY_OR(name, none)                 \
  SyncLock held(lock_);                      \
  FileSubstEntry* entry = Find(name);        \
  if (!entry) return none

bool FileSubstList::NameOf(const char* path, PString& name, const char*& rest) {
  const char* colon = path ? std::strchr(path, ':') : nullptr;
  if (!colon) return false;
  name = PString(std::string(path, static_cast<size_t>(colon - path)).c_str());
  rest = colon + 1;
  return true;
}

std::optional<bool> FileSubstList::Open(const PString& name, File& file, const char* path, uint32_t mode, int flags,
                                        int permission) {
  ENTRY_OR(name, std::nullopt);
  const bool forWriting = File::ReadField(mode) == 0;
  // A mode that writes is never given to a read-only binding, even when it also reads.
  const bool writes = File::WriteField(mode) != 0;
  FOR_BINDINGS(entry, b) {
    if (forWriting) {
      if (!b->IsReadOnly() && b->OpenWrite(file, path, flags, permission)) return true;
    } else {
      if (b->IsValid() && !(writes && b->IsReadOnly()) && b->OpenRead(file, path, flags, permission)) return true;
    }
  }
  return false;
}

std::optional<File::Results> FileSubstList::Exists(const PString& name, PString& where, const char* path) {
  ENTRY_OR(name, std::nullopt);
  FOR_BINDINGS(entry, b) {
    if (!b->IsValid()) continue;
    where = entry->name;
    if (b->Exists(where, path)) return File::RES_OK;
  }
  return File::RES_FILENOTFOUND;
}

std::optional<bool> FileSubstList::Unlink(const PString& name, const char* path) {
  ENTRY_OR(name, std::nullopt);
  bool any = false;
  FOR_BINDINGS(entry, b) {
    if (b->IsValid() && !b->IsReadOnly() && b->Unlink(path)) any = true;
  }
  return any;
}

std::optional<bool> FileSubstList::Rename(const PString& name, const char* from, const char* to) {
  ENTRY_OR(name, std::nullopt);
  FOR_BINDINGS(entry, b) {
    if (b->IsValid() && !b->IsReadOnly() && b->Rename(from, to)) return true;
  }
  return false;
}

std::optional<bool> FileSubstList::Md(const PString& name, const char* path) {
  ENTRY_OR(name, std::nullopt);
  FOR_BINDINGS(entry, b) {
    if (b->IsValid() && !b->IsReadOnly() && b->Md(path)) return true;
  }
  return false;
}

std::optional<bool> FileSubstList::GetWriteTime(const PString& name, uint32_t& time, const char* path) {
  ENTRY_OR(name, std::nullopt);
  time = 0;
  FOR_BINDINGS(entry, b) {
    if (b->IsValid() && b->GetWriteTime(time, path)) return true;
  }
  return false;
}

bool FileSubstList::Collect(const PString& name, FileSubCollection& list) {
  ENTRY_OR(name, false);
  FOR_BINDINGS(entry, b) {
    if (!b->IsValid()) continue;
    const size_t before = list.size();
    b->Collect(list);
    for (size_t i = before; i < list.size(); ++i) list[i]->AddUser();
  }
  return true;
}

int FileSubstList::OpenCount(const PString& name) {
  ENTRY_OR(name, 0);
  int sum = 0;
  FOR_BINDINGS(entry, b) { sum += b->OpenCount(); }
  return sum;
}

#undef ENTRY_OR
#undef FOR_BINDINGS

void File::Subst(const PString& name, const char* path, bool writable) {
  FileSubstList& list = FileSubstList::Get();
  if (!path) {
    (void)list.OpenCount(name);
    list.Remove(name);
    return;
  }
  const size_t n = std::strlen(path);
  FileSub* binding = nullptr;
  if (platform::EndsWithSeparator(std::string_view(path, n)))
    binding = new FileSubPath(path, writable);
  else
    binding = new FileSubArchive(path, writable);  // throws when a writable one cannot be made
  list.Lock();
  FileSubstEntry* entry = list.Find(name);
  if (!entry) entry = list.Add(name);
  list.Bind(entry, binding);
  list.Unlock();
}

}  // namespace Brov
