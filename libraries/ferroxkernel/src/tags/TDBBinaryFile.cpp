/*
 * Loads, checks and writes binary container files, and keeps a table of changes laid over a loaded
 * one. Read takes a 16-byte header and a payload, and Validate walks the nested records before the
 * block is kept; GetRoot then serves a chunk built directly on that block. WriteContainer turns a
 * chunk tree back into the same layout. ForOverlay copies chunks that depend on a file's bytes,
 * and the exception table, hashed by child and parent address, answers whether a child was removed
 * from a parent.
 */
#include "tags/TDBBinaryFile.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "log/FerroxLog.h"
#include "log/KernelAssert.h"
#include "files/TBuffer.h"
#include "files/TFile.h"
#include "tags/TDBContainerTag.h"
#include "tags/TDBDataTag.h"
#include "brov/base/Exception.h"
#include <algorithm>
#include "brov/base/Alloc.h"

namespace {

constexpr uint64_t kUnknown = ~0ull;

// The bytes left in the stream when it knows its length without seeking.
uint64_t Available(TStream& stream) {
  uint64_t length = kUnknown;
  if (auto* buffer = dynamic_cast<TBuffer*>(&stream)) {
    length = buffer->GetBuffer()->GetSize();
  } else if (auto* file = dynamic_cast<TFile*>(&stream)) {
    try {
      // A coded file's size is only what its header claims: not known until read.
      if (file->IsOpen() && Brov::File::ReadField(file->GetFile()->GetMode()) != 3) {
        const uint32_t size = file->GetFile()->Size();
        if (size != Brov::File::kUnknownSize) length = size;
      }
    } catch (const Brov::Exception&) {
      length = kUnknown;
    }
  }
  if (length == kUnknown) return kUnknown;
  const uint64_t position = stream.Tell();
  // A position past the end gives 0 instead of wrapping to a huge count.
  return position <= length ? length - position : 0;
}

// Goes through memcpy because records start at any address; the bytes are taken in the machine's
// own order.
uint32_t U32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

class Writer {
 public:
  explicit Writer(std::vector<uint8_t>& out) : m_out(out) {}

  void U32(uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    m_out.insert(m_out.end(), b, b + 4);
  }
  // Overwrites four bytes already in the output, so the position plus four must not pass its end.
  void Patch(size_t at, uint32_t v) { std::memcpy(m_out.data() + at, &v, 4); }

  void SubTags(const ACSChunk& chunk, int depth) {
    const int count = chunk.GetSubTagCount();
    for (int i = 0; i < count; ++i) {
      const Brov::PString name = chunk.GetSubTagName(i);
      Tag(chunk.GetSubTagAt(i), name, depth);
    }
  }

