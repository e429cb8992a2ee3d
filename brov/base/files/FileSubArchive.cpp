/*
 * Binds a single archive file so that its entries open like files. Entries come from the index
 * block when it checks out, and otherwise from walking the block headers on demand; entries_ owns
 * them and names_ finds them by normalised name. Reads use the shared archive handle, while writes
 * go to a temporary file that CloseFile passes to Store, which adds a new block. Store and Unlink
 * leave the index out of date, and the destructor rewrites it through WriteIndex. Locked methods
 * call one another, so lock_ has to be re-entrant.
 */
#include "brov/base/files/FileSubArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "brov/base/CaseTables.h"
#include "brov/base/Crc32.h"
#include "brov/base/Exception.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "brov/base/SyncLock.h"
#include "platform/FileSystem.h"

namespace Brov {

namespace {

constexpr uint32_t kRecord = static_cast<uint32_t>(File::Entry::kStoredSize);
// Offsets are stored in 32 bits, so nothing in the archive may lie beyond this.
constexpr uint64_t kMaxOffset = 0xFFFFFFFFull;
// kListComplete says the list in memory may stand for the whole archive; kRewriteIndex says the
// index on disk no longer matches it. The destructor writes an index when both are set.
constexpr uint8_t kListComplete = 0x01;
constexpr uint8_t kRewriteIndex = 0x02;

// Asked before each write marked faultable; when it returns true, that write fails as if the disk
// had refused it.
bool (*gStoreFaultHook)() = nullptr;

// Assembled byte by byte, so neither host byte order nor alignment matters: 01 02 00 00 gives
// 0x201, which is 513.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// A block header is a four-byte tag and the length of what follows, not counting these 8 bytes. A
// reader therefore finds the next block at its own position plus 8 plus length.
void Header(uint8_t out[8], const char* tag, uint32_t length) {
  std::memcpy(out, tag, 4);
  PutLe32(out + 4, length);
}

// The line is passed in so that the exception points at the failing check and not at this helper.
[[noreturn]] void Fail(int line, const char* format, const char* name) {
  FileEx ex(__FILE__, line, "");
  ex.SetReason(format, name);
  throw ex;
}

const char* SkipSeparator(const char* path) { return (*path == '/' || *path == '\\') ? path + 1 : path; }

}  // namespace

void FileSubArchive::SetStoreFaultHook(bool (*hook)()) { gStoreFaultHook = hook; }

// --- raw access (callers hold the lock) ------------------------------------------------------

uint64_t FileSubArchive::FileSize() const {
  // Gives 0 when there is no handle or fstat fails, so the callers' bounds checks then refuse the
  // archive's contents.
  struct stat st;
  if (handle_ < 0 || ::fstat(handle_, &st) != 0) return 0;
  return static_cast<uint64_t>(st.st_size);
}

// Delivers the full size or fails: short reads are continued, an interrupted call is retried, and
// reaching the end of the file early counts as failure. pread leaves the file position alone,
// which matters because open entries share this handle.
bool FileSubArchive::ReadAt(uint64_t offset, void* data, size_t size) const {
  auto* p = static_cast<uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pread(handle_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The counterpart of ReadAt. A failure may leave the first part of the data on disk, so callers
// that care must cut or overwrite it themselves.
bool FileSubArchive::WriteAt(uint64_t offset, const void* data, size_t size, bool faultable) {
  if (faultable && gStoreFaultHook && gStoreFaultHook()) return false;
  const auto* p = static_cast<const uint8_t*>(data);
  while (size > 0) {
    ssize_t n = ::pwrite(handle_, p, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    size -= static_cast<size_t>(n);
  }
  return true;
}

// --- names ------------------------------------------------------------------------------------

// Entry names and looked-up names alike: separators unified, "." and ".." resolved, lower
// case, no leading separator. The stored name keeps its bytes.
std::string FileSubArchive::Key(const char* name) {
  // A plain name (components joined by single '/', none of them "." or "..") normalises to
  // itself: only its case changes. Every look-up makes a key, so this common form skips the
  // path object.
  const char* plain = name;
  while (*plain == '/' || *plain == '\\') ++plain;
  // The search for the end stops at 200 characters; a name that long gives n == 200, is not
  // simple, and takes the full path below.
  const size_t n = strnlen(plain, 200);
  bool simple = n > 0 && n < 200 && plain[n - 1] != '/';
  // Runs one step past the end and treats the end as a '/', so that the last component is checked
  // too. In "a/../b" the slash at 4 closes a component that starts at 2 with length 2, "..", so
  // the name is not simple; "Maps/X.txt" passes and becomes "maps/x.txt".
  for (size_t i = 0, start = 0; simple && i <= n; ++i) {
    const char c = i < n ? plain[i] : '/';
    if (c == '\\' || c == ':') simple = false;
    if (c != '/') continue;
    const size_t length = i - start;
    if (length == 0 || (plain[start] == '.' && (length == 1 || (length == 2 && plain[start + 1] == '.')))) simple = false;
    start = i + 1;
  }
  if (simple) {
    std::string key(plain, n);
    // The cast to unsigned char keeps bytes above 0x7F from arriving as negative values.
    for (char& c : key) c = static_cast<char>(ToLowerChar(static_cast<unsigned char>(c)));
    return key;
  }
  File::Path p(name);
  p.Normalise();
  p.ToLower();
  const char* t = p.Text();
  while (*t == '/' || *t == '\\') ++t;
  return std::string(t);
}

// --- opening ----------------------------------------------------------------------------------

FileSubArchive::FileSubArchive(const char* path, bool writable) : path_(path), readOnly_(!writable) { Substitute(); }

// Resets the handle, header fields and state but not the entry list; Substitute calls it before
// any entry has been read. The handle of -1 is what makes IsValid false.
void FileSubArchive::Invalidate() {
  if (handle_ >= 0) ::close(handle_);
  handle_ = -1;
  info_ = Info();
  state_ = 0;
}

// A missing archive leaves a read-only binding invalid without an exception, while a writable one
// creates it and throws if that fails. An existing file that is not a recognised archive is left
// untouched and the binding is invalid.
void FileSubArchive::Substitute() {
  SyncLock held(&lock_);
  // The archive's handle is shared with everybody: it takes no part in the share locks of
  // file objects.
  const std::string disk = path_.IsEmpty() ? std::string() : platform::ResolvePath(path_);
  handle_ = disk.empty() ? -1 : ::open(disk.c_str(), (readOnly_ ? O_RDONLY : O_RDWR) | O_CLOEXEC);
  // A directory can be opened read-only like a file, so it has to be ruled out separately.
  if (handle_ >= 0 && platform::IsDirectory(path_)) {
    ::close(handle_);
    handle_ = -1;
  }
  bool create = false;
  if (handle_ < 0) {
    if (readOnly_) return;
    handle_ = disk.empty() ? -1 : ::open(disk.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (handle_ < 0) throw FileEx(__FILE__, __LINE__, "Substitute() Open new archive failed");
    create = true;
  }
  const uint64_t size = FileSize();
  // A writable binding treats an empty file as a new archive; a read-only one lets it fail the
  // size check below.
  if (create || (size == 0 && !readOnly_)) {
    uint8_t header[kHeaderSize] = {};
    // "ARCH" carries no length: the second call starts at byte 4 and overwrites the zero written
    // here. The INFO fields then begin at byte 12, and count and index offset stay zero.
    Header(header, "ARCH", 0);
    Header(header + 4, "INFO", 32);
    PutLe32(header + 12, kMagic);
    PutLe32(header + 16, kVersion);
    if (!WriteAt(0, header, sizeof header)) {
      Invalidate();
      throw FileEx(__FILE__, __LINE__, "Substitute() Open new archive failed");
    }
    info_.magic = kMagic;
    info_.version = kVersion;
    // With both bits set, even an archive that gets no entries is given an index by the
    // destructor.
    state_ = kListComplete | kRewriteIndex;
    scanPos_ = kHeaderSize;
    return;
  }
  // An existing archive: "ARCH", then the INFO block among the first block headers.
  uint8_t tag[4];
  if (size < kHeaderSize || size > kMaxOffset || !ReadAt(0, tag, 4) || std::memcmp(tag, "ARCH", 4) != 0) {
    Invalidate();
    return;
  }
  bool found = false;
  // Positions are 64-bit, so adding a 32-bit length cannot wrap. INFO must hold at least its four
  // fields, 16 bytes; of a longer block no more than 32 bytes are read.
  for (uint64_t pos = 4; pos + 8 <= size;) {
    uint8_t h[8];
    if (!ReadAt(pos, h, 8)) break;
    const uint32_t length = Le32(h + 4);
    if (std::memcmp(h, "INFO", 4) == 0) {
      uint8_t record[32] = {};
      if (length < 16 || pos + 8 + length > size || !ReadAt(pos + 8, record, std::min<uint32_t>(length, 32))) break;
      info_.magic = Le32(record);
      info_.version = Le32(record + 4);
      info_.count = Le32(record + 8);
      info_.indexOffset = Le32(record + 12);
      found = true;
      break;
    }
    pos += 8 + static_cast<uint64_t>(length);
  }
  if (!found || info_.magic != kMagic || info_.version < 0x101 || info_.version > 0x102) {
    Invalidate();
    return;
  }
  const uint32_t versionSeen = info_.version;
  if (ReadIndex()) {
    state_ = kListComplete;
  } else {
    // With the offset at zero, no later step takes the rejected index for a real one. Scanning
    // starts at 4, right after "ARCH", and passes over INFO like any block that is not an entry.
    info_.indexOffset = 0;
    info_.version = versionSeen;
    state_ = 0;
    scanPos_ = 4;
    scannedToEnd_ = false;
  }
}

// The index is taken whole or not at all: its block must hold its records and fit the file,
// and every record must name its entry and point inside the file. Anything else leaves the
// archive to be read by scanning.
bool FileSubArchive::ReadIndex() {
  SyncLock held(&lock_);
  // Held as 64-bit copies: the products and sums below cannot wrap, and AddEntry changes
  // info_.count while the list is being filled.
  const uint64_t offset = info_.indexOffset, count = info_.count;
  const uint64_t size = FileSize();
  if (offset < kHeaderSize || offset + 8 > size) return false;
  uint8_t h[8];
  if (!ReadAt(offset, h, 8) || std::memcmp(h, "IDX ", 4) != 0) return false;
  const uint64_t length = Le32(h + 4);
  if (count * kIndexRecordSize > length || offset + 8 + length > size) return false;
  std::vector<ArchiveEntry*> read;
  // Frees what has been read so far. AddEntry is not called until the last record has passed, so a
  // rejected index leaves no entries behind.
  auto drop = [&] {
    for (ArchiveEntry* e : read) delete e;
    return false;
  };
  constexpr size_t kBatch = 64;
  std::vector<uint8_t> buffer(kBatch * kIndexRecordSize);
  // Records are read up to 64 at a time: an index of 150 entries takes reads of 64, 64 and 22.
  for (uint64_t i = 0; i < count;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(kBatch, count - i));
    if (!ReadAt(offset + 8 + i * kIndexRecordSize, buffer.data(), n * kIndexRecordSize)) return drop();
    for (size_t k = 0; k < n; ++k) {
      const uint8_t* r = buffer.data() + k * kIndexRecordSize;
      const uint64_t dataOffset = Le32(r), stored = Le32(r + 4);
      // The name must end within its 260 bytes, the data must leave room before it for the archive
      // header, a block header and a record, and the data must end inside the file.
      if (!std::memchr(r + 8, 0, 260) || dataOffset < kHeaderSize + 8 + kRecord || dataOffset + stored > size)
        return drop();
      auto* e = new ArchiveEntry{static_cast<uint32_t>(dataOffset), static_cast<uint32_t>(stored), {}, {}};
      e->record.Load(r + 8);
      read.push_back(e);
    }
    i += n;
  }
  // AddEntry makes its own entry with the key filled in, so these temporary ones are freed.
  for (ArchiveEntry* e : read) {
    AddEntry(e->dataOffset, e->storedSize, e->record);
    delete e;
  }
  scanPos_ = offset + 8 + length;
  // True when the index is the last block of the file, in which case Store may put a new block
  // over it; otherwise new blocks go to the end.
  tailStale_ = scanPos_ == size;
  scannedToEnd_ = false;
  return true;
}

// --- the entry list ----------------------------------------------------------------------------

void FileSubArchive::AddEntry(uint32_t dataOffset, uint32_t storedSize, const File::Entry& record) {
  SyncLock held(&lock_);
  auto* e = new ArchiveEntry{dataOffset, storedSize, Key(record.name), record};
  // An older block of the same name stays in entries_, hidden from look-ups but still met by
  // cursors, and RemoveEntry can fall back to it.
  names_[e->key].entry = e;  // a later block of the same name wins
  entries_.push_back(e);
  NoteFolders(e->key, 1);
  info_.count = static_cast<uint32_t>(entries_.size());
}

void FileSubArchive::RemoveEntry(ArchiveEntry* entry) {
  auto it = std::find(entries_.begin(), entries_.end(), entry);
  if (it != entries_.end()) {
    const size_t index = static_cast<size_t>(it - entries_.begin());
    entries_.erase(it);
    // Entries after the removed one move down a place, so a cursor beyond it steps back or it
    // would skip one. Removing index 2 turns next 5 into 4; next 2 stays, since the following
    // entry has moved into that place.
    for (Cursor& c : cursors_)
      if (c.next > index) --c.next;
    NoteFolders(entry->key, -1);
  }
  auto named = names_.find(entry->key);
  if (named != names_.end() && named->second.entry == entry) {
    named->second.entry = nullptr;
    // Searching from the back makes the latest remaining block of the same name the visible one.
    for (auto r = entries_.rbegin(); r != entries_.rend(); ++r)
      if ((*r)->key == entry->key) {
        named->second.entry = *r;
        break;
      }
    // The name record stays while other entries still lie below it as a folder.
    if (!named->second.entry && named->second.below == 0) names_.erase(named);
  }
  info_.count = static_cast<uint32_t>(entries_.size());
  // The entry is freed here, so callers must have finished with the pointer.
  delete entry;
}

// Counts, for every folder in a key, how many entries lie below it: "a/b/c.txt" touches "a" and
// "a/b". When a count falls back to zero, the folder's name goes too, unless an entry bears the
// same name.
void FileSubArchive::NoteFolders(const std::string& key, int delta) {
  for (size_t slash = key.find('/'); slash != std::string::npos; slash = key.find('/', slash + 1)) {
    if (slash == 0) continue;
    if (delta > 0) {
      ++names_[key.substr(0, slash)].below;
      continue;
    }
    auto it = names_.find(key.substr(0, slash));
    if (it != names_.end() && it->second.below > 0 && --it->second.below == 0 && !it->second.entry) names_.erase(it);
  }
}

// Counts what has been found so far without scanning, so the number can grow as look-ups or
// searches read on.
int FileSubArchive::EntryCount() {
  SyncLock held(&lock_);
  return static_cast<int>(entries_.size());
}

size_t FileSubArchive::LargestNameBucket() {
  SyncLock held(&lock_);
  size_t largest = 0;
  for (size_t b = 0; b < names_.bucket_count(); ++b) largest = std::max(largest, names_.bucket_size(b));
  return largest;
}

bool FileSubArchive::ScanNext() {
  if (handle_ < 0) return false;
  const uint64_t size = FileSize();
  // Past an index that ends the file lies nothing but what is left of an older index.
  const uint64_t end = (tailStale_ && info_.indexOffset != 0) ? std::min<uint64_t>(info_.indexOffset, size) : size;
  // Returns after adding one entry, or false at the end or at a block that cannot be read or does
  // not fit. Blocks with other tags, such as "FIL!" and "IDX ", are stepped over.
  while (scanPos_ + 8 <= end) {
    uint8_t h[8];
    if (!ReadAt(scanPos_, h, 8)) return false;
    const uint64_t length = Le32(h + 4);
    if (scanPos_ + 8 + length > end) return false;
    if (std::memcmp(h, "FIL ", 4) == 0) {
      if (length < kRecord) return false;
      uint8_t record[kRecord];
      if (!ReadAt(scanPos_ + 8, record, kRecord)) return false;
      File::Entry entry;
      entry.Load(record);
      const uint64_t at = scanPos_;
      scanPos_ += 8 + length;
      // The data follows the 8-byte header and the record. A block at 100 with length L has its
      // data at 108 + kRecord, L - kRecord bytes long, and the next block starts at 108 + L.
      AddEntry(static_cast<uint32_t>(at + 8 + kRecord), static_cast<uint32_t>(length - kRecord), entry);
      return true;
    }
    scanPos_ += 8 + length;
  }
  return false;
}

void FileSubArchive::ScanRest() {
  // ScanNext also returns false on a read error or a broken block, so completion here means that
  // nothing more can be reached from this position.
  while (ScanNext()) {
  }
  // What this binding writes it adds itself; nothing more turns up in the file until the
  // scan starts over.
  scannedToEnd_ = true;
}

// May scan the rest of the archive. The entry stays owned by entries_ and is valid until
// RemoveEntry, so callers keep the lock while using it.
FileSubArchive::ArchiveEntry* FileSubArchive::Lookup(const char* name) {
  return LookupKey(Key(SkipSeparator(name)));
}

FileSubArchive::ArchiveEntry* FileSubArchive::LookupKey(const std::string& key) {
  const Name* name = FindName(key);
  return name ? name->entry : nullptr;
}

// The name's record, scanning the rest of the archive when it is not an entry or a folder
// yet (the scan may bring either); null when it is neither.
const FileSubArchive::Name* FileSubArchive::FindName(const std::string& key) {
  auto it = names_.find(key);
  if (it != names_.end() && it->second.entry) return &it->second;
  // A name known so far just as a folder does not end the search, because an entry of that name
  // may still lie ahead.
  if (scannedToEnd_) return it != names_.end() ? &it->second : nullptr;
  // Adding names can rehash the table and invalidate the iterator, so it is looked up again if the
  // scan brought entries; otherwise it still holds.
  const size_t before = entries_.size();
  ScanRest();
  if (entries_.size() != before) it = names_.find(key);
  return it != names_.end() ? &it->second : nullptr;
}

// --- cursors and search -----------------------------------------------------------------------

int FileSubArchive::AcquireCursor() {
  // Free slots are reused and cursors are handed out as indexes, so they stay valid when the
  // vector grows.
  SyncLock held(&lock_);
  size_t i = 0;
  while (i < cursors_.size() && cursors_[i].position != kFreeCursor) ++i;
  if (i == cursors_.size()) cursors_.emplace_back();
  cursors_[i].position = 4;
  cursors_[i].next = 0;
  return static_cast<int>(i);
}

void FileSubArchive::ReleaseCursor(int cursor) {
  SyncLock held(&lock_);
  // An index out of range is ignored, and releasing a cursor twice does no harm.
  if (cursor >= 0 && static_cast<size_t>(cursor) < cursors_.size()) cursors_[static_cast<size_t>(cursor)].position = kFreeCursor;
}

bool FileSubArchive::FindEntry(int cursor, File::Entry& out, const char* pattern, bool advance, bool useNameTable) {
  SyncLock held(&lock_);
  if (cursor < 0 || static_cast<size_t>(cursor) >= cursors_.size()) return false;
  Cursor& c = cursors_[static_cast<size_t>(cursor)];
  if (c.position == kFreeCursor || !pattern) return false;
  // A look-up by name sets the cursor's position but not next, so a pattern search on the same
  // cursor goes on where it was.
  if (useNameTable) {
    ArchiveEntry* e = Lookup(pattern);
    if (!e) return false;
    out = e->record;
    c.position = e->dataOffset + (advance ? e->storedSize : 0);
    return true;
  }
  for (;;) {
    // The known entries come first; when they run out, ScanNext adds one more and the loop
    // resumes, so a search that matches early does not read the whole archive.
    while (c.next < entries_.size()) {
      ArchiveEntry* e = entries_[c.next++];
      const char* dirEnd = nullptr;
      const bool match = File::Path::IsSame(e->record.name, pattern, &dirEnd);
      if (match || dirEnd) {
        out = e->record;
        // The pattern matched a folder part of the entry's name. The caller's copy is cut there,
        // so "maps/a.txt" is reported as "maps" while the entry keeps its full name. Several
        // entries below one folder can report it repeatedly.
        if (!match) {
          out.name[dirEnd - e->record.name] = 0;
          out.attrib = static_cast<uint16_t>(out.attrib | 0x11);
        }
        c.position = e->dataOffset + (advance ? e->storedSize : 0);
        return true;
      }
      c.position = e->dataOffset + e->storedSize;
    }
    if (!ScanNext()) return false;
  }
}

// --- binding slots -----------------------------------------------------------------------------

bool FileSubArchive::IsReadOnly() { return readOnly_; }
bool FileSubArchive::IsValid() { return handle_ >= 0; }
uint32_t FileSubArchive::GetVersion() { return handle_ >= 0 ? info_.version : 0; }
bool FileSubArchive::IsKind(int kind) { return kind == kKindArchive; }
bool FileSubArchive::Rename(const char*, const char*) { return false; }
// Folders are not stored but follow from entry names, so there is nothing to make and success is
// reported.
bool FileSubArchive::Md(const char*) { return true; }
bool FileSubArchive::MakeFullPath(char*) { return false; }
void FileSubArchive::SetReadOnly(const char*, bool) {}
void FileSubArchive::Collect(FileSubCollection& list) { list.push_back(this); }
void FileSubArchive::Lock() { lock_.Lock(); }
void FileSubArchive::Unlock() { lock_.Unlock(); }
bool FileSubArchive::IsSamePath(const char* text) { return text && std::strcmp(text, path_) == 0; }

bool FileSubArchive::Exists(PString&, const char* path) {
  SyncLock held(&lock_);
  if (handle_ < 0 || !path) return false;
  // An entry, or a folder that entry names imply.
  const Name* name = FindName(Key(SkipSeparator(path)));
  return name && (name->entry || name->below > 0);
}

bool FileSubArchive::GetWriteTime(uint32_t& time, const char* path) {
  SyncLock held(&lock_);
  if (handle_ < 0 || !path) return false;
  // A folder that is merely implied by names has no record and thus no time; the look-up gives
  // null for it.
  ArchiveEntry* e = Lookup(path);
  if (!e) return false;
  time = e->record.timeWrite;
  return true;
}

bool FileSubArchive::OpenRead(File& file, const char* path, int, int) {
  // Entries are read through the archive's own handle: a file that could also write would
  // write over other entries.
  if (File::WriteField(file.GetMode()) != 0 || !path) return false;
  SyncLock held(&lock_);
  if (handle_ < 0) return false;
  ArchiveEntry* e = Lookup(path);
  if (!e) return false;
  // The File gets the stored spelling of the name, which may differ from the requested one in case
  // and separators.
  std::snprintf(file.PathBuffer(), File::kPathBufferSize, "%s", e->record.name);
  file.AttachHandle(handle_, this, true);
  file.SetDataStart(e->dataOffset);
  // A compressed entry of an 0x101 archive carries no size of its own in its mark.
  const bool shortMark = (e->record.attrib & 0x80) && info_.version == 0x101 && File::ReadField(file.GetMode()) != 2;
  // record.size is the length before compression, storedSize the number of bytes held in the
  // archive.
  file.SetKnownSize(shortMark ? e->record.size : e->storedSize);
  FileOpened();
  return true;
}

bool FileSubArchive::OpenWrite(File& file, const char* path, int, int) {
  if (readOnly_ || !path) return false;
  const char* name = SkipSeparator(path);
  // The name and its terminating zero must fit the record's name field.
  if (!*name || std::strlen(name) >= sizeof(File::Entry::name)) return false;
  SyncLock held(&lock_);
  if (handle_ < 0) return false;
  // The creation field means what it means for a file on disk: open the existing entry, cut
  // it, append to it, or make a new one only. The entry's own bytes are where the writes start
  // unless it is cut.
  const uint32_t creation = File::CreateField(file.GetMode());
  const ArchiveEntry* existing = Lookup(name);
  // Creation 3 demands a new entry and 0 an existing one; errno is set as a file on disk would set
  // it. Value 1 starts empty, and for the others the old contents are copied first.
  if (existing && creation == 3) {
    errno = EEXIST;
    return false;
  }
  if (!existing && creation == 0) {
    errno = ENOENT;
    return false;
  }
  // The data goes to a temporary file beside the archive until the file closes.
  std::string tempName;
  const int fd = platform::CreateTempFileBeside(path_, tempName);
  if (fd < 0) return false;
  if (existing && creation != 1 && !CopyEntry(*existing, fd)) {
    platform::CloseFile(fd);
    platform::DeleteFile(tempName.c_str());
    return false;
  }
  std::snprintf(file.PathBuffer(), File::kPathBufferSize, "%s", name);
  // Keyed by the File's address, so the object must stay where it is until CloseFile looks it up.
  pending_[&file] = tempName;
  file.AttachHandle(fd, this, false);
  FileOpened();
  return true;
}

// Writes the entry's contents in decoded form, so that new writes land on plain bytes. On failure
// the output may be partly filled; OpenWrite then deletes it.
bool FileSubArchive::CopyEntry(const ArchiveEntry& entry, int out) {
  const uint64_t start = entry.dataOffset, end = start + entry.storedSize;
  std::unique_ptr<uint8_t[]> piece(new uint8_t[File::kBlockSize]);
  uint64_t written = 0;
  auto put = [&](const uint8_t* data, size_t n) {
    const auto* p = data;
    for (size_t left = n; left > 0;) {
      const ssize_t w = ::pwrite(out, p, left, static_cast<off_t>(written));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      written += static_cast<uint64_t>(w);
      left -= static_cast<size_t>(w);
    }
    return true;
  };
  // A compressed entry is told by its mark, as readers tell it: "CFIL" alone in an 0x101
  // archive, the mark with version and size otherwise.
  const uint64_t mark = info_.version == 0x101 ? 4 : 12;
  uint8_t head[4];
  const bool compressed = entry.storedSize >= mark && ReadAt(start, head, 4) && std::memcmp(head, "CFIL", 4) == 0;
  if (!compressed) {
    for (uint64_t at = start; at < end;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(end - at, File::kBlockSize));
      if (!ReadAt(at, piece.get(), n) || !put(piece.get(), n)) return false;
      at += n;
    }
    return true;
  }
  std::unique_ptr<uint8_t[]> coded(new uint8_t[File::kBlockSize]);
  for (uint64_t at = start + mark; at < end;) {
    uint8_t h[2];
    if (at + 2 > end || !ReadAt(at, h, 2)) return false;
    // Each piece starts with two bytes, low byte first. The top bit marks raw bytes and the rest
    // is the length: 0x8005 means 5 raw bytes, 0x0123 means 291 compressed ones.
    const uint32_t header = static_cast<uint32_t>(h[0]) | (static_cast<uint32_t>(h[1]) << 8);
    const bool stored = (header & 0x8000) != 0;
    const uint32_t length = stored ? (header & 0x7FFF) : header;
    // The length is checked against the buffers and the entry's end before anything is read into
    // them.
    if (length == 0 || length > static_cast<uint32_t>(File::kBlockSize) || at + 2 + length > end) return false;
    if (stored) {
      if (!ReadAt(at + 2, piece.get(), length) || !put(piece.get(), length)) return false;
    } else {
      if (!ReadAt(at + 2, coded.get(), length)) return false;
      const int n = File::DecompressBlock(piece.get(), coded.get(), static_cast<int>(length), File::kBlockSize);
      if (n <= 0 || !put(piece.get(), static_cast<size_t>(n))) return false;
    }
    at += 2 + length;
  }
  return true;
}

void FileSubArchive::CloseFile(File& file) {
  // Declared first and so destroyed last: FileClosed runs after the temporary file is gone, and
  // also when Store throws. The binding may not outlive that call, so nothing may follow it.
  struct Closed {
    FileSubArchive* self;
    ~Closed() { self->FileClosed(); }
  } closed{this};
  const uint32_t writeField = File::WriteField(file.GetMode());
  const int fd = file.GetHandle();
  file.DetachHandle();
  // A reader holds the archive's shared handle, which must stay open, so detaching is enough.
  if (writeField == 0) return;
  std::string tempName;
  {
    SyncLock held(&lock_);
    auto it = pending_.find(&file);
    if (it != pending_.end()) {
      tempName = it->second;
      pending_.erase(it);
    }
  }
  // Closes and deletes the temporary file on every way out, including an exception from Store. It
  // refers to tempName, which is declared earlier and therefore outlives it.
  struct Temp {
    int fd;
    const std::string& name;
    ~Temp() {
      if (fd >= 0) platform::CloseFile(fd);
      if (!name.empty()) platform::DeleteFile(name.c_str());
    }
  } temp{fd, tempName};
  // Bytes that did not land would make a shorter entry replace a whole one.
  if (fd < 0 || file.WriteLost()) return;
  Store(fd, file.Name(), writeField);
}

// The new block is written completely before the old entry is given up; a failure cuts the
// archive back to where the new block began and throws, the old entry still readable.
void FileSubArchive::Store(int tempHandle, const char* name, uint32_t writeField) {
  struct stat st;
  if (::fstat(tempHandle, &st) != 0 || static_cast<uint64_t>(st.st_size) > kMaxOffset)
    Fail(__LINE__, "CloseFile() Failed to store %s", name);
  const uint64_t size = static_cast<uint64_t>(st.st_size);
  SyncLock held(&lock_);
  if (handle_ < 0) Fail(__LINE__, "CloseFile() Failed to store %s", name);
  // The new block may overwrite the index, so the list in memory must be complete first; from then
  // on it is what the next index is built from.
  ScanRest();
  state_ |= kListComplete;
  const bool compressed = writeField == 2 && info_.version >= 0x102;
  const uint64_t blocks = (size + File::kBlockSize - 1) / File::kBlockSize;
  // An upper limit: when compressing, each piece is counted at full size plus its two-byte header.
  // Ten bytes make one piece, so 12 + 10 + 2 = 24 on top of the block header and record.
  const uint64_t worst = 8 + kRecord + (compressed ? 12 + size + 2 * blocks : size);
  const uint64_t fileSize = FileSize();
  // An index that ends the file is overwritten, since it can be rebuilt from the list; otherwise
  // the block goes at the end.
  const uint64_t start = (tailStale_ && info_.indexOffset != 0) ? info_.indexOffset : fileSize;
  if (start + worst > kMaxOffset) Fail(__LINE__, "CloseFile() Archive too large to store %s", name);

  File::Entry record;
  std::snprintf(record.name, sizeof record.name, "%s", name);
  record.size = static_cast<uint32_t>(size);
  uint8_t stored[kRecord];
  uint8_t header[12];
  uint64_t put = start;
  bool ok = true;
  // The first failure sticks in ok and turns the later writes into no-ops, so one check after the
  // loop is enough.
  auto write = [&](const void* data, size_t n) {
    ok = ok && WriteAt(put, data, n, true);
    put += n;
  };
  // The header and record are placeholders, because stored size and checksum are not known until
  // the data is written. Meanwhile the length of 0 is less than a record, which makes ScanNext
  // stop at this block.
  Header(header, "FIL ", 0);
  write(header, 8);
  record.Store(stored);
  write(stored, kRecord);
  uint32_t storedSize = 0;
  if (compressed) {
    std::memcpy(header, "CFIL", 4);
    PutLe32(header + 4, 0x101);
    PutLe32(header + 8, record.size);
    write(header, 12);
    storedSize = 12;
    // OpenRead tests this bit to tell a compressed entry.
    record.attrib = 0x80;
  }
  std::unique_ptr<uint8_t[]> piece(new uint8_t[File::kBlockSize]);
  std::unique_ptr<uint8_t[]> coded(new uint8_t[File::kBlockSize]);
  Crc32 crc;
  for (uint64_t done = 0; ok && done < size;) {
    const int want = static_cast<int>(std::min<uint64_t>(size - done, File::kBlockSize));
    if (::pread(tempHandle, piece.get(), static_cast<size_t>(want), static_cast<off_t>(done)) != want) {
      ok = false;
      break;
    }
    // The checksum covers the contents before compression.
    crc.Update(piece.get(), static_cast<size_t>(want));
    if (compressed) {
      const int n = File::CompressBlock(coded.get(), piece.get(), want);
      // A result as long as the input means no gain, and the top bit marks the piece as raw: 5 raw
      // bytes give 0x8005, written as 05 80. CopyEntry reads the same form.
      const uint16_t h = n == want ? static_cast<uint16_t>(want | 0x8000) : static_cast<uint16_t>(n);
      const uint8_t hb[2] = {static_cast<uint8_t>(h & 0xFF), static_cast<uint8_t>(h >> 8)};
      write(hb, 2);
      write(coded.get(), static_cast<size_t>(n));
      storedSize += 2 + static_cast<uint32_t>(n);
    } else {
      write(piece.get(), static_cast<size_t>(want));
      storedSize += static_cast<uint32_t>(want);
    }
    done += static_cast<uint64_t>(want);
  }
  record.storedSize = storedSize;
  record.crc = crc.Value();
  record.Store(stored);
  PutLe32(header, storedSize + kRecord);
  // Now the true length and record replace the placeholders, after the data they describe.
  ok = ok && WriteAt(start + 4, header, 4, true) && WriteAt(start + 8, stored, kRecord, true);
  if (!ok) {
    // When the block began on the old index, that index is lost and the file now ends at its
    // offset, so the next block or index may start there again.
    if (::ftruncate(handle_, static_cast<off_t>(start)) == 0 && start == info_.indexOffset) tailStale_ = true;
    state_ |= kRewriteIndex;
    Fail(__LINE__, "CloseFile() Failed to store %s", name);
  }
  // The new block stands: now the old entry of that name is given up.
  const std::string key = Key(record.name);
  auto old = names_.find(key);
  if (old != names_.end() && old->second.entry) {
    ArchiveEntry* e = old->second.entry;
    uint8_t check[8 + 260];
    // An index record, two 32-bit numbers and a record, is as long as a block header and a record,
    // so this offset leads back to the header. Tag and name are checked first, because an offset
    // taken from the index need not point at such a block.
    if (ReadAt(static_cast<uint64_t>(e->dataOffset) - kIndexRecordSize, check, sizeof check) &&
        std::memcmp(check, "FIL ", 4) == 0 && std::strncmp(reinterpret_cast<char*>(check + 8), e->record.name, 260) == 0)
      WriteAt(static_cast<uint64_t>(e->dataOffset) - kIndexRecordSize, "FIL!", 4);
    RemoveEntry(e);
  }
  AddEntry(static_cast<uint32_t>(start + 8 + kRecord), storedSize, record);
  // No index stands here yet: this is the end of the new block, where the next block or the next
  // index will be put.
  info_.indexOffset = static_cast<uint32_t>(start + 8 + kRecord + storedSize);
  scanPos_ = info_.indexOffset;
  tailStale_ = true;
  state_ |= kRewriteIndex;
}

bool FileSubArchive::Unlink(const char* path) {
  if (readOnly_ || !path) return false;
  SyncLock held(&lock_);
  if (handle_ < 0) return false;
  ArchiveEntry* e = Lookup(path);
  if (!e) return false;
  // The look-up may have succeeded before the scan was finished, but the coming index needs every
  // entry. Scanning just adds to the list, so e stays valid.
  ScanRest();
  state_ |= kListComplete;
  // The tag is rewritten only where the entry's own block header stands.
  const uint64_t at = static_cast<uint64_t>(e->dataOffset) - kIndexRecordSize;
  uint8_t check[8 + 260];
  if (ReadAt(at, check, sizeof check) && std::memcmp(check, "FIL ", 4) == 0 &&
      std::strncmp(reinterpret_cast<char*>(check + 8), e->record.name, 260) == 0)
    WriteAt(at, "FIL!", 4);
  RemoveEntry(e);
  state_ |= kRewriteIndex;
  return true;
}

// --- the index ---------------------------------------------------------------------------------

bool FileSubArchive::WriteIndex() {
  SyncLock held(&lock_);
  if (handle_ < 0) return false;
  ScanRest();
  const uint64_t size = FileSize();
  const uint64_t bytes = static_cast<uint64_t>(entries_.size()) * kIndexRecordSize;
  // The index goes over an old one that ends the file, into an old one that has room, or else to
  // the end of the file.
  uint64_t pos = size;
  bool cut = false;
  uint64_t gap = 0;
  if (info_.indexOffset != 0 && tailStale_) {
    pos = info_.indexOffset;
    cut = true;
  } else if (info_.indexOffset != 0) {
    // An index amid other blocks is rewritten in place only when the new one fits its block;
    // the rest of the old block becomes a deleted block that readers skip.
    uint8_t h[8];
    if (ReadAt(info_.indexOffset, h, 8) && std::memcmp(h, "IDX ", 4) == 0) {
      const uint64_t old = Le32(h + 4);
      // The space left over must be nothing or at least 8 bytes, because a deleted block needs its
      // own header. A gap of 100 becomes a "FIL!" block of length 92.
      if (old >= bytes && (old - bytes == 0 || old - bytes >= 8) && info_.indexOffset + 8 + old <= size) {
        pos = info_.indexOffset;
        gap = old - bytes;
      }
    }
  }
  if (pos + 8 + bytes > kMaxOffset) return false;
  std::vector<uint8_t> out(8 + bytes);
  Header(out.data(), "IDX ", static_cast<uint32_t>(bytes));
  uint8_t* r = out.data() + 8;
  for (ArchiveEntry* e : entries_) {
    PutLe32(r, e->dataOffset);
    PutLe32(r + 4, e->storedSize);
    e->record.Store(r + 8);
    r += kIndexRecordSize;
  }
  if (!WriteAt(pos, out.data(), out.size())) return false;
  if (gap) {
    uint8_t h[8];
    Header(h, "FIL!", static_cast<uint32_t>(gap - 8));
    if (!WriteAt(pos + 8 + bytes, h, 8)) return false;
  }
  // Cuts off what is left of a longer old index, so that the file ends with the new one.
  if (cut && ::ftruncate(handle_, static_cast<off_t>(pos + 8 + bytes)) != 0) return false;
  info_.indexOffset = static_cast<uint32_t>(pos);
  info_.count = static_cast<uint32_t>(entries_.size());
  uint8_t header[kHeaderSize] = {};
  Header(header, "ARCH", 0);
  Header(header + 4, "INFO", 32);
  PutLe32(header + 12, info_.magic);
  PutLe32(header + 16, info_.version);
  PutLe32(header + 20, info_.count);
  PutLe32(header + 24, info_.indexOffset);
  // The header is written last, so it does not point to the new index until that has been written
  // in full.
  if (!WriteAt(0, header, sizeof header)) return false;
  scanPos_ = pos + 8 + bytes;
  tailStale_ = true;
  // Cleared on this path alone, so a failure above leaves the index marked for rewriting.
  state_ = static_cast<uint8_t>(state_ & ~kRewriteIndex);
  return true;
}

FileSubArchive::~FileSubArchive() {
  // An index made from an incomplete list would drop the entries not yet found, hence both bits
  // are required.
  if (!readOnly_ && (state_ & (kListComplete | kRewriteIndex)) == (kListComplete | kRewriteIndex)) WriteIndex();
  // Files still open for writing have not been stored; their temporary files go and the archive
  // keeps its old entries.
  for (auto& p : pending_) platform::DeleteFile(p.second.c_str());
  for (ArchiveEntry* e : entries_) delete e;
  if (handle_ >= 0) ::close(handle_);
}

}  // namespace Brov
