/*
 * Gives the chunk base class the behaviour of an empty value, and adds the counted handle
 * ACSChunkRef and a deep copy. Base methods answer with the shared null chunk, empty data or no
 * effect, so callers can chain lookups without testing each step for null. AssignConverted and
 * CopyChunk work through the chunk interface alone, so source and destination may be of different
 * classes.
 */
#include "tags/ACSChunk.h"

#include "log/FerroxLog.h"
#include "log/KernelAssert.h"
#include "tags/ACSConvert.h"

const char* ACSFormatName(int format) {
  switch (format) {
    case ACSFormatNull: return "null";
    case ACSFormatSoup: return "Soup";
    case ACSFormatRaw: return "raw";
    case ACSFormatFloat: return "float";
    case ACSFormatText: return "text";
    case ACSFormatChars: return "chars";
    case ACSFormatInt: return "int";
    case ACSFormatKUID: return "KUID";
    default: return "user type";
  }
}

ACSChunkRef::ACSChunkRef(ACSChunk* chunk) : m_chunk(chunk) {
  if (m_chunk) m_chunk->AddReference();
}

ACSChunkRef::ACSChunkRef(const ACSChunkRef& other) : m_chunk(other.m_chunk) {
  if (m_chunk) m_chunk->AddReference();
}

// The new chunk is referenced before the old one is released, so assigning a handle to itself
// cannot free the chunk.
ACSChunkRef& ACSChunkRef::operator=(const ACSChunkRef& other) {
  if (other.m_chunk) other.m_chunk->AddReference();
  ACSChunk* old = m_chunk;
  m_chunk = other.m_chunk;
  if (old) old->Release();
  return *this;
}

// Takes over the other handle's reference without touching the count and leaves that handle null.
ACSChunkRef& ACSChunkRef::operator=(ACSChunkRef&& other) noexcept {
  if (this != &other) {
    ACSChunk* old = m_chunk;
    m_chunk = other.m_chunk;
    other.m_chunk = nullptr;
    if (old) old->Release();
  }
  return *this;
}

ACSChunkRef::~ACSChunkRef() {
  if (m_chunk) m_chunk->Release();
}

// The handle is emptied before the release, so code run by the chunk's destruction already finds
// it null.
void ACSChunkRef::Reset() {
  ACSChunk* old = m_chunk;
  m_chunk = nullptr;
  if (old) old->Release();
}

ACSChunk::~ACSChunk() = default;

ACSChunkRef ACSChunk::GetSubTag(const Brov::PString& name) {
  // The cast selects the const overload; without it this method would call itself without end.
  return static_cast<const ACSChunk*>(this)->GetSubTag(name);
}

ACSChunkRef ACSChunk::GetSubTag(const Brov::PString&) const {
#ifdef BROV_CHECKING
  FerroxLog("ACSChunk::GetSubTag> This chunk isnt a Soup");
#endif
  return GetNull();
}

int ACSChunk::GetSubTagCount() const { return 0; }

Brov::PString ACSChunk::GetSubTagName(int) const {
#ifdef BROV_CHECKING
  FerroxLog("ACSChunk::GetSubTagName> This chunk isnt a Soup");
#endif
  return Brov::PString();
}

// Goes from index to name to chunk, so where two children share a name the result is whichever one
// GetSubTag finds.
ACSChunkRef ACSChunk::GetSubTagAt(int index) const {
  if (index < 0 || index >= GetSubTagCount()) return GetNull();
  return GetSubTag(GetSubTagName(index));
}

void ACSChunk::SortSubTags() {}
void ACSChunk::SwapSubTags(const ACSChunk*, const ACSChunk*) {}
void ACSChunk::InsertSubTag(const Brov::PString&, const ACSChunkRef&) {}
void ACSChunk::RemoveSubTag(const ACSChunk*) {}
ACSChunkRef ACSChunk::CreateChunk(int, const ACSRawData&) { return GetNull(); }

const uint8_t* ACSChunk::GetRawDataPtr() const {
#ifdef BROV_CHECKING
  if (GetFormat() != ACSFormatSoup) FerroxLog("ACSChunk::GetRawDataPtr> This chunk isnt a Data Chunk");
#endif
  return nullptr;
}

int ACSChunk::GetRawDataLength() const { return 0; }
int ACSChunk::GetFormat() const { return ACSFormatNull; }

void ACSChunk::SetRawData(int, const ACSRawData&) {
#ifdef BROV_CHECKING
  if (GetFormat() != ACSFormatSoup) FerroxLog("ACSChunk::SetRawData> This chunk isnt a Data Chunk");
#endif
}

const ACSChunk* ACSChunk::NullChunk() {
  // A function-local static is made exactly once even when threads race for it; never freed.
  static ACSChunk* const null = new ACSChunk();
  return null;
}

ACSChunkRef ACSChunk::GetNull() { return ACSChunkRef(const_cast<ACSChunk*>(NullChunk())); }

// The format is tested last, so a chunk that merely reports the null format counts as null along
// with the shared one.
bool ACSChunk::IsNull(const ACSChunk* chunk) {
  return chunk == nullptr || chunk == NullChunk() || chunk->GetFormat() == ACSFormatNull;
}

// The chunk keeps its own format and the other's value is converted to fit it. The input wraps the
// other chunk's bytes without copying and holds a reference to it meanwhile. If no conversion
// exists, the chunk is given empty data.
void ACSChunk::AssignConverted(ACSChunk& chunk, const ACSChunk& other) {
  ACSRawData in = ACSRawData::ReferenceChunk(other.GetRawDataPtr(), static_cast<uint32_t>(other.GetRawDataLength()),
                                             ACSChunkRef(const_cast<ACSChunk*>(&other)));
  ACSRawData out;
  ACSConvert::Convert(other.GetFormat(), in, chunk.GetFormat(), out);
  chunk.SetRawData(chunk.GetFormat(), out);
}

void CopyChunk(const ACSChunkRef& destination, const ACSChunkRef& source) {
  if (!destination || !source) return;
  // A source of null format leaves the destination's data as it was, though the children are still
  // replaced.
  if (source->GetFormat() != ACSFormatNull) {
    destination->SetRawData(source->GetFormat(), ACSRawData::FromChunk(source));
  }
  // Walking from the last child down means a removal does not shift the indices still to be
  // visited.
  for (int i = destination->GetSubTagCount() - 1; i >= 0; --i) {
    ACSChunkRef child = destination->GetSubTagAt(i);
    destination->RemoveSubTag(child.Get());
  }
  const int count = source->GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    Brov::PString name = source->GetSubTagName(i);
    ACSChunkRef child = source->GetSubTagAt(i);
    // The destination makes the empty child, so the copy is of a kind it can hold; the recursion
    // then fills in data and children.
    ACSChunkRef copy = destination->CreateChunk(child->GetFormat(), ACSRawData());
    CopyChunk(copy, child);
    destination->InsertSubTag(name, copy);
  }
}