  // Writes one record: a 4-byte size, a name length byte, the name with its zero, a type byte,
  // then the data or the child records. An int named "ab" takes 4 + 1 + 3 + 1 + 4 = 13 bytes and
  // stores the size 9, since the size field does not count itself.
  void Tag(const ACSChunkRef& chunk, const Brov::PString& name, int depth) {
    if (!chunk) return;
    // The length byte also counts the closing zero, so the longest name has 254 characters.
    if (name.Length() + 1 > 255) {
      FerroxLog("TDBBinaryFile::WriteTag> Name too long! Tag not written.");
      // Only this tag is dropped and its siblings are still written; the flag carries the loss to
      // WriteContainer's result.
      m_complete = false;
      return;
    }
    const int format = chunk->GetFormat();
    // Only soups recurse, so only they are refused here; plain values at this depth are still
    // written.
    if (format == ACSFormatSoup && depth >= TDBBinaryFile::kMaxDepth) {
      FerroxLog("TDBBinaryFile::WriteTag> Nested deeper than %d levels! Tag not written.", TDBBinaryFile::kMaxDepth);
      m_complete = false;
      return;
    }
    const size_t start = m_out.size();
    // Holds the place of the size, which is known only after the data and children have been
    // written.
    U32(0xFFFFFFFFu);
    if (name.Length() == 0) {
      // An unnamed tag has the length byte 0 and no closing zero.
      m_out.push_back(0);
    } else {
      m_out.push_back(static_cast<uint8_t>(name.Length() + 1));
      m_out.insert(m_out.end(), name.Text(), name.Text() + name.Length() + 1);
    }
    switch (format) {
      case ACSFormatSoup:
        m_out.push_back(0);
        SubTags(*chunk, depth + 1);
        break;
      case ACSFormatNull: m_out.push_back(5); break;
      default: {
        uint8_t type = 5;
        switch (format) {
          case ACSFormatInt: type = 1; break;
          case ACSFormatFloat: type = 2; break;
          // Text and chars share one type byte, so the file does not keep the difference between
          // them.
          case ACSFormatText:
          case ACSFormatChars: type = 3; break;
          case ACSFormatRaw: type = 4; break;
          case ACSFormatKUID: type = 13; break;
          default:
#ifdef BROV_CHECKING
            FerroxLog("TDBBinaryFile::WriteTag> Unknown format!");
#endif
            break;
        }
        m_out.push_back(type);
        const uint8_t* bytes = chunk->GetRawDataPtr();
        const int length = chunk->GetRawDataLength();
        if (bytes && length > 0) m_out.insert(m_out.end(), bytes, bytes + length);
        break;
      }
    }
    Patch(start, static_cast<uint32_t>(m_out.size() - start - 4));
  }

  bool Complete() const { return m_complete; }

 private:
  std::vector<uint8_t>& m_out;
  bool m_complete = true;
};

}  // namespace

// The buckets are made up front and their number stays fixed, which keeps each index from Bucket
// in range.
TDBBinaryFile::TDBBinaryFile() : m_removed(kBuckets) {}

TDBBinaryFile::~TDBBinaryFile() {
  // The chunks held by the table are let go while the payload still exists.
  m_exceptions.clear();
  Unload();
}

void TDBBinaryFile::Unload() {
  Brov::Alloc::Delete(m_payload);
  m_payload = nullptr;
  m_size = 0;
}

