/*
 * Keeps a list of named substitutions, each with a chain of bindings to a directory or an archive,
 * and answers file operations by asking the bindings in turn. File::Subst is the way in: a path
 * adds a binding, creating the entry when needed, and a null path removes the entry with its
 * bindings. One process-wide recursive mutex guards the list and the chains, so a thread that
 * already holds it through Lock can still call the other methods.
 */
#include "brov/FileSubst.h"

#include <cstring>
#include <functional>
#include <mutex>

#include "brov/Exception.h"

namespace Brov {

namespace {

ArchiveBindingMaker gArchiveMaker = nullptr;

std::recursive_mutex& ListLock() {
  // Built on first use, so static initialisers in other source files can take the lock whatever
  // their order.
  static std::recursive_mutex lock;
  return lock;
}

struct Held {
  Held() { ListLock().lock(); }
  ~Held() { ListLock().unlock(); }
};

}  // namespace

void SetArchiveBindingMaker(ArchiveBindingMaker maker) { gArchiveMaker = maker; }

FileSubstList& FileSubstList::Get() {
  static FileSubstList list;
  return list;
}

FileSubstList::~FileSubstList() {
  while (first_) {
    FileSubstEntry* e = first_;
    first_ = e->next;
    while (e->bindings) {
      FileSub* b = e->bindings;
      e->bindings = static_cast<FileSub*>(b->nextNode);
      delete b;
    }
    delete e;
  }
}

void FileSubstList::Lock() { ListLock().lock(); }
void FileSubstList::Unlock() { ListLock().unlock(); }

FileSubstEntry* FileSubstList::Find(const PString& name) {
  if ((name.Length() == 0)) return nullptr;
  Held held;
  for (FileSubstEntry* e = first_; e; e = e->next)
    if (e->name == name) return e;
  return nullptr;
}

FileSubstEntry* FileSubstList::Add(const PString& name) {
  Held held;
  auto* entry = new FileSubstEntry(name);
  // Entries are ordered by the address of the name's node, not by its text. std::less gives a
  // total order over unrelated pointers, which plain < does not promise. Duplicates are not looked
  // for here; File::Subst calls Find first.
  FileSubstEntry** link = &first_;
  while (*link && std::less<const void*>()((*link)->name.GetNode(), name.GetNode())) link = &(*link)->next;
  entry->next = *link;
  *link = entry;
  ++count_;
  return entry;
}

void FileSubstList::Bind(FileSubstEntry* entry, FileSub* binding) {
  Held held;
  // The newest binding goes to the head and is therefore asked first. The list owns it from here
  // on and deletes it in Remove or in the destructor.
  binding->nextNode = entry->bindings;
  entry->bindings = binding;
  ++entry->count;
}

void FileSubstList::Remove(const PString& name) {
  Held held;
  FileSubstEntry** link = &first_;
  while (*link && !((*link)->name == name)) link = &(*link)->next;
  if (!*link) {
    FileEx ex(__FILE__, __LINE__, "");
    ex.SetReason("Subst(%s) Closing non-existant subst?", name.Text());
    throw ex;
  }
  // Bindings of every entry hear of the removal, the departing one's included, and before anything
  // is unlinked or deleted, so the callbacks still see whole chains.
  for (FileSubstEntry* e = first_; e; e = e->next)
    for (FileSub* b = e->bindings; b; b = static_cast<FileSub*>(b->nextNode)) b->OnSubstRemoved(name);
  FileSubstEntry* entry = *link;
  *link = entry->next;
  --count_;
  while (entry->bindings) {
    FileSub* b = entry->bindings;
    entry->bindings = static_cast<FileSub*>(b->nextNode);
    delete b;
  }
  delete entry;
}

#define FOR_BINDINGS(entry, b) for (FileSub* b = (entry)->bindings; b; b = static_cast<FileSub*>(b->nextNode))

bool FileSubstList::Open(FileSubstEntry* entry, File& file, const char* path, uint32_t mode, int flags, int permission) {
  Held held;
  // A read field of 0 in the mode selects the writing path, where read-only bindings are passed
  // over. The first binding that opens the file wins.
  const bool forWriting = File::ReadField(mode) == 0;
  FOR_BINDINGS(entry, b) {
    if (forWriting) {
      if (!b->IsReadOnly() && b->OpenWrite(file, path, flags, permission)) return true;
    } else {
      if (b->IsValid() && b->OpenRead(file, path, flags, permission)) return true;
    }
  }
  return false;
}

File::Results FileSubstList::Exists(FileSubstEntry* entry, PString& where, const char* path) {
  Held held;
  FOR_BINDINGS(entry, b) {
    // The next step sets where to the entry's name again for each valid binding, so nothing an
    // earlier one wrote carries over. After a miss, where is not put back to the caller's value.
    if (!b->IsValid()) continue;
    where = entry->name;
    if (b->Exists(where, path)) return File::RES_OK;
  }
  return File::RES_FILENOTFOUND;
}

bool FileSubstList::Unlink(FileSubstEntry* entry, const char* path) {
  Held held;
  bool any = false;
  FOR_BINDINGS(entry, b) {
    // Unlike Rename and Md, this goes on after a success: a copy left in a later binding would
    // still be found by Exists.
    if (b->IsValid() && !b->IsReadOnly() && b->Unlink(path)) any = true;
  }
  return any;
}

bool FileSubstList::Rename(FileSubstEntry* entry, const char* from, const char* to) {
  Held held;
  FOR_BINDINGS(entry, b) {
    if (b->IsValid() && !b->IsReadOnly() && b->Rename(from, to)) return true;
  }
  return false;
}

bool FileSubstList::Md(FileSubstEntry* entry, const char* path) {
  Held held;
  FOR_BINDINGS(entry, b) {
    if (b->IsValid() && !b->IsReadOnly() && b->Md(path)) return true;
  }
  return false;
}

bool FileSubstList::GetWriteTime(FileSubstEntry* entry, uint32_t& time, const char* path) {
  Held held;
  time = 0;
  FOR_BINDINGS(entry, b) {
    if (b->IsValid() && b->GetWriteTime(time, path)) return true;
  }
  return false;
}

void FileSubstList::Collect(FileSubstEntry* entry, FileSubCollection& list) {
  Held held;
  FOR_BINDINGS(entry, b) {
    if (b->IsValid()) b->Collect(list);
  }
}

int FileSubstList::OpenCount(FileSubstEntry* entry) {
  Held held;
  int sum = 0;
  FOR_BINDINGS(entry, b) { sum += b->OpenCount(); }
  return sum;
}

#undef FOR_BINDINGS

void File::Subst(const PString& name, const char* path, bool writable) {
  FileSubstList& list = FileSubstList::Get();
  if (!path) {
    if (FileSubstEntry* entry = list.Find(name)) (void)list.OpenCount(entry);
    list.Remove(name);
    return;
  }
  FileSubstEntry* entry = list.Find(name);
  if (!entry) entry = list.Add(name);
  const size_t n = std::strlen(path);
  FileSub* binding = nullptr;
  // A trailing slash of either kind means a directory; any other path goes to the archive maker.
  // The n > 0 test keeps an empty path from reading before its start.
  if (n > 0 && (path[n - 1] == '/' || path[n - 1] == '\\')) {
    binding = new FileSubPath(path, writable);
  } else {
    binding = gArchiveMaker ? gArchiveMaker(path, writable) : nullptr;
    if (!binding) return;
  }
  list.Bind(entry, binding);
}

}  // namespace Brov
