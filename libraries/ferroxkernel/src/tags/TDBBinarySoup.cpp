#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "log/FerroxLog.h"
#include "log/KernelAssert.h"
#include "tags/TDBBinaryFile.h"
#include "tags/TDBContainerTag.h"
#include "text/CodePageText.h"

namespace {

// Blocks of up to this many records find names by comparing the noted names in turn; wider
// ones keep a table from name to first record.
constexpr size_t kNameTableFrom = 32;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// Names of a wide block asked for in order are interned this many at a time.
constexpr uint32_t kNameWindow = 64;

// A name's slot in the table comes from the string table's hash, which is keyed per process:
// the names are the file's, and its author must not be able to make them share one run of
// slots. The hash a record's name is filed under is kept, and interning the name reuses it.
uint32_t NameHash(const char* name, size_t length) {
  return Brov::PStringCache::Hash(reinterpret_cast<const unsigned char*>(name), static_cast<unsigned>(length));
}

}  // namespace

struct TDBBinarySoup::Index {
  struct Record {
    uint32_t offset;      // of the record within the block
    uint16_t nameLength;  // the stored name's bytes up to a zero (a length byte bounds it)
    uint16_t first;       // 1 when no earlier record has the same name (wide blocks only)
    uint32_t hash;        // NameHash of the name (wide blocks only)
  };
  bool damaged = false;              // a record does not fit: every look-up walks instead
  std::vector<Record> records;       // in file order
  std::vector<uint32_t> table;       // open addressing: the first record of a name, or kNone
  std::vector<uint32_t> nextSame;    // the next record of the same name, or kNone

  // Names of records interned ahead, for callers that ask a wide block for its names in order:
  // a batch in the process-wide string table overlaps the memory misses that one name at a time
  // would wait for in turn. Each node is a reference held here until handed out or dropped.
  struct NameWindow {
    std::mutex lock;
    uint32_t next = kNone;  // the record after the one last named
    uint32_t base = 0;
    uint32_t count = 0;
    Brov::PStringCache::Node* nodes[kNameWindow] = {};

    void Drop() {
      Brov::PStringCache* table = Brov::PString::cache;
      for (uint32_t k = 0; k < count; ++k) {
        if (nodes[k] && table) table->Destroy(nodes[k]);
        nodes[k] = nullptr;
      }
      count = 0;
    }
  };
  mutable NameWindow window;

  // Where the records stand among those the file has not removed, noted when a look-up by
  // position needs it and noted again once the file's removals have changed since.
  struct Visible {
    std::mutex lock;
    uint64_t changes = ~0ull;      // the file's RemovalChanges when noted
    std::vector<uint32_t> records;  // the record at each position
    std::vector<uint32_t> before;   // per record, and one past the last: the positions before it
  };
  mutable Visible visible;

  ~Index() { window.Drop(); }

  const char* NameOf(const uint8_t* data, uint32_t record) const {
    return reinterpret_cast<const char*>(data + records[record].offset + 5);
  }
  bool NameIs(const uint8_t* data, uint32_t record, const char* name, size_t length) const {
    return records[record].nameLength == length && std::memcmp(NameOf(data, record), name, length) == 0;
  }
  // The first record of the name, or kNone. knownHash, when not null, is NameHash of the name
  // (an interned name carries it), which spares hashing the name again.
  uint32_t First(const uint8_t* data, const char* name, size_t length, const uint32_t* knownHash) const {
    if (table.empty()) {
      for (uint32_t r = 0; r < records.size(); ++r) {
        if (NameIs(data, r, name, length)) return r;
      }
      return kNone;
    }
    const size_t mask = table.size() - 1;
    for (size_t s = (knownHash ? *knownHash : NameHash(name, length)) & mask;; s = (s + 1) & mask) {
      if (table[s] == kNone) return kNone;
      if (NameIs(data, table[s], name, length)) return table[s];
    }
  }
  void Build(const uint8_t* data, uint32_t length) {
    const uint8_t* p = data;
    uint32_t remaining = length;
    while (remaining > 5) {
      ChunkInfo info;
      uint32_t recordSize;
      if (!TDBBinaryFile::ReadRecord(p, remaining, info, recordSize)) {
        damaged = true;
        return;
      }
      records.push_back(Record{static_cast<uint32_t>(p - data), static_cast<uint16_t>(info.nameLength), 0, 0});
      p += recordSize;
      remaining -= recordSize;
    }
    if (records.size() <= kNameTableFrom) return;
    size_t size = 64;
    while (size < records.size() * 2) size *= 2;
    table.assign(size, kNone);
    nextSame.assign(records.size(), kNone);
    const size_t mask = size - 1;
    // Backwards, so that each name's slot ends on its first record and the chains run forwards.
    for (uint32_t r = static_cast<uint32_t>(records.size()); r-- > 0;) {
      const char* name = NameOf(data, r);
      const size_t n = records[r].nameLength;
      const uint32_t hash = NameHash(name, n);
      records[r].hash = hash;
      for (size_t s = hash & mask;; s = (s + 1) & mask) {
        if (table[s] == kNone) {
          table[s] = r;
          records[r].first = 1;
          break;
        }
        if (NameIs(data, table[s], name, n)) {
          nextSame[r] = table[s];
          records[table[s]].first = 0;
          table[s] = r;
          records[r].first = 1;
          break;
        }
      }
    }
  }
};