// The old payload goes first and a new one is stored only after it passes, so a failed read leaves
// m_payload null and GetRoot gives the null chunk. Of the header, bytes 0 to 3 are the magic, 4 to
// 7 the version and 12 to 15 the payload size; bytes 8 to 11 are not looked at.
void TDBBinaryFile::Read(TStream& stream) {
  Unload();
  uint8_t header[16];
  if (stream.Read(header, 16) != 16) {
    FerroxLog("TDBBinaryFile::Read> File was not ACS Binary File (short header)");
    return;
  }
  if (U32(header) != kMagic) {
    FerroxLog("TDBBinaryFile::Read> File was not ACS Binary File");
    return;
  }
  std::memcpy(&m_version, header + 4, 4);
  int32_t size;
  std::memcpy(&size, header + 12, 4);
  if (size < 0) return;
  // An empty container (as the writer makes for a root without children) is a container.
  if (size == 0) {
    // One byte is allocated only to make m_payload non-null, since GetRoot takes null to mean that
    // nothing was loaded; m_size stays 0.
    m_payload = static_cast<uint8_t*>(Brov::Alloc::New(1));
    if (!m_payload) FerroxLog("TDBBinaryFile::Read> Out of memory! (File may not be valid?)");
    return;
  }
  // Any other payload holds at least one record: bytes too few for one are no container.
  if (size < kSmallestRecord) {
    FerroxLog("TDBBinaryFile::Read> corrupted data file (payload of %d bytes)", size);
    return;
  }
  // The size comes from the file: when the stream knows its length, a size past it is
  // refused before anything is allocated; otherwise the payload is read in bounded steps, so
  // the memory taken never runs far ahead of the bytes actually there.
  const uint64_t available = Available(stream);
  if (available != kUnknown && static_cast<uint64_t>(size) > available) {
    FerroxLog("TDBBinaryFile::Read> corrupted m_data file (payload size %d, %llu bytes follow)", size,
              static_cast<unsigned long long>(available));
    return;
  }
  uint8_t* payload = nullptr;
  if (available != kUnknown) {
    payload = static_cast<uint8_t*>(Brov::Alloc::New(static_cast<size_t>(size)));
    if (!payload) {
      FerroxLog("TDBBinaryFile::Read> Out of memory! (File may not be valid?)");
      return;
    }
    if (stream.Read(payload, static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) {
      Brov::Alloc::Delete(payload);
      FerroxLog("TDBBinaryFile::Read> corrupted m_data file");
      return;
    }
  } else {
    std::vector<uint8_t> bytes;
    // One MiB a step: a payload of 2.5 MiB is read as 1, 1 and 0.5 MiB.
    constexpr uint32_t kStep = 1u << 20;
    while (bytes.size() < static_cast<size_t>(size)) {
      const uint32_t want = std::min<uint32_t>(kStep, static_cast<uint32_t>(static_cast<size_t>(size) - bytes.size()));
      const size_t at = bytes.size();
      bytes.resize(at + want);
      if (stream.Read(bytes.data() + at, want) != want) {
        FerroxLog("TDBBinaryFile::Read> corrupted m_data file");
        return;
      }
    }
    // Moved into a Brov::Alloc block because that is how Unload frees the payload.
    payload = static_cast<uint8_t*>(Brov::Alloc::New(bytes.size()));
    if (!payload) {
      FerroxLog("TDBBinaryFile::Read> Out of memory! (File may not be valid?)");
      return;
    }
    std::memcpy(payload, bytes.data(), bytes.size());
  }
  if (!Validate(payload, static_cast<uint32_t>(size))) {
    Brov::Alloc::Delete(payload);
    FerroxLog("TDBBinaryFile::Read> corrupted data file");
    return;
  }
  m_payload = payload;
  m_size = size;
}

// Versions other than 0 and 1 give the null chunk even though their payload was loaded.
ACSChunkRef TDBBinaryFile::GetRoot() {
  if (!m_payload || (m_version != 0 && m_version != 1)) return ACSChunk::GetNull();
  return ACSChunkRef::Adopt(new TDBBinarySoup(this, m_payload, static_cast<uint32_t>(m_size)));
}

// Splits the record at p without copying, after checking its sizes against the bytes remaining.
// For the size 9 and name length 3, the type is at offset 8, the data at offset 9 with 4 bytes,
// and the whole record takes 13.
bool TDBBinaryFile::ReadRecord(const uint8_t* p, uint32_t remaining, ChunkInfo& info, uint32_t& recordSize) {
  // The size and the name length take five bytes and the type byte a sixth, so six is the least a
  // record can have.
  if (remaining <= 5) return false;
  const uint32_t s = U32(p);
  const uint32_t L = p[4];
  if (5 + L >= remaining) return false;               // the type byte lies inside
  // The 4 is taken from remaining, not added to s, because a size near the 32-bit limit would
  // wrap. Remaining is at least 6 here.
  if (s > remaining - 4) return false;                // the record ends inside
  // The size covers the length byte, the name and the type byte, which makes L + 2; a smaller one
  // would wrap the unsigned data length computed below.
  if (s < L + 2) return false;                        // no negative data length
  const char* name = reinterpret_cast<const char*>(p + 5);
  const void* zero = std::memchr(name, 0, L);
  info.name = name;
  // The name ends at its first zero, or after L bytes if it has none, so readers must go by
  // nameLength and not expect a terminator.
  info.nameLength = zero ? static_cast<uint32_t>(static_cast<const char*>(zero) - name) : L;
  info.type = p[5 + L];
  info.data = p + 6 + L;
  info.length = s - L - 2;
  recordSize = s + 4;
  return true;
}

// Walks the records side by side and goes down into those of type 0; the data of other types is
// only checked to fit. A record that passes ReadRecord takes at least 6 bytes and at most what
// remains, so the loop ends and remaining cannot wrap.
bool TDBBinaryFile::Validate(const uint8_t* bytes, uint32_t length, int depth) {
  // Bounds the recursion, so deep nesting in a file cannot use up the stack.
  if (depth >= kMaxDepth) return false;
  const uint8_t* p = bytes;
  uint32_t remaining = length;
  // Records fill the data to its last byte: a remainder too short for one is damage, as is a
  // container's data of 1 to 5 bytes.
  while (remaining > 0) {
    ChunkInfo info;
    uint32_t recordSize;
    if (!ReadRecord(p, remaining, info, recordSize)) return false;
    if (info.type == 0 && !Validate(info.data, info.length, depth + 1)) return false;
    p += recordSize;
    remaining -= recordSize;
  }
  return true;
}

// The file is built in memory because the payload size in the header is known only at the end.
// Returns false if a tag was left out, though the rest is written all the same. A null root writes
// an empty container.
bool TDBBinaryFile::WriteContainer(const ACSChunkRef& root, TStream& stream) {
  std::vector<uint8_t> out;
  out.reserve(0x80000);
  Writer writer(out);
  writer.U32(kMagic);
  writer.U32(1);
  writer.U32(0);
  writer.U32(0xFFFFFFFFu);
  if (root) writer.SubTags(*root, 0);
  // The size leaves out the 16 header bytes: a root without children stores 0, which Read accepts.
  writer.Patch(12, static_cast<uint32_t>(out.size() - 16));
  stream.Write(out.data(), static_cast<uint32_t>(out.size()));
  return writer.Complete();
}

namespace {

bool IsViewOfFileRead(const ACSChunk* chunk) {
  return dynamic_cast<const TDBBinarySoup*>(chunk) || dynamic_cast<const TDBDataChunk*>(chunk);
}

// The chunk whose bytes a value shares, or null.
const ACSChunk* ValueSharedChunk(const ACSChunk* chunk) {
  const auto* value = dynamic_cast<const TDBDataTag*>(chunk);
  return value ? value->GetKeptChunk() : nullptr;
}

}  // namespace

bool TDBBinaryFile::HoldsAFile(const ACSChunk& chunk) {
  // Values share bytes along a chain that ends at bytes of their own or at a view (whose bytes
  // keep nothing else). A chain that turns back on itself holds no view: the slow walker meets
  // the fast one inside the ring.
  const ACSChunk* slow = &chunk;
  const ACSChunk* fast = &chunk;
  while (fast) {
    if (IsViewOfFileRead(fast)) return true;
    fast = ValueSharedChunk(fast);
    if (!fast) return false;
    if (IsViewOfFileRead(fast)) return true;
    fast = ValueSharedChunk(fast);
    // The slow walker follows links the fast one has already passed, so it is not null here.
    slow = ValueSharedChunk(slow);
    if (fast && fast == slow) return false;
  }
  return false;
}

// A container already in memory is marked as overlay and returned itself. Another chunk is copied
// only if it depends on a file's bytes; otherwise the same chunk comes back. Callers must
// therefore keep the returned handle, not the one they passed in.
ACSChunkRef TDBBinaryFile::ForOverlay(const ACSChunkRef& chunk) {
  if (!chunk) return chunk;
  if (auto* block = dynamic_cast<TDBContainerTag*>(chunk.Get())) {
    block->EnterOverlay();
    return chunk;
  }
  ACSChunkRef held = HoldsAFile(*chunk) ? CopyOut(*chunk) : chunk;
  // The copy of a block is itself a block in the overlay from now on; a value held there takes
  // later bytes the same way.
  if (auto* block = dynamic_cast<TDBContainerTag*>(held.Get())) block->EnterOverlay();
  if (auto* value = dynamic_cast<TDBDataTag*>(held.Get())) value->EnterOverlay();
  return held;
}

// Makes a deep copy in memory: values get their own bytes, and soups become new containers filled
// by recursion, so the copy does not lean on the source.
ACSChunkRef TDBBinaryFile::CopyOut(const ACSChunk& source) {
  const int format = source.GetFormat();
  if (format != ACSFormatSoup) {
    const int length = source.GetRawDataLength();
    return TDBDataTag::MakeCopy(format, source.GetRawDataPtr(), length > 0 ? static_cast<uint32_t>(length) : 0);
  }
  const auto* memory = dynamic_cast<const TDBContainerTag*>(&source);
  // The mixed-case setting is carried over only from a container in memory; another kind of source
  // gives false.
  auto* block = new TDBContainerTag(memory && memory->AllowsMixedCase());
  ACSChunkRef copy = ACSChunkRef::Adopt(block);
  const int count = source.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    const ACSChunkRef child = source.GetSubTagAt(i);
    if (child) block->InsertSubTag(source.GetSubTagName(i), CopyOut(*child));
  }
  return copy;
}

