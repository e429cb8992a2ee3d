#include "tags/TDBDataTag.h"

#include <cstring>
#include <new>

#include "brov/base/Alloc.h"
#include "log/FerroxLog.h"
#include "tags/TDBBinaryFile.h"
#include "tags/TagNodeArena.h"

void* TDBDataTag::operator new(size_t size, Tail tail) {
  void* block = Brov::Alloc::New(size + tail.length);
  if (!block) throw std::bad_alloc();
  return block;
}

void TDBDataTag::operator delete(void* block, Tail) { Brov::Alloc::Delete(block); }

ACSChunkRef TDBDataTag::MakeCopy(int format, const void* bytes, uint32_t length, TagNodeArena* arena) {
  if (!bytes) length = 0;
  TDBDataTag* tag = nullptr;
  if (void* room = arena ? arena->Take(sizeof(TDBDataTag) + length) : nullptr) {
    tag = ::new (room) TDBDataTag();
    arena->Own(*tag);
  } else {
    tag = new (Tail{length}) TDBDataTag();
  }
  if (length) std::memcpy(reinterpret_cast<uint8_t*>(tag) + sizeof(TDBDataTag), bytes, length);
  tag->m_format = format;
  tag->m_ownLength = length;
  return ACSChunkRef::Adopt(tag);
}

void TDBDataTag::SetRawData(int format, const ACSRawData& data) {
  // File contents reach this (a float record of 3 bytes), so a bad length is logged, not
  // asserted; the converters read whole 4-byte items only.
  if (format == ACSFormatFloat && data.GetLength() % 4 != 0) {
    FerroxLog("TDBDataTag::SetRawData> ACSFormatFloat chunk has length of %d", static_cast<int>(data.GetLength()));
  }
  m_format = format;
  // In an overlay, bytes shared with a view of a file (or with a value sharing them) would keep
  // that file alive from inside its own overlay, or another's: they are copied.
  const ACSChunk* kept = data.GetKeptChunk();
  if (m_inOverlay && kept && TDBBinaryFile::HoldsAFile(*kept))
    m_data = ACSRawData::GetCopy(data.GetData(), data.GetLength());
  else
    m_data = data;
  m_ownLength = 0;
}