TDBBinarySoup::TDBBinarySoup(TDBBinaryFile* file, const uint8_t* data, uint32_t length)
    : m_file(file), m_data(data), m_length(length) {
  m_file->AddReference();
}

TDBBinarySoup::~TDBBinarySoup() {
  delete m_index.load(std::memory_order_acquire);
  m_file->Release();
}

const TDBBinarySoup::Index* TDBBinarySoup::GetIndex() const {
  Index* index = m_index.load(std::memory_order_acquire);
  if (!index) {
    auto* made = new Index();
    made->Build(m_data, m_length);
    if (m_index.compare_exchange_strong(index, made, std::memory_order_acq_rel)) {
      index = made;
    } else {
      delete made;  // another thread made it first; index now holds that one
    }
  }
  return index->damaged ? nullptr : index;
}

size_t TDBBinarySoup::LongestNameProbe() const {
  const Index* index = GetIndex();
  if (!index || index->table.empty()) return 0;
  const size_t mask = index->table.size() - 1;
  size_t longest = 0;
  for (size_t s = 0; s < index->table.size(); ++s) {
    if (index->table[s] == kNone) continue;
    longest = std::max(longest, (s - (index->records[index->table[s]].hash & mask)) & mask);
  }
  return longest;
}

bool TDBBinarySoup::RecordInfo(uint32_t record, ChunkInfo& info) const {
  const Index* index = m_index.load(std::memory_order_acquire);
  const uint32_t offset = index->records[record].offset;
  uint32_t recordSize;
  return TDBBinaryFile::ReadRecord(m_data + offset, m_length - offset, info, recordSize);
}

void TDBBinarySoup::NoteVisible(const Index& index) const {
  Index::Visible& visible = index.visible;
  if (visible.changes == m_file->RemovalChanges()) return;
  const auto count = static_cast<uint32_t>(index.records.size());
  visible.records.clear();
  visible.before.resize(count + 1);
  for (uint32_t r = 0; r < count; ++r) {
    visible.before[r] = static_cast<uint32_t>(visible.records.size());
    ChunkInfo info;
    if (RecordInfo(r, info) && !m_file->IsRemovedFrom(info.data, m_data)) visible.records.push_back(r);
  }
  visible.before[count] = static_cast<uint32_t>(visible.records.size());
  visible.changes = m_file->RemovalChanges();
}

int TDBBinarySoup::VisibleBefore(uint32_t record) const {
  if (!m_file->HasRemovals()) return static_cast<int>(record);
  const Index* index = m_index.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> guard(index->visible.lock);
  NoteVisible(*index);
  return static_cast<int>(index->visible.before[std::min<size_t>(record, index->records.size())]);
}

uint32_t TDBBinarySoup::VisibleRecord(int position, int& visible) const {
  const Index* index = m_index.load(std::memory_order_acquire);
  std::lock_guard<std::mutex> guard(index->visible.lock);
  NoteVisible(*index);
  const std::vector<uint32_t>& records = index->visible.records;
  visible = static_cast<int>(records.size());
  return position >= 0 && static_cast<size_t>(position) < records.size() ? records[static_cast<size_t>(position)] : kNone;
}