// Mixes the two addresses and keeps the low 32 bits. Different pairs can share a bucket, so a
// lookup must still compare both pointers.
uint32_t TDBBinaryFile::Bucket(const uint8_t* child, const uint8_t* parent) {
  const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(child) ^ reinterpret_cast<uintptr_t>(parent));
  return low % kBuckets;
}

// Fills the first free slot before growing the table. Entries are bucketed even with a null child,
// but only those with a child count as a change in m_removalChanges.
void TDBBinaryFile::AddException(const uint8_t* child, const uint8_t* parent, const ACSChunkRef& chunk,
                                 const Brov::PString& name) {
#ifdef BROV_CHECKING
  if (!parent) FerroxLog("TDBBinaryFile::AddException> NULL parent");
#endif
  size_t position = 0;
  while (position < m_exceptions.size() && !m_exceptions[position].IsFree()) ++position;
  if (position == m_exceptions.size()) m_exceptions.emplace_back();
  Exception& entry = m_exceptions[position];
  entry.child = child;
  entry.parent = parent;
  entry.chunk = chunk;
  entry.name = name;
  // The bucket stores a position, not a pointer, because growing m_exceptions may move its
  // entries.
  m_removed[Bucket(child, parent)].push_back(position);
  ++m_removedCount;
  if (child) ++m_removalChanges;
  m_hasExceptions = true;
}

