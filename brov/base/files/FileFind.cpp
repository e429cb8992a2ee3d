/*
 * Walks the names that match a wildcard path, either in one plain folder or across the folders and
 * archives bound to a subst name. Open splits the path into folder and pattern and picks the
 * source; Next then yields one match per call in the inherited entry fields. With bindings, Step
 * exhausts one source before taking the next, and Next drops names already reported. At most one
 * of listing_ and current_ is set at a time, so EndCurrent has to run before another source is
 * started.
 */
#include "brov/base/files/FileFind.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "brov/base/Exception.h"
#include "brov/base/files/FileSubArchive.h"
#include "brov/base/files/FileSubst.h"
#include "brov/base/PString.h"
#include "platform/FileSystem.h"

namespace Brov {

struct File::Find::Listing {
  std::vector<platform::DirEntry> entries;
  size_t next = 0;
};

namespace {

bool HasWildcard(const char* text) { return std::strpbrk(text, "*?") != nullptr; }

}  // namespace

File::Find::Find() = default;

File::Find::~Find() { Close(); }

void File::Find::EndCurrent() {
  delete listing_;
  listing_ = nullptr;
  if (current_) {
    // The cast relies on Step setting current_ for archive bindings only. The cursor goes back
    // before the reference is dropped.
    static_cast<FileSubArchive*>(current_)->ReleaseCursor(handle_);
    current_->Release();
    current_ = nullptr;
  }
  handle_ = -1;
}

void File::Find::Close() {
  EndCurrent();
  // Bindings before nextBinding_ were already released by Step or EndCurrent; releasing them again
  // would unbalance the count.
  for (size_t i = nextBinding_; i < bindings_.size(); ++i) bindings_[i]->Release();
  bindings_.clear();
  nextBinding_ = 0;
  reported_.clear();
}

bool File::Find::Start(const char* path) {
  Close();
  if (!path) return false;
  folder_ = path;
  pattern_ = path;
  pattern_.DelPath();
  folder_.DelName(false);
  return !HasWildcard(folder_);
}

bool File::Find::Open(const char* path) {
  if (!Start(path)) return false;
  PString name;
  const char* rest = nullptr;
  if (PString::cache && FileSubstList::NameOf(folder_, name, rest) && FileSubstList::Get().Collect(name, bindings_)) {
    while (*rest == '/' || *rest == '\\') ++rest;
    // The temporary Path copies rest first, because rest may point into the folder_ text that is
    // being overwritten.
    folder_ = Path(rest);
    return Next();
  }
  if (!StartFolder(folder_)) return false;
  return NextListed();
}

bool File::Find::Open(const char* path, const PString& subst) {
  if (!Start(path)) return false;
  if (subst.Length() == 0 || !FileSubstList::Get().Collect(subst, bindings_))
    throw FileEx(__FILE__, __LINE__, "Open() Subst not found");
  return Next();
}

// Opens a folder listing; like the C runtime's search it holds "." and "..".
bool File::Find::StartFolder(const char* folder) {
  auto* listing = new Listing;
  const char* where = (folder && *folder) ? folder : ".";
  if (!platform::ListDirectory(where, listing->entries)) {
    delete listing;
    return false;
  }
  platform::DirEntry dot;
  dot.info.attrib = platform::kAttribDirectory;
  dot.name = "..";
  listing->entries.insert(listing->entries.begin(), dot);
  dot.name = ".";
  // Inserted at the front after "..", so the listing starts ".", "..".
  listing->entries.insert(listing->entries.begin(), dot);
  listing_ = listing;
  handle_ = 0;
  return true;
}

bool File::Find::NextListed() {
  if (!listing_) return false;
  while (listing_->next < listing_->entries.size()) {
    const platform::DirEntry& e = listing_->entries[listing_->next++];
    if (!File::Path::IsSame(e.name.c_str(), pattern_)) continue;
    File::Entry& out = *this;
    out = File::Entry();
    std::snprintf(out.name, sizeof out.name, "%s", e.name.c_str());
    // The size field has 32 bits: a file of 5 GiB is reported as 4294967295 bytes.
    out.size = e.info.size > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(e.info.size);
    out.storedSize = out.size;
    out.timeCreate = e.info.changeTime;
    out.timeAccess = e.info.accessTime;
    out.timeWrite = e.info.writeTime;
    out.attrib = e.info.attrib;
    return true;
  }
  return false;
}

// One step: the next name of the current folder listing or archive, else the next binding.
// Bindings are searched newest first, so a name is reported from the binding that reads open.
bool File::Find::Step() {
  for (;;) {
    if (current_) {
      Path full(folder_);
      full.AddPath(pattern_);
      if (folder_.IsEmpty()) full = pattern_;
      if (static_cast<FileSubArchive*>(current_)->FindEntry(handle_, *this, full, true, false)) {
        // Entries carry their folder; a match reports its name as a folder search does.
        Path bare(name);
        bare.DelPath();
        std::snprintf(name, sizeof name, "%s", bare.Text());
        return true;
      }
    } else if (listing_ && NextListed()) {
      return true;
    }
    EndCurrent();
    if (nextBinding_ >= bindings_.size()) return false;
    FileSub* b = bindings_[nextBinding_++];
    if (b->IsKind(FileSub::kKindArchive)) {
      current_ = b;
      handle_ = static_cast<FileSubArchive*>(b)->AcquireCursor();
      continue;
    }
    if (b->IsKind(FileSub::kKindFolder)) {
      Path where;
      const char* root = static_cast<FileSubPath*>(b)->Folder();
      Path relative(folder_);
      relative.Normalise();
      // JoinUnder refuses an empty relative path, so an empty folder_ stands for the root itself.
      // Normalise has already folded "a/../b" to "b"; a leading ".." stays and makes the join
      // fail, which skips this binding.
      bool ok = folder_.IsEmpty() ? (where = root, true) : File::Path::JoinUnder(where, root, relative);
      if (ok) StartFolder(where);
    }
    b->Release();
  }
}

bool File::Find::Next() {
  if (bindings_.empty() && !current_) {
    // A plain folder search.
    return NextListed();
  }
  while (Step()) {
    Path key(name);
    key.DelPath();
    key.ToLower();
    // The key is the lower-case bare name, so "A.txt" from one binding hides "a.txt" from a later
    // one.
    if (reported_.insert(std::string(key.Text())).second) return true;
  }
  return false;
}

File::Path File::Find::GetNameAndPath() const {
  Path p(folder_);
  p.AddPath(name);
  return p;
}

}  // namespace Brov