bool TDBBinarySoup::FindName(const char* name, size_t nameLength, const uint32_t* knownHash, ChunkInfo& info) const {
  const Index* index = GetIndex();
  if (!index) return Walk(Match::Name, nullptr, name, 0, info);
  const auto count = static_cast<uint32_t>(index->records.size());
  // Callers mostly name the child they just asked about by position: when that record is the
  // first of its name and still there, it is the answer, and the table (whose slots in a wide
  // block are seldom in the cache) is not touched.
  const uint32_t recent = m_recent.load(std::memory_order_relaxed);
  if (recent < count && index->records[recent].first && index->NameIs(m_data, recent, name, nameLength)) {
    ChunkInfo record;
    if (RecordInfo(recent, record) && !m_file->IsRemovedFrom(record.data, m_data)) {
      info = record;
      info.index = VisibleBefore(recent);
      return true;
    }
  }
  uint32_t r = index->First(m_data, name, nameLength, knownHash);
  while (r != kNone) {
    ChunkInfo record;
    if (RecordInfo(r, record) && !m_file->IsRemovedFrom(record.data, m_data)) {
      info = record;
      info.index = VisibleBefore(r);
      return true;
    }
    if (!index->nextSame.empty()) {
      r = index->nextSame[r];
      continue;
    }
    // A narrow block keeps no chains: look on among the later records.
    uint32_t next = kNone;
    for (uint32_t later = r + 1; later < count && next == kNone; ++later) {
      if (index->NameIs(m_data, later, name, nameLength)) next = later;
    }
    r = next;
  }
  info = ChunkInfo();
  info.index = VisibleBefore(count);
  return false;
}

bool TDBBinarySoup::Walk(Match match, const uint8_t* address, const char* name, int index, ChunkInfo& info) const {
  const uint8_t* p = m_data;
  uint32_t remaining = m_length;
  const size_t nameLength = name ? std::strlen(name) : 0;
  int visible = 0;
  while (remaining > 5) {
    ChunkInfo record;
    uint32_t recordSize;
    if (!TDBBinaryFile::ReadRecord(p, remaining, record, recordSize)) {
#ifdef BROV_CHECKING
      FerroxLog("TDBBinarySoup::GetInfoFromChunk> bad soup");
#endif
      info = ChunkInfo();
      info.index = 0;
      return false;
    }
    if (!m_file->IsRemovedFrom(record.data, m_data)) {
      bool found = false;
      switch (match) {
        case Match::Address: found = record.data == address; break;
        case Match::Name:
          found = record.nameLength == nameLength && std::memcmp(record.name, name, nameLength) == 0;
          break;
        case Match::Index: found = visible == index; break;
      }
      if (found) {
        info = record;
        info.index = visible;
        return true;
      }
      ++visible;
    }
    p += recordSize;
    remaining -= recordSize;
  }
  info = ChunkInfo();
  info.index = visible;
  return false;
}

bool TDBBinarySoup::GetInfoFromChunkAddress(const uint8_t* address, ChunkInfo& info) const {
  if (!address) {
    info = ChunkInfo();
    return false;
  }
  const Index* index = GetIndex();
  if (!index) return Walk(Match::Address, address, nullptr, 0, info);
  // Records lie in increasing order: the one whose data starts at address is the last that
  // starts before it. A record with no data that ends the block has its data at the block's end.
  const auto offset = static_cast<uint64_t>(address - m_data);
  if (address > m_data && offset <= m_length) {
    size_t lo = 0, hi = index->records.size();
    while (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      if (index->records[mid].offset < offset) lo = mid;
      else hi = mid;
    }
    ChunkInfo record;
    if (lo < index->records.size() && RecordInfo(static_cast<uint32_t>(lo), record) && record.data == address &&
        !m_file->IsRemovedFrom(record.data, m_data)) {
      info = record;
      info.index = VisibleBefore(static_cast<uint32_t>(lo));
      return true;
    }
  }
  info = ChunkInfo();
  info.index = VisibleBefore(static_cast<uint32_t>(index->records.size()));
  return false;
}

bool TDBBinarySoup::GetInfoFromChunkName(const char* name, ChunkInfo& info) const {
  if (!name) {
    info = ChunkInfo();
    return false;
  }
  return FindName(name, std::strlen(name), nullptr, info);
}

bool TDBBinarySoup::GetInfoFromChunkIndex(int index, ChunkInfo& info) const {
  if (index == -1) {
    info = ChunkInfo();
    return false;
  }
  const Index* records = GetIndex();
  if (!records) return Walk(Match::Index, nullptr, nullptr, index, info);
  const auto count = static_cast<uint32_t>(records->records.size());
  if (!m_file->HasRemovals()) {
    if (index >= 0 && static_cast<uint32_t>(index) < count && RecordInfo(static_cast<uint32_t>(index), info)) {
      m_recent.store(static_cast<uint32_t>(index), std::memory_order_relaxed);
      info.index = index;
      return true;
    }
    info = ChunkInfo();
    info.index = static_cast<int>(count);
    return false;
  }
  int visible = 0;
  const uint32_t r = VisibleRecord(index, visible);
  if (r != kNone && RecordInfo(r, info)) {
    m_recent.store(r, std::memory_order_relaxed);
    info.index = index;
    return true;
  }
  info = ChunkInfo();
  info.index = visible;
  return false;
}