// Blanks the slot instead of erasing it, so the positions held in the buckets stay right for the
// other entries. Returns the next position to look at, or the given one if it is already past the
// end.
size_t TDBBinaryFile::RemoveException(size_t position) {
  if (position >= m_exceptions.size()) return position;
  Exception& entry = m_exceptions[position];
  // The bucket must be found before child and parent are cleared, since they are its key.
  std::vector<size_t>& bucket = m_removed[Bucket(entry.child, entry.parent)];
  for (auto it = bucket.begin(); it != bucket.end(); ++it) {
    if (*it == position) {
      bucket.erase(it);
      --m_removedCount;
      break;
    }
  }
  if (entry.child) ++m_removalChanges;
  // Moved to a local so that the chunk is released on return, when the table is consistent again;
  // its destruction may run further code.
  ACSChunkRef released = std::move(entry.chunk);
  entry.child = nullptr;
  entry.parent = nullptr;
  entry.name = Brov::PString();
  while (!m_exceptions.empty() && m_exceptions.back().IsFree()) m_exceptions.pop_back();
  // Trimming may already have removed this slot, so the entry reference must not be used any more.
  return position + 1;
}

// The count gives a quick answer when the table is empty. Otherwise one bucket is searched, and
// both addresses must match, so the same child under another parent does not count.
bool TDBBinaryFile::IsRemovedFrom(const uint8_t* child, const uint8_t* parent) const {
  FERROX_ASSERT(child, "TDBBinaryFile::IsRemovedFrom> NULL chunkData");
  if (!child || m_removedCount == 0) return false;
  for (size_t position : m_removed[Bucket(child, parent)]) {
    const Exception& entry = m_exceptions[position];
    if (entry.child == child && entry.parent == parent) return true;
  }
  return false;
}
