/*
 * Presents a stretch of a binary file's records as a container of named chunks, without changing
 * the bytes. Lookups walk the records in order and build a new view object for the one found.
 * Edits go to the file's exception list under this soup's data address: a removal names a record's
 * address, an insertion holds a chunk and a name. Counting, naming and finding combine both
 * sources, with the visible records first and the inserted chunks after them. Because the list
 * belongs to the file, another view of the same container sees the same edits.
 */
#include <cstring>
#include <string>
#include <vector>

#include "CodePageText.h"
#include "FerroxLog.h"
#include "KernelAssert.h"
#include "TDBBinaryFile.h"
#include "TDBContainerTag.h"

TDBBinarySoup::TDBBinarySoup(TDBBinaryFile* file, const uint8_t* data, uint32_t length)
    : m_file(file), m_data(data), m_length(length) {
  // The view points into data reached through the file, so it holds a reference for as long as it
  // lives.
  m_file->AddReference();
}

TDBBinarySoup::~TDBBinarySoup() { m_file->Release(); }

// Finds one record by address, name or position. Positions count only records that are not
// removed: with the middle one of three removed, the last has index 1. On a miss info.index holds
// the number of visible records, which GetSubTagCount and GetSubTagName depend on; a malformed
// record ends the walk with index 0 instead.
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
    // Relies on ReadRecord giving a size from 1 to remaining: zero would never end the loop, and a
    // larger one would wrap the unsigned remaining.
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
  return Walk(Match::Address, address, nullptr, 0, info);
}

bool TDBBinarySoup::GetInfoFromChunkName(const char* name, ChunkInfo& info) const {
  if (!name) {
    info = ChunkInfo();
    return false;
  }
  return Walk(Match::Name, nullptr, name, 0, info);
}

bool TDBBinarySoup::GetInfoFromChunkIndex(int index, ChunkInfo& info) const {
  // Only -1 is answered without a walk. Other negative indexes match no record and so yield the
  // visible count.
  if (index == -1) {
    info = ChunkInfo();
    return false;
  }
  return Walk(Match::Index, nullptr, nullptr, index, info);
}

// Each call makes a new object, so two lookups of one record give different pointers. That is why
// RemoveSubTag identifies a record by its data address.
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
      // Texts with no byte above 0x7F are kept as they are; conversion is tried only when there is
      // one.
      for (size_t i = 0; i < textLength; ++i) high |= (d[i] & 0x80) != 0;
      if (high) {
        int result = ConvertACPToUTF8(buffer.data(), static_cast<int>(buffer.size()));
        // A positive result is taken as the buffer size needed, and the conversion is repeated
        // with that room. If the final result is not 0 the text becomes empty.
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
      // At payload offset 20 the remainder is 4 and the padding 12; at offset 32 the outer modulo
      // turns 16 into 0. A record no longer than its padding gives an empty value.
      const uint32_t pad = (16 - offset % 16) % 16;
      if (pad >= n) return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatRaw, d, 0, d));
      // The unpadded address goes along as the record's identity, since d + pad would match no
      // record on removal.
      return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatRaw, d + pad, n - pad, d));
    }
    // A record of another type still counts and keeps its name, but its view has the null format
    // and no data.
    default: return ACSChunkRef::Adopt(new TDBDataChunk(m_file, ACSFormatNull, d, 0));
  }
}

ACSChunkRef TDBBinarySoup::GetSubTag(const Brov::PString& name) {
  return static_cast<const TDBBinarySoup*>(this)->GetSubTag(name);
}

ACSChunkRef TDBBinarySoup::GetSubTag(const Brov::PString& name) const {
  ChunkInfo info;
  // A visible record wins over an inserted chunk of the same name; the inserted one is found once
  // the record is removed.
  if (GetInfoFromChunkName(name.Text() ? name.Text() : "", info)) return MakeView(info);
  for (const TDBBinaryFile::Exception& entry : m_file->Exceptions()) {
    if (!entry.child && entry.parent == m_data && entry.chunk && entry.name == name) return entry.chunk;
  }
  return GetNull();
}

int TDBBinarySoup::GetSubTagCount() const {
  ChunkInfo info;
  // -2 matches nothing, so the walk runs to the end and leaves the visible count in info.index.
  GetInfoFromChunkIndex(-2, info);
  int count = info.index;
  for (const TDBBinaryFile::Exception& entry : m_file->Exceptions()) {
    if (!entry.child && entry.parent == m_data && entry.chunk) ++count;
  }
  return count;
}

Brov::PString TDBBinarySoup::GetSubTagName(int index) const {
  if (index < 0) return Brov::PString();
  ChunkInfo info;
  if (GetInfoFromChunkIndex(index, info)) return Brov::PString(info.name, info.nameLength);
  // With 3 visible records, index 4 gives 1 here, which is the second inserted chunk.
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
    // Duplicates are judged by chunk, not by name: a different chunk under a name already in use
    // is added as well.
    if (!entry.child && entry.parent == m_data && entry.chunk.Get() == chunk.Get()) {
#ifdef BROV_CHECKING
      FerroxLog("TDBBinarySoup::InsertSubTag> subtag already present (possibly under different name)");
#endif
      return;
    }
  }
  m_file->AddException(nullptr, m_data, chunk, name);
}

void TDBBinarySoup::RemoveSubTag(const ACSChunk* chunk) {
  if (!chunk || chunk == NullChunk()) return;
  std::vector<TDBBinaryFile::Exception>& entries = m_file->Exceptions();
  // Inserted chunks are dropped from the list itself. A record of the file cannot be, so further
  // down it gets an entry that hides it.
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].child && entries[i].parent == m_data && entries[i].chunk.Get() == chunk) {
      m_file->RemoveException(i);
      return;
    }
  }
  const uint8_t* address = nullptr;
  if (const auto* soup = dynamic_cast<const TDBBinarySoup*>(chunk)) {
    // An address means something only within the same file, so a soup from another file is not
    // matched.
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

// The new chunk is a stand-alone tag in memory; this soup does not change until it is passed to
// InsertSubTag.
ACSChunkRef TDBBinarySoup::CreateChunk(int format, const ACSRawData& data) {
  if (format == ACSFormatSoup) return ACSChunkRef::Adopt(new TDBContainerTag(false));
  ACSChunkRef chunk = ACSChunkRef::Adopt(new TDBDataTag());
  chunk->SetRawData(format, data);
  return chunk;
}