ACSChunkRef TDBBinarySoup::MakeView(const ChunkInfo& info) const {
  const uint8_t* d = info.data;
  uint32_t n = info.length;
  switch (info.type) {
    case 0: return ACSChunkRef::Adopt(new TDBBinarySoup(m_file, d, n));
    case 1: return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatInt, d, n));
    case 2: return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatFloat, d, n));
    case 4: return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatRaw, d, n));
    case 13: return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatKUID, d, n));
    case 3: {
      if (m_file->GetVersion() != 0 || n == 0) return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatText, d, n));
      // Version 0 holds texts in the ANSI code page: a converted copy, read no further than
      // the record's data. The copy is a view of the record all the same (it keeps the
      // record's address), so replacing or removing it hides the record.
      const void* zero = std::memchr(d, 0, n);
      const size_t textLength = zero ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - d) : n;
      std::vector<char> buffer(d, d + textLength);
      buffer.push_back(0);
      bool high = false;
      for (size_t i = 0; i < textLength; ++i) high |= (d[i] & 0x80) != 0;
      if (high) {
        int result = ConvertACPToUTF8(buffer.data(), static_cast<int>(buffer.size()));
        if (result > 0) {
          buffer.resize(static_cast<size_t>(result));
          result = ConvertACPToUTF8(buffer.data(), static_cast<int>(buffer.size()));
        }
        if (result != 0) buffer.assign(1, 0);
      }
      const size_t length = std::strlen(buffer.data());
      ACSRawData text = length ? ACSRawData::GetCopy(buffer.data(), static_cast<uint32_t>(length + 1)) : ACSRawData();
      return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatText, text, d));
    }
    case 12: {
      // Raw bytes after padding to a 16-byte boundary of the payload (not of the memory
      // address, which would make the value depend on where the payload was loaded).
      const auto offset = static_cast<uint32_t>(d - m_file->GetPayload());
      const uint32_t pad = (16 - offset % 16) % 16;
      if (pad >= n) return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatRaw, d, 0, d));
      return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatRaw, d + pad, n - pad, d));
    }
    default: return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatNull, d, 0));
  }
}

ACSChunkRef TDBBinarySoup::GetSubTag(const Brov::PString& name) {
  return static_cast<const TDBBinarySoup*>(this)->GetSubTag(name);
}

ACSChunkRef TDBBinarySoup::GetSubTag(const Brov::PString& name) const {
  ChunkInfo info;
  const Brov::PStringCache::Node* node = name.GetNode();
  if (FindName(name.Text() ? name.Text() : "", name.Length(), node ? &node->hash : nullptr, info)) return MakeView(info);
  for (const TDBBinaryFile::Exception& entry : m_file->Exceptions()) {
    if (!entry.child && entry.parent == m_data && entry.chunk && entry.name == name) return entry.chunk;
  }
  return GetNull();
}

ACSChunkRef TDBBinarySoup::GetSubTagAt(int index) const {
  if (index < 0) return GetNull();
  ChunkInfo info;
  if (GetInfoFromChunkIndex(index, info)) return MakeView(info);
  int inserted = index - info.index;
  for (const TDBBinaryFile::Exception& entry : m_file->Exceptions()) {
    if (!entry.child && entry.parent == m_data && entry.chunk) {
      if (inserted == 0) return entry.chunk;
      --inserted;
    }
  }
  return GetNull();
}

int TDBBinarySoup::GetSubTagCount() const {
  ChunkInfo info;
  GetInfoFromChunkIndex(-2, info);
  int count = info.index;
  for (const TDBBinaryFile::Exception& entry : m_file->Exceptions()) {
    if (!entry.child && entry.parent == m_data && entry.chunk) ++count;
  }
  return count;
}

Brov::PString TDBBinarySoup::RecordName(uint32_t record, const ChunkInfo& info) const {
  const Index* index = m_index.load(std::memory_order_acquire);
  Brov::PStringCache* table = Brov::PString::cache;
  if (!index || index->table.empty() || !table || m_file->HasRemovals())
    return Brov::PString(info.name, info.nameLength);
  Index::NameWindow& window = index->window;
  std::unique_lock<std::mutex> guard(window.lock, std::try_to_lock);
  if (!guard.owns_lock()) return Brov::PString(info.name, info.nameLength);
  const bool inOrder = record == window.next;
  window.next = record + 1;
  if (record - window.base < window.count && window.nodes[record - window.base]) {
    Brov::PStringCache::Node* node = window.nodes[record - window.base];
    window.nodes[record - window.base] = nullptr;
    return Brov::PString::Adopt(node);
  }
  if (!inOrder) return Brov::PString(info.name, info.nameLength);
  window.Drop();
  const auto count = static_cast<uint32_t>(std::min<size_t>(kNameWindow, index->records.size() - record));
  Brov::PStringCache::Request requests[kNameWindow];
  for (uint32_t k = 0; k < count; ++k) {
    const char* name = index->NameOf(m_data, record + k);
    const uint32_t length = index->records[record + k].nameLength;
    requests[k] = Brov::PStringCache::Request{name, length, index->records[record + k].hash, nullptr};
  }
  table->CreateBatch(requests, count);
  window.base = record;
  window.count = count;
  for (uint32_t k = 0; k < count; ++k) window.nodes[k] = requests[k].node;
  Brov::PStringCache::Node* node = window.nodes[0];
  window.nodes[0] = nullptr;
  return node ? Brov::PString::Adopt(node) : Brov::PString(info.name, info.nameLength);
}

Brov::PString TDBBinarySoup::GetSubTagName(int index) const {
  if (index < 0) return Brov::PString();
  ChunkInfo info;
  if (GetInfoFromChunkIndex(index, info)) return RecordName(static_cast<uint32_t>(index), info);
  int inserted = index - info.index;
  for (const TDBBinaryFile::Exception& entry : m_file->Exceptions()) {
    if (!entry.child && entry.parent == m_data && entry.chunk) {
      if (inserted == 0) return entry.name;
      --inserted;
    }
  }
  return Brov::PString();
}

void TDBBinarySoup::InsertSubTag(const Brov::PString& name, const ACSChunkRef& chunk) {
  if (!chunk) return;
  for (const TDBBinaryFile::Exception& entry : m_file->Exceptions()) {
    if (!entry.child && entry.parent == m_data && entry.chunk.Get() == chunk.Get()) {
#ifdef BROV_CHECKING
      FerroxLog("TDBBinarySoup::InsertSubTag> subtag already present (possibly under different name)");
#endif
      return;
    }
  }
  // The overlay belongs to the file: what keeps a file alive (a view of this file or another,
  // a value sharing its bytes) would keep it alive from inside, or in a ring through another
  // file's overlay, and it would never be freed. Such a chunk is set as a copy that holds
  // nothing of any file; an in-memory block is set itself, what it holds of a file copied out,
  // so that later changes to it are seen here (ForOverlay).
  m_file->AddException(nullptr, m_data, TDBBinaryFile::ForOverlay(chunk), name);
}

void TDBBinarySoup::RemoveSubTag(const ACSChunk* chunk) {
  if (!chunk || chunk == NullChunk()) return;
  std::vector<TDBBinaryFile::Exception>& entries = m_file->Exceptions();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].child && entries[i].parent == m_data && entries[i].chunk.Get() == chunk) {
      m_file->RemoveException(i);
      return;
    }
  }
  const uint8_t* address = nullptr;
  if (const auto* soup = dynamic_cast<const TDBBinarySoup*>(chunk)) {
    if (soup->m_file == m_file) address = soup->m_data;
  } else if (const auto* data = dynamic_cast<const TDBDataChunk*>(chunk)) {
    address = data->GetDataAddress();
  }
  ChunkInfo info;
  if (!address || !GetInfoFromChunkAddress(address, info)) {
#ifdef BROV_CHECKING
    FerroxLog("TDBBinarySoup::RemoveSubTag> subtag is not a child of this tag");
#endif
    return;
  }
  m_file->AddException(address, m_data, ACSChunkRef(), Brov::PString());
}

ACSChunkRef TDBBinarySoup::CreateChunk(int format, const ACSRawData& data) {
  if (format == ACSFormatSoup) return ACSChunkRef::Adopt(new TDBContainerTag(false));
  ACSChunkRef chunk = ACSChunkRef::Adopt(new TDBDataTag());
  chunk->SetRawData(format, data);
  return chunk;
}
